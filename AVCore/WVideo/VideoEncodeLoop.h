// The encoding stage of the camera pipeline without its thread: pictures are
// paced to the target frame rate, queued one at a time and encoded behind
// the 7-byte header, and each encoded frame goes to the data callback.
//
// THREAD-SEAM: the encoding thread CVideoEncoderThread is a ZARIVUVE::WThread
// whose ThreadProcEx runs `while (RunOnce(15)) {}` and whose Stop joins the
// thread before this object's Stop; it is added once the framework's threads
// exist in the tree. Until then tests and callers drive RunOnce themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/FrameRateControl.h"
#include "AVCore/WVideo/VideoClock.h"
#include "AVCore/WVideo/VideoEncProcessor.h"

namespace WVideo {

// The one-picture queue between the producer and the encoder. POOL-SEAM:
// stands in for ZARIVUVE::WPoolTemplate<WFlexBuffer>(1, 0xC0000).
class CPictureSlot {
public:
    explicit CPictureSlot(uint32_t capacity);
    // The free buffer, grown to `size` bytes, without waiting; null while the
    // picture before is still queued or being encoded, when stopped, or when
    // growing fails.
    uint8_t* TakeFree(uint32_t size);
    void PutBusy(uint32_t length);  // queues what TakeFree handed out
    void ReturnFree();              // gives back what a Take handed out
    // The queued picture, waiting up to waitMs; false after the wait or when stopped.
    bool TakeBusy(uint32_t waitMs, uint8_t*& data, uint32_t& length);
    void SetStop(bool stop);

private:
    enum class State { Free, Filling, Busy, Encoding };
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::vector<uint8_t> m_buffer;
    uint32_t m_length = 0;
    State m_state = State::Free;
    bool m_stop = false;
};

class CVideoEncodeLoop {
public:
    using DataCallback = int (*)(void* context, uint8_t* data, uint32_t length, bool keyFrame);

    static constexpr uint32_t kQueueBytes = 0xC0000;
    static constexpr uint32_t kOutputBytes = 1048576;

    CVideoEncodeLoop(void* context, DataCallback callback, VideoClock clock = VideoTickMs);
    virtual ~CVideoEncodeLoop();

    bool Start();
    // Not while RunOnce runs on another thread: the thread wrapper joins first.
    void Stop();
    bool SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param);
    // On the processor's thread: paces and queues one picture, never waits.
    void ProcessData(uint8_t* data, uint32_t length);
    void EnableDataCallback(bool on) { m_callbackOn = on; }
    // One pass of the encoding loop; false once stopped.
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
    std::recursive_mutex m_lock;  // LOCK-SEAM: ZARIVUVE::WLock
    std::atomic<bool> m_stop{false};
    std::unique_ptr<CVideoEncProcessor> m_processor;
    std::atomic<bool> m_hasProcessor{false};
    CFrameRateControl m_rate;
    CPictureSlot m_queue{kQueueBytes};
    std::vector<uint8_t> m_output;
    std::atomic<uint32_t> m_expectedSize{0};
    void* m_context;
    DataCallback m_callback;
    std::atomic<bool> m_callbackOn{false};
    VideoClock m_clock;

    std::atomic<uint32_t> m_queued{0}, m_droppedByRate{0}, m_droppedBusy{0}, m_discardedSize{0},
        m_encodeFailed{0}, m_delivered{0};
};

}  // namespace WVideo
