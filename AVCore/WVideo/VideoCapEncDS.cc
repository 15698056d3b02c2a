/*
 * Joins a camera driver to a video processor. The driver delivers pictures to OnVideoDataCallback,
 * which checks their length against the known format and passes them on to the processor.
 * StartCapture starts the driver, reads back its format and configures the processor from that; a
 * later picture of another size repeats this configuring from the capture thread. m_lock guards
 * the format between the two threads and must not be held while the driver stops.
 */
#include "AVCore/WVideo/VideoCapEncDS.h"

#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/LocalVideoRender.h"
#include "AVCore/WVideo/VideoCaptureLinux.h"
#include "AVCore/WVideo/WVideoCapture.h"
#include "framecore/zarivuve/WTime.h"

namespace WVideo {

using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace {

// Shared by every camera; only a rate report reads it.
std::atomic<uint32_t> g_frameCount{0};
std::atomic<uint32_t> g_reportStart{0};

}  // namespace

CVideoCapEncDS::CVideoCapEncDS(void* context, DataCallback callback) {
    m_processor = static_cast<CVideoProcessor*>(WVideo_Processor_Create(context, callback));
}

// Capture ends before the processor is destroyed, since the capture thread writes into it.
CVideoCapEncDS::~CVideoCapEncDS() {
    StopCapture();
    void* processor = m_processor;
    WVideo_Processor_Destroy(processor);
    m_processor = nullptr;
}

Video_CapEnc_Param CVideoCapEncDS::WorkingCopy(const Video_CapEnc_Param& param) {
    Video_CapEnc_Param copy = param;
    if (copy.encoder.nFrameRate < 1 || copy.encoder.nFrameRate > copy.capture.nFrameRate)
        copy.encoder.nFrameRate = copy.capture.nFrameRate;
    return copy;
}

bool CVideoCapEncDS::StartCapture(const Video_CapEnc_Param& param) {
    if (!m_processor) return false;
    m_param = param;
    const Video_CapEnc_Param copy = WorkingCopy(param);
    if (!m_driver) m_driver = std::make_unique<CVideoCaptureLinux>();
    if (!m_driver->StartCapture(copy.capture, this)) {
        m_driver->StopCapture();
        m_driver.reset();
        return false;
    }
    {
        // Pictures may already be arriving, and the callback changes m_format too, hence the lock.
        ZARIVUVE::WAutoLock hold(&m_lock);
        m_driver->GetCaptureFormat(m_format);
        m_formatSize = m_format.biSizeImage;
    }
    if (!AdjustProcessorParam()) return false;
    VideoConsolePrint(
        kVideoConsoleInfo,
        "<CVideoCapEncDS::StartCapture> success,width = %d,height = %d,framerate = %d,codec = %d.\n",
        param.capture.nWidth, param.capture.nHeight, param.capture.nFrameRate, param.encoder.nEncoderID);
    return true;
}

// Also runs with m_lock already held by the same thread, from OnVideoDataCallback, so the lock has
// to allow nested entry.
bool CVideoCapEncDS::AdjustProcessorParam() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (!m_driver || !m_processor) return false;
    const Video_CapEnc_Param copy = WorkingCopy(m_param);
    // Deinterlacing is for widths from 640 to 799, such as 720, on a driver that reports inputs. A
    // driver that can do it itself takes it over, so the processor does not do it a second time.
    bool deinterlace = m_format.biWidth >= 640 && m_format.biWidth < 800 && m_driver->GetInputCount() != 0;
    if (m_driver->SupportDeinterlace()) {
        m_driver->EnableDeinterlace(true);
        deinterlace = false;
    }
    bool denoise = m_param.capture.bVideoDenoise != 0;
    if (m_driver->SupportDenoise()) {
        m_driver->EnableDenoise(true);
        denoise = false;
    }
    // The encoder's frame rate as given: the processor limits the capture.
    return m_processor->SetParam(m_format, copy.capture.nFrameRate, denoise, deinterlace,
                                 m_param.capture.bVFlip != 0, m_param.encoder);
}

bool CVideoCapEncDS::SetParam(const Video_CapEnc_Param& param) {
    // This refers into m_param, so the comparison has to finish before m_param is overwritten.
    const Video_Capture_Param& old = m_param.capture;
    if (param.capture.nWidth == old.nWidth && param.capture.nHeight == old.nHeight &&
        param.capture.nCapDevIndex == old.nCapDevIndex && param.capture.nVideoCsp == old.nVideoCsp &&
        m_driver) {
        m_param = param;
        const Video_CapEnc_Param copy = WorkingCopy(param);
        const bool driver = m_driver ? m_driver->SetParam(copy.capture) : true;
        // Runs even if the driver refused its part, so the processor still gets the new
        // parameters.
        const bool processor = AdjustProcessorParam();
        return driver && processor;
    }
    StopCapture();
    return StartCapture(param);
}

bool CVideoCapEncDS::GetParam(Video_CapEnc_Param& param) {
    param = m_param;
    return true;
}

void CVideoCapEncDS::StopCapture() {
    if (!m_driver) return;
    // Done before taking m_lock: stopping waits for the picture being delivered, whose callback
    // may itself need that lock, so holding it here could block both threads for good.
    m_driver->StopCapture();
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_driver.reset();
}

void CVideoCapEncDS::OnVideoDataCallback(double time, uint8_t* data, long length) {
    if (!data || length <= 0) return;
    if (static_cast<uint32_t>(length) != m_formatSize.load()) {
        // The camera changed its picture size: follow it, or drop pictures
        // until one of the configured length comes again.
        bool ok = false;
        {
            ZARIVUVE::WAutoLock hold(&m_lock);
            if (m_driver) {
                // The driver records a picture's size before delivering it, so this is the format
                // of the picture in hand.
                m_driver->GetCaptureFormat(m_format);
                // At 1280 x 720 and 32 bits this is 1280 * 720 * 4 = 3686400 bytes. The 64-bit
                // factors keep large sizes from overflowing a 32-bit product.
                const uint64_t expected =
                    uint64_t(m_format.biWidth) *
                    uint64_t(m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight) *
                    (m_format.biBitCount / 8);
                // A length that does not match the picture's own size would
                // make the converter read past the picture.
                if (expected == static_cast<uint64_t>(length)) {
                    m_format.biSizeImage = static_cast<uint32_t>(length);
                    m_formatSize = m_format.biSizeImage;
                    ok = AdjustProcessorParam();
                }
            }
        }
        if (!ok) return;
    }
    const uint32_t now = ZARIVUVE::GetTickCount();
    uint32_t start = g_reportStart.load();
    // Several capture threads can get here at once; the exchange lets one of them open the report
    // window.
    if (start == 0) g_reportStart.compare_exchange_strong(start, now);
    const uint32_t count = ++g_frameCount;
    start = g_reportStart.load();
    if (start != 0 && now - start >= 15000) {
        // Only the thread that wins the exchange reports and resets. On success start keeps the
        // old value, so 450 pictures over 15000 ms print 30, counted over all cameras together.
        if (g_reportStart.compare_exchange_strong(start, now)) {
            VideoConsolePrint(kVideoConsoleInfo, "OnVideoDataCallback,FrameRate: %d FPS.\n",
                              static_cast<int>(uint64_t(count) * 1000 / (now - start)));
            g_frameCount = 0;
        }
    }
    WVideo_Processor_WriteVideoSample(m_processor, time, data, static_cast<uint32_t>(length));
}

// This and the calls below go straight to the processor and do not depend on a running driver.
void CVideoCapEncDS::EnableDataCallback(bool on) {
    WVideo_Processor_EnableDataCallback(m_processor, on);
}

void CVideoCapEncDS::AttachRenderManager(void* manager) {
    WVideo_Processor_Attach(m_processor, manager);
}

void CVideoCapEncDS::SetText(const wchar_t* text) {
    WVideo_Processor_SetText(m_processor, text);
}

void CVideoCapEncDS::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WVideo_Processor_SetText2(m_processor, text, colour, a, b, c, d);
}

void CVideoCapEncDS::SetText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WVideo_Processor_SetText3(m_processor, index, text, colour, a, b, c, d);
}

bool CVideoCapEncDS::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    return WVideo_Processor_AdjustVideoParamByWndSize(m_processor, width, height);
}

}  // namespace WVideo
