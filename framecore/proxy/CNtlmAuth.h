// NTLM version 1 client messages (MS-NLMP) for HTTP proxy authentication:
// the negotiate message (type 1) and the authenticate message (type 3) for
// a server challenge (type 2), each as Base64 text for a
// "Proxy-Authorization: NTLM ..." header.
//
// Text fields of the authenticate message and the password under the NT
// hash are UTF-8 input converted to UTF-16LE without a byte-order mark.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WNET_NETWORK {

class CNtlmAuth {
public:
    static constexpr int kMaxRequestBytes = 256;
    static constexpr int kMaxResponseBytes = 512;
    static constexpr int kMaxChallengeBytes = 512;
    static constexpr uint32_t kRequestFlags = 0x0000B207;
    static constexpr uint32_t kResponseFlags = 0xA2808205;

    virtual ~CNtlmAuth() = default;

    // Type 1 with the domain and workstation bytes copied unchanged. Returns
    // the length of the Base64 text written to out (no terminator), or 0
    // when the message would exceed 256 bytes or its text does not fit.
    int MakeRequest(char const* domain, int domainLen, char const* workstation, int workstationLen,
                    unsigned char* out, int outSize);

    // Type 3 for the Base64 `challenge` text (challengeLen characters). The
    // text arguments are NUL-terminated; a length argument below 1 marks its
    // field as absent, except the password's, which also bounds the LM hash
    // input. With no domain the challenge's target name is used. Returns
    // the length of the Base64 text, or 0 on any failure: a challenge that
    // is not Base64, shorter than 32 bytes, without the "NTLMSSP" signature
    // or not of type 2; an empty password; text that is not UTF-8; a
    // message over 512 bytes; an output area too small.
    int MakeResponse(char const* user, int userLen, char const* password, int passwordLen, char const* domain,
                     int domainLen, char const* workstation, int workstationLen, char const* challenge,
                     int challengeLen, unsigned char* out, int outSize);

    // The pieces, for tests against published values.
    // NTOWFv1: MD4 of the UTF-16LE password; false when it is not UTF-8 or
    // longer than 256 units.
    static bool NtOwfV1(char const* password, uint8_t hash[16]);
    // LMOWFv1 of the first min(14, passwordLen) bytes, upper-cased.
    static void LmOwfV1(char const* password, int passwordLen, uint8_t hash[16]);
    // DESL: the 16-byte hash plus 5 zero bytes as three DES keys over the
    // 8-byte challenge.
    static void DesL(uint8_t const hash[16], uint8_t const challenge[8], uint8_t response[24]);
};

}  // namespace WNET_NETWORK
