// One received audio stream: a jitter buffer of audio packets with an
// adaptive start delay, lazy decoding (one packet at a time, when the play
// side needs PCM), optional resampling to the mixer's rate, volume and level.
//
// Threads: Write runs on the receiving threads, Read on the play thread; the
// source lock guards the queue, the buffered duration and the statistics,
// and decoding runs outside it on the reading thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "AVCore/audiocodec/AudioTypes.h"
#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "AVCore/waudiofilter/AudioResample.h"
#include "AVCore/waudiofilter/EnergyFilter.h"
#include "AVCore/waudiofilter/JitterEstimation.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"

namespace WAUDIOFILTER {

class AudioSource {
public:
    static constexpr uint32_t kMaxBufferedMs = 2000;  // at arrival
    // A backlog that never went below the start delay (plus this slack)
    // during a window of this much played audio is standing delay: half of
    // it is dropped at the window's end. (It also covers, sooner, a queue
    // that stays long: nothing waits 15 s at 1.5 s behind.)
    static constexpr uint32_t kDrainWindowMs = 2000;
    static constexpr uint32_t kDrainSlackMs = 40;
    // Bounds of the queue whatever the packets declare.
    static constexpr uint32_t kMaxQueuedPackets = 128;
    static constexpr uint32_t kMaxQueuedBytes = 128 * 1024;
    // Packets that arrive out of order are put back in time-stamp order when
    // they are this close to the queued ones; one older than the packet last
    // played (or a copy of a queued one) comes too late and is dropped.
    static constexpr uint32_t kReorderWindowMs = 2000;
    // Room for the largest valid packet (12 frames of 640 bytes).
    static constexpr uint32_t kDecodedBufferBytes = 8192;
    static constexpr uint32_t kResampleBufferBytes = 2048;
    static constexpr int kUnityVolume = 80;

    AudioSource() = default;
    virtual ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Queued packets are kept in buffers of `allocator`, which outlives the
    // source.
    bool Start(const tWAVEFORMATEX& format, ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer>* allocator);
    void Stop();
    // Queues a received packet; false when it is refused.
    bool Write(const uint8_t* packet, uint32_t len);
    // Always fills `len` bytes: decoded audio, then silence on an underrun.
    uint32_t Read(uint8_t* buf, uint32_t len);
    void SetSyncTime(IPlaySyncTime* clock);
    void SetVolume(int volume);
    int GetVolume() const;
    void EnableCalEnergy(bool enable);
    uint32_t GetEnergy();
    // Drops the oldest packets until at most `ms` are buffered.
    void SetBufferDelay(uint32_t ms);

    // State for tests and diagnostics.
    bool IsPlaying() const;
    uint32_t BufferedDuration() const;
    uint32_t QueuedPackets() const;
    uint32_t StartDelay() const;
    uint8_t CodecID() const { return m_nCodecID; }

private:
    // Decodes the oldest packet into `out`; `size` is the room on entry and
    // the bytes produced on return.
    bool ReadData(uint8_t* out, uint32_t& size);
    bool CreateDecoder(uint8_t codecID);
    void DropDecoder();
    void TrimLocked(uint32_t ms);
    // Counts one packet taken; drains a standing backlog at a window's end.
    void DrainLocked(uint32_t duration);

    mutable ZARIVUVE::WLock m_lock;
    ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer>* m_pAllocator = nullptr;
    IPlaySyncTime* m_pSyncTime = nullptr;
    std::deque<ZARIVUVE::WFlexBuffer*> m_queue;
    uint32_t m_nQueuedBytes = 0;
    uint32_t m_nBuffered = 0;  // ms, sum of the queued packets' durations
    bool m_bPlaying = false;
    bool m_bHaveLastPlayed = false;
    uint32_t m_nLastPlayedTs = 0;
    CJitterEstimation m_jitter;
    uint32_t m_nWindowPlayed = 0;          // ms played in the drain window
    uint32_t m_nWindowLeast = UINT32_MAX;  // least buffered after a take in it
    tWAVEFORMATEX m_format;
    uint8_t m_nCodecID = 0;
    void* m_pDecoder = nullptr;
    uint32_t m_nEncFrameSize = 0;
    uint32_t m_nPcmFrameBytes = 0;
    std::vector<uint8_t> m_decoded;
    uint32_t m_nDecodedPos = 0;
    uint32_t m_nDecodedFill = 0;
    std::unique_ptr<libresample::CAudioResample> m_pResample;
    std::vector<uint8_t> m_resampleBuffer;
    int m_nVolume = kUnityVolume;
    std::unique_ptr<CEnergyFilter> m_pEnergy;
};

}  // namespace WAUDIOFILTER
