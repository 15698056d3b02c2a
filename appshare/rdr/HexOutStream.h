// Bytes to hexadecimal text, for binary parameters. Only the conversions
// exist: nothing in the system writes a stream of hexadecimal digits.
#pragma once

namespace rdr {

class HexOutStream {
public:
    // '0'-'9' for 0-9, 'a'-'f' for 10-15; anything else throws
    // "intToHex failed".
    static char intToHex(int i);
    // A new text (delete[]) of 2 * length lower-case digits.
    static char* binToHexStr(const char* data, int length);
};

}  // namespace rdr
