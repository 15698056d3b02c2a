// The encoding stage: the 7-byte frame header byte by byte, and the pacing
// and one-picture queue under fast and slow producers on virtual time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoEncProcessor.h"
#include "AVCore/WVideo/VideoEncodeLoop.h"
#include "AVCore/WVideo/VideoFrameHeader.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/WVideo/tests/EncodeTestUtil.h"
#include "tests/support/ThreadState.h"

using encodetest::Param;
using encodetest::PerSecond;
using encodetest::Sink;
using videotest::Bytes;
using videotest::I420;
using WVideo::CVideoEncodeLoop;
using WVideo::VideoFrameHeader;

namespace {

class EncodeStage : public ::testing::Test {
protected:
    // The stage opens its encoder through the codec interface, which refuses to do so before
    // initialisation.
    void SetUp() override { ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr)); }
};

TEST(FrameHeader, FieldsByteByByte) {
    struct Row {
        VideoFrameHeader h;
        uint8_t bytes[7];
    } rows[] = {
        {{3, true, 40, 30, 0x12345678u}, {0x13, 0x28, 0x1E, 0x78, 0x56, 0x34, 0x12}},
        {{3, false, 40, 30, 1u}, {0x03, 0x28, 0x1E, 0x01, 0x00, 0x00, 0x00}},
        {{6, true, 255, 1, 0xFFFFFFFFu}, {0x16, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x1F, false, 0, 0, 0}, {0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // codec id keeps its nibble
    };
    for (const Row& r : rows) {
        uint8_t out[7];
        // Byte 0 holds the codec id in its low four bits and the key flag as 0x10, so id 3 on a
        // key frame gives 0x13. Width and height follow in units of 8 pixels, 320 as 0x28, then
        // the time in four bytes, lowest first.
        r.h.Write(out);
        EXPECT_EQ(memcmp(out, r.bytes, 7), 0);
        VideoFrameHeader back;
        ASSERT_TRUE(VideoFrameHeader::Parse(r.bytes, 7, back));
        // An id of 0x1F comes back as 0x0F. Without the mask its fifth bit would land on the key
        // flag and turn a plain frame into a key frame.
        EXPECT_EQ(back.codecId, r.h.codecId & 0x0F);
        EXPECT_EQ(back.keyFrame, r.h.keyFrame);
        EXPECT_EQ(back.Width(), r.h.width8 * 8);
        EXPECT_EQ(back.Height(), r.h.height8 * 8);
        EXPECT_EQ(back.timeMs, r.h.timeMs);
    }
    VideoFrameHeader h;
    // One byte less than a header, or no data at all, is refused.
    EXPECT_FALSE(VideoFrameHeader::Parse(rows[0].bytes, 6, h));
    EXPECT_FALSE(VideoFrameHeader::Parse(nullptr, 7, h));
}

TEST_F(EncodeStage, ProcessorPutsTheHeaderBeforeTheEncodersOwnFrame) {
    uint32_t now = 0x01020304;
    // The processor stamps frames with this clock, so the test knows the time bytes in advance.
    WVideo::CVideoEncProcessor proc([&] { return now; });
    ASSERT_TRUE(proc.Create());
    Video_Code_Frame none{};
    EXPECT_FALSE(proc.Process(none)) << "no encoder yet";
    ASSERT_TRUE(proc.SetParam(I420(320, 240), Param()));

    // A second encoder with the same settings gives the bare frames to compare with.
    Video_Encoder_Param p = Param();
    // It must see the same pictures in the same order, since all but key frames depend on what was
    // encoded before.
    void* bare = VIDEO_Encode_StartCompress(p, I420(320, 240));
    ASSERT_NE(bare, nullptr);
    Bytes out(1 << 20), expect(1 << 20);
    for (int i = 0; i < 17; ++i) {
        Bytes pic = videotest::MakeMovingI420(320, 240, i);
        now += 66;
        Video_Code_Frame f{pic.data(), 115200, out.data(), 1 << 20, 0};
        ASSERT_TRUE(proc.Process(f)) << i;
        Video_Code_Frame g{pic.data(), 115200, expect.data(), 1 << 20, 0};
        ASSERT_TRUE(VIDEO_Encode_Compress(bare, g));
        // The header is the only addition; the bytes behind it must equal the bare frame.
        ASSERT_EQ(f.outLen, g.outLen + 7) << i;
        EXPECT_EQ(memcmp(out.data() + 7, expect.data(), g.outLen), 0) << i;
        EXPECT_EQ(f.keyFrame, g.keyFrame);
        uint8_t head[7] = {static_cast<uint8_t>(g.keyFrame ? 0x13 : 0x03), 0x28, 0x1E, 0, 0, 0, 0};
        // The first picture's time is 0x01020304 + 66 = 0x01020346, stored as 46 03 02 01.
        for (int k = 0; k < 4; ++k) head[3 + k] = static_cast<uint8_t>(now >> (8 * k));
        EXPECT_EQ(memcmp(out.data(), head, 7), 0) << i;
        // Seventeen pictures reach just past the second key frame, so both the first one and a
        // regular one are checked.
        if (i == 0 || i == 15) {
            EXPECT_EQ(out[0], 0x13) << "key frame at " << i;
        }
    }
    VIDEO_Encode_StopCompress(bare);

    Bytes pic = videotest::MakeMovingI420(320, 240, 0);
    // Seven bytes hold the header and nothing else.
    Video_Code_Frame tiny{pic.data(), 115200, out.data(), 7, 0};
    EXPECT_FALSE(proc.Process(tiny)) << "no room behind the header";
    // Forty bytes leave 33 for the frame, too few for a key frame or any other frame of this
    // picture.
    Video_Code_Frame small{pic.data(), 115200, out.data(), 40, 0};
    EXPECT_FALSE(proc.Process(small)) << "a frame larger than the output is dropped";
}

TEST_F(EncodeStage, ProcessorRefusesSizesTheHeaderCannotCarry) {
    WVideo::CVideoEncProcessor proc;
    // The header stores width / 8 in one byte: 2040 gives 255 and fits, 2048 gives 256 and does
    // not.
    EXPECT_FALSE(proc.SetParam(I420(2048, 16), Param()));
    EXPECT_TRUE(proc.SetParam(I420(2040, 16), Param()));
    Video_Encoder_Param vp8 = Param();
    vp8.nEncoderID = 6;
    EXPECT_FALSE(proc.SetParam(I420(320, 240), vp8)) << "no encoder for that codec";
    Video_Code_Frame f{};
    EXPECT_FALSE(proc.Process(f));
}

struct Rig {
    // Runs the loop on virtual time. The tests call RunOnce themselves, which makes the test
    // thread the encoding thread and every result repeatable.
    explicit Rig(int fps) : loop(&sink, &Sink::Callback, [this] { return now.load(); }) {
        EXPECT_TRUE(loop.Start());
        // The second argument is the key frame interval, so there is one key frame a second at any
        // rate.
        EXPECT_TRUE(loop.SetParam(I420(160, 120), Param(fps, fps)));
        loop.EnableDataCallback(true);
    }
    std::atomic<uint32_t> now{100000};
    Sink sink;
    // Declared last because it holds pointers to the sink and the clock: members are destroyed in
    // reverse order, so the loop goes before what it uses.
    CVideoEncodeLoop loop;
};

TEST_F(EncodeStage, HoldsTheTargetRateUnderAFastProducer) {
    for (int target : {15, 30}) {
        Rig rig(target);
        uint32_t start = rig.now;
        // A 60 frames/s camera; the encoder keeps up with every picture it gets.
        for (int i = 0; i < 60 * 6; ++i) {
            // Whole milliseconds from the start, not a summed step: 0, 16, 33, 50. Rounding does
            // not add up over the six seconds.
            rig.now = start + static_cast<uint32_t>(i * 1000 / 60);
            Bytes pic = videotest::MakeMovingI420(160, 120, i);
            rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
            // A wait of 0 takes the queued picture, if there is one, and returns without blocking.
            rig.loop.RunOnce(0);
        }
        std::vector<int> counts = PerSecond(rig.sink.times, start, 6);
        // Second 0 is left out because the very first picture only opens the pacing window and is
        // not encoded.
        for (int s = 1; s < 6; ++s) {
            EXPECT_GE(counts[s], target - 1) << "second " << s << " at target " << target;
            EXPECT_LE(counts[s], target + 1) << "second " << s << " at target " << target;
        }
        auto c = rig.loop.GetCounters();
        EXPECT_GT(c.droppedByRate, 0u);
        // Each frame counted as delivered has reached the callback exactly once.
        EXPECT_EQ(c.delivered, rig.sink.times.size());
        EXPECT_GE(rig.sink.keys, 5) << "key frames every second come from the encoder itself";
    }
}

TEST_F(EncodeStage, PassesEveryFrameOfASlowProducer) {
    Rig rig(15);
    uint32_t start = rig.now;
    for (int i = 0; i < 10 * 8; ++i) {  // 10 frames/s for 8 s
        rig.now = start + static_cast<uint32_t>(i * 100);
        Bytes pic = videotest::MakeMovingI420(160, 120, i);
        rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
        rig.loop.RunOnce(0);
    }
    // 80 pictures are offered and one opens the pacing window. At 100 ms apart the rest stay below
    // the target rate, so none is dropped.
    EXPECT_EQ(rig.sink.times.size(), 79u) << "all but the very first picture";
    std::vector<int> counts = PerSecond(rig.sink.times, start, 8);
    for (int s = 1; s < 8; ++s) EXPECT_EQ(counts[s], 10) << s;
}

TEST_F(EncodeStage, APictureArrivingWhileOneWaitsIsDropped) {
    Rig rig(30);
    uint32_t start = rig.now;
    // The encoder runs only after every third picture: the queue holds one.
    int produced = 0;
    for (int i = 0; i < 90; ++i) {
        // 34 ms is just over the 33.3 ms of 30 frames/s, so the pacing lets these through and the
        // losses come from the full queue.
        rig.now = start + static_cast<uint32_t>(i * 34);
        Bytes pic = videotest::MakeMovingI420(160, 120, i);
        rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
        ++produced;
        // Runs after pictures 2, 5, 8 and so on up to 89, 30 times in all, and each run finds one
        // picture: hence exactly 30 delivered.
        if (i % 3 == 2) rig.loop.RunOnce(0);
    }
    auto c = rig.loop.GetCounters();
    // Of every three pictures one is queued and two find it waiting. The first group loses one to
    // the pacing start, which leaves at most 59.
    EXPECT_GT(c.droppedBusy, 40u);
    EXPECT_EQ(c.delivered, 30u);
    EXPECT_EQ(c.queued, c.delivered);
}

TEST_F(EncodeStage, PicturesOfAnotherSizeAreDiscardedAndCallbackOffQueuesNothing) {
    Rig rig(30);
    uint32_t start = rig.now;
    Bytes pic = videotest::MakeMovingI420(160, 120, 0);
    for (int i = 0; i < 20; ++i) {
        rig.now = start + static_cast<uint32_t>(i * 40);
        // 28798 bytes where a 160 x 120 picture has 28800. The loop discards it and counts it
        // instead of handing it to the encoder.
        rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size() - 2));
        rig.loop.RunOnce(0);
    }
    EXPECT_EQ(rig.sink.times.size(), 0u);
    EXPECT_GT(rig.loop.GetCounters().discardedSize, 10u);

    rig.loop.EnableDataCallback(false);
    // The comparison is made against this snapshot, as the counters keep what the first half
    // added.
    auto before = rig.loop.GetCounters();
    for (int i = 20; i < 40; ++i) {
        rig.now = start + static_cast<uint32_t>(i * 40);
        rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
        rig.loop.RunOnce(0);
    }
    auto after = rig.loop.GetCounters();
    EXPECT_EQ(after.queued, before.queued);
    EXPECT_EQ(after.droppedByRate, before.droppedByRate) << "not even paced";
    EXPECT_EQ(rig.sink.times.size(), 0u);
}

TEST_F(EncodeStage, APictureQueuedBeforeStopIsNotEncodedAfterARestart) {
    Rig rig(30);
    uint32_t start = rig.now;
    Bytes pic = videotest::MakeMovingI420(160, 120, 0);
    for (int i = 0; i < 2; ++i) {  // the first starts the pacing window, the second waits
        rig.now = start + static_cast<uint32_t>(i * 40);
        rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
    }
    // Makes sure that a picture really is waiting; otherwise the rest would prove nothing.
    ASSERT_EQ(rig.loop.GetCounters().queued, 1u);
    rig.loop.Stop();
    ASSERT_TRUE(rig.loop.Start());
    ASSERT_TRUE(rig.loop.SetParam(I420(160, 120), Param(30, 30)));
    // True although there was nothing to encode: false is kept for a stopped loop.
    EXPECT_TRUE(rig.loop.RunOnce(0));
    EXPECT_EQ(rig.sink.times.size(), 0u);
    EXPECT_EQ(rig.loop.GetCounters().discardedSize, 0u) << "dropped at the restart, not taken";

    // Taken at once: the restart does not cost another first picture.
    rig.now = start + 80;
    rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
    EXPECT_TRUE(rig.loop.RunOnce(0));
    EXPECT_EQ(rig.sink.times.size(), 1u) << "the queue works again";
}

TEST_F(EncodeStage, ANewParameterSetStartsWithAKeyFrameAndStopEndsTheLoop) {
    Rig rig(15);
    uint32_t start = rig.now;
    // The picture index runs on from one call to the next, so virtual time never steps back. 70 ms
    // is slower than 15 frames/s, and the pacing drops none after the first.
    auto feed = [&](int from, int to, int w, int h) {
        for (int i = from; i < to; ++i) {
            rig.now = start + static_cast<uint32_t>(i * 70);
            Bytes pic = videotest::MakeMovingI420(w, h, i);
            rig.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
            rig.loop.RunOnce(0);
        }
    };
    feed(0, 10, 160, 120);
    int keysBefore = rig.sink.keys;
    ASSERT_TRUE(rig.loop.SetParam(I420(320, 240), Param(15, 15)));
    size_t delivered = rig.sink.times.size();
    feed(10, 12, 320, 240);
    ASSERT_GT(rig.sink.times.size(), delivered);
    // Ten pictures do not reach the regular interval of 15, and two more after the change cannot
    // either, so the one additional key frame comes from the new parameters.
    EXPECT_EQ(rig.sink.keys, keysBefore + 1);

    // A waiting RunOnce returns at once when stopped. A run of its own, so
    // that the waiter is its one encoding thread.
    Rig stopped(15);
    // Stays 0 until the thread has stored its own id.
    std::atomic<pid_t> tid{0};
    std::thread waiter([&] {
        tid = gettid();
        // A wait that merely times out returns true and starts over; only a stopped loop ends it.
        while (stopped.loop.RunOnce(10000)) {
        }
    });
    // Stop is called once the thread is seen sleeping, so that it has to wake a real waiter and
    // not just be noticed at the next call.
    EXPECT_TRUE(qvtest::Asleep(tid)) << "the waiter never waited";
    stopped.loop.Stop();
    // Would hang if Stop did not reach the waiter. The join also has to come before the thread
    // object and the rig leave scope.
    waiter.join();
    EXPECT_FALSE(stopped.loop.RunOnce(0));
    Bytes pic = videotest::MakeMovingI420(320, 240, 0);
    stopped.loop.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));  // ignored after Stop
}

}  // namespace
