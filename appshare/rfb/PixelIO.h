// Reading one pixel of 8, 16 or 32 bits as its bytes lie on the wire, so
// that storing the value in host order reproduces them: the shared helper
// of the decoders' per-width families. Internal to the decoders.
#pragma once

#include "appshare/rdr/InStream.h"

namespace rfb {

template <class PIXEL>
PIXEL readPixel(rdr::InStream* is);
template <>
inline rdr::U8 readPixel<rdr::U8>(rdr::InStream* is) {
    return is->readOpaque8();
}
template <>
inline rdr::U16 readPixel<rdr::U16>(rdr::InStream* is) {
    return is->readOpaque16();
}
template <>
inline rdr::U32 readPixel<rdr::U32>(rdr::InStream* is) {
    return is->readOpaque32();
}

}  // namespace rfb
