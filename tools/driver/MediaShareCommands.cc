/*
 * Runs the driver commands that start and stop a media share. Start checks the arguments, ends a
 * running share, builds a tone source and a camera source as asked, adds them to the media
 * transport and then announces their ids to the room. ShareTone makes and encodes its sound on its
 * own thread and pushes packets to the sinks added to it. The running share sits in g_share, from
 * which EndShare takes it down again, also when the video part of Start fails. ShareTone's m_lock
 * guards the encoder, the sink list and the tone's position between the threads.
 */
#include "tools/driver/MediaShareCommands.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/AudioTick.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "Adaptor/AVAdaptor/MultiAVMPAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"
#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

constexpr uint8_t kCameraChannels = 6;  // video ids 0 to 5 are cameras
constexpr uint32_t kSampleRate = 16000;
constexpr uint32_t kFrameSamples = 320;  // 20 ms
constexpr uint32_t kFramesPerPacket = 2;
constexpr uint32_t kPacketMs = 40;
constexpr double kToneAmplitude = 8000.0;

// The shared sound: a tone, encoded in packets of two frames as the
// microphone's are, handed to the sinks (the media transport's sender).
class ShareTone final : public IAudioEncSource, public ZARIVUVE::WThread {
public:
    ShareTone(double hz, uint8_t codec) : m_hz(hz), m_codec(codec) {}

    bool Start() {
        {
            ZARIVUVE::WMutexLock hold(m_lock);
            if (!OpenEncoder(m_codec)) return false;
        }
        return StartThread();
    }
    // The thread is stopped before m_lock is taken: Send needs the lock to finish its packet, so
    // waiting for the thread while holding it could block for good. Release comes through here
    // also when Start has failed.
    void Stop() {
        StopThread();
        ZARIVUVE::WMutexLock hold(m_lock);
        CloseEncoder();
    }

    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IAudioEncSource) {
            *out = static_cast<IAudioEncSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left == 0) {
            Stop();
            delete this;
        }
        return left;
    }

    // A sink added twice keeps its first userData and still gets a packet once. No reference is
    // taken here, so a sink has to be removed before it goes away.
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userData) override {
        if (!sink) return E_POINTER;
        ZARIVUVE::WMutexLock hold(m_lock);
        for (auto const& s : m_sinks)
            if (s.sink == sink) return S_OK;
        m_sinks.push_back({sink, static_cast<uint32_t>(userData)});
        return S_OK;
    }
    HRESULT RemoveDataSink(IAudioDataSink* sink) override {
        ZARIVUVE::WMutexLock hold(m_lock);
        std::erase_if(m_sinks, [sink](Sink const& s) { return s.sink == sink; });
        return S_OK;
    }
    // The transport's adjuster changes only the codec.
    HRESULT SetParam(int id, void* value, int size) override {
        if (id != AUDIO_PARAM_ENCODER || !value || size != 4) return E_INVALIDARG;
        int32_t codec = 0;
        std::memcpy(&codec, value, 4);
        ZARIVUVE::WMutexLock hold(m_lock);
        // Codec ids are one byte: without the range check 256 would be cast to 0 and ask for
        // another codec. On failure the encoder in use stays.
        if (codec < 0 || codec > 255 || !OpenEncoder(static_cast<uint8_t>(codec))) return E_INVALIDARG;
        return S_OK;
    }
    HRESULT GetParam(int id, void* value, int size) override {
        if (id != AUDIO_PARAM_ENCODER || !value || size != 4) return E_INVALIDARG;
        ZARIVUVE::WMutexLock hold(m_lock);
        const int32_t codec = m_codec;
        std::memcpy(value, &codec, 4);
        return S_OK;
    }
    HRESULT EnableDataSink(bool enable) override {
        m_deliver = enable;
        return S_OK;
    }

    uint32_t ThreadProcEx() override {
        const uint32_t start = WAUDIOFILTER::AudioTickMs();
        uint64_t packets = 0;
        for (;;) {
            if (WaitForThreadMsg(10, nullptr) == 0) break;
            const uint32_t now = WAUDIOFILTER::AudioTickMs();
            // A packet is due once its 40 ms have passed: 130 ms after the start due is 3, so
            // packets 0, 1 and 2 go out, stamped start, start + 40 and start + 80. A slightly late
            // wake-up is made good in the same pass.
            uint64_t due = (now - start) / kPacketMs;
            // Far behind (a stalled machine): skip to now rather than burst.
            if (due > packets + 5) packets = due - 1;
            // With 10 packets sent and 16 due, just packet 15 goes out; with 15 due, packets 10 to
            // 14 do. After a skip the stamps jump but the tone goes on without a break, since
            // m_sample counts the samples made, not the time.
            for (; packets < due; ++packets) Send(start + static_cast<uint32_t>(packets * kPacketMs));
        }
        return 0;
    }

private:
    struct Sink {
        IAudioDataSink* sink;
        uint32_t userData;
    };
    ~ShareTone() = default;

    bool OpenEncoder(uint8_t codec) QV_REQUIRES(m_lock) {
        const AudioCodecInfo* row = AudioCodec_GetInfo(codec);
        void* enc = row ? AudioEnc_Create(codec, kSampleRate, 16, 1) : nullptr;
        if (!enc) return false;
        // The old encoder is closed after the new one exists, so a refused codec leaves a running
        // tone as it was. row is not null here, for enc stays null without it.
        CloseEncoder();
        m_encoder = enc;
        m_codec = codec;
        m_frameBytes = row->nEncFrameBytes;
        return true;
    }
    void CloseEncoder() QV_REQUIRES(m_lock) {
        if (m_encoder) AudioEnc_Close(m_encoder);
        m_encoder = nullptr;
    }

    void Send(uint32_t stamp) {
        int16_t pcm[kFrameSamples];
        ZARIVUVE::WMutexLock hold(m_lock);
        if (!m_encoder || m_frameBytes == 0) return;
        std::vector<uint8_t> packet(WAUDIOFILTER::kAudioHeaderSize + kFramesPerPacket * m_frameBytes);
        for (uint32_t f = 0; f < kFramesPerPacket; ++f) {
            // m_sample runs on across frames and packets: at 660 Hz a frame holds 13.2 periods, so
            // starting again from 0 in each frame would put a jump in the wave.
            for (uint32_t i = 0; i < kFrameSamples; ++i, ++m_sample)
                pcm[i] = static_cast<int16_t>(std::lround(
                    kToneAmplitude * std::sin(2.0 * M_PI * m_hz * double(m_sample) / kSampleRate)));
            AudioStreamPacket p;
            p.pInput = reinterpret_cast<uint8_t*>(pcm);
            p.nInputLen = sizeof pcm;
            p.pOutput = packet.data() + WAUDIOFILTER::kAudioHeaderSize + f * m_frameBytes;
            p.nOutputSize = m_frameBytes;
            // Frame f has a fixed slot of m_frameBytes after the header, so output of another
            // length would not fit the layout; the whole packet is dropped instead.
            if (!AudioEnc_Encode(m_encoder, p) || p.nOutputLen != m_frameBytes) return;
        }
        WAUDIOFILTER::AudioPacketHeader header;
        header.codecId = m_codec;
        header.duration = static_cast<uint8_t>(kPacketMs);
        header.timeStamp = stamp;
        WAUDIOFILTER::WriteAudioHeader(packet.data(), header);
        if (!m_deliver) return;
        for (auto const& s : m_sinks) s.sink->OnAudioData(packet.data(), uint32_t(packet.size()), s.userData);
    }

    const double m_hz;
    std::atomic<uint32_t> m_refs{1};
    std::atomic<bool> m_deliver{true};
    ZARIVUVE::WMutex m_lock;
    uint8_t m_codec QV_GUARDED_BY(m_lock);
    void* m_encoder QV_GUARDED_BY(m_lock) = nullptr;
    uint32_t m_frameBytes QV_GUARDED_BY(m_lock) = 0;
    uint64_t m_sample QV_GUARDED_BY(m_lock) = 0;
    std::vector<Sink> m_sinks QV_GUARDED_BY(m_lock);
};

// The running share: what was announced and the sources behind it.
struct Share {
    uint8_t audio = 0, video = 0;
    bool announced = false;
    // The share owns one reference to the tone and one to the camera, which EndShare gives back.
    ShareTone* tone = nullptr;
    IVideoDevice* camera = nullptr;
};
Share g_share;
// A share still running when the driver ends: its tone's thread stops
// before the process goes (the sources themselves went with the room).
struct StopToneAtExit {
    ~StopToneAtExit() {
        if (g_share.tone) g_share.tone->Stop();
    }
} g_stopToneAtExit;

MediaShareParam ShareSettings(CConfDataContainer& c) {
    MediaShareParam p;
    if (c.m_pConfConfig) c.m_pConfConfig->ReadMediaShareParam(p);
    return p;
}

// Takes down whatever part of g_share is set, so it serves a full share, a half-built one and
// none. The room hears of the end first, then a source leaves the transport before its reference
// is dropped. Without a transport the references are still released.
void EndShare(CommandCall& k) {
    if (g_share.announced) k.room.UserMediaShare(k.self, 0, 0);
    auto transport = MultiAVMPAdaptor::create(&k.c);
    if (g_share.tone) {
        if (transport) transport->removeSource(AVMP_MEDIA_AUDIO, g_share.audio);
        g_share.tone->Release();
    }
    if (g_share.camera) {
        if (transport) transport->removeSource(AVMP_MEDIA_VIDEO, g_share.video);
        g_share.camera->Release();
    }
    g_share = Share{};
}

bool Start(CommandCall& k) {
    uint8_t audio = 0, video = 0;
    uint32_t hz = 660;
    // The command word counts too, hence 3 or 4 words. The tone's upper limit stays below 8000 Hz,
    // half the sample rate, above which 16000 samples a second cannot carry it.
    if (k.n() < 3 || k.n() > 4 || !SmallNumber(k.w[1], audio) || !SmallNumber(k.w[2], video) ||
        (k.n() == 4 && (!Number(k.w[3], hz) || hz < 20 || hz > 7900)))
        return k.Usage();
    if (audio == 0 && video == 0) return k.Refuse("nothing to share (use media-share-stop)");
    if (video != 0 && video < kCameraChannels) return k.Refuse("video ids 0 to 5 are the camera channels");
    auto transport = MultiAVMPAdaptor::create(&k.c);
    IComponentFactory* factory = k.c.GetComponentFactory();
    if (!transport || !factory) return k.Refuse("no media transport in this room");
    // The refusals above leave a running share alone; from here on the old share is gone even if
    // the new one fails.
    EndShare(k);
    const MediaShareParam settings = ShareSettings(k.c);
    Share s;
    if (audio) {
        const uint8_t codec = static_cast<uint8_t>(settings.nAudioEncoderID);
        s.tone = new ShareTone(hz, codec);
        if (!s.tone->Start()) {
            s.tone->Release();
            return k.Refuse("the audio codec " + std::to_string(codec) + " cannot encode");
        }
        if (transport->addSource(AVMP_MEDIA_AUDIO, audio, static_cast<IAudioEncSource*>(s.tone)) < 0) {
            s.tone->Release();
            return k.Refuse("the transport took no audio source");
        }
        s.audio = audio;
    }
    if (video) {
        void* out = nullptr;
        if (FAILED(factory->CreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr, &out)) || !out ||
            static_cast<IVideoDevice*>(out)->GetCapDevicesCount() <= 0) {
            if (out) static_cast<IVideoDevice*>(out)->Release();
            // Handing the partial share to EndShare removes the tone if there is one; announced is
            // still false, so the room is told nothing.
            g_share = s;
            EndShare(k);
            return k.Refuse("no camera to share");
        }
        s.camera = static_cast<IVideoDevice*>(out);
        Video_CapEnc_Param p{};
        // Read first, so that fields not set below keep the device's own values, as the frame
        // rates do when the setting is outside 1 to 60.
        s.camera->GetParam(&p);
        p.capture.nCapDevIndex = 0;
        p.capture.nWidth = 640;
        p.capture.nHeight = 480;
        if (settings.nVideoFrameRate > 0 && settings.nVideoFrameRate <= 60)
            p.capture.nFrameRate = p.encoder.nFrameRate = settings.nVideoFrameRate;
        if (settings.nVideoBitrate > 0) p.encoder.nBitRate = settings.nVideoBitrate * 1000;
        s.camera->SetParam(&p);
        // The camera runs while the transport's sender takes its pictures.
        if (transport->addSource(AVMP_MEDIA_VIDEO, video, s.camera) < 0) {
            g_share = s;
            EndShare(k);
            return k.Refuse("the transport took no video source");
        }
        s.video = video;
    }
    s.announced = true;
    g_share = s;
    // Comes last, so that the ids are announced when their sources are already on the transport.
    k.room.UserMediaShare(k.self, audio, video);
    Print("driver: media share audio=%u video=%u", audio, video);
    return true;
}

bool Stop(CommandCall& k) {
    if (k.n() != 1) return k.Usage();
    if (!g_share.announced) return k.Refuse("nothing is shared");
    EndShare(k);
    Print("driver: media share stopped");
    return true;
}

constexpr std::array kShareCommands{
    Command{"media-share", "media-share <audioId> <videoId> [<tone Hz>]", Start, true},
    Command{"media-share-stop", "media-share-stop", Stop, true},
};

}  // namespace

std::span<const Command> MediaShareCommands() {
    return kShareCommands;
}

}  // namespace qvdriver
