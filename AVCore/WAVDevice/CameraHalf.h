// The camera half of the device module, as the global device manager and the
// module's template table reach it.
//
// The cameras are those of the platform's camera layer (through the video
// library's WVideo_CapDS_GetDevicesCount and WVideo_CapDS_GetDeviceInfo);
// capture objects are CVideoCapture (VideoCapture.h) and
// CPluginVideoCapture (PluginVideoCapture.h); the two video components are
// CVideoRenderManager and CVideoDevice.
//
// Callers: CGlobalDeviceManager (the camera list and capture objects, under
// its video-list lock) and the template table in WAVDevice.cc.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AVPlugin.h"
#include "AVCore/WAVDevice/VideoCaptureInterface.h"
#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "framecore/frameworksdk/IComponentFactory.h"

namespace WAVDevice {

namespace camera {

// The cameras of the system, in the order every camera index uses.
uint32_t GetDevicesCount();
// The display name of camera `index` into `name` (`size` characters).
HRESULT GetDeviceInfo(int index, wchar_t* name, uint32_t size);
// A capture object for an enumerated camera, or one over a plug-in; null
// when none can be made.
IVideoCapture* NewVideoCapture();
IVideoCapture* NewPluginVideoCapture(IAVPlugin* plugin);
// Detaches a capture object made by NewPluginVideoCapture from its plug-in.
void DetachAVPlugin(IVideoCapture* capture);

// The creation functions of template rows "VideoRenderManager" and
// "VideoDevice".
FRAMEWORKSDK::CFrameUnknown* CreateVideoRenderManager(IUnknown* outer, IComponentFactory* factory,
                                                      int* result);
FRAMEWORKSDK::CFrameUnknown* CreateVideoDevice(IUnknown* outer, IComponentFactory* factory, int* result);

}  // namespace camera

}  // namespace WAVDevice
