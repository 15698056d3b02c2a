/*
 * Tests the conversion between _GUID and its 38-character text, for char and wchar_t, and the
 * making of random GUIDs. The parse tests start from a sentinel value, so they also show that a
 * refused text leaves the caller's output as it was. Results fall into three groups: S_OK, S_FALSE
 * for a text of the wrong length, and error codes for null arguments, bad characters or texts that
 * cannot be widened.
 */
#include "framecore/zarivuve/WGuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace ZARIVUVE;

namespace {

constexpr _GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Not equal to any GUID parsed here, so an output that was filled in can be told from one left
// alone.
constexpr _GUID kSentinel = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

std::string text(_GUID const& g) {
    char buf[39];
    EXPECT_EQ(StringFromGUID2(g, buf, 39), 38);
    return buf;
}

}  // namespace

TEST(WGuidText, WritesTheBracedLowerCaseForm) {
    EXPECT_EQ(text(kIUnknown), "{00000000-0000-0000-c000-000000000046}");
    _GUID g = {0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};
    EXPECT_EQ(text(g), "{ab7da4aa-3107-4347-a257-a4dcefb66580}");

    char small[39];
    std::memset(small, 'x', sizeof(small));
    // One place short of the 38 characters and their NUL, the call returns 0 and leaves the first
    // character alone.
    EXPECT_EQ(StringFromGUID2(kIUnknown, small, 38), 0);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(StringFromGUID2(kIUnknown, static_cast<char*>(nullptr), 39), 0);

    wchar_t wide[39];
    EXPECT_EQ(StringFromGUID2(g, wide, 38), 0);
    ASSERT_EQ(StringFromGUID2(g, wide, 39), 38);
    EXPECT_STREQ(wide, L"{ab7da4aa-3107-4347-a257-a4dcefb66580}");
}

TEST(WGuidText, RoundTripsInEitherLetterCase) {
    _GUID const cases[] = {
        kIUnknown,
        {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (_GUID const& g : cases) {
        std::string lower = text(g);
        std::string upper = lower;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        for (std::string const& t : {lower, upper}) {
            _GUID out = kSentinel;
            EXPECT_EQ(GUIDFromString(t.c_str(), &out), S_OK) << t;
            EXPECT_EQ(out, g) << t;
        }
    }
}

TEST(WGuidText, WideParseLowerCasesTheTextInPlace) {
    // A writable array, because the wide form of GUIDFromString changes the text it is given; a
    // string literal would not do.
    wchar_t t[] = L"{00000000-0000-0000-C000-000000000046}";
    _GUID out = kSentinel;
    ASSERT_EQ(GUIDFromString(t, &out), S_OK);
    EXPECT_EQ(out, kIUnknown);
    EXPECT_STREQ(t, L"{00000000-0000-0000-c000-000000000046}");
}

TEST(WGuidText, RefusesTextsMissingAnyField) {
    std::string const good = "{ab7da4aa-3107-4347-a257-a4dcefb66580}";
    // Where each of the eleven fields starts in the text form.
    int const fieldStart[11] = {1, 10, 15, 20, 22, 25, 27, 29, 31, 33, 35};
    int const fieldWidth[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int f = 0; f < 11; ++f) {
        // A scanf-style hex conversion would accept a space or a sign before a number, so each
        // place has to be checked for a real hex digit.
        for (char bad : {'g', ' ', '+', '-'}) {
            std::string t = good;
            t[fieldStart[f]] = bad;
            _GUID out = kSentinel;
            EXPECT_EQ(GUIDFromString(t.c_str(), &out), E_INVALIDARG) << t;
            EXPECT_EQ(out, kSentinel) << t;
        }
        // A field one digit short before its dash, the text padded at its end
        // to keep its length.
        if (good[static_cast<size_t>(fieldStart[f] + fieldWidth[f])] != '-') continue;
        // For field 0 the text becomes {ab7da4a-3107-4347-a257-a4dcefb665800}: still 38
        // characters, so it is the misplaced dash and not the length that is refused.
        std::string t = good;
        t.erase(static_cast<size_t>(fieldStart[f] + fieldWidth[f] - 1), 1);
        t.insert(t.size() - 1, "0");
        _GUID out = kSentinel;
        EXPECT_EQ(GUIDFromString(t.c_str(), &out), E_INVALIDARG) << t;
        EXPECT_EQ(out, kSentinel) << t;
    }
    for (char const* t :
         {"(ab7da4aa-3107-4347-a257-a4dcefb66580)", "{ab7da4aa_3107-4347-a257-a4dcefb66580}",
          "{ab7da4aa-3107-4347-a257-a4dcefb66580 ", "{0x7da4aa-3107-4347-a257-a4dcefb66580}"}) {
        _GUID out = kSentinel;
        EXPECT_EQ(GUIDFromString(t, &out), E_INVALIDARG) << t;
        EXPECT_EQ(out, kSentinel) << t;
    }
    // U+0660 is a digit in Unicode but not an ASCII hex digit; the text keeps its 38 characters,
    // so the digit check has to refuse it.
    wchar_t nonAscii[] = L"{ab7da4aa-3107-4347-a257-a4dcefb6658\u0660}";
    _GUID out = kSentinel;
    EXPECT_EQ(GUIDFromString(nonAscii, &out), E_INVALIDARG);
    EXPECT_EQ(out, kSentinel);
}

TEST(WGuidText, WrongLengthNullAndUnwidenableTexts) {
    _GUID out = kSentinel;
    // 37 and 39 characters. SUCCEEDED holds for S_FALSE too, so a caller must compare with S_OK to
    // know that the output was filled in.
    EXPECT_EQ(GUIDFromString("{ab7da4aa-3107-4347-a257-a4dcefb6658}", &out), S_FALSE);
    EXPECT_EQ(GUIDFromString("{ab7da4aa-3107-4347-a257-a4dcefb665800}", &out), S_FALSE);
    EXPECT_EQ(GUIDFromString("", &out), S_FALSE);
    EXPECT_EQ(out, kSentinel);
    EXPECT_EQ(GUIDFromString(static_cast<char const*>(nullptr), &out), E_INVALIDARG);
    EXPECT_EQ(GUIDFromString("{00000000-0000-0000-c000-000000000046}", nullptr), E_INVALIDARG);
    EXPECT_EQ(GUIDFromString(static_cast<wchar_t*>(nullptr), &out), E_INVALIDARG);
    // Bytes that are no GB2312 text, and text too long to widen.
    EXPECT_EQ(GUIDFromString("{\xFF}", &out), E_OUTOFMEMORY);
    EXPECT_EQ(GUIDFromString(std::string(100, 'a').c_str(), &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, kSentinel);
}

TEST(WGuidCreate, RandomVersionFourGuids) {
    EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
    std::set<_GUID> seen;
    // Over the rounds anyOne gathers the bits seen as 1 and anyZero those seen as 0; a random bit
    // stays the same for 1000 rounds with a chance of only 2 to the power of -999.
    uint8_t anyOne[16] = {}, anyZero[16] = {};
    for (int i = 0; i < 1000; ++i) {
        _GUID g = kSentinel;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        std::string t = text(g);
        // RFC 4122: version nibble 4 and variant 10xx, visible in the text.
        ASSERT_EQ(t[15], '4') << t;
        ASSERT_TRUE(t[20] == '8' || t[20] == '9' || t[20] == 'a' || t[20] == 'b') << t;
        seen.insert(g);
        uint8_t b[16];
        std::memcpy(b, &g.Data1, 4);
        std::memcpy(b + 4, &g.Data2, 2);
        // The fields are copied in memory order; on a little-endian machine Data3's high byte,
        // with the version nibble, lands at b[7].
        std::memcpy(b + 6, &g.Data3, 2);
        std::memcpy(b + 8, g.Data4, 8);
        for (int k = 0; k < 16; ++k) {
            anyOne[k] |= b[k];
            anyZero[k] |= static_cast<uint8_t>(~b[k]);
        }
    }
    EXPECT_EQ(seen.size(), 1000u);
    // Every bit but the six fixed ones takes both values: nothing comes from
    // the clock, the process id, a counter or the caller's memory.
    for (int k = 0; k < 16; ++k) {
        uint8_t fixed = k == 7 ? 0xF0 : k == 8 ? 0xC0 : 0;  // Data3's high byte, Data4[0]
        EXPECT_EQ(anyOne[k] | fixed, 0xFF) << "byte " << k;
        EXPECT_EQ(anyZero[k] | fixed, 0xFF) << "byte " << k;
    }
}
