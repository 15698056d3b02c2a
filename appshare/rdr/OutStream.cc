/*
 * Copies a block into the window piece by piece, with check() making room between pieces.
 */
#include "appshare/rdr/OutStream.h"

namespace rdr {

void OutStream::writeBytes(const void* data, int length) {
    const U8* in = static_cast<const U8*>(data);
    while (length > 0) {
        int n = check(1, length);
        memcpy(ptr, in, n);
        ptr += n;
        in += n;
        length -= n;
    }
}

}  // namespace rdr
