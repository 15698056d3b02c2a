#include "framecore/proxy/CNtlmAuth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framecore/proxy/CBase64.h"
#include "framecore/proxy/tests/TestHex.h"

using namespace WNET_NETWORK;
using proxytest::Hex;
using proxytest::Unhex;

namespace {

std::string request(std::string const& domain, std::string const& workstation, int room = 1019) {
    std::string out(static_cast<size_t>(room), '\0');
    CNtlmAuth auth;
    int n = auth.MakeRequest(domain.c_str(), static_cast<int>(domain.size()), workstation.c_str(),
                             static_cast<int>(workstation.size()),
                             reinterpret_cast<unsigned char*>(out.data()), room);
    return out.substr(0, static_cast<size_t>(n > 0 ? n : 0));
}

std::string base64(std::vector<uint8_t> const& bytes) {
    std::string out(bytes.size() * 2 + 8, '\0');
    int n = CBase64::EncodeBase64(bytes.data(), static_cast<int>(bytes.size()),
                                  reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    return out.substr(0, static_cast<size_t>(n > 0 ? n : 0));
}

std::vector<uint8_t> unbase64(std::string const& text) {
    std::vector<uint8_t> out(text.size());
    int n = CBase64::DecodeBase64(reinterpret_cast<unsigned char const*>(text.data()),
                                  static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

void put16(std::vector<uint8_t>& m, size_t at, uint32_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& m, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get16(std::vector<uint8_t> const& m, size_t at) {
    return m[at] | uint32_t(m[at + 1]) << 8;
}
uint32_t get32(std::vector<uint8_t> const& m, size_t at) {
    return m[at] | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

std::vector<uint8_t> utf16(std::string const& ascii) {
    std::vector<uint8_t> out;
    for (char c : ascii) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// A type-2 message laid out as MS-NLMP section 2.2.1.2 describes it.
std::vector<uint8_t> challengeMessage(std::string const& challengeHex, std::vector<uint8_t> const& targetName,
                                      uint32_t type = 2) {
    std::vector<uint8_t> m(48, 0);
    std::memcpy(m.data(), "NTLMSSP", 8);
    put32(m, 8, type);
    put16(m, 12, static_cast<uint32_t>(targetName.size()));
    put16(m, 14, static_cast<uint32_t>(targetName.size()));
    put32(m, 16, 48);
    put32(m, 20, 0xE2028233);
    auto c = Unhex(challengeHex);
    std::memcpy(m.data() + 24, c.data(), 8);
    m.insert(m.end(), targetName.begin(), targetName.end());
    return m;
}

struct Response {
    int result = 0;
    std::vector<uint8_t> msg;
};

Response respond(char const* user, char const* password, char const* domain, char const* workstation,
                 std::string const& challenge, int room = 1019) {
    std::string out(static_cast<size_t>(room), '\0');
    CNtlmAuth auth;
    Response r;
    auto len = [](char const* s) { return s ? static_cast<int>(std::strlen(s)) : 0; };
    r.result = auth.MakeResponse(user, len(user), password, len(password), domain, len(domain), workstation,
                                 len(workstation), challenge.c_str(), static_cast<int>(challenge.size()),
                                 reinterpret_cast<unsigned char*>(out.data()), room);
    if (r.result > 0) r.msg = unbase64(out.substr(0, static_cast<size_t>(r.result)));
    return r;
}

std::vector<uint8_t> field(std::vector<uint8_t> const& m, size_t at) {
    uint32_t len = get16(m, at), off = get32(m, at + 4);
    EXPECT_EQ(get16(m, at + 2), len);
    if (off + len > m.size()) return {};
    return std::vector<uint8_t>(m.begin() + off, m.begin() + off + len);
}

// MS-NLMP section 4.2.2: NTLMv1 with user "User", domain "Domain", password
// "Password", server challenge 0123456789abcdef.
TEST(NtlmAuth, HashesMatchMsNlmpExample) {
    uint8_t nt[16], lm[16];
    ASSERT_TRUE(CNtlmAuth::NtOwfV1("Password", nt));
    EXPECT_EQ(Hex(nt, 16), "a4f49c406510bdcab6824ee7c30fd852");  // with a byte-order mark it would differ
    CNtlmAuth::LmOwfV1("Password", 8, lm);
    EXPECT_EQ(Hex(lm, 16), "e52cac67419a9a224a3b108f3fa6cb6d");
    auto challenge = Unhex("0123456789abcdef");
    uint8_t r[24];
    CNtlmAuth::DesL(nt, challenge.data(), r);
    EXPECT_EQ(Hex(r, 24), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
    CNtlmAuth::DesL(lm, challenge.data(), r);
    EXPECT_EQ(Hex(r, 24), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
}

TEST(NtlmAuth, AuthenticateMessageCarriesMsNlmpResponsesAndLayout) {
    auto ch = base64(challengeMessage("0123456789abcdef", utf16("Domain")));
    Response r = respond("User", "Password", "Domain", "COMPUTER", ch);
    ASSERT_GT(r.result, 0);
    auto const& m = r.msg;
    ASSERT_EQ(m.size(), 64u + 12 + 8 + 16 + 48);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(m.data()), 8), std::string("NTLMSSP\0", 8));
    EXPECT_EQ(get32(m, 8), 3u);
    EXPECT_EQ(get32(m, 60), 0xA2808205u);
    EXPECT_EQ(field(m, 28), utf16("Domain"));
    EXPECT_EQ(get32(m, 32), 64u);
    EXPECT_EQ(field(m, 36), utf16("User"));
    EXPECT_EQ(get32(m, 40), 76u);
    EXPECT_EQ(field(m, 44), utf16("COMPUTER"));
    EXPECT_EQ(get32(m, 48), 84u);
    auto lm = field(m, 12), nt = field(m, 20);
    EXPECT_EQ(get32(m, 16), 100u);
    EXPECT_EQ(get32(m, 24), 124u);
    EXPECT_EQ(Hex(lm.data(), lm.size()), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
    EXPECT_EQ(Hex(nt.data(), nt.size()), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
    EXPECT_EQ(get16(m, 52), 0u);
    EXPECT_EQ(get32(m, 56), 148u);
}

TEST(NtlmAuth, UsesTheChallengeTargetNameWhenNoDomainIsGiven) {
    std::vector<uint8_t> target = utf16("CORP");
    Response r =
        respond("User", "Password", nullptr, "WS01", base64(challengeMessage("0123456789abcdef", target)));
    ASSERT_GT(r.result, 0);
    EXPECT_EQ(field(r.msg, 28), target);
    EXPECT_EQ(field(r.msg, 36), utf16("User"));

    // No target name: an empty domain at offset 64, the user right there.
    r = respond("User", "Password", "", "WS01", base64(challengeMessage("0123456789abcdef", {})));
    ASSERT_GT(r.result, 0);
    EXPECT_EQ(get16(r.msg, 28), 0u);
    EXPECT_EQ(get32(r.msg, 32), 64u);
    EXPECT_EQ(get32(r.msg, 40), 64u);

    // A target name that reaches past the message is not taken.
    auto bad = challengeMessage("0123456789abcdef", target);
    put16(bad, 12, 200);
    put16(bad, 14, 200);
    r = respond("User", "Password", "", "WS01", base64(bad));
    ASSERT_GT(r.result, 0);
    EXPECT_EQ(get16(r.msg, 28), 0u);
}

TEST(NtlmAuth, RejectsChallengesThatAreNotType2Messages) {
    auto good = challengeMessage("0123456789abcdef", utf16("D"));
    auto wrongSignature = good;
    wrongSignature[0] = 'X';
    auto wrongType = challengeMessage("0123456789abcdef", {}, 1);
    std::vector<uint8_t> shortMessage(good.begin(), good.begin() + 31);
    struct Case {
        char const* what;
        std::string text;
    } const cases[] = {
        {"not base64", "TlRMTVNTUAACAAAA!!!!"},
        {"base64 cut short", base64(good).substr(0, 30)},
        {"shorter than 32 bytes", base64(shortMessage)},
        {"wrong signature", base64(wrongSignature)},
        {"type 1", base64(wrongType)},
    };
    for (auto const& c : cases) EXPECT_EQ(respond("User", "Password", "", "WS", c.text).result, 0) << c.what;
    EXPECT_GT(respond("User", "Password", "", "WS", base64(good)).result, 0);
}

TEST(NtlmAuth, FailsWithoutPasswordOrRoom) {
    auto ch = base64(challengeMessage("0123456789abcdef", {}));
    EXPECT_EQ(respond("User", "", "", "WS", ch).result, 0);
    EXPECT_EQ(respond("User", nullptr, "", "WS", ch).result, 0);
    // 64 + 8 + 4 + 48 = 124 bytes need 168 characters.
    EXPECT_EQ(respond("User", "Password", "", "WS", ch, 167).result, 0);
    EXPECT_EQ(respond("User", "Password", "", "WS", ch, 168).result, 168);
    // A user name that would carry the message past 512 bytes.
    std::string longUser(200, 'u');
    EXPECT_EQ(respond(longUser.c_str(), "Password", std::string(200, 'd').c_str(), "WS", ch).result, 0);
    EXPECT_EQ(respond(std::string(201, 'u').c_str(), "Password", "", "", ch).result, 0);
}

TEST(NtlmAuth, LmHashTakesOnlyTheFirstFourteenPasswordBytes) {
    char const* twenty = "Abcdefghijklmnopqrst";
    uint8_t a[16], b[16], na[16], nb[16];
    CNtlmAuth::LmOwfV1(twenty, 20, a);
    CNtlmAuth::LmOwfV1("ABCDEFGHIJKLMN", 14, b);
    EXPECT_EQ(Hex(a, 16), Hex(b, 16));
    ASSERT_TRUE(CNtlmAuth::NtOwfV1(twenty, na));
    ASSERT_TRUE(CNtlmAuth::NtOwfV1("Abcdefghijklmn", nb));
    EXPECT_NE(Hex(na, 16), Hex(nb, 16));
    // passwordLen bounds the LM input as well.
    CNtlmAuth::LmOwfV1("Password", 0, a);
    EXPECT_EQ(Hex(a, 8), "aad3b435b51404ee");
}

TEST(NtlmAuth, NtHashOfNonAsciiPasswordMatchesIconvAndOpenssl) {
    std::string password = "p\xc3\xa4sswort\xe2\x82\xac";
    bool ok = false;
    std::string out = proxytest::RunFilter(
        "iconv -f UTF-8 -t UTF-16LE | openssl dgst -md4 -provider legacy -provider default -r", password,
        &ok);
    ASSERT_TRUE(ok);
    uint8_t nt[16];
    ASSERT_TRUE(CNtlmAuth::NtOwfV1(password.c_str(), nt));
    EXPECT_EQ(Hex(nt, 16), out.substr(0, 32));
    EXPECT_FALSE(CNtlmAuth::NtOwfV1("\xff\xfe", nt));
}

TEST(NtlmAuth, NegotiateMessageForFixedWorkstation) {
    std::string token = request("", "WS01");
    EXPECT_EQ(token, "TlRMTVNTUAABAAAAB7IAAAAAAAAAAAAABAAEACAAAABXUzAx");
    EXPECT_EQ(token.size(), 48u);
    EXPECT_EQ(request("DOMAIN", "WS01"), "TlRMTVNTUAABAAAAB7IAAAYABgAgAAAABAAEACYAAABET01BSU5XUzAx");
    auto m = unbase64(token);
    ASSERT_EQ(m.size(), 36u);
    EXPECT_EQ(get32(m, 12), 0x0000B207u);
    EXPECT_EQ(get32(m, 20), 0u);
    EXPECT_EQ(get32(m, 28), 32u);
}

TEST(NtlmAuth, NegotiateMessageLimits) {
    EXPECT_EQ(request(std::string(100, 'd'), std::string(124, 'w')).size(), 344u);  // exactly 256 bytes
    EXPECT_EQ(request(std::string(100, 'd'), std::string(125, 'w')), "");
    EXPECT_EQ(request("", "WS01", 47), "");
}

}  // namespace
