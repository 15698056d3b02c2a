// AudioDeviceAdaptor: the windows' way to the room's audio device (device
// lists, capture and playback, levels, volumes, mutes, mixer sources); and
// AudioDataSinkAdaptor, whose sink hands the device's captured packets or
// played PCM to a target on the device's own thread.
//
// The adaptor borrows the data container's device (it adds no reference)
// and exists only while the container has one: create() answers null before
// room entry and after room exit. Each message returns the device's 32-bit
// result widened with its sign; once the container no longer holds the
// device the adaptor was made over (room exit), every message answers 0
// and calls nothing, as without a device. Numbers the device takes as 32
// bits are cut to their low 32 bits; BOOL crosses as the device's bool.
//
// Device names (getCapDeviceInfo, getPlayDeviceInfo, getEncoderInfo): the
// device writes into a buffer of 256 wide characters, whatever size the
// caller names; its text, cut at a character to 255 bytes of UTF-8, is set
// into the caller's string whatever the device answered (empty when it
// wrote nothing).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Adaptor/AVAdaptor/AVAdaptorTypes.h"
#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"

class CConfDataContainer;
class IAudioDevice;
class IAudioDataSink;
class AudioDataSinkAdaptor;

// The target of an AudioDataSinkAdaptor, called on the audio device's
// thread with each buffer (valid only during the call); its answer's low 32
// bits go back to the device.
class IAudioDataSinkAdaptor {
public:
    virtual int64_t onAudioData(uint8_t* data, uint32_t dataLen, uint32_t userData) = 0;

protected:
    ~IAudioDataSinkAdaptor() = default;
};

// The sink of an AudioDataSinkAdaptor: forwards to the adaptor's target on
// the calling thread, holding it for the call; 0 when there is none.
class IAudioDataSinkCppToOc;

class AudioDataSinkAdaptor {
public:
    AudioDataSinkAdaptor();
    // Takes the sink back from every device it was added to that is still
    // its container's, so the device never calls a sink that is gone.
    ~AudioDataSinkAdaptor();
    AudioDataSinkAdaptor(const AudioDataSinkAdaptor&) = delete;
    AudioDataSinkAdaptor& operator=(const AudioDataSinkAdaptor&) = delete;

    // The sink to hand to a device (an IAudioDataSink*).
    IAudioDataSink* getAudioDataSinkPtr() const;
    // Any thread. The weak target of the sink.
    void setIAudioDataSinkAdaptor(const std::weak_ptr<IAudioDataSinkAdaptor>& target);

private:
    friend class AudioDeviceAdaptor;
    struct Registration {
        CConfDataContainer* container;
        IAudioDevice* device;
        bool play;
    };
    void noteAdded(CConfDataContainer* container, IAudioDevice* device, bool play);
    void noteRemoved(IAudioDevice* device, bool play);

    std::unique_ptr<IAudioDataSinkCppToOc> iAudioDataSinkCppToOc;
    std::vector<Registration> m_Registrations;
};

class AudioDeviceAdaptor {
public:
    // init: over the container's audio device (the process-wide container
    // when none is named); null when it has none.
    static std::shared_ptr<AudioDeviceAdaptor> create(CConfDataContainer* container = nullptr);
    // dealloc: forgets the device.
    ~AudioDeviceAdaptor();
    AudioDeviceAdaptor(const AudioDeviceAdaptor&) = delete;
    AudioDeviceAdaptor& operator=(const AudioDeviceAdaptor&) = delete;

    // The device this adaptor was made over (vptr_audioDevice), while the
    // container still holds it; else null.
    IAudioDevice* vptr_audioDevice() const;

    int32_t getCapDevicesCount();
    int64_t getCapDeviceInfo(int32_t index, std::string& devName, uint32_t size);
    int32_t getPlayDevicesCount();
    int64_t getPlayDeviceInfo(int32_t index, std::string& devName, uint32_t size);
    int32_t getEncoderCount();
    int64_t getEncoderInfo(int32_t index, int32_t* encoderID, int32_t* bitrate, std::string& encoderName,
                           uint32_t size);
    int64_t startCapture(int32_t device);
    int64_t stopCapture();
    int64_t startPlay(int32_t device);
    int64_t stopPlay();
    // The sink is the owner's getAudioDataSinkPtr (none for null).
    int64_t addCapDataSink(AudioDataSinkAdaptor* sink, uint64_t dwUserData);
    int64_t removeCapDataSink(AudioDataSinkAdaptor* sink);
    int64_t addPlayDataSink(AudioDataSinkAdaptor* sink, uint64_t dwUserData);
    int64_t removePlayDataSink(AudioDataSinkAdaptor* sink);
    // Fills the mirror (nil: the device is still asked) from a zeroed record.
    int64_t getPlayDataFormat(const std::shared_ptr<WaveFormatExObj>& format);
    int64_t setParam(int32_t paramID, void* value, int32_t valueSize);
    int64_t getParam(int32_t paramID, void* value, int32_t valueSize);
    // The new mixer source's id; 0 without a device.
    uint64_t addSource();
    // The clock is the owner's getPlaySyncTimePtr (none for null, which
    // detaches the source's clock).
    int64_t setSyncTime(uint64_t sourceID, PlaySyncTimeOwner* syncTime);
    int64_t removeSource(uint64_t sourceID);
    BOOL sourceIsExist(uint64_t sourceID);
    int64_t writeSource(uint64_t sourceID, uint8_t* data, uint64_t dataLen);
    int64_t setSourceVolume(uint64_t sourceID, int32_t volume);
    int64_t getSourceVolume(uint64_t sourceID, int32_t* volume, int32_t* maxVolume, int32_t* minVolume);
    int64_t getSourceEnergy(uint64_t sourceID, int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy);
    int64_t getCapEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy);
    int64_t getPlayEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy);
    int64_t setCapVolume(int32_t volume);
    int64_t getCapVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume);
    int64_t setPlayVolume(int32_t volume);
    int64_t getPlayVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume);
    int64_t setCapMute(BOOL mute);
    int64_t getCapMute(BOOL* mute);
    int64_t setPlayMute(BOOL mute);
    int64_t getPlayMute(BOOL* mute);
    int64_t setCapInputType(uint64_t type);
    // The caller's value goes in as its low 32 bits and comes back widened
    // without sign; the result code too is widened without sign.
    int64_t getCapInputType(uint64_t* type);
    int64_t setPlayLocal(BOOL on);
    int64_t getPlayLocal(BOOL* on);
    int64_t setPlaySoftMute(BOOL on);
    int64_t getPlaySoftMute(BOOL* on);
    int64_t setAudioEngine(int32_t engine);
    int64_t startAudioDevice(int32_t capDev, int32_t playDev);
    int64_t stopAudioDevice();

private:
    AudioDeviceAdaptor(CConfDataContainer* container, IAudioDevice* device);

    CConfDataContainer* m_pContainer;
    IAudioDevice* m_pAudioDevice;
};
