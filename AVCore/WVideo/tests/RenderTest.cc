// The remote renders: pacing on a test clock, the bounded queue, decoding
// and drawing into a recording view, and the operations around them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/WVideo/VideoEncProcessor.h"
#include "AVCore/WVideo/VideoRenderManager.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/WVideo/WVideoRender.h"
#include "AVCore/avqostransfer/QosClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"

namespace WVideo {
namespace {

using namespace std::chrono_literals;
using videotest::Bytes;

// A sample of `length` bytes: the 7-byte header with this time and key
// flag, then filler.
Bytes Sample(uint32_t timeMs, bool key, uint32_t length = 100, uint8_t w8 = 40, uint8_t h8 = 30) {
    // The length must be at least 7, because the header bytes are written without a check. The
    // filler is no real stream, so these samples suit tests of queueing and timing, not of
    // decoding.
    Bytes s(length, 0xAB);
    s[0] = static_cast<uint8_t>(3 | (key ? 0x10 : 0));
    // Width and height are carried in units of eight pixels, so the defaults 40 and 30 stand for
    // 320 x 240. The time that follows is stored low byte first.
    s[1] = w8;
    s[2] = h8;
    for (int i = 0; i < 4; ++i) s[3 + i] = static_cast<uint8_t>(timeMs >> (8 * i));
    return s;
}

// Atomic because a test below calls GetBuffer from a second thread, which may read the time while
// the test's own thread is running.
std::atomic<uint32_t> g_now{50000};
uint32_t TestNow() {
    return g_now.load();
}

class PacingTest : public testing::Test {
protected:
    // Tests move g_now forward, so it is put back before each one. TearDown takes the tick source
    // out again so that it doesn't stay installed for later tests that run on the real clock.
    void SetUp() override {
        g_now = 50000;
        AVQOS_TRANSFER::QosSetTickSource(&TestNow);
    }
    void TearDown() override { AVQOS_TRANSFER::QosSetTickSource(nullptr); }
    // Declared before the buffer that points to it: members are destroyed in reverse order, so the
    // pool outlives the buffer.
    SamplePool pool{5};
    CVideoRenderBuffer buffer{&pool, &TestNow};
};

TEST_F(PacingTest, PlaysABacklogFasterInProportionToItsLength) {
    struct Row {
        // Up to 1000 ms of backlog plays at 1.0, and beyond that the rate is the span in seconds.
        // The wait is capped at 1000 ms: 1500 / 1.5 and 3000 / 3.0 both give 1000, while 999 stays
        // 999.
        uint32_t span;
        double rate;
    } rows[] = {{1500, 1.5}, {999, 1.0}, {1000, 1.0}, {3000, 3.0}};
    for (const Row& r : rows) {
        // A buffer of its own for each row, so that no play clock or rate carries over from the
        // row before.
        CVideoRenderBuffer b(&pool, &TestNow);
        ASSERT_TRUE(b.Write(Sample(10000, true).data(), 100));
        ASSERT_TRUE(b.Write(Sample(10000 + r.span, false).data(), 100));
        uint32_t wait = 10;
        ZARIVUVE::WFlexBuffer* first = b.GetBuffer(wait);
        ASSERT_NE(first, nullptr);
        // A sample from GetBuffer belongs to the caller, who has to give it back to the pool.
        pool.Free(first);
        EXPECT_DOUBLE_EQ(b.PlayRate(), r.rate) << r.span;
        // The next sample is due after span / rate.
        EXPECT_EQ(wait, std::min<uint32_t>(1000, static_cast<uint32_t>(r.span / r.rate))) << r.span;
    }
}

TEST_F(PacingTest, HandsOutSamplesAsThePlayClockReachesThem) {
    // No sender clock: the queue's oldest time stamp starts the local clock.
    ASSERT_TRUE(buffer.Write(Sample(20000, true).data(), 100));
    ASSERT_TRUE(buffer.Write(Sample(20100, false).data(), 100));
    ASSERT_TRUE(buffer.Write(Sample(20200, false).data(), 100));
    uint32_t wait = 10;
    ZARIVUVE::WFlexBuffer* s = buffer.GetBuffer(wait);
    ASSERT_NE(s, nullptr);
    pool.Free(s);
    // Only 200 ms are queued, so the rate is 1.0 and stream time runs level with the test clock:
    // 20100 - 20000 leaves 100 ms.
    EXPECT_EQ(wait, 100u);
    // 50 ms later the second is not due yet: wait the rest.
    g_now += 50;
    EXPECT_EQ(buffer.GetBuffer(wait), nullptr);
    EXPECT_EQ(wait, 50u);
    g_now += 50;
    s = buffer.GetBuffer(wait);
    ASSERT_NE(s, nullptr);
    pool.Free(s);
    g_now += 100;
    s = buffer.GetBuffer(wait);
    ASSERT_NE(s, nullptr);
    pool.Free(s);
    EXPECT_EQ(wait, 10u) << "an empty queue is looked at again in 10 ms";
    EXPECT_EQ(buffer.GetBuffer(wait), nullptr);
}

// A sender clock that says what the test wants.
class FixedClock : public IPlaySyncTime {
public:
    HRESULT SetTimeStamp(uint32_t t) override {
        stamp = t;
        return 0;
    }
    uint32_t GetTimeStamp() override { return stamp; }
    HRESULT SetPlayRate(double) override { return 0; }
    double GetPlayRate() override { return 1.0; }
    uint32_t GetLastSyncTime() override { return last; }
    HRESULT ResetTimeStamp() override { return 0; }
    // stamp is the sender's play time, while last is the local tick of the latest sync. Setting a
    // stamp leaves last alone, so each test chooses the age of the clock separately.
    uint32_t stamp = 0, last = 0;
};

TEST_F(PacingTest, FollowsAFreshSenderClockAndIgnoresAStaleOne) {
    FixedClock sender;
    sender.stamp = 30500;
    // The reading is used as it stands: the 100 ms since the last sync are not added to 30500, or
    // the wait checked below would be 400.
    sender.last = g_now - 100;  // fresh
    buffer.SetSyncTime(&sender);
    ASSERT_TRUE(buffer.Write(Sample(30000, true).data(), 100));
    ASSERT_TRUE(buffer.Write(Sample(31000, false).data(), 100));
    uint32_t wait = 10;
    ZARIVUVE::WFlexBuffer* s = buffer.GetBuffer(wait);
    ASSERT_NE(s, nullptr) << "the sender is already past the first sample";
    pool.Free(s);
    // The second is 500 ms ahead of the sender's 30500, at rate 1.0.
    EXPECT_EQ(wait, 500u);

    CVideoRenderBuffer other(&pool, &TestNow);
    FixedClock stale;
    stale.stamp = 90000;
    // 2500 ms without a sync is old enough for the clock to be passed over.
    stale.last = g_now - 2500;
    other.SetSyncTime(&stale);
    ASSERT_TRUE(other.Write(Sample(40000, true).data(), 100));
    s = other.GetBuffer(wait);
    ASSERT_NE(s, nullptr) << "a stale sender clock is replaced by the queue's own time";
    pool.Free(s);
}

// A sender clock whose reading stops half-way until the test lets it go,
// then reads its own fields, as the real clock goes on to its mutex.
class HeldClock : public IPlaySyncTime {
public:
    HRESULT SetTimeStamp(uint32_t) override { return 0; }
    uint32_t GetTimeStamp() override { return stamp; }
    HRESULT SetPlayRate(double) override { return 0; }
    double GetPlayRate() override { return 1.0; }
    uint32_t GetLastSyncTime() override {
        std::unique_lock<std::mutex> lock(*mutex);
        *entered = true;
        cond->notify_all();
        // Waiting gives up the mutex, so the test can set released meanwhile. The read of last
        // afterwards touches the clock object again, which would be freed memory if the owner had
        // been let through early.
        cond->wait(lock, [&] { return *released; });
        return last;
    }
    HRESULT ResetTimeStamp() override { return 0; }
    uint32_t stamp = 0, last = 0;
    // Outside the clock: they outlive it.
    std::mutex* mutex = nullptr;
    std::condition_variable* cond = nullptr;
    bool* entered = nullptr;
    bool* released = nullptr;
};

TEST_F(PacingTest, ReplacingTheSenderClockWaitsForAReadingUnderWay) {
    std::mutex mutex;
    std::condition_variable cond;
    bool entered = false, released = false, detached = false;
    auto sender = std::make_unique<HeldClock>();
    sender->stamp = 30500;
    sender->last = g_now - 100;
    sender->mutex = &mutex;
    sender->cond = &cond;
    sender->entered = &entered;
    sender->released = &released;
    buffer.SetSyncTime(sender.get());
    ASSERT_TRUE(buffer.Write(Sample(30000, true).data(), 100));

    std::thread render([&] {
        uint32_t wait = 10;
        if (ZARIVUVE::WFlexBuffer* s = buffer.GetBuffer(wait)) pool.Free(s);
    });
    {
        // The owner's thread may start only once the reading is known to be under way. Otherwise
        // the detach could come first and the test would show nothing.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cond.wait_for(lock, 10s, [&] { return entered; }));
    }
    // The owner detaches the clock and frees it at once, as the media
    // transport does when the room is left.
    std::thread owner([&] {
        // This call has to block until the reading ends, because the next line destroys the clock.
        buffer.SetSyncTime(nullptr);
        sender.reset();
        std::lock_guard<std::mutex> lock(mutex);
        detached = true;
        cond.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for returns the predicate's value, so false after 300 ms means the owner is still
        // held inside SetSyncTime.
        EXPECT_FALSE(cond.wait_for(lock, 300ms, [&] { return detached; }))
            << "the clock was detached while the render's thread was still reading it";
        // Must happen before the joins: the render's thread waits for this flag and the owner
        // waits for the render's thread.
        released = true;
        cond.notify_all();
    }
    render.join();
    owner.join();
    EXPECT_TRUE(detached);
}

TEST_F(PacingTest, AHeadFarFromThePlayPositionResetsTheClockToTheQueue) {
    ASSERT_TRUE(buffer.Write(Sample(10000, true).data(), 100));
    uint32_t wait = 10;
    ZARIVUVE::WFlexBuffer* s = buffer.GetBuffer(wait);
    ASSERT_NE(s, nullptr);
    pool.Free(s);
    // The sender restarted its clock: the next sample lies 60 s back.
    ASSERT_TRUE(buffer.Write(Sample(70000, true).data(), 100));
    // Play time alone would bring the position only to about 10020, leaving the sample at 70000
    // nearly a minute away. It can come out now only through a reset.
    g_now += 20;
    s = buffer.GetBuffer(wait);
    ASSERT_NE(s, nullptr) << "reset to the queue's time, the sample is due at once";
    pool.Free(s);
}

TEST_F(PacingTest, AKeyFrameAfterTwoSecondsQueuedEmptiesTheQueueFirst) {
    ASSERT_TRUE(buffer.Write(Sample(10000, true).data(), 100));
    // Twenty delta samples after the first key frame make 21, and together they span exactly 2000
    // ms.
    for (uint32_t t = 10100; t <= 12000; t += 100) ASSERT_TRUE(buffer.Write(Sample(t, false).data(), 100));
    EXPECT_EQ(buffer.Count(), 21u);
    // A key frame decodes without the samples before it, so the backlog can be dropped whole. The
    // flush comes before the insert, which leaves just this sample.
    ASSERT_TRUE(buffer.Write(Sample(12100, true).data(), 100));
    EXPECT_EQ(buffer.Count(), 1u);
}

TEST_F(PacingTest, TheQueueIsBoundedAndResumesAtAKeyFrame) {
    // More samples than the bound, all within two seconds so no flush helps.
    const uint32_t n = CVideoRenderBuffer::kMaxSamples + 40;
    // Only sample 100 carries the key flag, so that is the one place where the queue can resume
    // after passing its bound. The result of Write is not checked, since it may refuse samples on
    // the way.
    for (uint32_t i = 0; i < n; ++i) buffer.Write(Sample(10000 + i, i == 100).data(), 100);
    EXPECT_LE(buffer.Count(), CVideoRenderBuffer::kMaxSamples);
    uint32_t wait = 10;
    ZARIVUVE::WFlexBuffer* head = buffer.GetBuffer(wait);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->GetPtr()[0] & 0x10) << "the queue goes on from a key frame";
    pool.Free(head);
    // Bytes too: a few large samples.
    CVideoRenderBuffer big(&pool, &TestNow);
    // Six samples of 4 MiB reach the byte bound long before the sample bound. All are key frames
    // here, so the queue can resume at whichever is left.
    const uint32_t large = 4u << 20;
    for (uint32_t i = 0; i < 6; ++i) big.Write(Sample(20000 + i, true, large).data(), large);
    EXPECT_LE(big.Bytes(), CVideoRenderBuffer::kMaxBytes);
    // Without a key frame left, samples are refused until one comes.
    CVideoRenderBuffer lost(&pool, &TestNow);
    // Here only the first sample is a key frame. Once the byte bound forces it out, the deltas
    // behind it have nothing to build on, so the next small delta is refused although there is
    // room for it.
    lost.Write(Sample(1000, true, large).data(), large);
    for (uint32_t i = 1; i < 6; ++i) lost.Write(Sample(1000 + i, false, large).data(), large);
    EXPECT_FALSE(lost.Write(Sample(2000, false).data(), 100));
    EXPECT_TRUE(lost.Write(Sample(2001, true).data(), 100));
}

// ---------------------------------------------------------------------------

// Frames of the encoder with the system's header, from I420 pictures.
class Encoder {
public:
    Encoder(int w, int h) : m_format(videotest::I420(w, h)) {
        WVideo_Initialize(nullptr, nullptr);
        EXPECT_TRUE(m_encoder.Create());
        Video_Encoder_Param p{3, 1, 15, 80, 100, 512000, 30};
        EXPECT_TRUE(m_encoder.SetParam(m_format, p));
    }
    Bytes Encode(Bytes picture) {
        // Process writes into this 1 MiB buffer and reports the used length in outLen, to which
        // the result is then cut.
        Bytes out(1 << 20);
        Video_Code_Frame f{picture.data(), static_cast<uint32_t>(picture.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        EXPECT_TRUE(m_encoder.Process(f));
        out.resize(f.outLen);
        return out;
    }
    // The index picks the picture, not the kind of frame. An encoder's first output is a key frame
    // and its next one a delta, as the first decoding test asserts, so calls must follow stream
    // order.
    Bytes Moving(int i) { return Encode(videotest::MakeMovingI420(m_format.biWidth, m_format.biHeight, i)); }

private:
    tagBITMAPINFOHEADER m_format;
    CVideoEncProcessor m_encoder;
};

Bytes SolidI420(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
    // I420 holds a full Y plane and then U and V at a quarter of its size each: 64 x 48 takes 3072
    // + 768 + 768 bytes. Width and height must be even.
    Bytes p(size_t(w) * h * 3 / 2);
    std::fill(p.begin(), p.begin() + w * h, y);
    std::fill(p.begin() + w * h, p.begin() + w * h * 5 / 4, u);
    std::fill(p.begin() + w * h * 5 / 4, p.end(), v);
    return p;
}

struct Notes {
    // Static because the notification takes a plain function pointer; the object comes back
    // through the user data.
    static int8_t Proc(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t, uint64_t ctx) {
        auto* n = reinterpret_cast<Notes*>(ctx);
        // 77 is the number Record sets, so other messages and other events leave the list
        // untouched.
        if (msg == 77 && wParam == VIDEORENDER_EVENT_STATE_CHANGED)
            n->ids.push_back(static_cast<uint32_t>(lParam));
        return 1;
    }
    WBASE_NOTIFY Record() {
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &Proc;
        n.dwNotifyMsg = 77;
        // The object's own address goes into the notification, so it must neither move nor be
        // destroyed while a render can still notify it.
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
    std::vector<uint32_t> ids;
};

class RenderDecodeTest : public testing::Test {
protected:
    void SetUp() override {
        // Some tests never call StartRender, which otherwise supplies the pool, so it is set here
        // for all of them.
        render.SetPool(&pool);
        WVideo_Initialize(nullptr, nullptr);
    }
    SamplePool pool{5};
    CVideoRenderDec render;
};

TEST_F(RenderDecodeTest, OnlyKeyFramesOpenTheDecoderAndOnlyForANewCodecOrSize) {
    platform::videoview::RecordingView view;
    Notes notes;
    // Not started: the test plays the render's thread.
    render.StartRender(1, view.Handle(), notes.Record(), &pool);
    // Starting hands over the notes, and they go on receiving events after the stop, as the count
    // of ids below shows. With the thread gone, the test can call RealDraw itself without two
    // threads drawing.
    render.StopRender();
    render.Renderer().Init(view.Handle(), false);
    Encoder enc(320, 240);
    Bytes key = enc.Moving(0), delta = enc.Moving(1);
    ASSERT_TRUE(key[0] & 0x10);
    ASSERT_FALSE(delta[0] & 0x10);
    // A delta frame needs a decoded predecessor, and there is none yet, so it must neither open a
    // decoder nor count as decoded.
    render.RealDraw(delta.data(), static_cast<uint32_t>(delta.size()));
    EXPECT_EQ(render.DecoderOpens(), 0u) << "a first frame that is not a key frame is dropped";
    render.RealDraw(key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(render.DecoderOpens(), 1u);
    // Opening the decoder is what sends the state change, so the number of notes keeps step with
    // the number of opens.
    EXPECT_EQ(notes.ids.size(), 1u);
    render.RealDraw(delta.data(), static_cast<uint32_t>(delta.size()));
    render.RealDraw(key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(render.DecoderOpens(), 1u) << "the same codec and size keep the decoder";
    // Key, delta and key again are counted; the delta dropped at the start is not.
    EXPECT_EQ(render.FramesDecoded(), 3u);
    VideoRender_State st{};
    render.GetState(&st);
    EXPECT_EQ(st.nEncoderID, 3u);
    EXPECT_EQ(st.dwWidth, 320u);
    EXPECT_EQ(st.dwHeight, 240u);
    // A header without a size is dropped.
    Bytes bad = key;
    // Byte 1 is the width in units of eight, so zero leaves no picture to open a decoder for. The
    // open decoder must survive this, too.
    bad[1] = 0;
    render.RealDraw(bad.data(), static_cast<uint32_t>(bad.size()));
    EXPECT_EQ(render.FramesDecoded(), 3u);
    // A new size in a key frame reopens.
    Encoder other(160, 120);
    Bytes small = other.Moving(0);
    render.RealDraw(small.data(), static_cast<uint32_t>(small.size()));
    EXPECT_EQ(render.DecoderOpens(), 2u);
    EXPECT_EQ(notes.ids.size(), 2u);
}

// A render whose thread drew and was stopped is driven by hand again: the
// stopped thread no longer owns the drawing.
TEST_F(RenderDecodeTest, ARenderStoppedAfterItsThreadDrewCanBeDrivenByHand) {
    platform::videoview::RecordingView view;
    Notes notes;
    Encoder enc(160, 120);
    Bytes key = enc.Moving(0);
    ASSERT_TRUE(render.StartRender(1, view.Handle(), notes.Record(), &pool));
    ASSERT_TRUE(render.Write(key.data(), static_cast<uint32_t>(key.size())));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The thread draws in its own time, so the test polls, with a limit that turns a hang into a
    // failure.
    while (render.FramesDecoded() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(render.FramesDecoded(), 1u) << "the render's thread drew the key frame";
    // The thread must have ended before RealDraw is called below, so that just one thread uses the
    // decoder and the drawing.
    render.StopRender();
    render.Renderer().Init(view.Handle(), false);
    // The same key frame can be drawn again because it needs no earlier frame. The count runs on
    // over the stop, from 1 to 2.
    render.RealDraw(key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(render.FramesDecoded(), 2u);
}

TEST_F(RenderDecodeTest, AStreamLargerThanItsHeaderSaysIsNeverWrittenPastThePicture) {
    platform::videoview::RecordingView view;
    render.Renderer().Init(view.Handle(), false);
    Encoder enc(320, 240);
    Bytes key = enc.Moving(0);
    // The header claims 160 x 120; the stream inside is 320 x 240.
    key[1] = 160 / 8;
    // The header now gives 20 and 15 units, a quarter of the pixels in the stream. The decoder
    // opens for the claimed size, but the larger picture that comes out is refused and not
    // counted.
    key[2] = 120 / 8;
    render.RealDraw(key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(render.DecoderOpens(), 1u);
    EXPECT_EQ(render.FramesDecoded(), 0u);
}

TEST_F(RenderDecodeTest, APureRedFrameIsRedOnScreenTopRowFirst) {
    platform::videoview::RecordingView view(320, 240);
    render.Renderer().Init(view.Handle(), false);
    Encoder enc(64, 48);
    // BT.601 limited range: pure red is Y 81, U 90, V 240; the top half
    // blue (Y 41, U 240, V 110).
    Bytes picture = SolidI420(64, 48, 81, 90, 240);
    // Only the first 24 of 48 luma rows change. The chroma planes have half the width and height,
    // so the same area there is 12 rows of 32 samples, starting at byte 3072 for U and 3840 for V.
    std::fill(picture.begin(), picture.begin() + 64 * 24, 41);
    std::fill(picture.begin() + 64 * 48, picture.begin() + 64 * 48 + 32 * 12, 240);
    std::fill(picture.begin() + 64 * 48 * 5 / 4, picture.begin() + 64 * 48 * 5 / 4 + 32 * 12, 110);
    Bytes key = enc.Encode(picture);
    render.RealDraw(key.data(), static_cast<uint32_t>(key.size()));
    // RealDraw doesn't paint by itself: painting happens on this thread when its run loop turns,
    // so the loop must run before the view is examined.
    platform::runloop::runUntilIdle();
    ASSERT_EQ(view.PaintCount(), 1u);
    auto shown = view.LastPicture();
    ASSERT_EQ(shown->width, 64);
    // Four bytes a pixel and rows of 64 pixels without padding. The sampled rows 5 and 40 lie well
    // away from the colour edge at row 24, and the limits leave room for coding loss.
    auto at = [&](int x, int y) { return &shown->pixels[(size_t(y) * 64 + x) * 4]; };
    // Memory order blue, green, red.
    EXPECT_LT(at(32, 40)[0], 40);
    EXPECT_LT(at(32, 40)[1], 40);
    EXPECT_GT(at(32, 40)[2], 215) << "the bottom is red";
    EXPECT_GT(at(32, 5)[0], 215) << "the top row is drawn first: blue";
    EXPECT_LT(at(32, 5)[2], 40);
    EXPECT_EQ(view.PaintThread(), std::this_thread::get_id());
}

TEST_F(RenderDecodeTest, KeepsTheLastKeyFrameForReadLastFrame) {
    platform::videoview::RecordingView view;
    render.Renderer().Init(view.Handle(), false);
    // Not zero, so the check below proves that the call wrote the size.
    uint32_t size = 123;
    EXPECT_FALSE(render.ReadLastFrame(nullptr, &size));
    EXPECT_EQ(size, 0u) << "before any key frame";
    Encoder enc(160, 120);
    Bytes key = enc.Moving(0);
    render.RealDraw(key.data(), static_cast<uint32_t>(key.size()));
    Bytes out(key.size() - 1);
    size = static_cast<uint32_t>(out.size());
    // The size goes in as the room in the buffer and comes out as the length of the frame. After
    // this failure it already holds the right value for the second call.
    EXPECT_FALSE(render.ReadLastFrame(out.data(), &size));
    EXPECT_EQ(size, key.size()) << "one byte short: the size needed";
    out.resize(key.size());
    EXPECT_TRUE(render.ReadLastFrame(out.data(), &size));
    // The kept frame is the whole sample as received, header included, not just the stream inside.
    EXPECT_EQ(out, key);
    // The picture can be saved as a bitmap file that ffprobe reads.
    videotest::TempDir dir;
    const std::string path = dir.file("shot.bmp");
    // Widening character by character is enough for a path in plain ASCII.
    std::wstring wide(path.begin(), path.end());
    EXPECT_TRUE(render.SavePicture(wide.c_str()));
    // Without the tool this part is skipped, and only the success of SavePicture has been checked.
    if (videotest::HaveTool("ffprobe")) {
        std::string probe;
        ASSERT_EQ(
            videotest::RunCommand(
                "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + path, &probe),
            0);
        // The comparison stops at the first line end, whichever kind the tool prints.
        EXPECT_EQ(probe.substr(0, probe.find_first_of("\r\n")), "bmp,160,120");
    }
    EXPECT_FALSE(render.SavePicture(nullptr));
}

// ---------------------------------------------------------------------------

class RenderManagerTest : public testing::Test {
protected:
    void SetUp() override { WVideo_Initialize(nullptr, nullptr); }
};

TEST_F(RenderManagerTest, AnswersEveryOperationForKnownAndUnknownRenders) {
    void* m = WVideo_Render_CreateManager();
    ASSERT_NE(m, nullptr);
    platform::videoview::RecordingView view(352, 288);
    Notes notes;
    const uint32_t first = WVideo_Render_AddRender(m, view.Handle(), notes.Record());
    EXPECT_EQ(first, 1u);
    EXPECT_TRUE(WVideo_Render_RemoveRender(m, first));
    const uint32_t second = WVideo_Render_AddRender(m, view.Handle(), notes.Record());
    EXPECT_EQ(second, 2u) << "ids are never reused";
    EXPECT_EQ(WVideo_Render_GetCount(m), 1u);
    EXPECT_TRUE(WVideo_Render_RemoveRender(m, 99)) << "removing an unknown render succeeds";

    // A rectangle without any area, so the size read back below can't have come from it.
    tagRECT r{10, 10, 10, 10};
    EXPECT_TRUE(WVideo_Render_SetRenderPos(m, second, r));
    EXPECT_FALSE(WVideo_Render_SetRenderPos(m, 99, r));
    tagRECT got{};
    EXPECT_TRUE(WVideo_Render_GetRenderPos(m, second, &got));
    EXPECT_EQ(got.right, 352) << "the view's own size";
    EXPECT_EQ(got.bottom, 288);
    // Filled with ones so that the zeros below prove the state was written for a render that has
    // decoded nothing.
    VideoRender_State st{1, 1, 1, 1, 1};
    EXPECT_TRUE(WVideo_Render_GetState(m, second, &st));
    EXPECT_EQ(st.nEncoderID, 0u);
    EXPECT_EQ(st.dwWidth, 0u);
    EXPECT_FALSE(WVideo_Render_GetState(m, 99, &st));
    // Exactly a header with no stream behind it. A known render refuses it with -1, while an
    // unknown render gives 0, so the two failures can be told apart.
    const Bytes tiny(7, 0);
    EXPECT_EQ(WVideo_Render_Write(m, second, tiny.data(), 7), -1) << "a 7-byte sample is refused";
    EXPECT_EQ(WVideo_Render_Write(m, 99, tiny.data(), 7), 0);
    EXPECT_FALSE(WVideo_Render_SavePicture(m, second, L"/nonexistent/x.bmp")) << "nothing to save yet";
    EXPECT_TRUE(WVideo_Render_Show(m, second, false));
    EXPECT_FALSE(WVideo_Render_Show(m, 99, false));
    EXPECT_TRUE(WVideo_Render_OnDraw(m, second));
    EXPECT_TRUE(WVideo_Render_SetDisplayMode(m, second, 2));
    EXPECT_TRUE(WVideo_Render_ShowText(m, second, L"x"));
    // The second render is still present here, so destroying the manager has to deal with it as
    // well.
    WVideo_Render_DestroyManager(m);
    // A null handle answers nothing.
    EXPECT_EQ(WVideo_Render_AddRender(nullptr, view.Handle(), notes.Record()), 0u);
    EXPECT_FALSE(WVideo_Render_RemoveRender(nullptr, 1));
}

TEST_F(RenderManagerTest, RemovingARenderDoesNotWaitForItsSleepingThread) {
    void* m = WVideo_Render_CreateManager();
    platform::videoview::RecordingView view;
    Notes notes;
    const uint32_t id = WVideo_Render_AddRender(m, view.Handle(), notes.Record());
    // Two samples a second apart: the thread sleeps up to a second for the second.
    const uint32_t now = ZARIVUVE::timeGetTime();
    // These times come from the real clock, since the render's own thread does the pacing in this
    // test.
    Bytes a = Sample(now, true), b = Sample(now + 900, false);
    WVideo_Render_Write(m, id, a.data(), static_cast<uint32_t>(a.size()));
    WVideo_Render_Write(m, id, b.data(), static_cast<uint32_t>(b.size()));
    // Gives the thread time to take the first sample and fall asleep over the second.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WVideo_Render_RemoveRender(m, id));
    const auto took = std::chrono::steady_clock::now() - start;
    // About 800 ms of the sleep remain at the removal, so finishing within 300 ms means the thread
    // was woken rather than waited for.
    EXPECT_LT(took, 300ms);
    WVideo_Render_DestroyManager(m);
}

TEST_F(RenderManagerTest, DecodesAndDrawsReceivedFramesOnItsThread) {
    void* m = WVideo_Render_CreateManager();
    platform::videoview::RecordingView view;
    Notes notes;
    const uint32_t id = WVideo_Render_AddRender(m, view.Handle(), notes.Record());
    Encoder enc(160, 120);
    for (int i = 0; i < 10; ++i) {
        Bytes f = enc.Moving(i);
        EXPECT_EQ(WVideo_Render_Write(m, id, f.data(), static_cast<uint32_t>(f.size())), 1);
    }
    // The encoder's header times are 'now', so all are due at once.
    auto* mgr = static_cast<CWVideoRenderManager*>(m);
    auto decoded = [&] {
        uint32_t n = 0;
        // n stays 0 if the render isn't found, so the wait below would then run into its limit
        // instead of succeeding.
        mgr->WithRender(id, [&](CVideoRenderDec& r) { n = r.FramesDecoded(); });
        return n;
    };
    // Painting needs this thread's run loop, so the test has to turn the loop while it waits;
    // merely sleeping would leave the paint count at zero.
    platform::runloop::runUntil([&] { return decoded() == 10u && view.PaintCount() > 0; }, 5s);
    platform::runloop::runUntilIdle();
    EXPECT_EQ(decoded(), 10u);
    // The number of paints is not tied to the number of frames, so one is enough.
    EXPECT_GT(view.PaintCount(), 0u);
    Bytes last(1 << 20);
    uint32_t size = static_cast<uint32_t>(last.size());
    EXPECT_TRUE(WVideo_Render_ReadLastFrame(m, id, last.data(), &size));
    WVideo_Render_DestroyManager(m);
}

}  // namespace
}  // namespace WVideo
