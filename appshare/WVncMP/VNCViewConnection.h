// The viewer's end of one RFB session: the client handshake with security
// None only, then one framebuffer update request outstanding at a time,
// the decoded updates drawn through the viewer window, a busy rule that
// sheds load, and the view settings. Made by the viewer component when the
// relay accepts the view; everything runs on the viewer thread except
// GetConfig (any thread, under the settings lock) and close/destruction
// (after the viewer thread ended).
#pragma once

#include <cstdint>
#include <memory>

#include "appshare/WVncMP/CMsgHandlerEx.h"
#include "appshare/WVncMP/IVncViewMP.h"
#include "appshare/WVncMP/viewwindow/ViewWindowMac.h"
#include "appshare/rfb/CConnection.h"
#include "framecore/zarivuve/WMutex.h"

class CVncMPMsgProcessor;
class CVNCClientMsgReader;
namespace VNCHOST {
class CVNCHostSocket;
}

class CVNCViewConnection : public rfb::CConnection, public CViewWindow::Callback, public CMsgHandlerEx {
public:
    CVNCViewConnection();
    ~CVNCViewConnection() override;

    bool init(CVncMPMsgProcessor* processor);
    // One reassembled VncData message: every whole unit in it is handled; a
    // unit it cuts waits for the next message.
    bool OnData(uint8_t* data, uint32_t length);
    void SetConfig(const VNCViewConfig& config);
    void ApplyConfig();
    void GetConfig(VNCViewConfig* out);
    bool CheckViewSize(uint64_t& wParam, int64_t& lParam);
    void SetBusyFlag(bool busy);
    // A message was handled while not busy, or the wait for one timed out:
    // an update that ended while busy is drawn and the armed request sent.
    void OnIdle();
    void close(const char* reason);

    CViewWindowMac* window() const { return m_window.get(); }
    uint32_t updatesDrawn() const { return m_updatesDrawn; }

    // rfb::CConnection
    rfb::CSecurity* getCSecurity(int secType) override;
    void securityCompleted() override;
    void serverInit() override;
    void setDesktopSize(int w, int h) override;
    void setName(const char* name) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) override;
    void setColourMapEntries(int first, int count, rdr::U16* rgbs) override;
    void serverCutText(const char* str, int len) override;
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override;
    void imageRect(const rfb::Rect& r, void* pixels) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;
    void framebufferUpdateStart() override {}
    void framebufferUpdateEnd() override;
    void beginRect(const rfb::Rect&, unsigned int) override {}
    void endRect(const rfb::Rect&, unsigned int) override {}
    void bell() override {}

    // CViewWindow::Callback
    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientCutText(const char* str, int len) override;
    void displayChanged() override {}
    void paintCompleted() override { requestNewUpdate(); }
    int64_t sysCommand(uint64_t, int64_t) override { return 0; }
    void closeWindow() override;
    void refreshMenu(bool) override {}

    // CMsgHandlerEx
    void serverSetPixelFormat(const rfb::PixelFormat& pf) override;

private:
    void requestNewUpdate();
    void cacheWindowRect();
    // One switch of the settings, read under their lock.
    bool ConfigAllows(uint8_t VNCViewConfig::*flag);

    // GetConfig runs on the creator's thread; every other entry on the
    // viewer thread.
    ZARIVUVE::WMutex m_configLock;
    VNCViewConfig m_config QV_GUARDED_BY(m_configLock){};
    VNCViewConfig m_prevConfig QV_GUARDED_BY(m_configLock){};
    CVncMPMsgProcessor* m_processor = nullptr;
    CVNCClientMsgReader* m_reader = nullptr;
    std::unique_ptr<VNCHOST::CVNCHostSocket> m_socket;
    std::unique_ptr<CViewWindowMac> m_window;
    bool m_requestArmed = false;
    bool m_fullUpdate = false;
    bool m_busy = false;
    // An image rectangle was dropped while busy: the next request asks for
    // the whole screen so that it is painted again.
    bool m_skipped = false;
    // An update ended while busy and was neither drawn nor answered.
    bool m_drawPending = false;
    uint32_t m_updatesDrawn = 0;

    bool m_hasWindow QV_GUARDED_BY(m_configLock) = false;
    tagRECT m_windowRect QV_GUARDED_BY(m_configLock){};
};
