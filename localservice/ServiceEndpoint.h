// What the service core needs of one accepted connection, whatever carries
// it (a session of the session manager, or a test double): send one payload,
// close. Events about the connection come back through LocalService.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace LOCALSERVICE {

enum class CloseMode {
    kBye,   // the session's polite close: the peer learns "closed"
    kDrop,  // the connection breaks without a word
};

class ServiceEndpoint {
public:
    virtual ~ServiceEndpoint() = default;
    // One session data packet's payload (PayloadCodec.h). False when the
    // connection could not take it.
    virtual bool Send(std::string_view payload) = 0;
    // Payloads taken but not yet handed to the connection (its send window
    // is full); senders of bulk data wait while it is not small.
    virtual size_t Queued() const { return 0; }
    // After this the core forgets the connection; the carrier must not
    // report it again (a late report of it is ignored).
    virtual void Close(CloseMode mode) = 0;
};

}  // namespace LOCALSERVICE
