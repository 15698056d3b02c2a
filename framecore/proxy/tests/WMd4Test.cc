/*
 * Checks the one-call MD4 function against the RFC's test strings and then against the openssl
 * command for lengths where padding changes the number of blocks. Both tests compare lowercase hex
 * digests made by the same helper.
 */
#include "framecore/proxy/WMd4.h"

#include <gtest/gtest.h>

#include <string>

#include "framecore/proxy/tests/TestHex.h"

using namespace WNET_NETWORK;
using proxytest::Hex;

namespace {

std::string md4Hex(std::string const& s) {
    uint8_t d[kMd4DigestSize];
    Md4(s.data(), s.size(), d);
    return Hex(d, sizeof d);
}

// RFC 1320 appendix A.5.
TEST(Md4, MatchesRfc1320TestSuite) {
    struct Case {
        char const* input;
        char const* digest;
    } const cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (auto const& c : cases) EXPECT_EQ(md4Hex(c.input), c.digest) << '"' << c.input << '"';
}

// Lengths around the padding boundaries (55/56 and 63/64 bytes in the last
// block) against OpenSSL's MD4.
TEST(Md4, MatchesOpensslAcrossPaddingBoundaries) {
    // Padding adds one marker byte and an 8-byte length: 55 + 9 = 64 still fits one block, while
    // 56 needs a second. The same edge returns one block later at 119 and 120.
    for (size_t len : {55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099}) {
        std::string s;
        for (size_t i = 0; i < len; ++i) s += static_cast<char>((i * 131 + 7) & 0xFF);
        bool ok = false;
        std::string out = proxytest::RunFilter(
            "openssl dgst -md4 -provider legacy -provider default -r 2>/dev/null", s, &ok);
        ASSERT_TRUE(ok) << "openssl with the legacy provider is needed for this check";
        // With -r the digest comes first on the line, so its 32 hex digits are cut off from the
        // file name behind them.
        EXPECT_EQ(md4Hex(s), out.substr(0, 32)) << "length " << len;
    }
}

}  // namespace
