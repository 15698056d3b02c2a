// The compact pixel form of ZRLE at 32 bits per pixel, shared by the decoder
// and the sharer's encoder so that both ends agree. Any thread.
#pragma once

namespace rfb {

class PixelFormat;

enum class ZrleCPixel {
    Full,  // the pixel's own 1, 2 or 4 bytes
    A24,   // 3 bytes: bytes 0-2 of the 32-bit pixel in memory, byte 3 zero
    B24,   // 3 bytes: bytes 1-3 of the 32-bit pixel in memory, byte 0 zero
};

// As RFC 6143 has it: 3 bytes for a true-colour format of 32 bits per
// pixel and depth 24 or less whose colour bits all lie in the low three or
// the high three bytes of the pixel value (tested without sign, so a
// component in bit 31 does not count as low); the bytes are those
// significant bytes in the format's byte order.
ZrleCPixel zrleCPixelForm(const PixelFormat& pf);

}  // namespace rfb
