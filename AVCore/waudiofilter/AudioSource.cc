/*
 * Queues received packets in time-stamp order and turns them into a steady PCM stream. Write
 * checks a packet, sorts it into the queue and starts playing once the start delay is buffered.
 * Read empties the block decoded last and calls ReadData for the next packet when that runs out; a
 * shortfall stops playing until Write has refilled the queue. Queue, counters, jitter estimate and
 * meter are shared under the lock, while the decoder, resampler and decoded block are used without
 * it and belong to the reading thread. Start must come first, as it supplies the allocator and the
 * output format.
 */
#include "AVCore/waudiofilter/AudioSource.h"

#include <algorithm>
#include <cstring>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioPacket.h"

namespace WAUDIOFILTER {
namespace {

// The stamp is little-endian in bytes 2 to 5: 10 27 00 00 (hex) reads as 10000. It does no length
// check, so it is for queued packets only, which Write has already checked.
uint32_t TimeStampOf(ZARIVUVE::WFlexBuffer* buffer) {
    const uint8_t* p = buffer->GetPtr();
    return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) |
           (static_cast<uint32_t>(p[4]) << 16) | (static_cast<uint32_t>(p[5]) << 24);
}

// Signed distance from b to a on the wrapping 32-bit time line.
int32_t TimeDiff(uint32_t a, uint32_t b) {
    // Right across the wrap as long as the two lie less than 2^31 ms apart: a = 5 and b =
    // 0xFFFFFFFB give 10, where a plain comparison would call a the older one.
    return static_cast<int32_t>(a - b);
}

}  // namespace

AudioSource::~AudioSource() {
    Stop();
}

bool AudioSource::Start(const tWAVEFORMATEX& format,
                        ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer>* allocator) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    m_format = format;
    m_pAllocator = allocator;
    m_decoded.assign(kDecodedBufferBytes, 0);
    m_nDecodedPos = m_nDecodedFill = 0;
    return true;
}

void AudioSource::Stop() {
    // The decoder and the decoded positions are touched without the lock, so Read must not be
    // running on another thread during this call.
    DropDecoder();
    m_nDecodedPos = m_nDecodedFill = 0;
    ZARIVUVE::WAutoLock lock(&m_lock);
    m_pEnergy.reset();
    TrimLocked(0);
    m_bPlaying = false;
    m_bHaveLastPlayed = false;
    m_nWindowPlayed = 0;
    m_nWindowLeast = UINT32_MAX;
}

void AudioSource::DropDecoder() {
    AudioDec_Close(m_pDecoder);
    m_pDecoder = nullptr;
    m_pResample.reset();
    m_resampleBuffer.clear();
}

void AudioSource::TrimLocked(uint32_t ms) {
    // Whole packets go, oldest first, so the result can fall below ms: three packets of 20 ms
    // trimmed to 50 leave 40. Byte 1 of a packet is its duration.
    while (m_nBuffered > ms && !m_queue.empty()) {
        ZARIVUVE::WFlexBuffer* oldest = m_queue.front();
        m_queue.pop_front();
        // The min keeps the unsigned count from wrapping to a huge backlog should it ever be
        // smaller than the packet's share.
        m_nBuffered -= std::min<uint32_t>(m_nBuffered, oldest->GetPtr()[1]);
        m_nQueuedBytes -= std::min(m_nQueuedBytes, oldest->GetDataLen());
        if (m_pAllocator) m_pAllocator->Free(oldest);
    }
    if (m_queue.empty()) {
        m_nBuffered = 0;
        m_nQueuedBytes = 0;
    }
}

void AudioSource::DrainLocked(uint32_t duration) {
    // ReadData has already taken the current packet off m_nBuffered, so this records what was left
    // after the take.
    m_nWindowLeast = std::min(m_nWindowLeast, m_nBuffered);
    m_nWindowPlayed += duration;
    if (m_nWindowPlayed < kDrainWindowMs) return;
    // Packets come at the pace they are played, so nothing else would ever
    // shrink a backlog that a burst left: it would stay as delay for good.
    const uint32_t delay = m_jitter.GetStartDelay();
    if (m_nWindowLeast != UINT32_MAX && m_nWindowLeast > delay + kDrainSlackMs) {
        const uint32_t before = m_nBuffered;
        // With a start delay of 100, a least of 300 and 340 buffered now, (300 - 100) / 2 = 100 ms
        // go and 240 stay. The subtraction can't wrap, because the least was just capped at
        // m_nBuffered.
        TrimLocked(m_nBuffered - (m_nWindowLeast - delay) / 2);
        AudioLog("Standing delay drained,BufferDelay = %d,StartDelay = %d,Dropped = %d.\n",
                 static_cast<int>(before), static_cast<int>(delay), static_cast<int>(before - m_nBuffered));
    }
    m_nWindowPlayed = 0;
    m_nWindowLeast = UINT32_MAX;
}

void AudioSource::SetBufferDelay(uint32_t ms) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    TrimLocked(ms);
}

bool AudioSource::Write(const uint8_t* packet, uint32_t len) {
    if (!packet || len < kMinAudioPacketSize) return false;
    uint32_t frames = 0;
    const AudioPacketCheck check = CheckAudioPacket(packet, len, &frames);
    if (check != AudioPacketCheck::Ok) {
        // Sizes come from the network: a packet that does not hold exactly
        // the frames its header declares is never queued.
        AudioLog("Audio packet refused (%s),codeid = %d,len = %u,duration = %d.\n",
                 AudioPacketCheckText(check), packet[0] & 0x0F, len, packet[1]);
        return false;
    }
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (!m_pAllocator) return false;
    if (m_nBuffered >= kMaxBufferedMs || m_queue.size() >= kMaxQueuedPackets ||
        m_nQueuedBytes + len > kMaxQueuedBytes) {
        AudioLog("Buffer Overflow,BufferDelay = %d,MaxDelay = %d.\n", static_cast<int>(m_nBuffered),
                 static_cast<int>(kMaxBufferedMs));
        // Falling back to the start delay, not just below the limit, keeps the next packets from
        // overflowing again at once.
        TrimLocked(m_jitter.GetStartDelay());
        // Trimming counts milliseconds, so packets of short duration can still fill the count or
        // byte bound afterwards; the new packet is then refused.
        if (m_queue.size() >= kMaxQueuedPackets || m_nQueuedBytes + len > kMaxQueuedBytes) return false;
    }
    AudioPacketHeader header;
    ReadAudioHeader(packet, len, header);
    const int32_t window = static_cast<int32_t>(kReorderWindowMs);
    if (m_bHaveLastPlayed) {
        const int32_t sinceLast = TimeDiff(header.timeStamp, m_nLastPlayedTs);
        // With 5000 played last, 4980 and 5000 are too late. A stamp of 2990 lies outside the
        // window and goes on, so a time line that starts over far back is not shut out.
        if (sinceLast <= 0 && sinceLast > -window) {
            AudioLog("Late audio packet dropped,TimeStamp = %u,LastPlayed = %u.\n", header.timeStamp,
                     m_nLastPlayedTs);
            return false;
        }
    }
    auto pos = m_queue.end();
    // The search runs from the newest end, where packets in order stop at once. With 100, 120, 160
    // queued, a new 140 steps over 160 (20 ahead), stops at 120 (-20) and goes in between. A
    // queued stamp more than the window ahead also ends the search, so the packet is placed after
    // it.
    while (pos != m_queue.begin()) {
        const int32_t ahead = TimeDiff(TimeStampOf(*std::prev(pos)), header.timeStamp);
        if (ahead == 0) {
            AudioLog("Duplicate audio packet dropped,TimeStamp = %u.\n", header.timeStamp);
            return false;
        }
        if (ahead < 0 || ahead > window) break;
        --pos;
    }
    // Taken only after the checks above, so their early returns have no buffer to give back. The
    // queue must not change between the search and the insert, or pos would be invalid.
    ZARIVUVE::WFlexBuffer* buffer = m_pAllocator->Alloc();
    if (!buffer) return false;
    if (!buffer->WriteData(packet, len)) {
        m_pAllocator->Free(buffer);
        return false;
    }
    m_queue.insert(pos, buffer);
    m_nQueuedBytes += len;
    m_nBuffered += header.duration;
    // Also the way back after an underrun: Read clears m_bPlaying, and packets pile up here until
    // the start delay is reached again.
    if (!m_bPlaying && m_nBuffered >= m_jitter.GetStartDelay()) {
        m_bPlaying = true;
        m_jitter.OnStartTimeStamp(header.timeStamp, header.duration);
    } else {
        m_jitter.OnDataTimeStamp(header.timeStamp, header.duration);
    }
    return true;
}

bool AudioSource::CreateDecoder(uint8_t codecID) {
    DropDecoder();
    int rate = 0, bits = 0, channels = 0;
    uint32_t pcmFrameBytes = 0, encFrameBytes = 0, frameMs = 0;
    if (!AudioCodec_GetFormat(codecID, rate, bits, channels, pcmFrameBytes, encFrameBytes, frameMs))
        return false;
    m_pDecoder = AudioDec_Create(codecID);
    if (!m_pDecoder) return false;
    // These fields are set only once a decoder exists. If the resampler then fails, m_pDecoder is
    // null again, which makes ReadData retry with the next packet even though the codec id
    // matches.
    m_nCodecID = codecID;
    m_nEncFrameSize = encFrameBytes;
    m_nPcmFrameBytes = pcmFrameBytes;
    // With equal rates there is no resampler, and ReadData decodes straight into the caller's
    // buffer.
    if (static_cast<uint32_t>(rate) != m_format.nSamplesPerSec) {
        auto resample = std::make_unique<libresample::CAudioResample>();
        if (!resample->Open(rate, static_cast<int>(m_format.nSamplesPerSec))) {
            DropDecoder();
            return false;
        }
        m_pResample = std::move(resample);
        m_resampleBuffer.assign(kResampleBufferBytes, 0);
    }
    return true;
}

bool AudioSource::ReadData(uint8_t* out, uint32_t& size) {
    const uint32_t room = size;
    size = 0;
    // m_nPcmFrameBytes still belongs to the codec of the previous packet here, and is 0 before the
    // first one.
    if (!m_pAllocator || room < m_nPcmFrameBytes) return false;
    ZARIVUVE::WFlexBuffer* packet = nullptr;
    {
        ZARIVUVE::WAutoLock lock(&m_lock);
        if (m_queue.empty()) return false;
        // Once popped under the lock, the packet belongs to this call alone, so Write can go on
        // queueing during the decoding. The paths below all lead to the Free at the end; a new
        // early return would leak the buffer.
        packet = m_queue.front();
        m_queue.pop_front();
        AudioPacketHeader header;
        ReadAudioHeader(packet->GetPtr(), packet->GetDataLen(), header);
        if (m_pSyncTime) m_pSyncTime->SetTimeStamp(header.timeStamp);
        // Set at the take, not after decoding, so a packet that fails to decode also counts as
        // played and Write refuses its copies.
        m_nLastPlayedTs = header.timeStamp;
        m_bHaveLastPlayed = true;
        m_nBuffered -= std::min<uint32_t>(m_nBuffered, header.duration);
        m_nQueuedBytes -= std::min(m_nQueuedBytes, packet->GetDataLen());
        DrainLocked(header.duration);
    }
    const uint8_t* data = packet->GetPtr();
    const uint32_t len = packet->GetDataLen();
    const uint8_t codecID = data[0] & 0x0F;
    bool ok = true;
    if (codecID != m_nCodecID || !m_pDecoder) ok = CreateDecoder(codecID);
    // The test of ok must come first: until a decoder has been created, m_nEncFrameSize is 0 and
    // the modulo would divide by zero.
    if (ok && (len - kAudioHeaderSize) % m_nEncFrameSize != 0) ok = false;
    uint32_t produced = 0;
    if (ok) {
        const uint32_t frames = (len - kAudioHeaderSize) / m_nEncFrameSize;
        for (uint32_t i = 0; i < frames; ++i) {
            // Never decode past the room the caller gave.
            if (produced + m_nPcmFrameBytes > room) break;
            AudioStreamPacket frame;
            frame.pInput = const_cast<uint8_t*>(data + kAudioHeaderSize + i * m_nEncFrameSize);
            frame.nInputLen = m_nEncFrameSize;
            frame.pOutput = m_pResample ? m_resampleBuffer.data() : out + produced;
            frame.nOutputSize =
                m_pResample ? static_cast<uint32_t>(m_resampleBuffer.size()) : room - produced;
            if (!AudioDec_Decode(m_pDecoder, frame, 0)) {
                AudioLog("Decode audio data failed,codeid = %d,inlen = %d,outsize = %d.\n", codecID,
                         static_cast<int>(m_nEncFrameSize), static_cast<int>(frame.nOutputSize));
                // A frame that fails adds no bytes, so the following frames close up over the gap.
                continue;
            }
            uint32_t bytes = frame.nOutputLen;
            if (m_pResample) {
                // The limit is cut to an even number so that no half sample is written: a product
                // of 441 bytes becomes 440.
                const uint32_t limit = std::min<uint32_t>(
                    static_cast<uint32_t>(frame.nOutputLen * m_pResample->GetFactor()) & ~1u,
                    room - produced);
                bytes = static_cast<uint32_t>(m_pResample->Resample(m_resampleBuffer.data(),
                                                                    static_cast<int>(frame.nOutputLen),
                                                                    out + produced, static_cast<int>(limit)));
            }
            produced += bytes;
            if (produced + m_nPcmFrameBytes >= room && i + 1 < frames) {
                AudioLog("Audio packet larger than the decode buffer,codeid = %d,frames = %u,decoded = %u.\n",
                         codecID, frames, i + 1);
                break;
            }
        }
    }
    m_pAllocator->Free(packet);
    size = produced;
    return produced > 0;
}

uint32_t AudioSource::Read(uint8_t* buf, uint32_t len) {
    if (!buf) return 0;
    bool playing;
    {
        ZARIVUVE::WAutoLock lock(&m_lock);
        playing = m_bPlaying;
    }
    // While the start delay fills up, the caller gets pure silence, and this return skips the
    // volume and the meter.
    if (!playing) {
        std::memset(buf, 0, len);
        return len;
    }
    uint32_t copied = 0;
    while (copied < len) {
        // What one packet decodes to can outlast a call: 1920 decoded bytes serve three reads of
        // 640, and the queue is touched only for the first.
        if (m_nDecodedPos < m_nDecodedFill) {
            const uint32_t n = std::min(len - copied, m_nDecodedFill - m_nDecodedPos);
            std::memcpy(buf + copied, m_decoded.data() + m_nDecodedPos, n);
            m_nDecodedPos += n;
            copied += n;
            continue;
        }
        m_nDecodedPos = m_nDecodedFill = 0;
        uint32_t size = static_cast<uint32_t>(m_decoded.size());
        // False means an empty queue or a packet that gave no PCM; both end the loop and lead to
        // the underrun below.
        if (!ReadData(m_decoded.data(), size)) break;
        m_nDecodedFill = size;
    }
    if (copied < len) {
        {
            ZARIVUVE::WAutoLock lock(&m_lock);
            m_bPlaying = false;
            m_jitter.OnEnd();
            m_nWindowPlayed = 0;
            m_nWindowLeast = UINT32_MAX;
        }
        std::memset(buf + copied, 0, len - copied);
        AudioLog("Play Stop\n");
    }
    // Read once, so that one volume holds for the whole block even if SetVolume is called
    // meanwhile.
    const int volume = GetVolume();
    if (copied > 0 && volume != kUnityVolume) {
        for (uint32_t i = 0; i + 1 < len; i += 2) {
            int16_t s;
            std::memcpy(&s, buf + i, 2);
            // Scaled and saturated: a loud sample clips instead of wrapping.
            int32_t v = static_cast<int32_t>(s) * volume / kUnityVolume;
            v = std::clamp(v, -32767, 32767);
            s = static_cast<int16_t>(v);
            std::memcpy(buf + i, &s, 2);
        }
    }
    ZARIVUVE::WAutoLock lock(&m_lock);
    // Metered after scaling, so the level follows the volume and includes silence filled in by an
    // underrun.
    if (m_pEnergy) m_pEnergy->Process(buf, len);
    return len;
}

void AudioSource::SetSyncTime(IPlaySyncTime* clock) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    // ReadData calls the clock under this same lock, so once this returns the previous clock is no
    // longer used. The source does not own either one.
    m_pSyncTime = clock;
}

void AudioSource::SetVolume(int volume) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    m_nVolume = volume;
}

int AudioSource::GetVolume() const {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return m_nVolume;
}

void AudioSource::EnableCalEnergy(bool enable) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (enable) {
        // Enabling twice keeps the running meter and its state.
        if (!m_pEnergy) {
            m_pEnergy = std::make_unique<CEnergyFilter>();
            m_pEnergy->Init();
        }
    } else {
        m_pEnergy.reset();
    }
}

uint32_t AudioSource::GetEnergy() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    // The first query switches metering on and returns 0; later calls report what Read has fed to
    // the meter since.
    if (!m_pEnergy) {
        m_pEnergy = std::make_unique<CEnergyFilter>();
        m_pEnergy->Init();
        return 0;
    }
    return m_pEnergy->GetEnergy();
}

bool AudioSource::IsPlaying() const {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return m_bPlaying;
}

uint32_t AudioSource::BufferedDuration() const {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return m_nBuffered;
}

uint32_t AudioSource::QueuedPackets() const {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return static_cast<uint32_t>(m_queue.size());
}

uint32_t AudioSource::StartDelay() const {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return m_jitter.GetStartDelay();
}

}  // namespace WAUDIOFILTER
