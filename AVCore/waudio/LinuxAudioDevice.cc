#include "AVCore/waudio/LinuxAudioDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AVCore/waudio/DeviceName.h"
#include "framecore/zarivuve/WUtf8Field.h"

namespace WAudio {

using platform::audio::kFrameBytes;
using platform::audio::kFrameSamples;

constexpr int64_t kFrameUs = int64_t{kFrameSamples} * 1000000 / platform::audio::kSampleRate;

// A stream and the copy of its frame that the owner may change in place.
class CLinuxAudioDeviceWrap::CaptureSide final : public platform::audio::CaptureCallback {
public:
    CaptureSide(LinuxAudioDataCallback* callback, int device, std::atomic<int64_t>& latency)
        : m_callback(callback), m_device(device), m_latency(latency) {}
    // The stream goes first, so that no callback outlives this object.
    ~CaptureSide() { stream.reset(); }

    void OnCaptureFrame(const int16_t* frame) override {
        // Each frame after the one the report was for was heard a frame later.
        if (m_reportedUs >= 0)
            m_latency.store(std::max<int64_t>(m_reportedUs - m_framesSince++ * kFrameUs, 0));
        std::memcpy(m_frame, frame, kFrameBytes);
        m_callback->OnAudioCaptureData(reinterpret_cast<uint8_t*>(m_frame), kFrameBytes);
    }
    void OnLatency(uint32_t microseconds) override {
        m_reportedUs = microseconds;
        m_framesSince = 0;
    }
    int Device() const { return m_device; }

    std::unique_ptr<platform::audio::Stream> stream;

private:
    LinuxAudioDataCallback* const m_callback;
    const int m_device;
    std::atomic<int64_t>& m_latency;
    // The stream thread's: the last report and the frames since.
    int64_t m_reportedUs = -1;
    int64_t m_framesSince = 0;
    int16_t m_frame[kFrameSamples];
};

class CLinuxAudioDeviceWrap::PlaySide final : public platform::audio::PlayCallback {
public:
    PlaySide(LinuxAudioDataCallback* callback, int device, std::atomic<int64_t>& latency)
        : m_callback(callback), m_device(device), m_latency(latency) {}
    ~PlaySide() { stream.reset(); }

    void OnPlayFrame(int16_t* frame) override {
        // Each frame after the one the report was for is heard a frame later.
        if (m_reportedUs >= 0) m_latency.store(m_reportedUs + m_framesSince++ * kFrameUs);
        // What the owner leaves unfilled plays as silence, never as the
        // previous frame.
        std::memset(frame, 0, kFrameBytes);
        m_callback->OnAudioPlayData(reinterpret_cast<uint8_t*>(frame), kFrameBytes);
    }
    void OnLatency(uint32_t microseconds) override {
        m_reportedUs = microseconds;
        m_framesSince = 0;
    }
    int Device() const { return m_device; }

    std::unique_ptr<platform::audio::Stream> stream;

private:
    LinuxAudioDataCallback* const m_callback;
    const int m_device;
    std::atomic<int64_t>& m_latency;
    int64_t m_reportedUs = -1;
    int64_t m_framesSince = 0;
};

CLinuxAudioDeviceWrap::CLinuxAudioDeviceWrap() = default;

CLinuxAudioDeviceWrap::~CLinuxAudioDeviceWrap() {
    StopCapture();
    StopPlay();
}

namespace {

// Opens a side on `device` into `slot` (held under the owner's lock) unless
// it is open there already; the side open before goes first.
template <class Side, class Open>
bool StartSide(std::unique_ptr<Side>& slot, LinuxAudioDataCallback* callback, int device,
               std::atomic<int64_t>& latency, std::string& error, Open open) {
    if (!callback) {
        error = "no callback";
        return false;
    }
    if (slot && slot->Device() == device) return true;
    slot.reset();
    // A new stream's latency is not known until it says.
    latency.store(-1);
    auto side = std::make_unique<Side>(callback, device, latency);
    side->stream = open(device, *side, error);
    if (!side->stream) return false;
    slot = std::move(side);
    return true;
}

}  // namespace

bool CLinuxAudioDeviceWrap::StartCapture(LinuxAudioDataCallback* callback, int device, std::string& error) {
    ZARIVUVE::WMutexLock hold(m_lock);
    return StartSide(m_capture, callback, device, m_captureLatencyUs, error,
                     [](int d, CaptureSide& side, std::string& e) {
                         return platform::audio::CurrentBackend()->OpenCapture(d, side, e);
                     });
}

// The side is taken out under the lock; it ends (and its stream stops)
// outside, after the lock is let go.
void CLinuxAudioDeviceWrap::StopCapture() {
    ZARIVUVE::WMutexLock hold(m_lock);
    std::unique_ptr<CaptureSide> gone = std::move(m_capture);
    hold.UnLock();
    gone.reset();
    m_captureLatencyUs.store(-1);
}

bool CLinuxAudioDeviceWrap::StartPlay(LinuxAudioDataCallback* callback, int device, std::string& error) {
    ZARIVUVE::WMutexLock hold(m_lock);
    return StartSide(m_play, callback, device, m_playLatencyUs, error,
                     [](int d, PlaySide& side, std::string& e) {
                         return platform::audio::CurrentBackend()->OpenPlay(d, side, e);
                     });
}

void CLinuxAudioDeviceWrap::StopPlay() {
    ZARIVUVE::WMutexLock hold(m_lock);
    std::unique_ptr<PlaySide> gone = std::move(m_play);
    hold.UnLock();
    gone.reset();
    m_playLatencyUs.store(-1);
}

bool CLinuxAudioDeviceWrap::IsCapturing() const {
    ZARIVUVE::WMutexLock hold(m_lock);
    return m_capture != nullptr;
}

bool CLinuxAudioDeviceWrap::IsPlaying() const {
    ZARIVUVE::WMutexLock hold(m_lock);
    return m_play != nullptr;
}

namespace {

int NameOf(bool capture, int index, char* name) {
    if (!name) return 0;
    std::vector<platform::audio::DeviceInfo> list;
    auto backend = platform::audio::CurrentBackend();
    if (capture)
        backend->ListCaptureDevices(list);
    else
        backend->ListPlayDevices(list);
    const std::string text = index >= 0 && static_cast<size_t>(index) < list.size() ? list[index].name : "";
    ZARIVUVE::CopyToField(name, kDeviceNameSize, text);
    return 0;
}

uint32_t CountOf(bool capture) {
    std::vector<platform::audio::DeviceInfo> list;
    auto backend = platform::audio::CurrentBackend();
    if (capture)
        backend->ListCaptureDevices(list);
    else
        backend->ListPlayDevices(list);
    return static_cast<uint32_t>(list.size());
}

}  // namespace

uint32_t LinuxAudioCapInfo::GetAudioCapDevicesCount() {
    return CountOf(true);
}
int LinuxAudioCapInfo::GetAudioCapDevicesName(int index, char* name) {
    return NameOf(true, index, name);
}
uint32_t LinuxAudioPlayInfo::GetAudioPlayDevicesCount() {
    return CountOf(false);
}
int LinuxAudioPlayInfo::GetAudioPlayDevicesName(int index, char* name) {
    return NameOf(false, index, name);
}

}  // namespace WAudio
