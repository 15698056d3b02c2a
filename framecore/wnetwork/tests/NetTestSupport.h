// Shared pieces of the network library's loopback tests: a started library
// in a temporary log folder, a notification sink, event collection, and
// plain blocking sockets as independent peers.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/wnetwork/WNetwork.h"

namespace nettest {

inline uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

// Generous bound for anything that waits on the library's threads.
constexpr int kWaitMs = 10000;

// A plain socket bound to a loopback port the system picked.
inline int BindLoopback(int type, uint16_t& port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A port nobody listens on right now.
inline uint16_t FreePort(int type = SOCK_STREAM) {
    uint16_t port = 0;
    close(BindLoopback(type, port));
    return port;
}

// One notification as the library delivered it.
struct Note {
    uint32_t msg;
    uint64_t event;
    int64_t id;
    std::thread::id thread;
};

// A kind-5 target that records every notification. The callback only
// appends under a mutex, as library callbacks must.
class Sink {
public:
    explicit Sink(uint32_t msgId = 77) {
        m_Notify = WBASE_NOTIFY{};
        m_Notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        m_Notify.pNotifyProc = &Sink::Callback;
        m_Notify.dwNotifyMsg = msgId;
        m_Notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    WBASE_NOTIFY* Target() { return &m_Notify; }

    // While refusing, every notification is recorded but answered "not
    // delivered".
    void SetRefusing(bool refuse) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bRefuse = refuse;
    }

    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Notes;
    }
    size_t Count(uint64_t event, int64_t id = -1) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t n = 0;
        for (const Note& note : m_Notes)
            if (note.event == event && (id < 0 || note.id == id)) ++n;
        return n;
    }
    // Waits until `pred` holds, re-checked on every notification and at
    // least every 10 ms.
    bool WaitUntil(const std::function<bool()>& pred, int ms = kWaitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= deadline) return pred();
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Cond.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }
    bool WaitFor(uint64_t event, int64_t id = -1, size_t count = 1, int ms = kWaitMs) {
        return WaitUntil([&] { return Count(event, id) >= count; }, ms);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Notes.clear();
    }

private:
    static int8_t Callback(uint32_t msg, uint64_t event, int64_t id, uint32_t, uint64_t user) {
        Sink* self = reinterpret_cast<Sink*>(user);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Notes.push_back(Note{msg, event, id, std::this_thread::get_id()});
        self->m_Cond.notify_all();
        return self->m_bRefuse ? 0 : 1;
    }

    WBASE_NOTIFY m_Notify;
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::vector<Note> m_Notes;
    bool m_bRefuse = false;
};

// A copy of a pulled event.
struct Ev {
    uint32_t type;
    uint32_t sockId;
    std::string data;
    uint32_t remoteIP, localIP;
    uint16_t remotePort, localPort;
    uint64_t user;
};

inline Ev Copy(const WNET_EVENT* e) {
    return Ev{e->type,
              e->sockId,
              std::string(reinterpret_cast<const char*>(e->pData), e->pData ? e->dwLength : 0),
              e->dwRemoteIP,
              e->dwLocalIP,
              e->wRemotePort,
              e->wLocalPort,
              e->qwUserData};
}

// Pulls every event queued for a TCP id (a listen or a socket).
inline std::vector<Ev> DrainTcp(uint32_t id) {
    std::vector<Ev> out;
    while (WNET_EVENT* e = WNET_TCP_PopupMsg(id, 0)) {
        out.push_back(Copy(e));
        WNET_TCP_FreeMsg(id, e);
    }
    return out;
}

inline std::vector<Ev> DrainUdp(uint32_t id) {
    std::vector<Ev> out;
    while (WNET_EVENT* e = WNET_UDP_PopupMsg(id, 0)) {
        out.push_back(Copy(e));
        WNET_UDP_FreeMsg(id, e);
    }
    return out;
}

inline std::vector<uint32_t> Types(const std::vector<Ev>& events) {
    std::vector<uint32_t> t;
    for (const Ev& e : events) t.push_back(e.type);
    return t;
}

// Collects the TCP stream of a socket: pulls on every notification until
// `pred` holds for what arrived.
class TcpCollector {
public:
    TcpCollector(Sink& sink, uint32_t id) : m_Sink(sink), m_Id(id) {}
    bool WaitUntil(const std::function<bool(const std::vector<Ev>&)>& pred, int ms = kWaitMs) {
        return m_Sink.WaitUntil(
            [&] {
                for (Ev& e : DrainTcp(m_Id)) {
                    if (e.type == WNET_EVENT_DATA) m_Data += e.data;
                    m_Events.push_back(std::move(e));
                }
                return pred(m_Events);
            },
            ms);
    }
    bool WaitForData(size_t bytes, int ms = kWaitMs) {
        return WaitUntil([&](const std::vector<Ev>&) { return m_Data.size() >= bytes; }, ms);
    }
    bool WaitForType(uint32_t type, int ms = kWaitMs) {
        return WaitUntil(
            [&](const std::vector<Ev>& evs) {
                for (const Ev& e : evs)
                    if (e.type == type) return true;
                return false;
            },
            ms);
    }
    size_t CountType(uint32_t type) const {
        size_t n = 0;
        for (const Ev& e : m_Events)
            if (e.type == type) ++n;
        return n;
    }
    const std::string& Data() const { return m_Data; }
    const std::vector<Ev>& Events() const { return m_Events; }

private:
    Sink& m_Sink;
    uint32_t m_Id;
    std::string m_Data;
    std::vector<Ev> m_Events;
};

// The library started in a temporary log folder for one test.
class NetLibrary : public ::testing::Test {
protected:
    virtual uint32_t MaxTcp() const { return 1000; }
    virtual uint32_t MaxUdp() const { return 1000; }

    void SetUp() override {
        char tmpl[] = "/tmp/wnettest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_LogDir = tmpl;
        ASSERT_EQ(WNET_Init(1, 1, MaxTcp(), MaxUdp(), m_LogDir.c_str()), 0);
    }
    void TearDown() override {
        WNET_Release();
        std::error_code ec;
        std::filesystem::remove_all(m_LogDir, ec);
    }
    // Everything the library logged so far.
    std::string LogText() {
        std::string all;
        std::error_code ec;
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_LogDir, ec)) {
            if (!entry.is_regular_file()) continue;
            FILE* f = fopen(entry.path().c_str(), "rb");
            if (!f) continue;
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
            fclose(f);
        }
        return all;
    }

    std::string m_LogDir;
};

// Plain blocking sockets, written without the library, as peers.
inline int PlainListen(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 128) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

inline int PlainConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Accepts within `ms`, or -1.
inline int PlainAccept(int listenFd, int ms = kWaitMs) {
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    return accept(listenFd, nullptr, nullptr);
}

inline bool SendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `n` bytes within `ms`; what arrived otherwise.
inline std::string RecvExactly(int fd, size_t n, int ms = kWaitMs) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[65536];
    while (out.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) != 1) break;
        const size_t want = std::min(sizeof buf, n - out.size());
        const ssize_t r = recv(fd, buf, want, 0);
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// True when the peer closed (recv gives 0 or a reset) within `ms`.
inline bool PeerClosed(int fd, int ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) != 1) return false;
        const ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return true;
    }
}

// A deterministic byte pattern, so that any loss, duplication or reordering
// in a stream shows.
inline std::string Pattern(size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace nettest
