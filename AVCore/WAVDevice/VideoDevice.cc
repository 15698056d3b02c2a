/*
 * Runs one camera channel by joining a capture object, a list of data sinks and a local preview
 * manager. Control goes through methods that take m_CaptureLock and then call the *Locked helpers,
 * which expect it to be held already; some public methods call each other under it, so the lock
 * has to allow the same thread in again. Encoded frames come the other way: the capture object
 * calls OnVideoData, which passes them to each listed sink under m_SinkLock. Where both locks are
 * needed, the capture lock is taken first. m_Param outlives the capture objects, so a later start
 * can use the settings made while nothing was running.
 */
#include "AVCore/WAVDevice/VideoDevice.h"

#include <algorithm>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "AVCore/WVideo/WVideoRender.h"

namespace WAVDevice {

Video_CapEnc_Param CVideoDevice::DefaultParam() {
    // Value initialisation zeroes every field that is not set below.
    Video_CapEnc_Param p{};
    p.capture.nCapDevIndex = 0;
    p.capture.nWidth = 320;
    p.capture.nHeight = 240;
    p.capture.nFrameRate = 15;
    p.capture.nVideoInputIndex = 0;
    p.capture.nVideoStandand = 1;
    p.capture.bVideoDenoise = 1;
    p.capture.bVFlip = 0;
    p.capture.nVideoCsp = 0;
    // This is not the codec a start asks for: Normalise turns 2 into 3. Until a start or a
    // SetParam, GetParam reads back the 2.
    p.encoder.nEncoderID = 2;
    p.encoder.nEncoderMode = 1;
    p.encoder.nFrameRate = 15;
    p.encoder.nVBRQuality = 80;
    p.encoder.nQuality = 100;
    p.encoder.nBitRate = 256000;
    p.encoder.nKeyFrameInterval = 15;
    return p;
}

CVideoDevice::CVideoDevice(IUnknown* outer, IComponentFactory* factory, int* result)
    : CFrameUnknown("VideoDevice", outer, factory),
      m_pDeviceManager(CGlobalDeviceManager::GetInstance()),
      m_Param(DefaultParam()) {
    AVDevLog("Construction VideoDevice Component.\n");
    // Creating the preview manager is the one step here whose failure is reported, through
    // *result. A null device manager is accepted and handled by the methods that use it.
    m_hLocalRender = WVideo_CapRender_CreateManager();
    *result = m_hLocalRender ? S_OK : E_OUTOFMEMORY;
}

CVideoDevice::~CVideoDevice() {
    {
        // The inner block ends the lock's scope, so the preview manager is destroyed after the
        // lock is released.
        ZARIVUVE::WAutoLock hold(&m_CaptureLock);
        StopCaptureLocked();
    }
    // This has to follow the stop above, because StartCaptureLocked gave the running capture this
    // same handle through AttachRenderManager.
    WVideo_CapRender_DestroyManager(m_hLocalRender);
    m_hLocalRender = nullptr;
    AVDevLog("Destruction VideoDevice Component.\n");
}

FRAMEWORKSDK::CFrameUnknown* CVideoDevice::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                          int* result) {
    // Without a place for the result a failed construction could not be told from a good one, so
    // nothing is built.
    if (!result) return nullptr;
    auto* device = new CVideoDevice(outer, factory, result);
    if (*result < 0) {
        // Nothing holds it yet: the half-made object goes at once.
        device->NonDelegatingAddRef();
        device->NonDelegatingRelease();
        return nullptr;
    }
    // No reference has been added here for the caller.
    return device;
}

HRESULT CVideoDevice::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // Each interface is its own base class with its own IUnknown part, so the cast decides which
    // subobject address the caller gets. IVideoDataSink is not offered here; the device hands that
    // side of itself directly to the capture object.
    if (iid == IID_IVideoRenderManager)
        return GetComponentInterface(static_cast<IVideoRenderManager*>(this), out);
    if (iid == IID_IVideoDevice) return GetComponentInterface(static_cast<IVideoDevice*>(this), out);
    if (iid == IID_IVideoEncSource) return GetComponentInterface(static_cast<IVideoEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

void CVideoDevice::Normalise(Video_CapEnc_Param& param) {
    const int id = param.encoder.nEncoderID;
    // Ids 1, 2, 5, 6 and 7 all become 3, while others, such as 4, stay as given. The mode is
    // forced to 1 in every case.
    if (id == 1 || id == 2 || id == 5 || id == 6 || id == 7) param.encoder.nEncoderID = 3;
    param.encoder.nEncoderMode = 1;
}

bool CVideoDevice::IsCapturing() {
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    return m_pCapture != nullptr;
}

bool CVideoDevice::HasSinks() {
    // Callers may already hold the capture lock, which sets the order: capture lock first, then
    // sink lock. Taking the capture lock while holding the sink lock would reverse it and could
    // deadlock.
    ZARIVUVE::WAutoLock hold(&m_SinkLock);
    return !m_Sinks.empty();
}

// Devices.

int CVideoDevice::GetCapDevicesCount() {
    // Without a device manager the channel reports no cameras instead of failing.
    return m_pDeviceManager ? static_cast<int>(m_pDeviceManager->GetVideoCapDevCount()) : 0;
}

HRESULT CVideoDevice::GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) {
    return m_pDeviceManager ? m_pDeviceManager->GetVideoCapDevInfo(index, name, size) : E_UNEXPECTED;
}

// Capture.

HRESULT CVideoDevice::StartCapture(Video_CapEnc_Param* param) {
    if (!param) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    // A start while capturing becomes a parameter change, so there is never a second capture
    // object. SetParam takes the capture lock again on this thread.
    if (m_pCapture) return SetParam(param);
    // The caller's record is changed: it reads back as what was started.
    return StartCaptureLocked(param);
}

// The caller must hold the capture lock and have no capture object, since m_pCapture is
// overwritten on success.
HRESULT CVideoDevice::StartCaptureLocked(Video_CapEnc_Param* param) {
    Normalise(*param);
    // The parameters are kept before anything can fail, so after a failed start the next attempt
    // still uses these values.
    m_Param = *param;
    WVideo_CapRender_SetCamera(m_hLocalRender, m_Param.capture.nCapDevIndex);
    if (!m_pDeviceManager) return E_UNEXPECTED;
    IVideoCapture* capture = nullptr;
    const HRESULT hr =
        m_pDeviceManager->CreateVideoCapture(param, static_cast<IVideoDataSink*>(this), &capture);
    // A success code without an object counts as a failure too: S_OK with a null capture is
    // returned as E_FAIL, while a failing code is passed on unchanged.
    if (FAILED(hr) || !capture) {
        AVDevLog("CVideoDevice::StartCapture failed,device = %d,result = 0x%08X.\n",
                 param->capture.nCapDevIndex, static_cast<unsigned>(hr));
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_pCapture = capture;
    // An input chosen by type is not fully described by the parameter record, which holds only the
    // number. The type remembered by SetVideoInput is therefore applied to each new capture
    // object.
    if (m_bInputByType) m_pCapture->SetVideoInput(m_Param.capture.nVideoInputIndex, m_nInputType, false);
    m_pCapture->AttachRenderManager(m_hLocalRender);
    // A capture started with no sinks is left without this call; AddDataSink makes it when the
    // first sink arrives.
    if (HasSinks()) m_pCapture->EnableDataSink(true);
    return S_OK;
}

HRESULT CVideoDevice::StopCapture() {
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    StopCaptureLocked();
    return S_OK;
}

void CVideoDevice::StopCaptureLocked() {
    // Stopping twice is harmless at this level, since the first stop clears m_pCapture.
    if (!m_pCapture) return;
    m_pCapture->StopCapture();
    IVideoCapture* capture = m_pCapture;
    m_pCapture = nullptr;
    // The object goes back to the manager that made it, and deletes itself only if there is no
    // manager.
    if (m_pDeviceManager)
        m_pDeviceManager->DestroyVideoCapture(capture);
    else
        capture->DeleteSelfObject();
}

void CVideoDevice::ReevaluateLocked() {
    const bool sinks = HasSinks();
    if (sinks && !m_pCapture) {
        // The start works on a copy because it normalises its argument and hands it, writable, to
        // the device manager; m_Param is then assigned from it. The result is not passed on: after
        // a failure m_pCapture stays null, and the next call with sinks present tries again.
        Video_CapEnc_Param kept = m_Param;
        StartCaptureLocked(&kept);
    } else if (!sinks && m_pCapture) {
        StopCaptureLocked();
    }
}

HRESULT CVideoDevice::AddDataSink(IVideoDataSink* sink, uint64_t userData) {
    AVDevLog("CVideoDevice::AddDataSink:Add a data sink.\n");
    {
        // The sink lock covers only the list change. It is released before the capture lock is
        // taken, because HasSinks takes the two in the opposite order.
        ZARIVUVE::WAutoLock hold(&m_SinkLock);
        const bool listed =
            std::any_of(m_Sinks.begin(), m_Sinks.end(), [&](const SinkEntry& e) { return e.sink == sink; });
        if (!listed) m_Sinks.push_back(SinkEntry{sink, userData});
    }
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    ReevaluateLocked();
    // This matters when the camera was already running without sinks: ReevaluateLocked then has
    // nothing to start, so the data callback has to be switched on here. If the camera could not
    // be started, m_pCapture is null and the sink simply stays listed, still with S_OK.
    if (m_pCapture && HasSinks()) m_pCapture->EnableDataSink(true);
    return S_OK;
}

HRESULT CVideoDevice::RemoveDataSink(IVideoDataSink* sink) {
    {
        // Delivery holds this lock for its whole loop. Once the entry is erased, no other thread
        // is still inside the sink through this device, and no later frame will reach it.
        ZARIVUVE::WAutoLock hold(&m_SinkLock);
        auto it =
            std::find_if(m_Sinks.begin(), m_Sinks.end(), [&](const SinkEntry& e) { return e.sink == sink; });
        // Removing a sink that is not listed succeeds and leaves the capture untouched.
        if (it == m_Sinks.end()) return S_OK;
        m_Sinks.erase(it);
    }
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    ReevaluateLocked();
    if (!HasSinks() && m_pCapture) m_pCapture->EnableDataSink(false);
    return S_OK;
}

HRESULT CVideoDevice::SetParam(Video_CapEnc_Param const* given) {
    if (!given) return E_POINTER;
    // The caller's record is const, so normalising is done on a copy.
    Video_CapEnc_Param param = *given;
    Normalise(param);
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    // With nothing running the values are only stored, and the preview manager is told the camera
    // number; the next start picks them up.
    if (!m_pCapture) {
        m_Param = param;
        WVideo_CapRender_SetCamera(m_hLocalRender, m_Param.capture.nCapDevIndex);
        return S_OK;
    }
    const Video_Capture_Param& c = param.capture;
    const Video_Encoder_Param& e = param.encoder;
    AVDevLog(
        "Set Param,Device = %d,Input = %d,Width = %d,Height = %d,FrameRate = %d,Codec = %d,Mode = %d,"
        "Bitrate = %d.\n",
        c.nCapDevIndex, c.nVideoInputIndex, c.nWidth, c.nHeight, c.nFrameRate, e.nEncoderID, e.nEncoderMode,
        e.nBitRate);
    // The comparison needs the old device number, so it must come before m_Param is overwritten.
    // Going from device 0 to 1, for example, asks the manager whether 0 and 1 can share a capture
    // object. If not, the old one is stopped and a new one is made.
    if (c.nCapDevIndex != m_Param.capture.nCapDevIndex && m_pDeviceManager &&
        m_pDeviceManager->NeedRecreateVideoCapture(m_Param.capture.nCapDevIndex, c.nCapDevIndex)) {
        StopCaptureLocked();
        // StartCaptureLocked stores the new parameters and sets the preview's camera itself. If it
        // fails, the channel is left without a capture but with the new values kept.
        return StartCaptureLocked(&param);
    }
    m_Param = param;
    WVideo_CapRender_SetCamera(m_hLocalRender, m_Param.capture.nCapDevIndex);
    return m_pCapture->SetParam(&param);
}

HRESULT CVideoDevice::GetParam(Video_CapEnc_Param* param) {
    if (!param) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    // While capturing, the capture object answers, not m_Param, so the caller sees the values the
    // pipeline reports.
    if (m_pCapture) return m_pCapture->GetParam(param);
    *param = m_Param;
    return E_FAIL;
}

// Expands to a whole method body: it declares the lock guard and returns on both paths, so nothing
// may follow it in a method. The lock is held during the forwarded call, which keeps StopCapture
// on another thread from destroying the object meanwhile.
#define QV_FORWARD_TO_CAPTURE(call)           \
    ZARIVUVE::WAutoLock hold(&m_CaptureLock); \
    if (!m_pCapture) return E_FAIL;           \
    return m_pCapture->call

HRESULT CVideoDevice::ShowPropertyPage(void* parent) {
    QV_FORWARD_TO_CAPTURE(ShowPropertyPage(parent));
}
HRESULT CVideoDevice::ShowConfigPage(void* parent) {
    QV_FORWARD_TO_CAPTURE(ShowConfigPage(parent));
}
HRESULT CVideoDevice::ShowCrossbar(void* parent) {
    QV_FORWARD_TO_CAPTURE(ShowCrossbar(parent));
}
HRESULT CVideoDevice::SetVideoColor(int property, int value) {
    QV_FORWARD_TO_CAPTURE(SetVideoColor(property, value));
}
HRESULT CVideoDevice::SetText(wchar_t const* text) {
    // This text goes to the capture object and fails without one. ShowText below goes to a single
    // preview render and needs no capture.
    QV_FORWARD_TO_CAPTURE(SetText(text));
}
HRESULT CVideoDevice::SetText2(wchar_t const* text, uint32_t colour, int a, int b, int c, int d) {
    QV_FORWARD_TO_CAPTURE(SetText2(text, colour, a, b, c, d));
}
HRESULT CVideoDevice::SetText3(int index, wchar_t const* text, uint32_t colour, int a, int b, int c, int d) {
    QV_FORWARD_TO_CAPTURE(SetText3(index, text, colour, a, b, c, d));
}
HRESULT CVideoDevice::WriteVideoSample(double time, uint8_t* data, long length) {
    QV_FORWARD_TO_CAPTURE(WriteVideoSample(time, data, length));
}
HRESULT CVideoDevice::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    QV_FORWARD_TO_CAPTURE(AdjustVideoParamByWndSize(width, height));
}
#undef QV_FORWARD_TO_CAPTURE

int CVideoDevice::GetVideoInputCount() {
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    return m_pCapture ? m_pCapture->GetVideoInputCount() : 0;
}

HRESULT CVideoDevice::GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) {
    // The pointers are checked before the capture, so a null argument gives E_POINTER even when
    // nothing is running.
    if (!name || !type) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    if (!m_pCapture) return E_FAIL;
    return m_pCapture->GetVideoInputInfo(index, name, size, type);
}

HRESULT CVideoDevice::GetVideoColor(int property, long* value) {
    if (!value) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    if (!m_pCapture) return E_FAIL;
    return m_pCapture->GetVideoColor(property, value);
}

HRESULT CVideoDevice::SetVideoInput(uint32_t input, int type, bool byIndex) {
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    // The choice is remembered before the capture is checked. SetVideoInput(1, 2, false) with no
    // capture returns E_FAIL, yet stores input 1 and type 2, and the next start repeats that same
    // call on the new object.
    m_bInputByType = !byIndex;
    m_nInputType = type;
    // Either way, the input a later start selects.
    m_Param.capture.nVideoInputIndex = static_cast<int32_t>(input);
    if (!m_pCapture) return E_FAIL;
    return m_pCapture->SetVideoInput(input, type, byIndex);
}

HRESULT CVideoDevice::Enable(bool enable) {
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    if (enable) {
        // The copy keeps m_Param from being both the source and the target while the calls below
        // store into it. With a capture present the kept parameters are applied again; otherwise a
        // new capture is started with them.
        Video_CapEnc_Param kept = m_Param;
        if (m_pCapture) {
            SetParam(&kept);
        } else {
            StartCaptureLocked(&kept);
        }
    } else {
        StopCaptureLocked();
    }
    return S_OK;
}

HRESULT CVideoDevice::EnableDataSink(bool enable) {
    // The flag is atomic because the encoding thread reads it in OnVideoData without a lock. It
    // changes neither the capture nor the sink list.
    m_bSinkDelivery = enable;
    return S_OK;
}

HRESULT CVideoDevice::GetCapabilities(VideoEncSourceCaps* caps) {
    if (!caps) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    if (m_pCapture) return m_pCapture->GetCapabilities(caps);
    caps->dwCaps = 0;
    return S_OK;
}

HRESULT CVideoDevice::OnVideoData(uint64_t, uint8_t* data, uint32_t length, bool keyFrame) {
    // The flag is tested before the lock is taken, so a muted channel drops frames without waiting
    // for a sink change.
    if (!m_bSinkDelivery) return S_OK;
    ZARIVUVE::WAutoLock hold(&m_SinkLock);
    // Each sink gets the user data it was added with. Results are ignored, so one failing sink
    // does not keep the frame from the next. The calls run one after another on the delivering
    // thread with the sink lock held, so a sink must return quickly and must not wait for a thread
    // that is adding or removing sinks.
    for (const SinkEntry& e : m_Sinks) e.sink->OnVideoData(e.userData, data, length, keyFrame);
    return S_OK;
}

// The local preview.

uint32_t CVideoDevice::AddRender(void* view, WBASE_NOTIFY* notify) {
    // The record is passed on by reference, so null has to be refused here. Ids start at 1, which
    // leaves 0 free to mean that no render was made.
    if (!notify) return 0;
    return WVideo_CapRender_AddRender(m_hLocalRender, view, *notify);
}

HRESULT CVideoDevice::SetSyncTime(uint32_t, IPlaySyncTime*) {
    return QV_E_NOTIMPL;
}

HRESULT CVideoDevice::RemoveRender(uint32_t renderID) {
    WVideo_CapRender_RemoveRender(m_hLocalRender, renderID);
    ZARIVUVE::WAutoLock hold(&m_CaptureLock);
    ReevaluateLocked();
    return S_OK;
}

HRESULT CVideoDevice::Write(uint32_t, uint8_t*, uint32_t) {
    // Pictures reach this preview from the capture object that was given the manager, not through
    // writes by a caller.
    return QV_E_NOTIMPL;
}

HRESULT CVideoDevice::SetRenderPos(uint32_t renderID, tagRECT* rect) {
    // The rectangle is dereferenced for the call below, so null must be stopped first.
    if (!rect) return E_POINTER;
    return WVideo_CapRender_SetRenderPos(m_hLocalRender, renderID, *rect) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::GetRenderPos(uint32_t renderID, tagRECT* rect) {
    if (!rect) return E_POINTER;
    return WVideo_CapRender_GetRenderPos(m_hLocalRender, renderID, rect) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::GetState(uint32_t renderID, VideoRender_State* state) {
    if (!state) return E_POINTER;
    return WVideo_CapRender_GetState(m_hLocalRender, renderID, state) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::Show(uint32_t renderID, bool show) {
    return WVideo_CapRender_Show(m_hLocalRender, renderID, show) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::ShowText(uint32_t renderID, wchar_t const* text) {
    return WVideo_CapRender_ShowText(m_hLocalRender, renderID, text) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::ShowText2(uint32_t renderID, wchar_t const* text, uint32_t colour, int a, int b, int c,
                                int d) {
    return WVideo_CapRender_ShowText2(m_hLocalRender, renderID, text, colour, a, b, c, d) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::ShowText3(uint32_t renderID, int index, wchar_t const* text, uint32_t colour, int a,
                                int b, int c, int d) {
    return WVideo_CapRender_ShowText3(m_hLocalRender, renderID, index, text, colour, a, b, c, d) ? S_OK
                                                                                                 : E_FAIL;
}

HRESULT CVideoDevice::OnDraw(uint32_t renderID) {
    return WVideo_CapRender_OnDraw(m_hLocalRender, renderID) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::SavePicture(uint32_t renderID, wchar_t const* path) {
    // A live preview keeps no picture to save.
    return WVideo_CapRender_SavePicture(m_hLocalRender, renderID, path) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::SetDisplayMode(uint32_t renderID, int mode) {
    return WVideo_CapRender_SetDisplayMode(m_hLocalRender, renderID, mode) ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::ReadLastFrame(uint32_t, uint8_t*, uint32_t*) {
    return QV_E_NOTIMPL;
}

HRESULT CVideoDevice::SetRawDataCallback(uint32_t renderID, void* context, VideoRenderRawCallback callback) {
    // The library call's outcome is not examined, so S_OK does not confirm that the render id
    // exists. SetRenderWnd behaves alike.
    WVideo_CapRender_SetRawDataCallback(m_hLocalRender, renderID, context, callback);
    return S_OK;
}

HRESULT CVideoDevice::SetRenderWnd(uint32_t renderID, void* view) {
    WVideo_CapRender_SetRenderWnd(m_hLocalRender, renderID, view);
    return S_OK;
}

}  // namespace WAVDevice
