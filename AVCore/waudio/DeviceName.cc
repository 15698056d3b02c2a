#include "DeviceName.h"

#include <algorithm>
#include <cstring>

namespace WAudio {

size_t CopyNameUtf8(const std::string& name, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min(name.size(), size - 1);
    if (n < name.size()) {
        // The first byte left out must not be a continuation byte, or the cut
        // would split a character: back off to that character's lead byte.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
    return n;
}

}  // namespace WAudio
