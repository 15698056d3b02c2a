// What the sharing frame protocol hands up: control frames and whole
// reassembled VncData messages. The viewer component implements it; every
// call comes from CVncMPMsgProcessor::ProcessMsg on the viewer thread, and
// its answer is ProcessMsg's. The host frames and ViewReq belong to the
// sharing side and do nothing here.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WGuid.h"

class IVncMPMsgReader {
public:
    virtual ~IVncMPMsgReader() = default;

    virtual bool OnHostReq(GUID const&, uint32_t, uint32_t) { return false; }
    virtual bool OnHostRep(GUID const&, uint32_t, uint16_t /*result*/) { return false; }
    virtual bool OnHostBye(GUID const&, uint32_t) { return false; }
    virtual bool OnViewReq(GUID const&, uint32_t /*local*/, uint32_t /*remote*/, uint32_t /*checkCode*/) {
        return false;
    }
    // result 0: the relay accepted the view.
    virtual bool OnViewRep(GUID const& relay, uint32_t, uint32_t, uint16_t result) = 0;
    virtual bool OnViewBye(GUID const& relay, uint32_t local, uint32_t remote) = 0;
    // One whole message of RFB bytes, valid during the call only.
    virtual bool OnData(uint8_t* data, uint32_t length) = 0;
};
