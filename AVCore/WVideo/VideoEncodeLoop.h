// The encoding stage of the camera pipeline: pictures are paced to the target
// frame rate, queued one at a time and encoded behind the 7-byte header, and
// each encoded frame goes to the data callback. CVideoEncoderThread runs
// RunOnce on a thread of its own; tests drive it by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/FrameRateControl.h"
#include "AVCore/WVideo/VideoClock.h"
#include "AVCore/WVideo/VideoEncProcessor.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WPoolTemplate.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WVideo {

class CVideoEncodeLoop {
public:
    using DataCallback = int (*)(void* context, uint8_t* data, uint32_t length, bool keyFrame);

    static constexpr uint32_t kQueueBytes = 0xC0000;
    static constexpr uint32_t kOutputBytes = 1048576;

    CVideoEncodeLoop(void* context, DataCallback callback, VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CVideoEncodeLoop();

    // A new run: ProcessData and RunOnce may come from new threads.
    bool Start();
    // Makes a waiting RunOnce return within the queue's wait slice and every
    // later one return false; the thread wrapper calls it before joining.
    void SignalStop();
    // SignalStop, then frees the processor and the output buffer. Not while
    // RunOnce runs on another thread: the thread wrapper joins first.
    void Stop();
    bool SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param);
    // On the processor's thread: paces and queues one picture, never waits.
    void ProcessData(uint8_t* data, uint32_t length);
    void EnableDataCallback(bool on) { m_callbackOn = on; }
    // One pass of the encoding loop, on the encoding thread; false once stopped.
    bool RunOnce(uint32_t waitMs);

    struct Counters {
        uint32_t queued = 0;
        uint32_t droppedByRate = 0;
        uint32_t droppedBusy = 0;
        uint32_t discardedSize = 0;
        uint32_t encodeFailed = 0;
        uint32_t delivered = 0;
    };
    Counters GetCounters() const;

    CVideoEncodeLoop(const CVideoEncodeLoop&) = delete;
    CVideoEncodeLoop& operator=(const CVideoEncodeLoop&) = delete;

private:
    ZARIVUVE::WLock m_lock;
    // Each bound to the first thread that calls it in a run (debug checks).
    ZARIVUVE::WThreadChecker m_PictureThread;  // ProcessData
    ZARIVUVE::WThreadChecker m_EncodeThread;   // RunOnce
    std::atomic<bool> m_stop{false};
    std::unique_ptr<CVideoEncProcessor> m_processor QV_GUARDED_BY(m_lock);
    std::atomic<bool> m_hasProcessor{false};
    CFrameRateControl m_rate;
    // One buffer, so at most one picture waits: a slow encoder drops pictures
    // instead of adding latency.
    ZARIVUVE::WPoolTemplate<ZARIVUVE::WFlexBuffer> m_queue{1, kQueueBytes};
    std::vector<uint8_t> m_output QV_GUARDED_BY(m_lock);
    std::atomic<uint32_t> m_expectedSize{0};
    std::atomic<int> m_traceWidth{0}, m_traceHeight{0};
    uint32_t TraceKey(const uint8_t* data, uint32_t length) const;
    void* m_context;
    DataCallback m_callback;
    std::atomic<bool> m_callbackOn{false};
    VideoClock m_clock;

    std::atomic<uint32_t> m_queued{0}, m_droppedByRate{0}, m_droppedBusy{0}, m_discardedSize{0},
        m_encodeFailed{0}, m_delivered{0};
};

}  // namespace WVideo
