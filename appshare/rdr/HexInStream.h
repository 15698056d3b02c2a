// Hexadecimal text to bytes, for binary parameters. Only the conversions
// exist: nothing in the system reads a stream of hexadecimal digits.
#pragma once

namespace rdr {

class HexInStream {
public:
    // '0'-'9', 'a'-'f' and 'A'-'F': value = value * 16 + digit, true.
    static bool readHexAndShift(char c, int* value);
    // Pairs of digits into a new array (delete[]) of half the length; the
    // old *data is freed first. An odd length fails; an empty text gives null
    // and 0; an invalid digit gives null, 0 and false.
    static bool hexStrToBin(const char* s, char** data, int* length);
};

}  // namespace rdr
