/*
 * Carries pictures from the thread that calls ProcessData to the one that calls RunOnce through a
 * pool of a single buffer. ProcessData copies into that buffer, and RunOnce encodes from it into
 * m_output under m_lock, then calls the callback after releasing the lock. Start has to succeed
 * before pictures or parameters are taken. The callback still reads m_output without the lock, so
 * Stop must not overlap RunOnce.
 */
#include "AVCore/WVideo/VideoEncodeLoop.h"

#include <cstring>
#include <new>

#include "framecore/zarivuve/WStageTrace.h"
#include "platform/capture/TestPattern.h"

namespace WVideo {

CVideoEncodeLoop::CVideoEncodeLoop(void* context, DataCallback callback, VideoClock clock)
    : m_rate(clock), m_context(context), m_callback(callback), m_clock(std::move(clock)) {}

CVideoEncodeLoop::~CVideoEncodeLoop() {
    Stop();
}

bool CVideoEncodeLoop::Start() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_PictureThread.Detach();
    m_EncodeThread.Detach();
    try {
        m_output.assign(kOutputBytes, 0);
        m_processor = std::make_unique<CVideoEncProcessor>(m_clock);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_processor->Create()) {
        m_processor.reset();
        return false;
    }
    m_stop = false;
    m_queue.SetStopFlag(false);
    // A picture queued before the last Stop belongs to the old encoder.
    m_queue.ClearBusyBuffer(0, 0);
    // Set last: ProcessData tests this flag without the lock, so no picture enters before the
    // queue has been cleared.
    m_hasProcessor = true;
    return true;
}

void CVideoEncodeLoop::SignalStop() {
    // Set before the queue is released, so a RunOnce that wakes without a buffer sees the flag and
    // ends its loop. No lock is taken, so this need not wait for an encode in progress.
    m_stop = true;
    m_queue.SetStopFlag(true);
}

void CVideoEncodeLoop::Stop() {
    SignalStop();
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_hasProcessor = false;
    if (m_processor) m_processor->Destroy();
    m_processor.reset();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_output);
}

bool CVideoEncodeLoop::SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
    bool ok;
    {
        ZARIVUVE::WAutoLock hold(&m_lock);
        if (!m_processor) return false;
        ok = m_processor->SetParam(input, param);
        // RunOnce compares each queued picture with this size, so one left from a format of
        // another size is discarded, not encoded.
        m_expectedSize = input.biSizeImage;
        m_traceWidth = input.biWidth;
        m_traceHeight = input.biHeight < 0 ? -input.biHeight : input.biHeight;
    }
    m_rate.SetFrameRate(param.nFrameRate);
    return ok;
}

void CVideoEncodeLoop::ProcessData(uint8_t* data, uint32_t length) {
    if (!m_hasProcessor || !m_callbackOn || !data) return;
    QV_DCHECK_RUN_ON(&m_PictureThread);
    if (!m_rate.RateControl()) {
        ++m_droppedByRate;
        return;
    }
    ZARIVUVE::WFlexBuffer* buffer = m_queue.GetFreeBuffer(0);
    if (!buffer) {  // the picture before is still queued or being encoded
        ++m_droppedBusy;
        return;
    }
    // The first test keeps length + 1024 from wrapping: a length of UINT32_MAX - 1023 would give 0
    // and pass as a tiny request.
    if (length > UINT32_MAX - 1024 || !buffer->CheckSize(length + 1024)) {
        // The pool has one buffer, so losing it here would block every later picture.
        m_queue.AddFreeBuffer(buffer);
        ++m_droppedBusy;
        return;
    }
    memcpy(buffer->GetPtr(), data, length);
    buffer->SetDataLen(length);
    if (ZARIVUVE::StageTraceOn()) ZARIVUVE::StageStamp("handoff", TraceKey(data, length));
    m_queue.AddBusyBuffer(buffer);
    ++m_queued;
}

bool CVideoEncodeLoop::RunOnce(uint32_t waitMs) {
    if (m_stop) return false;
    QV_DCHECK_RUN_ON(&m_EncodeThread);
    ZARIVUVE::WFlexBuffer* buffer = m_queue.GetBusyBuffer(waitMs);
    // No buffer means a timeout or a stop; only the stop ends the caller's loop.
    if (!buffer) return !m_stop;
    uint8_t* data = buffer->GetPtr();
    const uint32_t length = buffer->GetDataLen();
    if (m_callbackOn && m_callback && length == m_expectedSize) {
        bool ok = false;
        Video_Code_Frame frame{data, length, nullptr, 0, 0};
        const uint32_t traceKey = ZARIVUVE::StageTraceOn() ? TraceKey(data, length) : 0;
        if (traceKey) ZARIVUVE::StageStamp("encin", traceKey);
        {
            // Held for the whole encode, so SetParam cannot replace the encoder in the middle of a
            // picture.
            ZARIVUVE::WAutoLock hold(&m_lock);
            if (m_processor && !m_output.empty()) {
                frame.outData = m_output.data();
                frame.outLen = static_cast<uint32_t>(m_output.size());
                ok = m_processor->Process(frame);
            }
        }
        // The callback runs without the lock; it must use or copy the data now.
        if (traceKey && ok && frame.outLen > 7)
            ZARIVUVE::StageStamp("encout", traceKey,
                                 frame.outData[3] | frame.outData[4] << 8 | frame.outData[5] << 16 |
                                     uint32_t(frame.outData[6]) << 24);
        if (ok && frame.outLen) {
            m_callback(m_context, frame.outData, frame.outLen, frame.keyFrame != 0);
            ++m_delivered;
        } else {
            ++m_encodeFailed;
        }
    } else {
        // Also counts pictures that arrive while the callback is off or null.
        ++m_discardedSize;
    }
    m_queue.AddFreeBuffer(buffer);
    return !m_stop;
}

// Reads the stamp from the first w x h bytes with a stride of w; 640 x 480 needs at least 307200
// bytes. 0 means no trace, so a stamp whose tick is 0 goes untraced too.
uint32_t CVideoEncodeLoop::TraceKey(const uint8_t* data, uint32_t length) const {
    const int w = m_traceWidth.load(), h = m_traceHeight.load();
    platform::capture::Stamp s;
    if (w < 32 || h < 30 || length < uint32_t(w) * h) return 0;
    return platform::capture::ReadStamp(data, w, h, w, false, s) ? s.tickMs : 0;
}

CVideoEncodeLoop::Counters CVideoEncodeLoop::GetCounters() const {
    Counters c;
    c.queued = m_queued;
    c.droppedByRate = m_droppedByRate;
    c.droppedBusy = m_droppedBusy;
    c.discardedSize = m_discardedSize;
    c.encodeFailed = m_encodeFailed;
    c.delivered = m_delivered;
    return c;
}

}  // namespace WVideo
