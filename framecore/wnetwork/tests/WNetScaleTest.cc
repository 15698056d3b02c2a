// More sockets than a select() set can hold, all in one process, all
// working.
#include <dirent.h>
#include <sys/resource.h>

#include <map>

#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

namespace {

// Runs one library instance with 560 loopback client connections to its own listener, so both ends
// of every TCP connection live in this process. The fixture first makes room for the descriptors,
// then starts the library with raised socket maximums. Connects, accepts and data come back as
// events announced through one shared sink, and a single polling predicate drains them and drives
// the traffic. Clients greet once connected, accepted sockets echo, and UDP sockets send to
// themselves.
class ScaleTest : public NetLibrary {
protected:
    uint32_t MaxTcp() const override { return 1300; }
    uint32_t MaxUdp() const override { return 200; }
    void SetUp() override {
        rlimit r{};
        getrlimit(RLIMIT_NOFILE, &r);
        if (r.rlim_cur < 4096) {
            // The soft limit can go no higher than the hard one: a hard limit of 3000 gives 3000
            // and the test runs, while 1024 stays below 2000 and skips.
            r.rlim_cur = r.rlim_max < 4096 ? r.rlim_max : 4096;
            setrlimit(RLIMIT_NOFILE, &r);
            getrlimit(RLIMIT_NOFILE, &r);
        }
        if (r.rlim_cur < 2000) GTEST_SKIP() << "descriptor limit too low: " << r.rlim_cur;
        NetLibrary::SetUp();
    }
    // Outlives the library: its callbacks run until the release.
    Sink sink;
};

// The "." and ".." entries parse as 0 and cannot raise the maximum. If the directory cannot be
// opened, -1 makes the caller's check fail.
int HighestOpenDescriptor() {
    int highest = -1;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
    closedir(d);
    return highest;
}

TEST_F(ScaleTest, MoreThan1100SocketsAllWork) {
    constexpr int kPairs = 560;  // 1,120 TCP sockets of the library
    constexpr int kUdp = 60;
    uint16_t port = 0;
    uint32_t listen = 0;
    for (int attempt = 0; attempt < 20 && !listen; ++attempt) {
        port = FreePort();
        listen = WNET_TCP_AddListen(Loopback(), port, sink.Target());
    }
    ASSERT_NE(listen, 0u);

    std::map<uint32_t, int> clients;  // id -> index
    for (int i = 0; i < kPairs; ++i) {
        // Timeout 0 connects asynchronously, so the id comes back before the connection is up and
        // nothing is sent here.
        const uint32_t id = WNET_TCP_Connect(Loopback(), port, 0, sink.Target(), static_cast<uint64_t>(i));
        ASSERT_NE(id, 0u) << i;
        clients[id] = i;
    }
    std::vector<uint32_t> udp;
    std::vector<uint16_t> udpPorts;
    for (int i = 0; i < kUdp; ++i) {
        const uint16_t p = FreePort(SOCK_DGRAM);
        const uint32_t id = WNET_UDP_Create(Loopback(), p, sink.Target(), 0);
        // Both vectors grow together, so index i pairs a socket with its own port; up to five
        // failed creations are tolerated below.
        if (!id) continue;
        udp.push_back(id);
        udpPorts.push_back(p);
    }
    ASSERT_GE(udp.size(), static_cast<size_t>(kUdp - 5));

    std::map<uint32_t, std::string> echoed;  // client id -> what came back
    std::vector<uint32_t> servers;
    std::map<uint32_t, std::string> serverIn;
    size_t connected = 0;
    size_t udpGot = 0;
    for (size_t i = 0; i < udp.size(); ++i) {
        std::string d = "udp " + std::to_string(udp[i]);
        ASSERT_EQ(WNET_UDP_Send(udp[i], d.data(), static_cast<int>(d.size()), Loopback(), udpPorts[i]), 0);
    }
    // Draining removes events, so progress is kept in the variables outside the predicate and adds
    // up over its passes.
    const bool done = sink.WaitUntil(
        [&] {
            for (auto& [id, index] : clients) {
                for (Ev& e : DrainTcp(id)) {
                    if (e.type == WNET_EVENT_CONNECTED) {
                        ++connected;
                        std::string hello = "hello " + std::to_string(index);
                        WNET_TCP_Send(id, hello.data(), static_cast<int>(hello.size()));
                    } else if (e.type == WNET_EVENT_DATA) {
                        // TCP may deliver a reply in pieces, so they are joined before comparing.
                        echoed[id] += e.data;
                    }
                }
            }
            // Accepts are drained before the servers are served, so a new one is served in the
            // same pass.
            for (Ev& e : DrainTcp(listen))
                if (e.type == WNET_EVENT_ACCEPTED) servers.push_back(e.sockId);
            for (uint32_t s : servers) {
                for (Ev& e : DrainTcp(s)) {
                    if (e.type != WNET_EVENT_DATA) continue;
                    std::string reply = "echo:" + e.data;
                    WNET_TCP_Send(s, reply.data(), static_cast<int>(reply.size()));
                }
            }
            for (size_t i = 0; i < udp.size(); ++i)
                for (Ev& e : DrainUdp(udp[i]))
                    if (e.data == "udp " + std::to_string(udp[i])) ++udpGot;
            // Recounted from zero on each pass, unlike udpGot, which accumulates.
            size_t complete = 0;
            for (auto& [id, index] : clients)
                if (echoed[id] == "echo:hello " + std::to_string(index)) ++complete;
            return complete == clients.size() && udpGot == udp.size();
        },
        30000);
    EXPECT_TRUE(done);
    // Counted once every accept is in: accepted sockets open asynchronously.
    EXPECT_GT(HighestOpenDescriptor(), 1100);
    EXPECT_EQ(connected, static_cast<size_t>(kPairs));
    EXPECT_EQ(servers.size(), static_cast<size_t>(kPairs));
    EXPECT_EQ(udpGot, udp.size());
    // Names each client whose echo is missing or wrong if the wait timed out.
    for (auto& [id, index] : clients) EXPECT_EQ(echoed[id], "echo:hello " + std::to_string(index)) << id;
}

}  // namespace
