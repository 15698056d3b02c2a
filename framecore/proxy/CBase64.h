// Base64 text of RFC 4648 (standard alphabet, "=" padding, no line breaks,
// no terminator written).
#pragma once

namespace WNET_NETWORK {

class CBase64 {
public:
    // 4 * ceil(len / 3); 0 for len below 1.
    static int GetEncodeLen(int len);
    // Characters written: 0 for len below 1, -1 when the whole text does not
    // fit in `size` (nothing is then reported as a partial success).
    static int EncodeBase64(unsigned char const* in, int len, unsigned char* out, int size);
    // Bytes written: 0 for len below 1, -1 for text that is not Base64
    // (a length that is not a multiple of 4, a character outside the
    // alphabet, "=" anywhere but at the end of the last group, or more than
    // two of them) or a result that does not fit in `size`.
    static int DecodeBase64(unsigned char const* in, int len, unsigned char* out, int size);
};

}  // namespace WNET_NETWORK
