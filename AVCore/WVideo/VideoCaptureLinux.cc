/*
 * Subscribes to one camera's hub and passes its pictures to a single receiver. The hub calls
 * OnCameraFrame, which records the picture's real size and goes through WriteVideoSample to the
 * receiver. m_lock guards the parameters and the format, but is not held during a delivery or
 * while the subscription is made, changed or ended, as those can wait for each other.
 */
#include "AVCore/WVideo/VideoCaptureLinux.h"

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WTime.h"

namespace WVideo {

using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace {

// The camera layer delivers plain 32-bit RGB (kind 8 of the format table).
constexpr int kCaptureCsp = 8;

void PrintParam(const char* where, const Video_Capture_Param& p) {
    VideoConsolePrint(
        kVideoConsoleInfo,
        "<%s>,Start capturing,device = %d,width = %d,height = %d,framerate = %d,inputindex = %d,"
        "csp = %d,!\n",
        where, p.nCapDevIndex, p.nWidth, p.nHeight, p.nFrameRate, p.nVideoInputIndex, p.nVideoCsp);
}

}  // namespace

CVideoCaptureLinux::CVideoCaptureLinux() {
    VideoConsolePrint(kVideoConsoleInfo, "Construction CVideoCaptureLinux Object.");
}

// Ends the subscription, so the hub no longer calls into an object that is gone.
CVideoCaptureLinux::~CVideoCaptureLinux() {
    StopCapture();
    VideoConsolePrint(kVideoConsoleInfo, "Destruction CVideoCaptureLinux Object.");
}

bool CVideoCaptureLinux::SetParam(const Video_Capture_Param& param) {
    // Size changes restart the driver. A camera that streams only at the
    // rate it was opened with would cap a raised rate below the
    // processor's limit, so the stream follows the new rate.
    int oldRate;
    {
        ZARIVUVE::WMutexLock hold(m_lock);
        // Kept before m_param is replaced, to tell below whether the stream needs a new rate.
        oldRate = m_param.nFrameRate;
        m_param = param;
        // The requested colour kind is replaced, since the pictures come in one layout. The size
        // in m_format is the requested one until the next picture brings the real one.
        m_param.nVideoCsp = kCaptureCsp;
        TImage_GetBitmapInfoHeader(kCaptureCsp, param.nWidth, param.nHeight, m_format);
        PrintParam("CVideoCaptureLinux::SetParam", m_param);
    }
    // Not under m_lock: a reopen waits for the picture being delivered,
    // which takes it.
    if (!m_subscription || param.nFrameRate == oldRate) return true;
    platform::capture::OpenResult result = platform::capture::OpenResult::kOk;
    std::string error;
    if (m_subscription->SetFrameRate(param.nFrameRate, result, error)) return true;
    VideoConsolePrint(kVideoConsoleError, "CVideoCaptureLinux::SetParam failed,device = %d,%s: %s.\n",
                      param.nCapDevIndex, platform::capture::OpenResultText(result), error.c_str());
    return false;
}

bool CVideoCaptureLinux::StartCapture(const Video_Capture_Param& param, CVideoDataCallback* receiver) {
    StopCapture();
    {
        ZARIVUVE::WMutexLock hold(m_lock);
        m_param = param;
        m_param.nVideoCsp = kCaptureCsp;
        TImage_GetBitmapInfoHeader(kCaptureCsp, param.nWidth, param.nHeight, m_format);
    }
    // Set before subscribing, so that a picture arriving before Subscribe returns is passed on:
    // WriteVideoSample refuses it without a receiver or while m_running is false.
    m_receiver = receiver;
    m_running = true;
    auto hub = platform::capture::CameraHub::ForCamera(param.nCapDevIndex);
    platform::capture::OpenResult result = platform::capture::OpenResult::kFailed;
    std::string error = "no camera layer";
    if (hub)
        m_subscription = hub->Subscribe(this, {param.nWidth, param.nHeight, param.nFrameRate}, result, error);
    if (!m_subscription) {
        m_running = false;
        m_receiver = nullptr;
        VideoConsolePrint(kVideoConsoleError, "CVideoCaptureLinux::StartCapture failed,device = %d,%s: %s.\n",
                          param.nCapDevIndex, platform::capture::OpenResultText(result), error.c_str());
        return false;
    }
    ZARIVUVE::WMutexLock hold(m_lock);
    PrintParam("CVideoCaptureLinux::StartCapture", m_param);
    return true;
}

void CVideoCaptureLinux::StopCapture() {
    if (!m_subscription && !m_running) return;
    VideoConsolePrint(kVideoConsoleInfo, "CVideoCaptureLinux::StopCapture.");
    // Cleared first, so pictures that arrive during the stop are refused; the receiver goes last,
    // once no delivery can be using it.
    m_running = false;
    // Waits for a picture being delivered: none reaches the receiver after.
    m_subscription.reset();
    m_receiver = nullptr;
}

void CVideoCaptureLinux::GetCaptureFormat(tagBITMAPINFOHEADER& format) {
    ZARIVUVE::WMutexLock hold(m_lock);
    format = m_format;
}

void CVideoCaptureLinux::OnCameraFrame(const platform::capture::FrameView& frame) {
    if (!frame.data || frame.width <= 0 || frame.height <= 0) return;
    {
        // The size is stored before the delivery, so a receiver that sees a new length can ask
        // GetCaptureFormat for it. The lock ends with this block: a thread that holds the
        // receiver's own lock may be waiting for m_lock, and delivering under it could block both.
        ZARIVUVE::WMutexLock hold(m_lock);
        m_format.biWidth = frame.width;
        m_format.biHeight = frame.height;
        m_format.biSizeImage = frame.Bytes();
    }
    // The layer's pictures are only read; the pipeline copies them at once.
    WriteVideoSample(0, const_cast<uint8_t*>(frame.data), static_cast<long>(frame.Bytes()));
}

void CVideoCaptureLinux::WriteVideoSample(double time, uint8_t* data, long length) {
    // A local copy keeps the tested pointer and the called one the same while StopCapture clears
    // the member.
    CVideoDataCallback* receiver = m_receiver;
    if (!receiver || !data || !m_running || length <= 0) {
        VideoConsolePrint(kVideoConsoleError,
                          "CVideoCaptureLinux::WriteVideoSample input error!!! lBufferSize = %ld.\n", length);
        return;
    }
    // A time of 0, as OnCameraFrame passes, means now: 12500 ticks become 12.5 seconds.
    if (time == 0) time = ZARIVUVE::GetTickCount() / 1000.0;
    receiver->OnVideoDataCallback(time, data, length);
}

}  // namespace WVideo
