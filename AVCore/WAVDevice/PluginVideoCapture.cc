/*
 * Feeds a plug-in's pictures into a video processor and hands the processor's output to a data
 * sink. StartCapture stores the sink, agrees a format through SetParam, then registers the
 * callback and enables the stream. Each sample passes through OnSample, which reconfigures the
 * processor when the format changes, and the result comes back through DataCallback. One lock
 * guards the plug-in pointer, the format and the parameters; it is taken again by nested calls on
 * the same thread, so it has to be recursive. The processor lives as long as the object, even
 * after the plug-in is detached.
 */
#include "AVCore/WAVDevice/PluginVideoCapture.h"

#include <cstring>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WVideo/WVideoCapture.h"

namespace WAVDevice {

// The kind is read once and kept, so AdjustVideoParamByWndSize needs neither the plug-in nor the
// lock. A null plug-in gives kind 0.
CPluginVideoCapture::CPluginVideoCapture(IAVPlugin* plugin)
    : m_plugin(plugin), m_kind(plugin ? plugin->GetKind() : 0) {
    m_processor = WVideo_Processor_Create(this, &CPluginVideoCapture::DataCallback);
}

// The plug-in is stopped first because its samples are written into the processor that is
// destroyed next.
CPluginVideoCapture::~CPluginVideoCapture() {
    StopCapture();
    WVideo_Processor_Destroy(m_processor);
}

// Empty output is not forwarded, and the processor gets 0 whatever the sink does.
int CPluginVideoCapture::DataCallback(void* context, uint8_t* data, uint32_t length, bool keyFrame) {
    auto* self = static_cast<CPluginVideoCapture*>(context);
    if (self && length && self->m_sink) self->m_sink->OnVideoData(0, data, length, keyFrame);
    return 0;
}

void CPluginVideoCapture::SampleCallback(AVPluginSample* sample, uint64_t user) {
    auto* self = reinterpret_cast<CPluginVideoCapture*>(static_cast<uintptr_t>(user));
    if (self) self->OnSample(sample);
}

// The sink pointer is kept after StopCapture, so it has to stay valid for as long as the processor
// can deliver data.
HRESULT CPluginVideoCapture::StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) {
    if (!param) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (!m_plugin) return E_NOINTERFACE;
    m_sink = sink;
    const HRESULT set = SetParam(param);
    if (FAILED(set)) return set;
    // Sink and format are in place by now, so a sample arriving as soon as the stream is enabled
    // can be processed.
    m_plugin->SetSampleCallback(AVPLUGIN_MEDIA_VIDEO, &CPluginVideoCapture::SampleCallback,
                                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
    m_plugin->EnableMediaStream(AVPLUGIN_MEDIA_VIDEO, true);
    return S_OK;
}

HRESULT CPluginVideoCapture::StopCapture() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (m_plugin) {
        m_plugin->EnableMediaStream(AVPLUGIN_MEDIA_VIDEO, false);
        m_plugin->SetSampleCallback(AVPLUGIN_MEDIA_VIDEO, nullptr, 0);
    }
    return S_OK;
}

// The caller holds m_lock. Combines the plug-in's picture format with the frame rate, denoise,
// flip and encoder settings of m_param; false means the format was refused.
bool CPluginVideoCapture::ApplyFormatLocked() {
    const AVPluginVideoFormat& f = m_format;
    // The plug-in's record is outside input: a size or depth that no
    // picture has would size the processor's buffers wrongly.
    if (!QV_IsSanePictureSize(f.dwWidth, f.dwHeight) ||
        (f.dwBitCount != 12 && f.dwBitCount != 16 && f.dwBitCount != 24 && f.dwBitCount != 32))
        return false;
    tagBITMAPINFOHEADER input{};
    input.biSize = 40;
    input.biWidth = static_cast<int32_t>(f.dwWidth);
    input.biHeight = static_cast<int32_t>(f.dwHeight);
    input.biPlanes = 0;
    input.biBitCount = static_cast<uint16_t>(f.dwBitCount);
    input.biCompression = f.dwFourCC;
    // The product is formed in 64 bits because it counts bits before the division: 640 x 480 at 12
    // bits is 3686400 bits, or 460800 bytes.
    input.biSizeImage = static_cast<uint32_t>(uint64_t(f.dwBitCount) * f.dwWidth * f.dwHeight / 8);
    return WVideo_Processor_SetParam(m_processor, input, m_param.capture.nFrameRate,
                                     m_param.capture.bVideoDenoise != 0, false, m_param.capture.bVFlip != 0,
                                     m_param.encoder);
}

// Asks for I420 at the wanted size, then configures the processor from what the plug-in reports
// back, which may differ. For 1280 x 720 the requested picture size is 1382400 bytes.
HRESULT CPluginVideoCapture::SetParam(Video_CapEnc_Param const* param) {
    if (!param) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (!m_plugin) return E_NOINTERFACE;
    const Video_Capture_Param& c = param->capture;
    AVPluginVideoFormat request{
        28,
        QV_FOURCC_I420,
        static_cast<uint32_t>(c.nFrameRate),
        static_cast<uint32_t>(c.nWidth),
        static_cast<uint32_t>(c.nHeight),
        12,
        static_cast<uint32_t>(uint64_t(uint32_t(c.nWidth)) * uint32_t(c.nHeight) * 12 / 8)};
    m_plugin->SetMediaFormat(AVPLUGIN_MEDIA_VIDEO, &request, sizeof request);
    // A plug-in that does not answer the read-back keeps what was asked.
    m_format = request;
    m_plugin->GetMediaFormat(AVPLUGIN_MEDIA_VIDEO, &m_format, sizeof m_format);
    // Must precede ApplyFormatLocked, which reads its settings from m_param.
    m_param = *param;
    ApplyFormatLocked();
    return S_OK;
}

// Returns the parameters last set, not the format the plug-in settled on; before the first
// SetParam they are all zero.
HRESULT CPluginVideoCapture::GetParam(Video_CapEnc_Param* param) {
    if (!param) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_lock);
    *param = m_param;
    return S_OK;
}

// Holding the lock keeps the plug-in from being detached during the call.
HRESULT CPluginVideoCapture::ShowPropertyPage(void* parent) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (!m_plugin) return E_NOINTERFACE;
    return m_plugin->ShowPropertyPage(parent);
}

// The text calls go straight to the processor, so they work without a plug-in too.
HRESULT CPluginVideoCapture::SetText(wchar_t const* text) {
    WVideo_Processor_SetText(m_processor, text);
    return S_OK;
}

HRESULT CPluginVideoCapture::SetText2(wchar_t const* text, uint32_t colour, int a, int b, int c, int d) {
    WVideo_Processor_SetText2(m_processor, text, colour, a, b, c, d);
    return S_OK;
}

HRESULT CPluginVideoCapture::SetText3(int index, wchar_t const* text, uint32_t colour, int a, int b, int c,
                                      int d) {
    WVideo_Processor_SetText3(m_processor, index, text, colour, a, b, c, d);
    return S_OK;
}

HRESULT CPluginVideoCapture::AttachRenderManager(void* manager) {
    WVideo_Processor_Attach(m_processor, manager);
    return S_OK;
}

// Switches the processor's output only; the plug-in's stream goes on.
HRESULT CPluginVideoCapture::EnableDataSink(bool enable) {
    WVideo_Processor_EnableDataCallback(m_processor, enable);
    return S_OK;
}

HRESULT CPluginVideoCapture::GetCapabilities(VideoEncSourceCaps* caps) {
    if (!caps) return E_POINTER;
    caps->dwCaps = 0;
    return S_OK;
}

// A plug-in that picks its own size is left alone, and that counts as success.
HRESULT CPluginVideoCapture::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    if (m_kind == kPluginKindFixedSize) return S_OK;
    return WVideo_Processor_AdjustVideoParamByWndSize(m_processor, width, height) ? S_OK : E_FAIL;
}

// StopCapture needs the pointer, so it runs before the pointer is cleared. Afterwards
// StartCapture, SetParam and ShowPropertyPage answer E_NOINTERFACE.
IAVPlugin* CPluginVideoCapture::DetachAVPlugin() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    StopCapture();
    IAVPlugin* plugin = m_plugin;
    m_plugin = nullptr;
    return plugin;
}

// The lock covers only the format check. It is released before the picture is written, so other
// calls need not wait for the processing.
void CPluginVideoCapture::OnSample(const AVPluginSample* sample) {
    if (!sample) return;
    {
        ZARIVUVE::WAutoLock hold(&m_lock);
        if (sample->pFormat) {
            if (sample->nFormatSize != sizeof(AVPluginVideoFormat)) {
                ++m_dropped;
                return;
            }
            // Reconfigures only on a change. The new record is remembered even if it is refused,
            // so the same format is not tried again with each sample.
            if (memcmp(sample->pFormat, &m_format, sizeof m_format) != 0) {
                memcpy(&m_format, sample->pFormat, sizeof m_format);
                ApplyFormatLocked();
            }
        }
    }
    // The upper bound keeps the later cast to 32 bits from cutting the length.
    if (!sample->pData || sample->nDataLen == 0 || sample->nDataLen > UINT32_MAX) {
        ++m_dropped;
        return;
    }
    // The processor drops a picture whose length is not its format's.
    WVideo_Processor_WriteVideoSample(m_processor, sample->nTimeMs / 1000.0,
                                      const_cast<uint8_t*>(sample->pData),
                                      static_cast<uint32_t>(sample->nDataLen));
}

}  // namespace WAVDevice
