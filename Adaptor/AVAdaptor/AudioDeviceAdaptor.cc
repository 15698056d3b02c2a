/*
 * Forwards each message to the audio device held by a CConfDataContainer and turns the device's
 * results into the 64-bit, BOOL and UTF-8 forms the callers use. A message first asks
 * vptr_audioDevice() whether the container still holds the device the adaptor was created over; if
 * not, it answers 0 and calls nothing. Audio flows the other way: the device calls an
 * IAudioDataSinkCppToOc, which locks its weak target and passes the buffer on. The add and remove
 * messages keep each AudioDataSinkAdaptor's registration list up to date, and its destructor uses
 * that list to detach the sink.
 */
#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"

#include <algorithm>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"
#include "Adaptor/MeetingCoreAdaptor/MirrorConvert.h"
#include "framecore/zarivuve/WMutex.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"

namespace qvmirror {
QV_MIRROR_FILL_TO_MIRROR(tWAVEFORMATEX, WaveFormatExObj, QV_WAVEFORMATEX_FIELDS)
}  // namespace qvmirror

// Changing the target and delivering a packet may happen on different threads, so m_Lock guards
// the weak pointer. It does not guard the target's own state, which the target must protect
// itself.
class IAudioDataSinkCppToOc final : public IAudioDataSink {
public:
    HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t userData) override {
        std::shared_ptr<IAudioDataSinkAdaptor> target;
        {
            // The lock covers only the copy of the pointer. The target runs outside it, so a
            // target may call setTarget from within onAudioData without blocking on this lock, and
            // the shared pointer keeps it alive until the call returns.
            ZARIVUVE::WMutexLock hold(m_Lock);
            target = m_Target.lock();
        }
        if (!target) return 0;
        // Going through uint32_t keeps just the low half of the answer: 0xFFFFFFFF80004005 reaches
        // the device as 0x80004005.
        return static_cast<HRESULT>(static_cast<uint32_t>(target->onAudioData(data, len, userData)));
    }
    // Takes effect from the next packet. A call that has already locked the old target still
    // finishes on it.
    void setTarget(const std::weak_ptr<IAudioDataSinkAdaptor>& target) {
        ZARIVUVE::WMutexLock hold(m_Lock);
        m_Target = target;
    }

private:
    ZARIVUVE::WMutex m_Lock;
    std::weak_ptr<IAudioDataSinkAdaptor> m_Target QV_GUARDED_BY(m_Lock);
};

// ---- AudioDataSinkAdaptor ----

AudioDataSinkAdaptor::AudioDataSinkAdaptor()
    : iAudioDataSinkCppToOc(std::make_unique<IAudioDataSinkCppToOc>()) {}

// The body runs before the members are destroyed, so the sink object still exists while the
// devices are told to let go of it.
AudioDataSinkAdaptor::~AudioDataSinkAdaptor() {
    // The device calls its sinks under the lock its Remove takes: once
    // removed, no call of this sink is running or will run.
    for (const Registration& r : m_Registrations) {
        // Compares addresses before r.device is used, so a device the container has dropped is
        // never dereferenced. The container itself is read here and must therefore outlive this
        // object.
        if (r.container->m_pAudioDevice != r.device) continue;
        if (r.play)
            r.device->RemovePlayDataSink(iAudioDataSinkCppToOc.get());
        else
            r.device->RemoveCapDataSink(iAudioDataSinkCppToOc.get());
    }
}

IAudioDataSink* AudioDataSinkAdaptor::getAudioDataSinkPtr() const {
    return iAudioDataSinkCppToOc.get();
}

void AudioDataSinkAdaptor::setIAudioDataSinkAdaptor(const std::weak_ptr<IAudioDataSinkAdaptor>& target) {
    iAudioDataSinkCppToOc->setTarget(target);
}

// One entry stands for one device and direction. Adding the same sink twice for capture leaves one
// entry; adding it for capture and for playback leaves two, and the destructor removes each.
void AudioDataSinkAdaptor::noteAdded(CConfDataContainer* container, IAudioDevice* device, bool play) {
    for (const Registration& r : m_Registrations)
        if (r.device == device && r.play == play) return;
    m_Registrations.push_back({container, device, play});
}

void AudioDataSinkAdaptor::noteRemoved(IAudioDevice* device, bool play) {
    std::erase_if(m_Registrations,
                  [&](const Registration& r) { return r.device == device && r.play == play; });
}

// ---- AudioDeviceAdaptor ----

namespace {

// The step through int32_t makes the sign survive the widening: 0x80004005 becomes
// 0xFFFFFFFF80004005, still negative, so a caller can test the 64-bit result for failure by its
// sign.
int64_t Wide(HRESULT hr) {
    return static_cast<int64_t>(static_cast<int32_t>(hr));
}

// Drops the upper half without a check: 0x100000007 becomes 7. Two ids that differ only above bit
// 31 therefore name the same source.
uint32_t Low(uint64_t v) {
    return static_cast<uint32_t>(v);
}

// A BOOL out-argument through the device's bool.
template <typename Call>
int64_t BoolOut(BOOL* out, Call&& call) {
    // Starts from the caller's value, so if the device writes nothing the caller gets its own
    // truth value back, normalized: 5 goes in as true and returns as 1. A null out reaches the
    // device as null.
    bool value = out ? *out != 0 : false;
    const HRESULT hr = call(out ? &value : nullptr);
    if (out) *out = value ? 1 : 0;
    return Wide(hr);
}

}  // namespace

// Asserts the main thread because the container's device pointer is read here without a lock. A
// null result means there is no device to wrap, so callers must check it.
std::shared_ptr<AudioDeviceAdaptor> AudioDeviceAdaptor::create(CConfDataContainer* container) {
    QV_ASSERT_MAIN_THREAD();
    if (!container) container = CConfDataContainer::getInstance();
    if (!container->m_pAudioDevice) return nullptr;
    // The constructor is private, so std::make_shared could not reach it; hence the plain new.
    return std::shared_ptr<AudioDeviceAdaptor>(new AudioDeviceAdaptor(container, container->m_pAudioDevice));
}

AudioDeviceAdaptor::AudioDeviceAdaptor(CConfDataContainer* container, IAudioDevice* device)
    : m_pContainer(container), m_pAudioDevice(device) {}

// Clears only the borrowed pointer. Capture, playback and registered sinks carry on; each sink is
// detached by a remove message or by its own owner's destructor.
AudioDeviceAdaptor::~AudioDeviceAdaptor() {
    m_pAudioDevice = nullptr;
}

// Runs at the start of each message, so its thread assertion covers them all. It compares pointers
// without touching the device, which may already be gone when they differ.
IAudioDevice* AudioDeviceAdaptor::vptr_audioDevice() const {
    QV_ASSERT_MAIN_THREAD();
    return m_pContainer->m_pAudioDevice == m_pAudioDevice ? m_pAudioDevice : nullptr;
}

// Declares d in the calling method and returns from that method when there is no device. It
// expands to several statements, so it must stand on its own at the top of a body, once, and not
// as the branch of an unbraced if.
#define QV_DEVICE_OR(missing)             \
    IAudioDevice* d = vptr_audioDevice(); \
    if (!d) return missing

int32_t AudioDeviceAdaptor::getCapDevicesCount() {
    // A count of 0 can mean an empty list or no device; the two look the same to the caller.
    QV_DEVICE_OR(0);
    return static_cast<int32_t>(d->GetCapDevicesCount());
}

// The last parameter is unnamed because the caller's size has no effect; b and n come from
// ReadWideName. Without a device the method returns before that, leaving devName as it was.
int64_t AudioDeviceAdaptor::getCapDeviceInfo(int32_t index, std::string& devName, uint32_t) {
    QV_DEVICE_OR(0);
    return Wide(bridge::ReadWideName(
        devName, [&](wchar_t* b, uint32_t n) { return d->GetCapDeviceInfo(index, b, n); }));
}

int32_t AudioDeviceAdaptor::getPlayDevicesCount() {
    QV_DEVICE_OR(0);
    return static_cast<int32_t>(d->GetPlayDevicesCount());
}

int64_t AudioDeviceAdaptor::getPlayDeviceInfo(int32_t index, std::string& devName, uint32_t) {
    QV_DEVICE_OR(0);
    return Wide(bridge::ReadWideName(
        devName, [&](wchar_t* b, uint32_t n) { return d->GetPlayDeviceInfo(index, b, n); }));
}

int32_t AudioDeviceAdaptor::getEncoderCount() {
    QV_DEVICE_OR(0);
    return static_cast<int32_t>(d->GetEncoderCount());
}

int64_t AudioDeviceAdaptor::getEncoderInfo(int32_t index, int32_t* encoderID, int32_t* bitrate,
                                           std::string& encoderName, uint32_t) {
    QV_DEVICE_OR(0);
    // Only the name goes through the wide buffer. encoderID and bitrate are handed to the device
    // as the caller's own pointers.
    return Wide(bridge::ReadWideName(encoderName, [&](wchar_t* b, uint32_t n) {
        return d->GetEncoderInfo(index, encoderID, bitrate, b, n);
    }));
}

int64_t AudioDeviceAdaptor::startCapture(int32_t device) {
    QV_DEVICE_OR(0);
    return Wide(d->StartCapture(device));
}

int64_t AudioDeviceAdaptor::stopCapture() {
    QV_DEVICE_OR(0);
    return Wide(d->StopCapture());
}

int64_t AudioDeviceAdaptor::startPlay(int32_t device) {
    QV_DEVICE_OR(0);
    return Wide(d->StartPlay(device));
}

int64_t AudioDeviceAdaptor::stopPlay() {
    QV_DEVICE_OR(0);
    return Wide(d->StopPlay());
}

int64_t AudioDeviceAdaptor::addCapDataSink(AudioDataSinkAdaptor* sink, uint64_t dwUserData) {
    QV_DEVICE_OR(0);
    const HRESULT hr = d->AddCapDataSink(sink ? sink->getAudioDataSinkPtr() : nullptr, dwUserData);
    // Recorded only once the device has accepted the sink, so a refused add leaves nothing for the
    // sink's destructor to undo. The container is stored too, since the destructor checks it
    // before using the device.
    if (sink && SUCCEEDED(hr)) sink->noteAdded(m_pContainer, d, false);
    return Wide(hr);
}

int64_t AudioDeviceAdaptor::removeCapDataSink(AudioDataSinkAdaptor* sink) {
    QV_DEVICE_OR(0);
    const HRESULT hr = d->RemoveCapDataSink(sink ? sink->getAudioDataSinkPtr() : nullptr);
    // Drops the capture entry only; a playback registration of the same sink on this device stays
    // listed.
    if (sink) sink->noteRemoved(d, false);
    return Wide(hr);
}

int64_t AudioDeviceAdaptor::addPlayDataSink(AudioDataSinkAdaptor* sink, uint64_t dwUserData) {
    QV_DEVICE_OR(0);
    const HRESULT hr = d->AddPlayDataSink(sink ? sink->getAudioDataSinkPtr() : nullptr, dwUserData);
    // The true marks a playback entry, which makes the destructor choose RemovePlayDataSink over
    // RemoveCapDataSink.
    if (sink && SUCCEEDED(hr)) sink->noteAdded(m_pContainer, d, true);
    return Wide(hr);
}

int64_t AudioDeviceAdaptor::removePlayDataSink(AudioDataSinkAdaptor* sink) {
    QV_DEVICE_OR(0);
    const HRESULT hr = d->RemovePlayDataSink(sink ? sink->getAudioDataSinkPtr() : nullptr);
    if (sink) sink->noteRemoved(d, true);
    return Wide(hr);
}

int64_t AudioDeviceAdaptor::getPlayDataFormat(const std::shared_ptr<WaveFormatExObj>& format) {
    QV_DEVICE_OR(0);
    tWAVEFORMATEX record{};
    const HRESULT hr = d->GetPlayDataFormat(&record);
    // The mirror is filled whatever the result, so after a failure in which the device wrote
    // nothing it holds zeros rather than its earlier values.
    if (format) qvmirror::ToMirror(record, *format);
    return Wide(hr);
}

int64_t AudioDeviceAdaptor::setParam(int32_t paramID, void* value, int32_t valueSize) {
    QV_DEVICE_OR(0);
    // The untyped pointer and its size go through unchecked and unconverted, so the caller must
    // supply what the device expects for this paramID.
    return Wide(d->SetParam(paramID, value, valueSize));
}

int64_t AudioDeviceAdaptor::getParam(int32_t paramID, void* value, int32_t valueSize) {
    QV_DEVICE_OR(0);
    return Wide(d->GetParam(paramID, value, valueSize));
}

// Unlike its neighbours this returns an id, not a result code, so it is not passed through Wide.
// The id is what the other source methods take.
uint64_t AudioDeviceAdaptor::addSource() {
    QV_DEVICE_OR(0);
    return d->AddSource();
}

int64_t AudioDeviceAdaptor::setSyncTime(uint64_t sourceID, PlaySyncTimeOwner* syncTime) {
    QV_DEVICE_OR(0);
    return Wide(d->SetSyncTime(Low(sourceID), syncTime ? syncTime->getPlaySyncTimePtr() : nullptr));
}

int64_t AudioDeviceAdaptor::removeSource(uint64_t sourceID) {
    QV_DEVICE_OR(0);
    return Wide(d->RemoveSource(Low(sourceID)));
}

BOOL AudioDeviceAdaptor::sourceIsExist(uint64_t sourceID) {
    QV_DEVICE_OR(0);
    return d->SourceIsExist(Low(sourceID)) ? 1 : 0;
}

int64_t AudioDeviceAdaptor::writeSource(uint64_t sourceID, uint8_t* data, uint64_t dataLen) {
    QV_DEVICE_OR(0);
    // The length is cut like the id, so one write must stay below 4 GiB: 0x100000010 would reach
    // the device as 16 bytes.
    return Wide(d->WriteSource(Low(sourceID), data, Low(dataLen)));
}

int64_t AudioDeviceAdaptor::setSourceVolume(uint64_t sourceID, int32_t volume) {
    QV_DEVICE_OR(0);
    return Wide(d->SetSourceVolume(Low(sourceID), volume));
}

int64_t AudioDeviceAdaptor::getSourceVolume(uint64_t sourceID, int32_t* volume, int32_t* maxVolume,
                                            int32_t* minVolume) {
    QV_DEVICE_OR(0);
    return Wide(d->GetSourceVolume(Low(sourceID), volume, maxVolume, minVolume));
}

int64_t AudioDeviceAdaptor::getSourceEnergy(uint64_t sourceID, int32_t* energy, int32_t* maxEnergy,
                                            int32_t* minEnergy) {
    QV_DEVICE_OR(0);
    return Wide(d->GetSourceEnergy(Low(sourceID), energy, maxEnergy, minEnergy));
}

int64_t AudioDeviceAdaptor::getCapEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy) {
    QV_DEVICE_OR(0);
    return Wide(d->GetCapEnergy(energy, maxEnergy, minEnergy));
}

int64_t AudioDeviceAdaptor::getPlayEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy) {
    QV_DEVICE_OR(0);
    return Wide(d->GetPlayEnergy(energy, maxEnergy, minEnergy));
}

int64_t AudioDeviceAdaptor::setCapVolume(int32_t volume) {
    QV_DEVICE_OR(0);
    return Wide(d->SetCapVolume(volume));
}

int64_t AudioDeviceAdaptor::getCapVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume) {
    QV_DEVICE_OR(0);
    return Wide(d->GetCapVolume(volume, maxVolume, minVolume));
}

int64_t AudioDeviceAdaptor::setPlayVolume(int32_t volume) {
    QV_DEVICE_OR(0);
    return Wide(d->SetPlayVolume(volume));
}

int64_t AudioDeviceAdaptor::getPlayVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume) {
    QV_DEVICE_OR(0);
    return Wide(d->GetPlayVolume(volume, maxVolume, minVolume));
}

int64_t AudioDeviceAdaptor::setCapMute(BOOL mute) {
    QV_DEVICE_OR(0);
    // Comparing with 0 makes every non-zero BOOL true, so 2 mutes just as 1 does.
    return Wide(d->SetCapMute(mute != 0));
}

int64_t AudioDeviceAdaptor::getCapMute(BOOL* mute) {
    QV_DEVICE_OR(0);
    return BoolOut(mute, [&](bool* b) { return d->GetCapMute(b); });
}

int64_t AudioDeviceAdaptor::setPlayMute(BOOL mute) {
    QV_DEVICE_OR(0);
    return Wide(d->SetPlayMute(mute != 0));
}

int64_t AudioDeviceAdaptor::getPlayMute(BOOL* mute) {
    QV_DEVICE_OR(0);
    return BoolOut(mute, [&](bool* b) { return d->GetPlayMute(b); });
}

int64_t AudioDeviceAdaptor::setCapInputType(uint64_t type) {
    QV_DEVICE_OR(0);
    return Wide(d->SetCapInputType(Low(type)));
}

int64_t AudioDeviceAdaptor::getCapInputType(uint64_t* type) {
    QV_DEVICE_OR(0);
    // Seeded like BoolOut: if the device writes nothing, the caller gets back the low 32 bits of
    // its own value, with the upper half cleared.
    uint32_t value = type ? Low(*type) : 0;
    const HRESULT hr = d->GetCapInputType(type ? &value : nullptr);
    if (type) *type = value;
    // Zero-extended, unlike Wide: 0x80004005 comes back as 0x0000000080004005, which is positive.
    // Test the low 32 bits for failure, not the sign of the 64-bit value.
    return static_cast<int64_t>(static_cast<uint32_t>(hr));
}

int64_t AudioDeviceAdaptor::setPlayLocal(BOOL on) {
    QV_DEVICE_OR(0);
    return Wide(d->SetPlayLocal(on != 0));
}

int64_t AudioDeviceAdaptor::getPlayLocal(BOOL* on) {
    QV_DEVICE_OR(0);
    return BoolOut(on, [&](bool* b) { return d->GetPlayLocal(b); });
}

int64_t AudioDeviceAdaptor::setPlaySoftMute(BOOL on) {
    QV_DEVICE_OR(0);
    return Wide(d->SetPlaySoftMute(on != 0));
}

int64_t AudioDeviceAdaptor::getPlaySoftMute(BOOL* on) {
    QV_DEVICE_OR(0);
    return BoolOut(on, [&](bool* b) { return d->GetPlaySoftMute(b); });
}

int64_t AudioDeviceAdaptor::setAudioEngine(int32_t engine) {
    QV_DEVICE_OR(0);
    return Wide(d->SetAudioEngine(engine));
}

int64_t AudioDeviceAdaptor::startAudioDevice(int32_t capDev, int32_t playDev) {
    QV_DEVICE_OR(0);
    return Wide(d->StartAudioDevice(capDev, playDev));
}

int64_t AudioDeviceAdaptor::stopAudioDevice() {
    QV_DEVICE_OR(0);
    return Wide(d->StopAudioDevice());
}
