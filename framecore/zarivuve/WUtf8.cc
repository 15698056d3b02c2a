/*
 * Converts between UTF-8 and wide text through one decoder and one encoder. The decoder reports a
 * bad sequence as -1 and steps over a single byte, so its callers choose between giving up and
 * substituting U+FFFD. The encoder checks nothing, so callers test each wide character first.
 */
#include "framecore/zarivuve/WUtf8.h"

namespace ZARIVUVE {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(unsigned long cp) {
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

}  // namespace

// The caller must keep i below text.size(), as the first byte is read unchecked. Example: E2 82 AC
// starts with cp = 2, grows to 0x82, then to 0x20AC, and i moves on by 3.
long NextUtf8CodePoint(std::string_view text, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra;
    long cp;
    if (c < 0x80) {
        ++i;
        return c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++i;
        return -1;
    }
    // i + extra is the index of the last byte needed: E2 at index 0 of a two-byte text needs index
    // 2, so it is truncated.
    if (i + extra >= text.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so in E2 41 42 the letter 41 is still decoded next.
            ++i;
            return -1;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const long kMin[] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, below the three-byte minimum 0x800; ED A0 80 gives the surrogate
    // 0xD800.
    if (cp < kMin[extra] || !IsScalarValue(static_cast<unsigned long>(cp))) {
        ++i;
        return -1;
    }
    i += extra + 1;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool Utf8ToWide(std::string_view text, std::wstring& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const long cp = NextUtf8CodePoint(text, i);
        if (cp < 0) {
            out.clear();
            return false;
        }
        out += static_cast<wchar_t>(cp);
    }
    return true;
}

bool WideToUtf8(std::wstring_view text, std::string& out) {
    out.clear();
    for (wchar_t w : text) {
        // A negative wchar_t becomes a huge unsigned value here and fails the range check.
        const unsigned long cp = static_cast<unsigned long>(w);
        if (!IsScalarValue(cp)) {
            out.clear();
            return false;
        }
        AppendUtf8(out, static_cast<char32_t>(cp));
    }
    return true;
}

std::wstring Utf8ToWideReplacing(std::string_view text) {
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const long cp = NextUtf8CodePoint(text, i);
        // A text ending in the cut sequence E2 82 yields two U+FFFD, one for each byte.
        out += static_cast<wchar_t>(cp < 0 ? kReplacement : cp);
    }
    return out;
}

std::string WideToUtf8Replacing(std::wstring_view text) {
    std::string out;
    for (wchar_t w : text) {
        const unsigned long cp = static_cast<unsigned long>(w);
        AppendUtf8(out, IsScalarValue(cp) ? static_cast<char32_t>(cp) : kReplacement);
    }
    return out;
}

}  // namespace ZARIVUVE
