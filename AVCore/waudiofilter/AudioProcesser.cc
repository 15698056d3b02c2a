/*
 * Turns captured PCM into audio packets, each a header followed by encoded frames. Start supplies
 * the input format and SetCode the codec; both meet in SetAudioFormat, which sets up a resampler
 * when the rates differ. Process then picks whole frames, stamps them, runs silence detection and
 * energy metering, and encodes what is left to send. Public methods call each other under m_lock,
 * so it has to be recursive.
 */
#include "AVCore/waudiofilter/AudioProcesser.h"

#include <algorithm>
#include <cstring>

#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/AudioTick.h"

namespace WAUDIOFILTER {

CAudioProcesser::~CAudioProcesser() {
    Close();
}

bool CAudioProcesser::Start(const tWAVEFORMATEX& input) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    // Lets the next Process call come from a new capture thread; the zero clock below makes
    // NextTimeStamp start afresh from the current tick.
    m_CaptureThread.Detach();
    m_nClock = 0;
    SetAudioFormat(input, m_codecFormat);
    return true;
}

void CAudioProcesser::CloseEncoder() {
    AudioEnc_Close(m_pEncoder);
    m_pEncoder = nullptr;
}

void CAudioProcesser::FreeResampler() {
    m_pResample.reset();
    m_resampleBuffer.clear();
    m_resampleBuffer.shrink_to_fit();
    m_nResampleFill = 0;
}

bool CAudioProcesser::SetCode(uint8_t codecID) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    AudioLog("SetCode,CodecID = %d.\n", codecID);
    // Selecting the open codec again keeps the encoder and its state. For any other choice the old
    // encoder is closed first, so after a failure Process returns false until a later SetCode
    // succeeds.
    if (m_pEncoder && m_nCodecID == codecID) return true;
    CloseEncoder();
    int rate = 0, bits = 0, channels = 0;
    uint32_t pcmFrameBytes = 0, encFrameBytes = 0, frameMs = 0;
    if (!AudioCodec_GetFormat(codecID, rate, bits, channels, pcmFrameBytes, encFrameBytes, frameMs)) {
        AudioLog("AudioCodec_GetFormat failed,codecid = %d.\n", codecID);
        return false;
    }
    m_nFrameDuration = frameMs;
    m_pEncoder = AudioEnc_Create(codecID, rate, bits, channels);
    if (!m_pEncoder) {
        AudioLog("AudioEnc_Create failed,codecid = %d.\n", codecID);
        return false;
    }
    m_nPcmFrameBytes = pcmFrameBytes;
    m_nEncFrameSize = encFrameBytes;
    m_nCodecID = codecID;
    m_frame.assign(pcmFrameBytes / 2, 0);
    tWAVEFORMATEX codec;
    codec.wFormatTag = WAVE_FORMAT_PCM;
    codec.nChannels = static_cast<uint16_t>(channels);
    codec.nSamplesPerSec = static_cast<uint32_t>(rate);
    codec.nAvgBytesPerSec = static_cast<uint32_t>(rate * channels * bits / 8);
    codec.nBlockAlign = 0;
    codec.wBitsPerSample = static_cast<uint16_t>(bits);
    codec.cbSize = 0;
    // Comes after m_nPcmFrameBytes is set, because a changed codec format reopens the silence
    // detector with that frame size.
    SetAudioFormat(m_inputFormat, codec);
    return true;
}

bool CAudioProcesser::SetAudioFormat(const tWAVEFORMATEX& input, const tWAVEFORMATEX& codec) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    const bool inputChanged = !(input == m_inputFormat);
    const bool codecChanged = !(codec == m_codecFormat);
    if (!inputChanged && !codecChanged) return true;
    if (inputChanged) m_inputFormat = input;
    if (codecChanged) {
        m_codecFormat = codec;
        // Reopen the detector with the new frame size and rate.
        const bool vad = m_bVAD != 0;
        // Switched off first because EnableVAD(true) keeps a detector that is already open, along
        // with its old settings.
        EnableVAD(false);
        EnableVAD(vad);
    }
    // Start and SetCode each bring one half of the setup; until both rates are known there is
    // nothing to convert.
    if (m_inputFormat.nSamplesPerSec == 0 || m_codecFormat.nSamplesPerSec == 0) return true;
    FreeResampler();
    if (m_inputFormat.nSamplesPerSec != m_codecFormat.nSamplesPerSec) {
        auto resample = std::make_unique<libresample::CAudioResample>();
        if (resample->Open(static_cast<int>(m_inputFormat.nSamplesPerSec),
                           static_cast<int>(m_codecFormat.nSamplesPerSec))) {
            m_pResample = std::move(resample);
            // Room for one second of codec PCM, for example 32,000 bytes at 16 kHz mono 16-bit.
            m_resampleBuffer.assign(m_codecFormat.nAvgBytesPerSec, 0);
            m_nResampleFill = 0;
        }
    }
    return true;
}

void CAudioProcesser::EnableVAD(bool enable) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    m_bVAD = enable ? 1 : 0;
    if (enable) {
        if (!m_pSilence) {
            m_pSilence = std::make_unique<CSilenceDetectionWebRTC>();
            m_pSilence->Open(static_cast<int>(m_nPcmFrameBytes / 2),
                             static_cast<int>(m_codecFormat.nSamplesPerSec));
        }
    } else if (m_pSilence) {
        m_pSilence->Close();
        m_pSilence.reset();
    }
    AudioLog("Enable VAD %d.\n", enable ? 1 : 0);
}

void CAudioProcesser::EnableCalEnergy(bool enable) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    // A repeated enable leaves the running meter as it is.
    if ((m_bCalEnergy != 0) == enable) return;
    m_bCalEnergy = enable ? 1 : 0;
    if (enable) {
        m_pEnergy = std::make_unique<CEnergyFilter>();
        m_pEnergy->Init();
    } else {
        m_pEnergy.reset();
    }
    AudioLog("Enable CalEnergy %d.\n", enable ? 1 : 0);
}

uint32_t CAudioProcesser::GetEnergy() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (!m_pEnergy) {
        EnableCalEnergy(true);
        return 0;
    }
    return m_pEnergy->GetEnergy();
}

// Input bytes that make one codec frame; the caller holds the lock. For a 640-byte frame at 16 kHz
// and 48 kHz input, both mono 16-bit, 10 ms is 320 and 960 bytes, so the result is (640 / 320) *
// 960 = 1920.
uint32_t CAudioProcesser::InputBlockSizeLocked() const {
    if (!m_pResample) return m_nPcmFrameBytes;
    const uint32_t codecPer10ms = m_codecFormat.nAvgBytesPerSec / 100;
    const uint32_t inputPer10ms = m_inputFormat.nAvgBytesPerSec / 100;
    if (codecPer10ms == 0) return 0;
    return (m_nPcmFrameBytes / codecPer10ms) * inputPer10ms;
}

uint32_t CAudioProcesser::GetInputBlockSize() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return InputBlockSizeLocked();
}

// Stamps follow a running clock rather than the tick, so packets made in a burst stay evenly
// spaced. With 20 ms packets, a first call at tick 1000 returns 980 and a second at the same tick
// returns 1000. If the second came at 1100 instead, the clock would reach 1020, short of 1080, so
// the stamp becomes 1080 and the clock 1100.
uint32_t CAudioProcesser::NextTimeStamp(uint8_t duration) {
    const uint32_t now = AudioTickMs();
    if (m_nClock == 0) m_nClock = now - duration;
    uint32_t timeStamp = m_nClock;
    m_nClock += duration;
    // Behind the real time by more than one packet (a stall): catch up, so
    // the next packet is stamped as captured just now. The difference is
    // taken signed so the rule holds across the tick's wrap.
    if (static_cast<int32_t>(m_nClock - (now - duration)) < 0) {
        m_nClock = now;
        timeStamp = now - duration;
    }
    return timeStamp;
}

// Drops encoded or suppressed frames from the front and moves the rest down, since Process reads
// from the start and new output is appended at m_nResampleFill. With 1600 bytes held and two
// 640-byte frames used, 320 remain.
void CAudioProcesser::ConsumeResampled(uint32_t frames) {
    const uint32_t used = std::min(m_nResampleFill, frames * m_nPcmFrameBytes);
    m_nResampleFill -= used;
    if (m_nResampleFill > 0)
        std::memmove(m_resampleBuffer.data(), m_resampleBuffer.data() + used, m_nResampleFill);
}

bool CAudioProcesser::TakeResampledInput(AudioStreamPacket& packet, uint32_t framesThatFit) {
    const uint32_t step = InputBlockSizeLocked();
    if (step == 0 || m_resampleBuffer.empty()) return false;
    if (!packet.pInput || packet.nInputLen < step) return false;
    // Only whole blocks are taken, and no more than the output can hold as frames. With 1920-byte
    // blocks, 5000 input bytes and room for four frames, two blocks (3840 bytes) are used and the
    // caller keeps 1160.
    const uint32_t steps = std::min(packet.nInputLen / step, framesThatFit);
    uint32_t taken = 0;
    const uint32_t total = steps * step;
    while (taken < total) {
        // The resampler takes at most 8,192 bytes a call.
        const uint32_t chunk = std::min<uint32_t>(total - taken, libresample::CAudioResample::kMaxInputBytes);
        const uint32_t room = static_cast<uint32_t>(m_resampleBuffer.size()) - m_nResampleFill;
        const int produced =
            m_pResample->Resample(packet.pInput + taken, static_cast<int>(chunk),
                                  m_resampleBuffer.data() + m_nResampleFill, static_cast<int>(room));
        m_nResampleFill += static_cast<uint32_t>(produced);
        taken += chunk;
    }
    packet.nInputUsed = taken;
    return true;
}

// True only if detection is on and every frame is silent; one frame with sound keeps the whole
// packet. The loop does not stop early, so the detector and the energy meter see each frame,
// suppressed ones included.
bool CAudioProcesser::AllFramesSilent(const uint8_t* source, uint32_t frames) {
    bool allSilent = m_bVAD != 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* frame = source + i * m_nPcmFrameBytes;
        // Copied because `source` is a byte pointer with no promise of 16-bit alignment.
        std::memcpy(m_frame.data(), frame, m_nPcmFrameBytes);
        if (m_bVAD && m_pSilence) {
            if (!m_pSilence->DetectSilence(m_frame.data(), static_cast<int>(m_frame.size())))
                allSilent = false;
        } else {
            allSilent = false;
        }
        if (m_pEnergy) m_pEnergy->Process(frame, m_nPcmFrameBytes);
    }
    return allSilent;
}

// True with nOutputLen 0 means no packet this time: silence, or not yet a whole resampled frame.
// False means no encoder, unusable buffers, too little input or an encoding error. nInputUsed
// tells the caller how far to advance its input.
bool CAudioProcesser::Process(AudioStreamPacket& packet) {
    QV_DCHECK_RUN_ON(&m_CaptureThread);
    ZARIVUVE::WAutoLock lock(&m_lock);
    packet.nInputUsed = 0;
    packet.nOutputLen = 0;
    if (!m_pEncoder || !packet.pOutput || m_nPcmFrameBytes == 0) return false;
    // The header and at least one frame must fit.
    if (packet.nOutputSize < kAudioHeaderSize + m_nEncFrameSize) return false;
    // The check above keeps this subtraction from wrapping and the result at 1 or more. With
    // 40-byte frames and 100 bytes of output, (100 - 6) / 40 gives 2.
    const uint32_t framesThatFit = (packet.nOutputSize - kAudioHeaderSize) / m_nEncFrameSize;
    const uint8_t* source = nullptr;
    uint32_t frames = 0;
    if (!m_pResample) {
        if (!packet.pInput || packet.nInputLen < m_nPcmFrameBytes) return false;
        frames = std::min(packet.nInputLen / m_nPcmFrameBytes, framesThatFit);
        packet.nInputUsed = frames * m_nPcmFrameBytes;
        source = packet.pInput;
    } else {
        if (!TakeResampledInput(packet, framesThatFit)) return false;
        // Counts PCM left from earlier calls as well; a remainder short of a frame waits in the
        // buffer.
        frames = std::min(m_nResampleFill / m_nPcmFrameBytes, framesThatFit);
        source = m_resampleBuffer.data();
    }
    // Happens only when resampling: the input is already in the buffer and counts as used, and no
    // time stamp is spent.
    if (frames == 0) return true;

    AudioPacketHeader header;
    header.codecId = m_nCodecID;
    header.duration = static_cast<uint8_t>(m_nFrameDuration * frames);
    header.timeStamp = NextTimeStamp(header.duration);
    // Written before the silence test; for a suppressed packet these bytes stay in pOutput, but
    // nOutputLen remains 0.
    WriteAudioHeader(packet.pOutput, header);

    const bool allSilent = AllFramesSilent(source, frames);
    if (allSilent) {
        // Silence suppressed: no packet, but the clock has moved on.
        if (m_pResample) ConsumeResampled(frames);
        return true;
    }

    uint32_t written = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        AudioStreamPacket frame;
        frame.pInput = const_cast<uint8_t*>(source + i * m_nPcmFrameBytes);
        frame.nInputLen = m_nPcmFrameBytes;
        frame.pOutput = packet.pOutput + kAudioHeaderSize + written;
        // The room shrinks by what earlier frames produced, so the encoder is told the true space
        // left.
        frame.nOutputSize = packet.nOutputSize - kAudioHeaderSize - written;
        if (!AudioEnc_Encode(m_pEncoder, frame)) {
            AudioLog("Encode audio failed,codecid = %d,inlen = %d,outsize = %d.\n", m_nCodecID,
                     m_nPcmFrameBytes, frame.nOutputSize);
            // The failed frames are dropped too, so the next call starts with newer audio; their
            // input is already reported as used.
            if (m_pResample) ConsumeResampled(frames);
            packet.nOutputLen = 0;
            return false;
        }
        written += frame.nOutputLen;
    }
    packet.nOutputLen = written + kAudioHeaderSize;
    if (m_pResample) ConsumeResampled(frames);
    return true;
}

bool CAudioProcesser::SetParam(int id, const void* value, int size) {
    if (!value || size != 4) return false;
    int32_t v = 0;
    std::memcpy(&v, value, 4);
    // Only the low byte counts: 256 has a low byte of 0 and switches detection off.
    const uint8_t low = static_cast<uint8_t>(v & 0xFF);
    ZARIVUVE::WAutoLock lock(&m_lock);
    switch (id) {
        case AUDIO_PARAM_VAD:
            EnableVAD(low != 0);
            return true;
        case AUDIO_PARAM_CODEC:
            return SetCode(low);
        case AUDIO_PARAM_CALENERGY:
            EnableCalEnergy(low != 0);
            return true;
        case AUDIO_PARAM_PITCH:
            return true;
        default:
            return false;
    }
}

bool CAudioProcesser::GetParam(int id, void* value, int size) {
    if (!value || size != 4) return false;
    ZARIVUVE::WAutoLock lock(&m_lock);
    uint32_t v = 0;
    switch (id) {
        case AUDIO_PARAM_VAD:
            v = m_bVAD;
            break;
        case AUDIO_PARAM_CODEC:
            v = m_nCodecID;
            break;
        case AUDIO_PARAM_CALENERGY:
            v = m_bCalEnergy;
            break;
        default:
            return false;
    }
    std::memcpy(value, &v, 4);
    return true;
}

// Releases the encoder, detector, meter and resampler with any PCM still waiting in it; Process
// returns false until SetCode opens an encoder again.
void CAudioProcesser::Close() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    CloseEncoder();
    if (m_pSilence) EnableVAD(false);
    m_bVAD = 0;
    EnableCalEnergy(false);
    FreeResampler();
}

}  // namespace WAUDIOFILTER
