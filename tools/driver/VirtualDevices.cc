#include "tools/driver/VirtualDevices.h"

#include <cstdint>
#include <string>

#include "framecore/framework/ComponentEntrys.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "meetingcore/container/ComponentInterfaces.h"

namespace qvdriver {

namespace {

using FRAMEWORKSDK::CFrameUnknown;

constexpr wchar_t kMicrophone[] = L"Virtual Microphone";
constexpr wchar_t kSpeaker[] = L"Virtual Speaker";
constexpr wchar_t kCamera[] = L"Virtual Camera";

HRESULT CopyName(const wchar_t* name, wchar_t* out, uint32_t size) {
    if (!out || size == 0) return E_POINTER;
    const std::wstring text = name;
    const size_t n = text.size() < size ? text.size() : size - 1;
    text.copy(out, n);
    out[n] = L'\0';
    return S_OK;
}

class VirtualRenderManager : public IVideoRenderManager, public CFrameUnknown {
public:
    VirtualRenderManager(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("VirtualRenderManager", outer, factory) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IVideoRenderManager)
            return GetComponentInterface(static_cast<IVideoRenderManager*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new VirtualRenderManager(outer, factory);
    }
};

class VirtualAudioDevice : public IAudioDevice, public CFrameUnknown {
public:
    VirtualAudioDevice(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("VirtualAudioDevice", outer, factory) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IAudioDevice) return GetComponentInterface(static_cast<IAudioDevice*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    int GetCapDevicesCount() override { return 1; }
    int GetPlayDevicesCount() override { return 1; }
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        return index == 0 ? CopyName(kMicrophone, name, size) : E_INVALIDARG;
    }
    HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        return index == 0 ? CopyName(kSpeaker, name, size) : E_INVALIDARG;
    }
    HRESULT StartAudioDevice(int, int) override { return S_OK; }
    HRESULT StopAudioDevice() override { return S_OK; }
    HRESULT StartCapture(int) override { return S_OK; }
    HRESULT StopCapture() override { return S_OK; }
    HRESULT StartPlay(int) override { return S_OK; }
    HRESULT StopPlay() override { return S_OK; }
    HRESULT SetAudioEngine(int) override { return S_OK; }
    HRESULT SetCapInputType(uint32_t) override { return S_OK; }
    HRESULT SetCapVolume(int) override { return S_OK; }
    HRESULT SetPlayVolume(int) override { return S_OK; }
    HRESULT SetCapMute(bool) override { return S_OK; }
    HRESULT SetPlayMute(bool) override { return S_OK; }
    HRESULT SetPlaySoftMute(int8_t) override { return S_OK; }
    HRESULT SetParam(int, void*, int) override { return S_OK; }
    uint32_t AddSource() override { return ++m_nSources; }
    HRESULT RemoveSource(uint32_t) override { return S_OK; }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new VirtualAudioDevice(outer, factory);
    }

private:
    uint32_t m_nSources = 0;
};

class VirtualVideoDevice : public IVideoDevice, public CFrameUnknown {
public:
    VirtualVideoDevice(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("VirtualVideoDevice", outer, factory) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IVideoDevice) return GetComponentInterface(static_cast<IVideoDevice*>(this), out);
        if (iid == IID_IVideoRenderManager) {
            // The device's own preview renderer.
            auto* render = new VirtualRenderManager(nullptr, nullptr);
            return render->NonDelegatingQueryInterface(IID_IVideoRenderManager, out);
        }
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    int GetCapDevicesCount() override { return 1; }
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        return index == 0 ? CopyName(kCamera, name, size) : E_INVALIDARG;
    }
    int GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(int, wchar_t*, uint32_t, int*) override { return E_FAIL; }
    HRESULT StartCapture(Video_CapEnc_Param*) override { return S_OK; }
    HRESULT SetParam(Video_CapEnc_Param const*) override { return S_OK; }
    HRESULT StopCapture() override { return S_OK; }
    HRESULT Enable(bool) override { return S_OK; }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new VirtualVideoDevice(outer, factory);
    }
};

ComponentTemplate* Templates() {
    static ComponentTemplate templates[] = {
        {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &VirtualRenderManager::CreateInstance},
        {"VideoDevice", &CLSID_VideoDevice, nullptr, &VirtualVideoDevice::CreateInstance},
        {"AudioDevice", &CLSID_AudioDevice, nullptr, &VirtualAudioDevice::CreateInstance},
    };
    return templates;
}
constexpr uint32_t kTemplateCount = 3;

HRESULT GetObjects(ComponentTemplate** table, uint32_t* count) {
    return CPDllGetComponentObject(table, count, Templates(), kTemplateCount);
}

HRESULT Create(GUID const& clsid, GUID const& iid, IUnknown* outer, IComponentFactory* factory, void** out) {
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, Templates(), kTemplateCount);
}

HRESULT Entry(ComponentDll* table) {
    return CPDllFillComponentDll(table, CPDllGetInfo, &GetObjects, CPDllCanUnloadNow, &Create);
}

}  // namespace

bool InstallVirtualDevices() {
    return SUCCEEDED(FWSetComponentEntry("WAVDevice", &Entry));
}

}  // namespace qvdriver
