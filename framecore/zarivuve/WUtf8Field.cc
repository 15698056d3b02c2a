#include "framecore/zarivuve/WUtf8Field.h"

#include <cstring>

namespace ZARIVUVE {

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    // text[n] is the first byte left out; while it continues a sequence, the
    // sequence started inside the kept part and must go as well. A UTF-8
    // sequence has at most three continuation bytes.
    for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++i) --n;
    return text.substr(0, n);
}

void CopyToField(char* field, size_t size, const std::string& text) {
    if (size == 0) return;
    std::string cut = CutUtf8(text.substr(0, text.find('\0')), size - 1);
    memset(field, 0, size);
    memcpy(field, cut.data(), cut.size());
}

std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace ZARIVUVE
