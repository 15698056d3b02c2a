// Where the conference commands go: a session, named by its id. The session
// manager stands behind it in the running client; tests record what is sent.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WBaseDefs.h"

class IConfSessionSink {
public:
    virtual ~IConfSessionSink() = default;

    // Hands one payload to the session; the session's own result (0 when
    // accepted, a failure code for an unknown or closed session).
    virtual HRESULT Send(uint16_t sessionID, const uint8_t* data, uint32_t length) = 0;

    // The dotted IPv4 address and the port of the session's server; false
    // when the session is unknown.
    virtual bool GetSessionServer(uint16_t sessionID, std::string& ip, uint16_t& port) = 0;
};
