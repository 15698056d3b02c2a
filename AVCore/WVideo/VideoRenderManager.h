// The remote video render manager of the video library: renders, one per
// received stream and view, each with a bounded queue of received samples
// paced against the sender's play clock, a decoder opened by key frames,
// and a decode-and-draw thread that draws into its view.
//
// Callers: the render manager component (AVCore/WAVDevice) through
// WVideo_Render_*. Threads: the user-interface thread adds, removes and
// configures renders; the media receivers' threads write samples and read
// positions; each render's own thread decodes and draws. The manager lock
// (recursive) is held for every operation that names a render, including
// the call into it; inside a render the queue lock, the local clock's lock
// and the draw lock guard their own parts, and the render's thread takes
// the queue lock before, never together with, the draw lock. The
// state-changed notification is sent with locks held and must only post.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "AVCore/WVideo/Render/VideoRenderLinux.h"
#include "AVCore/WVideo/VideoClock.h"
#include "AVCore/WVideo/VideoTextWriter.h"
#include "AVCore/avqostransfer/AVPlaySyncTime.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WNotify.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WVideo {

using SamplePool = ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer>;

// The queue of one render and its pacing against the play clock.
class CVideoRenderBuffer {
public:
    // Bounds of one render's queue: beyond either, the oldest samples go
    // and the queue resumes at a key frame.
    static constexpr uint32_t kMaxSamples = 256;
    static constexpr uint32_t kMaxBytes = 16u << 20;

    // The local clock runs on the QoS library's tick (QosClock.h); `clock`
    // must be the same time source.
    CVideoRenderBuffer(SamplePool* pool, VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CVideoRenderBuffer();
    // Before the first Write.
    void SetPool(SamplePool* pool) { m_pool = pool; }

    // Queues a whole sample (header and payload); false when dropped.
    // `head` tells whether it became the head of the queue, the sample the
    // thread's next wait depends on.
    bool Write(const uint8_t* data, uint32_t length, bool* head = nullptr);
    // The next due sample (the caller returns it to the pool) or null, and
    // how long to wait before asking again.
    ZARIVUVE::WFlexBuffer* GetBuffer(uint32_t& wait);
    // Returns once a reading of the previous clock under way is over.
    void SetSyncTime(IPlaySyncTime* clock);
    // Drops samples from the head while newest - oldest >= delay.
    void SetBufferDelay(uint32_t delay);

    uint32_t Count();
    uint32_t Bytes();
    double PlayRate() { return m_local.GetPlayRate(); }
    uint32_t Dropped() const { return m_dropped.load(); }

    CVideoRenderBuffer(const CVideoRenderBuffer&) = delete;
    CVideoRenderBuffer& operator=(const CVideoRenderBuffer&) = delete;

private:
    bool SyncTime();
    void DropHeadLocked() QV_REQUIRES(m_queueLock);

    ZARIVUVE::WLock m_queueLock;
    std::deque<ZARIVUVE::WFlexBuffer*> m_queue QV_GUARDED_BY(m_queueLock);
    uint32_t m_bytes QV_GUARDED_BY(m_queueLock) = 0;
    bool m_needKey QV_GUARDED_BY(m_queueLock) = false;
    SamplePool* m_pool;
    uint32_t m_oldest QV_GUARDED_BY(m_queueLock) = 0;
    uint32_t m_newest QV_GUARDED_BY(m_queueLock) = 0;
    // Held while the render's thread reads the sender's clock, so that
    // SetSyncTime returns only once the old clock is no longer in use.
    ZARIVUVE::WLock m_senderLock;
    IPlaySyncTime* m_sender QV_GUARDED_BY(m_senderLock) = nullptr;
    AVQOS_TRANSFER::CAVPlaySyncTime m_local;
    uint32_t m_lastSync = 0;  // the render's thread only
    std::atomic<uint32_t> m_dropped{0};
    VideoClock m_clock;
};

class CVideoRenderDec : public ZARIVUVE::WThread {
public:
    explicit CVideoRenderDec(VideoClock clock = ZARIVUVE::timeGetTime);
    ~CVideoRenderDec() override;

    bool StartRender(uint32_t id, void* view, const WBASE_NOTIFY& notify, SamplePool* pool);
    // Before StartRender, for tests that drive RealDraw by hand.
    void SetPool(SamplePool* pool) {
        m_pool = pool;
        m_buffer.SetPool(pool);
    }
    // Wakes the thread at once (it may be sleeping until the next sample)
    // and joins it.
    void StopRender();
    // False only for a sample too short to hold a header and a byte.
    bool Write(const uint8_t* data, uint32_t length);
    void SetSyncTime(IPlaySyncTime* clock) { m_buffer.SetSyncTime(clock); }
    void SetRenderPos(const tagRECT& rect);
    void GetRenderPos(tagRECT* rect);
    void Show(bool show) { m_show = show; }
    void ShowText(const wchar_t* text);
    void ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void ShowText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void OnDraw();
    bool SavePicture(const wchar_t* path);
    void GetState(VideoRender_State* state);
    void SetDisplayMode(int mode);
    bool ReadLastFrame(uint8_t* buffer, uint32_t* size);
    void SetRawDataCallback(void* context, VideoRenderRawCallback callback);
    void SetRenderWnd(void* view);

    // One sample through decode and draw, on the render's thread (tests
    // call it directly on a render that was not started).
    void RealDraw(uint8_t* data, uint32_t length);
    CVideoRenderBuffer& Buffer() { return m_buffer; }
    CVideoRenderLinux& Renderer() { return m_renderer; }
    uint32_t DecoderOpens() const { return m_decoderOpens.load(); }
    uint32_t FramesDecoded() const { return m_decoded.load(); }

protected:
    uint32_t ThreadProcEx() override;

private:
    void CalNetRate(uint32_t length);
    void Notify();
    // The steps of RealDraw, under the draw lock: a decoder and a black
    // picture for the key frame's size and codec (false when either cannot
    // be had), then the decoded picture to the last key, the raw callback
    // and the view.
    bool OpenDecoder(const uint8_t* data, int codec);
    void Deliver(const uint8_t* data, uint32_t length, bool key);

    std::atomic<bool> m_stop{true};
    SamplePool* m_pool = nullptr;
    CVideoRenderBuffer m_buffer;
    ZARIVUVE::WFlexBuffer* m_lastKey = nullptr;
    CVideoTextWriter m_text;
    uint32_t m_id = 0;
    void* m_view = nullptr;
    WBASE_NOTIFY m_notify{};
    CVideoRenderLinux m_renderer;
    void* m_decoder = nullptr;
    uint8_t* m_picture = nullptr;
    uint32_t m_pictureSize = 0;
    tagRECT m_rect{0, 0, 1, 1};
    ZARIVUVE::WLock m_drawLock;
    tagBITMAPINFOHEADER m_format{};
    std::atomic<bool> m_show{true};
    // Rate statistics, written by the writer's thread.
    ZARIVUVE::WMutex m_rateLock;
    uint32_t m_windowStart QV_GUARDED_BY(m_rateLock) = 0;
    uint32_t m_windowBytes QV_GUARDED_BY(m_rateLock) = 0;
    uint32_t m_windowSamples QV_GUARDED_BY(m_rateLock) = 0;
    std::atomic<uint32_t> m_frameRate{0}, m_bitRate{0};
    std::atomic<VideoRenderRawCallback> m_rawCallback{nullptr};
    std::atomic<void*> m_rawContext{nullptr};
    uint8_t m_lastHeader[7] = {};
    std::atomic<uint32_t> m_decoderOpens{0}, m_decoded{0};
    // Sleeps of the thread end early on a stop, and when a sample comes to
    // an empty queue: the idle sleep would otherwise hold a sample that is
    // due already for up to its 10 ms.
    ZARIVUVE::WMutex m_wakeLock;
    ZARIVUVE::WCondition m_wake;
    bool m_kick QV_GUARDED_BY(m_wakeLock) = false;
    ZARIVUVE::WThreadChecker m_RenderThread;
    VideoClock m_clock;
};

class CWVideoRenderManager {
public:
    explicit CWVideoRenderManager(VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CWVideoRenderManager();

    uint32_t AddRender(void* view, const WBASE_NOTIFY& notify);
    bool RemoveRender(uint32_t id);
    void Clear();
    uint32_t GetCount();

    bool SetSyncTime(uint32_t id, IPlaySyncTime* clock);
    enum class WriteResult { kNoRender, kWritten, kRefused };
    WriteResult WriteData(uint32_t id, const uint8_t* data, uint32_t length);
    bool ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t* size);
    bool SetRenderPos(uint32_t id, const tagRECT& rect);
    bool GetRenderPos(uint32_t id, tagRECT* rect);
    bool Show(uint32_t id, bool show);
    bool ShowText(uint32_t id, const wchar_t* text);
    bool ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool ShowText3(uint32_t id, int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool OnDraw(uint32_t id);
    bool SavePicture(uint32_t id, const wchar_t* path);
    bool GetState(uint32_t id, VideoRender_State* state);
    bool SetDisplayMode(uint32_t id, int mode);
    void SetRawDataCallback(uint32_t id, void* context, VideoRenderRawCallback callback);
    void SetRenderWnd(uint32_t id, void* view);

    // Tests look inside a render; under the manager's lock it stays alive.
    template <class F>
    bool WithRender(uint32_t id, F&& f) {
        ZARIVUVE::WAutoLock hold(&m_lock);
        auto it = m_renders.find(id);
        if (it == m_renders.end()) return false;
        f(*it->second);
        return true;
    }

    CWVideoRenderManager(const CWVideoRenderManager&) = delete;
    CWVideoRenderManager& operator=(const CWVideoRenderManager&) = delete;

private:
    CVideoRenderDec* Find(uint32_t id);

    uint32_t m_nextId = 1;
    ZARIVUVE::WLock m_lock;
    std::map<uint32_t, CVideoRenderDec*> m_renders;
    uint32_t m_count = 0;
    SamplePool m_pool{5};
    VideoClock m_clock;
};

}  // namespace WVideo
