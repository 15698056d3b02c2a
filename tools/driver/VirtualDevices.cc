#include "tools/driver/VirtualDevices.h"

#include <cstdint>
#include <string>

#include "AVCore/WAVDevice/WAVDevice.h"
#include "framecore/framework/ComponentEntrys.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "meetingcore/container/ComponentInterfaces.h"
#include "platform/audio/AudioLayer.h"

namespace qvdriver {

namespace {

using FRAMEWORKSDK::CFrameUnknown;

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

// The device module's table with the camera rows of the stand-ins.
ComponentTemplate* Templates() {
    static ComponentTemplate templates[] = {
        {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &VirtualRenderManager::CreateInstance},
        {"VideoDevice", &CLSID_VideoDevice, nullptr, &VirtualVideoDevice::CreateInstance},
    };
    return templates;
}
constexpr uint32_t kTemplateCount = 2;

HRESULT GetObjects(ComponentTemplate** table, uint32_t* count) {
    return WDllGetComponentObject_WAVDevice(table, count);
}

HRESULT Create(GUID const& clsid, GUID const& iid, IUnknown* outer, IComponentFactory* factory, void** out) {
    if (clsid == CLSID_VideoDevice || clsid == CLSID_VideoRenderManager)
        return CPDllCreateComponent2(clsid, iid, outer, factory, out, Templates(), kTemplateCount);
    return WDllCreateComponent_WAVDevice(clsid, iid, outer, factory, out);
}

HRESULT Entry(ComponentDll* table) {
    return CPDllFillComponentDll(table, &WDllGetInfo_WAVDevice, &GetObjects, &WDllCanUnloadNow_WAVDevice,
                                 &Create);
}

}  // namespace

bool InstallVirtualDevices() {
    platform::audio::SetBackendKind(platform::audio::BackendKind::kVirtual);
    return SUCCEEDED(FWSetComponentEntry("WAVDevice", &Entry));
}

}  // namespace qvdriver
