// The meeting window's state and full screen: a state from the room checked,
// normalised, queued during a full-screen transition and applied to every
// child; the state in force sent by the main speaker; the user's own full
// screen, the chat pop-up and resizes.
#include "MainFrame/QVWndMainFrameCtrl.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLCRCtrl.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLRCtrl.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/MainframeRules.h"
#include "app/QVMainMenuController.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

using platform::ui::bounds;
using platform::ui::frame;

// ---- window state ----

std::shared_ptr<RoomWndStateObj> QVWndMainFrameCtrl::MainframeWndState() {
    // Callers get a copy, so setting bMode or bFull on it leaves the stored state as it was until
    // onWndStateChanged takes the changed copy over.
    auto copy = std::make_shared<RoomWndStateObj>();
    wndState_->copyTo(copy);
    return copy;
}

bool QVWndMainFrameCtrl::wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& s) {
    // Only the mode is compared: a new split or full-screen value alone gives false, and so does
    // an empty state.
    return s && s->bMode != wndState_->bMode;
}

void QVWndMainFrameCtrl::OnWndState(const std::shared_ptr<RoomWndStateObj>& state,
                                    std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                                    BOOL bValidFullMode) {
    receiveWndState(state, lsVideoPos, bValidFullMode != 0);
}

// Fresh states from the room and the one kept back by a full-screen transition both pass here, so
// a replayed state is counted, logged and checked a second time.
void QVWndMainFrameCtrl::receiveWndState(
    const std::shared_ptr<RoomWndStateObj>& in,
    const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos, bool bValidFullMode) {
    ++receivedWndStates;
    QVLogAdaptor::LogWithFormat("------------wndstate:%ld---------", static_cast<long>(receivedWndStates));
    if (!in) return;
    // The check comes before the queue, so a state that is not acceptable can never push an
    // acceptable one out of its place as the last queued.
    if (!rules::isAcceptableWndState(*in, viewCtrl_VideoArea->maxVideoSplitCount)) {
        QVLogAdaptor::Trace("window state dropped: mode %d, full %d, split %d", in->bMode, in->bFull,
                            in->bVideoRelayID);
        return;
    }
    // The state is queued as it came, not normalised, because normalising needs the bFull in force
    // when the state is applied, and that may change during the transition.
    if (isWorkingToFullScreen) {
        tempQueueWndState.push_back({in, lsVideoPos, bValidFullMode});
        return;
    }
    // normaliseReceived changes its argument, so it works on a copy and the caller's object stays
    // as received.
    auto s = std::make_shared<RoomWndStateObj>();
    in->copyTo(s);
    rules::normaliseReceived(*s, bValidFullMode, wndState_->bFull);
    // The children must be set before onWndStateChanged stores the state. setMeetingRoomWndState
    // compares against wndState_, and if the new state were already stored there it would look
    // unchanged and the layout would not move.
    setMeetingRoomWndState(s, &lsVideoPos, bValidFullMode);
    wndCtrl_LayoutSet->setWndState(s);
    onWndStateChanged(s);
}

// Ends a transition and applies only the newest queued state: with A, B and C waiting, C is
// applied and the others are dropped, as each state is a whole one and not a step. The flag is
// cleared first, or receiveWndState would queue C again.
void QVWndMainFrameCtrl::RestoreNotWorking() {
    isWorkingToFullScreen = false;
    if (tempQueueWndState.empty()) return;
    // The entry is moved out and the queue emptied before it is applied. Applying it may start
    // another transition, and states queued during that one must not be cleared with the old ones.
    QueuedWndState last = std::move(tempQueueWndState.back());
    tempQueueWndState.clear();
    receiveWndState(last.state, last.lsVideoPos, last.bValidFullMode);
}

// The path for changes made in this window: no acceptance check, no queue and no position list, so
// the video area keeps the positions it has.
void QVWndMainFrameCtrl::meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) {
    setMeetingRoomWndState(s, nullptr, false);
    onWndStateChanged(s);
}

void QVWndMainFrameCtrl::setMeetingRoomWndState(const std::shared_ptr<RoomWndStateObj>& s,
                                                const std::vector<std::shared_ptr<RecordVideoItemPosObj>>* ls,
                                                bool bValidFullMode) {
    if (!s) return;
    // Positions are taken before the comparison below, because a message may bring new positions
    // with an otherwise equal state.
    if (ls) viewCtrl_VideoArea->setVideoPositionList(*ls);
    // An equal state stops here for all children but the data area, so repeated states do not move
    // the columns or the focus.
    if (s->isEqualTo(wndState_)) {
        viewCtrl_MeetingDataArea->setWndState(s);
        return;
    }
    // Moving the columns between the layouts takes the keyboard focus from
    // them: a line typed in the chat before the chair changed the layout
    // would stay there and Return would go nowhere. The focus goes back to
    // where it was when that is still shown.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (auto* menu = app::QVMainMenuController::instance())
        menu->setWndState(s->bMode, s->bVideoRelayID, productType_);
    viewCtrl_MeetingUser->setWndState(s);
    viewCtrl_Chat->setWndState(s);
    viewCtrl_MeetingDataArea->setWndState(s);
    viewCtrl_VideoArea->setWndState(s);
    viewCtrl_StatusBar->setWndState(s);
    // The centre layout is set first and full screen last, since the full-screen step takes the
    // video or data area out and raises it over the window.
    setCenterAreaLayout(s);
    setFullScreenWndState(s, bValidFullMode);
    // The QPointer is empty if the widget was deleted on the way. The window check leaves the
    // focus alone when its widget went into the chat pop-up, which is another window.
    if (focus && focus->window() == window() && focus->isVisible() && QApplication::focusWidget() != focus)
        focus->setFocus(Qt::OtherFocusReason);
}

void QVWndMainFrameCtrl::setCenterAreaLayout(const std::shared_ptr<RoomWndStateObj>& s) {
    QWidget* lcr = viewCtrl_LayoutForLCR->view();
    QWidget* lr = viewCtrl_LayoutForLR->view();
    // A user ID other than 0 means one user's video fills the window. Both containers are hidden,
    // and setFullScreenWndState then shows the video area over the window.
    if (s->fullVideoMedia && s->fullVideoMedia->dwUserID != 0) {
        lcr->hide();
        lr->hide();
        return;
    }
    // The three-column container serves only kStandard with product type 0. The same mode with
    // product type 2, and every other mode, uses the other container.
    if (s->bMode == LayoutMode::kStandard && productType_ == 0) {
        lr->hide();
        lcr->show();
        viewCtrl_LayoutForLCR->setWndState(s);
        platform::ui::setFrame(lcr, bounds(view_MeetingArea));
        viewCtrl_LayoutForLCR->viewDidResize(frame(lcr));
        viewCtrl_VideoArea->viewDidResize();
        return;
    }
    lcr->hide();
    lr->show();
    platform::ui::setFrame(lr, bounds(view_MeetingArea));
    viewCtrl_LayoutForLR->setWndState(s);
}

void QVWndMainFrameCtrl::setFullScreenWndState(const std::shared_ptr<RoomWndStateObj>& s, bool) {
    const bool fullVideo = s->fullVideoMedia && s->fullVideoMedia->dwUserID != 0;
    auto& video = viewCtrl_VideoArea;
    // Normal view needs both bFull at kNone and no single full video. The chat area is taken back
    // from the pop-up before the window leaves full screen.
    if (s->bFull == FullScreen::kNone && !fullVideo) {
        toolbarItem_Chat->hide();
        restoreChatWindow();
        viewCtrl_MeetingDataArea->viewDidResize();
        // When the user entered full screen by their own choice, a normal state from the room does
        // not end it.
        if (!isMaxSizeOnFullScreen) leaveMainframeFullScreen();
    } else {
        // The first match wins. kTrain with bFull kVideo lifts the video area; kTrain with kData
        // lifts the data area; kStandard with kPanelsAside lifts the data area for product type 2
        // and nothing for product type 0.
        if (s->bMode == LayoutMode::kVideo || fullVideo || s->bFull == FullScreen::kVideo) {
            QWidget* area = video->view_VideoWidgetArea;
            area->setParent(window());
            platform::ui::setFrame(area, frame(view_MainFrameArea));
            platform::ui::setAutoresizingMask(
                area, platform::ui::kViewWidthSizable | platform::ui::kViewHeightSizable);
            // Qt hides a widget when its parent changes, so it must be shown again; raise then
            // puts it above the window's other views.
            area->show();
            area->raise();
            // These stay hidden for as long as full screen lasts; windowDidExitFullScreen shows
            // them again.
            if (video->imgBtn_FullScreen) video->imgBtn_FullScreen->hide();
            if (video->lab_Title) video->lab_Title->hide();
            if (video->view_Imageview) video->view_Imageview->hide();
        } else if (s->bMode == LayoutMode::kTrain || s->bFull == FullScreen::kData ||
                   (s->bFull == FullScreen::kPanelsAside && productType_ == 2)) {
            if (QWidget* data = viewCtrl_MeetingDataArea->view()) {
                data->setParent(window());
                platform::ui::setFrame(data, frame(view_MainFrameArea));
                data->show();
                data->raise();
            }
        }
        makePopupChatWindow();
        // A window already in full screen gets no transition, so the areas are resized here.
        // Otherwise entering starts one, and windowDidEnterFullScreen resizes the video area and
        // shows the chat item once it is done.
        if (isMainframeFullScreen()) {
            video->viewDidResize();
            viewCtrl_MeetingDataArea->viewDidResize();
            if (isMaxSizeOnFullScreen) toolbarItem_Chat->show();
        } else {
            enterMainframeFullScreen();
        }
    }
    if (!viewCtrl_Chat->haveUnreadMessages()) toolbarItem_Chat->setInt_Notice(0);
}

void QVWndMainFrameCtrl::onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) {
    if (!s) return;
    QVLogAdaptor::LogWithFormat("===========onWndStateChanged :%d ", s->bDataActive);
    // The stored form may differ from the state just applied, as normaliseStored changes wndState_
    // alone and leaves the caller's object untouched.
    s->copyTo(wndState_);
    rules::normaliseStored(*wndState_);
    auto me = std::make_shared<RoomUserInfoObj>();
    // Only the holder of the main right goes on to send. For everyone else the state is stored and
    // the method ends, so receiving a state does not send it back to the room.
    if (!localUser(me) || me->bDataState != DataState::kMain) return;
    // The old-client form is made on its own copy; the current form sent beside it is a second
    // copy and stays unchanged.
    auto old = MainframeWndState();
    rules::toOldClientForm(*old);
    if (wndStateSender)
        wndStateSender(MainframeWndState(), old, viewCtrl_VideoArea->getVideoList());
    else if (meetingRoomActionAdaptor_)
        meetingRoomActionAdaptor_->WndStateEx(MainframeWndState(), old, viewCtrl_VideoArea->getVideoList(),
                                              1);
}

void QVWndMainFrameCtrl::onSplitScreenMenu(long tag) {
    auto s = MainframeWndState();
    if (s->bMode != LayoutMode::kVideo) {
        // kOldStandard is kept and any other mode becomes kVideo: from kStandard, a tag of 9 gives
        // kVideo, bFull kNone and bVideoRelayID 9. When the mode is kVideo already, bFull is left
        // as it is.
        s->bMode = s->bMode == LayoutMode::kOldStandard ? LayoutMode::kOldStandard : LayoutMode::kVideo;
        s->bFull = FullScreen::kNone;
    }
    s->bVideoRelayID = static_cast<uint8_t>(tag);
    *s->fullVideoMedia = RecordMediaItemObj{};
    meetingRoomWndStateChanged(s);
    wndCtrl_LayoutSet->itemChangeForSplit(tag);
}

void QVWndMainFrameCtrl::onStandardLayoutMenu() {
    wndCtrl_LayoutSet->itemChangeStandard();
}

void QVWndMainFrameCtrl::onTrainLayoutMenu() {
    wndCtrl_LayoutSet->itemChangeTrain();
}

// ---- full screen ----

bool QVWndMainFrameCtrl::isMainframeFullScreen() const {
    return window() && (window()->windowState() & Qt::WindowFullScreen);
}

void QVWndMainFrameCtrl::enterMainframeFullScreen() {
    if (isMainframeFullScreen()) return;
    // The flag goes up before the window state changes, so a room state arriving during the change
    // is queued and not applied to a half-changed window.
    windowWillEnterFullScreen();
    window()->setWindowState(window()->windowState() | Qt::WindowFullScreen);
}

void QVWndMainFrameCtrl::leaveMainframeFullScreen() {
    if (!isMainframeFullScreen()) return;
    windowWillExitFullScreen();
    // Only the full-screen bit is cleared, so a window that was maximised before keeps that state.
    window()->setWindowState(window()->windowState() & ~Qt::WindowFullScreen);
}

void QVWndMainFrameCtrl::willEnterOrExitFullScteen() {
    // Read before the switch: true when the user is about to enter, false when about to leave.
    // While it is true, setFullScreenWndState does not take the window out of full screen.
    isMaxSizeOnFullScreen = !isMainframeFullScreen();
    if (isMainframeFullScreen())
        leaveMainframeFullScreen();
    else
        enterMainframeFullScreen();
}

void QVWndMainFrameCtrl::windowWillEnterFullScreen() {
    isWorkingToFullScreen = true;
}

void QVWndMainFrameCtrl::windowDidEnterFullScreen() {
    window()->setFocus();
    viewCtrl_VideoArea->viewDidResize();
    if (!viewCtrl_Chat->haveUnreadMessages()) toolbarItem_Chat->setInt_Notice(0);
    if (wndState_->bFull != FullScreen::kNone ||
        (wndState_->fullVideoMedia && wndState_->fullVideoMedia->dwUserID != 0))
        toolbarItem_Chat->show();
    if (wndCtrl_LayoutSet->isVisible()) {
        wndCtrl_LayoutSet->close();
        wndCtrl_LayoutSet->showQVWindow();
    }
    // This comes last, so a queued state is applied when the areas have already taken the
    // full-screen size.
    RestoreNotWorking();
}

void QVWndMainFrameCtrl::windowWillExitFullScreen() {
    isWorkingToFullScreen = true;
    window()->setFocus();
}

void QVWndMainFrameCtrl::windowDidExitFullScreen() {
    // Only the flag is cleared here. The queued state waits for the posted call below, after the
    // window's own return to normal view has been applied.
    isWorkingToFullScreen = false;
    toolbarItem_Chat->hide();
    auto& video = viewCtrl_VideoArea;
    if (video->imgBtn_FullScreen) video->imgBtn_FullScreen->show();
    if (video->lab_Title) video->lab_Title->show();
    if (video->view_Imageview) video->view_Imageview->show();
    auto s = MainframeWndState();
    // This must be read before bFull is cleared below. A standard layout with its video in full
    // screen returns to the column split; other modes keep the split they have.
    if (s->bMode == LayoutMode::kStandard && s->bFull == FullScreen::kVideo)
        s->bVideoRelayID = VideoSplit::kColumn;
    s->bFull = FullScreen::kNone;
    *s->fullVideoMedia = RecordMediaItemObj{};
    viewCtrl_Chat->setHaveUnreadMessages(true);
    // The cleared state goes the usual way: it brings the chat area back from the pop-up and, if
    // the local user holds the main right, tells the room that full screen is over.
    meetingRoomWndStateChanged(s);
    viewCtrl_Chat->scrollToEnd();
    // The posted call may run after the window is gone, so it holds a weak pointer and does
    // nothing then.
    std::weak_ptr<QVWndMainFrameCtrl> weak = weak_from_this();
    platform::runloop::post([weak] {
        if (auto c = weak.lock()) c->RestoreNotWorking();
    });
}

void QVWndMainFrameCtrl::makePopupChatWindow() {
    QWidget* area = viewCtrl_Chat->chatArea();
    // Does nothing when the chat place has no area, or when the area is in the pop-up already, so
    // each full-screen state may call it again. The pop-up itself is not shown until
    // showChatWindow.
    if (!area || !wnd_ChatPopWindow || area->window() == wnd_ChatPopWindow) return;
    area->setParent(wnd_ChatPopWindow);
    // The window manager's bar is the pop-up's title strip, outside the
    // window's content: the chat area fills all of the content.
    platform::ui::setFrame(area, {0, 0, static_cast<double>(wnd_ChatPopWindow->width()),
                                  static_cast<double>(wnd_ChatPopWindow->height())});
    platform::ui::setAutoresizingMask(area, platform::ui::kViewAllSizable);
    area->show();
}

void QVWndMainFrameCtrl::restoreChatWindow() {
    QWidget* area = viewCtrl_Chat->chatArea();
    // The counterpart of makePopupChatWindow: it acts only while the area really sits in the
    // pop-up, so calling it in normal view changes nothing.
    if (!area || !wnd_ChatPopWindow || area->window() != wnd_ChatPopWindow) return;
    if (wnd_ChatPopWindow->isVisible()) wnd_ChatPopWindow->hide();
    viewCtrl_Chat->restoreFromPopWindow();
}

void QVWndMainFrameCtrl::showChatWindow() {
    if (!wnd_ChatPopWindow || wnd_ChatPopWindow->isVisible()) return;
    // As a Qt::Tool window with this parent the pop-up stays above the main window. Changing the
    // parent hides it and may reset its position, so it is moved and shown afterwards.
    wnd_ChatPopWindow->setParent(window(), Qt::Tool);
    // The window covers the screen now: left to the window manager the
    // pop-up would land in the screen's corner, over the menu bar. It hangs
    // below the tool bar's chat item instead, inside the window.
    const QRect inside = window()->geometry();
    const QSize size = wnd_ChatPopWindow->size();
    // The place used when the chat item is not visible. For a window from 0 to 1919 and a pop-up
    // 400 wide, x is 1919 - 400 - 16 = 1503.
    QPoint at(inside.right() - size.width() - 16, inside.top() + 80);
    if (toolbarItem_Chat && toolbarItem_Chat->isVisible()) {
        const QPoint below =
            toolbarItem_Chat->mapToGlobal(QPoint(toolbarItem_Chat->width() / 2, toolbarItem_Chat->height()));
        // Centred under the item: with the item's middle at x 1000 and a width of 400, the pop-up
        // starts at 800, 4 pixels below the item.
        at = QPoint(below.x() - size.width() / 2, below.y() + 4);
    }
    // QRect::right() is the last pixel inside, hence the + 1: for a window from 0 to 1919 and a
    // width of 400 the largest x is 1520. The inner max keeps the upper limit from falling below
    // the lower one when the pop-up is wider than the window, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), inside.left(), std::max(inside.left(), inside.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), inside.top(), std::max(inside.top(), inside.bottom() + 1 - size.height())));
    wnd_ChatPopWindow->move(at);
    wnd_ChatPopWindow->show();
    wnd_ChatPopWindow->raise();
}

void QVWndMainFrameCtrl::windowDidResize() {
    // The video area or the data area lifted over the window for full
    // screen follows the window, once the window's own views have taken the
    // new size.
    for (bool dataArea : {false, true}) {
        // An area counts as lifted when its parent is the window itself. The controller is an
        // argument and not captured, so the posted call can ask again without holding it.
        auto lifted = [dataArea](QVWndMainFrameCtrl& c) -> QWidget* {
            QWidget* v =
                dataArea ? c.viewCtrl_MeetingDataArea->view() : c.viewCtrl_VideoArea->view_VideoWidgetArea;
            return v && v->parentWidget() == c.window() ? v : nullptr;
        };
        if (!lifted(*this)) continue;
        std::weak_ptr<QVWndMainFrameCtrl> weak = weak_from_this();
        platform::runloop::post([weak, lifted, dataArea] {
            auto c = weak.lock();
            // Asked a second time, because the area may have gone back into its layout between the
            // resize and this call.
            QWidget* a = c ? lifted(*c) : nullptr;
            if (!a) return;
            platform::ui::setFrame(a, frame(c->view_MainFrameArea));
            if (dataArea)
                c->viewCtrl_MeetingDataArea->viewDidResize();
            else
                c->viewCtrl_VideoArea->viewDidResize();
        });
    }
    // Splits up to 16 are laid out at once, larger ones in windowDidEndLiveResize: 16 is handled
    // here, 25 there. The two limits belong together; moving one alone would lay a split out twice
    // or leave it out.
    if (viewCtrl_VideoArea->data_SplitScreenModel.splitType <= 16) viewCtrl_VideoArea->viewDidResize();
    viewCtrl_MeetingDataArea->viewDidResize();
}

void QVWndMainFrameCtrl::windowDidEndLiveResize() {
    // Resizes here arrive whole (no live-resize steps): large splits are laid
    // out once per resize.
    if (viewCtrl_VideoArea->data_SplitScreenModel.splitType >= 17) viewCtrl_VideoArea->viewDidResize();
}

}  // namespace mainframe
