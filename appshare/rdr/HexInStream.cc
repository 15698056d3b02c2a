/*
 * Packs pairs of hexadecimal digits into bytes, folding both digits of a pair into one running
 * value.
 */
#include "appshare/rdr/HexInStream.h"

#include <cstring>

namespace rdr {

bool HexInStream::readHexAndShift(char c, int* value) {
    int digit;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    } else {
        return false;
    }
    *value = *value * 16 + digit;
    return true;
}

bool HexInStream::hexStrToBin(const char* s, char** data, int* length) {
    size_t l = strlen(s);
    if (l % 2) return false;
    // Runs before any digit is checked, so *data must be null or a new[] array; an odd length
    // returns earlier and leaves it untouched.
    delete[] * data;
    *data = nullptr;
    *length = 0;
    if (l == 0) return true;
    char* out = new char[l / 2];
    for (size_t i = 0; i < l / 2; i++) {
        int v = 0;
        // For "1f", v goes from 0 to 1, then to 1 * 16 + 15 = 31.
        if (!readHexAndShift(s[i * 2], &v) || !readHexAndShift(s[i * 2 + 1], &v)) {
            delete[] out;
            return false;
        }
        out[i] = static_cast<char>(v);
    }
    *data = out;
    *length = static_cast<int>(l / 2);
    return true;
}

}  // namespace rdr
