#include "AVCore/WAVDevice/CameraHalf.h"

namespace WAVDevice::camera {

// No camera layer yet: nothing to list or capture (see the header).

uint32_t GetDevicesCount() {
    return 0;
}

HRESULT GetDeviceInfo(int, wchar_t* name, uint32_t size) {
    if (name && size > 0) name[0] = L'\0';
    return E_INVALIDARG;
}

IVideoCapture* NewVideoCapture() {
    return nullptr;
}

IVideoCapture* NewPluginVideoCapture(IAVPlugin*) {
    return nullptr;
}

void DetachAVPlugin(IVideoCapture*) {}

FRAMEWORKSDK::CFrameUnknown* CreateVideoRenderManager(IUnknown*, IComponentFactory*, int* result) {
    if (result) *result = E_FAIL;
    return nullptr;
}

FRAMEWORKSDK::CFrameUnknown* CreateVideoDevice(IUnknown*, IComponentFactory*, int* result) {
    if (result) *result = E_FAIL;
    return nullptr;
}

}  // namespace WAVDevice::camera
