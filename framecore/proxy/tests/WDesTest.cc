/*
 * Checks the DES block functions in three ways: against published vectors, by decrypting what was
 * encrypted, and against the openssl command over several keys. Data passes through the tests as
 * hex text, which keeps failure messages readable. The last test covers the step that spreads a
 * 56-bit key over the eight bytes DesSetKey takes. The comparison with openssl fails, and is not
 * skipped, where the legacy provider is absent.
 */
#include "framecore/proxy/WDes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framecore/proxy/tests/TestHex.h"

using namespace WNET_NETWORK;
using proxytest::Hex;
using proxytest::Unhex;

namespace {

// Each block is encrypted on its own with one key schedule, which is ECB mode. A tail shorter than
// 8 bytes is dropped, so callers pass whole blocks.
std::string encryptHex(std::string const& keyHex, std::string const& plainHex) {
    auto key = Unhex(keyHex);
    auto plain = Unhex(plainHex);
    DesKeySchedule ks;
    DesSetKey(key.data(), ks);
    std::string out;
    for (size_t i = 0; i + 8 <= plain.size(); i += 8) {
        uint8_t c[8];
        DesEncryptBlock(ks, plain.data() + i, c);
        out += Hex(c, 8);
    }
    return out;
}

TEST(Des, MatchesPublishedExamples) {
    struct Case {
        char const* key;
        char const* plain;
        char const* cipher;
    } const cases[] = {
        // The classic worked example of the DES standard's teaching material.
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        // FIPS 81 ECB example: "Now is the time for all ".
        {"0123456789abcdef", "4e6f77206973207468652074696d6520666f7220616c6c20",
         "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
        // NBS/SP 800-17 known answers: weak all-one parity key over variable plaintext.
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        // Variable key.
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        // The empty-password LM half: the all-zero key over "KGS!@#$%".
        {"0000000000000000", "4b47532140232425", "aad3b435b51404ee"},
    };
    for (auto const& c : cases) EXPECT_EQ(encryptHex(c.key, c.plain), c.cipher) << c.key;
}

TEST(Des, DecryptInvertsEncrypt) {
    auto key = Unhex("0e329232ea6d0d73");
    // One schedule serves both directions; decryption needs no key setup of its own.
    DesKeySchedule ks;
    DesSetKey(key.data(), ks);
    uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8}, c[8], back[8];
    DesEncryptBlock(ks, plain, c);
    DesDecryptBlock(ks, c, back);
    EXPECT_EQ(Hex(back, 8), Hex(plain, 8));
}

// Keys with set parity bits and assorted plaintexts against OpenSSL's DES.
TEST(Des, MatchesOpensslForAssortedKeys) {
    std::string plainHex;
    // Gives 64 bytes, or eight whole blocks, starting 0b, 30, 55.
    for (int i = 0; i < 64; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", (i * 37 + 11) & 0xFF);
        plainHex += b;
    }
    auto plain = Unhex(plainHex);
    std::string plainBytes(plain.begin(), plain.end());
    for (char const* key : {"0123456789abcdef", "fedcba9876543210", "ffffffffffffffff", "1f1f1f1f0e0e0e0e",
                            "e0fee0fef1fef1fe", "3b3898371520f75e"}) {
        bool ok = false;
        // Without -nopad openssl would add a ninth block of padding and the outputs could not
        // match.
        std::string out = proxytest::RunFilter(std::string("openssl enc -des-ecb -nopad -provider legacy "
                                                           "-provider default -K ") +
                                                   key + " 2>/dev/null",
                                               plainBytes, &ok);
        ASSERT_TRUE(ok) << "openssl with the legacy provider is needed for this check";
        EXPECT_EQ(encryptHex(key, plainHex), Hex(reinterpret_cast<uint8_t const*>(out.data()), out.size()))
            << key;
    }
}

// The first seven bits are ones and give 1111111 plus a zero, fe. The next seven are the last one
// of the first byte and six zeros: 1000000 plus a zero, 80. Then two zeros and five ones give 3e.
TEST(Des, Expands56BitKeysIntoTheHighBitsOfEachByte) {
    uint8_t key7[7] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    uint8_t key8[8];
    DesExpandKey56(key7, key8);
    // Bits 11111111 00000000 11111111 ... regrouped by seven.
    EXPECT_EQ(Hex(key8, 8), "fe803ee00ef802fe");
    // The low bit is the parity place in a DES key and is left at zero.
    for (uint8_t b : key8) EXPECT_EQ(b & 1, 0);
}

}  // namespace
