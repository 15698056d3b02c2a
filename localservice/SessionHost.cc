/*
 * Starts the network library and one framework object, then creates session managers that are
 * handed a pointer to that object, which is why teardown goes in the reverse order: managers,
 * framework, library.
 */
#include "localservice/SessionHost.h"

#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/CFWNetwork.h"
#include "framecore/wnetwork/WNetwork.h"

namespace LOCALSERVICE {

struct SessionHost::Framework : public WSESSION::CStandaloneServices {
    Framework() : CStandaloneServices("LocalServiceFramework") {}
};

SessionHost::SessionHost() = default;

SessionHost::~SessionHost() {
    Stop();
}

bool SessionHost::Start(std::string const& logDir, uint32_t maxTcpSockets, std::string& error) {
    if (m_framework) return true;
    if (WNET_Init(1, 1, maxTcpSockets, 1000, logDir.c_str()) != 0) {
        error = "the network library did not start";
        return false;
    }
    m_netStarted = true;
    m_framework = std::make_unique<Framework>();
    return true;
}

WSESSION::CWSessionManager* SessionHost::NewManager() {
    if (!m_framework) return nullptr;
    auto* m = new WSESSION::CWSessionManager(nullptr, m_framework.get());
    // This is the host's own reference; it is given back below if starting fails, otherwise in
    // Stop().
    m->NonDelegatingAddRef();
    if (Interface(m)->Start() != S_OK) {
        m->NonDelegatingRelease();
        return nullptr;
    }
    m_managers.push_back(m);
    return m;
}

ISessionManager2* SessionHost::Interface(WSESSION::CWSessionManager* manager) {
    return static_cast<ISessionManager2*>(manager);
}

void SessionHost::Stop() {
    for (auto* m : m_managers) {
        Interface(m)->Stop();
        m->NonDelegatingRelease();
    }
    // The emptied list and the cleared m_netStarted leave a second Stop() nothing to undo, such as
    // the destructor's after an explicit call.
    m_managers.clear();
    m_framework.reset();
    if (m_netStarted) WNET_Release();
    m_netStarted = false;
}

}  // namespace LOCALSERVICE
