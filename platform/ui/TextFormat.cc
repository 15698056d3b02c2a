/*
 * Builds the result in one left-to-right pass over the format. At each percent sign formatText()
 * looks for an optional argument number, then asks integerSpec() whether an integer conversion
 * follows, and show() turns the chosen argument into text. Whatever does not match is copied, so
 * an unknown specifier never stops the pass.
 */
#include "platform/ui/TextFormat.h"

#include <cstddef>

namespace platform::ui {

namespace {

std::string show(const FormatArg& a) {
    if (const auto* s = std::get_if<std::string>(&a)) return *s;
    return std::to_string(std::get<std::int64_t>(a));
}

// Length of an integer conversion at `p` ("d", "ld", "llu", ...), 0 if none.
std::size_t integerSpec(const std::string& f, std::size_t p) {
    std::size_t n = 0;
    while (n < 2 && p + n < f.size() && f[p + n] == 'l') ++n;
    if (p + n < f.size() && (f[p + n] == 'd' || f[p + n] == 'i' || f[p + n] == 'u')) return n + 1;
    return 0;
}

}  // namespace

std::string formatText(const std::string& f, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next = 0;  // next sequential argument
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c != '%' || i + 1 >= f.size()) {
            out += c;
            ++i;
            continue;
        }
        std::size_t p = i + 1;
        if (f[p] == '%') {
            out += '%';
            i = p + 1;
            continue;
        }
        // Optional position "N$".
        std::size_t position = 0;
        bool positional = false;
        std::size_t q = p;
        // At most three digits are read, so position cannot overflow: "%1000$@" stops at the last
        // 0, finds no $ there and is copied literally.
        while (q < f.size() && q - p < 3 && f[q] >= '0' && f[q] <= '9') {
            position = position * 10 + std::size_t(f[q] - '0');
            ++q;
        }
        if (q > p && q < f.size() && f[q] == '$' && position >= 1) {
            positional = true;
            p = q + 1;
        }
        std::size_t specLen = 0;
        if (p < f.size() && f[p] == '@')
            specLen = 1;
        else
            specLen = integerSpec(f, p);
        // Numbered specifiers leave next alone: with arguments a and b, "%2$@ %@" gives "b a".
        const std::size_t index = positional ? position - 1 : next;
        if (specLen == 0 || index >= args.size()) {
            // Only the percent sign is consumed; the characters after it go through the loop as
            // ordinary text.
            out += '%';  // not ours: literal
            ++i;
            continue;
        }
        out += show(args[index]);
        if (!positional) ++next;
        i = p + specLen;
    }
    return out;
}

}  // namespace platform::ui
