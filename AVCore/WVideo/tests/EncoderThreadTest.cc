// The encoding thread: it encodes on a thread of its own, paces its producer
// to the target rate (on virtual time exactly, on the real clock within
// generous bounds), and stops promptly and cleanly.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/WVideo/VideoEncoderThread.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/WVideo/tests/EncodeTestUtil.h"
#include "framecore/zarivuve/WTime.h"

using encodetest::Param;
using encodetest::PerSecond;
using encodetest::Sink;
using videotest::Bytes;
using videotest::I420;
using WVideo::CVideoEncoderThread;

namespace {

class EncoderThread : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr)); }
};

// Polls `done` for up to `ms` milliseconds.
template <typename F>
bool WaitFor(F done, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every picture the thread took has been encoded or discarded.
bool AllHandled(const CVideoEncoderThread& t) {
    auto c = t.GetCounters();
    return c.queued == c.delivered + c.discardedSize + c.encodeFailed;
}

// A sink that also records which threads the callback ran on.
struct ThreadSink : Sink {
    static int Callback(void* context, uint8_t* data, uint32_t length, bool keyFrame) {
        auto* s = static_cast<ThreadSink*>(context);
        {
            std::lock_guard<std::mutex> hold(s->lock);
            s->callers.push_back(pthread_self());
        }
        return Sink::Callback(context, data, length, keyFrame);
    }
    std::vector<pthread_t> callers;
};

TEST_F(EncoderThread, PacesAProducerOnVirtualTimeAndDeliversOnItsOwnThread) {
    std::atomic<uint32_t> now{100000};
    ThreadSink sink;
    CVideoEncoderThread t(&sink, &ThreadSink::Callback, [&] { return now.load(); });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.IsStarted());
    const pthread_t encoder = t.GetThreadID();
    ASSERT_TRUE(t.SetParam(I420(160, 120), Param(15, 15)));
    t.EnableDataCallback(true);

    // A 60 frames/s camera for 4 s; each picture is encoded before the next
    // comes, so only the pacing drops pictures.
    const uint32_t start = now;
    for (int i = 0; i < 60 * 4; ++i) {
        now = start + static_cast<uint32_t>(i * 1000 / 60);
        Bytes pic = videotest::MakeMovingI420(160, 120, i);
        t.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
        ASSERT_TRUE(WaitFor([&] { return AllHandled(t); })) << "picture " << i << " never encoded";
    }
    t.Stop();

    std::vector<int> counts = PerSecond(sink.times, start, 4);
    for (int s = 1; s < 4; ++s) {
        EXPECT_GE(counts[s], 14) << "second " << s;
        EXPECT_LE(counts[s], 16) << "second " << s;
    }
    auto c = t.GetCounters();
    EXPECT_EQ(c.droppedBusy, 0u);
    EXPECT_GT(c.droppedByRate, 0u);
    EXPECT_EQ(c.delivered, sink.times.size());
    EXPECT_GE(sink.keys, 3) << "the encoder's own key-frame interval";
    ASSERT_FALSE(sink.callers.empty());
    for (pthread_t caller : sink.callers) EXPECT_TRUE(pthread_equal(caller, encoder));
}

TEST_F(EncoderThread, HoldsTheTargetOnTheRealClockAndStopsPromptly) {
    constexpr int kTarget = 10;
    Sink sink;
    CVideoEncoderThread t(&sink, &Sink::Callback);
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.SetParam(I420(160, 120), Param(kTarget, kTarget)));
    t.EnableDataCallback(true);

    // A producer far faster than the target for 1.5 s.
    const uint32_t first = ZARIVUVE::timeGetTime();
    uint32_t elapsed = 0;
    for (int i = 0; elapsed < 1500; ++i) {
        Bytes pic = videotest::MakeMovingI420(160, 120, i);
        t.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        elapsed = ZARIVUVE::timeGetTime() - first;
    }
    ASSERT_TRUE(WaitFor([&] { return AllHandled(t); }));

    auto stopStart = std::chrono::steady_clock::now();
    t.Stop();
    auto stopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopStart);
    EXPECT_LT(stopMs.count(), 1000) << "the loop looks at the stop flag every 15 ms";
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.GetThreadID(), pthread_t{});

    // Never above the target (the rate test truncates: at most one frame a
    // second more), and not starved either.
    const size_t delivered = sink.times.size();
    EXPECT_LE(delivered, (kTarget + 1) * elapsed / 1000 + 2);
    EXPECT_GE(delivered, size_t(kTarget / 2));
    for (size_t i = 0; i < delivered; ++i) {
        EXPECT_LE(sink.times[i] - first, elapsed + 1000) << "stamped by the real clock after encoding";
        if (i > 0) {
            EXPECT_LE(sink.times[i - 1] - first, sink.times[i] - first);
        }
    }

    auto before = t.GetCounters();
    Bytes pic = videotest::MakeMovingI420(160, 120, 0);
    t.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
    auto after = t.GetCounters();
    EXPECT_EQ(after.queued, before.queued) << "ignored after Stop";
    EXPECT_EQ(after.droppedByRate, before.droppedByRate);
}

TEST_F(EncoderThread, StartsOnceRestartsAfterStopAndStopsWhenDestroyed) {
    std::atomic<uint32_t> now{5000};
    Sink sink;
    {
        CVideoEncoderThread t(&sink, &Sink::Callback, [&] { return now.load(); });
        t.Stop();  // before any Start
        EXPECT_FALSE(t.IsStarted());
        EXPECT_FALSE(t.SetParam(I420(160, 120), Param())) << "no processor before Start";

        ASSERT_TRUE(t.Start());
        const pthread_t first = t.GetThreadID();
        ASSERT_TRUE(t.Start()) << "a running thread goes on running";
        EXPECT_TRUE(pthread_equal(t.GetThreadID(), first));
        t.Stop();
        t.Stop();
        EXPECT_FALSE(t.IsStarted());

        // A restarted thread needs its parameters again and then encodes.
        ASSERT_TRUE(t.Start());
        ASSERT_TRUE(t.SetParam(I420(160, 120), Param(15, 15)));
        t.EnableDataCallback(true);
        Bytes pic = videotest::MakeMovingI420(160, 120, 0);
        for (int i = 0; i < 3; ++i) {
            now += 100;
            t.ProcessData(pic.data(), static_cast<uint32_t>(pic.size()));
            ASSERT_TRUE(WaitFor([&] { return AllHandled(t); }));
        }
        EXPECT_EQ(t.GetCounters().delivered, 2u) << "all but the first picture after construction";
        // Left running: the destructor stops and joins the thread.
    }
    EXPECT_EQ(sink.times.size(), 2u);
}

}  // namespace
