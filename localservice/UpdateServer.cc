/*
 * Serves update checks over TCP from a single thread that polls a wake pipe, the listening socket
 * and the open connections. Listen must succeed before Start. ReadFrom gathers a connection's
 * bytes and passes them to the responder; the pieces of a reply are queued with the times they are
 * due, and Flush sends them as those times come. The connections have no lock: the thread works on
 * them, and Stop clears them only after StopThread.
 */
#include "localservice/UpdateServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framecore/zarivuve/WTime.h"

namespace LOCALSERVICE {

namespace {

// The signed difference survives the wrap of the 32-bit tick count: due 0xFFFFFFF0 and now 0x10
// differ by 32, so it is due. This holds while the two are less than 2^31 ms (about 24 days)
// apart.
bool Due(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

void NonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

UpdateServer::UpdateServer(UpdateResponder& responder, ServiceLog& log)
    : m_responder(responder), m_log(log) {}

UpdateServer::~UpdateServer() {
    Stop();
    for (int fd : m_wake)
        if (fd >= 0) close(fd);
}

bool UpdateServer::Listen(std::string const& host, uint16_t port, std::string& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "\"" + host + "\" is not an IPv4 address";
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof(addr);
    // With port 0 the system picks one, so the real port is read back from the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // AcceptAll loops until accept4 fails; on a blocking socket it would hang the thread once the
    // backlog is empty.
    NonBlocking(fd);
    // The pipe outlives Stop, so a later Listen reuses it. It must not block, because the thread
    // drains it by reading until a read fails.
    if (m_wake[0] < 0 && pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    m_listen = fd;
    return true;
}

bool UpdateServer::Start() {
    return m_listen >= 0 && StartThread();
}

// The byte cuts short a poll that may sleep for up to a second. Closing the sockets has to wait
// for StopThread, since the thread uses them until then.
void UpdateServer::Stop() {
    if (m_wake[1] >= 0) {
        char b = 1;
        (void)!write(m_wake[1], &b, 1);
    }
    StopThread();
    CloseAll();
    // Connections still waiting in the backlog are refused with the listen.
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

void UpdateServer::CloseAll() {
    for (auto& c : m_conns)
        if (c->fd >= 0) close(c->fd);
    m_conns.clear();
}

void UpdateServer::AcceptAll() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Accepted and closed at once rather than left in the backlog, where it would keep the
        // listening socket readable and make each poll return immediately.
        if (m_conns.size() >= kMaxConnections) {
            m_log.Line("update: too many connections; one refused");
            close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->who = "update#" + std::to_string(m_nextId++);
        c->since = ZARIVUVE::GetTickCount();
        char ip[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof(ip));
        m_log.Line(c->who + " connected from " + ip + ":" + std::to_string(ntohs(peer.sin_port)));
        m_conns.push_back(std::move(c));
    }
}

bool UpdateServer::ReadFrom(Conn& c) {
    char buf[4096];
    for (;;) {
        ssize_t n = recv(c.fd, buf, sizeof(buf), 0);
        if (n > 0) {
            // Later bytes are still read, though thrown away, so that the peer's close is noticed
            // and poll does not keep reporting them.
            if (c.answered) continue;  // a client sends one request only
            c.in.append(buf, static_cast<size_t>(n));
            if (c.in.size() > UpdateResponder::kMaxRequest + 8) {
                m_log.Line(c.who + " sent more than an update request holds; closed");
                return false;
            }
            continue;
        }
        if (n == 0) {
            m_log.Line(c.who + " closed by the peer");
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        m_log.Line(c.who + " receive failed: " + std::strerror(errno));
        return false;
    }
    if (c.answered || c.in.empty()) return true;
    UpdateResponder::Answer a = m_responder.OnBytes(c.who, c.in);
    switch (a.action) {
        // `since` is left alone, so a client that trickles its request in gains no time: the idle
        // limit still runs from the connect.
        case UpdateResponder::Answer::Action::kNeedMore:
            return true;
        case UpdateResponder::Answer::Action::kClose:
            return false;
        // Marked answered with nothing queued, the connection stays open without a reply until the
        // idle limit, counted from here, closes it.
        case UpdateResponder::Answer::Action::kSilent:
            c.answered = true;
            c.since = ZARIVUVE::GetTickCount();
            return true;
        case UpdateResponder::Answer::Action::kReply: {
            // With a delay of 200 ms and three pieces, they are due 200, 230 and 260 ms from now.
            uint32_t due = ZARIVUVE::GetTickCount() + a.delayMs;
            for (auto& p : a.pieces) {
                c.out.push_back(Piece{due, std::move(p)});
                due += UpdateResponder::kPieceGapMs;
            }
            c.answered = true;
            c.since = ZARIVUVE::GetTickCount();
            return true;
        }
    }
    return true;
}

// Sends the due pieces in order; false means the connection is to be closed. After a partial send
// the rest stays at the front of the queue, and a full socket ends the call with true, to go on
// when poll reports room.
bool UpdateServer::Flush(Conn& c, uint32_t now) {
    while (!c.out.empty() && Due(c.out.front().due, now)) {
        std::string& bytes = c.out.front().bytes;
        // Without MSG_NOSIGNAL, sending to a peer that has gone could raise SIGPIPE and end the
        // whole process.
        ssize_t n = send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            m_log.Line(c.who + " send failed: " + std::strerror(errno));
            return false;
        }
        bytes.erase(0, static_cast<size_t>(n));
        if (bytes.empty()) c.out.pop_front();
    }
    return true;
}

uint32_t UpdateServer::ThreadProcEx() {
    std::vector<pollfd> fds;
    while (!IsStopping()) {
        uint32_t now = ZARIVUVE::GetTickCount();
        // Poll sleeps a second at most, so idle connections are noticed without traffic, and less
        // when a piece is due sooner: 30 ms for one due in 30 ms, 0 for one overdue.
        int timeout = 1000;
        for (auto& c : m_conns) {
            if (!c->out.empty()) {
                int32_t left = static_cast<int32_t>(c->out.front().due - now);
                if (left < timeout) timeout = left < 0 ? 0 : left;
            }
        }
        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (auto& c : m_conns) {
            short events = POLLIN;
            // Room to write is asked for only when a piece is due; a socket is nearly always
            // writable, and poll would otherwise return at once during a delay.
            if (!c->out.empty() && Due(c->out.front().due, now)) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
        }
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            m_log.Line(std::string("update: poll failed: ") + std::strerror(errno));
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            while (read(m_wake[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (IsStopping()) break;
        now = ZARIVUVE::GetTickCount();
        std::vector<std::unique_ptr<Conn>> kept;
        for (size_t i = 0; i < m_conns.size(); ++i) {
            Conn& c = *m_conns[i];
            short rev = fds[i + 2].revents;
            bool keep = true;
            // Hang-ups and errors go through ReadFrom too, where recv tells the cause and it gets
            // logged.
            if (rev & (POLLIN | POLLHUP | POLLERR)) keep = ReadFrom(c);
            if (keep) keep = Flush(c, now);
            // `since` may be a tick later than `now` (set while reading
            // above); an unsigned age would then wrap and close at once.
            if (keep && c.out.empty() && Due(c.since + kIdleTimeoutMs, now)) {
                m_log.Line(c.who + (c.answered ? " done; closed" : " sent no request in time; closed"));
                keep = false;
            }
            if (keep) {
                kept.push_back(std::move(m_conns[i]));
            } else {
                close(c.fd);
            }
        }
        m_conns = std::move(kept);
        // New connections are taken only after the loop, because connection i is matched with
        // fds[i + 2] and one added earlier would have no entry there.
        if (fds[1].revents & POLLIN) AcceptAll();
    }
    return 0;
}

}  // namespace LOCALSERVICE
