/*
 * Finds the first command-line argument with one of the given schemes and blanks each matching
 * argument in place, so argv no longer holds those texts afterwards and later code must use the
 * returned copy.
 */
#include "platform/launch/LaunchArguments.h"

#include <cctype>
#include <cstring>

namespace platform::launch {

bool hasScheme(const std::string& text, const std::vector<std::string>& schemes) {
    for (const std::string& s : schemes) {
        // The length test comes before the index, so that the colon is looked up within the text.
        if (s.empty() || text.size() <= s.size() || text[s.size()] != ':') continue;
        bool same = true;
        for (std::size_t i = 0; i < s.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[i])) ==
                   std::tolower(static_cast<unsigned char>(s[i]));
        if (same) return true;
    }
    return false;
}

std::optional<std::string> takeUrlArgument(int argc, char** argv, const std::vector<std::string>& schemes) {
    std::optional<std::string> url;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !hasScheme(argv[i], schemes)) continue;
        // Copied before the wipe; later matches are wiped as well but not returned.
        if (!url) url = std::string(argv[i]);
        // Volatile stores: the wipe must happen although nothing reads it.
        volatile char* p = argv[i];
        for (std::size_t n = std::strlen(argv[i]); n > 0; --n) *p++ = '\0';
    }
    return url;
}

}  // namespace platform::launch
