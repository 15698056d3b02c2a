// The capture chain: raw captured PCM in, audio packets out. It resamples the
// input to the codec's rate when they differ, runs voice activity detection
// and level measurement on every 20-ms frame, encodes the frames and puts the
// 6-byte audio header in front (see AudioPacket.h).
//
// Every operation takes the chain's lock, so parameter changes from other
// threads are serialised with Process on the capture worker thread (one
// thread per run: a debug check binds it at the first Process after Start).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioResample.h"
#include "AVCore/waudiofilter/EnergyFilter.h"
#include "AVCore/waudiofilter/SilenceDetection.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WAUDIOFILTER {

// Parameter ids of the chain (the audio device's parameter ids).
constexpr int AUDIO_PARAM_VAD = 4099;
constexpr int AUDIO_PARAM_CODEC = 4102;
constexpr int AUDIO_PARAM_CALENERGY = 4104;
constexpr int AUDIO_PARAM_PITCH = 4105;

class CAudioProcesser {
public:
    CAudioProcesser() = default;
    virtual ~CAudioProcesser();
    CAudioProcesser(const CAudioProcesser&) = delete;
    CAudioProcesser& operator=(const CAudioProcesser&) = delete;

    bool Start(const tWAVEFORMATEX& input);
    bool SetCode(uint8_t codecID);
    bool SetAudioFormat(const tWAVEFORMATEX& input, const tWAVEFORMATEX& codec);
    // Encodes as many whole frames as the input and the output capacity
    // allow into one packet. Success with nOutputLen 0 means no packet (too
    // little input yet, or a silent block).
    bool Process(AudioStreamPacket& packet);
    void EnableVAD(bool enable);
    void EnableCalEnergy(bool enable);
    uint32_t GetEnergy();
    uint32_t GetInputBlockSize();
    bool SetParam(int id, const void* value, int size);
    bool GetParam(int id, void* value, int size);
    void SetChangePitch(int) {}
    void Close();

    // Running audio clock in ms (0 = not started); for tests.
    uint32_t Clock() {
        ZARIVUVE::WAutoLock lock(&m_lock);
        return m_nClock;
    }
    uint8_t CodecID() {
        ZARIVUVE::WAutoLock lock(&m_lock);
        return m_nCodecID;
    }
    const void* EncoderForTest() {
        ZARIVUVE::WAutoLock lock(&m_lock);
        return m_pEncoder;
    }

private:
    void CloseEncoder() QV_REQUIRES(m_lock);
    void FreeResampler() QV_REQUIRES(m_lock);
    uint32_t InputBlockSizeLocked() const QV_REQUIRES(m_lock);
    uint32_t NextTimeStamp(uint8_t duration) QV_REQUIRES(m_lock);
    void ConsumeResampled(uint32_t frames) QV_REQUIRES(m_lock);
    // Resamples as many whole input blocks as fit into the packet's frames;
    // false when the packet holds none.
    bool TakeResampledInput(AudioStreamPacket& packet, uint32_t framesThatFit) QV_REQUIRES(m_lock);
    // Runs every frame past the silence detector and the energy meter;
    // true only when detection is on and each frame is silent.
    bool AllFramesSilent(const uint8_t* source, uint32_t frames) QV_REQUIRES(m_lock);

    ZARIVUVE::WLock m_lock;
    ZARIVUVE::WThreadChecker m_CaptureThread;  // Process
    uint8_t m_bVAD QV_GUARDED_BY(m_lock) = 0;
    std::unique_ptr<CSilenceDetection> m_pSilence QV_GUARDED_BY(m_lock);
    std::unique_ptr<libresample::CAudioResample> m_pResample QV_GUARDED_BY(m_lock);
    std::vector<uint8_t> m_resampleBuffer QV_GUARDED_BY(m_lock);  // one second at the codec rate
    uint32_t m_nResampleFill QV_GUARDED_BY(m_lock) = 0;
    std::unique_ptr<CEnergyFilter> m_pEnergy QV_GUARDED_BY(m_lock);
    uint8_t m_bCalEnergy QV_GUARDED_BY(m_lock) = 0;
    tWAVEFORMATEX m_codecFormat QV_GUARDED_BY(m_lock);
    tWAVEFORMATEX m_inputFormat QV_GUARDED_BY(m_lock);
    void* m_pEncoder QV_GUARDED_BY(m_lock) = nullptr;
    uint32_t m_nPcmFrameBytes QV_GUARDED_BY(m_lock) = 0;
    uint32_t m_nFrameDuration QV_GUARDED_BY(m_lock) = 20;
    uint32_t m_nEncFrameSize QV_GUARDED_BY(m_lock) = 0;
    uint8_t m_nCodecID QV_GUARDED_BY(m_lock) = 0;
    uint32_t m_nClock QV_GUARDED_BY(m_lock) = 0;
    std::vector<int16_t> m_frame QV_GUARDED_BY(m_lock);  // aligned copy of one frame
};

}  // namespace WAUDIOFILTER
