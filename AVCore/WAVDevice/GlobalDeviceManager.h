// The process-wide global device manager: the lists of microphones and
// cameras (the system's devices and any device plug-ins), the engine or
// capture object in use for each, the rules for when a device change needs
// a new one, and the list of speakers.
//
// One instance per process: made with the first component the module makes
// (CreateInstance) and deleted only by the module's unload query
// (ReleaseInstance); releases through the interface never delete it. The
// audio device and each video device take it with GetInstance.
//
// Threads: any thread of the audio and video devices. Each list has its own
// lock and no operation holds both; engines and capture objects are deleted
// after the lock is released.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "AVCore/WAVDevice/AVDevManager.h"
#include "AVCore/WAVDevice/CameraHalf.h"
#include "AVCore/waudio/LinuxAudioDevice.h"
#include "framecore/zarivuve/WLock.h"

namespace WAVDevice {

// An engine or capture object of a plug-in device is in use already.
constexpr HRESULT kDeviceInUse = static_cast<HRESULT>(0x80070005u);

class CGlobalDeviceManager : public IAVDevManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    FRAME_DECLARE_IUNKNOWN

    // The instance, made when there is none (then refreshed from the device
    // lists). `result` gets 0, or E_FAIL when none can be made (no factory);
    // null for a null `result`. The CFrameUnknown side is returned.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);
    // The instance or null; no reference is added.
    static CGlobalDeviceManager* GetInstance();
    // Empties the lists and deletes the instance.
    static void ReleaseInstance();

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;
    // Counts down but never deletes (the unload query does); never below 1.
    uint32_t NonDelegatingRelease() override;

    HRESULT AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) override;
    HRESULT AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) override;
    HRESULT RemoveAudioPlugin(IAVPlugin* plugin) override;
    HRESULT RemoveVideoPlugin(IAVPlugin* plugin) override;
    uint32_t GetAudioCapDevCount() override;
    HRESULT GetAudioCapDevInfo(int index, wchar_t* name, uint32_t capacity) override;
    uint32_t GetVideoCapDevCount() override;
    HRESULT GetVideoCapDevInfo(int index, wchar_t* name, uint32_t capacity) override;

    // A new engine for microphone `deviceIndex`: the plug-in engine for a
    // plug-in device (kDeviceInUse when that device has one already), the
    // standard engine otherwise (also for index 0 and indices outside the
    // list). `mode` is not used.
    HRESULT CreateAudioEngine(int deviceIndex, IAudioEngine** out, int mode);
    void DestroyAudioEngine(IAudioEngine* engine);
    bool NeedRecreateAudioEngine(int oldIndex, int newIndex);

    // A capture object for camera param->capture.nCapDevIndex, started on
    // the sink; a capture whose start fails is deleted at once.
    HRESULT CreateVideoCapture(Video_CapEnc_Param* param, IVideoDataSink* sink, IVideoCapture** out);
    HRESULT CreateVideoDisableCapture(Video_CapEnc_Param* param, IVideoDataSink* sink, IVideoCapture** out);
    void DestroyVideoCapture(IVideoCapture* capture);
    bool NeedRecreateVideoCapture(int oldIndex, int newIndex);

    uint32_t GetAudioPlayDevCount();
    // The speaker's name; a bad index leaves `name` as it was. E_POINTER for
    // a null name, else S_OK.
    HRESULT GetAudioPlayDevInfo(int index, wchar_t* name, uint32_t capacity);

private:
    CGlobalDeviceManager(IUnknown* outer, IComponentFactory* factory, int* result);
    ~CGlobalDeviceManager() override;

    bool Initialize();
    void UnInitialize();
    void UpdateAudioCaptureDevice();
    void UpdateVideoCaptureDevice();
    static bool NeedRecreate(const std::vector<CapDevItem>& list, int oldIndex, int newIndex);

    ZARIVUVE::WLock m_AudioLock;
    std::vector<CapDevItem> m_AudioCapDevs;
    ZARIVUVE::WLock m_VideoLock;
    std::vector<CapDevItem> m_VideoCapDevs;
    std::unique_ptr<WAudio::LinuxAudioPlayInfo> m_pPlayInfo;
};

}  // namespace WAVDevice
