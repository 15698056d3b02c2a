// The update check over plain TCP on its own port: a poll() loop on one
// worker thread that accepts connections, collects each request and sends
// what the UpdateResponder answers. Used when the update check has a port
// of its own (tests, or a service started without sessions); beside the
// session listens the check rides on them instead.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framecore/zarivuve/WThread.h"
#include "localservice/ServiceLog.h"
#include "localservice/UpdateResponder.h"

namespace LOCALSERVICE {

class UpdateServer : public ZARIVUVE::WThread {
public:
    // A connection that completes no request in this time is closed; one
    // that was answered is closed this long after its reply.
    static constexpr uint32_t kIdleTimeoutMs = 30000;
    static constexpr size_t kMaxConnections = 256;

    UpdateServer(UpdateResponder& responder, ServiceLog& log);
    ~UpdateServer() override;

    // Binds and listens on an IPv4 address; port 0 takes a free one.
    bool Listen(std::string const& host, uint16_t port, std::string& error);
    uint16_t Port() const { return m_port; }

    bool Start();
    // Wakes the loop, joins the thread and closes every socket, the listen
    // too: a stopped server does not start again.
    void Stop();

    uint32_t ThreadProcEx() override;

private:
    struct Piece {
        uint32_t due;
        std::string bytes;
    };
    struct Conn {
        int fd = -1;
        std::string who;
        std::string in;
        std::deque<Piece> out;
        uint32_t since = 0;  // accepted, or answered
        bool answered = false;
    };

    void AcceptAll();
    // False when the connection is to be closed.
    bool ReadFrom(Conn& c);
    bool Flush(Conn& c, uint32_t now);
    void CloseAll();

    UpdateResponder& m_responder;
    ServiceLog& m_log;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    uint32_t m_nextId = 1;
    std::vector<std::unique_ptr<Conn>> m_conns;
};

}  // namespace LOCALSERVICE
