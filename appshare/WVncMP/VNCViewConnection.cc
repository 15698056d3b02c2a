/*
 * Received bytes enter through OnData, are lent to the socket's in-stream and parsed by
 * processMsg, whose callbacks land here and pass on to the window. The end of an update draws it
 * and sends the next request; while busy, both are put off until OnIdle. The settings and a copy
 * of the window's rectangle sit under m_configLock, so that GetConfig can answer without touching
 * the window. OnData has no effect before init, and the window exists only from serverInit to
 * close.
 */
#include "appshare/WVncMP/VNCViewConnection.h"

#include <cstdio>

#include "appshare/WVncMP/VNCClientMsgReader.h"
#include "appshare/WVncMP/VNCClientMsgWriter.h"
#include "appshare/WVncMP/VNCHostSocket.h"
#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/rdr/Exception.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/WLogInterface.h"
#include "framecore/zarivuve/WTime.h"

namespace {

// Receive statistics shared by every connection of the process.
ZARIVUVE::WMutex g_statsLock;
// Set by the first request, so that the first interval is measured from that request and not from
// tick 0.
bool g_statsStarted QV_GUARDED_BY(g_statsLock) = false;
uint32_t g_statsTime QV_GUARDED_BY(g_statsLock) = 0;
uint32_t g_statsRequests QV_GUARDED_BY(g_statsLock) = 0;

constexpr uint32_t kOutBufferSize = 2048;

}  // namespace

CVNCViewConnection::CVNCViewConnection() = default;

CVNCViewConnection::~CVNCViewConnection() {
    // The empty reason keeps this out of the log. After an earlier close, nothing is left to
    // release.
    close("");
}

bool CVNCViewConnection::init(CVncMPMsgProcessor* processor) {
    m_processor = processor;
    m_socket = std::make_unique<VNCHOST::CVNCHostSocket>(processor, kOutBufferSize);
    // The returned string is an array owned by this method, hence the delete[] below.
    char* peer = m_socket->getPeerEndpoint();
    setServerName(peer);
    delete[] peer;
    setStreams(&m_socket->hostIn(), &m_socket->hostOut());
    // getCSecurity must be able to answer for each type added here; it throws for all but None.
    addSecType(rfb::secTypeNone);
    initialiseProtocol();
    return true;
}

bool CVNCViewConnection::OnData(uint8_t* data, uint32_t length) {
    // Data that comes before init or after close is dropped and still answered with true.
    if (!m_socket) return true;
    VNCHOST::CVNCHostInStream& in = m_socket->hostIn();
    in.SetData(data, length);
    // Runs on each way out, an exception of processMsg included. The unread bytes must be kept
    // before returning, because the caller's buffer is used again: the next fragmented message
    // overwrites the reassembly buffer.
    struct KeepRest {
        VNCHOST::CVNCHostInStream& in;
        ~KeepRest() { in.KeepRest(); }
    } keep{in};
    for (;;) {
        if (!in.HasData()) return true;
        const int before = in.pos();
        processMsg();
        // A pass that consumed nothing would repeat on the same bytes without end, so it ends the
        // loop.
        if (in.pos() == before) {
            VncMpLog("VNCViewConnection Exception,processMsg failed,datalen = %d,current pos = %d.\n",
                     static_cast<int>(length), before);
            return true;
        }
    }
}

// Only stores the settings; the window changes in ApplyConfig. That method compares the two
// copies, so it sees just the change of parent made by the latest call.
void CVNCViewConnection::SetConfig(const VNCViewConfig& config) {
    ZARIVUVE::WMutexLock hold(m_configLock);
    m_prevConfig = m_config;
    m_config = config;
}

void CVNCViewConnection::ApplyConfig() {
    if (!m_window) return;
    VNCViewConfig config, prev;
    {
        // Copied out so that the lock is not held across the window calls; cacheWindowRect below
        // takes it again.
        ZARIVUVE::WMutexLock hold(m_configLock);
        config = m_config;
        prev = m_prevConfig;
    }
    if (config.hWndParent != prev.hWndParent) m_window->setParentWnd(config.hWndParent);
    // rcView places the window only when there is a parent; without one the window keeps its own
    // rectangle.
    if (config.hWndParent) m_window->setWindowRect(config.rcView);
    m_window->setBumpScroll(config.bEnableMouseAutoScroll != 0);
    m_window->setZoomPercent(config.nZoomPercent);
    cacheWindowRect();
}

// The lock is gone when the answer is used, so a change of settings takes effect from the next
// event on.
bool CVNCViewConnection::ConfigAllows(uint8_t VNCViewConfig::*flag) {
    ZARIVUVE::WMutexLock hold(m_configLock);
    return m_config.*flag != 0;
}

// Asks the window before taking the lock, then stores the copy that GetConfig reads. Needed after
// each step here that may move or resize the window.
void CVNCViewConnection::cacheWindowRect() {
    if (!m_window) return;
    tagRECT r;
    m_window->getWindowRect(r);
    ZARIVUVE::WMutexLock hold(m_configLock);
    m_windowRect = r;
}

void CVNCViewConnection::GetConfig(VNCViewConfig* out) {
    if (!out) return;
    ZARIVUVE::WMutexLock hold(m_configLock);
    *out = m_config;
    // The window's own view is not a handle of the toolkit: null, as the
    // window answers.
    out->hWndViewer = nullptr;
    // Tests m_hasWindow and not m_window, which belongs to the viewer thread. Without a window the
    // caller gets the rcView that was set.
    if (m_hasWindow) out->rcView = m_windowRect;
}

bool CVNCViewConnection::CheckViewSize(uint64_t& wParam, int64_t& lParam) {
    if (!m_window) return false;
    return m_window->checkViewSize(wParam, lParam);
}

// Clearing the flag draws nothing by itself; a postponed update waits for OnIdle.
void CVNCViewConnection::SetBusyFlag(bool busy) {
    m_busy = busy;
}

void CVNCViewConnection::OnIdle() {
    if (m_busy || !m_drawPending) return;
    m_drawPending = false;
    if (m_window) m_window->onDraw();
    m_updatesDrawn++;
    cacheWindowRect();
    // Sends nothing if paintCompleted has already used up the armed request.
    requestNewUpdate();
}

void CVNCViewConnection::close(const char* reason) {
    if (reason && *reason) VncMpLog("close,reason = %s.\n", reason);
    if (m_socket) m_socket->shutdown();
    m_socket.reset();
    // The old streams belonged to the socket just destroyed, so the base class must not keep
    // pointers to them.
    setStreams(nullptr, nullptr);
    {
        ZARIVUVE::WMutexLock hold(m_configLock);
        // Cleared before the window goes, so that GetConfig falls back to the configured
        // rectangle.
        m_hasWindow = false;
    }
    m_window.reset();
}

rfb::CSecurity* CVNCViewConnection::getCSecurity(int secType) {
    if (secType == rfb::secTypeNone) return new rfb::CSecurityNone();
    // Leaves through processMsg and OnData to the caller of OnData.
    throw rdr::Exception("Unsupported secType?");
}

void CVNCViewConnection::securityCompleted() {
    setState(RFBSTATE_INITIALISATION);
    // A second pointer to the reader given to setReader, kept because requestNewUpdate needs its
    // GetBitrate.
    m_reader = new CVNCClientMsgReader(this, getInStream(), this);
    setReader(m_reader);
    setWriter(new CVNCClientMsgWriter(&cp, getOutStream()));
    VncMpLog("Authentication success!.\n");
    authSuccess();
    // Needs the writer installed above. The false shared flag asks the server for exclusive
    // access.
    writer()->writeClientInit(false);
}

void CVNCViewConnection::serverInit() {
    rfb::CConnection::serverInit();
    VNCViewConfig config;
    {
        ZARIVUVE::WMutexLock hold(m_configLock);
        config = m_config;
    }
    m_window = std::make_unique<CViewWindowMac>(this, config.hWndParent);
    // The window starts from what cp holds, since any setName or setDesktopSize call before this
    // point found no window and reached only the base class.
    m_window->setName(cp.name());
    m_window->setSize(cp.width, cp.height);
    m_window->setPF(cp.pf());
    if (config.hWndParent) m_window->setWindowRect(config.rcView);
    m_window->setBumpScroll(config.bEnableMouseAutoScroll != 0);
    m_window->setZoomPercent(config.nZoomPercent);
    m_window->setPointerEventInterval(200);
    {
        ZARIVUVE::WMutexLock hold(m_configLock);
        m_hasWindow = true;
    }
    cacheWindowRect();
    VncMpLog("requesting initial update.\n");
    // No update has ended yet to arm a request, so without this the call below would return at
    // once. The request is a full one because nothing has been painted that changes could build
    // on.
    m_requestArmed = true;
    m_fullUpdate = true;
    requestNewUpdate();
}

void CVNCViewConnection::setDesktopSize(int w, int h) {
    VncMpLog("setDesktopSize %dx%d.\n", w, h);
    if (m_window) m_window->setSize(w, h);
    rfb::CConnection::setDesktopSize(w, h);
}

void CVNCViewConnection::setName(const char* name) {
    if (m_window) m_window->setName(name);
    rfb::CConnection::setName(name);
}

void CVNCViewConnection::setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) {
    if (m_window) m_window->setCursor(width, height, hotspot, data, mask);
}

void CVNCViewConnection::setColourMapEntries(int first, int count, rdr::U16* rgbs) {
    VncMpLog("setColourMapEntries: first=%d, count=%d.\n", first, count);
    if (!m_window) return;
    for (int i = 0; i < count; i++) {
        // Three values per entry: with first = 16, i = 2 reads rgbs[6] to rgbs[8] and sets colour
        // 18.
        m_window->setColour(first + i, rgbs[i * 3], rgbs[i * 3 + 1], rgbs[i * 3 + 2]);
    }
    m_window->refreshWindowPalette(first, count);
}

void CVNCViewConnection::serverCutText(const char* str, int len) {
    bool pass;
    {
        ZARIVUVE::WMutexLock hold(m_configLock);
        pass = m_config.bServerCutText != 0;
    }
    if (pass && m_window) m_window->serverCutText(str, len);
}

void CVNCViewConnection::fillRect(const rfb::Rect& r, rdr::U32 pix) {
    if (m_window) m_window->fillRect(r, pix);
}

// Only image rectangles are shed while busy. fillRect and copyRect still reach the window, so a
// copy may move outdated pixels until the full request caused by m_skipped brings them anew.
void CVNCViewConnection::imageRect(const rfb::Rect& r, void* pixels) {
    if (m_busy) {
        m_skipped = true;
        return;
    }
    if (m_window) m_window->imageRect(r, pixels);
}

void CVNCViewConnection::copyRect(const rfb::Rect& r, int srcX, int srcY) {
    if (m_window) m_window->copyRect(r, srcX, srcY);
}

void CVNCViewConnection::framebufferUpdateEnd() {
    // The outstanding request has now been answered. Arming comes before the busy test so that
    // OnIdle finds the request ready to send.
    m_requestArmed = true;
    if (m_window) m_window->showCursor();
    if (m_busy) {
        m_drawPending = true;
        return;
    }
    // This draw also covers an update postponed earlier; otherwise OnIdle would draw and count it
    // again.
    m_drawPending = false;
    if (m_window) m_window->onDraw();
    m_updatesDrawn++;
    cacheWindowRect();
    requestNewUpdate();
}

void CVNCViewConnection::requestNewUpdate() {
    // Not armed means that an answer is still awaited, so repeated calls, such as those of
    // paintCompleted, send one request only.
    if (!m_requestArmed || !writer()) return;
    const uint32_t now = ZARIVUVE::GetTickCount();
    bool logLine = false;
    uint32_t elapsed = 0, requests = 0;
    {
        ZARIVUVE::WMutexLock hold(g_statsLock);
        if (!g_statsStarted) {
            g_statsStarted = true;
            g_statsTime = now;
        }
        g_statsRequests++;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFFB to 5 gives
        // 10 ms.
        elapsed = now - g_statsTime;
        requests = g_statsRequests;
        if (m_window && m_reader && elapsed >= 1000) {
            logLine = true;
            g_statsTime = now;
            g_statsRequests = 0;
        }
    }
    // Works on the copies taken above, so that logging does not hold g_statsLock against other
    // connections.
    if (logLine) {
        const uint32_t bitrate = m_reader->GetBitrate();
        // 30 requests in 1500 ms give 20 per second; at a bitrate of 2,000,000 the text is
        // "2000kbps,20rps,100kbpf". One request in 1500 ms rounds down to 0, which the next line
        // must not divide by.
        const uint32_t rps =
            elapsed ? static_cast<uint32_t>(static_cast<uint64_t>(requests) * 1000 / elapsed) : 0;
        const uint32_t kbpf = rps ? bitrate / (rps * 1000) : 0;
        char text[64];
        snprintf(text, sizeof(text), "%ukbps,%urps,%ukbpf", bitrate / 1000, rps, kbpf);
        FrameLogPrint(3, "Recv State : %s.\n", text);
        bool named;
        {
            ZARIVUVE::WMutexLock hold(m_configLock);
            named = m_config.hWndParent == nullptr;
        }
        if (named && m_window) m_window->setName(text);
    }
    const bool incremental = !(m_fullUpdate || m_skipped);
    writer()->writeFramebufferUpdateRequest(rfb::Rect(0, 0, cp.width, cp.height), incremental);
    // Cleared only after the write: if that throws, the request stays armed and still asks for the
    // whole screen where it had to.
    m_requestArmed = false;
    m_fullUpdate = false;
    m_skipped = false;
}

void CVNCViewConnection::keyEvent(rdr::U32 key, bool down) {
    if (!ConfigAllows(&VNCViewConfig::bSendKeyboardEvent) || !writer()) return;
    // The call comes from the window and not from processMsg, so a failed write is logged here
    // instead of being thrown into window code.
    try {
        writer()->keyEvent(key, down);
    } catch (rdr::Exception& e) {
        VncMpLog("Key Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::pointerEvent(const rfb::Point& pos, int buttonMask) {
    if (!ConfigAllows(&VNCViewConfig::bSendPointerEvent) || !writer()) return;
    try {
        writer()->pointerEvent(pos, buttonMask);
    } catch (rdr::Exception& e) {
        VncMpLog("Point Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::clientCutText(const char* str, int len) {
    // Before the normal state, a cut text message would land among the bytes of the handshake.
    if (!ConfigAllows(&VNCViewConfig::bSendClipboard) || state() != RFBSTATE_NORMAL || !writer()) return;
    try {
        writer()->clientCutText(str, len);
    } catch (rdr::Exception& e) {
        VncMpLog("Client Cut Text Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::closeWindow() {
    VncMpLog("window closed.\n");
}

void CVNCViewConnection::serverSetPixelFormat(const rfb::PixelFormat& pf) {
    if (!m_window) return;
    m_window->setPF(pf);
    char text[256];
    m_window->getPF().print(text, sizeof(text));
    VncMpLog("Using pixel format %s.\n", text);
    // Takes the format read back from the window and not pf, so that cp agrees with what the
    // window really uses.
    cp.setPF(m_window->getPF());
    // Without true colour, pixels are palette indexes, so the whole palette is refreshed: 256
    // entries at depth 8.
    if (!m_window->getNativePF().trueColour)
        m_window->refreshWindowPalette(0, 1 << m_window->getNativePF().depth);
}
