/*
 * Checks that an IPv4 address in network byte order turns into dotted text, narrow and wide, and
 * that a host name resolves to such text. inet_pton parses each string first, so that same string
 * is the expected result.
 */
#include "framecore/zarivuve/WIPText.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace ZARIVUVE;

TEST(WIPText, DottedTextMatchesTheCLibrary) {
    for (char const* dotted : {"0.0.0.0", "127.0.0.1", "10.1.2.3", "192.168.200.254", "255.255.255.255"}) {
        in_addr a;
        ASSERT_EQ(inet_pton(AF_INET, dotted, &a), 1);
        char out[kIPTextSize];
        EXPECT_STREQ(IPToString(a.s_addr, out), dotted);
        wchar_t wout[kIPTextSize];
        // The function returns its output buffer, so the pointers are compared here.
        ASSERT_EQ(IPToWString(a.s_addr, wout), wout);
        std::wstring wide(dotted, dotted + std::strlen(dotted));
        EXPECT_EQ(std::wstring(wout), wide);
    }
    EXPECT_EQ(IPToString(0, nullptr), nullptr);
}

TEST(WIPText, NamesResolveToDottedText) {
    char out[kIPTextSize];
    ASSERT_TRUE(DNSToIPString("10.20.30.40", out));
    EXPECT_STREQ(out, "10.20.30.40");
    ASSERT_TRUE(DNSToIPString("localhost", out));
    EXPECT_STREQ(out, "127.0.0.1");
    EXPECT_FALSE(DNSToIPString(nullptr, out));
    EXPECT_FALSE(DNSToIPString("localhost", nullptr));
}
