// The sharing viewer component's public face: the view settings record
// `VNCViewConfig`, the notification codes it reports and `IVncViewMP`, the
// interface through which the conference core starts and stops a view and
// the core bridge changes and reads its settings. Header only; any module
// that creates or wraps a viewer includes it. Called on the creator's (user
// interface) thread; notifications arrive on the viewer's own thread.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

// The view settings, copied by value between the core, the component, its
// connection and the bridge.
struct VNCViewConfig {
    void* hWndParent;  // the parent view the viewer's view is placed in; null: none
    tagRECT rcView;    // where the view lies in the parent (only with a parent)
    uint8_t bSendKeyboardEvent;
    uint8_t bSendPointerEvent;
    uint8_t bSendClipboard;
    uint8_t bServerCutText;
    void* hWndViewer;  // output only: the viewer's own view, null while there is none
    uint8_t bEnableMouseAutoScroll;
    int32_t nZoomPercent;
};

// Everything zero or null except bEnableMouseAutoScroll = 1; nothing for null.
inline void VNCClient_GetDefaultConfig(VNCViewConfig* config) {
    if (!config) return;
    *config = VNCViewConfig{};
    config->bEnableMouseAutoScroll = 1;
}

// Codes of the viewer's notifications; they travel in the fourth argument of
// the creator's callback.
constexpr uint32_t VNCVIEW_NOTIFY_STARTED = 1;
// wParam: the relay's answer to the view request (1 refused, 2 the user
// shares nothing, 3 the room does not let its members watch), 0 when no
// session could be had.
constexpr uint32_t VNCVIEW_NOTIFY_FAILED = 2;
constexpr uint32_t VNCVIEW_NOTIFY_CLOSED = 3;
// wParam (window width << 16) | window height, lParam (image width << 16) |
// (image height & 0xFFFF).
constexpr uint32_t VNCVIEW_NOTIFY_SIZE_CHANGED = 5;

class IVncViewMP : public IUnknown {
public:
    // E_POINTER when either is null; the notification record is copied.
    virtual HRESULT Initialize(IUnknown* sessionManager, WBASE_NOTIFY const* notify) = 0;
    // Starts watching the screen that `remoteUserID` shares through the
    // relay of `relayGuid` at `addrLink`.
    virtual HRESULT StartView(GUID const& relayGuid, uint32_t localUserID, uint32_t remoteUserID,
                              uint32_t checkCode, uint16_t appID, char const* addrLink,
                              VNCViewConfig const* config) = 0;
    // Posted to the viewer thread; applied there.
    virtual HRESULT SetConfig(VNCViewConfig const* config) = 0;
    // The current settings, with the viewer's view and rectangle once a
    // connection exists.
    virtual HRESULT GetConfig(VNCViewConfig* config) = 0;
    // Always S_OK; no notification is delivered from its start on.
    virtual HRESULT StopView() = 0;

protected:
    ~IVncViewMP() = default;
};

// The component's second face; GetImage answers null.
class IImageGetter : public IUnknown {
public:
    virtual void* GetImage() = 0;

protected:
    ~IImageGetter() = default;
};
