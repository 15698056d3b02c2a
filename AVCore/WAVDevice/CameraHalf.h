// The camera half of the device module, as the global device manager and the
// module's template table reach it.
//
// The camera layer (capture objects over platform/capture, the video device
// component and the remote-video render manager) is not in the tree yet:
// until it stands, these answer from nothing — no camera is listed, no
// capture object is made, and the two video components cannot be created
// (E_FAIL, as for a module that is not linked), so the conference core goes
// on without video. This is where the camera half plugs in: CameraHalf.cc
// calls the video library's camera functions (WVideo_CapDS_GetDevicesCount,
// WVideo_CapDS_GetDeviceInfo), makes CVideoCapture and CPluginVideoCapture,
// and hands out WAVDevice::CVideoRenderManager::CreateInstance and
// WAVDevice::CVideoDevice::CreateInstance; nothing else in the module changes.
//
// Callers: CGlobalDeviceManager (the camera list and capture objects, under
// its video-list lock) and the template table in WAVDevice.cc.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AVPlugin.h"
#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "framecore/frameworksdk/IComponentFactory.h"

class IVideoDataSink;

namespace WAVDevice {

// The capture object of one camera: capture, processing and encoding of its
// pictures into a data sink.
class IVideoCapture {
public:
    virtual HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) = 0;
    virtual HRESULT StopCapture() = 0;
    // Releases the capture and deletes the object.
    virtual void DeleteSelfObject() = 0;

protected:
    virtual ~IVideoCapture() = default;
};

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
