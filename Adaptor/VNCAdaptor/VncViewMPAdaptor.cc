/*
 * Starts, configures and stops the container's viewer for one adaptor and passes the viewer's
 * notifications on to a weakly held delegate. startView creates a hop and hands its context number
 * to the viewer; VNCNotifyCallback finds the hop by that number and posts four values, which reach
 * onVncNotifyCallBack on the main thread. All adaptors share RunningHop, so a start by any of them
 * cuts off the notifications of the viewer before it. Calls that touch the viewer must come from
 * the main thread.
 */
#include "Adaptor/VNCAdaptor/VncViewMPAdaptor.h"

#include "appshare/WVncMP/IVncViewMP.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"

namespace {

// Goes out with the start as dwNotifyMsg and is compared in VNCNotifyCallback, which ignores any
// other message.
constexpr uint32_t MSGID_VNCVIEW_NOTIFY = 207;

using Hop = bridge::NotifyHop<VncNotifyArray>;

// The hop of the viewer that runs now, whichever adaptor started it: a new
// start takes it back before the container stops that viewer.
std::weak_ptr<Hop>& RunningHop() {
    // Weak, so that it does not keep a hop alive: the adaptor that started the viewer owns it, and
    // the entry expires when that adaptor lets go.
    static std::weak_ptr<Hop> hop;
    return hop;
}

}  // namespace

// A null container means the shared instance. m_pSelf owns a small cell holding this pointer; hops
// get a weak reference to it, which expires together with the adaptor.
VncViewMPAdaptor::VncViewMPAdaptor(CConfDataContainer* container)
    : m_pContainer(container ? container : CConfDataContainer::getInstance()),
      m_pSelf(std::make_shared<VncViewMPAdaptor*>(this)) {
    QV_ASSERT_MAIN_THREAD();
}

VncViewMPAdaptor::~VncViewMPAdaptor() {
    QV_ASSERT_MAIN_THREAD();
    takeBackHop();
}

// Revokes before letting go, because a callback that has just looked the hop up may still hold it.
// Calling this again without a hop does nothing.
void VncViewMPAdaptor::takeBackHop() {
    if (m_pHop) m_pHop->revoke();
    m_pHop.reset();
}

IVncViewMP* VncViewMPAdaptor::vncViewMP() const {
    QV_ASSERT_MAIN_THREAD();
    // The container's viewer is ours only while our start is the last one:
    // a viewer made later may sit at the same address.
    const bool ours = m_pHop && RunningHop().lock() == m_pHop;
    // The address is compared too, which catches a viewer that the container has dropped or
    // exchanged without a start from here.
    return ours && m_pVncViewMP && m_pContainer->m_pVncViewMP == m_pVncViewMP ? m_pVncViewMP : nullptr;
}

BOOL VncViewMPAdaptor::OCTOCPP(const std::shared_ptr<VNCViewConfigObj>& m, VNCViewConfig* r) {
    if (!m || !r) return 0;
    r->hWndParent = m->hWndParent;
    r->rcView.left = static_cast<int32_t>(m->rcView.x);
    r->rcView.top = static_cast<int32_t>(m->rcView.y);
    // Adds first and then cuts the fraction, so the edge is rounded and not the width: x 10.6 and
    // width 20.6 give left 10 and right 31, which reads back as a width of 21.
    r->rcView.right = static_cast<int32_t>(m->rcView.x + m->rcView.width);
    r->rcView.bottom = static_cast<int32_t>(m->rcView.y + m->rcView.height);
    r->bSendKeyboardEvent = static_cast<uint8_t>(m->bSendKeyboardEvent);
    r->bSendPointerEvent = static_cast<uint8_t>(m->bSendPointerEvent);
    r->bSendClipboard = static_cast<uint8_t>(m->bSendClipboard);
    r->bServerCutText = static_cast<uint8_t>(m->bServerCutText);
    r->hWndViewer = m->hWndViewer;
    r->bEnableMouseAutoScroll = static_cast<uint8_t>(m->bEnableMouseAutoScroll);
    r->nZoomPercent = m->nZoomPercent;
    return 1;
}

BOOL VncViewMPAdaptor::CPPTOOC(const VNCViewConfig* r, const std::shared_ptr<VNCViewConfigObj>& m) {
    if (!m || !r) return 0;
    m->hWndParent = r->hWndParent;
    // The differences in 32 bits as the record holds them, wrapping rather
    // than overflowing.
    const auto width =
        static_cast<int32_t>(static_cast<uint32_t>(r->rcView.right) - static_cast<uint32_t>(r->rcView.left));
    // With a bottom of 2147483647 and a top of -1 the difference is 2^31, which wraps to
    // -2147483648. Subtracting the signed values directly would be undefined.
    const auto height =
        static_cast<int32_t>(static_cast<uint32_t>(r->rcView.bottom) - static_cast<uint32_t>(r->rcView.top));
    m->rcView = QVRect{static_cast<double>(r->rcView.left), static_cast<double>(r->rcView.top),
                       static_cast<double>(width), static_cast<double>(height)};
    m->bSendKeyboardEvent = static_cast<BOOL>(r->bSendKeyboardEvent);
    m->bSendPointerEvent = static_cast<BOOL>(r->bSendPointerEvent);
    m->bSendClipboard = static_cast<BOOL>(r->bSendClipboard);
    m->bServerCutText = static_cast<BOOL>(r->bServerCutText);
    m->hWndViewer = r->hWndViewer;
    m->bEnableMouseAutoScroll = static_cast<BOOL>(r->bEnableMouseAutoScroll);
    m->nZoomPercent = r->nZoomPercent;
    return 1;
}

int64_t VncViewMPAdaptor::startView(uint64_t userID, const std::shared_ptr<VNCViewConfigObj>& config,
                                    const std::weak_ptr<VNCViewDelegate>& obj) {
    QV_ASSERT_MAIN_THREAD();
    delegate_CallBack = obj;
    VNCViewConfig record{};
    if (!OCTOCPP(config, &record)) return 0;
    // Whatever runs is stopped by the start: nothing of it may reach a
    // delegate any more, and its thread must not wait for this one.
    if (auto running = RunningHop().lock()) running->revoke();
    takeBackHop();
    m_pVncViewMP = nullptr;
    m_pHop = Hop::make();
    // The handler gets the cell's address, not the adaptor's, hence the double pointer.
    m_pHop->set(std::weak_ptr<void>(m_pSelf), [](void* self, const VncNotifyArray& values) {
        (*static_cast<VncViewMPAdaptor**>(self))->onVncNotifyCallBack(values);
    });
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &VncViewMPAdaptor::VNCNotifyCallback;
    notify.dwNotifyMsg = MSGID_VNCVIEW_NOTIFY;
    // A number crosses to the viewer instead of a pointer, so a late notification leads to a
    // failed lookup and not to a freed object.
    notify.dwUserData = m_pHop->context();
    // The hop is ready before this call, so notifications sent while the viewer is starting
    // already find it. The user id is cut to its low 32 bits.
    m_pVncViewMP = m_pContainer->StartVncViewEx(static_cast<uint32_t>(userID), record, notify);
    if (!m_pVncViewMP) {
        takeBackHop();
        return 0;
    }
    // Set only after a successful start, since vncViewMP takes this entry as proof that the viewer
    // is ours.
    RunningHop() = m_pHop;
    return 1;
}

int64_t VncViewMPAdaptor::setConfig(const std::shared_ptr<VNCViewConfigObj>& config) {
    IVncViewMP* view = vncViewMP();
    if (!view || !config) return 0;
    VNCViewConfig record{};
    OCTOCPP(config, &record);
    // The step through int32_t keeps the sign: a result of 0xFFFFFFFF is returned as -1 and not as
    // 4294967295.
    return static_cast<int64_t>(static_cast<int32_t>(view->SetConfig(&record)));
}

int64_t VncViewMPAdaptor::getConfig(const std::shared_ptr<VNCViewConfigObj>& config) {
    IVncViewMP* view = vncViewMP();
    if (!view) return 0;
    VNCViewConfig record{};
    view->GetConfig(&record);
    return CPPTOOC(&record, config) ? 1 : 0;
}

int64_t VncViewMPAdaptor::stopView() {
    QV_ASSERT_MAIN_THREAD();
    // Has to come before takeBackHop, because vncViewMP answers null once the hop is gone and the
    // viewer would keep running. If another adaptor started the current viewer, this is null as
    // well and that viewer is left alone.
    IVncViewMP* view = vncViewMP();
    takeBackHop();
    if (view) m_pContainer->StopVncView();
    m_pVncViewMP = nullptr;
    return 0;
}

void VncViewMPAdaptor::onVncNotifyCallBack(const VncNotifyArray& values) {
    QV_ASSERT_MAIN_THREAD();
    auto delegate = delegate_CallBack.lock();
    if (!delegate) return;
    const auto code = static_cast<uint32_t>(values[2]);
    // The second size is unpacked from the fourth value, width in the upper half: 0x04000300 gives
    // 1024 by 768.
    delegate->onVNCNotify(
        code, QVSize{static_cast<double>(values[0]), static_cast<double>(values[1])},
        QVSize{static_cast<double>((values[3] >> 16) & 0xFFFF), static_cast<double>(values[3] & 0xFFFF)});
    // The delegate may have gone in its own notification.
    if (code == VNCViewNotifyFailed)
        if (auto still = delegate_CallBack.lock())
            still->onVNCFailed(static_cast<uint32_t>(values[3] & 0xFFFF));
}

// Runs on whatever thread the viewer calls from, so it only looks up the hop and posts, without
// touching an adaptor. It returns 1 on every path, even when the hop is gone.
int8_t VncViewMPAdaptor::VNCNotifyCallback(uint32_t msgID, uint64_t wParam, int64_t lParam, uint32_t code,
                                           uint64_t context) {
    if (msgID != MSGID_VNCVIEW_NOTIFY) return 1;
    auto hop = bridge::NotifyContexts::find<Hop>(context);
    if (!hop) return 1;
    // Made unsigned so that the shift below brings in zeros. An lParam of 0x05000400 is split into
    // 1280 and 1024.
    const auto l = static_cast<uint64_t>(lParam);
    hop->post(VncNotifyArray{l >> 16, l & 0xFFFF, code, wParam});
    return 1;
}
