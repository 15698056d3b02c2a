// What the session manager needs around it in a program that has no
// component framework running: the network library started, and the
// framework's network, memory, timer and address services on one factory.
// Hosts one or more session managers (a service, and in tests its clients).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace WSESSION {
class CWSessionManager;
}
class ISessionManager2;

namespace LOCALSERVICE {

class SessionHost {
public:
    SessionHost();
    ~SessionHost();
    SessionHost(SessionHost const&) = delete;
    SessionHost& operator=(SessionHost const&) = delete;

    // Starts the network library (its log goes under `logDir`) and the
    // services. One host per process at a time: the network library is one.
    bool Start(std::string const& logDir, uint32_t maxTcpSockets, std::string& error);
    // Stops and frees every manager, then the services and the library.
    void Stop();

    // A new started session manager, owned by the host; null on failure.
    WSESSION::CWSessionManager* NewManager();
    static ISessionManager2* Interface(WSESSION::CWSessionManager* manager);

private:
    struct Framework;
    std::unique_ptr<Framework> m_framework;
    std::vector<WSESSION::CWSessionManager*> m_managers;
    bool m_netStarted = false;
};

}  // namespace LOCALSERVICE
