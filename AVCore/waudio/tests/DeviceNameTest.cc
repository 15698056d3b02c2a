#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AVCore/waudio/DeviceName.h"

namespace {

// A 64-byte field holds 63 bytes of name; a cut never splits a character.
TEST(DeviceName, CutAtACharacterBoundary) {
    const std::string ascii70(70, 'a');
    const std::string twoByte = std::string(62, 'a') + "\xC3\xA9" + "z";           // e-acute at 62..63
    const std::string threeByte = std::string(61, 'a') + "\xE6\x97\xA5" + "zz";    // 3 bytes at 61..63
    const std::string fourByte = std::string(60, 'a') + "\xF0\x9F\x8E\xA4" + "z";  // 4 bytes at 60..63
    const std::string fits = std::string(61, 'a') + "\xC3\xA9";                    // exactly 63 bytes
    const struct {
        const std::string& name;
        size_t want;
    } rows[] = {{ascii70, 63}, {twoByte, 62}, {threeByte, 61}, {fourByte, 60}, {fits, 63}};
    for (const auto& row : rows) {
        char out[64];
        std::memset(out, 'X', sizeof(out));
        EXPECT_EQ(WAudio::CopyNameUtf8(row.name, out), row.want);
        EXPECT_EQ(std::string(out), row.name.substr(0, row.want));
    }
    char small[4];
    EXPECT_EQ(WAudio::CopyNameUtf8("\xE6\x97\xA5\xE6\x97\xA5", small, sizeof(small)), 3u);
    EXPECT_EQ(WAudio::CopyNameUtf8("abc", small, 0), 0u);
    EXPECT_EQ(WAudio::CopyNameUtf8("", small, sizeof(small)), 0u);
    EXPECT_STREQ(small, "");
}

}  // namespace
