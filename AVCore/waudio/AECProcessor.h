// Echo-cancellation processor: cleans every captured 10-ms frame against the
// sound that was just played. Played frames (the far end) are queued as they
// go to the speaker; once enough are queued, each captured frame (the near
// end) is paired with the oldest one, so the pairing keeps the delay the
// queue had when it started.
//
// Threads: ProcessSoundData runs on the play thread and ProcessCaptureData on
// the record thread; the audio manager calls both, and the switches, under
// its own lock, so the processor is never entered by two threads at once.
// The far-end pool has a lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WPoolTemplate.h"

namespace WAudio {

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
};

// One queued far-end frame and the tick (ms) at which it was queued.
struct CAECBuffer : public ZARIVUVE::WFlexBuffer {
    uint32_t time = 0;
};

class CAECProcessor : public IAECProcessor {
public:
    static constexpr uint32_t kDefaultPoolSize = 40;
    static constexpr uint32_t kDefaultSyncThreshold = 20;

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

    // State for tests and diagnostics.
    bool IsSynchronised() const { return m_bSynchronised; }
    bool IsFarEndActive() const { return m_bFarEndActive; }
    uint32_t QueuedFarFrames() const { return m_nQueuedFar; }
    const void* AECInstance() const { return m_pAEC; }

protected:
    virtual bool CreateAECHandle() = 0;
    virtual void DestroyAECHandle() = 0;
    virtual void ResetAECHandle() = 0;
    virtual bool DoProcess(short* nearEnd, const short* farEnd, int samples, bool& silent) = 0;

    uint32_t m_nFrameSamples = 160;
    uint32_t m_nSampleRate = 16000;
    uint32_t m_nFrameDuration = 10;
    std::vector<short> m_workBuffer;  // output of the echo canceller
    uint32_t m_nAEC = 0, m_nAGC = 0, m_nANS = 0, m_nVAD = 0;
    void* m_pAEC = nullptr;

private:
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
    [[maybe_unused]] uint32_t m_nPoolSize;
    uint32_t m_nSyncThreshold;
};

}  // namespace WAudio
