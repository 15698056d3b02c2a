// The local meeting service's core, independent of what carries its
// connections: it takes accepted connections, their payloads and their ends,
// dispatches each command to the front or the room server by the
// connection's role, applies the run's faults, and sends through each
// connection's endpoint. One thread owns it: every call comes from there.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "localservice/FileServer.h"
#include "localservice/FileStore.h"
#include "localservice/FrontServer.h"
#include "localservice/MediaServer.h"
#include "localservice/RoomServer.h"
#include "localservice/ServiceContext.h"
#include "localservice/SharingRelay.h"
#include "localservice/TransferService.h"
#include "localservice/WhiteboardServer.h"

namespace LOCALSERVICE {

class LocalService final : public ServiceContext {
public:
    // Ticks in milliseconds (wrapping, compared by difference) and wall time
    // in seconds; tests give their own.
    using TickClock = std::function<uint32_t()>;
    using WallClock = std::function<int64_t()>;

    // The plan's rules are the configuration's faults plus `extraFaults`;
    // a rule that does not parse leaves the service unusable (ok() false).
    LocalService(ServiceConfig config, ServiceLog& log, std::vector<std::string> const& extraFaults = {});
    ~LocalService();

    bool ok() const { return m_error.empty(); }
    std::string const& error() const { return m_error; }

    void SetClocks(TickClock ticks, WallClock wall);
    // The ports really listened on (a configured 0 takes a free one).
    void SetPorts(uint16_t loginPort, uint16_t roomPort, std::vector<uint16_t> groupPorts);
    void SetFilePort(uint16_t filePort) { m_filePort = filePort; }
    void SetMediaPort(uint16_t mediaPort) { m_mediaPort = mediaPort; }

    // A new session (application id, the local port it came to). False: the
    // service refuses it, and the carrier answers with a refusal; `endpoint`
    // is then not kept.
    bool OnAccepted(uint32_t connId, ServiceEndpoint* endpoint, uint16_t appId, uint16_t localPort);
    void OnData(uint32_t connId, uint8_t const* payload, size_t length);
    // The peer closed (Bye), timed out or the connection broke.
    void OnClosed(uint32_t connId);
    // The connection can take more again (its session's buffer emptied).
    void OnWritable(uint32_t connId);
    // Sends what a delay has held back and whose time has come.
    void Poll();
    // Milliseconds until Poll has something to do; -1 when nothing waits.
    int NextDueMs();

    bool SendSystemNotice(uint32_t roomId, int type, std::string const& text);
    // The service is about to stop: servers say goodbye where they do.
    void Shutdown();
    WhiteboardServer& Whiteboard() { return m_wb; }

    // Inspection (tests, benchmarks).
    size_t RoomUserCount(uint32_t roomId);
    size_t ConnectionCount() const { return m_state.connections.size(); }
    FaultPlan& Faults() override { return m_faults; }

    // ServiceContext.
    ServiceConfig const& Config() const override { return m_config; }
    ServiceState& State() override { return m_state; }
    ServiceLog& Log() override { return m_log; }
    int64_t WallSeconds() override { return m_wall(); }
    uint32_t Ticks() override { return m_ticks(); }
    void Send(uint32_t connId, TiXmlElement& cmd) override;
    void SendAll(std::vector<uint32_t> const& connIds, TiXmlElement& cmd) override;
    bool SendRaw(uint32_t connId, std::string_view payload) override;
    size_t Queued(uint32_t connId) override;
    void Close(uint32_t connId, CloseMode mode, char const* why) override;
    uint16_t RoomPort() const override { return m_roomPort; }
    uint16_t GroupPort(size_t index) const override { return m_groupPorts.at(index); }
    size_t GroupPortCount() const override { return m_groupPorts.size(); }
    uint16_t FilePort() const override { return m_filePort; }
    bool SharingEntry(uint32_t roomId, GUID& guid, uint32_t& checkCode) override;
    size_t SharingViewCount() const { return m_sharing.ViewCount(); }
    uint16_t MediaPort() const override { return m_mediaPort; }
    void MediaShareChanged(uint32_t roomId, uint32_t userId) override {
        m_media.OnShareChanged(roomId, userId);
    }
    MediaServer& Media() { return m_media; }
    // Where the uploads are kept.
    std::string const& FilesDir() const { return m_store.Root(); }

private:
    struct Pending {
        uint32_t due;
        uint32_t connId;
        bool close;
        CloseMode mode;
        std::string payload;
    };

    void CheckThread();
    void Forget(uint32_t connId);
    // The role's server hears that the connection ended.
    void Ended(Connection& conn);
    void Enqueue(Pending p);

    ServiceConfig m_config;
    ServiceLog& m_log;
    FaultPlan m_faults;
    std::string m_error;
    ServiceState m_state;
    FrontServer m_front;
    RoomServer m_room;
    FileStore m_store;
    bool m_ownFilesDir = false;
    FileServer m_files;
    TransferService m_transfer;
    WhiteboardServer m_wb;
    SharingRelay m_sharing;
    MediaServer m_media;
    TickClock m_ticks;
    WallClock m_wall;
    uint16_t m_loginPort;
    uint16_t m_roomPort;
    std::vector<uint16_t> m_groupPorts;
    uint16_t m_filePort;
    uint16_t m_mediaPort;

    // What answers the command being handled waits this long (a delay fault).
    uint32_t m_currentDelay = 0;
    std::deque<Pending> m_pending;
    pthread_t m_owner{};
    bool m_ownerSet = false;
};

}  // namespace LOCALSERVICE
