/*
 * Distributes raw pictures from a manager to numbered renders, each of which checks the length,
 * calls an optional raw callback and measures the frame rate. The manager owns the renders:
 * AddRender creates them and returns the id other calls look up, while RemoveRender and Clear
 * delete them. A format has to be set before pictures are written, because its image size decides
 * which ones are accepted. Manager calls take the manager's lock first and the render's own lock
 * inside it, an order that new code must keep.
 */
#include "AVCore/WVideo/LocalVideoRender.h"

#include <cstring>

namespace WVideo {

namespace {

// Only kind-5 records are called; others are kept but never used.
void SendStateChanged(const WBASE_NOTIFY& notify, uint32_t id) {
    if (notify.nNotifyType != WBASE_NOTIFY_TYPE_CALLBACK || !notify.pNotifyProc) return;
    notify.pNotifyProc(notify.dwNotifyMsg, VIDEORENDER_EVENT_STATE_CHANGED, id, 0, notify.dwUserData);
}

}  // namespace

CVideoRenderRaw::CVideoRenderRaw(VideoClock clock) : m_clock(std::move(clock)) {
    // The clock is called directly here, so it must be callable. The first rate window starts at
    // construction.
    m_windowStart = m_clock();
}

CVideoRenderRaw::~CVideoRenderRaw() {
    Close();
    m_text.ClearText();
    // The renderer's own destructor stops the camera preview.
}

bool CVideoRenderRaw::Open(uint32_t id, void* view, const WBASE_NOTIFY& notify, int camera) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    // A format set before opening is given to the renderer ahead of Init. Without one the width is
    // not positive and this step is skipped.
    if (m_format.biWidth > 0) m_renderer.SetVideoFormat(m_format);
    m_renderer.Init(view, true, camera);
    m_notify = notify;
    m_id = id;
    m_view = view;
    return true;
}

// The format, id and notification record survive, so a later Open can reuse the format.
void CVideoRenderRaw::Close() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_frames = 0;
    m_renderer.Release();
    m_view = nullptr;
}

bool CVideoRenderRaw::SetFormat(const tagBITMAPINFOHEADER& format) {
    // An identical header returns early, so repeating a format neither notifies the listener nor
    // restarts the rate window.
    if (memcmp(&format, &m_format, sizeof format) == 0) return true;
    if (!CVideoTextWriter::IsSupportFormat(format, nullptr)) return false;
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_format = format;
    m_renderer.SetVideoFormat(format);
    m_text.SetVideoFormat(format);
    SendStateChanged(m_notify, m_id);
    // Frames counted under the old format must not enter the new rate, so the window and the
    // counter restart together.
    m_windowStart = m_clock();
    m_frames = 0;
    return true;
}

void CVideoRenderRaw::WriteData(uint8_t* data, uint32_t length) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    // Only a picture of exactly the format's size is accepted; for 320x240 I420 that is 115200
    // bytes.
    if (!data || length != m_format.biSizeImage) return;
    // This comes before the visibility check, so a hidden render still delivers raw data. The
    // callback runs under m_lock and receives a pointer to the member format.
    if (VideoRenderRawCallback cb = m_rawCallback.load()) cb(m_rawContext.load(), &m_format, data, length);
    if (!m_show) return;
    ++m_frames;
    const uint32_t now = m_clock();
    // Unsigned subtraction stays correct when the millisecond clock wraps around.
    const uint32_t elapsed = now - m_windowStart;
    if (elapsed >= 2000) {
        // The frame that closes the window is counted too: 31 frames in 2066 ms give 31000 / 2066
        // = 15. The listener hears about the rate at most once in two seconds.
        m_frameRate = m_frames * 1000u / elapsed;
        m_windowStart = now;
        m_frames = 0;
        SendStateChanged(m_notify, m_id);
    }
}

void CVideoRenderRaw::SetRenderPos(const tagRECT& rect) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_rect = rect;
    // An empty rectangle is widened to one pixel: left and right both 10 become 10 and 11.
    // Inverted rectangles pass unchanged.
    if (m_rect.right == m_rect.left) m_rect.right = m_rect.left + 1;
    if (m_rect.bottom == m_rect.top) m_rect.bottom = m_rect.top + 1;
    m_renderer.SetDstRect(&m_rect);
}

void CVideoRenderRaw::GetRenderPos(tagRECT* rect) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_renderer.GetDstRect(rect);
}

void CVideoRenderRaw::ShowText(const wchar_t* text) {
    m_text.SetText(text);
}

void CVideoRenderRaw::ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    m_text.SetText2(text, colour, a, b, c, d);
}

void CVideoRenderRaw::ShowText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    m_text.SetText3(index, text, colour, a, b, c, d);
}

void CVideoRenderRaw::GetState(VideoRender_State* state) {
    if (!state) return;
    ZARIVUVE::WAutoLock hold(&m_lock);
    state->nFrameRate = m_frameRate;
    state->nBitrate = 0;
    state->nEncoderID = 0;
    state->dwWidth = static_cast<uint32_t>(m_format.biWidth);
    // A negative height, which marks a top-down bitmap, is reported as positive: -240 becomes 240.
    state->dwHeight = static_cast<uint32_t>(m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight);
}

void CVideoRenderRaw::SetDisplayMode(int mode) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_renderer.SetDisplayMode(mode);
}

void CVideoRenderRaw::SetRenderWnd(void* view) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_view = view;
    m_renderer.SetRenderWnd(view);
}

void CVideoRenderRaw::SetRawDataCallback(void* context, VideoRenderRawCallback callback) {
    // The context is stored before the callback, and WriteData loads them in the opposite order,
    // so a first registration is not called without its context.
    m_rawContext = context;
    m_rawCallback = callback;
}

CLocalVideoRenderManager::CLocalVideoRenderManager(VideoClock clock) : m_clock(std::move(clock)) {}

CLocalVideoRenderManager::~CLocalVideoRenderManager() {
    Clear();
}

// Callers must hold m_lock, and keep it while they use the result, because RemoveRender deletes
// the object under the same lock.
CVideoRenderRaw* CLocalVideoRenderManager::Find(uint32_t id) {
    auto it = m_renders.find(id);
    return it == m_renders.end() ? nullptr : it->second;
}

uint32_t CLocalVideoRenderManager::AddRender(void* view, const WBASE_NOTIFY& notify) {
    auto* render = new CVideoRenderRaw(m_clock);
    ZARIVUVE::WAutoLock hold(&m_lock);
    const uint32_t id = m_nextId++;
    // The format goes in before Open, which passes it on to the renderer before Init.
    if (m_formatKnown) render->SetFormat(m_format);
    render->Open(id, view, notify, m_camera);
    m_renders[id] = render;
    ++m_count;
    return id;
}

// Returns true for an unknown id as well, so removing twice is harmless. Ids come from a counter
// that removal does not turn back.
bool CLocalVideoRenderManager::RemoveRender(uint32_t id) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    auto it = m_renders.find(id);
    if (it != m_renders.end()) {
        delete it->second;
        m_renders.erase(it);
        --m_count;
    }
    return true;
}

// Forms the whole body of a function: it takes the lock, finds the render and returns from the
// caller. True means that the id exists, not that the forwarded call had an effect.
#define QV_LOCAL_RENDER_CALL(id, call)  \
    ZARIVUVE::WAutoLock hold(&m_lock);  \
    CVideoRenderRaw* render = Find(id); \
    if (!render) return false;          \
    render->call;                       \
    return true

bool CLocalVideoRenderManager::SetRenderPos(uint32_t id, const tagRECT& rect) {
    QV_LOCAL_RENDER_CALL(id, SetRenderPos(rect));
}
bool CLocalVideoRenderManager::GetRenderPos(uint32_t id, tagRECT* rect) {
    QV_LOCAL_RENDER_CALL(id, GetRenderPos(rect));
}
bool CLocalVideoRenderManager::Show(uint32_t id, bool show) {
    QV_LOCAL_RENDER_CALL(id, Show(show));
}
bool CLocalVideoRenderManager::ShowText(uint32_t id, const wchar_t* text) {
    QV_LOCAL_RENDER_CALL(id, ShowText(text));
}
bool CLocalVideoRenderManager::ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                                         int c, int d) {
    QV_LOCAL_RENDER_CALL(id, ShowText2(text, colour, a, b, c, d));
}
bool CLocalVideoRenderManager::ShowText3(uint32_t id, int index, const wchar_t* text, uint32_t colour, int a,
                                         int b, int c, int d) {
    QV_LOCAL_RENDER_CALL(id, ShowText3(index, text, colour, a, b, c, d));
}
bool CLocalVideoRenderManager::GetState(uint32_t id, VideoRender_State* state) {
    QV_LOCAL_RENDER_CALL(id, GetState(state));
}
bool CLocalVideoRenderManager::SetDisplayMode(uint32_t id, int mode) {
    QV_LOCAL_RENDER_CALL(id, SetDisplayMode(mode));
}
#undef QV_LOCAL_RENDER_CALL

bool CLocalVideoRenderManager::SavePicture(uint32_t, const wchar_t*) {
    return false;
}

// Draws nothing; the result only tells whether the id is known.
bool CLocalVideoRenderManager::OnDraw(uint32_t id) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    return Find(id) != nullptr;
}

void CLocalVideoRenderManager::SetRawDataCallback(uint32_t id, void* context,
                                                  VideoRenderRawCallback callback) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (CVideoRenderRaw* render = Find(id)) render->SetRawDataCallback(context, callback);
}

void CLocalVideoRenderManager::SetRenderWnd(uint32_t id, void* view) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (CVideoRenderRaw* render = Find(id)) render->SetRenderWnd(view);
}

void CLocalVideoRenderManager::SetFormat(const tagBITMAPINFOHEADER& format) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& [id, render] : m_renders) render->SetFormat(format);
    // Kept so that AddRender can give the same format to renders created later.
    m_format = format;
    m_formatKnown = true;
}

void CLocalVideoRenderManager::WriteData(uint8_t* data, uint32_t length) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& [id, render] : m_renders) render->WriteData(data, length);
}

// The id counter is left alone, so ids handed out before do not come to name new renders.
void CLocalVideoRenderManager::Clear() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& [id, render] : m_renders) delete render;
    m_renders.clear();
    m_count = 0;
}

uint32_t CLocalVideoRenderManager::GetCount() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    return m_count;
}

// Takes effect for renders added afterwards, since the camera is passed on only when AddRender
// opens one.
void CLocalVideoRenderManager::SetCamera(int camera) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_camera = camera;
}

}  // namespace WVideo
