// The stream contract: big-endian fields, opaque pixels, the check that
// cuts or refills, memory streams and the exception texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rdr/MemOutStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(StreamTest, FieldsAreBigEndianAndPixelsOpaque) {
    // Room for 2 bytes against the 17 written below, so the buffer has to grow in the middle of
    // the fields.
    rdr::MemOutStream out(2);
    out.writeU8(0x01);
    out.writeU16(0x0203);
    out.writeU32(0x04050607);
    out.writeS16(-2);
    // Opaque values go out in the host's memory order, unlike the fields above. On a little-endian
    // host 0x0908 is stored as 8, 9, which is what the expected bytes assume.
    out.writeOpaque16(0x0908);
    out.writeOpaque32(0x0D0C0B0A);
    out.pad(2);
    EXPECT_EQ(Bytes(out.data(), out.data() + out.length()),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFE, 8, 9, 0xA, 0xB, 0xC, 0xD, 0, 0}));

    Bytes in = {1,   2,   3,   4,   5,    6,    7,    0xFF, 0xFE, 8,   9,
                0xA, 0xB, 0xC, 0xD, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    rdr::MemInStream is(in.data(), static_cast<int>(in.size()));
    EXPECT_EQ(is.readU8(), 1);
    EXPECT_EQ(is.readU16(), 0x0203);
    EXPECT_EQ(is.readU32(), 0x04050607u);
    EXPECT_EQ(is.readS16(), -2);
    EXPECT_EQ(is.readOpaque16(), 0x0908);
    EXPECT_EQ(is.readOpaque32(), 0x0D0C0B0Au);
    // Three-byte pixels fill bytes 0-2 (24A) or 1-3 (24B) of the pixel.
    uint32_t a = is.readOpaque24A(), b = is.readOpaque24B();
    // The pixels are compared as bytes in memory, since it is the byte position inside the pixel
    // that counts, not the integer value. The byte left unfilled must be 0.
    uint8_t ab[4], bb[4];
    memcpy(ab, &a, 4);
    memcpy(bb, &b, 4);
    EXPECT_EQ(Bytes(ab, ab + 4), (Bytes{0x11, 0x22, 0x33, 0}));
    EXPECT_EQ(Bytes(bb, bb + 4), (Bytes{0, 0x44, 0x55, 0x66}));
    // 1+2+4+2+2+4 bytes of fields and two pixels of 3 bytes make 21, the whole input.
    EXPECT_EQ(is.pos(), 21);
}

TEST(StreamTest, CheckCutsToWholeItemsAndOverrunsBelowOne) {
    Bytes in(10);
    rdr::MemInStream is(in.data(), 10, "ran out");
    // Ten bytes hold two whole items of 4, so 2 is returned though 5 were asked for; the 2 bytes
    // left over do not count.
    EXPECT_EQ(is.check(4, 5), 2);
    EXPECT_EQ(is.check(10, 1), 1);
    // With false as the third argument, a shortage is reported as 0 items. The same request
    // without it throws, with the text given to the constructor.
    EXPECT_EQ(is.check(11, 1, false), 0);
    try {
        is.check(11);
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "ran out");
    }
    is.skip(10);
    EXPECT_THROW(is.readU8(), rdr::Exception);
    // Nothing to read and nothing read.
    is.readBytes(nullptr, 0);
}

TEST(StreamTest, ReadStringTakesAtMost65535Bytes) {
    Bytes ok = {0, 0, 0, 3, 'a', 'b', 'c'};
    rdr::MemInStream is(ok.data(), static_cast<int>(ok.size()));
    char* s = is.readString();
    EXPECT_STREQ(s, "abc");
    delete[] s;
    // The big-endian length prefix is 0x00010000, or 65536, one more than the limit.
    Bytes tooLong = {0, 1, 0, 0, 'x'};
    rdr::MemInStream is2(tooLong.data(), static_cast<int>(tooLong.size()));
    // The delete[] frees the string should the call return one instead of throwing.
    EXPECT_THROW(delete[] is2.readString(), rdr::Exception);
    // Only the 4 length bytes are consumed: the length is refused before any of the text is read.
    EXPECT_EQ(is2.pos(), 4);
}

TEST(StreamTest, MemOutStreamGrowsAsWritten) {
    rdr::MemOutStream out(1);
    Bytes big(100000, 7);
    out.writeBytes(big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(out.length(), 100000);
    EXPECT_EQ(Bytes(out.data(), out.data() + out.length()), big);
    out.clear();
    EXPECT_EQ(out.length(), 0);
}

TEST(ExceptionTest, TextsAreCutAt255Characters) {
    EXPECT_STREQ(rdr::Exception().str(), "Exception");
    std::string longText(400, 'x');
    EXPECT_EQ(strlen(rdr::Exception(longText.c_str()).str()), 255u);
    EXPECT_STREQ(rdr::EndOfStream().str(), "End of stream");
    EXPECT_STREQ(rdr::TimedOut().str(), "Timed out");
    // The text is built as the given name, the system's message and the number in brackets, while
    // err keeps the bare code for callers that branch on it.
    rdr::SystemException se("read", ECONNRESET);
    EXPECT_EQ(std::string(se.str()),
              std::string("read: ") + strerror(ECONNRESET) + " (" + std::to_string(ECONNRESET) + ")");
    EXPECT_EQ(se.err, ECONNRESET);
    // The limit holds for the composed text too, so a long name leaves no space for the system
    // message.
    rdr::SystemException cut(longText.c_str(), EIO);
    EXPECT_EQ(strlen(cut.str()), 255u);
}

}  // namespace
