// Plain TCP for the update check: a bounded name look-up and a socket whose
// connect, send and receive wait with poll() in short slices, so that a stop
// flag set by another thread ends every wait within kStopSliceMs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace procnet {

// The longest a wait goes without looking at the stop flag.
constexpr uint32_t kStopSliceMs = 50;

// Dotted IPv4 text for `host`: a dotted address as it is, a name looked up
// on a helper thread. Waits at most `timeoutMs`, less when `stop` is set; a
// look-up given up on finishes on its own and frees itself. False when the
// name does not resolve in time.
bool ResolveHostBounded(const std::string& host, uint32_t timeoutMs, const std::atomic<bool>* stop,
                        std::string& ip);

class CPlainTcpSocket {
public:
    enum class Recv { Data, Closed, Error, Nothing };

    CPlainTcpSocket() = default;
    ~CPlainTcpSocket() { Close(); }
    CPlainTcpSocket(const CPlainTcpSocket&) = delete;
    CPlainTcpSocket& operator=(const CPlainTcpSocket&) = delete;

    // `ip` in network byte order, `port` in host byte order. False when the
    // connection is not up within `timeoutMs` or the stop flag is set.
    bool Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const std::atomic<bool>& stop);
    // Sends everything; false on error, time-out or stop.
    bool SendAll(const void* data, size_t length, uint32_t timeoutMs, const std::atomic<bool>& stop);
    // Waits up to `waitMs` for bytes and reads what is there (at most
    // `capacity`). Data sets `received`.
    Recv Receive(void* buffer, size_t capacity, uint32_t waitMs, size_t& received);
    void Close();
    bool IsOpen() const { return m_nFd >= 0; }
    // For log lines.
    int Fd() const { return m_nFd; }

private:
    int m_nFd = -1;
};

}  // namespace procnet
