// The coder registries, encoding names and the connection parameters that
// read the encoder registry.
#include <gtest/gtest.h>

#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/Encoder.h"
#include "appshare/rfb/ZRLEEncoder.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/util.h"
#include "appshare/rfb/vncEncodeTight.h"

namespace {

// Covers the decoder and encoder registries, the names of encodings, and ConnParams, whose choice
// of current encoding depends on which encoders are registered. The registries are shared by the
// whole test program, so the encoder test swaps in its own entries and must restore the real ones
// before it ends. The ConnParams tests feed version lines through memory streams and check what
// the object keeps after success and after failure.
TEST(RegistryTest, DecodersAreRegisteredForTheSixEncodings) {
    std::vector<unsigned int> supported;
    // The scan runs past 255, the last number the registry accepts, so out-of-range queries must
    // answer false too.
    for (unsigned int e = 0; e < 300; e++)
        if (rfb::Decoder::supported(e)) supported.push_back(e);
    EXPECT_EQ(supported, (std::vector<unsigned int>{0, 2, 5, 7, 8, 16}));
    // Out of range (300) and merely unregistered (3) both give null on creation, whereas
    // registering out of range throws.
    EXPECT_EQ(rfb::Decoder::createDecoder(300, nullptr), nullptr);
    EXPECT_EQ(rfb::Decoder::createDecoder(3, nullptr), nullptr);
    try {
        rfb::Decoder::registerDecoder(256, nullptr);
        // Reached only when nothing was thrown. The try block is there because the message text is
        // checked as well.
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Decoder::registerDecoder: encoding out of range");
    }
}

TEST(RegistryTest, EncodingNames) {
    // Lookup by name ignores case and returns -1 for an unknown name.
    EXPECT_EQ(rfb::encodingNum("zrle"), 16);
    EXPECT_EQ(rfb::encodingNum("COPYRECT"), 1);
    EXPECT_EQ(rfb::encodingNum("nothing"), -1);
    EXPECT_STREQ(rfb::encodingName(5), "hextile");
    EXPECT_STREQ(rfb::encodingName(8), "Video");
    for (unsigned int e : {3u, 6u, 9u, 15u, 17u, 0xFFFFFF11u})
        EXPECT_STREQ(rfb::encodingName(e), "[unknown encoding]");
}

// Only its address is needed for registration. The test asks for no encoder object, so the null
// result is never used.
rfb::Encoder* FakeEncoder(rfb::SMsgWriter*) {
    return nullptr;
}

TEST(RegistryTest, EncoderRegistryAndTheClientsEncodingList) {
    // The switch is global, so it is turned back on right after registering; otherwise later tests
    // would run with it off.
    rfb::setStderrLines(false);
    for (unsigned int e : {7u, 16u}) rfb::Encoder::registerEncoder(e, FakeEncoder);
    rfb::setStderrLines(true);
    EXPECT_THROW(rfb::Encoder::registerEncoder(256, FakeEncoder), rdr::Exception);
    EXPECT_THROW(rfb::Encoder::unregisterEncoder(256), rdr::Exception);

    rfb::ConnParams cp;
    const rdr::U32 list[] = {7, 16, 0xFFFFFF11, 1};
    // The order of the list is the client's preference, so 7 wins over 16. 1 turns on CopyRect and
    // 0xFFFFFF11 the local cursor, and all four entries are kept.
    cp.setEncodings(4, list);
    EXPECT_TRUE(cp.supportsLocalCursor);
    EXPECT_TRUE(cp.useCopyRect);
    EXPECT_FALSE(cp.supportsDesktopResize);
    EXPECT_EQ(cp.currentEncoding(), 7);
    EXPECT_EQ(cp.nEncodings(), 4u);
    EXPECT_EQ(cp.encodings()[2], 0xFFFFFF11u);
    // 3 has no encoder: the earliest supported one is 16.
    const rdr::U32 other[] = {3, 0xFFFFFF21, 16};
    // A new list replaces the old one completely: 1 is no longer in it, so useCopyRect goes back
    // to false.
    cp.setEncodings(3, other);
    EXPECT_EQ(cp.currentEncoding(), 16);
    EXPECT_TRUE(cp.supportsDesktopResize);
    EXPECT_FALSE(cp.useCopyRect);

    for (unsigned int e : {7u, 16u}) rfb::Encoder::unregisterEncoder(e);
    EXPECT_FALSE(rfb::Encoder::supported(7));
    // The sharer's own encoders stay registered for the other tests.
    rfb::setStderrLines(false);
    rfb::Encoder::registerEncoder(7, rfb::vncEncodeTight::create);
    rfb::Encoder::registerEncoder(16, rfb::ZRLEEncoder::create);
    rfb::setStderrLines(true);
}

TEST(ConnParamsTest, VersionLineArrivesInPieces) {
    rfb::ConnParams cp;
    const char* line = "RFB 003.008\n";
    // Starts as true so that the first call has to clear it.
    bool done = true;
    rdr::MemInStream first(line, 5);
    // True with done still false means that more bytes are needed. The five bytes read are kept in
    // cp, and the next stream supplies only the other seven.
    EXPECT_TRUE(cp.readVersion(&first, &done));
    EXPECT_FALSE(done);
    rdr::MemInStream rest(line + 5, 7);
    EXPECT_TRUE(cp.readVersion(&rest, &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(cp.majorVersion, 3);
    EXPECT_EQ(cp.minorVersion, 8);
    // Once the line is complete, another call is refused.
    EXPECT_FALSE(cp.readVersion(&rest, &done));

    rfb::ConnParams bad;
    // Twelve bytes is the right length, so it is the form that is refused.
    rdr::MemInStream junk("HTTP/1.1 200", 12);
    EXPECT_FALSE(bad.readVersion(&junk, &done));

    rdr::MemOutStream out;
    cp.setVersion(3, 7);
    // Both numbers are written with three digits, zero-padded.
    cp.writeVersion(&out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.length()), "RFB 003.007\n");
}

TEST(ConnParamsTest, PixelFormatOfOtherWidthIsTakenThenRefused) {
    rfb::ConnParams cp;
    rfb::PixelFormat pf(24, 24, false, true, 255, 255, 255, 16, 8, 0);
    try {
        cp.setPF(pf);
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "setPF: not 8, 16 or 32 bpp?");
    }
    // The format is stored before the width check throws, so a caller that catches the exception
    // still finds 24 bits in cp.
    EXPECT_EQ(cp.pf().bpp, 24);
    cp.setName("desk");
    EXPECT_STREQ(cp.name(), "desk");
}

}  // namespace
