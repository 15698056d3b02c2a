/*
 * Copies blocks and length-prefixed text out of the window piece by piece, with check() refilling
 * it between pieces.
 */
#include "appshare/rdr/InStream.h"

#include <memory>

#include "appshare/rdr/Exception.h"

namespace rdr {

void InStream::readBytes(void* data, int length) {
    U8* out = static_cast<U8*>(data);
    while (length > 0) {
        int n = check(1, length);
        memcpy(out, ptr, n);
        ptr += n;
        out += n;
        length -= n;
    }
}

char* InStream::readString() {
    U32 len = readU32();
    if (len > maxStringLength) throw Exception("InStream max string length exceeded");
    // The smart pointer frees the array if readBytes throws; release() then hands it to the
    // caller.
    std::unique_ptr<char[]> str(new char[len + 1]);
    readBytes(str.get(), static_cast<int>(len));
    str[len] = '\0';
    return str.release();
}

}  // namespace rdr
