/*
 * Turns command text into a packet payload and back, with one leading form byte that says whether
 * the rest is plain or a zlib stream. Both directions apply the same text limit, so a text that
 * PackPayload accepts does not inflate past what UnpackPayload allows.
 */
#include "localservice/PayloadCodec.h"

#include <zlib.h>

#include <cstring>

namespace LOCALSERVICE {

bool PackPayload(std::string_view text, bool compress, std::string& payload) {
    if (text.size() > kMaxCommandText) return false;
    if (compress && text.size() >= kMinCompressText) {
        uLongf packed = compressBound(static_cast<uLong>(text.size()));
        payload.assign(1 + packed, '\0');
        // Compression is only an attempt: if zlib fails or the result is too big for a packet,
        // control falls through to the plain form, which overwrites the buffer.
        if (::compress(reinterpret_cast<Bytef*>(&payload[1]), &packed,
                       reinterpret_cast<Bytef const*>(text.data()),
                       static_cast<uLong>(text.size())) == Z_OK &&
            1 + packed <= kMaxPayload) {
            payload[0] = 1;
            payload.resize(1 + packed);
            return true;
        }
    }
    // The form byte counts too, so the longest plain text is 65527 bytes; one of 65528 would need
    // 65529.
    if (1 + text.size() > kMaxPayload) return false;
    payload.assign(1, '\0');
    payload.append(text);
    return true;
}

bool UnpackPayload(uint8_t const* data, size_t length, std::string& text, std::string* error) {
    auto fail = [&](char const* why) {
        if (error) *error = why;
        return false;
    };
    if (!data || length < 2) return fail("payload without text");
    if (data[0] == 0) {
        if (length - 1 > kMaxCommandText) return fail("plain text over 65535 bytes");
        text.assign(reinterpret_cast<char const*>(data + 1), length - 1);
        return true;
    }
    if (data[0] != 1) return fail("unknown payload form");
    // One byte more than allowed, so that an oversized text is told apart
    // from one that fills the limit exactly.
    std::string out(kMaxCommandText + 1, '\0');
    uLongf outLen = static_cast<uLongf>(out.size());
    int rc =
        uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen, data + 1, static_cast<uLong>(length - 1));
    // zlib reports a full output buffer as Z_BUF_ERROR; truncated input is
    // Z_DATA_ERROR.
    if (rc == Z_BUF_ERROR) return fail("inflated text over 65535 bytes");
    if (rc != Z_OK) return fail("broken compressed payload");
    if (outLen > kMaxCommandText) return fail("inflated text over 65535 bytes");
    out.resize(outLen);
    // The caller's text is replaced only after every check has passed.
    text = std::move(out);
    return true;
}

}  // namespace LOCALSERVICE
