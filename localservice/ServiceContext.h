// What the front and room servers use of the service around them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "localservice/CommandXml.h"
#include "localservice/FaultPlan.h"
#include "localservice/ServiceConfig.h"
#include "localservice/ServiceLog.h"
#include "localservice/ServiceState.h"

namespace LOCALSERVICE {

class ServiceContext {
public:
    virtual ServiceConfig const& Config() const = 0;
    virtual ServiceState& State() = 0;
    virtual FaultPlan& Faults() = 0;
    virtual ServiceLog& Log() = 0;
    // Seconds of the wall clock (meeting start and current time).
    virtual int64_t WallSeconds() = 0;
    // Milliseconds of the service's tick (wrapping; compared by difference).
    virtual uint32_t Ticks() = 0;
    // Packs, logs and sends (or queues, under a delay fault) one command.
    virtual void Send(uint32_t connId, TiXmlElement& cmd) = 0;
    // The same command to several connections: printed, packed and logged
    // once (one line naming every recipient).
    virtual void SendAll(std::vector<uint32_t> const& connIds, TiXmlElement& cmd) = 0;
    // One binary payload as it is (the transfer service's messages), not
    // logged; false when the connection could not take it.
    virtual bool SendRaw(uint32_t connId, std::string_view payload) = 0;
    // What the connection holds back (ServiceEndpoint::Queued); 0 for an
    // unknown one.
    virtual size_t Queued(uint32_t connId) = 0;
    // Closes the connection and forgets it, as if its peer had gone.
    virtual void Close(uint32_t connId, CloseMode mode, char const* why) = 0;
    // The ports the servers really listen on.
    virtual uint16_t RoomPort() const = 0;
    virtual uint16_t GroupPort(size_t index) const = 0;
    virtual size_t GroupPortCount() const = 0;
    virtual uint16_t FilePort() const = 0;
    // The room's sharing relay entry for the room login reply; false when
    // the service has no relay.
    virtual bool SharingEntry(uint32_t roomId, GUID& guid, uint32_t& checkCode) = 0;
    virtual uint16_t MediaPort() const = 0;
    // A member's announced media share changed: the media server stops
    // relaying what the member no longer shares.
    virtual void MediaShareChanged(uint32_t roomId, uint32_t userId) = 0;

protected:
    ~ServiceContext() = default;
};

}  // namespace LOCALSERVICE
