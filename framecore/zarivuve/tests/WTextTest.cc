/*
 * Checks the conversions between UTF-8, 16-bit units, wide characters and the Ansi page, together
 * with the small length, case and replace helpers. Expected bytes for the larger conversions come
 * from the system's iconv tool, run on a temporary file, and are compared as hex so that a
 * mismatch is readable. The conversions share one contract: the result is the number of units
 * without the terminator, 0 on failure, and 1 for an empty source.
 */
#include "framecore/zarivuve/WText.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ZARIVUVE;

namespace {

// Runs Debian's iconv over `input`; false when the tool refuses it.
bool iconvTool(std::string const& input, char const* from, char const* to, std::string* out) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array.
    // Passing the input through a file keeps its bytes away from the shell.
    char path[] = "/tmp/qv-iconv-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    // A short write counts as failure: no command is started, status stays -1, and the file is
    // still removed below.
    bool wrote = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    std::string cmd = std::string("iconv -f ") + from + " -t " + to + " " + path + " 2>/dev/null";
    FILE* p = wrote ? popen(cmd.c_str(), "r") : nullptr;
    out->clear();
    int status = -1;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
        // pclose yields the exit status of the command, so output written before iconv met a bad
        // sequence is not taken for success.
        status = pclose(p);
    }
    unlink(path);
    return status == 0;
}

// Gives the units in the machine's own byte order and width. Comparing them with UTF-32LE and
// UTF-16LE output therefore needs a little-endian machine with a 4-byte wchar_t.
template <typename T>
std::string bytesOf(T const* units, size_t count) {
    return std::string(reinterpret_cast<char const*>(units), count * sizeof(T));
}

// Zero bytes inside a std::string are kept and printed as 00. When a plain char pointer is passed,
// the implicit string ends at the first zero byte, so such a call also checks where the terminator
// lies.
std::string hex(std::string const& s) {
    static char const digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// UTF-8 samples: ASCII, Latin, Chinese, outside the 16-bit range, mixed.
std::vector<std::string> const kUtf8Samples = {
    "abc",
    "Gr\xC3\xBC\xC3\x9F"
    "e",
    "\xE4\xB8\xAD\xE6\x96\x87",
    "\xF0\x9F\x98\x80 x",
    "a\xE4\xB8\xAD"
    "b\xF0\x90\x8D\x88"
    "c\xC3\xA9",
};

}  // namespace

TEST(WTextConversion, Utf8ToWideAndSixteenBitMatchIconvTool) {
    for (std::string const& utf8 : kUtf8Samples) {
        SCOPED_TRACE(hex(utf8));
        std::string want32, want16;
        ASSERT_TRUE(iconvTool(utf8, "UTF-8", "UTF-32LE", &want32));
        ASSERT_TRUE(iconvTool(utf8, "UTF-8", "UTF-16LE", &want16));

        wchar_t wide[64];
        int chars = ConvertUtf8ToUnicode(utf8.c_str(), wide, 64);
        // Counts are in destination units. The sample F0 9F 98 80 followed by \" x\" has 6 bytes,
        // 3 wide characters (12 bytes from the tool) and 4 sixteen-bit units (8 bytes), because
        // the first character needs a surrogate pair.
        ASSERT_EQ(static_cast<size_t>(chars), want32.size() / 4);
        EXPECT_EQ(hex(bytesOf(wide, chars)), hex(want32));
        EXPECT_EQ(wide[chars], 0);

        uint16_t u16[64];
        int units = ConvertUtf8ToUnicode16(utf8.c_str(), u16, 64);
        ASSERT_EQ(static_cast<size_t>(units), want16.size() / 2);
        // No byte-order mark: the units are exactly the tool's UTF-16LE.
        EXPECT_EQ(hex(bytesOf(u16, units)), hex(want16));
        EXPECT_EQ(u16[units], 0);
        EXPECT_EQ(u16strlen(u16), static_cast<size_t>(units));

        // And back, through every path between the three forms.
        char back[64];
        // The way back must return the byte length of the sample, again without the terminator.
        ASSERT_EQ(ConvertUnicodeToUtf8(wide, back, 64), static_cast<int>(utf8.size()));
        EXPECT_EQ(std::string(back), utf8);
        ASSERT_EQ(ConvertUnicode16ToUtf8(u16, back, 64), static_cast<int>(utf8.size()));
        EXPECT_EQ(std::string(back), utf8);
        uint16_t u16b[64];
        ASSERT_EQ(ConvertUnicodeToUnicode16(wide, u16b, 64), units);
        EXPECT_EQ(hex(bytesOf(u16b, units)), hex(want16));
        wchar_t wideb[64];
        ASSERT_EQ(ConvertUnicode16ToUnicode(u16, wideb, 64), chars);
        EXPECT_EQ(hex(bytesOf(wideb, chars)), hex(want32));
    }
}

TEST(WTextConversion, AnsiPageIsGb2312WhenWidenedAndFromUtf8) {
    // "中文" in GB2312 is D6 D0 CE C4.
    wchar_t wide[8];
    // Each GB2312 character here takes two bytes, so four bytes become two wide characters.
    ASSERT_EQ(ConvertAnsiToUnicode("\xD6\xD0\xCE\xC4", wide, 8), 2);
    EXPECT_EQ(wide[0], 0x4E2D);
    EXPECT_EQ(wide[1], 0x6587);
    EXPECT_EQ(wide[2], 0);

    char ansi[8];
    ASSERT_EQ(ConvertUtf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87", ansi, 8), 4);
    EXPECT_EQ(hex(ansi), "d6d0cec4");

    // A longer text, with a full-width comma, against the tool.
    std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C abc";
    std::string gb, want32;
    // The tool runs twice: the first result is the expected Ansi text, and that text is then the
    // source for the expected wide form.
    ASSERT_TRUE(iconvTool(utf8, "UTF-8", "GB2312", &gb));
    ASSERT_TRUE(iconvTool(gb, "GB2312", "UTF-32LE", &want32));
    char out[64];
    ASSERT_EQ(ConvertUtf8ToAnsi(utf8.c_str(), out, 64), static_cast<int>(gb.size()));
    EXPECT_EQ(hex(out), hex(gb));
    wchar_t w[64];
    ASSERT_EQ(ConvertAnsiToUnicode(gb.c_str(), w, 64), static_cast<int>(want32.size() / 4));
    EXPECT_EQ(hex(bytesOf(w, want32.size() / 4)), hex(want32));
}

TEST(WTextConversion, SixteenBitTextCarriesNoByteOrderMark) {
    uint16_t u16[8];
    ASSERT_EQ(ConvertAnsiToUnicode16("User", u16, 8), 4);
    // The low byte comes first, so U (0x55) gives 5500. A byte-order mark would add a fifth unit
    // in front and change both the count and the bytes.
    EXPECT_EQ(hex(bytesOf(u16, 4)), "5500730065007200");
    ASSERT_EQ(ConvertUnicodeToUnicode16(L"Pw", u16, 8), 2);
    EXPECT_EQ(hex(bytesOf(u16, 2)), "50007700");
    char ansi[8];
    // Reads the two units that the previous conversion left in u16, terminator included.
    ASSERT_EQ(ConvertUnicode16ToAnsi(u16, ansi, 8), 2);
    EXPECT_STREQ(ansi, "Pw");
}

TEST(WTextConversion, FailuresReturnZero) {
    // The lambdas below write into these shared buffers. Their 16 units are ample for each source,
    // so a case fails for the reason it names; the capacity cases pass a smaller number instead.
    wchar_t w[16];
    uint16_t u[16];
    char c[16];
    wchar_t const nonAscii[] = {L'a', 0x4E2D, 0};
    wchar_t const loneSurrogate[] = {L'a', 0xD800, 0};
    // One past U+10FFFF, the last code point, so no pair of 16-bit units can express it.
    wchar_t const beyondUnicode[] = {0x110000, 0};
    uint16_t const loneHigh[] = {0x0041, 0xD800, 0};
    // Wrapping each call in a function lets converters with different source and destination types
    // share one table.
    struct Case {
        char const* what;
        std::function<int()> call;
    } const cases[] = {
        {"invalid UTF-8 byte", [&] { return ConvertUtf8ToUnicode("a\xFF", w, 16); }},
        {"UTF-8 cut inside a sequence", [&] { return ConvertUtf8ToUnicode("a\xE4\xB8", w, 16); }},
        {"overlong UTF-8", [&] { return ConvertUtf8ToUnicode("\xC0\xAF", w, 16); }},
        {"UTF-8 surrogate", [&] { return ConvertUtf8ToUnicode16("\xED\xA0\x80", u, 16); }},
        {"UTF-8 cut to 16-bit", [&] { return ConvertUtf8ToUnicode16("\xF0\x9F\x98", u, 16); }},
        {"non-ASCII wide to Ansi", [&] { return ConvertUnicodeToAnsi(nonAscii, c, 16); }},
        {"GB2312 bytes read as ASCII", [&] { return ConvertAnsiToUtf8("\xD6\xD0", c, 16); }},
        {"GB2312 bytes to 16-bit", [&] { return ConvertAnsiToUnicode16("\xD6\xD0", u, 16); }},
        {"GB2312 cut inside a character", [&] { return ConvertAnsiToUnicode("a\xD6", w, 16); }},
        {"character outside GB2312", [&] { return ConvertUtf8ToAnsi("\xF0\x9F\x98\x80", c, 16); }},
        {"lone surrogate wide", [&] { return ConvertUnicodeToUtf8(loneSurrogate, c, 16); }},
        {"wide beyond U+10FFFF", [&] { return ConvertUnicodeToUnicode16(beyondUnicode, u, 16); }},
        {"lone high surrogate 16-bit", [&] { return ConvertUnicode16ToUtf8(loneHigh, c, 16); }},
        {"result larger than capacity", [&] { return ConvertUtf8ToUnicode("abcdef", w, 3); }},
        {"no room for the terminator", [&] { return ConvertUtf8ToUnicode("abc", w, 3); }},
        {"no room for the byte terminator", [&] { return ConvertUnicodeToUtf8(L"abc", c, 3); }},
        {"capacity 0", [&] { return ConvertUtf8ToUnicode("", w, 0); }},
        {"null source", [&] { return ConvertUtf8ToUnicode(nullptr, w, 16); }},
        {"null destination", [&] { return ConvertUtf8ToUnicode("a", nullptr, 16); }},
        {"unknown encoding",
         [&] { return static_cast<int>(StringConvert("no-such", "UTF-8", "a", 1, c, 16)); }},
    };
    // 0 is free to mean failure because an empty source converts to 1, not 0.
    for (auto const& k : cases) EXPECT_EQ(k.call(), 0) << k.what;
}

TEST(WTextConversion, ExactFitAndEmptySource) {
    // Nonzero fill, so the 0 found at w[3] must have been written. Capacity 4 is three characters
    // plus the terminator, the smallest that succeeds.
    wchar_t w[4] = {1, 1, 1, 1};
    EXPECT_EQ(ConvertUtf8ToUnicode("abc", w, 4), 3);
    EXPECT_EQ(w[3], 0);

    // An empty source gives one terminator and 1, for every pair.
    w[0] = 7;
    // The 1 counts the terminator here, unlike the result for a longer text, so a caller cannot
    // tell an empty text from a single character by this number alone.
    EXPECT_EQ(ConvertUtf8ToUnicode("", w, 4), 1);
    EXPECT_EQ(w[0], 0);
    uint16_t u[2] = {7, 7};
    wchar_t const empty[] = {0};
    EXPECT_EQ(ConvertUnicodeToUnicode16(empty, u, 2), 1);
    EXPECT_EQ(u[0], 0);
    uint16_t const emptyU[] = {0};
    w[0] = 7;
    EXPECT_EQ(ConvertUnicode16ToUnicode(emptyU, w, 4), 1);
    EXPECT_EQ(w[0], 0);

    // The raw byte converter fills the destination and reports every byte.
    char c[3];
    // The letter becomes the two bytes 61 00. The result counts those two, while the third byte of
    // the destination is zeroed as well.
    EXPECT_EQ(StringConvert("UTF-8", "UTF-16LE", "a", 1, c, 3), 2u);
    EXPECT_EQ(c[2], 0);
}

TEST(WTextUtf8Length, CountsCharactersAndStopsAtTerminator) {
    // The bytes after the terminator belong to the vector, so a count that jumps too far gives a
    // wrong number instead of reading foreign memory. For FC a 0 z z z z z 0, a blind jump of six
    // bytes would land on a z and count 3 instead of 1.
    struct Case {
        std::vector<char> text;  // with its terminator and what lies beyond
        size_t count;
    } const cases[] = {
        {{0}, 0},
        {{'a', 'b', 'c', 0}, 3},
        {{'\xE4', '\xB8', '\xAD', '\xE6', '\x96', '\x87', 0}, 2},
        {{'\xF0', '\x9F', '\x98', '\x80', 'x', 0}, 2},
        {{'\x80', 'a', 0}, 2},  // a stray continuation byte counts alone
        // Sequences cut by the terminator: bytes after it must not be counted.
        {{'a', '\xF0', 0, 'z', 'z', 'z', 0}, 2},
        {{'\xE4', '\xB8', 0, 'z', 'z', 0}, 1},
        {{'\xFC', 'a', 0, 'z', 'z', 'z', 'z', 'z', 0}, 1},
    };
    for (auto const& k : cases) EXPECT_EQ(utf8strlen(k.text.data()), k.count) << hex(k.text.data());
    EXPECT_EQ(utf8strlen(nullptr), 0u);
}

TEST(WTextCase, ChangesAsciiOnly) {
    // An array rather than a pointer to a literal, because the change is made in place and the
    // same pointer is returned.
    wchar_t abc[] = L"abc";
    EXPECT_EQ(_wcsupr(abc), abc);
    EXPECT_STREQ(abc, L"ABC");
    EXPECT_STREQ(_wcslwr(abc), L"abc");

    wchar_t mixed[] = L"ab\u00e9";  // a non-ASCII letter: left as it is
    EXPECT_STREQ(_wcsupr(mixed), L"ab\u00e9");

    // 255 characters are the longest text that is changed; one of 256 comes back wholly untouched,
    // not changed in part.
    std::wstring at255(255, L'a'), at256(256, L'a');
    _wcsupr(at255.data());
    _wcsupr(at256.data());
    EXPECT_EQ(at255, std::wstring(255, L'A'));
    EXPECT_EQ(at256, std::wstring(256, L'a'));

    char s[] = "Mixed Case \xC3\xA9";
    // The two bytes C3 A9 form one non-ASCII letter. Changing either would break the UTF-8
    // sequence, so both stay.
    EXPECT_STREQ(_strupr(s), "MIXED CASE \xC3\xA9");
    EXPECT_STREQ(_strlwr(s), "mixed case \xC3\xA9");
    EXPECT_EQ(_strupr(nullptr), nullptr);
    EXPECT_EQ(_wcslwr(nullptr), nullptr);
}

TEST(WTextReplace, ReplacesEveryOccurrence) {
    // Each doubled backslash in the source is one character, so the text has five characters and
    // both separators change.
    char path[] = "a\\b\\c";
    EXPECT_STREQ(strreplace(path, '\\', '/'), "a/b/c");
    wchar_t wpath[] = L"a\\b\\c";
    EXPECT_STREQ(wcsreplace(wpath, L'\\', L'/'), L"a/b/c");
    EXPECT_EQ(strreplace(nullptr, 'a', 'b'), nullptr);
    EXPECT_EQ(wcsreplace(nullptr, L'a', L'b'), nullptr);
}
