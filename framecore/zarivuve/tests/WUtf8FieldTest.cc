/*
 * Checks that cutting UTF-8 to a byte limit does not split a character, and that copying text into
 * a fixed array leaves it terminated and zero-filled.
 */
#include "framecore/zarivuve/WUtf8Field.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZARIVUVE;

TEST(WUtf8Field, CutsOnlyAtCharacterBoundaries) {
    // "aé中😀" = 61 | C3 A9 | E4 B8 AD | F0 9F 98 80
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    struct Case {
        size_t max;
        size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3},   {5, 3},
                 {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {99, 10}};
    // A limit of 5 falls inside E4 B8 AD, so the cut goes back to 3; a limit of 99 keeps all 10
    // bytes.
    for (const auto& c : cases) EXPECT_EQ(CutUtf8(text, c.max), text.substr(0, c.kept)) << "max " << c.max;
}

TEST(WUtf8Field, CopyToFieldTerminatesAndZeroFills) {
    char field[5];
    memset(field, 'x', sizeof field);
    CopyToField(field, sizeof field, "ab\xE4\xB8\xAD");  // 5 bytes do not fit in 4
    EXPECT_STREQ(field, "ab");
    EXPECT_EQ(field[3], 0);
    EXPECT_EQ(field[4], 0);

    CopyToField(field, sizeof field, std::string("ok\0hidden", 9));
    EXPECT_STREQ(field, "ok");

    // With no zero in the array, the size alone ends the read.
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(FieldText(unterminated, sizeof unterminated), "abc");
}
