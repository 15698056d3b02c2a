#include "AVCore/waudio/AECProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioTick.h"

namespace WAudio {

using WAUDIOFILTER::AudioLog;

namespace {

std::atomic<EchoDelayMode> g_delayMode{EchoDelayMode::kMeasured};

}  // namespace

void SetEchoDelayMode(EchoDelayMode mode) {
    g_delayMode.store(mode);
}

EchoDelayMode GetEchoDelayMode() {
    return g_delayMode.load();
}

CAECProcessor::CAECProcessor(uint32_t poolSize, uint32_t syncThreshold)
    : m_eDelayMode(GetEchoDelayMode()),
      m_pool(poolSize, 640),
      m_nPoolSize(poolSize),
      m_nSyncThreshold(syncThreshold) {
    m_pool.SetStopFlag(true);  // opened when echo cancellation is switched on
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

void CAECProcessor::ClearFarQueue() {
    // The pool is stopped only once its queue is cleared, so while frames are
    // queued it is open and this moves every one of them.
    m_pool.ClearBusyBuffer(0, 0);
    m_nQueuedFar = 0;
}

void CAECProcessor::Reset() {
    ResetAECHandle();
    ClearFarQueue();
    m_bRestKnown = false;
    m_hold.Reset();
    m_bFarEndActive = false;
    m_nOwedFar = 0;
    m_nUnpaired = 0;
    // Pair anew once the queue is back at the threshold, so the delay between
    // a captured frame and its far frame is the same as before the reset.
    m_bSynchronised = false;
}

void CAECProcessor::SetAEC(int value) {
    const auto v = static_cast<uint32_t>(value);
    if (v == m_nAEC) return;
    m_nAEC = v;
    m_nOwedFar = 0;
    m_nUnpaired = 0;
    AudioLog("CAECProcessor::SetAEC %d.\n", value);
    if (v != 0) {
        m_pool.SetStopFlag(false);
        // A fresh canceller starts a fresh pairing.
        m_bSynchronised = false;
        CreateAECHandle();
    } else {
        DestroyAECHandle();
        ClearFarQueue();
        m_pool.SetStopFlag(true);
    }
}

void CAECProcessor::ProcessSoundData(const short* farEnd, int samples) {
    if (!farEnd || samples != static_cast<int>(m_nFrameSamples) || !m_bFarEndActive || !m_pAEC) return;
    CAECBuffer* buffer = m_pool.GetFreeBuffer(0);
    if (!buffer) {
        AudioLog("CAECProcessor::ProcessSoundData:buffer full,reset.\n");
        Reset();
        return;
    }
    // Every buffer was made with room for the largest frame Init accepts.
    buffer->WriteData(reinterpret_cast<const uint8_t*>(farEnd), m_nFrameSamples * 2);
    buffer->time = WAUDIOFILTER::AudioTickMs();
    buffer->heardKnown = m_nPlayLatencyMs >= 0;
    buffer->heard = buffer->time + static_cast<uint32_t>(std::max(m_nPlayLatencyMs, 0));
    m_pool.AddBusyBuffer(buffer);
    ++m_nQueuedFar;
}

uint32_t CAECProcessor::SyncThreshold() const {
    if (!DelayKnown()) return m_nSyncThreshold;
    const int frames = std::max(0, DeviceDelayMs() - kMarginMs) / static_cast<int>(m_nFrameDuration);
    // Room is left in the pool for the play side running ahead.
    return std::min(static_cast<uint32_t>(frames), m_nPoolSize * 3 / 4);
}

int CAECProcessor::AveragedRestMs() const {
    if (m_bRestKnown) return (m_nRestQ4 + (m_nRestQ4 >= 0 ? 8 : -8)) / 16;
    return DeviceDelayMs() - static_cast<int>(m_nPairedMs);
}

int CAECProcessor::DevicesRestMs() const {
    return m_hold.Known() ? m_hold.HeldMs() : AveragedRestMs();
}

int CAECProcessor::UnclampedReportedDelayMs() const {
    return DelayKnown() ? DevicesRestMs() - kMarginMs : kDefaultReportedDelayMs;
}

int CAECProcessor::ReportedDelayMs() const {
    return std::clamp(UnclampedReportedDelayMs(), 0, kMaxReportedDelayMs);
}

void CAECProcessor::ProcessCaptureData(short* nearEnd, int samples, bool& silent) {
    if (!nearEnd || samples != static_cast<int>(m_nFrameSamples) || m_workBuffer.empty()) return;
    const uint32_t now = WAUDIOFILTER::AudioTickMs();
    m_bFarEndActive = true;
    const uint32_t queued = m_nQueuedFar;
    if (!m_bSynchronised && queued >= SyncThreshold()) {
        m_bSynchronised = true;
        m_nPairedMs = queued * m_nFrameDuration;
        m_bPairedBlind = !DelayKnown();
        m_bRestKnown = false;
        m_hold.Reset();
        m_nTooLong = 0;
        m_nOwedFar = 0;
        m_nUnpaired = 0;
        AudioLog("CAECProcessor::ProcessCaptureData,sound buffer count : %d,start synchronous.\n",
                 static_cast<int>(queued));
    } else if (m_bSynchronised && DelayKnown()) {
        // A pairing made before the latencies were known, or that the
        // threads' timing has stretched since, hands the canceller far
        // frames heard before their echo's frame began, by more than the
        // room adds: pair anew.
        const int echoRestMs = AveragedRestMs() + EchoBeyondDevicesMs();
        const bool tooLong = echoRestMs < -static_cast<int>(m_nFrameDuration) / 2;
        m_nTooLong = tooLong ? m_nTooLong + 1 : 0;
        if (m_nTooLong >= (m_bPairedBlind ? 1 : kTooLongFrames)) {
            AudioLog("CAECProcessor::ProcessCaptureData,far frames heard %d ms after their echo,reset.\n",
                     -echoRestMs);
            Reset();
            DoProcess(nearEnd, nullptr, samples, silent);
            return;
        }
    }
    if (!m_bSynchronised) {
        DoProcess(nearEnd, nullptr, samples, silent);
        return;
    }
    // Far frames that came too late for the captured frames they were
    // paired with go first, as long as this frame's own is queued behind.
    while (FarFrameOwed() && m_nQueuedFar > 1) {
        CAECBuffer* late = m_pool.GetBusyBuffer(0);
        if (!late) break;
        --m_nQueuedFar;
        --m_nOwedFar;
        if (m_nUnpaired > 0) --m_nUnpaired;
        short frame[320];
        std::memcpy(frame, late->GetPtr(), m_nFrameSamples * 2);
        AddFarFrame(frame, samples);
        m_pool.AddFreeBuffer(late);
    }
    CAECBuffer* far = m_pool.GetBusyBuffer(0);
    if (far) {
        --m_nQueuedFar;
        m_bMissingFar = false;
        // What has not come by now is not waited for: the pairing is a frame
        // longer per frame still missing, and the stamps say so.
        m_nOwedFar = 0;
        m_hold.PairingGrew(static_cast<int>(m_nUnpaired), static_cast<int>(m_nFrameDuration));
        m_nUnpaired = 0;
        if (far->heardKnown && m_nCaptureLatencyMs >= 0) {
            // How much later than this captured frame its far frame is heard.
            const uint32_t captured = now - static_cast<uint32_t>(m_nCaptureLatencyMs);
            const int rest = static_cast<int32_t>(far->heard - captured);
            // Averaged over about eight pairs: the threads' timing moves
            // each by a few ms.
            m_nRestQ4 = m_bRestKnown ? m_nRestQ4 + (rest * 16 - m_nRestQ4) / 8 : rest * 16;
            m_bRestKnown = true;
            m_hold.Add(rest);
        }
        short frame[320];
        std::memcpy(frame, far->GetPtr(), m_nFrameSamples * 2);
        DoProcess(nearEnd, frame, samples, silent);
        m_pool.AddFreeBuffer(far);
    } else {
        // Logged once per run of missing frames, not on every 10 ms.
        if (!m_bMissingFar) AudioLog("CAECProcessor::ProcessCaptureData,no sound data.\n");
        m_bMissingFar = true;
        // Cleaned all the same (its echo is of far frames the canceller
        // has), unless the far end seems to have stopped.
        if (m_nOwedFar <= kMaxOwedFarFrames) ++m_nOwedFar;
        if (m_nUnpaired < 100 * kMaxOwedFarFrames) ++m_nUnpaired;
        DoProcess(nearEnd, nullptr, samples, silent);
    }
}

}  // namespace WAudio
