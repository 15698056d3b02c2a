// Hexadecimal text of binary parameters.
#include <gtest/gtest.h>

#include <string>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/HexInStream.h"
#include "appshare/rdr/HexOutStream.h"

namespace {

TEST(HexTest, TextToBytes) {
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    };
    const Case cases[] = {
        {"0aFf", true, std::string("\x0a\xff", 2)},
        {"", true, ""},
        {"0g", false, ""},
        {"abc", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char* data = nullptr;
        // Starts at -1 so that a decode that succeeds without setting the length shows up: the
        // std::string built below rejects that size. Empty text has to give length 0.
        int length = -1;
        EXPECT_EQ(rdr::HexInStream::hexStrToBin(c.text, &data, &length), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(data ? data : "", length), c.bytes);
        }
        // The decoder hands over a new[] array, so each case frees its own; a pointer still null
        // is harmless here.
        delete[] data;
    }
}

TEST(HexTest, BytesToText) {
    char* text = rdr::HexOutStream::binToHexStr("\x01\xab", 2);
    EXPECT_STREQ(text, "01ab");
    delete[] text;
    // A single digit covers 0 to 15, so 16 is the first value refused.
    EXPECT_EQ(rdr::HexOutStream::intToHex(15), 'f');
    EXPECT_THROW(rdr::HexOutStream::intToHex(16), rdr::Exception);
}

}  // namespace
