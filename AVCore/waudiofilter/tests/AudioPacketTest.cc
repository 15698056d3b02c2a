/*
 * Pins down the wire format of an audio packet, a 6-byte header followed by whole codec frames.
 * The first test fixes the byte layout by writing and rereading a header; the second runs accepted
 * and refused packets through the validity check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AVCore/waudiofilter/AudioPacket.h"

namespace {

using WAUDIOFILTER::AudioPacketCheck;

TEST(AudioPacket, HeaderIsLittleEndianWithTheCodecInTheLowNibble) {
    WAUDIOFILTER::AudioPacketHeader h;
    // 0x16 & 0x0F = 6, which is also what reading the header back must give.
    h.codecId = 0x16;  // only the low 4 bits go out
    h.duration = 40;
    h.timeStamp = 0x12345678;
    uint8_t bytes[7] = {};
    WAUDIOFILTER::WriteAudioHeader(bytes, h);
    const uint8_t want[6] = {0x06, 40, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), std::vector<uint8_t>(want, want + 6));
    WAUDIOFILTER::AudioPacketHeader back;
    ASSERT_TRUE(WAUDIOFILTER::ReadAudioHeader(bytes, 7, back));
    EXPECT_EQ(back.codecId, 6);
    EXPECT_EQ(back.duration, 40);
    EXPECT_EQ(back.timeStamp, 0x12345678u);
    // Six bytes are a header with no payload, so 7 is the shortest length accepted.
    EXPECT_FALSE(WAUDIOFILTER::ReadAudioHeader(bytes, 6, back));
    EXPECT_FALSE(WAUDIOFILTER::ReadAudioHeader(nullptr, 7, back));
}

TEST(AudioPacket, ReceivedPacketsAreCheckedAgainstTheCodecTable) {
    struct Row {
        uint8_t byte0;
        uint8_t duration;
        uint32_t payload;
        AudioPacketCheck want;
        uint32_t frames;
    };
    // For codec 6, 120 bytes are two 60-byte frames of 20 ms, so only a duration of 40 matches,
    // and 119 bytes leave a partial frame. For codec 4, 13 frames last 260 ms, which cut to a byte
    // would be 4; the last row requires that this is not taken for a match.
    const Row rows[] = {
        {6, 40, 120, AudioPacketCheck::Ok, 2},
        {0x16, 40, 120, AudioPacketCheck::Ok, 2},  // high bits ignored
        {4, 240, 12 * 20, AudioPacketCheck::Ok, 12},
        {11, 20, 61, AudioPacketCheck::Ok, 1},
        {3, 40, 120, AudioPacketCheck::UnknownCodec, 0},
        {12, 40, 120, AudioPacketCheck::UnknownCodec, 0},
        {6, 40, 119, AudioPacketCheck::PartialFrame, 0},
        {8, 20, 17, AudioPacketCheck::PartialFrame, 0},
        {6, 0, 120, AudioPacketCheck::DurationMismatch, 0},  // a zero-length flood
        {6, 20, 120, AudioPacketCheck::DurationMismatch, 0},
        {6, 200, 120, AudioPacketCheck::DurationMismatch, 0},
        {4, 4, 13 * 20, AudioPacketCheck::DurationMismatch, 0},  // 260 ms does not fit the byte
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.byte0) << "/" << int(row.duration) << "/" << row.payload);
        // The payload is all zeros, since the verdict depends on its length and not its content.
        std::vector<uint8_t> p(6 + row.payload, 0);
        p[0] = row.byte0;
        p[1] = row.duration;
        uint32_t frames = 0;
        EXPECT_EQ(WAUDIOFILTER::CheckAudioPacket(p.data(), static_cast<uint32_t>(p.size()), &frames),
                  row.want);
        EXPECT_EQ(frames, row.frames);
    }
    uint8_t header[6] = {6, 40};
    EXPECT_EQ(WAUDIOFILTER::CheckAudioPacket(header, 6), AudioPacketCheck::TooShort);
}

}  // namespace
