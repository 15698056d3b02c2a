/*
 * Wraps a WVideo_CapDS_* pipeline handle in the IVideoCapture interface. StartCapture creates the
 * handle and registers DataCallback with this object as its context, so encoded frames come back
 * through that static function and go on to the sink kept in m_sink. Nearly all other methods
 * check the handle, pass their arguments to the library call of the same purpose and turn its
 * answer into a result code. A successful StartCapture therefore has to come before them, because
 * the handle is null until then.
 */
#include "AVCore/WAVDevice/VideoCapture.h"

#include "AVCore/WVideo/WVideoCapture.h"

namespace WAVDevice {

CVideoCapture::~CVideoCapture() {
    StopCapture();
}

int CVideoCapture::DataCallback(void* context, uint8_t* data, uint32_t length, bool keyFrame) {
    // The context is the `this` pointer that StartCapture gave to WVideo_CapDS_Create, which is
    // how a plain function pointer finds its object again.
    auto* self = static_cast<CVideoCapture*>(context);
    // The pointer is loaded once, so the null test and the call use the same value even if another
    // thread stores to m_sink in between. The user data is 0 because CVideoDevice::OnVideoData
    // ignores it and supplies each sink's own value.
    if (IVideoDataSink* sink = self->m_sink.load()) sink->OnVideoData(0, data, length, keyFrame);
    // The full length is reported whether or not a sink took the frame.
    return static_cast<int>(length);
}

HRESULT CVideoCapture::StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) {
    if (!param) return E_POINTER;
    // The sink is known before the first frame can come.
    m_sink = sink;
    m_handle = WVideo_CapDS_Create(*param, this, &CVideoCapture::DataCallback);
    if (!m_handle) {
        // A failed start leaves no sink behind, so the object does not keep a pointer that its
        // caller may soon discard.
        m_sink = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CVideoCapture::StopCapture() {
    WVideo_CapDS_Destroy(m_handle);
    m_sink = nullptr;
    return S_OK;
}

HRESULT CVideoCapture::SetParam(Video_CapEnc_Param const* param) {
    // The handle is tested before the argument: a null record gives E_FAIL while there is no
    // pipeline, and E_POINTER only once there is one.
    if (!m_handle) return E_FAIL;
    if (!param) return E_POINTER;
    return WVideo_CapDS_SetParam(m_handle, *param) ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::GetParam(Video_CapEnc_Param* param) {
    if (!m_handle) return E_FAIL;
    if (!param) return E_POINTER;
    return WVideo_CapDS_GetParam(m_handle, *param) ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::ShowPropertyPage(void* parent) {
    if (!m_handle) return E_FAIL;
    // S_OK here says that a pipeline existed and the call was made; it carries no result from the
    // page itself. The config page, crossbar and text methods work the same way.
    WVideo_CapDS_ShowPropertyPage(m_handle, parent);
    return S_OK;
}

HRESULT CVideoCapture::ShowConfigPage(void* parent) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_ShowConfigPage(m_handle, parent);
    return S_OK;
}

HRESULT CVideoCapture::ShowCrossbar(void* parent) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_ShowCrossbar(m_handle, parent);
    return S_OK;
}

int CVideoCapture::GetVideoInputCount() {
    return static_cast<int>(WVideo_CapDS_GetInputCount(m_handle));
}

HRESULT CVideoCapture::GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) {
    if (!m_handle) return E_FAIL;
    // A negative index is refused together with the null pointers, and with the same E_POINTER,
    // because the cast below would turn -1 into 4294967295.
    if (!name || !type || index < 0) return E_POINTER;
    return WVideo_CapDS_GetInputInfo(m_handle, static_cast<uint32_t>(index), name, size, *type) ? S_OK
                                                                                                : E_FAIL;
}

HRESULT CVideoCapture::GetVideoColor(int property, long* value) {
    if (!m_handle) return E_FAIL;
    if (!value) return E_POINTER;
    return WVideo_CapDS_GetVideoColor(m_handle, property, *value) ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::SetVideoColor(int property, int value) {
    if (!m_handle) return E_FAIL;
    return WVideo_CapDS_SetVideoColor(m_handle, property, value) ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::SetVideoInput(uint32_t input, int type, bool byIndex) {
    if (!m_handle) return E_FAIL;
    return WVideo_CapDS_SetVideoInput(m_handle, input, type, byIndex) ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::SetText(wchar_t const* text) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_SetText(m_handle, text);
    return S_OK;
}

HRESULT CVideoCapture::SetText2(wchar_t const* text, uint32_t colour, int a, int b, int c, int d) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_SetText2(m_handle, text, colour, a, b, c, d);
    return S_OK;
}

HRESULT CVideoCapture::SetText3(int index, wchar_t const* text, uint32_t colour, int a, int b, int c, int d) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_SetText3(m_handle, index, text, colour, a, b, c, d);
    return S_OK;
}

HRESULT CVideoCapture::AttachRenderManager(void* manager) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_Attach(m_handle, manager);
    return S_OK;
}

HRESULT CVideoCapture::EnableDataSink(bool enable) {
    if (!m_handle) return E_FAIL;
    // This switch lies in the pipeline, ahead of DataCallback. It is separate from
    // CVideoDevice::EnableDataSink, which only sets a flag in the device.
    WVideo_CapDS_EnableDataCallback(m_handle, enable);
    return S_OK;
}

HRESULT CVideoCapture::GetCapabilities(VideoEncSourceCaps* caps) {
    if (!caps) return E_POINTER;
    // The answer is a constant, so it needs no handle, unlike the other queries.
    caps->dwCaps = 1;
    return S_OK;
}

HRESULT CVideoCapture::WriteVideoSample(double time, uint8_t* data, long length) {
    if (!m_handle) return E_FAIL;
    WVideo_CapDS_WriteVideoSample(m_handle, time, data, length);
    return S_OK;
}

HRESULT CVideoCapture::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    if (!m_handle) return E_FAIL;
    return WVideo_CapDS_AdjustVideoParamByWndSize(m_handle, width, height) ? S_OK : E_FAIL;
}

}  // namespace WAVDevice
