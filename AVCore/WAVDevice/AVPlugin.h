// The interface of outside audio and video capture plug-ins. No plug-in
// ships with the system and nothing registers one; the global device
// manager can list one as an extra microphone or camera, and the plug-in
// audio engine and plug-in video capture then drive it through the
// operations below. Slots are fixed by position; the unnamed ones are the
// plug-in's own and are never called.
//
// Callers: CGlobalDeviceManager (Kind), CPluginAudioEngine and the plug-in
// video capture (the rest). A plug-in calls the sample callback on a thread
// of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framecore/zarivuve/WBaseDefs.h"

namespace WAVDevice {

// Media types of the plug-in operations.
constexpr uint32_t AVPLUGIN_MEDIA_AUDIO = 1;
constexpr uint32_t AVPLUGIN_MEDIA_VIDEO = 2;

// One sample as a plug-in hands it over (64-bit layout). Only the named
// fields are read.
struct AVPluginSample {
    uint64_t reserved0;
    const void* pFormat;  // the format record, or null
    uint32_t nFormatSize;
    uint32_t nTimeMs;
    uint64_t reserved24;
    const uint8_t* pData;
    uint64_t nDataLen;  // the audio engine reads the low 32 bits
};
static_assert(offsetof(AVPluginSample, pFormat) == 8);
static_assert(offsetof(AVPluginSample, nFormatSize) == 16);
static_assert(offsetof(AVPluginSample, nTimeMs) == 20);
static_assert(offsetof(AVPluginSample, pData) == 32);
static_assert(offsetof(AVPluginSample, nDataLen) == 40);

using AVPluginSampleCallback = void (*)(AVPluginSample* sample, uint64_t user);

class IAVPlugin {
public:
    // 0: any nonzero value marks a plug-in device.
    virtual uint32_t GetKind() = 0;
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    // 3
    virtual HRESULT ShowPropertyPage(void* parentWindow) = 0;
    // 4: starts or stops the samples of one media type.
    virtual HRESULT EnableMediaStream(uint32_t mediaType, bool on) = 0;
    // 5: set before a start, cleared with (null, 0) after a stop.
    virtual HRESULT SetSampleCallback(uint32_t mediaType, AVPluginSampleCallback callback, uint64_t user) = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT Reserved8() = 0;
    // 9: negative on failure.
    virtual HRESULT SetMediaFormat(uint32_t mediaType, void* format, uint32_t size) = 0;
    // 10
    virtual HRESULT GetMediaFormat(uint32_t mediaType, void* format, uint32_t size) = 0;

protected:
    ~IAVPlugin() = default;
};

}  // namespace WAVDevice
