/*
 * Takes encoded video samples, holds each until it is due, then decodes and draws it on its
 * render's own thread. A sample is a 7-byte header (codec and key bit, width and height in units
 * of 8 pixels, a little-endian time) followed by the payload. WriteData finds the render, which
 * counts the bytes, queues a pooled copy and wakes its thread if the head of the queue changed.
 * The thread asks GetBuffer for what is due, passes it to RealDraw and frees the buffer. Renders
 * share the manager's pool, so StopRender hands buffers back before the pool is cleared.
 */
#include "AVCore/WVideo/VideoRenderManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoFrameHeader.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WStageTrace.h"
#include "framecore/zarivuve/WText.h"

namespace WVideo {

using WImageFilter::kVideoConsoleDebug;
using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace {

// Reads header bytes 3 to 6, least significant first, whatever the host's byte order: E8 03 00 00
// gives 1000. The caller must have checked that the sample holds a full header.
uint32_t SampleTime(const uint8_t* data) {
    return static_cast<uint32_t>(data[3]) | (static_cast<uint32_t>(data[4]) << 8) |
           (static_cast<uint32_t>(data[5]) << 16) | (static_cast<uint32_t>(data[6]) << 24);
}

bool IsKey(const uint8_t* data) {
    return (data[0] & VideoFrameHeader::kKeyFrameBit) != 0;
}

// Absolute gap between two times that may have wrapped past 2^32. For a = 5 and b = 0xFFFFFFFB the
// subtraction gives 10; with the two swapped it gives 0xFFFFFFF6, which is above half the range
// and is negated back to 10.
uint32_t Distance(uint32_t a, uint32_t b) {
    const uint32_t d = a - b;
    return d > 0x80000000u ? 0u - d : d;
}

// A 32-bit bottom-up BMP of an I420 picture.
bool WriteBmp(const char* path, const tagBITMAPINFOHEADER& format, uint8_t* picture) {
    const int w = format.biWidth, h = format.biHeight;
    tagBITMAPINFOHEADER rgb{};
    rgb.biSize = 40;
    rgb.biWidth = w;
    rgb.biHeight = h;
    rgb.biPlanes = 1;
    rgb.biBitCount = 32;
    rgb.biCompression = QV_BI_RGB;
    // Four bytes a pixel means rows need no padding: a 16 x 8 picture takes 512 bytes, and the
    // whole file 14 + 40 + 512 = 566.
    rgb.biSizeImage = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
    void* converter = TImage_Convert_Create();
    if (!converter) return false;
    std::string pixels(rgb.biSizeImage, '\0');
    // Rows reversed: a file bitmap of positive height is stored bottom row first.
    bool ok = TImage_Convert_SetFormat(converter, format, rgb, false) &&
              TImage_Convert_Convert(converter, picture, format.biSizeImage, w,
                                     reinterpret_cast<uint8_t*>(pixels.data()), w * 4);
    TImage_Convert_Destroy(converter);
    if (!ok) return false;
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    uint8_t file[14] = {'B', 'M'};
    const uint32_t offset = 14 + 40, total = offset + rgb.biSizeImage;
    memcpy(file + 2, &total, 4);
    memcpy(file + 10, &offset, 4);
    ok = fwrite(file, 1, sizeof file, f) == sizeof file && fwrite(&rgb, 1, sizeof rgb, f) == sizeof rgb &&
         fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // The file is closed whether or not the writes succeeded, and a failing close counts as
    // failure too, since buffered data may only reach the disk then.
    return fclose(f) == 0 && ok;
}

// Only the callback kind of notification is served; other kinds, or a null procedure, are silently
// ignored. It runs on the calling thread, which may be a writer or the render's own.
void SendStateChanged(const WBASE_NOTIFY& notify, uint32_t id) {
    if (notify.nNotifyType != WBASE_NOTIFY_TYPE_CALLBACK || !notify.pNotifyProc) return;
    notify.pNotifyProc(notify.dwNotifyMsg, VIDEORENDER_EVENT_STATE_CHANGED, id, 0, notify.dwUserData);
}

}  // namespace

// ---------------------------------------------------------------------------
// The queue and its pacing.

CVideoRenderBuffer::CVideoRenderBuffer(SamplePool* pool, VideoClock clock)
    : m_pool(pool), m_clock(std::move(clock)) {}

CVideoRenderBuffer::~CVideoRenderBuffer() {
    // An unsigned span is never below 0, so a delay of 0 empties the queue and gives its buffers
    // back; the pool must still exist here.
    SetBufferDelay(0);
}

// The queue must not be empty. Keeps the byte total and the time bounds in step with what is left;
// both bounds return to 0 on an empty queue, which SyncTime reads as no time known.
void CVideoRenderBuffer::DropHeadLocked() {
    ZARIVUVE::WFlexBuffer* head = m_queue.front();
    m_queue.pop_front();
    m_bytes -= head->GetDataLen();
    if (m_pool) m_pool->Free(head);
    ++m_dropped;
    if (m_queue.empty()) {
        m_oldest = m_newest = 0;
    } else {
        m_oldest = SampleTime(m_queue.front()->GetPtr());
    }
}

bool CVideoRenderBuffer::Write(const uint8_t* data, uint32_t length, bool* head) {
    if (head) *head = false;
    // Seven header bytes and at least one of payload. The upper limit guarantees that one sample
    // alone always fits the byte bound tested below.
    if (!data || length < 8 || length > kMaxBytes || !m_pool) return false;
    const uint32_t ts = SampleTime(data);
    const bool key = IsKey(data);
    {
        ZARIVUVE::WAutoLock hold(&m_queueLock);
        // A key frame that finds 2000 ms or more already queued replaces the whole backlog, since
        // decoding can restart from it. With m_oldest at 1000 and m_newest at 3000, a key frame
        // stamped 3040 empties the queue first, while any other frame stamped 3040 is simply
        // added.
        if (!m_queue.empty() && m_newest - m_oldest >= 2000 && key) {
            VideoConsolePrint(kVideoConsoleInfo, "Render buffer overflow.");
            while (!m_queue.empty()) DropHeadLocked();
        }
        // After a forced drop the decoder's references are gone: only a key
        // frame can start the queue again.
        if (m_needKey && !key) {
            ++m_dropped;
            return false;
        }
    }
    // Allocation and copying are done without the queue lock, so the render's thread can go on
    // taking samples meanwhile.
    ZARIVUVE::WFlexBuffer* buffer = m_pool->Alloc();
    if (!buffer) return false;
    if (!buffer->WriteData(data, length)) {
        m_pool->Free(buffer);
        return false;
    }
    ZARIVUVE::WAutoLock hold(&m_queueLock);
    // Cleared only once the key frame has been copied: if the pool or the copy failed above, the
    // queue goes on waiting for another key frame.
    if (key) m_needKey = false;
    if (m_queue.empty()) {
        m_oldest = ts;
        if (head) *head = true;
    }
    m_newest = ts;
    m_queue.push_back(buffer);
    m_bytes += length;
    if (ZARIVUVE::StageTraceOn())
        ZARIVUVE::StageStamp("queued", ts, static_cast<int32_t>(m_local.GetTimeStamp() - ts));
    // Both totals already include the new sample, so it can itself be dropped here when no key
    // frame is left. The result is still true in that case.
    if (m_queue.size() > kMaxSamples || m_bytes > kMaxBytes) {
        // Bounded in count and bytes: the oldest go, and the queue resumes
        // at the next key frame it holds (or the next one to come).
        while (!m_queue.empty() && (m_queue.size() > kMaxSamples || m_bytes > kMaxBytes)) DropHeadLocked();
        while (!m_queue.empty() && !IsKey(m_queue.front()->GetPtr())) DropHeadLocked();
        // Nothing left to restart from, so Write turns away everything up to the next key frame.
        if (m_queue.empty()) m_needKey = true;
        // The front has changed, so the thread's current sleep was computed for a sample that is
        // gone and has to be cut short.
        if (head) *head = !m_queue.empty();
    }
    return true;
}

// A null clock is allowed: SyncTime then falls back on the local clock or the queue.
void CVideoRenderBuffer::SetSyncTime(IPlaySyncTime* clock) {
    // Waits for a reading of the old clock under way: its owner frees it as
    // soon as this returns.
    ZARIVUVE::WAutoLock hold(&m_senderLock);
    m_sender = clock;
}

// Sets the local clock and its rate, choosing the time in order of preference: the sender's clock
// if it was synced less than 2000 ms ago, then the local clock if it was ever synced, then the
// oldest queued sample. Returns false, leaving m_lastSync alone, when none of them gives a nonzero
// time.
bool CVideoRenderBuffer::SyncTime() {
    const uint32_t now = m_clock();
    uint32_t t = 0;
    {
        ZARIVUVE::WAutoLock hold(&m_senderLock);
        if (m_sender && now - m_sender->GetLastSyncTime() < 2000) t = m_sender->GetTimeStamp();
    }
    ZARIVUVE::WAutoLock hold(&m_queueLock);
    if (t == 0) t = m_local.GetLastSyncTime() != 0 ? m_local.GetTimeStamp() : m_oldest;
    if (t == 0) return false;
    m_local.SetTimeStamp(t);
    const uint32_t span = m_newest - m_oldest;
    // The expression equals span / 1000, so a backlog of a second or more is played faster in
    // proportion: 1500 ms queued gives a rate of 1.5. Below 1000 ms the rate is 1.0.
    const double rate = span >= 1000 ? (double(span) + double(span)) / 2000.0 : 1.0;
    if (rate != m_local.GetPlayRate()) m_local.SetPlayRate(rate);
    m_lastSync = now;
    return true;
}

// Runs on the render's thread. `wait` is read as well as written: on an empty queue the caller's
// value is kept, merely capped at 1000 ms.
ZARIVUVE::WFlexBuffer* CVideoRenderBuffer::GetBuffer(uint32_t& wait) {
    const uint32_t now = m_clock();
    // Syncs on the first call and again once more than a second has passed. While no time is known
    // the thread asks again every 10 ms.
    if (now - m_lastSync >= 1001 || m_lastSync == 0) {
        if (!SyncTime()) {
            wait = 10;
            return nullptr;
        }
    }
    uint32_t position = m_local.GetTimeStamp();
    ZARIVUVE::WAutoLock hold(&m_queueLock);
    if (m_queue.empty()) {
        if (wait > 1000) wait = 1000;
        return nullptr;
    }
    const uint32_t head = SampleTime(m_queue.front()->GetPtr());
    // A head 5000 ms or more from the play position, on either side, means the two time lines no
    // longer match, so the local clock is reset and synced anew instead of sleeping or rushing
    // through the gap. SyncTime takes the queue lock again while it is held here, which needs a
    // recursive lock.
    if (Distance(head, position) >= 5000) {
        m_local.ResetTimeStamp();
        if (!SyncTime()) {
            wait = 10;
            return nullptr;
        }
        position = m_local.GetTimeStamp();
    }
    const double rate = m_local.GetPlayRate() > 0 ? m_local.GetPlayRate() : 1.0;
    ZARIVUVE::WFlexBuffer* out = nullptr;
    // The signed difference keeps the comparison right across a wrap of the 32-bit time. Stream
    // time is divided by the rate to get real time: a head at 1300 with the position at 1000 and a
    // rate of 1.5 gives a wait of 200 ms.
    if (static_cast<int32_t>(head - position) > 0) {
        wait = static_cast<uint32_t>((head - position) / rate);
    } else {
        out = m_queue.front();
        m_queue.pop_front();
        ZARIVUVE::StageStamp("due", head, static_cast<int32_t>(position - head));
        m_bytes -= out->GetDataLen();
        // The wait is computed for the sample behind the one returned; if that is due as well, 0
        // makes the thread come back without sleeping.
        if (!m_queue.empty()) {
            const uint32_t next = SampleTime(m_queue.front()->GetPtr());
            m_oldest = next;
            wait = static_cast<int32_t>(next - position) <= 0
                       ? 0
                       : static_cast<uint32_t>((next - position) / rate);
        } else {
            m_oldest = m_newest = 0;
            wait = 10;
        }
    }
    // The cap makes the thread look at the clocks again at least about once a second, however far
    // ahead the next sample lies.
    if (wait > 1000) wait = 1000;
    return out;
}

void CVideoRenderBuffer::SetBufferDelay(uint32_t delay) {
    ZARIVUVE::WAutoLock hold(&m_queueLock);
    while (!m_queue.empty()) {
        m_oldest = SampleTime(m_queue.front()->GetPtr());
        // With samples at 1000, 1500 and 2000 and a delay of 600, the first goes (1000 >= 600) and
        // the second stays (500 < 600). Samples removed here are not added to m_dropped.
        if (m_newest - m_oldest < delay) break;
        ZARIVUVE::WFlexBuffer* head = m_queue.front();
        m_queue.pop_front();
        m_bytes -= head->GetDataLen();
        if (m_pool) m_pool->Free(head);
    }
    if (m_queue.empty()) m_oldest = m_newest = 0;
}

uint32_t CVideoRenderBuffer::Count() {
    ZARIVUVE::WAutoLock hold(&m_queueLock);
    return static_cast<uint32_t>(m_queue.size());
}

uint32_t CVideoRenderBuffer::Bytes() {
    ZARIVUVE::WAutoLock hold(&m_queueLock);
    return m_bytes;
}

// ---------------------------------------------------------------------------
// One render.

CVideoRenderDec::CVideoRenderDec(VideoClock clock) : m_buffer(nullptr, clock), m_clock(clock) {}

CVideoRenderDec::~CVideoRenderDec() {
    // The thread uses the members of this object, so it must have ended before they are destroyed.
    StopRender();
    m_text.ClearText();
}

// The pool, id and notification are stored before the thread starts, because the thread reads them
// without a lock. The pool is borrowed and must outlive the render.
bool CVideoRenderDec::StartRender(uint32_t id, void* view, const WBASE_NOTIFY& notify, SamplePool* pool) {
    if (!pool) return false;
    m_renderer.Init(view, false);
    m_pool = pool;
    m_buffer.SetPool(pool);
    m_id = id;
    m_view = view;
    m_notify = notify;
    {
        ZARIVUVE::WMutexLock hold(m_rateLock);
        m_windowStart = m_clock();
    }
    // Has to precede StartThread: m_stop is true on an idle render, and ThreadProcEx would return
    // at once.
    m_stop = false;
    m_RenderThread.Detach();
    return StartThread();
}

void CVideoRenderDec::StopRender() {
    if (IsStarted()) {
        {
            // Setting the flag under the wake lock closes the gap between the thread's test of
            // m_stop and its sleep; otherwise the wake-up could fall into that gap and be lost.
            ZARIVUVE::WMutexLock hold(m_wakeLock);
            m_stop = true;
        }
        // A thread sleeping until its next sample wakes at once.
        m_wake.NotifyAll();
        StopThread();
    }
    // No thread draws now: the next caller of RealDraw (a test playing the
    // render's thread) takes its place.
    m_RenderThread.Detach();
    m_stop = true;
    // From here on everything borrowed from the pool goes back to it: the queued samples first,
    // then the kept key frame.
    m_buffer.SetBufferDelay(0);
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    if (m_lastKey && m_pool) m_pool->Free(m_lastKey);
    m_lastKey = nullptr;
    m_renderer.Release();
    VIDEO_Decode_StopDecompress(m_decoder);
    free(m_picture);
    // OnDraw and SavePicture test this pointer under the draw lock, so calls that come after the
    // stop find nothing to draw or save.
    m_picture = nullptr;
    m_pictureSize = 0;
    m_view = nullptr;
}

// Sleeps as long as GetBuffer last asked, then takes at most one sample per round. Frees the
// sample after RealDraw returns, so anything to be kept longer has to be copied there.
uint32_t CVideoRenderDec::ThreadProcEx() {
    uint32_t wait = 10;
    while (!m_stop) {
        {
            ZARIVUVE::WMutexLock hold(m_wakeLock);
            // A fixed deadline, so a spurious wake-up resumes the same sleep instead of starting a
            // full one again.
            const auto deadline = ZARIVUVE::WCondition::Clock::now() + std::chrono::milliseconds(wait);
            while (!m_stop.load() && !m_kick && m_wake.WaitUntil(hold, deadline)) {
            }
            m_kick = false;
        }
        if (m_stop) break;
        QV_DCHECK_RUN_ON(&m_RenderThread);
        ZARIVUVE::WFlexBuffer* sample = m_buffer.GetBuffer(wait);
        if (sample) {
            RealDraw(sample->GetPtr(), sample->GetDataLen());
            m_pool->Free(sample);
        }
    }
    return 0;
}

bool CVideoRenderDec::Write(const uint8_t* data, uint32_t length) {
    if (!data || length < 8) {
        VideoConsolePrint(kVideoConsoleError, "%s %u:Invalid input data.\n", __FILE_NAME__,
                          static_cast<unsigned>(__LINE__));
        return false;
    }
    // Counted before queueing, so the rates describe what was received, including samples the
    // queue then drops.
    CalNetRate(length);
    // Dropped by the queue's own rules (no pool buffer, waiting for a key
    // frame) is still a sample taken.
    bool head = false;
    m_buffer.Write(data, length, &head);
    // Samples added behind the head need no wake-up: the thread already sleeps until an earlier
    // one.
    if (head) {
        {
            ZARIVUVE::WMutexLock hold(m_wakeLock);
            m_kick = true;
        }
        m_wake.NotifyOne();
    }
    return true;
}

// Sums bytes and samples over windows of at least 2000 ms. The window is closed by a sample
// arriving, so the last rates stand while nothing is received.
void CVideoRenderDec::CalNetRate(uint32_t length) {
    bool notify = false;
    {
        ZARIVUVE::WMutexLock hold(m_rateLock);
        const uint32_t now = m_clock();
        if (m_windowStart == 0) m_windowStart = now;
        m_windowBytes += length;
        ++m_windowSamples;
        const uint32_t elapsed = now - m_windowStart;
        if (elapsed >= 2000) {
            // Bytes over milliseconds, times 8000, gives bits per second: 250000 bytes in 2000 ms
            // is 1000000. Likewise 50 samples in 2000 ms is a frame rate of 25.
            m_bitRate = static_cast<uint32_t>(m_windowBytes * 8000.0 / elapsed);
            m_frameRate = m_windowSamples * 1000u / elapsed;
            m_windowStart = now;
            m_windowBytes = 0;
            m_windowSamples = 0;
            notify = true;
        }
    }
    // Called after the rate lock is released, so the callback does not run under it.
    if (notify) Notify();
}

void CVideoRenderDec::Notify() {
    SendStateChanged(m_notify, m_id);
}

void CVideoRenderDec::RealDraw(uint8_t* data, uint32_t length) {
    QV_DCHECK_RUN_ON(&m_RenderThread);
    if (!data || length < 8) return;
    // Sizes are sent divided by 8, so a zero byte would mean an empty picture. It also makes the
    // first sample count as a size change, because m_lastHeader starts as zeros.
    if (data[1] == 0 || data[2] == 0) {
        VideoConsolePrint(kVideoConsoleError, "Wrong header info.");
        return;
    }
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    const bool key = IsKey(data);
    const int codec = data[0] & 0x0F;
    const bool sizeChanged = data[1] != m_lastHeader[1] || data[2] != m_lastHeader[2];
    if (sizeChanged && !key) {
        VideoConsolePrint(kVideoConsoleDebug, "%s %u:Video size changed, but this is not a key frame.\n",
                          __FILE_NAME__, static_cast<unsigned>(__LINE__));
        return;
    }
    // A decoder is opened on a new codec, a new size, or when there is none. The last test matters
    // after a failed open: m_lastHeader then already matches the stream, and only the null decoder
    // makes the next key frame try again.
    if (codec != (m_lastHeader[0] & 0x0F) || sizeChanged || !m_decoder) {
        if (!key) {
            VideoConsolePrint(kVideoConsoleDebug,
                              "%s %u:Video size changed or codec changed, but this is not a key frame.\n",
                              __FILE_NAME__, static_cast<unsigned>(__LINE__));
            return;
        }
        if (!OpenDecoder(data, codec)) return;
    }
    // Reached with no picture when OpenDecoder got a decoder but no memory: the header matches by
    // then, so later frames skip the opening step.
    if (!m_picture || !m_decoder) {
        VideoConsolePrint(kVideoConsoleError,
                          "%s %u:Decoder is not created or decode buffer does not exist.\n", __FILE_NAME__,
                          static_cast<unsigned>(__LINE__));
        return;
    }
    Video_Code_Frame frame{data + 7, length - 7, m_picture, m_pictureSize, 0};
    // A failed decode is only logged, and delivery goes on with whatever the picture buffer holds.
    // m_decoded stays put, which keeps SavePicture refusing until a first success.
    if (!VIDEO_Decode_Decompress(m_decoder, frame)) {
        VideoConsolePrint(kVideoConsoleDebug,
                          "Decompress Frame Failed,Encoder Type = %d,Width = %d,Height = %d,DataLen = %d.\n",
                          codec, m_format.biWidth, m_format.biHeight, static_cast<int>(length - 7));
    } else {
        ++m_decoded;
    }
    Deliver(data, length, key);
}

bool CVideoRenderDec::OpenDecoder(const uint8_t* data, int codec) {
    // Stored before anything can fail, so GetState reports the stream's codec and size even when
    // no decoder could be opened.
    memcpy(m_lastHeader, data, 7);
    VIDEO_Decode_StopDecompress(m_decoder);
    tagBITMAPINFOHEADER format{};
    format.biSize = 40;
    format.biWidth = data[1] * 8;
    format.biHeight = data[2] * 8;
    format.biPlanes = 3;
    format.biBitCount = 12;
    format.biCompression = QV_FOURCC_I420;
    // I420 takes 12 bits a pixel: header bytes 40 and 30 give 320 x 240 and 115200 bytes. At the
    // largest, 2040 x 2040, the product still fits an int.
    format.biSizeImage = static_cast<uint32_t>(format.biWidth * format.biHeight * 12 / 8);
    m_format = format;
    VideoConsolePrint(kVideoConsoleInfo, "Remote Video Format Changed,Width:%d,Height:%d,CodecID:%d.\n",
                      format.biWidth, format.biHeight, codec);
    m_decoder = VIDEO_Decode_StartDecompress(codec, format);
    if (!m_decoder) {
        VideoConsolePrint(kVideoConsoleError,
                          "Start Decompress Failed,Encoder Type = %d,Width = %d,Height = %d.\n", codec,
                          format.biWidth, format.biHeight);
        return false;
    }
    ++m_decoderOpens;
    VideoConsolePrint(kVideoConsoleInfo, "Created Remote Video Decoder,Width:%d,Height:%d,CodecID:%d.\n",
                      format.biWidth, format.biHeight, codec);
    // The buffer only grows; a smaller format reuses it, so m_pictureSize may exceed
    // m_format.biSizeImage.
    if (m_pictureSize < format.biSizeImage) {
        free(m_picture);
        m_pictureSize = 0;
        m_picture = static_cast<uint8_t*>(malloc(format.biSizeImage));
        if (!m_picture) {
            VideoConsolePrint(kVideoConsoleError, "%s %u:Cannot alloc a decode buffer.\n", __FILE_NAME__,
                              static_cast<unsigned>(__LINE__));
            return false;
        }
        m_pictureSize = format.biSizeImage;
    }
    // Black until the first picture is decoded into it.
    const uint32_t luma = static_cast<uint32_t>(format.biWidth * format.biHeight);
    // Luma 16 and chroma 128 are black in limited-range YUV; zeros would show as green. For 320 x
    // 240 that is 76800 luma bytes, then 38400 of chroma.
    memset(m_picture, 16, luma);
    memset(m_picture + luma, 128, format.biSizeImage - luma);
    m_renderer.SetVideoFormat(format);
    m_text.SetVideoFormat(format);
    Notify();
    return true;
}

void CVideoRenderDec::Deliver(const uint8_t* data, uint32_t length, bool key) {
    if (key) {
        // One pool buffer is taken at the first key frame and rewritten by later ones until
        // StopRender returns it. If the pool has none, drawing goes on and the next key frame asks
        // again.
        if (!m_lastKey && m_pool) m_lastKey = m_pool->Alloc();
        if (m_lastKey) m_lastKey->WriteData(data, length);
    }
    if (ZARIVUVE::StageTraceOn())
        ZARIVUVE::StageStamp("decoded", data[3] | data[4] << 8 | data[5] << 16 | uint32_t(data[6]) << 24);
    // Loaded once, so the pointer tested is the one called. It runs before this frame's text is
    // written into the picture, also while the render is hidden, and with the draw lock held.
    if (VideoRenderRawCallback cb = m_rawCallback.load())
        cb(m_rawContext.load(), &m_format, m_picture, m_format.biSizeImage);
    if (!m_show) return;
    m_text.WriteText2(m_picture, m_format.biWidth, 0, 0);
    m_renderer.Draw(m_picture);
}

void CVideoRenderDec::SetRenderPos(const tagRECT& rect) {
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    m_rect = rect;
    // A side of zero length is widened to one pixel: left and right both 10 become 10 and 11.
    if (m_rect.right == m_rect.left) m_rect.right = m_rect.left + 1;
    if (m_rect.bottom == m_rect.top) m_rect.bottom = m_rect.top + 1;
    m_renderer.SetDstRect(&m_rect);
}

void CVideoRenderDec::GetRenderPos(tagRECT* rect) {
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    m_renderer.GetDstRect(rect);
}

void CVideoRenderDec::ShowText(const wchar_t* text) {
    m_text.SetText(text);
}

void CVideoRenderDec::ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    m_text.SetText2(text, colour, a, b, c, d);
}

void CVideoRenderDec::ShowText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    m_text.SetText3(index, text, colour, a, b, c, d);
}

// Redraws the current picture without decoding. The draw lock keeps the render's thread from
// decoding into it meanwhile.
void CVideoRenderDec::OnDraw() {
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    if (m_show && m_picture) m_renderer.Draw(m_picture);
}

bool CVideoRenderDec::SavePicture(const wchar_t* path) {
    if (!path) return false;
    char file[4096];
    if (ZARIVUVE::ConvertUnicodeToUtf8(path, file, sizeof file) <= 0) return false;
    // Held until the file is written, so decoding waits and the saved picture cannot change
    // halfway.
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    // Only a picture that was decoded can be saved.
    if (!m_picture || m_decoded == 0 || m_format.biWidth <= 0) return false;
    return WriteBmp(file, m_format, m_picture);
}

void CVideoRenderDec::GetState(VideoRender_State* state) {
    if (!state) return;
    // Needed for m_lastHeader, which the render's thread rewrites; the rates are atomics. Codec
    // and size read as zero until a key frame has come.
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    state->nFrameRate = m_frameRate;
    state->nBitrate = m_bitRate;
    state->nEncoderID = m_lastHeader[0] & 0x0F;
    state->dwWidth = m_lastHeader[1] * 8u;
    state->dwHeight = m_lastHeader[2] * 8u;
}

void CVideoRenderDec::SetDisplayMode(int mode) {
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    m_renderer.SetDisplayMode(mode);
}

// Copies out the last key frame as received, header included. A null or too small buffer gets
// false and the needed length in *size, so a caller can ask first and then allocate; *size is 0
// when no key frame is kept.
bool CVideoRenderDec::ReadLastFrame(uint8_t* buffer, uint32_t* size) {
    if (!size) return false;
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    if (!m_lastKey) {
        *size = 0;
        return false;
    }
    const uint32_t kept = m_lastKey->GetDataLen();
    if (buffer && *size >= kept) {
        memcpy(buffer, m_lastKey->GetPtr(), kept);
        return true;
    }
    *size = kept;
    return false;
}

void CVideoRenderDec::SetRawDataCallback(void* context, VideoRenderRawCallback callback) {
    // Context before callback: a thread that loads the new callback finds its context already
    // stored.
    m_rawContext = context;
    m_rawCallback = callback;
}

void CVideoRenderDec::SetRenderWnd(void* view) {
    ZARIVUVE::WAutoLock hold(&m_drawLock);
    m_view = view;
    m_renderer.SetRenderWnd(view);
}

// ---------------------------------------------------------------------------
// The manager.

CWVideoRenderManager::CWVideoRenderManager(VideoClock clock) : m_clock(std::move(clock)) {}

CWVideoRenderManager::~CWVideoRenderManager() {
    Clear();
}

// The pointer is good only while the caller holds m_lock, since RemoveRender deletes the render
// under it.
CVideoRenderDec* CWVideoRenderManager::Find(uint32_t id) {
    auto it = m_renders.find(id);
    return it == m_renders.end() ? nullptr : it->second;
}

uint32_t CWVideoRenderManager::AddRender(void* view, const WBASE_NOTIFY& notify) {
    auto* render = new CVideoRenderDec(m_clock);
    ZARIVUVE::WAutoLock hold(&m_lock);
    // Ids count up from 1, so the id of a removed render is not given to the next one added.
    const uint32_t id = m_nextId++;
    render->StartRender(id, view, notify, &m_pool);
    m_renders[id] = render;
    ++m_count;
    return id;
}

// An unknown id also yields true. StopRender joins the render's thread with m_lock held, so code
// run on that thread, such as the raw callback, must not call the manager or both would wait
// forever.
bool CWVideoRenderManager::RemoveRender(uint32_t id) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    auto it = m_renders.find(id);
    if (it != m_renders.end()) {
        it->second->StopRender();
        delete it->second;
        m_renders.erase(it);
        --m_count;
    }
    return true;
}

void CWVideoRenderManager::Clear() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& [id, render] : m_renders) {
        render->StopRender();
        delete render;
    }
    m_renders.clear();
    m_count = 0;
    // Comes last, once the renders above have returned their samples and key frames.
    m_pool.Clear();
}

uint32_t CWVideoRenderManager::GetCount() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    return m_count;
}

// Forms a whole function body: it declares locals and returns, so nothing may follow it. The
// result tells only whether the id was found, not what the call did; GetState with a null state
// still yields true. The lock is held through the call, so the render cannot be deleted during it.
#define QV_RENDER_CALL(id, call)        \
    ZARIVUVE::WAutoLock hold(&m_lock);  \
    CVideoRenderDec* render = Find(id); \
    if (!render) return false;          \
    render->call;                       \
    return true

bool CWVideoRenderManager::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    QV_RENDER_CALL(id, SetSyncTime(clock));
}
bool CWVideoRenderManager::SetRenderPos(uint32_t id, const tagRECT& rect) {
    QV_RENDER_CALL(id, SetRenderPos(rect));
}
bool CWVideoRenderManager::GetRenderPos(uint32_t id, tagRECT* rect) {
    QV_RENDER_CALL(id, GetRenderPos(rect));
}
bool CWVideoRenderManager::Show(uint32_t id, bool show) {
    QV_RENDER_CALL(id, Show(show));
}
bool CWVideoRenderManager::ShowText(uint32_t id, const wchar_t* text) {
    QV_RENDER_CALL(id, ShowText(text));
}
bool CWVideoRenderManager::ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                     int d) {
    QV_RENDER_CALL(id, ShowText2(text, colour, a, b, c, d));
}
bool CWVideoRenderManager::ShowText3(uint32_t id, int index, const wchar_t* text, uint32_t colour, int a,
                                     int b, int c, int d) {
    QV_RENDER_CALL(id, ShowText3(index, text, colour, a, b, c, d));
}
bool CWVideoRenderManager::OnDraw(uint32_t id) {
    QV_RENDER_CALL(id, OnDraw());
}
bool CWVideoRenderManager::GetState(uint32_t id, VideoRender_State* state) {
    QV_RENDER_CALL(id, GetState(state));
}
bool CWVideoRenderManager::SetDisplayMode(uint32_t id, int mode) {
    QV_RENDER_CALL(id, SetDisplayMode(mode));
}
#undef QV_RENDER_CALL

// kRefused means null data or fewer than 8 bytes. kWritten also covers samples the queue dropped,
// for instance while it waits for a key frame.
CWVideoRenderManager::WriteResult CWVideoRenderManager::WriteData(uint32_t id, const uint8_t* data,
                                                                  uint32_t length) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    CVideoRenderDec* render = Find(id);
    if (!render) return WriteResult::kNoRender;
    return render->Write(data, length) ? WriteResult::kWritten : WriteResult::kRefused;
}

// False may mean an unknown id, no key frame yet or too small a buffer; with an unknown id *size
// is left untouched.
bool CWVideoRenderManager::ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t* size) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    CVideoRenderDec* render = Find(id);
    return render && render->ReadLastFrame(buffer, size);
}

// The manager lock is held while the file is written, so calls for other renders wait as well.
bool CWVideoRenderManager::SavePicture(uint32_t id, const wchar_t* path) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    CVideoRenderDec* render = Find(id);
    return render && render->SavePicture(path);
}

// An unknown id is ignored without any sign to the caller.
void CWVideoRenderManager::SetRawDataCallback(uint32_t id, void* context, VideoRenderRawCallback callback) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (CVideoRenderDec* render = Find(id)) render->SetRawDataCallback(context, callback);
}

void CWVideoRenderManager::SetRenderWnd(uint32_t id, void* view) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (CVideoRenderDec* render = Find(id)) render->SetRenderWnd(view);
}

}  // namespace WVideo
