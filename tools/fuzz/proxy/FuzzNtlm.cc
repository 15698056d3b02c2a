// The NTLM messages of CNtlmAuth: the authenticate message (type 3) built
// for a fuzzed challenge (type 2), and the negotiate message (type 1) with
// fuzzed domain and workstation bytes. Layout:
//
//   byte 0   bit 0: the rest is the challenge's Base64 text as sent (else
//            the challenge message itself, encoded here); bits 1-2: the
//            credentials; bit 3: a domain is given (else the challenge's
//            target name is used); bit 4: the password is not UTF-8;
//            bit 5: the password is empty; bit 6: the user name is not
//            UTF-8
//   byte 1   the output room: 0 for 1019 bytes, else 3 bytes a step
//   the rest the challenge
//
// Whether a message is built, and what it holds, is worked out here from
// MS-NLMP's layout and checked field by field.
#include <cstring>
#include <string>
#include <vector>

#include "framecore/proxy/CNtlmAuth.h"
#include "tools/fuzz/proxy/FuzzFeed.h"
#include "tools/fuzz/proxy/RefBase64.h"

using namespace proxyfuzz;
using WNET_NETWORK::CNtlmAuth;

namespace {

struct Credentials {
    std::string user, password, workstation;
    std::u16string user16, workstation16;
};

Credentials const kCredentials[4] = {
    {"User", "Password", "COMPUTER", u"User", u"COMPUTER"},
    {"J\xc3\xbcrgen", "p\xc3\xa4sswort\xe2\x82\xac", "PC\xf0\x9f\x98\x80", u"J\u00fcrgen", u"PC\U0001F600"},
    {"", "pw", "WS01", u"", u"WS01"},
    {std::string(150, 'u'), "pw", "WS", std::u16string(150, u'u'), u"WS"},
};

uint32_t get16(uint8_t const* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t get32(uint8_t const* p) {
    return get16(p) | get16(p + 2) << 16;
}

std::vector<uint8_t> le(std::u16string const& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// A (length, length, offset) field of message m; checks it lies inside.
std::vector<uint8_t> field(std::vector<uint8_t> const& m, size_t at) {
    uint32_t len = get16(&m[at]), off = get32(&m[at + 4]);
    Check(get16(&m[at + 2]) == len);
    Check(off <= m.size() && len <= m.size() - off);
    return std::vector<uint8_t>(m.begin() + off, m.begin() + off + len);
}

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};

int roomOf(uint8_t pick) {
    return pick ? pick * 3 : 1019;
}

void checkResponse(uint8_t options, int room, std::string const& text) {
    Credentials const& c = kCredentials[(options >> 1) & 3];
    bool withDomain = options & 8;
    std::string password = options & 32 ? "" : options & 16 ? "\xff\xfe" : c.password;
    std::string userName = options & 64 ? "\xc0\xaf" : c.user;

    Exact challenge(text.size(), reinterpret_cast<uint8_t const*>(text.data()));
    Exact out(static_cast<size_t>(room));
    CNtlmAuth auth;
    int got = auth.MakeResponse(
        userName.c_str(), static_cast<int>(userName.size()), password.c_str(),
        static_cast<int>(password.size()), withDomain ? "Domain" : "", withDomain ? 6 : 0,
        c.workstation.c_str(), static_cast<int>(c.workstation.size()),
        reinterpret_cast<char const*>(challenge.p), static_cast<int>(text.size()), out.p, room);
    Check(got >= 0 && got <= room);

    std::vector<uint8_t> t2;
    bool usable = RefDecode(reinterpret_cast<uint8_t const*>(text.data()), text.size(), &t2) &&
                  t2.size() >= 32 && t2.size() <= static_cast<size_t>(CNtlmAuth::kMaxChallengeBytes) &&
                  std::memcmp(t2.data(), kSignature, 8) == 0 && get32(&t2[8]) == 2;
    bool textOk = !(options & (16 | 32 | 64));
    std::vector<uint8_t> domain;
    if (withDomain) {
        domain = le(u"Domain");
    } else if (usable) {
        uint32_t len = get16(&t2[12]), off = get32(&t2[16]);
        if (off <= t2.size() && len <= t2.size() - off)
            domain.assign(t2.begin() + off, t2.begin() + off + len);
    }
    std::vector<uint8_t> user = le(c.user16), workstation = le(c.workstation16);
    size_t total = 64 + domain.size() + user.size() + workstation.size() + 48;
    bool fits =
        total <= static_cast<size_t>(CNtlmAuth::kMaxResponseBytes) && (total + 2) / 3 * 4 <= size_t(room);
    bool expected = usable && textOk && fits;
    Check((got > 0) == expected);
    if (!expected) return;

    std::vector<uint8_t> m;
    Check(RefDecode(out.p, static_cast<size_t>(got), &m));
    Check(m.size() == total);
    Check(std::memcmp(m.data(), kSignature, 8) == 0 && get32(&m[8]) == 3);
    Check(get32(&m[60]) == CNtlmAuth::kResponseFlags);
    Check(field(m, 28) == domain && field(m, 36) == user && field(m, 44) == workstation);
    Check(field(m, 52).empty());
    uint8_t hash[16], response[24];
    Check(CNtlmAuth::NtOwfV1(password.c_str(), hash));
    CNtlmAuth::DesL(hash, &t2[24], response);
    Check(field(m, 20) == std::vector<uint8_t>(response, response + 24));
    CNtlmAuth::LmOwfV1(password.c_str(), static_cast<int>(password.size()), hash);
    CNtlmAuth::DesL(hash, &t2[24], response);
    Check(field(m, 12) == std::vector<uint8_t>(response, response + 24));
}

void checkRequest(int room, uint8_t const* body, size_t n) {
    size_t half = n / 2;
    Exact domain(half, body), workstation(n - half, body + half);
    Exact out(static_cast<size_t>(room));
    CNtlmAuth auth;
    int got = auth.MakeRequest(reinterpret_cast<char const*>(domain.p), static_cast<int>(half),
                               reinterpret_cast<char const*>(workstation.p), static_cast<int>(n - half),
                               out.p, room);
    size_t total = 32 + n;
    bool expected =
        total <= static_cast<size_t>(CNtlmAuth::kMaxRequestBytes) && (total + 2) / 3 * 4 <= size_t(room);
    Check(got >= 0 && got <= room);
    Check((got > 0) == expected);
    if (!expected) return;
    std::vector<uint8_t> m;
    Check(RefDecode(out.p, static_cast<size_t>(got), &m));
    Check(m.size() == total);
    Check(std::memcmp(m.data(), kSignature, 8) == 0 && get32(&m[8]) == 1);
    Check(get32(&m[12]) == CNtlmAuth::kRequestFlags);
    Check(field(m, 16) == std::vector<uint8_t>(body, body + half));
    Check(field(m, 24) == std::vector<uint8_t>(body + half, body + n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 2 || size > 2048) return 0;
    uint8_t options = data[0];
    int room = roomOf(data[1]);
    uint8_t const* body = data + 2;
    size_t n = size - 2;
    std::string text = options & 1 ? std::string(reinterpret_cast<char const*>(body), n) : RefEncode(body, n);
    checkResponse(options, room, text);
    checkRequest(room, body, n);
    return 0;
}
