// The zlib in-stream: one zlib stream across rectangles, each taking only
// its own compressed bytes, with corrupt data, exhausted input and padded
// rectangles as errors.
#include "appshare/rdr/ZlibInStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The next piece of one deflate stream, ended by the flush mode.
Bytes Deflate(z_stream* z, const Bytes& data, int flush) {
    // There is a single deflate call, so its whole output has to fit. The 1024 spare bytes cover
    // the header and flush marker when the data is tiny or does not shrink.
    Bytes out(data.size() + 1024);
    z->next_in = const_cast<uint8_t*>(data.data());
    z->avail_in = static_cast<uInt>(data.size());
    z->next_out = out.data();
    z->avail_out = static_cast<uInt>(out.size());
    // Z_FINISH reports Z_STREAM_END once everything is written; the other flush modes leave the
    // stream open and report Z_OK.
    EXPECT_EQ(deflate(z, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
    out.erase(out.end() - z->avail_out, out.end());
    return out;
}

Bytes Pattern(size_t n, int seed) {
    Bytes b(n);
    // Repeats every 251 bytes, and the seed shifts it: with seed 1 the bytes start 1, 32, 63, and
    // index 9 gives 280 % 251 = 29.
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>((i * 31 + seed) % 251);
    return b;
}

// Holds the compressing side. Each test gets a new fixture and so a new deflate stream in z, which
// successive Deflate calls within the test continue.
class ZlibInStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(deflateInit(&z, 9), Z_OK); }
    void TearDown() override { deflateEnd(&z); }

    // Plays one rectangle from start to end, attach, read and reset, and returns the text of the
    // error it raised. bytesIn may be less than the data supplied, which starves the stream while
    // the source still has bytes.
    std::string ErrorOf(const Bytes& compressed, int bytesIn, int read) {
        rdr::ZlibInStream zis;
        rdr::MemInStream in(compressed.data(), static_cast<int>(compressed.size()));
        zis.setUnderlying(&in, bytesIn);
        try {
            Bytes out(read);
            zis.readBytes(out.data(), read);
            // Inside the try because some faults, such as leftover data, may come to light only
            // when the rectangle is closed.
            zis.reset();
        } catch (const rdr::Exception& e) {
            return e.str();
        }
        return "no exception";
    }

    z_stream z{};
};

TEST_F(ZlibInStreamTest, OneStreamRunsAcrossRectanglesForEitherFlush) {
    for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
        SCOPED_TRACE(flush);
        // The inflating stream is new in each round, so the deflating side must start again with a
        // zlib header as well.
        deflateReset(&z);
        Bytes a = Pattern(40000, 1), b = Pattern(5, 2);
        Bytes wire = Deflate(&z, a, flush);
        const int firstLength = static_cast<int>(wire.size());
        // Continues the same deflate stream, so this piece has no zlib header of its own and can
        // be inflated only with the state left by the first.
        Bytes second = Deflate(&z, b, flush);
        wire.insert(wire.end(), second.begin(), second.end());
        wire.push_back(0xEE);  // the next message's byte

        rdr::MemInStream in(wire.data(), static_cast<int>(wire.size()));
        rdr::ZlibInStream zis;
        zis.setUnderlying(&in, firstLength);
        Bytes got(a.size());
        zis.readBytes(got.data(), static_cast<int>(got.size()));
        EXPECT_EQ(got, a);
        zis.reset();
        // The source stands exactly at the second rectangle: nothing beyond firstLength was read
        // ahead.
        EXPECT_EQ(in.pos(), firstLength);
        zis.setUnderlying(&in, static_cast<int>(second.size()));
        got.resize(b.size());
        zis.readBytes(got.data(), static_cast<int>(got.size()));
        EXPECT_EQ(got, b);
        zis.reset();
        EXPECT_EQ(in.readU8(), 0xEE);
        // The position counts decompressed bytes and runs on across rectangles: 40000 + 5.
        EXPECT_EQ(zis.pos(), static_cast<int>(a.size() + b.size()));
    }
}

TEST_F(ZlibInStreamTest, ResetTakesTheRestOfTheRectangleOffTheSource) {
    Bytes wire = Deflate(&z, Pattern(100, 3), Z_SYNC_FLUSH);
    rdr::MemInStream in(wire.data(), static_cast<int>(wire.size()));
    rdr::ZlibInStream zis;
    zis.setUnderlying(&in, static_cast<int>(wire.size()));
    // Takes one of the 100 decompressed bytes, so reset has to dispose of the rest for the source
    // to reach the end of the rectangle.
    zis.readU8();
    zis.reset();
    EXPECT_EQ(in.pos(), static_cast<int>(wire.size()));
}

TEST_F(ZlibInStreamTest, FaultsAreErrors) {
    Bytes good = Deflate(&z, Pattern(1000, 4), Z_SYNC_FLUSH);
    Bytes corrupt = good;
    // The first byte belongs to the zlib header, so inflate refuses the data before producing any
    // output.
    corrupt[0] ^= 0xFF;
    // A rectangle padded with more compressed data than its tiles take: far
    // more output than a flush marker.
    z_stream padz{};
    deflateInit(&padz, 9);
    // Made with a stream of its own, so that it starts with a header and can be inflated alone.
    Bytes padded = Deflate(&padz, Bytes(200000, 0), Z_SYNC_FLUSH);
    deflateEnd(&padz);
    z_stream endz{};
    deflateInit(&endz, 9);
    Bytes finished = Deflate(&endz, Bytes(10, 1), Z_FINISH);
    deflateEnd(&endz);
    struct Case {
        const char* name;
        Bytes data;
        int bytesIn;
        int read;
        const char* error;
    };
    // Each case breaks one rule: a damaged header, half the compressed bytes for a full read, 11
    // bytes wanted from a finished stream of 10, and 1 byte read out of 200000.
    const Case cases[] = {
        {"corrupt data", corrupt, static_cast<int>(corrupt.size()), 10, "ZlibInStream: inflate failed"},
        {"compressed bytes used up", good, static_cast<int>(good.size()) / 2, 1000,
         "ZlibInStream: inflate failed"},
        {"the end of the zlib stream", finished, static_cast<int>(finished.size()), 11,
         "ZlibInStream: inflate failed"},
        {"data beyond the rectangle", padded, static_cast<int>(padded.size()), 1,
         "ZlibInStream: data beyond the rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.data, c.bytesIn, c.read), c.error);
    }
    // A stream that was never given a source must throw on reading.
    rdr::ZlibInStream detached;
    EXPECT_THROW(detached.readU8(), rdr::Exception);
    rdr::MemInStream in(good.data(), static_cast<int>(good.size()));
    // The size given here bounds a single item: one of 17 bytes can never fit in 16, however much
    // input there is.
    rdr::ZlibInStream small(16);
    small.setUnderlying(&in, static_cast<int>(good.size()));
    try {
        small.check(17);
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "ZlibInStream overrun: max itemSize exceeded");
    }
}

}  // namespace
