// VncViewMPAdaptor: the sharing view's way to the viewer component: it has
// the conference core start watching a participant's shared screen into a
// view, passes the view settings both ways through VNCViewConfigObj, stops
// the view, and brings the viewer's notifications (the shared screen's
// size, and whether the view started, failed or closed) to its delegate on
// the main thread.
//
// The container keeps one viewer at a time: a start through any adaptor
// stops the one running. The viewer is borrowed from the container; once
// the container no longer holds it (another start, room exit), the adaptor
// answers as without a view.
//
// Notifications never make the viewer's thread wait for the main thread:
// the values are posted, so stopping a view (which waits for that thread)
// can never deadlock against a notification in flight. The record's context
// is a number of the adaptor's current view, never its address; stopView,
// a new start and the adaptor's end take it back, so nothing queued reaches
// the delegate after that.
//
// Main thread only, except the notification callback.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"

class CConfDataContainer;
class IVncViewMP;
struct VNCViewConfig;

// VNCViewConfig, the view settings. rcView is the view's rectangle in the
// parent view.
class VNCViewConfigObj {
public:
    void* hWndParent = nullptr;
    QVRect rcView;
    BOOL bSendKeyboardEvent = 0;
    BOOL bSendPointerEvent = 0;
    BOOL bSendClipboard = 0;
    BOOL bServerCutText = 0;
    void* hWndViewer = nullptr;
    BOOL bEnableMouseAutoScroll = 0;
    int32_t nZoomPercent = 0;
};

// Codes of the viewer's notifications as the delegate gets them.
constexpr uint32_t VNCViewNotifyStarted = 1;
constexpr uint32_t VNCViewNotifyFailed = 2;
constexpr uint32_t VNCViewNotifyClosed = 3;
constexpr uint32_t VNCViewNotifySizeChanged = 5;

// Why watching could not start, as the relay answered the view request.
constexpr uint32_t VNCViewFailedNoSession = 0;  // no session to the relay could be had
constexpr uint32_t VNCViewFailedRefused = 1;
constexpr uint32_t VNCViewFailedNotSharing = 2;  // the user shares nothing
constexpr uint32_t VNCViewFailedNotAllowed = 3;  // the room does not let its members watch

class VNCViewDelegate {
public:
    // The shared screen's size for a size change; 0 x 0 for the other
    // notifications.
    virtual void onVNCCallBack(const QVSize& size) = 0;
    // Every notification with its code (VNCViewNotify*) and, for a size
    // change, the viewer's view size too; by default the size goes on to
    // onVNCCallBack, whatever the code.
    virtual void onVNCNotify(uint32_t code, const QVSize& size, const QVSize& viewSize) {
        (void)code;
        (void)viewSize;
        onVNCCallBack(size);
    }
    // Why watching could not start (VNCViewFailed*, or another answer of
    // the relay), after onVNCNotify of the failure.
    virtual void onVNCFailed(uint32_t reason) { (void)reason; }

protected:
    ~VNCViewDelegate() = default;
};

// What a notification carries to the main thread: the shared screen's
// width (the upper 16 bits of the viewer's lParam) and height (its lower 16
// bits), the code, and the viewer's wParam (its view's width and height the
// same way).
using VncNotifyArray = std::array<uint64_t, 4>;

class VncViewMPAdaptor {
public:
    // init: no view. The container is the process-wide one unless named.
    explicit VncViewMPAdaptor(CConfDataContainer* container = nullptr);
    // Takes its context back (nothing queued reaches the delegate); the
    // view itself is left to its owner's stopView, a later start or the
    // room's end.
    ~VncViewMPAdaptor();
    VncViewMPAdaptor(const VncViewMPAdaptor&) = delete;
    VncViewMPAdaptor& operator=(const VncViewMPAdaptor&) = delete;

    std::weak_ptr<VNCViewDelegate> delegate_CallBack;
    // The running viewer while the container still holds it; else null.
    IVncViewMP* vncViewMP() const;

    // startView:config:obj: the delegate is kept (weakly) whatever the
    // outcome; 1 when a view runs, 0 otherwise (nil mirror, viewing not
    // allowed, the component not made).
    int64_t startView(uint64_t userID, const std::shared_ptr<VNCViewConfigObj>& config,
                      const std::weak_ptr<VNCViewDelegate>& obj);
    // 0 without a view or for nil; else the viewer's code, widened with
    // its sign. The viewer applies the settings on its own thread, later.
    int64_t setConfig(const std::shared_ptr<VNCViewConfigObj>& config);
    // 1 when the mirror was filled from the viewer's settings; 0 without a
    // view or for nil.
    int64_t getConfig(const std::shared_ptr<VNCViewConfigObj>& config);
    // Stops and releases the running viewer, if this adaptor's; 0.
    int64_t stopView();

    // OCTOCPP:outObj: and CPPTOOC:outObj: NO (nothing done) for nil.
    // rcView becomes {x, y, x + width, y + height} truncated toward zero,
    // and comes back as origin (left, top), size (right - left,
    // bottom - top).
    static BOOL OCTOCPP(const std::shared_ptr<VNCViewConfigObj>& mirror, VNCViewConfig* record);
    static BOOL CPPTOOC(const VNCViewConfig* record, const std::shared_ptr<VNCViewConfigObj>& mirror);

    // The main-thread half: hands the size and code to the delegate.
    void onVncNotifyCallBack(const VncNotifyArray& values);
    // The record's callback (VNCNotifyCallback): message 207 only, any
    // other answers 1 and does nothing.
    static int8_t VNCNotifyCallback(uint32_t msgID, uint64_t wParam, int64_t lParam, uint32_t code,
                                    uint64_t context);

private:
    void takeBackHop();

    CConfDataContainer* m_pContainer;
    IVncViewMP* m_pVncViewMP = nullptr;
    std::shared_ptr<bridge::NotifyHop<VncNotifyArray>> m_pHop;
    // A weak handle on this adaptor for the hop's target.
    std::shared_ptr<VncViewMPAdaptor*> m_pSelf;
};
