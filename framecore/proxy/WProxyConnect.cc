/*
 * Opens a TCP connection to a proxy, drives a handshake object over it and hands the caller a
 * connected blocking socket. The public channel functions parse the addresses, build the handshake
 * for their protocol and pass it to RunProxyHandshake, which does the socket work: connect, send
 * queued output, wait, feed received bytes. Received bytes are peeked first and removed only once
 * the handshake has claimed them, so early tunnel data stays in the socket. Failures come back as
 * -1, with the text kept per thread for GetProxyChannelError.
 */
#include "framecore/proxy/WProxyConnect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace WNET_NETWORK {

namespace {

// One per thread, so channels opened in parallel do not overwrite each other's message.
thread_local std::string t_lastError;

// Returns -1 so that callers can store the message and leave in one statement.
int fail(std::string why) {
    t_lastError = std::move(why);
    return -1;
}

// The result is in network byte order, as connectTo and the handshake classes expect it.
bool parseIp(char const* text, uint32_t* ip) {
    if (!text) return false;
    in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    *ip = a.s_addr;
    return true;
}

// Reads errno, so call it before close or anything else that may change it.
std::string sysError(char const* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A connected blocking socket, or -1.
int connectTo(uint32_t ip, uint16_t port, int timeoutMs, std::string* error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = sysError("socket");
        return -1;
    }
    // The tunnel carries sessions: no Nagle delay behind small replies.
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // Non-blocking during the connect only, so that poll can bound the wait by timeoutMs; the
    // saved flags are used to switch back.
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip;
    sa.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            *error = sysError("connect to the proxy");
            close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int r;
        do {
            // An interrupted wait starts again with the full timeout.
            r = poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            *error = "connect to the proxy timed out";
            close(fd);
            return -1;
        }
        // The socket also turns writable when the connect fails, so only SO_ERROR tells whether it
        // succeeded.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            // SO_ERROR delivers the code as a value and leaves errno alone, while sysError reads
            // errno.
            if (soError) errno = soError;
            *error = sysError("connect to the proxy");
            close(fd);
            return -1;
        }
    }
    // The tunnel's user gets a blocking socket, which is why the handshake's own send and recv
    // calls pass MSG_DONTWAIT.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The timeout covers each wait for buffer space, not the whole transfer, so steady progress can
// take longer in total.
bool sendAll(int fd, std::string const& data, int timeoutMs, std::string* error) {
    size_t sent = 0;
    while (sent < data.size()) {
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *error = r == 0 ? "sending to the proxy timed out" : sysError("poll");
            return false;
        }
        // MSG_NOSIGNAL turns a connection closed by the proxy into an EPIPE error instead of a
        // SIGPIPE that could end the process. A short send is normal; the loop continues from the
        // new offset.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            *error = sysError("send to the proxy");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Drops `count` bytes already waiting in the socket.
bool discard(int fd, size_t count) {
    uint8_t buf[4096];
    while (count) {
        ssize_t n = recv(fd, buf, count < sizeof buf ? count : sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // Fails if the socket runs out before count bytes are gone; a count of 0 does not touch
        // it.
        if (n <= 0) return false;
        count -= static_cast<size_t>(n);
    }
    return true;
}

std::string ipText(uint32_t ip) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a;
    a.s_addr = ip;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

// The pointer refers to this thread's string and holds only until the next channel call on the
// same thread changes it. After a successful call the text is empty.
char const* GetProxyChannelError() {
    return t_lastError.c_str();
}

std::string NtlmWorkstationName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) name[0] = 0;
    // Cuts the name at 50 bytes, the limit the HTTP handshake states for its workstation; if
    // gethostname fails the result is empty.
    std::string s(name, strnlen(name, 50));
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// On success the caller owns the returned socket and error is cleared; on failure the socket is
// already closed and error holds the reason. The handshake object keeps its final state, so
// results such as a bound address can be read afterwards.
int RunProxyHandshake(CProxyHandshake& handshake, uint32_t proxyIp, uint16_t proxyPort, int timeoutMs,
                      std::string* error) {
    std::string why;
    int fd = connectTo(proxyIp, proxyPort, timeoutMs, &why);
    if (fd < 0) {
        *error = why;
        return -1;
    }
    ProxyStatus status = handshake.OnConnected();
    // Enough for any handshake: HTTP proxies reconnect at most twice.
    for (int reconnects = 0;;) {
        // Output goes out before the status is examined, so a last message queued together with
        // Done still reaches the proxy.
        if (handshake.HasOutput() && !sendAll(fd, handshake.TakeOutput(), timeoutMs, &why)) break;
        if (status == ProxyStatus::Done) {
            error->clear();
            return fd;
        }
        if (status == ProxyStatus::Failed) {
            why = handshake.Error();
            break;
        }
        if (status == ProxyStatus::Reconnect) {
            close(fd);
            // Four reconnects are allowed and the fifth request fails. These exits return directly
            // because fd is already closed, and breaking out would close it a second time.
            if (++reconnects > 4) {
                *error = "proxy handshake reconnected too often";
                return -1;
            }
            fd = connectTo(proxyIp, proxyPort, timeoutMs, &why);
            if (fd < 0) {
                *error = why;
                return -1;
            }
            status = handshake.OnConnected();
            continue;
        }
        // NeedMore: look at what arrived without taking it, so that bytes
        // behind the handshake stay in the socket for the tunnel.
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            why = sysError("poll");
            break;
        }
        if (r == 0) {
            why = "no reply from the proxy within " + std::to_string(timeoutMs / 1000) + " s";
            break;
        }
        uint8_t buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            why = sysError("receive from the proxy");
            break;
        }
        if (n == 0) {
            // The handshake decides what a close means; its answer is handled at the top of the
            // loop like any other status.
            status = handshake.OnClosed();
            continue;
        }
        size_t consumed = 0;
        status = handshake.OnReceived(buf, static_cast<size_t>(n), &consumed);
        // NeedMore must claim everything peeked, otherwise the same bytes would be fed in again on
        // the next pass.
        if (consumed > static_cast<size_t>(n) ||
            (status == ProxyStatus::NeedMore && consumed != static_cast<size_t>(n))) {
            why = "proxy handshake left bytes unread";
            break;
        }
        // Removes only the handshake's share. If 28 bytes were peeked and a SOCKS4 reply took 8,
        // the other 20 remain for the tunnel's first read.
        if (!discard(fd, consumed)) {
            why = sysError("receive from the proxy");
            break;
        }
    }
    close(fd);
    *error = why.empty() ? "proxy handshake failed" : why;
    return -1;
}

int Sock4CreateProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* destHost,
                            uint16_t destPort) {
    uint32_t proxyIp, destIp;
    if (!parseIp(proxyHost, &proxyIp)) return fail("proxy host is not dotted IPv4 text");
    if (!parseIp(destHost, &destIp)) return fail("destination is not dotted IPv4 text");
    CSocks4Handshake hs(destIp, destPort);
    std::string error;
    int fd = RunProxyHandshake(hs, proxyIp, proxyPort, kProxyReplyTimeoutMs, &error);
    // Also stored on success, when it is empty, so an older message does not linger.
    t_lastError = error;
    return fd;
}

int Sock5CreateTcpProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* user,
                               char const* password, char const* destHost, uint16_t destPort) {
    uint32_t proxyIp, destIp;
    if (!parseIp(proxyHost, &proxyIp)) return fail("proxy host is not dotted IPv4 text");
    if (!parseIp(destHost, &destIp)) return fail("destination is not dotted IPv4 text");
    CSocks5Handshake hs =
        CSocks5Handshake::Connect(user ? user : "", password ? password : "", destIp, destPort);
    std::string error;
    int fd = RunProxyHandshake(hs, proxyIp, proxyPort, kProxyReplyTimeoutMs, &error);
    t_lastError = error;
    return fd;
}

// The returned socket is the TCP control connection. Under RFC 1928 the association ends when it
// closes, so keep it open while the relay is in use. relayHost needs room for 16 bytes, the
// longest dotted address plus its terminator; it and relayPort (host order) are written only on
// success.
int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, char const* proxyHost, uint16_t proxyPort,
                               char const* user, char const* password, char* relayHost, uint16_t& relayPort) {
    uint32_t proxyIp;
    if (!parseIp(proxyHost, &proxyIp)) return fail("proxy host is not dotted IPv4 text");
    if (!relayHost) return fail("no room for the relay address");
    CSocks5Handshake hs =
        CSocks5Handshake::UdpAssociate(user ? user : "", password ? password : "", localUdpPort, proxyIp);
    std::string error;
    int fd = RunProxyHandshake(hs, proxyIp, proxyPort, kProxyReplyTimeoutMs, &error);
    t_lastError = error;
    if (fd >= 0) {
        std::string text = ipText(hs.BoundIp());
        std::memcpy(relayHost, text.c_str(), text.size() + 1);
        relayPort = hs.BoundPort();
    }
    return fd;
}

// Unlike the SOCKS5 functions, this one refuses a null user, though an empty string passes; a null
// password counts as empty.
int HttpCreateProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* user, char const* password,
                           char const* destHost, uint16_t destPort) {
    uint32_t proxyIp, destIp;
    if (!parseIp(proxyHost, &proxyIp)) return fail("proxy host is not dotted IPv4 text");
    if (!user) return fail("no proxy user name");
    // Parsed only to check the format: the handshake takes the destination as text, and destIp is
    // not used further.
    if (!parseIp(destHost, &destIp)) return fail("destination is not dotted IPv4 text");
    CHttpProxyHandshake hs(destHost, destPort, user, password ? password : "", NtlmWorkstationName());
    std::string error;
    int fd = RunProxyHandshake(hs, proxyIp, proxyPort, kProxyReplyTimeoutMs, &error);
    t_lastError = error;
    return fd;
}

}  // namespace WNET_NETWORK
