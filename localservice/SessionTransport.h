// Carries the service on sessions: one session manager listens on the login,
// room and group ports, accepts the front server's application and every
// room application, and hands connections beginning with "UPDT" on the
// login port to the update check as a raw application, so that the login
// port serves both protocols. One worker thread owns the service: every
// session event, every update request and every timer runs there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"
#include "localservice/LocalService.h"
#include "localservice/SessionHost.h"
#include "localservice/UpdateResponder.h"

class ISessionManager2;
namespace WSESSION {
class CWSessionManager;
}

namespace LOCALSERVICE {

class SessionTransport : public ZARIVUVE::WThread {
public:
    struct Options {
        std::string logDir;             // the network library's log folder
        uint32_t maxTcpSockets = 4096;  // the network library's socket limit
        uint8_t security = 1;           // payload security offered to clients (0 none, 1 XOR)
    };

    SessionTransport(ServiceConfig const& config, ServiceLog& log, std::vector<std::string> const& faults);
    ~SessionTransport() override;

    // Starts the network, listens, registers and runs the service thread.
    bool Start(Options const& options, std::string& error);
    void Stop();

    uint16_t LoginPort() const { return m_loginPort; }
    uint16_t RoomPort() const { return m_roomPort; }
    std::vector<uint16_t> const& GroupPorts() const { return m_groupPorts; }
    uint16_t FilePort() const { return m_filePort; }
    uint16_t MediaPort() const { return m_mediaPort; }

    // Runs `fn` on the service thread with the service and waits for it
    // (system notices, inspection). False when the thread is not running.
    bool Run(std::function<void(LocalService&)> fn);

    // The host, so that tests can put client managers beside the service.
    SessionHost& Host() { return m_host; }

    uint32_t ThreadProcEx() override;

private:
    class Endpoint;
    struct RawConn {
        std::string in;
        bool answered = false;
        std::deque<std::pair<uint32_t, std::string>> out;  // due tick, bytes
    };

    // Each step of Start; false with the reason in `error`.
    bool Listen(uint32_t ip, uint16_t want, uint16_t& got, std::string& error);
    bool ListenAll(uint32_t ip, std::string& error);
    bool RegisterApplications(uint8_t security, std::string& error);
    bool RegisterUpdateCheck(std::string& error);
    static int8_t OnNotify(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user);
    void Wake();
    void DrainSessions();
    void DrainRaw();
    void FlushRaw();
    void HandleEvent(uint16_t appId, uint16_t sid, uint32_t code, uint8_t const* data, uint32_t length);

    ServiceConfig m_config;
    ServiceLog& m_log;
    LocalService m_service;
    UpdateResponder m_updates;
    SessionHost m_host;
    WSESSION::CWSessionManager* m_manager = nullptr;
    ISessionManager2* m_sessions = nullptr;
    uint32_t m_rawId = 0;
    uint16_t m_loginPort = 0, m_roomPort = 0, m_filePort = 0, m_mediaPort = 0;
    std::vector<uint16_t> m_groupPorts;
    std::vector<uint16_t> m_appIds;

    // Filled by the notification callbacks (library threads), emptied by
    // the service thread.
    ZARIVUVE::WMutex m_pendingMutex;
    std::map<uint16_t, uint16_t> m_pendingSessions
        QV_GUARDED_BY(m_pendingMutex);  // session id -> application id
    bool m_pendingRaw QV_GUARDED_BY(m_pendingMutex) = false;
    bool m_woken QV_GUARDED_BY(m_pendingMutex) = false;

    std::map<uint16_t, std::unique_ptr<Endpoint>> m_endpoints;
    std::map<uint32_t, RawConn> m_raw;  // by socket id

    struct Job {
        std::function<void(LocalService&)> fn;
        ZARIVUVE::WMutex m;
        ZARIVUVE::WCondition cv;
        bool done QV_GUARDED_BY(m) = false;
    };
};

}  // namespace LOCALSERVICE
