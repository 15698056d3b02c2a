/*
 * Takes raw pictures from the capture thread through a one-buffer queue and finishes them on its
 * own thread, working in place or between the queued buffer and m_buffer. Configuration derives
 * three formats in turn: m_input, m_processing and m_encoderFormat. SetParam sets all three, while
 * a new window size recomputes only the last, and both end in SetEncoderParam. Start has to come
 * before SetParam, because the encoding loop refuses parameters until it has a processor. Stop
 * clears the formats, so SetParam is needed again after a restart.
 */
#include "AVCore/WVideo/VideoProcessor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/LocalVideoRender.h"

namespace WVideo {

using WImageFilter::kVideoConsoleDebug;
using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace {

// Compares whole structures byte by byte, so a difference in any field counts as a new format.
bool SameFormat(const tagBITMAPINFOHEADER& a, const tagBITMAPINFOHEADER& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

bool SameParam(const Video_Encoder_Param& a, const Video_Encoder_Param& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// Computes 2 to the power log3(x): each tripling of x doubles the result. Growth(1) is 1,
// Growth(3) is 2 and Growth(9) is 4.
double Growth(double x) {
    return std::pow(2.0, std::log(x) / std::log(3.0));
}

}  // namespace

CVideoProcessor::CVideoProcessor(void* context, DataCallback callback, VideoClock clock)
    : m_encoder(context, callback, clock), m_rate(clock) {}

CVideoProcessor::~CVideoProcessor() {
    Stop();
}

bool CVideoProcessor::Start() {
    // The encoding thread comes up first, so the processing thread has somewhere to hand its
    // pictures.
    if (!m_encoder.Start()) {
        VideoConsolePrint(kVideoConsoleError, "Start encode thread failed.");
        return false;
    }
    m_stop = false;
    m_queue.SetStopFlag(false);
    m_ProcessThread.Detach();
    return StartThread();
}

// The order matters. The flags release the processing thread from its wait, it is joined before
// the encoding thread it feeds, and the filters and buffers go last, when neither thread can use
// them. m_lock must not be held across the join, since ProcessData needs it to finish.
void CVideoProcessor::Stop() {
    m_stop = true;
    m_queue.SetStopFlag(true);
    StopThread();
    m_encoder.Stop();
    FreeAll();
}

void CVideoProcessor::FreeAll() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    TImage_DenoiseFilter_Destroy(m_denoiseFilter);
    TImage_SharpenFilter_Destroy(m_sharpenFilter);
    TImage_ColorEnhance_Destroy(m_colourFilter);
    m_denoiseFilter = m_sharpenFilter = m_colourFilter = nullptr;
    m_text.ClearText();
    free(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
    TImage_Convert_Destroy(m_converter);
    m_deinterlace = m_denoise = m_convert = false;
    // Cleared parameters and formats make the next SetParam see a change and open the encoder
    // again. The window size is kept and applies to the next run.
    m_param = Video_Encoder_Param{};
    m_input = m_processing = m_encoderFormat = tagBITMAPINFOHEADER{};
    m_inputSize = 0;
}

// Only grows the buffer. When realloc fails, the old block and its recorded size stay valid and
// still belong to m_buffer.
bool CVideoProcessor::EnsureBuffer(uint32_t bytes) {
    if (m_buffer && m_bufferSize >= bytes) return true;
    auto* grown = static_cast<uint8_t*>(realloc(m_buffer, bytes));
    if (!grown) return false;
    m_buffer = grown;
    m_bufferSize = bytes;
    return true;
}

// For a 1280 x 720 picture in a 300 x 400 window the width limits: the step is 1280 / 8 = 160, 300
// rounds up to 320, the height becomes 180, and rounding down to a multiple of 8 gives 320 x 176.
void CVideoProcessor::CalVideoSizeByWndSize(int W, int H, int w, int h, int& width, int& height) {
    if (W <= 0 || H <= 0) {
        width = height = 0;
        return;
    }
    // An unknown window (0) or one that covers the picture both ways gets the full picture size.
    if (w <= 0 || h <= 0 || (w >= W && h >= H)) {
        width = W;
        height = H;
    } else {
        const double aspect = static_cast<double>(W) / H;
        // The window is wider in shape than the picture, so its height decides and the width
        // follows from the aspect ratio.
        if (static_cast<double>(w) / h > aspect) {
            int step = H / 8;
            // A picture less than 8 high would give a step of 0 and a division by zero below.
            if (step < 1) step = 1;
            height = (h + step - 1) / step * step;
            width = static_cast<int>(aspect * height);
        } else {
            int step = W / 8;
            if (step < 1) step = 1;
            width = (w + step - 1) / step * step;
            height = static_cast<int>(width / aspect);
        }
    }
    // The frame header carries each side divided by 8 in one byte, so sides must be multiples of 8
    // and at most 255 * 8 = 2040.
    width = width / 8 * 8;
    height = height / 8 * 8;
    if (width > 2040) width = 2040;
    if (height > 2040) height = 2040;
    // A tiny or zero window (units from the network) would leave the
    // encoder nothing to open.
    if (width < kMinEncodeSide) width = kMinEncodeSide;
    if (height < kMinEncodeSide) height = kMinEncodeSide;
}

// Limits the rate by encoded area and frame rate, but not below a floor that shrinks more slowly
// than the area. With 600000 at 20 frames, going from 640 x 480 to 320 x 240, the cap is 10000 * 1
// * 20 = 200000 and the floor is 600000 / Growth(4), about 250000, so the floor is returned.
int CVideoProcessor::AdjustBitrate(int bitRate, int frameRate, int64_t encodeArea, int64_t inputArea) {
    if (encodeArea <= 0 || inputArea <= 0) return bitRate;
    int64_t cap =
        static_cast<int64_t>(10000.0 * Growth(static_cast<double>(encodeArea) / 76800.0)) * frameRate;
    if (cap > bitRate) cap = bitRate;
    const int64_t floor = static_cast<int64_t>(
        bitRate / Growth(static_cast<double>(inputArea) / static_cast<double>(encodeArea)));
    return static_cast<int>(floor > cap ? floor : cap);
}

bool CVideoProcessor::SetParam(const tagBITMAPINFOHEADER& inputGiven, int captureFrameRate, bool denoise,
                               bool deinterlace, bool vflip, const Video_Encoder_Param& encoder) {
    if (inputGiven.biWidth == 0 || inputGiven.biHeight == 0 || captureFrameRate <= 0) return false;
    // Held to the end, and SetEncoderParam takes it again, so m_lock has to be re-entrant.
    // m_rateLock is taken inside it; the reverse order must not appear anywhere.
    ZARIVUVE::WAutoLock hold(&m_lock);
    {
        ZARIVUVE::WAutoLock rate(&m_rateLock);
        m_rate.SetFrameRate(captureFrameRate);
    }
    tagBITMAPINFOHEADER input = inputGiven;
    // From here on sizes are positive; the sign of the given height matters only for the flip
    // decision below.
    if (input.biWidth < 0) input.biWidth = -input.biWidth;
    if (input.biHeight < 0) input.biHeight = -input.biHeight;
    const bool changed = !SameFormat(input, m_input);
    m_input = input;
    // An atomic copy for WriteVideoSample, which checks the size without taking m_lock.
    m_inputSize = input.biSizeImage;
    TImage_TextFilter_IsSupportFormat(m_input, &m_processing);
    // flip = negative height XOR vflip XOR the input is RGB (the processing
    // format never is).
    const bool flipped = ((inputGiven.biHeight < 0) ^ vflip) ^ QV_IsRGBCompression(m_input.biCompression);
    // An I420-family picture that needs no flip stays in its queued buffer. An RGB one with
    // positive height and no vflip counts as flipped and goes through the converter.
    m_convert = flipped || !QV_IsI420Family(m_input.biCompression);
    if (m_convert) {
        if (!m_converter) m_converter = TImage_Convert_Create();
        if (!TImage_Convert_SetFormat(m_converter, m_input, m_processing, flipped))
            VideoConsolePrint(kVideoConsoleError, "Failed to set converter format,input compression = %u.\n",
                              m_input.biCompression);
        if (!EnsureBuffer(m_processing.biSizeImage / 4 * 5 + 16)) return false;
    } else {
        // Without conversion m_buffer is needed only as a scaling target, and SetEncoderParam
        // allocates it again in that case.
        free(m_buffer);
        m_buffer = nullptr;
        m_bufferSize = 0;
        TImage_Convert_Destroy(m_converter);
    }
    if (changed) {
        m_text.SetVideoFormat(m_processing);
        if (m_renderManager) m_renderManager->SetFormat(m_processing);
    }
    int w, h;
    // Uses the window size last given to AdjustVideoParamByWndSize; before the first call it is 0
    // x 0, which selects the full picture.
    CalVideoSizeByWndSize(m_processing.biWidth, m_processing.biHeight, m_windowWidth, m_windowHeight, w, h);
    tagBITMAPINFOHEADER encoderFormat = m_processing;
    encoderFormat.biWidth = w;
    encoderFormat.biHeight = h;
    // For 320 x 176 at 12 bits per pixel this is 84480 bytes. Sides of at most 2040 keep the
    // product within 32 bits.
    encoderFormat.biSizeImage =
        static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * encoderFormat.biBitCount / 8;
    if (!SetEncoderParam(encoderFormat, denoise, deinterlace, encoder)) return false;
    VideoConsolePrint(
        kVideoConsoleInfo,
        "<CVideoProcessor::SetParam > success,input video width = %d,height = %d,framerate = %d,"
        "denoise = %d,deinterface = %d,vflip = %d.\n",
        inputGiven.biWidth, inputGiven.biHeight, encoder.nFrameRate, denoise, deinterlace, vflip);
    return true;
}

bool CVideoProcessor::SetEncoderParam(const tagBITMAPINFOHEADER& encoderFormat, bool denoise,
                                      bool deinterlace, const Video_Encoder_Param& param) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    // Both comparisons have to be made before the members are overwritten below.
    const bool formatChanged = !SameFormat(encoderFormat, m_encoderFormat);
    const bool paramChanged = !SameParam(param, m_param);
    m_encoderFormat = encoderFormat;
    m_param = param;
    m_deinterlace = deinterlace;
    if (encoderFormat.biWidth != m_processing.biWidth || encoderFormat.biHeight != m_processing.biHeight) {
        VideoConsolePrint(kVideoConsoleInfo,
                          "<CVideoProcessor::SetEncoderParam >,Video Resize,Input Width = %d,Height = %d,"
                          "Resize Width = %d,Height = %d.\n",
                          m_processing.biWidth, m_processing.biHeight, encoderFormat.biWidth,
                          encoderFormat.biHeight);
        // Checked even when format and parameters are unchanged, because SetParam may just have
        // freed m_buffer.
        if (!EnsureBuffer(encoderFormat.biSizeImage / 4 * 5 + 16)) return false;
    }
    if (formatChanged || denoise != m_denoise) {
        if (denoise) {
            if (!m_denoiseFilter) m_denoiseFilter = TImage_DenoiseFilter_Create();
            TImage_DenoiseFilter_SetFormat(m_denoiseFilter, encoderFormat);
            TImage_DenoiseFilter_SetStrength(m_denoiseFilter, 30);
        } else {
            TImage_DenoiseFilter_Destroy(m_denoiseFilter);
            TImage_SharpenFilter_Destroy(m_sharpenFilter);
            TImage_ColorEnhance_Destroy(m_colourFilter);
            m_denoiseFilter = m_sharpenFilter = m_colourFilter = nullptr;
        }
        m_denoise = denoise;
    }
    // The encoding loop closes and reopens its encoder for new parameters, so unchanged ones are
    // not passed on.
    if (formatChanged || paramChanged) {
        Video_Encoder_Param applied = param;
        // Only the applied copy gets the adjusted rate. m_param keeps the requested one, so
        // repeated window changes each start from the request and do not reduce it step by step.
        if (encoderFormat.biWidth != m_input.biWidth)
            applied.nBitRate = AdjustBitrate(param.nBitRate, param.nFrameRate,
                                             int64_t(encoderFormat.biWidth) * encoderFormat.biHeight,
                                             int64_t(m_input.biWidth) * m_input.biHeight);
        m_applied = applied;
        ++m_encoderOpens;
        m_encoder.SetParam(encoderFormat, applied);
    }
    VideoConsolePrint(kVideoConsoleInfo,
                      "<CVideoProcessor::SetEncoderParam > success,width = %d,height = %d,denoise = %d,"
                      "deinterlace = %d,codec = %d,mode = %d,framerate = %d,bitrate = %d.\n",
                      encoderFormat.biWidth, encoderFormat.biHeight, denoise, deinterlace, param.nEncoderID,
                      param.nEncoderMode, param.nFrameRate, m_applied.nBitRate);
    return true;
}

bool CVideoProcessor::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (width == m_windowWidth && height == m_windowHeight) return true;
    m_windowWidth = width;
    m_windowHeight = height;
    VideoConsolePrint(kVideoConsoleInfo,
                      "<CVideoProcessor::AdjustVideoParamByWndSize>,Window Width = %d,Height = %d..\n", width,
                      height);
    // No format is set yet; the stored window size takes effect in the next SetParam.
    if (m_encoderFormat.biWidth == 0) return true;
    int w, h;
    CalVideoSizeByWndSize(m_processing.biWidth, m_processing.biHeight, width, height, w, h);
    // Encode sizes move in steps of an eighth of the picture, so many small window changes end
    // here without reopening the encoder.
    if (w == m_encoderFormat.biWidth && h == m_encoderFormat.biHeight) return true;
    tagBITMAPINFOHEADER format = m_encoderFormat;
    format.biWidth = w;
    format.biHeight = h;
    format.biSizeImage = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * format.biBitCount / 8;
    SetEncoderParam(format, m_denoise, m_deinterlace, m_param);
    return true;
}

// Runs on the capture thread and must not take m_lock, which is held while a whole picture is
// processed. It uses only atomics, the short rate lock and a queue request that does not wait.
void CVideoProcessor::WriteVideoSample(double, uint8_t* data, uint32_t length) {
    if (m_stop || !data) return;
    if (length != m_inputSize.load()) {
        ++m_wrongSize;
        VideoConsolePrint(kVideoConsoleDebug, "Invalid video correct size = %d.\n",
                          static_cast<int>(m_inputSize.load()));
        return;
    }
    bool pass;
    {
        ZARIVUVE::WAutoLock rate(&m_rateLock);
        pass = m_rate.RateControl();
    }
    if (!pass) {
        ++m_droppedByRate;
        VideoConsolePrint(kVideoConsoleDebug,
                          "CVideoProcessor::WriteVideoSample:RateControl returned error.");
        return;
    }
    ZARIVUVE::WFlexBuffer* buffer = m_queue.GetFreeBuffer(0);
    if (!buffer) {
        ++m_droppedBusy;
        return;
    }
    // The extra 1024 bytes are a promise to ProcessData, which counts on them when it scales into
    // this buffer. The first test keeps the sum from wrapping.
    if (length > UINT32_MAX - 1024 || !buffer->CheckSize(length + 1024)) {
        // Without this the only buffer would be lost and no later picture could be queued.
        m_queue.AddFreeBuffer(buffer);
        ++m_droppedBusy;
        return;
    }
    memcpy(buffer->GetPtr(), data, length);
    buffer->SetDataLen(length);
    m_queue.AddBusyBuffer(buffer);
}

uint32_t CVideoProcessor::ThreadProcEx() {
    VideoConsolePrint(kVideoConsoleInfo, "Enter Video Process Thread,ThreadID = %d.\n",
                      static_cast<int>(gettid()));
    while (!m_stop && !IsStopping()) {
        ZARIVUVE::WFlexBuffer* buffer = m_queue.GetBusyBuffer(kWaitMs);
        // A timeout or a stop; the loop condition tells them apart.
        if (!buffer) continue;
        {
            QV_DCHECK_RUN_ON(&m_ProcessThread);
            ProcessData(buffer->GetPtr(), buffer->GetDataLen());
        }
        // Returned only now, since ProcessData may use this buffer as its scaling target as well
        // as its source.
        m_queue.AddFreeBuffer(buffer);
    }
    VideoConsolePrint(kVideoConsoleInfo, "Leave Video Process Thread,ThreadID = %d.\n",
                      static_cast<int>(gettid()));
    return 0;
}

void CVideoProcessor::ProcessData(uint8_t* data, uint32_t length) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    // Checked again under m_lock, because SetParam may have changed the format after the picture
    // was queued.
    if (length != m_input.biSizeImage || length == 0) {
        ++m_wrongSize;
        VideoConsolePrint(kVideoConsoleDebug, "CVideoProcessor::ProcessData,invalid size %u,expected %u.",
                          length, m_input.biSizeImage);
        return;
    }
    uint8_t* picture = data;
    uint32_t size = length;
    // The queued buffer holds at least the raw picture plus 1024 bytes.
    const uint32_t queuedCapacity = length + 1024;
    bool inConversion = false;
    if (m_convert) {
        if (!m_buffer || !m_converter) return;
        // Integer division gives 3 bytes per pixel for 24 bits, and 1 for 12-bit planar input,
        // which is the stride of its luma plane.
        const int inStride = (m_input.biBitCount / 8) * m_input.biWidth;
        if (!TImage_Convert_Convert(m_converter, data, length, inStride, m_buffer, m_input.biWidth)) return;
        picture = m_buffer;
        size = m_processing.biSizeImage;
        inConversion = true;
    }
    const int pw = m_processing.biWidth, ph = m_processing.biHeight;
    // Deinterlacing comes before the text so that it leaves the letters alone; the text comes
    // before preview and scaling so that both show it.
    if (m_deinterlace) TImage_LineFilter_ProcessYUV(picture, pw, ph);
    m_text.WriteText(picture, pw);
    if (m_renderManager) m_renderManager->WriteData(picture, size);
    const int ew = m_encoderFormat.biWidth, eh = m_encoderFormat.biHeight;
    if (ew != pw || eh != ph) {
        // The two buffers swap roles. After a conversion the picture is in m_buffer and the raw
        // data is finished with, so the queued buffer becomes the target; otherwise the picture is
        // still in the queued buffer and m_buffer receives it.
        uint8_t* target = inConversion ? data : m_buffer;
        const uint32_t capacity = inConversion ? queuedCapacity : m_bufferSize;
        if (!target || !TImage_I420Scale(picture, size, pw, ph, target, capacity, ew, eh)) return;
        picture = target;
        size = m_encoderFormat.biSizeImage;
    } else if (m_input.biWidth < 1920 && m_denoise) {
        // Reached only when the picture is encoded at its full size; a scaled picture skips these
        // filters, as does any input 1920 or more wide.
        TImage_DenoiseFilter_Process(m_denoiseFilter, picture, size);
        TImage_SharpenFilter_Process(m_sharpenFilter, picture, size);
        TImage_ColorEnhance_Process(m_colourFilter, picture, size);
    }
    ++m_processed;
    // The encoding loop copies the picture or drops it before returning, so both buffers can be
    // reused at once.
    m_encoder.ProcessData(picture, size);
}

// The manager is not owned, and null detaches it. Since ProcessData writes to it under m_lock, the
// previous manager gets no more pictures once this returns.
void CVideoProcessor::AttachRenderManager(CLocalVideoRenderManager* manager) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_renderManager = manager;
    // SetParam announces the format only when the input changes, so a manager attached later has
    // to be told here.
    if (manager && m_processing.biWidth > 0) manager->SetFormat(m_processing);
}

void CVideoProcessor::SetText(const wchar_t* text) {
    m_text.SetText(text);
}

void CVideoProcessor::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    m_text.SetText2(text, colour, a, b, c, d);
}

void CVideoProcessor::SetText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    m_text.SetText3(index, text, colour, a, b, c, d);
}

// Copies everything under m_lock so that the parts belong to one configuration; it may wait for
// the picture being processed.
CVideoProcessor::State CVideoProcessor::GetState() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    return State{m_input, m_processing, m_encoderFormat, m_convert, m_param, m_applied, m_encoderOpens};
}

// Each counter is read on its own without a lock, so the values may be a picture apart.
CVideoProcessor::Counters CVideoProcessor::GetCounters() const {
    Counters c;
    c.wrongSize = m_wrongSize;
    c.droppedByRate = m_droppedByRate;
    c.droppedBusy = m_droppedBusy;
    c.processed = m_processed;
    return c;
}

}  // namespace WVideo
