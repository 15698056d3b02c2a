#include "platform/launch/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::launch {

namespace {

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
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

int64_t remainingMs(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

// Reads one line ("\n" included) of at most `limit` bytes; false on a
// timeout, an error, an early end or a line that is too long.
bool readLine(int fd, std::string& line, std::size_t limit, std::chrono::milliseconds timeout) {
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
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> encodeMessage(const InstanceMessage& m) {
    if (m.kind == InstanceMessage::Kind::Activate) return std::string("activate\n");
    if (m.url.empty() || hasControlCharacters(m.url)) return std::nullopt;
    std::string line = "url " + m.url + "\n";
    if (line.size() > kMaxMessage) return std::nullopt;
    return line;
}

std::optional<InstanceMessage> decodeMessage(const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.size() + 1 > kMaxMessage || hasControlCharacters(line)) return std::nullopt;
    if (line == "activate") return InstanceMessage{};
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
    if (!line) return SendResult::Refused;
    const std::string path = socketPathFor(appID);
    if (path.empty()) return SendResult::Failed;
    const int fd = connectTo(path);
    if (fd < 0)
        return (errno == ENOENT || errno == ECONNREFUSED) ? SendResult::NoInstance : SendResult::Failed;
    std::string answer;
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return ListenResult::Failed;
        // The folder is private already; the mode keeps the socket so if the
        // folder ever is not.
        const mode_t old = ::umask(0077);
        const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int bindErrno = errno;
        ::umask(old);
        if (bound == 0 && ::listen(fd, 8) == 0) {
            fd_ = fd;
            path_ = path;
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
    while (true) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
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
        std::string line;
        std::optional<InstanceMessage> message;
        if (readLine(c, line, kMaxMessage, readTimeout)) message = decodeMessage(line);
        writeAll(c, message ? "ok\n" : "refused\n");
        ::close(c);
        // A connection that sends nothing is a starting instance looking
        // whether this one runs.
        if (!message && !line.empty()) std::fprintf(stderr, "launch: a malformed message was refused\n");
        if (!message) continue;
        if (handler) handler(*message);
    }
}

void InstanceServer::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace platform::launch
