/*
 * Lets the device manager and the template table reach cameras, capture objects and video
 * components through plain functions, without including the concrete classes.
 */
#include "AVCore/WAVDevice/CameraHalf.h"

#include "AVCore/WAVDevice/PluginVideoCapture.h"
#include "AVCore/WAVDevice/VideoCapture.h"
#include "AVCore/WAVDevice/VideoDevice.h"
#include "AVCore/WAVDevice/VideoRenderManager.h"
#include "AVCore/WVideo/WVideoCapture.h"

namespace WAVDevice::camera {

uint32_t GetDevicesCount() {
    return WVideo_CapDS_GetDevicesCount();
}

HRESULT GetDeviceInfo(int index, wchar_t* name, uint32_t size) {
    // A negative index is refused before the cast below, which would turn -1 into 4294967295.
    if (!name || size == 0 || index < 0) return E_INVALIDARG;
    // Emptied first, so the caller has a terminated string even when the lookup writes nothing.
    name[0] = L'\0';
    // A library result that is not above 0 is reported like a bad index.
    return WVideo_CapDS_GetDeviceInfo(static_cast<uint32_t>(index), name, size) > 0 ? S_OK : E_INVALIDARG;
}

IVideoCapture* NewVideoCapture() {
    return new CVideoCapture();
}

IVideoCapture* NewPluginVideoCapture(IAVPlugin* plugin) {
    return new CPluginVideoCapture(plugin);
}

void DetachAVPlugin(IVideoCapture* capture) {
    // Only plug-in cameras have a plug-in to let go of.
    if (auto* plugin = dynamic_cast<CPluginVideoCapture*>(capture)) plugin->DetachAVPlugin();
}

FRAMEWORKSDK::CFrameUnknown* CreateVideoRenderManager(IUnknown* outer, IComponentFactory* factory,
                                                      int* result) {
    return CVideoRenderManager::CreateInstance(outer, factory, result);
}

FRAMEWORKSDK::CFrameUnknown* CreateVideoDevice(IUnknown* outer, IComponentFactory* factory, int* result) {
    return CVideoDevice::CreateInstance(outer, factory, result);
}

}  // namespace WAVDevice::camera
