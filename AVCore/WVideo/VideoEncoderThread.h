// The encoding thread of the camera pipeline: the video processor's thread
// hands it pictures (ProcessData), this thread encodes them and calls the
// data callback with each encoded frame, header in front.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/VideoClock.h"
#include "AVCore/WVideo/VideoEncodeLoop.h"
#include "framecore/zarivuve/WThread.h"

namespace WVideo {

// Start, Stop and SetParam come from the processor's configuring thread,
// ProcessData from the processor's thread; the callback runs on this thread
// without any lock held and must consume or copy the frame before it returns
// (and must not call Stop: a thread cannot join itself).
class CVideoEncoderThread : public ZARIVUVE::WThread {
public:
    using DataCallback = CVideoEncodeLoop::DataCallback;
    // The longest the loop waits for a picture before it looks at the stop flag.
    static constexpr uint32_t kWaitMs = 15;

    CVideoEncoderThread(void* context, DataCallback callback, VideoClock clock = ZARIVUVE::timeGetTime);
    // Stops first: the thread must not outlive what it encodes with.
    ~CVideoEncoderThread() override;

    // Makes the processor and the output buffer and starts the thread; true
    // when it runs. While it runs already, nothing changes and the answer is true.
    bool Start();
    // Joins the thread, then frees the processor and the output buffer.
    void Stop();
    bool SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
        return m_loop.SetParam(input, param);
    }
    void ProcessData(uint8_t* data, uint32_t length) { m_loop.ProcessData(data, length); }
    void EnableDataCallback(bool on) { m_loop.EnableDataCallback(on); }
    CVideoEncodeLoop::Counters GetCounters() const { return m_loop.GetCounters(); }

protected:
    uint32_t ThreadProcEx() override;

private:
    CVideoEncodeLoop m_loop;
};

}  // namespace WVideo
