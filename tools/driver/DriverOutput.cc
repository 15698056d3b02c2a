/*
 * Writes finished lines to standard output and makes text fit on one of them. The wide and
 * std::string forms of Text both end in the char pointer form, which does the escaping.
 */
#include "tools/driver/DriverOutput.h"

#include <cstdarg>
#include <cstdio>

#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/config/ConfigSupport.h"

namespace qvdriver {

void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

std::string Text(char const* text) {
    if (!text) return "(null)";
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
        const unsigned char ch = static_cast<unsigned char>(*p);
        // Doubled, so a typed "\x0a" stays distinct from an escaped newline.
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch < 0x20 || ch == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

std::string Text(std::string const& text) {
    return Text(text.c_str());
}

std::string Text(std::wstring const& text) {
    return Text(ZARIVUVE::WideToUtf8Replacing(text));
}

}  // namespace qvdriver
