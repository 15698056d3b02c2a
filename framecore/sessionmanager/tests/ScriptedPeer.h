// Plain blocking sockets that play a scripted peer, byte by byte, with
// packets written out from the wire tables (not with our own writer).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "framecore/sessionmanager/tests/TestSupport.h"

namespace sessiontest {

// High byte first, as the wire has it: 60007 becomes EA 67.
inline Bytes U16(uint16_t v) {
    return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Packets from the table: size, destination, type << 4 | 2, body.
inline Bytes Packet(uint16_t dst, uint8_t type, const Bytes& body) {
    // The size counts the 5-byte header too, itself included, so an empty body gives 5. It has 16
    // bits and wraps for a body above 65,530 bytes.
    return Cat({U16(static_cast<uint16_t>(5 + body.size())), U16(dst),
                Bytes{static_cast<uint8_t>(type << 4 | 2)}, body});
}
// Security type in the high half of the byte, result in the low half: type 1 with result 0 is
// 0x10, type 0 with result 15 is 0x0F. The packet is 10 bytes long.
inline Bytes AckPacket(uint16_t dst, uint8_t result, uint8_t sec, uint16_t src, uint16_t seq) {
    return Packet(dst, 2, Cat({Bytes{static_cast<uint8_t>(sec << 4 | result)}, U16(src), U16(seq)}));
}
inline Bytes ReliableData(uint16_t dst, uint16_t seq, const std::string& payload) {
    return Packet(dst, 0, Cat({U16(seq), Bytes(payload.begin(), payload.end())}));
}
inline Bytes DataAckPacket(uint16_t dst, uint16_t seq) {
    return Packet(dst, 5, Cat({Bytes{1}, U16(seq)}));
}
// Sent to id 0, since the requester learns the other side's id only from the ack. The body ends
// with the security types offered, 0 and 1; 12 bytes in all.
inline Bytes ReqPacket(uint8_t type, uint16_t app, uint16_t src) {
    return Packet(0, 1, Cat({Bytes{static_cast<uint8_t>(0x20 | type)}, U16(app), U16(src), Bytes{0, 1}}));
}

// Sole owner of one descriptor, -1 meaning none. Timeouts and errors come back as empty, short or
// false results, for the test to judge.
class PlainSocket {
public:
    explicit PlainSocket(int fd = -1) : m_Fd(fd) {}
    ~PlainSocket() { Close(); }
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened since.
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;
    PlainSocket(PlainSocket&& o) noexcept : m_Fd(o.m_Fd) { o.m_Fd = -1; }
    PlainSocket& operator=(PlainSocket&& o) noexcept {
        Close();
        m_Fd = o.m_Fd;
        o.m_Fd = -1;
        return *this;
    }
    int fd() const { return m_Fd; }
    void Close() {
        if (m_Fd >= 0) close(m_Fd);
        // Makes a second Close, such as the destructor's, do nothing.
        m_Fd = -1;
    }

    static sockaddr_in Addr(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    // Port 0 lets the kernel pick a free port, which getsockname reads back for the caller.
    // Clients can connect before Accept is called; they wait in the backlog.
    static PlainSocket Listen(uint16_t& port) {
        PlainSocket s(socket(AF_INET, SOCK_STREAM, 0));
        int one = 1;
        setsockopt(s.m_Fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Addr(0);
        bind(s.m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(s.m_Fd, 16);
        socklen_t len = sizeof a;
        getsockname(s.m_Fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        return s;
    }
    static PlainSocket Connect(uint16_t port) {
        PlainSocket s(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a = Addr(port);
        if (connect(s.m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) s.Close();
        return s;
    }
    // Bound at once, so the port that answers go to is fixed before the first SendTo.
    static PlainSocket Udp() {
        PlainSocket s(socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in a = Addr(0);
        bind(s.m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return s;
    }
    PlainSocket Accept(int ms = 20000) {
        pollfd p{m_Fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return PlainSocket();
        return PlainSocket(accept(m_Fd, nullptr, nullptr));
    }
    bool Send(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            // send may take only part of the bytes. MSG_NOSIGNAL turns writing to a closed peer
            // into an error instead of a SIGPIPE that would end the process.
            const ssize_t n = send(m_Fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool SendTo(const Bytes& b, uint16_t port) {
        sockaddr_in a = Addr(port);
        return sendto(m_Fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               static_cast<ssize_t>(b.size());
    }
    // Exactly n bytes within ms, or what came.
    Bytes Recv(size_t n, int ms = 20000) {
        Bytes out;
        // One deadline for the whole call: bytes that trickle in do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        uint8_t buf[65536];
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            // A negative timeout would make poll wait for ever.
            if (left <= 0) break;
            pollfd p{m_Fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) != 1) break;
            // Never asks for more than is still missing, so the packet behind stays queued for the
            // next Recv.
            const ssize_t r = recv(m_Fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    // One datagram within ms (empty when none).
    Bytes RecvFrom(int ms = 20000, uint16_t* from = nullptr) {
        pollfd p{m_Fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return {};
        uint8_t buf[65536];
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const ssize_t r = recvfrom(m_Fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &len);
        // A datagram of no bytes also returns empty, like a timeout.
        if (r < 0) return {};
        if (from) *from = ntohs(a.sin_port);
        return Bytes(buf, buf + r);
    }
    // True when the peer closed within ms (data before the close is read
    // and dropped).
    bool Closed(int ms = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        uint8_t buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            pollfd p{m_Fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) != 1) return false;
            // 0 is an orderly close and a negative result an error such as a reset; both count as
            // closed.
            if (recv(m_Fd, buf, sizeof buf, 0) <= 0) return true;
        }
    }

private:
    int m_Fd;
};

}  // namespace sessiontest
