// The global device manager's interface and its device-list record.
//
// Callers: anything in the process may add or remove device plug-ins and
// read the capture-device lists, from any thread.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AVPlugin.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"

namespace WAVDevice {

class IAudioEngine;
class IVideoCapture;

constexpr uint32_t kCapDevNameChars = 256;

// One entry of a capture-device list (microphones or cameras).
struct CapDevItem {
    // 0 for a device the system lists; for a plug-in device its kind
    // (nonzero).
    uint32_t nKind = 0;
    IAVPlugin* pPlugin = nullptr;
    // The engine (microphones) or capture object (cameras) made for the
    // device, not owned; null while there is none.
    union {
        IAudioEngine* pEngine;
        IVideoCapture* pCapture;
    };
    wchar_t szName[kCapDevNameChars] = {};

    CapDevItem() : pEngine(nullptr) {}
    bool IsPlugin() const { return nKind != 0; }
};

class IAVDevManager : public IUnknown {
public:
    // E_POINTER for a null argument; S_OK also when the plug-in is listed.
    virtual HRESULT AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) = 0;
    virtual HRESULT AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) = 0;
    // Detaches the device's engine or capture object from the plug-in and
    // drops the entry; S_OK also when it is not listed.
    virtual HRESULT RemoveAudioPlugin(IAVPlugin* plugin) = 0;
    virtual HRESULT RemoveVideoPlugin(IAVPlugin* plugin) = 0;
    // Refresh the list, then count it.
    virtual uint32_t GetAudioCapDevCount() = 0;
    // E_INVALIDARG for a null name, capacity 0 or a bad index,
    // E_OUTOFMEMORY when the name and its terminator do not fit.
    virtual HRESULT GetAudioCapDevInfo(int index, wchar_t* name, uint32_t capacity) = 0;
    virtual uint32_t GetVideoCapDevCount() = 0;
    virtual HRESULT GetVideoCapDevInfo(int index, wchar_t* name, uint32_t capacity) = 0;

protected:
    ~IAVDevManager() = default;
};

}  // namespace WAVDevice
