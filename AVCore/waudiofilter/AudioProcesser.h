// The capture chain: raw captured PCM in, audio packets out. It resamples the
// input to the codec's rate when they differ, runs voice activity detection
// and level measurement on every 20-ms frame, encodes the frames and puts the
// 6-byte audio header in front (see AudioPacket.h).
//
// Every operation takes the chain's lock, so parameter changes from other
// threads are serialised with Process on the capture worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AudioResample.h"
#include "EnergyFilter.h"
#include "SilenceDetection.h"
#include "framecore/zarivuve/WLock.h"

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
    uint32_t Clock() const { return m_nClock; }
    uint8_t CodecID() const { return m_nCodecID; }
    const void* EncoderForTest() const { return m_pEncoder; }

private:
    void CloseEncoder();
    void FreeResampler();
    uint32_t InputBlockSizeLocked() const;
    uint32_t NextTimeStamp(uint8_t duration);
    void ConsumeResampled(uint32_t frames);

    ZARIVUVE::WLock m_lock;
    uint8_t m_bVAD = 0;
    std::unique_ptr<CSilenceDetection> m_pSilence;
    std::unique_ptr<libresample::CAudioResample> m_pResample;
    std::vector<uint8_t> m_resampleBuffer;  // one second at the codec rate
    uint32_t m_nResampleFill = 0;
    std::unique_ptr<CEnergyFilter> m_pEnergy;
    uint8_t m_bCalEnergy = 0;
    tWAVEFORMATEX m_codecFormat;
    tWAVEFORMATEX m_inputFormat;
    void* m_pEncoder = nullptr;
    uint32_t m_nPcmFrameBytes = 0;
    uint32_t m_nFrameDuration = 20;
    uint32_t m_nEncFrameSize = 0;
    uint8_t m_nCodecID = 0;
    uint32_t m_nClock = 0;
    std::vector<int16_t> m_frame;  // aligned copy of one frame
};

}  // namespace WAUDIOFILTER
