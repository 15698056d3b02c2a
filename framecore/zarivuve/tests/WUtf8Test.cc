/*
 * Holds the strict UTF-8 conversions to the answers of the iconv-based ones in both directions,
 * then checks the replacing conversions against fixed results. The strict tests compare both
 * verdict and text, and start from a non-empty output so that a failure which left it untouched
 * would show.
 */
#include "framecore/zarivuve/WUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framecore/zarivuve/WText.h"

using namespace ZARIVUVE;

namespace {

struct Sample {
    const char* what;
    std::string utf8;
};

// Edge cases of RFC 3629, valid and not.
const std::vector<Sample> kSamples = {
    {"ASCII", "abc"},
    {"two bytes", "\xC3\xA9"},
    {"three bytes", "\xE4\xB8\xAD"},
    {"four bytes", "\xF0\x9F\x98\x80"},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
    {"past U+10FFFF", "\xF4\x90\x80\x80"},
    {"F5 lead", "\xF5\x80\x80\x80"},
    {"overlong two bytes", "\xC0\xAF"},
    {"overlong three bytes", "\xE0\x80\xAF"},
    {"overlong four bytes", "\xF0\x80\x80\xAF"},
    {"surrogate", "\xED\xA0\x80"},
    {"lone continuation", "a\x80"},
    {"cut inside a sequence", "a\xE4\xB8"},
    {"FF byte", "\xFF"},
};

}  // namespace

// The C library's iconv is the outside judge of what is UTF-8.
TEST(WUtf8, StrictDecodingAgreesWithIconv) {
    for (Sample const& s : kSamples) {
        wchar_t byIconv[16] = {};
        const bool iconvOk = ConvertUtf8ToUnicode(s.utf8.c_str(), byIconv, 16) != 0;
        std::wstring wide = L"left over";
        const bool ok = Utf8ToWide(s.utf8, wide);
        EXPECT_EQ(ok, iconvOk) << s.what;
        if (ok && iconvOk) {
            EXPECT_EQ(wide, std::wstring(byIconv)) << s.what;
        }
        if (!ok) {
            EXPECT_TRUE(wide.empty()) << s.what;
        }
    }
}

TEST(WUtf8, StrictEncodingAgreesWithIconv) {
    // 0x10FFFF is the last code point and 0x110000 the first value beyond it; 0xD800 is a
    // surrogate, which UTF-8 cannot carry. These values need a wchar_t wider than 16 bits.
    const std::vector<std::wstring> texts = {L"abc", std::wstring(1, wchar_t(0x10FFFF)),
                                             std::wstring(1, wchar_t(0xD800)),
                                             std::wstring(1, wchar_t(0x110000)), L"\u4E2D\u6587"};
    for (std::wstring const& text : texts) {
        char byIconv[32] = {};
        const bool iconvOk = ConvertUnicodeToUtf8(text.c_str(), byIconv, 32) != 0;
        std::string utf8 = "left over";
        const bool ok = WideToUtf8(text, utf8);
        EXPECT_EQ(ok, iconvOk) << static_cast<unsigned long>(text[0]);
        EXPECT_EQ(utf8, ok ? std::string(byIconv) : std::string()) << static_cast<unsigned long>(text[0]);
    }
}

TEST(WUtf8, ReplacingTurnsEachBadByteOrCharacterIntoTheReplacementCharacter) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // The cut E4 B8 gives two replacement characters, one for each byte, not one for the sequence.
    // The literal is split before b because b is a hex digit and would otherwise join the escape
    // before it.
    const std::vector<Case> cases = {
        {"a\xE4\xB8"
         "b",
         L"a\uFFFD\uFFFDb"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},
        {"\xE4\xB8\xAD", L"\u4E2D"},
        {"", L""},
    };
    for (Case const& c : cases) EXPECT_EQ(Utf8ToWideReplacing(c.utf8), c.wide);
    // EF BF BD is U+FFFD in UTF-8; the lone surrogate and the value past 0x10FFFF each give one.
    EXPECT_EQ(WideToUtf8Replacing(std::wstring{L'a', wchar_t(0xDC00), wchar_t(0x110000)}),
              "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8Replacing(L"\U0001F600"), "\xF0\x9F\x98\x80");
}
