/*
 * Compares the interface addresses the framework finds with those the ip command prints, then
 * checks the LAN ranges, the non-blocking switch on a socket and name lookups from several
 * threads. Ip and AddressesFromIpTool prepare the expected values in network byte order, the form
 * the tested calls use. The address list depends on the machine, so that test skips itself when
 * the tool yields nothing.
 */
#include "framecore/zarivuve/WLocalAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framecore/zarivuve/WIPText.h"

using namespace ZARIVUVE;

namespace {

uint32_t Ip(char const* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// The addresses `ip -4 -o addr` reports, or nothing when the tool is missing.
bool AddressesFromIpTool(std::vector<uint32_t>& out) {
    FILE* p = popen("ip -4 -o addr show 2>/dev/null", "r");
    if (!p) return false;
    char line[512];
    bool any = false;
    while (fgets(line, sizeof(line), p)) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "inet" && words >> w) {
                out.push_back(Ip(w.substr(0, w.find('/')).c_str()));
                any = true;
                break;
            }
        }
    }
    // popen starts a shell, so it succeeds even without the tool; only the exit status from pclose
    // shows that the command failed.
    return pclose(p) == 0 && any;
}

}  // namespace

TEST(WLocalAddress, InterfaceAddressesAgreeWithTheIpTool) {
    std::vector<uint32_t> expected;
    if (!AddressesFromIpTool(expected)) GTEST_SKIP() << "ip tool not available";
    std::vector<uint32_t> all;
    ASSERT_TRUE(ReadInterfaceAddresses(all));
    // The tool lists in interface order; the framework walks the other way.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);

    std::vector<uint32_t> physical(64);
    // count goes in as the capacity of the array and comes back as the number of addresses
    // written, hence the resize afterwards.
    uint32_t count = static_cast<uint32_t>(physical.size());
    ASSERT_TRUE(GetPhysicalIPList(physical.data(), count, 0));
    physical.resize(count);
    std::vector<uint32_t> withoutLoopback;
    for (uint32_t ip : expected) {
        if (ip != Ip("127.0.0.1") && ip != Ip("255.255.255.255")) withoutLoopback.push_back(ip);
    }
    EXPECT_EQ(physical, withoutLoopback);

    std::vector<uint32_t> withLoopback(64);
    count = static_cast<uint32_t>(withLoopback.size());
    ASSERT_TRUE(GetPhysicalIPList(withLoopback.data(), count, 1));
    withLoopback.resize(count);
    EXPECT_NE(std::find(withLoopback.begin(), withLoopback.end(), Ip("127.0.0.1")), withLoopback.end());
}

TEST(WLocalAddress, PhysicalListHonoursItsCapacity) {
    uint32_t one[1] = {0};
    uint32_t count = 0;
    EXPECT_FALSE(GetPhysicalIPList(one, count, 1));
    EXPECT_EQ(count, 0u);
    count = 5;
    EXPECT_FALSE(GetPhysicalIPList(nullptr, count, 1));
    // With no array to fill, the caller's count is left as it was.
    EXPECT_EQ(count, 5u);
    // With loopback there is always at least one address; one slot holds one.
    count = 1;
    ASSERT_TRUE(GetPhysicalIPList(one, count, 1));
    EXPECT_EQ(count, 1u);
}

TEST(WLocalAddress, LanRanges) {
    struct Case {
        char const* ip;
        bool lan;
    };
    // The 172 entries sit on both sides of each bound: 172.16 and 172.31 are inside, 172.15 and
    // 172.32 outside. Loopback does not count as LAN, while 0.x does.
    const Case cases[] = {
        {"0.1.2.3", true},        {"10.0.0.1", true},    {"10.255.255.255", true}, {"192.168.1.1", true},
        {"192.169.1.1", false},   {"169.254.0.1", true}, {"169.253.0.1", false},   {"172.16.0.1", true},
        {"172.31.255.255", true}, {"172.15.0.1", false}, {"172.32.0.1", false},    {"11.0.0.1", false},
        {"127.0.0.1", false},     {"192.0.2.2", false},
    };
    for (Case const& c : cases) EXPECT_EQ(IsLanIP(Ip(c.ip)), c.lan) << c.ip;
}

TEST(WLocalAddress, NonBlockingFlagFollowsTheRequest) {
    // As an int this value is -1, which is not a valid descriptor.
    EXPECT_FALSE(SetSockNonBlocking(0xFFFFFFFFu, 1));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SetSockNonBlocking(static_cast<unsigned>(fd), 1));
    EXPECT_NE(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);
    ASSERT_TRUE(SetSockNonBlocking(static_cast<unsigned>(fd), 0));
    EXPECT_EQ(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);
    close(fd);
    // The number now names a closed descriptor, so the call must report failure.
    EXPECT_FALSE(SetSockNonBlocking(static_cast<unsigned>(fd), 1));
}

TEST(WLocalAddress, NameResolutionIsSafeFromManyThreads) {
    // localhost comes from the hosts file; there is no DNS here.
    std::vector<std::thread> threads;
    // Each thread increments only its own int, so no lock is needed. A vector<bool> would pack the
    // flags into shared bytes and break that.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&ok, t] {
            for (int i = 0; i < 50; ++i) {
                char out[kIPTextSize] = {};
                if (DNSToIPString("localhost", out) && std::string(out) == "127.0.0.1") ++ok[t];
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 50) << t;
}
