/*
 * Passes one-line messages between processes of the same user over a Unix stream socket. A sender
 * encodes a message, connects to the path derived from the application id, writes the line and
 * waits for a one-line answer. On the other side listen() claims that path, and serve() accepts
 * connections, reads them without blocking, answers, calls the handler and sets the timer for the
 * next deadline. The listening socket, the clients and the timer share one epoll descriptor, so
 * the owner must call serve() whenever it turns readable. clients_ ties each connection to its
 * partial line and its deadline.
 */
#include "platform/launch/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::launch {

namespace {

// Bytes are read as unsigned char: as signed char, UTF-8 bytes from 0x80 up would be negative and
// count as control characters.
bool hasControlCharacters(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A folder that is ours: a real folder (no link), owned by us, mode 0700.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The >= leaves room for a terminating zero, which the memset above has put there.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

int64_t remainingMs(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Never negative, because poll() takes a negative timeout as no limit.
    return left.count() > 0 ? left.count() : 0;
}

// Reads one line ("\n" included) of at most `limit` bytes; false on a
// timeout, an error, an early end or a line that is too long.
bool readLine(int fd, std::string& line, std::size_t limit, std::chrono::milliseconds timeout) {
    // One deadline for the whole line, so that bytes trickling in do not extend the wait.
    const auto until = std::chrono::steady_clock::now() + timeout;
    line.clear();
    char buf[512];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(remainingMs(until)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            line.push_back(buf[i]);
            if (line.size() > limit) return false;
            if (buf[i] == '\n') return true;
        }
    }
}

bool writeAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which by default
        // ends the process. On the server's non-blocking sockets a full buffer ends the loop with
        // false rather than waiting.
        const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Connects to the socket at `path`: the connected socket, -1 with errno.
int connectTo(const std::string& path) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close() may change errno, and callers tell a missing or stale socket from other failures
        // by it.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool isReasonWord(const std::string& r) {
    if (r.empty() || r.size() > 32) return false;
    for (char c : r)
        if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
    return true;
}

}  // namespace

InstanceMessage urlMessage(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    InstanceMessage m;
    // Measured after escaping, since each control character grows to three bytes (a newline
    // becomes %0A). At 4091 bytes, "url " and the "\n" bring the line to exactly 4096, which is
    // kMaxMessage.
    if (escaped.size() > kMaxUrlLength) {
        m.kind = InstanceMessage::Kind::RefusedUrl;
        m.reason = kRefusedTooLong;
        return m;
    }
    m.kind = InstanceMessage::Kind::Url;
    m.url = std::move(escaped);
    return m;
}

std::optional<std::string> encodeMessage(const InstanceMessage& m) {
    if (m.kind == InstanceMessage::Kind::Activate) return std::string("activate\n");
    if (m.kind == InstanceMessage::Kind::RefusedUrl) {
        if (!isReasonWord(m.reason)) return std::nullopt;
        return "refused-url " + m.reason + "\n";
    }
    if (m.url.empty() || hasControlCharacters(m.url)) return std::nullopt;
    std::string line = "url " + m.url + "\n";
    if (line.size() > kMaxMessage) return std::nullopt;
    return line;
}

std::optional<InstanceMessage> decodeMessage(const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // The newline counts towards the limit even when the caller left it out. Just one was removed
    // above, so another anywhere in the line is refused as a control character.
    if (line.size() + 1 > kMaxMessage || hasControlCharacters(line)) return std::nullopt;
    if (line == "activate") return InstanceMessage{};
    if (line.rfind("refused-url ", 0) == 0 && isReasonWord(line.substr(12))) {
        InstanceMessage m;
        m.kind = InstanceMessage::Kind::RefusedUrl;
        m.reason = line.substr(12);
        return m;
    }
    if (line.rfind("url ", 0) == 0 && line.size() > 4) {
        InstanceMessage m;
        m.kind = InstanceMessage::Kind::Url;
        m.url = line.substr(4);
        return m;
    }
    return std::nullopt;
}

std::string runtimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/' && isPrivateFolder(xdg))
        return xdg;
    const std::string own = "/tmp/quorvane-" + std::to_string(::getuid());
    // A folder that exists already is no failure here; its owner, type and mode are judged next.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return isPrivateFolder(own) ? own : "";
}

std::string socketPathFor(const std::string& appID) {
    if (appID.empty() || appID.find('/') != std::string::npos || appID == "." || appID == "..") return "";
    const std::string folder = runtimeFolder();
    if (folder.empty()) return "";
    const std::string path = folder + "/" + appID + ".instance";
    sockaddr_un addr;
    return fillAddress(path, addr) ? path : "";
}

SendResult sendToInstance(const std::string& appID, const InstanceMessage& message,
                          std::chrono::milliseconds timeout) {
    const auto line = encodeMessage(message);
    // Refused here means that nobody was contacted: the message has no wire form.
    if (!line) return SendResult::Refused;
    const std::string path = socketPathFor(appID);
    if (path.empty()) return SendResult::Failed;
    const int fd = connectTo(path);
    if (fd < 0)
        return (errno == ENOENT || errno == ECONNREFUSED) ? SendResult::NoInstance : SendResult::Failed;
    std::string answer;
    // The timeout bounds the wait for the answer. 64 bytes are ample for "ok\n" or "refused\n"; a
    // longer line counts as Failed.
    const bool ok = writeAll(fd, *line) && readLine(fd, answer, 64, timeout);
    ::close(fd);
    if (!ok) return SendResult::Failed;
    return answer == "ok\n" ? SendResult::Delivered : SendResult::Refused;
}

InstanceServer::~InstanceServer() {
    close();
}

InstanceServer::ListenResult InstanceServer::listen(const std::string& appID) {
    close();
    const std::string path = socketPathFor(appID);
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return ListenResult::Failed;
    // The second round is for the bind after a stale socket was removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return ListenResult::Failed;
        // The folder is private already; the mode keeps the socket so if the
        // folder ever is not.
        const mode_t old = ::umask(0077);
        // The umask belongs to the whole process, so it is changed just around bind(), which
        // creates the socket file.
        const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int bindErrno = errno;
        ::umask(old);
        if (bound == 0 && ::listen(fd, 64) == 0) {
            // Set before the epoll setup, so that close() can undo the socket and its file when a
            // step below fails.
            fd_ = fd;
            path_ = path;
            poll_ = ::epoll_create1(EPOLL_CLOEXEC);
            timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd_;
            bool watched = poll_ >= 0 && timer_ >= 0 && ::epoll_ctl(poll_, EPOLL_CTL_ADD, fd_, &ev) == 0;
            ev.data.fd = timer_;
            watched = watched && ::epoll_ctl(poll_, EPOLL_CTL_ADD, timer_, &ev) == 0;
            if (!watched) {
                close();
                return ListenResult::Failed;
            }
            return ListenResult::Listening;
        }
        ::close(fd);
        if (bound == 0 || bindErrno != EADDRINUSE) return ListenResult::Failed;
        // Someone's socket is there: a live instance answers, a stale one
        // refuses and is replaced.
        const int probe = connectTo(path);
        if (probe >= 0) {
            ::close(probe);
            return ListenResult::OtherInstance;
        }
        // Only a refused connection is taken as a sign that nobody listens; after any other error
        // the file is left alone.
        if (errno != ECONNREFUSED) return ListenResult::Failed;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            return ListenResult::Failed;
        ::unlink(path.c_str());
    }
    return ListenResult::Failed;
}

void InstanceServer::serve(const Handler& handler, std::chrono::milliseconds readTimeout) {
    if (fd_ < 0) return;
    uint64_t expirations = 0;
    // The timer descriptor stays readable until it is read, which would wake the owner's loop
    // again and again. It is non-blocking, so this loop ends once nothing is left.
    while (::read(timer_, &expirations, sizeof expirations) > 0) {
    }
    acceptWaiting(readTimeout);
    const auto now = std::chrono::steady_clock::now();
    // The handler may close the server: each connection is looked up anew.
    std::vector<int> connections;
    for (auto const& [c, client] : clients_) connections.push_back(c);
    for (int c : connections) {
        auto it = clients_.find(c);
        if (it == clients_.end()) continue;
        // Reading comes before the deadline check: a line that is already there is answered even
        // when serve() runs late.
        bool done = readFrom(c, it->second, handler);
        // The handler may have called close(), which frees the client, so the old iterator must
        // not be used. The server object itself must outlive this call.
        it = clients_.find(c);
        if (it == clients_.end()) continue;
        if (!done && it->second.deadline <= now) {
            // Nothing whole in time: dropped, so that it holds nobody up.
            writeAll(c, "refused\n");
            done = true;
        }
        if (done) drop(c);
    }
    if (fd_ >= 0) armTimer();
}

void InstanceServer::acceptWaiting(std::chrono::milliseconds readTimeout) {
    while (true) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: nothing more waiting
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            std::fprintf(stderr, "launch: a connection of another user was dropped\n");
            ::close(c);
            continue;
        }
        // With 32 clients waiting, a 33rd drops the one with the nearest deadline; that one gets
        // no answer line, which sendToInstance() reports as Failed.
        if (clients_.size() >= kMaxPending) {
            auto oldest = clients_.begin();
            for (auto it = clients_.begin(); it != clients_.end(); ++it)
                if (it->second.deadline < oldest->second.deadline) oldest = it;
            drop(oldest->first);
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = c;
        if (::epoll_ctl(poll_, EPOLL_CTL_ADD, c, &ev) != 0) {
            ::close(c);
            continue;
        }
        clients_[c] = Client{std::chrono::steady_clock::now() + readTimeout, {}};
    }
}

bool InstanceServer::readFrom(int c, Client& client, const Handler& handler) {
    char buf[512];
    while (true) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Nothing more for now: the part read so far stays in client.line for the next serve().
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) {
            // Closed before a whole line: a starting instance that only
            // looked whether this one runs, or a sender that gave up.
            if (!client.line.empty()) std::fprintf(stderr, "launch: a malformed message was refused\n");
            return true;
        }
        for (ssize_t i = 0; i < n; ++i) {
            client.line.push_back(buf[i]);
            const bool whole = buf[i] == '\n';
            // Goes on until a newline or byte 4097. A line of 4096 bytes with its newline still
            // passes; without one it is refused at the next byte.
            if (!whole && client.line.size() <= kMaxMessage) continue;
            const std::optional<InstanceMessage> message = whole ? decodeMessage(client.line) : std::nullopt;
            // Answered before the handler runs, so the sender does not wait for its work; "ok"
            // means well-formed and accepted, not yet acted upon.
            writeAll(c, message ? "ok\n" : "refused\n");
            if (!message) {
                std::fprintf(stderr, "launch: a malformed message was refused\n");
                return true;
            }
            // The client may be gone after this call, so nothing here touches it again. Bytes
            // behind the newline are ignored: one connection carries one message.
            if (handler) handler(*message);
            return true;
        }
    }
}

void InstanceServer::drop(int c) {
    ::epoll_ctl(poll_, EPOLL_CTL_DEL, c, nullptr);
    ::close(c);
    clients_.erase(c);
}

void InstanceServer::armTimer() {
    // Left all zero when no client waits, which disarms the timer.
    itimerspec spec{};
    if (!clients_.empty()) {
        auto earliest = clients_.begin()->second.deadline;
        for (auto const& [c, client] : clients_) earliest = std::min(earliest, client.deadline);
        // At least 1 ns: zero would disarm the timer, and a deadline already past would then not
        // wake the loop. 200 ms left gives 0 s and 200000000 ns.
        const auto left = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   earliest - std::chrono::steady_clock::now())
                                                   .count());
        spec.it_value.tv_sec = static_cast<time_t>(left / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(left % 1000000000);
    }
    ::timerfd_settime(timer_, 0, &spec, nullptr);
}

// The clients go first, as drop() still uses poll_. This also runs on an idle or half-built
// server, hence the checks for -1.
void InstanceServer::close() {
    while (!clients_.empty()) drop(clients_.begin()->first);
    if (timer_ >= 0) ::close(timer_);
    if (poll_ >= 0) ::close(poll_);
    timer_ = poll_ = -1;
    // Not listening: returning here keeps a socket file that this object did not create from being
    // unlinked.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace platform::launch
