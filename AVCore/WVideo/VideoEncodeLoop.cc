#include "AVCore/WVideo/VideoEncodeLoop.h"

#include <chrono>
#include <cstring>
#include <new>

namespace WVideo {

CPictureSlot::CPictureSlot(uint32_t capacity) : m_buffer(capacity) {}

uint8_t* CPictureSlot::TakeFree(uint32_t size) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stop || m_state != State::Free) return nullptr;
    if (m_buffer.size() < size) {
        try {
            m_buffer.resize(size);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    m_state = State::Filling;
    return m_buffer.data();
}

void CPictureSlot::PutBusy(uint32_t length) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_state != State::Filling) return;
        m_length = length;
        m_state = State::Busy;
    }
    m_ready.notify_one();
}

void CPictureSlot::ReturnFree() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_state = State::Free;
}

bool CPictureSlot::TakeBusy(uint32_t waitMs, uint8_t*& data, uint32_t& length) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_ready.wait_for(hold, std::chrono::milliseconds(waitMs),
                     [this] { return m_stop || m_state == State::Busy; });
    if (m_stop || m_state != State::Busy) return false;
    m_state = State::Encoding;
    data = m_buffer.data();
    length = m_length;
    return true;
}

void CPictureSlot::SetStop(bool stop) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = stop;
        if (stop) m_state = State::Free;
    }
    m_ready.notify_all();
}

CVideoEncodeLoop::CVideoEncodeLoop(void* context, DataCallback callback, VideoClock clock)
    : m_rate(clock), m_context(context), m_callback(callback), m_clock(std::move(clock)) {}

CVideoEncodeLoop::~CVideoEncodeLoop() {
    Stop();
}

bool CVideoEncodeLoop::Start() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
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
    m_hasProcessor = true;
    m_stop = false;
    m_queue.SetStop(false);
    return true;
}

void CVideoEncodeLoop::Stop() {
    m_stop = true;
    m_queue.SetStop(true);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_hasProcessor = false;
    if (m_processor) m_processor->Destroy();
    m_processor.reset();
    std::vector<uint8_t>().swap(m_output);
}

bool CVideoEncodeLoop::SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_processor) return false;
        ok = m_processor->SetParam(input, param);
        m_expectedSize = input.biSizeImage;
    }
    m_rate.SetFrameRate(param.nFrameRate);
    return ok;
}

void CVideoEncodeLoop::ProcessData(uint8_t* data, uint32_t length) {
    if (!m_hasProcessor || !m_callbackOn || !data) return;
    if (!m_rate.RateControl()) {
        ++m_droppedByRate;
        return;
    }
    uint8_t* slot = length <= UINT32_MAX - 1024 ? m_queue.TakeFree(length + 1024) : nullptr;
    if (!slot) {
        ++m_droppedBusy;
        return;
    }
    memcpy(slot, data, length);
    m_queue.PutBusy(length);
    ++m_queued;
}

bool CVideoEncodeLoop::RunOnce(uint32_t waitMs) {
    if (m_stop) return false;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!m_queue.TakeBusy(waitMs, data, length)) return !m_stop;
    if (m_callbackOn && m_callback && length == m_expectedSize) {
        bool ok = false;
        Video_Code_Frame frame{data, length, nullptr, 0, 0};
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            if (m_processor && !m_output.empty()) {
                frame.outData = m_output.data();
                frame.outLen = static_cast<uint32_t>(m_output.size());
                ok = m_processor->Process(frame);
            }
        }
        // The callback runs without the lock; it must use or copy the data now.
        if (ok && frame.outLen) {
            m_callback(m_context, frame.outData, frame.outLen, frame.keyFrame != 0);
            ++m_delivered;
        } else {
            ++m_encodeFailed;
        }
    } else {
        ++m_discardedSize;
    }
    m_queue.ReturnFree();
    return !m_stop;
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
