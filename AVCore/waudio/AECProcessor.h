// Echo-cancellation processor: cleans every captured 10-ms frame against the
// sound that was just played. Played frames (the far end) are queued as they
// go to the speaker; once enough are queued, each captured frame (the near
// end) is paired with the oldest one, so the pairing keeps the delay the
// queue had when it started.
//
// How many are enough follows the devices: the time from a frame's queueing
// to its echo in a captured frame is at least the play stream's latency and
// the capture stream's latency together (the audio manager passes each
// frame's on with it), so pairing starts once that much, less a frame's
// margin, is queued. Each far frame is stamped with when it will be heard
// and each captured frame with when it was, so the canceller is told how
// much later than its captured frame the paired far frame is heard,
// whatever the threads' timing did to the queue since. Where the devices' latencies
// are not known, pairing starts at 20 queued frames and the canceller is
// told 40 ms. A pairing whose far frames come after their echo is made anew.
//
// What the devices account for is held against the jitter of their reports
// (see DeviceDelayHold.h), so that the canceller is not moved off an echo
// that stayed put.
//
// A captured frame that finds no far frame queued (the play thread ran late)
// is still cleaned, against the far frames the canceller already has, and
// the far frame it missed goes to the canceller with the next captured frame
// ahead of that frame's own, so that the pairing keeps its delay; what is
// still missing then is not waited for.
//
// Threads: ProcessSoundData runs on the play thread and ProcessCaptureData on
// the record thread; the audio manager calls both, and the switches, under
// its own lock, so the processor is never entered by two threads at once.
// The far-end pool has a lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "AVCore/waudio/DeviceDelayHold.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WPoolTemplate.h"

namespace WAudio {

// Where a canceller's pairing and reported delay come from; read when a
// processor is made.
enum class EchoDelayMode {
    // From the devices' latencies, and the canceller's own estimate of the
    // echo's delay where it has one (the default).
    kMeasured,
    // 20 queued frames and 40 ms whatever the devices say, and aggressive
    // non-linear processing, as on devices whose delays are known
    // beforehand; kept to measure the other against.
    kFixed,
};
void SetEchoDelayMode(EchoDelayMode mode);
EchoDelayMode GetEchoDelayMode();

class IAECProcessor {
public:
    virtual ~IAECProcessor() = default;
    virtual bool Init(int sampleRate, int frameSamples) = 0;
    virtual void Release() = 0;
    virtual void Reset() = 0;
    virtual int GetAEC() = 0;
    virtual void SetAEC(int value) = 0;
    virtual int GetAGC() = 0;
    virtual void SetAGC(int value) = 0;
    virtual int GetANS() = 0;
    virtual void SetANS(int value) = 0;
    virtual int GetVAD() = 0;
    virtual void SetVAD(int value) = 0;
    virtual void ProcessCaptureData(short* nearEnd, int samples, bool& silent) = 0;
    virtual void ProcessSoundData(const short* farEnd, int samples) = 0;
    // The play stream's latency for the frame the next ProcessSoundData
    // gives (how long until it is heard), and the capture stream's for the
    // frame the next ProcessCaptureData gives (how long ago it was heard),
    // in ms; -1 when not known.
    virtual void SetPlayLatency(int latencyMs) = 0;
    virtual void SetCaptureLatency(int latencyMs) = 0;
};

// One queued far-end frame, the tick (ms) at which it was queued and, when
// the play stream's latency was known, the tick at which it is heard.
struct CAECBuffer : public ZARIVUVE::WFlexBuffer {
    uint32_t time = 0;
    uint32_t heard = 0;
    bool heardKnown = false;
};

class CAECProcessor : public IAECProcessor {
public:
    static constexpr uint32_t kDefaultPoolSize = 40;
    static constexpr uint32_t kDefaultSyncThreshold = 20;
    // Told to the canceller when the devices' latencies are not known.
    static constexpr int kDefaultReportedDelayMs = 40;
    // Pairing stays this far short of the devices' delay, so that no far
    // frame comes after its echo when the latencies move a little.
    static constexpr int kMarginMs = 10;
    // The most the canceller takes as its sound card's delay.
    static constexpr int kMaxReportedDelayMs = 500;
    // A pairing whose far frames are heard after their echo (beyond what
    // the canceller found the room adds) for this many captured frames is
    // made anew. One made before the devices' delay was known, at once.
    static constexpr uint32_t kTooLongFrames = 10;
    // The most captured frames in a row that are cleaned without a far
    // frame of their own; after that the far end is taken to have stopped.
    static constexpr uint32_t kMaxOwedFarFrames = 10;

    explicit CAECProcessor(uint32_t poolSize = kDefaultPoolSize,
                           uint32_t syncThreshold = kDefaultSyncThreshold);
    ~CAECProcessor() override;

    bool Init(int sampleRate, int frameSamples) override;
    void Release() override;
    void Reset() override;
    int GetAEC() override { return static_cast<int>(m_nAEC); }
    void SetAEC(int value) override;
    int GetAGC() override { return static_cast<int>(m_nAGC); }
    void SetAGC(int value) override { m_nAGC = static_cast<uint32_t>(value); }
    int GetANS() override { return static_cast<int>(m_nANS); }
    void SetANS(int value) override { m_nANS = static_cast<uint32_t>(value); }
    int GetVAD() override { return static_cast<int>(m_nVAD); }
    void SetVAD(int value) override { m_nVAD = static_cast<uint32_t>(value); }
    void ProcessCaptureData(short* nearEnd, int samples, bool& silent) override;
    void ProcessSoundData(const short* farEnd, int samples) override;
    void SetPlayLatency(int latencyMs) override { m_nPlayLatencyMs = latencyMs; }
    void SetCaptureLatency(int latencyMs) override { m_nCaptureLatencyMs = latencyMs; }
    // The two latencies together, -1 while either is not known.
    int DeviceDelayMs() const {
        return m_nPlayLatencyMs < 0 || m_nCaptureLatencyMs < 0 ? -1 : m_nPlayLatencyMs + m_nCaptureLatencyMs;
    }

    // State for tests and diagnostics.
    bool IsSynchronised() const { return m_bSynchronised; }
    bool IsFarEndActive() const { return m_bFarEndActive; }
    uint32_t QueuedFarFrames() const { return m_nQueuedFar; }
    const void* AECInstance() const { return m_pAEC; }
    // The far frames queued before pairing starts, as things are now.
    uint32_t SyncThreshold() const;
    // How long the queue was (in ms of frames) when pairing started.
    uint32_t PairedMs() const { return m_nPairedMs; }
    // How much later than its captured frame was heard the paired far
    // frame is heard: what of the devices' delay the pairing left for the
    // canceller to look back over (ms, held against the reports' jitter;
    // negative: the far frame is heard first). Before the first pair, the
    // devices' delay less the queue's length.
    int DevicesRestMs() const;
    // The delay the canceller is told the sound card has, in ms, before
    // its own estimate is added: that rest less the margin.
    int ReportedDelayMs() const;
    EchoDelayMode DelayMode() const { return m_eDelayMode; }
    // Far frames that captured frames found missing and that the next
    // captured frame makes up for.
    uint32_t OwedFarFrames() const { return FarFrameOwed() ? m_nOwedFar : 0; }

protected:
    // How far the echo lies beyond the devices' delay, as the canceller
    // found (0 when it does not know; never less).
    virtual int EchoBeyondDevicesMs() const { return 0; }
    virtual bool CreateAECHandle() = 0;
    virtual void DestroyAECHandle() = 0;
    virtual void ResetAECHandle() = 0;
    // `farEnd` is null when there is no far frame to pair with; while
    // FarFrameOwed() the canceller still cleans the captured frame.
    virtual bool DoProcess(short* nearEnd, const short* farEnd, int samples, bool& silent) = 0;
    // A far frame of the pairing that came too late for its captured frame,
    // handed just before the next captured frame and its own far frame.
    virtual void AddFarFrame(const short* farEnd, int samples) = 0;
    bool FarFrameOwed() const { return m_nOwedFar > 0 && m_nOwedFar <= kMaxOwedFarFrames; }
    // The rest averaged over about eight pairs, as it moves (not held):
    // whether far frames come after their echo is judged on this.
    int AveragedRestMs() const;
    // ReportedDelayMs before it is kept within the canceller's range: what
    // the canceller's own estimate of the delay is added to.
    int UnclampedReportedDelayMs() const;

    uint32_t m_nFrameSamples = 160;
    uint32_t m_nSampleRate = 16000;
    uint32_t m_nFrameDuration = 10;
    std::vector<short> m_workBuffer;  // output of the echo canceller
    uint32_t m_nAEC = 0, m_nAGC = 0, m_nANS = 0, m_nVAD = 0;
    void* m_pAEC = nullptr;
    const EchoDelayMode m_eDelayMode;
    // The pairing was made while the devices' delay was not known.
    bool m_bPairedBlind = false;

private:
    bool DelayKnown() const { return m_eDelayMode == EchoDelayMode::kMeasured && DeviceDelayMs() >= 0; }

    // Every queued far frame back to the free list.
    void ClearFarQueue();

    // Far-end frames, oldest first. It is stopped while echo cancellation is
    // off, and every take is made without waiting.
    ZARIVUVE::WPoolTemplate<CAECBuffer> m_pool;
    // Frames on the pool's busy list: only this processor adds and takes them.
    uint32_t m_nQueuedFar = 0;
    bool m_bFarEndActive = false;
    bool m_bSynchronised = false;
    bool m_bMissingFar = false;  // the last paired capture found no far frame
    uint32_t m_nPoolSize;
    uint32_t m_nSyncThreshold;
    int m_nPlayLatencyMs = -1;
    int m_nCaptureLatencyMs = -1;
    uint32_t m_nPairedMs = 0;
    bool m_bRestKnown = false;
    int m_nRestQ4 = 0;  // the averaged rest, in 1/16 ms
    CDeviceDelayHold m_hold;
    uint32_t m_nTooLong = 0;  // captured frames in a row whose far frame came after the echo
    // Captured frames in a row that found no far frame; past
    // kMaxOwedFarFrames none is owed any more.
    uint32_t m_nOwedFar = 0;
    // Captured frames since the last pair that went without a far frame of
    // their own, less those made up for: what the pairing grew by.
    uint32_t m_nUnpaired = 0;
};

}  // namespace WAudio
