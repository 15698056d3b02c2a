#include "AECProcessor.h"

#include <cstring>

#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioTick.h"

namespace WAudio {

using WAUDIOFILTER::AudioLog;

CAECBufferPool::CAECBufferPool(uint32_t count, uint32_t size) {
    for (uint32_t i = 0; i < count; ++i) {
        auto buffer = std::make_unique<CAECBuffer>();
        buffer->data.assign(size, 0);
        m_free.push_back(buffer.get());
        m_all.push_back(std::move(buffer));
    }
}

CAECBuffer* CAECBufferPool::GetFreeBuffer() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStop || m_free.empty()) return nullptr;
    CAECBuffer* b = m_free.front();
    m_free.pop_front();
    return b;
}

CAECBuffer* CAECBufferPool::GetBusyBuffer() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStop || m_busy.empty()) return nullptr;
    CAECBuffer* b = m_busy.front();
    m_busy.pop_front();
    return b;
}

void CAECBufferPool::AddFreeBuffer(CAECBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.push_back(buffer);
}

void CAECBufferPool::AddBusyBuffer(CAECBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_busy.push_back(buffer);
}

void CAECBufferPool::ClearBusyBuffer() {
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_busy.empty()) {
        m_free.push_back(m_busy.front());
        m_busy.pop_front();
    }
}

uint32_t CAECBufferPool::BusyCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<uint32_t>(m_busy.size());
}

void CAECBufferPool::SetStop(bool stop) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStop = stop;
}

CAECProcessor::CAECProcessor(uint32_t poolSize, uint32_t syncThreshold)
    : m_pool(poolSize, 640), m_nPoolSize(poolSize), m_nSyncThreshold(syncThreshold) {
    m_pool.SetStop(true);  // opened when echo cancellation is switched on
}

CAECProcessor::~CAECProcessor() = default;

bool CAECProcessor::Init(int sampleRate, int frameSamples) {
    if (sampleRate <= 0 || frameSamples <= 0 || frameSamples * 2 > 640) return false;
    m_nSampleRate = static_cast<uint32_t>(sampleRate);
    m_nFrameSamples = static_cast<uint32_t>(frameSamples);
    m_nFrameDuration = m_nFrameSamples * 1000 / m_nSampleRate;
    m_bSynchronised = false;
    m_nAEC = m_nAGC = m_nANS = m_nVAD = 0;
    m_workBuffer.assign(m_nFrameSamples, 0);
    return true;
}

void CAECProcessor::Release() {
    SetAEC(0);
    SetAGC(0);
    SetANS(0);
    SetVAD(0);
    m_workBuffer.clear();
    m_workBuffer.shrink_to_fit();
}

void CAECProcessor::Reset() {
    ResetAECHandle();
    m_pool.ClearBusyBuffer();
    m_bFarEndActive = false;
    // Pair anew once the queue is back at the threshold, so the delay between
    // a captured frame and its far frame is the same as before the reset.
    m_bSynchronised = false;
}

void CAECProcessor::SetAEC(int value) {
    const auto v = static_cast<uint32_t>(value);
    if (v == m_nAEC) return;
    m_nAEC = v;
    AudioLog("CAECProcessor::SetAEC %d.\n", value);
    if (v != 0) {
        m_pool.SetStop(false);
        // A fresh canceller starts a fresh pairing.
        m_bSynchronised = false;
        CreateAECHandle();
    } else {
        DestroyAECHandle();
        m_pool.ClearBusyBuffer();
        m_pool.SetStop(true);
    }
}

void CAECProcessor::ProcessSoundData(const short* farEnd, int samples) {
    if (!farEnd || samples != static_cast<int>(m_nFrameSamples) || !m_bFarEndActive || !m_pAEC) return;
    CAECBuffer* buffer = m_pool.GetFreeBuffer();
    if (!buffer) {
        AudioLog("CAECProcessor::ProcessSoundData:buffer full,reset.\n");
        Reset();
        return;
    }
    std::memcpy(buffer->data.data(), farEnd, m_nFrameSamples * 2);
    buffer->len = m_nFrameSamples * 2;
    buffer->time = WAUDIOFILTER::AudioTickMs();
    m_pool.AddBusyBuffer(buffer);
}

void CAECProcessor::ProcessCaptureData(short* nearEnd, int samples, bool& silent) {
    if (!nearEnd || samples != static_cast<int>(m_nFrameSamples) || m_workBuffer.empty()) return;
    m_bFarEndActive = true;
    const uint32_t queued = m_pool.BusyCount();
    if (!m_bSynchronised && queued >= m_nSyncThreshold) {
        m_bSynchronised = true;
        AudioLog("CAECProcessor::ProcessCaptureData,sound buffer count : %d,start synchronous.\n",
                 static_cast<int>(queued));
    }
    if (!m_bSynchronised) {
        DoProcess(nearEnd, nullptr, samples, silent);
        return;
    }
    CAECBuffer* far = m_pool.GetBusyBuffer();
    if (far) {
        m_bMissingFar = false;
        short frame[320];
        std::memcpy(frame, far->data.data(), m_nFrameSamples * 2);
        DoProcess(nearEnd, frame, samples, silent);
        m_pool.AddFreeBuffer(far);
    } else {
        // Logged once per run of missing frames, not on every 10 ms.
        if (!m_bMissingFar) AudioLog("CAECProcessor::ProcessCaptureData,no sound data.\n");
        m_bMissingFar = true;
        DoProcess(nearEnd, nullptr, samples, silent);
    }
}

}  // namespace WAudio
