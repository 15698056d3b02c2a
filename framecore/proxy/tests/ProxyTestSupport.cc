/*
 * Gives the proxy tests loopback peers that run beside them: echo servers, a scripted proxy and
 * real proxy processes. Ports come from binding to port 0 and reading the number back, so nothing
 * depends on a fixed port. Each server opens its socket in the constructor, starts its thread last
 * and stops the thread before closing the socket; the loops wake at least every 50 ms while idle
 * to look at IsStopping(). Real proxies are child processes whose configuration comes from lambdas
 * handed to ProxyProcess::Start, and the tests push bytes through them with RoundTrip.
 */
#include "framecore/proxy/tests/ProxyTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace proxytest {

namespace {

// Address and port are stored in network byte order, as the socket calls expect. Port 0 asks the
// kernel to pick a free port at bind().
sockaddr_in loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// Returns a listening socket and stores its port, or returns -1 and leaves *port untouched. The
// caller owns the descriptor.
int listenOn(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    // The bound address still said port 0 when it was passed in; getsockname() overwrites it with
    // the port the kernel chose.
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Loops because send() may take only part of the data. MSG_NOSIGNAL turns a write to a closed peer
// into an error return; without it SIGPIPE would end the whole test process. With n == 0 it
// returns true without touching the socket.
bool writeAll(int fd, char const* p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The second term changes every 256 bytes, so a block that arrives 256 bytes off does not match: i
// = 0 gives 1, while i = 256 gives (1792 + 13 + 1) & 0xFF = 14. With i * 7 alone both would be
// equal.
uint8_t patternByte(size_t i) {
    return static_cast<uint8_t>((i * 7 + (i >> 8) * 13 + 1) & 0xFF);
}

}  // namespace

// Closing the socket releases the port so that the program under test can bind it itself; nothing
// holds it in between. The type matters because TCP and UDP ports are separate sets.
uint16_t FreePort(int type) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// Time is counted in sleeps of 50 ms, not by a clock. A limit of 100 gives attempts at 0, 50 and
// 100, so three connects. Each success is a real connection that the server accepts and then sees
// closed.
bool WaitForPort(uint16_t port, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        // Each attempt takes a new socket, because the state of a socket after a failed connect()
        // is unspecified.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = loopback(port);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        close(fd);
        if (ok) return true;
        usleep(50 * 1000);
    }
    return false;
}

// The limit applies to each wait for data, not to the whole read, so a peer that trickles bytes
// can take longer. On false, *out keeps what had arrived.
bool ReadExactly(int fd, size_t n, std::string* out, int timeoutMs) {
    out->clear();
    char buf[4096];
    while (out->size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        // Capping the size at what is still missing leaves later bytes in the socket for the next
        // reader.
        ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out->size()), 0);
        if (r <= 0) return false;
        out->append(buf, static_cast<size_t>(r));
    }
    return true;
}

// Sends and receives in turns. Sending everything first could block for good once the buffers on
// the way there and back are full, since nobody would be draining the echo.
bool RoundTrip(int fd, size_t bytes, std::string* why) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = patternByte(i);
    size_t sent = 0, received = 0;
    uint8_t buf[8192];
    while (received < bytes) {
        // POLLOUT is requested only while data remains. A writable socket would otherwise make
        // poll() return at once each time, and the 10 second stall limit would not be reached.
        pollfd p{fd, static_cast<short>(POLLIN | (sent < bytes ? POLLOUT : 0)), 0};
        int r = poll(&p, 1, 10000);
        if (r <= 0) {
            *why = "round trip stalled after " + std::to_string(sent) + " sent, " + std::to_string(received) +
                   " received";
            return false;
        }
        if ((p.revents & POLLOUT) && sent < bytes) {
            ssize_t n = send(fd, data.data() + sent, std::min<size_t>(bytes - sent, 4096),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        // Hang-ups and errors go through recv() too, so bytes that arrived before them are still
        // compared and the result tells a close from a passing EAGAIN.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                *why = "connection closed after " + std::to_string(received) + " bytes came back";
                return false;
            }
            // When recv() gave -1 for EAGAIN or EINTR, the loop body does not run. The received >=
            // bytes test comes first, so surplus bytes are reported instead of indexing past the
            // end of data.
            for (ssize_t i = 0; i < n; ++i, ++received) {
                if (received >= bytes || buf[i] != data[received]) {
                    *why = "byte " + std::to_string(received) + " differs";
                    return false;
                }
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

TempDir::TempDir() {
    // mkdtemp() replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qv-proxy-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    m_path = p ? p : "/tmp";
    // Proxies that drop root privileges must reach their files here.
    chmod(m_path.c_str(), 0777);
}

TempDir::~TempDir() {
    // The constructor falls back to plain /tmp when mkdtemp() fails. The prefix test keeps rm -rf
    // away from that directory.
    if (m_path.rfind("/tmp/qv-proxy-test-", 0) == 0) {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
}

void TempDir::Write(std::string const& name, std::string const& text) const {
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before its mode changes and before a proxy reads it.
    std::ofstream(File(name)) << text;
    chmod(File(name).c_str(), 0644);
}

std::string TempDir::Read(std::string const& name) const {
    std::ifstream in(File(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------------------

EchoServer::EchoServer() {
    // The socket is listening and m_port is set before the thread starts. Clients may connect as
    // soon as the constructor returns; the backlog holds them until the loop accepts.
    m_listen = listenOn(&m_port);
    StartThread();
}

EchoServer::~EchoServer() {
    StopThread();
    if (m_listen >= 0) close(m_listen);
}

// One thread serves every client through poll(). fds[0] stays the listener, the other entries are
// clients, and pending holds the bytes read from each client but not yet sent back.
uint32_t EchoServer::ThreadProcEx() {
    std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
    std::map<int, std::string> pending;
    while (!IsStopping()) {
        for (auto& p : fds) {
            p.events = POLLIN;
            // POLLOUT is asked for only while bytes are waiting; an idle writable client would
            // otherwise wake the loop constantly.
            if (p.fd != m_listen && !pending[p.fd].empty()) p.events |= POLLOUT;
        }
        if (poll(fds.data(), fds.size(), 50) <= 0) continue;
        // Closed clients are collected here and removed after the loop, because erasing from fds
        // would invalidate the iteration in progress.
        std::vector<int> closed;
        for (auto const& p : fds) {
            if (p.fd == m_listen) continue;
            std::string& out = pending[p.fd];
            if ((p.revents & POLLOUT) && !out.empty()) {
                ssize_t n = send(p.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) out.erase(0, static_cast<size_t>(n));
            }
            // Reading stops while much is unsent, so a slow reader holds the
            // writer back instead of growing this buffer.
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && out.size() < (1 << 20)) {
                // The limit is tested before the read, so one buffer can reach at most 1048575 +
                // 8192 = 1056767 bytes.
                char buf[8192];
                ssize_t n = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) {
                    out.append(buf, static_cast<size_t>(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    closed.push_back(p.fd);
                }
            }
        }
        // Accepting comes after the client loop because push_back may reallocate fds. It also
        // comes before the closes below, so the new descriptor cannot share a number with one in
        // closed.
        if (fds[0].revents & POLLIN) {
            int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) fds.push_back({c, POLLIN, 0});
        }
        for (int fd : closed) {
            close(fd);
            // The kernel reuses descriptor numbers. A leftover entry would send the old client's
            // bytes to the next client that gets this number.
            pending.erase(fd);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].fd == fd) {
                    fds.erase(fds.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
    }
    for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
    return 0;
}

UdpEchoServer::UdpEchoServer() {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(0);
    bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    StartThread();
}

UdpEchoServer::~UdpEchoServer() {
    StopThread();
    close(m_fd);
}

uint32_t UdpEchoServer::ThreadProcEx() {
    while (!IsStopping()) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(m_fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        // An empty datagram gets no echo and leaves the recorded sender port unchanged.
        if (n <= 0) continue;
        // Stored before the echo goes out, so a test that has its answer already finds the port of
        // that datagram.
        m_lastSenderPort.store(ntohs(from.sin_port));
        sendto(m_fd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    return 0;
}

// ---------------------------------------------------------------------------

ScriptedProxy::ScriptedProxy(std::vector<ConnectionScript> scripts) : m_scripts(std::move(scripts)) {
    m_listen = listenOn(&m_port);
    // The thread reads m_scripts without the lock. That works because the vector is filled before
    // the thread starts and is not changed afterwards.
    StartThread();
}

ScriptedProxy::~ScriptedProxy() {
    StopThread();
    if (m_listen >= 0) close(m_listen);
}

// Returns a copy made under the lock, since the server thread may be appending at the same moment.
std::vector<std::string> ScriptedProxy::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int ScriptedProxy::Connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

// Connections are served one after another, so a second client waits in the backlog until the
// first script ends. Once the scripts are used up, further connections are counted and closed
// without a reply.
uint32_t ScriptedProxy::ThreadProcEx() {
    size_t next = 0;
    while (!IsStopping()) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
        }
        int one = 1;
        // Without TCP_NODELAY the kernel may hold back a small reply piece and join it with the
        // next one, undoing the separate reads.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (next < m_scripts.size()) serve(fd, m_scripts[next++]);
        close(fd);
    }
    return 0;
}

// Returns false when the client closes, on an error or when the thread is stopping; the short
// poll() lets a silent client not delay the stop.
bool ScriptedProxy::readRequest(int fd, size_t bytes, std::string* out) {
    out->clear();
    while (!IsStopping()) {
        if (bytes ? out->size() >= bytes : out->find("\r\n\r\n") != std::string::npos) return true;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r == 0) continue;
        char c;
        // One byte at a time: a request must not swallow what follows it.
        if (r < 0 || recv(fd, &c, 1, 0) != 1) return false;
        *out += c;
    }
    return false;
}

// Gives up at the first failed read or write. The descriptor stays open here, because ThreadProcEx
// closes it after every script.
void ScriptedProxy::serve(int fd, ConnectionScript const& script) {
    for (Exchange const& ex : script.exchanges) {
        std::string request;
        if (!readRequest(fd, ex.requestBytes, &request)) return;
        {
            // Recorded before the reply is written, so a test that has seen the reply finds the
            // request in Requests(). The lock is released before the slow writes.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        for (size_t i = 0; i < ex.replyPieces.size(); ++i) {
            if (i) usleep(20 * 1000);
            if (!writeAll(fd, ex.replyPieces[i].data(), ex.replyPieces[i].size())) return;
        }
    }
    if (!script.echo) return;
    char buf[8192];
    while (!IsStopping()) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r == 0) continue;
        ssize_t n = r < 0 ? -1 : recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || !writeAll(fd, buf, static_cast<size_t>(n))) return;
    }
}

// ---------------------------------------------------------------------------

ChildProcess::~ChildProcess() {
    Stop();
}

// True means only that fork() worked. A failed execv() shows up later, when Running() finds the
// child gone.
bool ChildProcess::Start(std::vector<std::string> const& argv, std::string const& logFile) {
    std::vector<char*> args;
    // The pointer list is built before fork(). Echo server threads may be running, and a child
    // forked from a threaded process should not allocate memory before execv().
    for (auto const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever runs first. Stop() signals
        // -m_pid and relies on that.
        setpgid(0, 0);
        int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execv(args[0], args.data());
        // _exit() skips the exit handlers and buffered output copied from the test process, which
        // plain exit() would run a second time.
        _exit(127);
    }
    setpgid(pid, pid);
    m_pid = pid;
    return true;
}

// A child that has ended is reaped here and m_pid is cleared, so a later Stop() cannot signal an
// unrelated process that was given the same number.
bool ChildProcess::Running() {
    if (m_pid <= 0) return false;
    int status;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop() {
    if (m_pid <= 0) return;
    // Only the group this object started. Asked first, so that a proxy can
    // take down what it made outside its folder (squid's shared memory
    // segments stay in /dev/shm when it is killed); killed if it does not go.
    kill(-m_pid, SIGTERM);
    int status;
    // Up to 500 checks 10 ms apart, about 5 seconds, before the forced kill. waitpid() also reaps
    // the child, so no zombie remains.
    for (int waited = 0; waited < 5000; waited += 10) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            kill(-m_pid, SIGKILL);  // helpers it started and left behind
            m_pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

// Searches fixed directories, not PATH, which often lacks the sbin ones for ordinary users. The
// last entry is for squid's authentication helpers. The first match wins.
std::string FindProgram(std::string const& name) {
    for (char const* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/lib/squid"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// The caller owns the returned object; deleting it stops the proxy and removes its folder.
ProxyProcess* StartTinyproxy(std::string const& user, std::string const& password, std::string* why) {
    auto* p = new ProxyProcess;
    // The -d option keeps tinyproxy in the foreground. If it went to the background, the process
    // that ChildProcess watches would end at once and count as a failed start.
    auto args = [](TempDir const& d, uint16_t) {
        return std::vector<std::string>{"-d", "-c", d.File("proxy.conf")};
    };
    auto config = [&](TempDir const& d, uint16_t port) {
        // No ConnectPort line: CONNECT may reach any port.
        std::string c = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" +
                        d.File("proxy.log") + "\"\nLogLevel Info\nPidFile \"" + d.File("proxy.pid") +
                        "\"\nMaxClients 20\nAllow 127.0.0.1\n";
        if (!user.empty()) c += "BasicAuth " + user + " " + password + "\n";
        // Only root can switch user, so these lines are left out for an ordinary caller.
        if (geteuid() == 0) c += "User nobody\nGroup nogroup\n";
        return c;
    };
    if (!p->Start("tinyproxy", args, config, why)) {
        delete p;
        return nullptr;
    }
    return p;
}

// The method text goes into the configuration as it stands. Ownership of the result is as for
// StartTinyproxy.
ProxyProcess* StartDante(std::string const& method, std::string* why) {
    auto* p = new ProxyProcess;
    auto args = [](TempDir const& d, uint16_t) {
        return std::vector<std::string>{"-f", d.File("proxy.conf"), "-p", d.File("proxy.pid"), "-N", "1"};
    };
    // Three rules work together: the client rule admits the TCP connection, the first socks rule
    // permits the requests, and the last one lets UDP answers from the destination back to the
    // loopback client.
    auto config = [&](TempDir const& d, uint16_t port) {
        return "logoutput: " + d.File("proxy.log") + "\ninternal: 127.0.0.1 port = " + std::to_string(port) +
               "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: " + method + "\n" +
               // Checking system passwords needs root; without it dante runs as the caller.
               (geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "") +
               "client pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
               "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n command: connect udpassociate\n"
               " protocol: tcp udp\n}\n"
               "socks pass {\n from: 0.0.0.0/0 to: 127.0.0.0/8\n command: udpreply\n protocol: udp\n}\n";
    };
    if (!p->Start("danted", args, config, why)) {
        delete p;
        return nullptr;
    }
    return p;
}

}  // namespace proxytest
