/*
 * Spells each byte as two lower-case hexadecimal digits, high half first, in a zero-terminated
 * array.
 */
#include "appshare/rdr/HexOutStream.h"

#include "appshare/rdr/Exception.h"

namespace rdr {

char HexOutStream::intToHex(int i) {
    if (i >= 0 && i <= 9) return static_cast<char>('0' + i);
    if (i >= 10 && i <= 15) return static_cast<char>('a' + i - 10);
    throw Exception("intToHex failed");
}

char* HexOutStream::binToHexStr(const char* data, int length) {
    if (length < 0) length = 0;
    char* out = new char[length * 2 + 1];
    for (int i = 0; i < length; i++) {
        // Where char is signed, a byte of -1 would shift to -1 and make intToHex throw; as 255 it
        // gives "ff".
        unsigned char b = static_cast<unsigned char>(data[i]);
        out[i * 2] = intToHex(b >> 4);
        out[i * 2 + 1] = intToHex(b & 15);
    }
    out[length * 2] = '\0';
    return out;
}

}  // namespace rdr
