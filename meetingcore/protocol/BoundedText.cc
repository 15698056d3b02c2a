/*
 * Cuts UTF-8 text to a byte limit without splitting a character, and converts between UTF-8 and
 * wide strings. The bounded copy relies on the prefix cut and adds the terminator. The converters
 * clear their output first, so a failure leaves it empty.
 */
#include "meetingcore/protocol/BoundedText.h"

#include <cstring>
#include <vector>

#include "framecore/zarivuve/WText.h"

namespace meetingcore {

// With "aé" (three bytes) and a limit of 2, the cut falls on the second byte of é; lead steps back
// to 1 and only "a" remains.
std::string Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    // Step back over continuation bytes to the lead byte of the character
    // that the cut would split, and cut before it.
    size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if ((static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) lead = 0;
    return std::string(text.substr(0, lead < end ? lead : end));
}

void CopyUtf8Bounded(char* dst, size_t dstSize, const char* text) {
    if (!dst || dstSize == 0) return;
    std::string cut = Utf8Prefix(text ? std::string_view(text) : std::string_view(), dstSize - 1);
    std::memcpy(dst, cut.data(), cut.size());
    dst[cut.size()] = '\0';
}

bool Utf8ToWide(const char* text, std::wstring& out) {
    out.clear();
    if (!text) return false;
    size_t n = std::strlen(text);
    if (n == 0) return true;
    if (n >= static_cast<size_t>(INT32_MAX)) return false;
    // Never more characters than bytes.
    std::vector<wchar_t> buf(n + 1);
    // Zero means failure here, which is why empty text returned earlier.
    if (ZARIVUVE::ConvertUtf8ToUnicode(text, buf.data(), static_cast<int>(buf.size())) == 0) return false;
    out.assign(buf.data());
    return true;
}

bool WideToUtf8(const std::wstring& text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.size() >= static_cast<size_t>(INT32_MAX / 4)) return false;
    // Four bytes per character is the UTF-8 maximum, plus the terminator.
    std::vector<char> buf(text.size() * 4 + 1);
    if (ZARIVUVE::ConvertUnicodeToUtf8(text.c_str(), buf.data(), static_cast<int>(buf.size())) == 0)
        return false;
    out.assign(buf.data());
    return true;
}

}  // namespace meetingcore
