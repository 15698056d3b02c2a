#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AVCore/waudio/DeviceName.h"
#include "framecore/zarivuve/WUtf8Field.h"

namespace {

using WAudio::kDeviceNameSize;
using ZARIVUVE::CopyToField;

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
        char out[kDeviceNameSize];
        std::memset(out, 'X', sizeof(out));
        CopyToField(out, sizeof(out), row.name);
        EXPECT_EQ(std::strlen(out), row.want);
        EXPECT_EQ(std::string(out), row.name.substr(0, row.want));
    }
    char small[4];
    CopyToField(small, sizeof(small), "\xE6\x97\xA5\xE6\x97\xA5");
    EXPECT_STREQ(small, "\xE6\x97\xA5");
    std::memset(small, 'X', sizeof(small));
    CopyToField(small, 0, "abc");  // no room: the field is not touched
    EXPECT_EQ(small[0], 'X');
    CopyToField(small, sizeof(small), "");
    EXPECT_STREQ(small, "");
}

}  // namespace
