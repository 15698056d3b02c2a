/*
 * Builds the client's two NTLM messages in fixed stack buffers and hands them out as Base64 text.
 * Each message is a fixed header of little-endian numbers and length/offset descriptors, followed
 * by the data those descriptors point at. The authenticate message needs the server's decoded
 * challenge: its 8 bytes are encrypted under a hash of the password, once for the NT and once for
 * the LM response. No state is kept between calls, and buffers that held the password, its hashes
 * or the finished authenticate message are wiped after use.
 */
#include "framecore/proxy/CNtlmAuth.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "framecore/proxy/CBase64.h"
#include "framecore/proxy/WDes.h"
#include "framecore/proxy/WMd4.h"
#include "framecore/zarivuve/WText.h"

namespace WNET_NETWORK {

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr int kMaxFieldUnits = 200;
constexpr int kMaxPasswordUnits = 256;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get16(uint8_t const* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t get32(uint8_t const* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Writes an 8-byte descriptor: the length twice, as used and allocated size, then the offset from
// the start of the message.
void putBuffer(uint8_t* p, uint32_t length, uint32_t offset) {
    put16(p, length);
    put16(p + 2, length);
    put32(p + 4, offset);
}

// UTF-8 text to UTF-16LE bytes (no mark, no terminator). False when the
// text is not UTF-8 or longer than maxUnits.
bool toUtf16le(char const* text, int maxUnits, std::vector<uint8_t>& out) {
    out.clear();
    // A null or empty text is a valid empty field, so it succeeds with no bytes and never reaches
    // the converter, whose result below 1 counts as failure.
    if (!text || !*text) return true;
    std::vector<uint16_t> units(static_cast<size_t>(maxUnits) + 1);
    int n = ZARIVUVE::ConvertUtf8ToUnicode16(text, units.data(), maxUnits + 1);
    if (n < 1) return false;
    out.resize(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) put16(&out[static_cast<size_t>(i) * 2], units[static_cast<size_t>(i)]);
    // The password passes through this buffer too, so its contents are cleared before the memory
    // is released.
    explicit_bzero(units.data(), units.size() * sizeof(uint16_t));
    return true;
}

}  // namespace

bool CNtlmAuth::NtOwfV1(char const* password, uint8_t hash[16]) {
    std::vector<uint8_t> utf16;
    if (!toUtf16le(password, kMaxPasswordUnits, utf16)) return false;
    Md4(utf16.data(), utf16.size(), hash);
    explicit_bzero(utf16.data(), utf16.size());
    return true;
}

void CNtlmAuth::LmOwfV1(char const* password, int passwordLen, uint8_t hash[16]) {
    static constexpr uint8_t kMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
    uint8_t key[14] = {};
    size_t n = password ? std::strlen(password) : 0;
    // The input ends at the NUL, at passwordLen or at 14 bytes, whichever comes first. A negative
    // length becomes 0 before the cast to size_t, which would otherwise turn it into a huge bound.
    if (passwordLen < 0) passwordLen = 0;
    if (n > static_cast<size_t>(passwordLen)) n = static_cast<size_t>(passwordLen);
    if (n > sizeof key) n = sizeof key;
    for (size_t i = 0; i < n; ++i)
        key[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(password[i])));
    // Each half of the zero-padded key encrypts the same block on its own. A password of 7 bytes
    // or fewer therefore leaves the second key all zero.
    DesEncrypt56(key, kMagic, hash);
    DesEncrypt56(key + 7, kMagic, hash + 8);
    explicit_bzero(key, sizeof key);
}

void CNtlmAuth::DesL(uint8_t const hash[16], uint8_t const challenge[8], uint8_t response[24]) {
    // Three 7-byte keys need 21 bytes. The third one holds the last two hash bytes followed by the
    // five zeros.
    uint8_t keys[21] = {};
    std::memcpy(keys, hash, 16);
    DesEncrypt56(keys, challenge, response);
    DesEncrypt56(keys + 7, challenge, response + 8);
    DesEncrypt56(keys + 14, challenge, response + 16);
    explicit_bzero(keys, sizeof keys);
}

int CNtlmAuth::MakeRequest(char const* domain, int domainLen, char const* workstation, int workstationLen,
                           unsigned char* out, int outSize) {
    if (domainLen < 0) domainLen = 0;
    if (workstationLen < 0) workstationLen = 0;
    if ((domainLen && !domain) || (workstationLen && !workstation)) return 0;
    // Each length is checked alone first, so that the sum below cannot overflow an int.
    if (domainLen > kMaxRequestBytes || workstationLen > kMaxRequestBytes ||
        32 + domainLen + workstationLen > kMaxRequestBytes)
        return 0;
    uint8_t msg[kMaxRequestBytes] = {};
    std::memcpy(msg, kSignature, 8);
    put32(msg + 8, 1);
    put32(msg + 12, kRequestFlags);
    // An absent field gets offset 0. Without a domain, a 5-byte workstation name lies at offset
    // 32, and the 37-byte message becomes 52 characters.
    putBuffer(msg + 16, static_cast<uint32_t>(domainLen), domainLen ? 32 : 0);
    putBuffer(msg + 24, static_cast<uint32_t>(workstationLen),
              workstationLen ? 32 + static_cast<uint32_t>(domainLen) : 0);
    if (domainLen) std::memcpy(msg + 32, domain, static_cast<size_t>(domainLen));
    if (workstationLen) std::memcpy(msg + 32 + domainLen, workstation, static_cast<size_t>(workstationLen));
    int n = CBase64::EncodeBase64(msg, 32 + domainLen + workstationLen, out, outSize);
    return n > 0 ? n : 0;
}

int CNtlmAuth::MakeResponse(char const* user, int userLen, char const* password, int passwordLen,
                            char const* domain, int domainLen, char const* workstation, int workstationLen,
                            char const* challenge, int challengeLen, unsigned char* out, int outSize) {
    if (!challenge || challengeLen < 1 || !out) return 0;
    if (passwordLen < 1 || !password || !*password) return 0;

    uint8_t decoded[kMaxChallengeBytes];
    int decodedLen = CBase64::DecodeBase64(reinterpret_cast<unsigned char const*>(challenge), challengeLen,
                                           decoded, sizeof decoded);
    // The fixed fields read below end at byte 32, so this check covers them all. A challenge that
    // decodes to more than the buffer holds has already come back as -1.
    if (decodedLen < 32) return 0;
    if (std::memcmp(decoded, kSignature, 8) != 0 || get32(decoded + 8) != 2) return 0;
    uint8_t serverChallenge[8];
    std::memcpy(serverChallenge, decoded + 24, 8);

    std::vector<uint8_t> domainField, userField, workstationField;
    if (domainLen >= 1 && domain) {
        if (!toUtf16le(domain, kMaxFieldUnits, domainField)) return 0;
    } else {
        // The target name as the server sent it, when it lies wholly inside
        // the challenge.
        uint32_t nameLen = get16(decoded + 12);
        uint32_t nameOffset = get32(decoded + 16);
        // Subtracting after the offset check avoids the wrap-around that nameOffset + nameLen
        // could suffer. The name's bytes are copied without conversion.
        if (nameLen && nameOffset <= static_cast<uint32_t>(decodedLen) &&
            nameLen <= static_cast<uint32_t>(decodedLen) - nameOffset)
            domainField.assign(decoded + nameOffset, decoded + nameOffset + nameLen);
    }
    if (userLen >= 1 && user && !toUtf16le(user, kMaxFieldUnits, userField)) return 0;
    if (workstationLen >= 1 && workstation && !toUtf16le(workstation, kMaxFieldUnits, workstationField))
        return 0;

    uint32_t d = static_cast<uint32_t>(domainField.size());
    uint32_t u = static_cast<uint32_t>(userField.size());
    uint32_t w = static_cast<uint32_t>(workstationField.size());
    // The data follows the 64-byte header as domain, user, workstation, LM response, NT response.
    // With d = 8, u = 10 and w = 0 the responses start at p = 82 and the message is 130 bytes
    // long.
    uint32_t p = 64 + d + u + w;
    uint32_t total = p + 48;
    if (total > static_cast<uint32_t>(kMaxResponseBytes)) return 0;

    uint8_t hash[16];
    if (!NtOwfV1(password, hash)) return 0;
    uint8_t ntResponse[24];
    DesL(hash, serverChallenge, ntResponse);
    // The NT response is finished by now, so the same hash buffer can be reused for the LM hash.
    LmOwfV1(password, passwordLen, hash);
    uint8_t lmResponse[24];
    DesL(hash, serverChallenge, lmResponse);
    explicit_bzero(hash, sizeof hash);

    uint8_t msg[kMaxResponseBytes] = {};
    std::memcpy(msg, kSignature, 8);
    put32(msg + 8, 3);
    putBuffer(msg + 12, 24, p);
    putBuffer(msg + 20, 24, p + 24);
    putBuffer(msg + 28, d, 64);
    putBuffer(msg + 36, u, u ? 64 + d : 0);
    putBuffer(msg + 44, w, w ? 64 + d + u : 0);
    // This last descriptor is empty and points at the end of the message.
    putBuffer(msg + 52, 0, p + 48);
    put32(msg + 60, kResponseFlags);
    if (d) std::memcpy(msg + 64, domainField.data(), d);
    if (u) std::memcpy(msg + 64 + d, userField.data(), u);
    if (w) std::memcpy(msg + 64 + d + u, workstationField.data(), w);
    std::memcpy(msg + p, lmResponse, 24);
    std::memcpy(msg + p + 24, ntResponse, 24);
    int n = CBase64::EncodeBase64(msg, static_cast<int>(total), out, outSize);
    explicit_bzero(msg, sizeof msg);
    return n > 0 ? n : 0;
}

}  // namespace WNET_NETWORK
