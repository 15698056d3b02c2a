// The connections a session manager's listens handed it that no session or raw application holds
// yet. The network library hands a connection over with its first bytes; until those are handled
// the manager is the socket's only owner, and a manager that stops must close it, or the socket's
// later events would go to a manager that is gone.
//
// A connection is announced on its listen, while its data comes on the socket itself, and another
// thread may handle the data first. Whichever of the two comes first is kept until the other comes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThreadAnnotations.h"

namespace WSESSION {

class CNewConnections {
public:
    // The listen announced the connection.
    void Accepted(uint32_t sock, uint32_t now);
    // A first event of the connection was handled: it is owned now, or closed.
    void Settled(uint32_t sock, uint32_t now);
    // Forgets settlements whose announcement did not come within maxAgeMs (its listen went, and
    // the network library closed the connection).
    void Expire(uint32_t now, uint32_t maxAgeMs);
    // The connections announced and not settled; all is forgotten.
    std::vector<uint32_t> TakeUnsettled();
    // Announced and not settled.
    size_t UnsettledCount();

private:
    struct Entry {
        bool accepted = false;  // else settled before its announcement
        uint32_t tick = 0;
    };
    ZARIVUVE::WMutex m_Lock;
    std::map<uint32_t, Entry> m_Entries QV_GUARDED_BY(m_Lock);
};

}  // namespace WSESSION
