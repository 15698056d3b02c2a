// The middle stage of the camera pipeline: raw pictures from the capture
// driver are let through at most at the capture frame rate, and on the
// processor's own thread converted to planar 4:2:0, overlaid with the text
// lines, handed to the local preview manager, scaled to the encode size
// chosen from the viewer's window and handed to the encoding thread.
//
// Callers: the capture-and-encode object and the plug-in capture (through
// WVideo_Processor_*). WriteVideoSample comes from the capture thread and
// never blocks; configuration from the threads that drive the video device;
// the processor lock covers configuration and the whole of one picture's
// processing.
#pragma once

#include <atomic>
#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/FrameRateControl.h"
#include "AVCore/WVideo/VideoClock.h"
#include "AVCore/WVideo/VideoEncoderThread.h"
#include "AVCore/WVideo/VideoTextWriter.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WPoolTemplate.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WVideo {

class CLocalVideoRenderManager;

class CVideoProcessor : public ZARIVUVE::WThread {
public:
    using DataCallback = CVideoEncoderThread::DataCallback;
    static constexpr uint32_t kQueueBytes = 0xC0000;
    static constexpr uint32_t kWaitMs = 15;
    // A window size from the network never makes the encode size smaller.
    static constexpr int kMinEncodeSide = 16;

    CVideoProcessor(void* context, DataCallback callback, VideoClock clock = ZARIVUVE::timeGetTime);
    ~CVideoProcessor() override;

    bool Start();
    void Stop();
    bool SetParam(const tagBITMAPINFOHEADER& input, int captureFrameRate, bool denoise, bool deinterlace,
                  bool vflip, const Video_Encoder_Param& encoder);
    // Queues one raw picture (at most one waits); `time` is not used.
    void WriteVideoSample(double time, uint8_t* data, uint32_t length);
    void AttachRenderManager(CLocalVideoRenderManager* manager);
    void SetText(const wchar_t* text);
    void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void EnableDataCallback(bool on) { m_encoder.EnableDataCallback(on); }
    bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height);

    // The encode size for a W x H picture shown in a w x h window: the
    // smallest multiple of an eighth of the picture that covers the window
    // in its limiting direction, in multiples of 8, at most 2040, and never
    // below kMinEncodeSide x kMinEncodeSide.
    static void CalVideoSizeByWndSize(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight,
                                      int& width, int& height);
    // The bit rate for encoding an encodeArea picture of an inputArea camera.
    static int AdjustBitrate(int bitRate, int frameRate, int64_t encodeArea, int64_t inputArea);

    // Diagnostics and tests.
    struct State {
        tagBITMAPINFOHEADER input, processing, encoder;
        bool converter;
        Video_Encoder_Param param;    // as kept
        Video_Encoder_Param applied;  // as last given to the encoding thread
        uint32_t encoderOpens;        // times the encoding thread got new parameters
    };
    State GetState();
    CVideoEncodeLoop::Counters GetEncoderCounters() const { return m_encoder.GetCounters(); }
    struct Counters {
        uint32_t wrongSize = 0, droppedByRate = 0, droppedBusy = 0, processed = 0;
    };
    Counters GetCounters() const;

protected:
    uint32_t ThreadProcEx() override;

private:
    bool SetEncoderParam(const tagBITMAPINFOHEADER& encoder, bool denoise, bool deinterlace,
                         const Video_Encoder_Param& param);
    void ProcessData(uint8_t* data, uint32_t length);
    void FreeAll();
    bool EnsureBuffer(uint32_t bytes);

    ZARIVUVE::WLock m_lock;
    ZARIVUVE::WThreadChecker m_ProcessThread;
    CVideoEncoderThread m_encoder;
    ZARIVUVE::WPoolTemplate<ZARIVUVE::WFlexBuffer> m_queue{1, kQueueBytes};
    std::atomic<bool> m_stop{true};
    bool m_deinterlace = false;
    bool m_denoise = false;
    bool m_convert = false;
    CVideoTextWriter m_text;
    tagBITMAPINFOHEADER m_input{};
    std::atomic<uint32_t> m_inputSize{0};
    tagBITMAPINFOHEADER m_processing{};
    tagBITMAPINFOHEADER m_encoderFormat{};
    void* m_converter = nullptr;
    void* m_denoiseFilter = nullptr;
    void* m_sharpenFilter = nullptr;
    void* m_colourFilter = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    uint16_t m_windowWidth = 0, m_windowHeight = 0;
    Video_Encoder_Param m_param{};
    Video_Encoder_Param m_applied{};
    uint32_t m_encoderOpens = 0;
    // The camera's thread takes only this leaf lock. It calls in holding the
    // camera hub's lock; m_lock is held while the processing thread writes
    // to the render manager, whose lock is held while a preview subscribes
    // to the hub: taking m_lock there closes a circle of three threads.
    ZARIVUVE::WLock m_rateLock;
    CFrameRateControl m_rate QV_GUARDED_BY(m_rateLock);
    CLocalVideoRenderManager* m_renderManager = nullptr;
    std::atomic<uint32_t> m_wrongSize{0}, m_droppedByRate{0}, m_droppedBusy{0}, m_processed{0};
};

}  // namespace WVideo
