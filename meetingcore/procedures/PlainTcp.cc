/*
 * Resolves IPv4 names and moves bytes over a non-blocking socket with bounded waits. A look-up
 * runs on a helper thread and hands its result over in a shared state under a mutex. A socket goes
 * through Connect, then SendAll and Receive, then Close. Connect and SendAll turn their time-out
 * into one deadline on the steady clock, so repeated polls do not extend it. Receive takes no stop
 * flag, so its caller bounds the wait through waitMs.
 */
#include "meetingcore/procedures/PlainTcp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <new>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"
#include "meetingcore/config/ConfigSupport.h"

namespace procnet {

namespace {

using Clock = std::chrono::steady_clock;

// Cuts down to whole milliseconds, so 0.4 ms left already counts as expired. A deadline in the
// past gives 0 instead of wrapping to a huge unsigned number.
uint32_t MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Held by shared pointers on both sides, so it lives until the later of the waiter and the look-up
// thread lets go.
struct LookupState {
    ZARIVUVE::WMutex lock;
    ZARIVUVE::WCondition done;
    bool finished QV_GUARDED_BY(lock) = false;
    bool ok QV_GUARDED_BY(lock) = false;
    std::string ip QV_GUARDED_BY(lock);
};

// One look-up on a thread of its own; it deletes itself when done, so the
// waiter may give up on it at any time.
class CNameLookup : public ZARIVUVE::WThread {
public:
    CNameLookup(std::string host, std::shared_ptr<LookupState> state)
        : m_strHost(std::move(host)), m_pState(std::move(state)) {
        SetAutoDelete(1);
    }

    uint32_t ThreadProcEx() override {
        std::string ip;
        // The look-up can block for long, so it runs before the lock is taken; the waiter can go
        // on checking its stop flag and deadline.
        const bool ok = confcfg::DNSToIPString(m_strHost, ip);
        ZARIVUVE::WMutexLock hold(m_pState->lock);
        m_pState->ok = ok;
        m_pState->ip = ip;
        // Set under the same lock as the result, so a waiter that sees finished also sees ok and
        // ip.
        m_pState->finished = true;
        m_pState->done.NotifyAll();
        return 0;
    }

private:
    std::string m_strHost;
    std::shared_ptr<LookupState> m_pState;
};

}  // namespace

bool ResolveHostBounded(const std::string& host, uint32_t timeoutMs, const std::atomic<bool>* stop,
                        std::string& ip) {
    if (host.empty()) return false;
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) == 1) {
        ip = host;
        return true;
    }
    auto state = std::make_shared<LookupState>();
    auto* lookup = new (std::nothrow) CNameLookup(host, state);
    if (!lookup) return false;
    if (!lookup->StartThread()) {
        // A thread that never started cannot delete itself, so the object is still ours here.
        delete lookup;
        return false;
    }
    // The thread owns the object from here on.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ZARIVUVE::WMutexLock hold(state->lock);
    // A finished result is tested first and counts even when the deadline has just passed. Stop
    // and deadline are looked at once per slice: with a time-out of 120 ms and no answer, the
    // checks fall at about 0, 50, 100 and 150 ms, and the last one gives up.
    while (!state->finished) {
        if ((stop && stop->load()) || Clock::now() >= deadline) return false;
        state->done.WaitFor(hold, std::chrono::milliseconds(kStopSliceMs));
    }
    if (!state->ok) return false;
    ip = state->ip;
    return true;
}

bool CPlainTcpSocket::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const std::atomic<bool>& stop) {
    Close();
    m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_nFd < 0) return false;
    const int one = 1;
    setsockopt(m_nFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = ip;
    if (connect(m_nFd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) return true;
    // On a non-blocking socket EINPROGRESS means that the connection is still being set up; any
    // other error is final.
    if (errno != EINPROGRESS) {
        Close();
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (stop.load()) break;
        const uint32_t left = MsLeft(deadline);
        if (left == 0) break;
        pollfd p{m_nFd, POLLOUT, 0};
        // Waits for the shorter of a slice and the time left: 120 ms become polls of 50, 50 and 20
        // ms.
        const int n = poll(&p, 1, static_cast<int>(left < kStopSliceMs ? left : kStopSliceMs));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) continue;
        int error = 0;
        socklen_t size = sizeof(error);
        // A failed connection also makes the socket writable, so only SO_ERROR tells success from
        // failure.
        if (getsockopt(m_nFd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) break;
        return true;
    }
    Close();
    return false;
}

bool CPlainTcpSocket::SendAll(const void* data, size_t length, uint32_t timeoutMs,
                              const std::atomic<bool>& stop) {
    if (m_nFd < 0) return false;
    const char* p = static_cast<const char*>(data);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (length > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n = send(m_nFd, p, length, MSG_NOSIGNAL);
        // send may take only part of the data: if it takes 600 of 1000 bytes, p moves on by 600
        // and 400 remain for the next round.
        if (n > 0) {
            p += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Reached when the socket takes no more bytes for now; stop flag and deadline are looked
        // at before each wait for room.
        if (stop.load()) return false;
        const uint32_t left = MsLeft(deadline);
        if (left == 0) return false;
        pollfd w{m_nFd, POLLOUT, 0};
        poll(&w, 1, static_cast<int>(left < kStopSliceMs ? left : kStopSliceMs));
    }
    return true;
}

CPlainTcpSocket::Recv CPlainTcpSocket::Receive(void* buffer, size_t capacity, uint32_t waitMs,
                                               size_t& received) {
    received = 0;
    if (m_nFd < 0) return Recv::Error;
    pollfd p{m_nFd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, static_cast<int>(waitMs));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Recv::Error;
    if (n == 0) return Recv::Nothing;
    const ssize_t got = recv(m_nFd, buffer, capacity, 0);
    if (got > 0) {
        received = static_cast<size_t>(got);
        return Recv::Data;
    }
    // Zero bytes from a readable stream means that the peer has ended its side.
    if (got == 0) return Recv::Closed;
    // poll can report data that is gone by the time of the read; that is no error, and the caller
    // may simply wait again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Recv::Nothing;
    return Recv::Error;
}

void CPlainTcpSocket::Close() {
    if (m_nFd >= 0) {
        close(m_nFd);
        // Marks the socket closed, so a second Close, such as the destructor's, cannot hit a
        // descriptor number the system has given out again.
        m_nFd = -1;
    }
}

}  // namespace procnet
