/*
 * Keeps the registry of open tabs and links room events, the tab bar, the whiteboard callbacks and
 * the host's window state. The registry is keyed by the bar's button id, while a tab's
 * int_UserData holds the board id for a whiteboard and the button id for a share. New tabs enter
 * through keepTab; a selection comes back through onTabBarItemDidChanged, which shows or hides the
 * view and tells the host. Tabs leave when the bar closes them, when a VNC share stops or through
 * CloseWB, and the entry is erased before the view is hidden.
 */
#include "MainFrame/DataArea/QVViewMeetingDataAreaCtrl.h"

#include <QEvent>
#include <QWidget>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/DataArea/DataAreaTabParts.h"
#include "MainFrame/DataArea/DataAreaWhiteBoard.h"
#include "MainFrame/DataArea/OnResize.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"

namespace mainframe {

namespace {

constexpr int kTabBarHeight = 32;

std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// A tab made but not kept: its view goes with it.
void drop(const std::shared_ptr<QVViewMeetingDataItemCtrl>& ctrl) {
    if (ctrl && ctrl->view()) {
        ctrl->view()->hide();
        ctrl->view()->setParent(nullptr);
    }
}

// Turns a tab's itemType into the bDataActive value that setWndState switches on: 0 gives 1, 1
// gives 2 and 2 gives 4. The two must stay in step.
uint8_t activeFor(int32_t kind) {
    switch (kind) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 4;
    }
}

}  // namespace

std::shared_ptr<QVViewMeetingDataAreaCtrl> QVViewMeetingDataAreaCtrl::create(
    QWidget* parent, DataAreaTabMakers makers, std::shared_ptr<DataAreaBoards> boards) {
    // The controller is owned by a shared pointer before viewDidLoad runs, which initData needs
    // for weak_from_this. Null boards are replaced by the core bridge's.
    return makeLoadedView<QVViewMeetingDataAreaCtrl>(parent, "QVViewMeetingDataArea", std::move(makers),
                                                     boards ? std::move(boards) : makeBridgeBoards());
}

QVViewMeetingDataAreaCtrl::QVViewMeetingDataAreaCtrl(QWidget* view, DataAreaTabMakers makers,
                                                     std::shared_ptr<DataAreaBoards> boards)
    : QVViewController(view), adaptor_MultiWhiteBoard(std::move(boards)), makers_(std::move(makers)) {
    view->setAttribute(Qt::WA_StyledBackground, true);
    view->setStyleSheet("QWidget#QVViewMeetingDataArea { background: rgb(244, 246, 249); }");
    if (view->width() < 100) view->resize(800, 600);
    view_TopArea = new QWidget(view);
    view_TopArea->setObjectName("view_TopArea");
    view_BottomArea = new QWidget(view);
    view_BottomArea->setObjectName("view_BottomArea");
    onResize(view, [this] { layout(); });
    // Hidden tabs are resized as well, so a tab already has the right size when it is selected.
    onResize(view_BottomArea, [this] {
        for (auto& [id, c] : dic_MeetingDataCtrls)
            if (c->view()) c->view()->setGeometry(view_BottomArea->rect());
    });
    layout();
}

// Also runs from the constructor, before initData has made the tab bar, hence the check. A view
// lower than the bar gives an empty area: at height 20, 20 - 32 = -12 becomes 0.
void QVViewMeetingDataAreaCtrl::layout() {
    const QRect r = view()->rect();
    view_TopArea->setGeometry(0, 0, r.width(), kTabBarHeight);
    view_BottomArea->setGeometry(0, kTabBarHeight, r.width(), std::max(0, r.height() - kTabBarHeight));
    if (viewCtrl_TabBar && viewCtrl_TabBar->view())
        viewCtrl_TabBar->view()->setGeometry(view_TopArea->rect());
}

void QVViewMeetingDataAreaCtrl::viewDidLoad() {
    initData();
}

void QVViewMeetingDataAreaCtrl::initData() {
    dic_MeetingDataCtrls.clear();
    viewCtrl_TabBar = QVViewMeetingDataTabBarCtrl::create(view_TopArea);
    // Would be an empty pointer if set in the constructor, where no shared pointer owns the object
    // yet.
    viewCtrl_TabBar->delegate_Tabbar = weak_from_this();
    viewCtrl_TabBar->view()->setGeometry(view_TopArea->rect());
    int_LastSelectWBItemID = 0;
    ensureBoards();
}

// Repeats the attempt until create has once returned true, and after that just answers true, so
// the event handlers can call it freely.
bool QVViewMeetingDataAreaCtrl::ensureBoards() {
    // The room's board set can be made only once the room is entered; the
    // room's events come after that.
    if (!boardsMade_ && adaptor_MultiWhiteBoard)
        boardsMade_ = adaptor_MultiWhiteBoard->create(weak_from_this());
    return boardsMade_;
}

void QVViewMeetingDataAreaCtrl::viewDidResize() {
    for (auto& [id, c] : dic_MeetingDataCtrls) c->viewDidResize();
}

void QVViewMeetingDataAreaCtrl::languageChanged() {
    for (auto& [id, c] : dic_MeetingDataCtrls) c->languageChanged();
}

// ---- registry ----

std::shared_ptr<QVViewMeetingDataItemCtrl> QVViewMeetingDataAreaCtrl::findFirstMeetingDataItem(
    int32_t kind) const {
    for (auto& [id, c] : dic_MeetingDataCtrls)
        if (c->itemType == kind) return c;
    return nullptr;
}

std::shared_ptr<QVViewMeetingDataItemCtrl> QVViewMeetingDataAreaCtrl::findMeetingDataItem(
    int32_t kind, uint64_t userData) const {
    // The kind has to match too: a share tab carries its button id here and a whiteboard its board
    // id, and the two numbers may be equal.
    for (auto& [id, c] : dic_MeetingDataCtrls)
        if (c->itemType == kind && c->int_UserData == userData) return c;
    return nullptr;
}

// The caller must hold a pointer of its own, as OnUserVNCState does with its local one, because
// ctrl is a reference that is still used after the registry entry is erased. A tab that is not in
// the registry is left alone.
void QVViewMeetingDataAreaCtrl::removeVNVViewOrMSView(
    const std::shared_ptr<QVViewMeetingDataItemCtrl>& ctrl) {
    if (!ctrl) return;
    for (auto it = dic_MeetingDataCtrls.begin(); it != dic_MeetingDataCtrls.end(); ++it) {
        if (it->second != ctrl) continue;
        dic_MeetingDataCtrls.erase(it);
        // A removed tab stops what it shows: nothing keeps playing unseen.
        ctrl->onItemClosed();
        if (ctrl->view()) ctrl->view()->hide();
        viewCtrl_TabBar->removeButtonItem(ctrl->int_UserData);
        return;
    }
}

bool QVViewMeetingDataAreaCtrl::keepTab(const std::shared_ptr<QVViewMeetingDataItemCtrl>& ctrl, uint64_t id,
                                        uint64_t userData) {
    // The bar's id 0 stands for no button. Such a tab could not be selected or closed, so its view
    // is dropped and nothing is registered.
    if (id == 0) {
        drop(ctrl);
        return false;
    }
    if (ctrl->view()) {
        ctrl->view()->setParent(view_BottomArea);
        ctrl->view()->setGeometry(view_BottomArea->rect());
    }
    ctrl->int_UserData = userData;
    // Both numbers are needed: a board 70 on button 3 is stored under 3 with int_UserData 70. The
    // bar's callbacks look it up by 3, the whiteboard's by 70.
    dic_MeetingDataCtrls[id] = ctrl;
    return true;
}

void QVViewMeetingDataAreaCtrl::openShareTab(int32_t kind,
                                             const std::function<void(QVViewMeetingDataItemCtrl&)>& first) {
    auto& maker = kind == 1 ? makers_.vnc : makers_.mediaShare;
    auto tab = maker ? maker(view_BottomArea) : nullptr;
    if (!tab) return;
    const uint64_t id = viewCtrl_TabBar->addBUttonItem(
        T(kind == 1 ? "meetingDataArea_TabBarItem_AppShare" : "meetingDataArea_TabBarItem_MediaShare"));
    if (!keepTab(tab, id, id)) return;
    // The tab gets its first message after it is registered and before it is selected, so it
    // already knows its share when the bar reports the selection.
    first(*tab);
    // Hidden here because showing is left to onTabBarItemDidChanged, which also hides the tab
    // selected before.
    if (tab->view()) tab->view()->hide();
    viewCtrl_TabBar->selectItem(tab->int_UserData);
}

// ---- room events ----

void QVViewMeetingDataAreaCtrl::OnUserDataState(uint64_t userID, uint8_t state) {
    ensureBoards();
    viewCtrl_TabBar->OnUserDataState(userID, state);
    // The bar hears of each state, but the selected tab is told only of kMain.
    if (state != DataState::kMain) return;
    const int64_t selected = viewCtrl_TabBar->getSelectedItemID();
    auto it = dic_MeetingDataCtrls.find(uint64_t(selected));
    if (selected < 0 || it == dic_MeetingDataCtrls.end()) return;
    auto ctrl = it->second;
    ActiveWB(ctrl->int_UserData);
    ctrl->OnUserDataState(userID, DataState::kMain);
}

void QVViewMeetingDataAreaCtrl::OnUserVNCState(uint64_t userID, uint8_t state) {
    auto tab = findFirstMeetingDataItem(1);
    if (state == 0) {
        // A stop for a user nobody here watches changes nothing: no tab is
        // made and no window state is handed on.
        if (!tab || tab->sharingUser() != userID) return;
        // The tab hears of the stop while it is still registered and only then is removed. With
        // user 5 shown, a stop for user 8 has already returned above.
        tab->OnUserVNCState(userID, state);
        removeVNVViewOrMSView(tab);
        return;
    }
    // There is one such tab at a time: a second sharer is handed to the open tab instead of
    // getting another.
    if (tab) {
        tab->OnUserVNCState(userID, state);
        return;
    }
    openShareTab(1, [&](QVViewMeetingDataItemCtrl& t) { t.OnUserVNCState(userID, state); });
}

void QVViewMeetingDataAreaCtrl::OnUserMediaShare(uint64_t userID, uint8_t audioID, uint8_t videoID) {
    // An open tab gets ends as well and sorts out by itself those of other users. Unlike a VNC
    // stop, the end of a media share leaves the tab open.
    if (auto tab = findFirstMeetingDataItem(2)) {
        tab->OnUserMediaShare(userID, audioID, videoID);
        return;
    }
    // The end of a share nobody watches opens no empty tab (the window
    // state's own empty tab comes with user 0).
    if (userID != 0 && audioID == 0 && videoID == 0) return;
    openShareTab(2, [&](QVViewMeetingDataItemCtrl& t) { t.OnUserMediaShare(userID, audioID, videoID); });
}

void QVViewMeetingDataAreaCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& s) {
    if (!s) return;
    ensureBoards();
    if (s->bMode == LayoutMode::kVideo) {
        view()->hide();
    } else {
        QVLogAdaptor::LogWithFormat("===========setWndState :%d %ld", int(s->bDataActive),
                                    long(int_LastSelectWBItemID));
        view()->show();
        switch (s->bDataActive) {
            case 1: {
                // The board last made active is preferred. If one is remembered but its tab is
                // gone, the choice goes to the bar's autoChangeItem, not to the first board.
                auto wb = int_LastSelectWBItemID ? findMeetingDataItem(0, int_LastSelectWBItemID)
                                                 : findFirstMeetingDataItem(0);
                if (wb)
                    viewCtrl_TabBar->selectItemByUserData(wb->int_UserData);
                else
                    viewCtrl_TabBar->autoChangeItem();
                break;
            }
            case 2:
                // Without such a tab the selection stays as it is, since the tab needs a sharer
                // and is opened by OnUserVNCState.
                if (auto t = findFirstMeetingDataItem(1)) viewCtrl_TabBar->selectItem(t->int_UserData);
                break;
            case 4:
                if (auto t = findFirstMeetingDataItem(2))
                    viewCtrl_TabBar->selectItem(t->int_UserData);
                else
                    OnUserMediaShare(0, 0, 0);
                break;
            default:
                viewCtrl_TabBar->autoChangeItem();
                break;
        }
    }
    viewCtrl_TabBar->imgBtn_FullScreen->setVisible(s->bFull == FullScreen::kNone);
    viewCtrl_TabBar->imgBtn_ExitFullScreen->setVisible(s->bFull != FullScreen::kNone);
    // Comes last so that it overrides the show() above: full-screen video hides the data area in
    // the other layout modes too.
    if (s->bFull == FullScreen::kVideo) view()->hide();
}

// ---- tab bar ----

bool QVViewMeetingDataAreaCtrl::onTabBarItemWillChanged(int64_t, bool) {
    return true;
}

// Called for the tab that loses the selection as well as for the one that gains it; the first is
// just hidden, the second is also reported. An id not yet registered is ignored, as can happen
// while a button is being added, since keepTab runs later.
void QVViewMeetingDataAreaCtrl::onTabBarItemDidChanged(int64_t itemID, bool state) {
    auto it = dic_MeetingDataCtrls.find(uint64_t(itemID));
    if (itemID <= 0 || it == dic_MeetingDataCtrls.end()) return;
    auto ctrl = it->second;
    if (ctrl->view()) ctrl->view()->setVisible(state);
    if (!state) return;
    auto* host = QVMainFrameHost::instance();
    // Works on a copy of the host's present state, so that only bDataActive differs when it is
    // handed back. Without a host the tab still switches and a board is still made active.
    auto s = std::make_shared<RoomWndStateObj>();
    if (host)
        if (auto cur = host->MainframeWndState()) cur->copyTo(s);
    s->bDataActive = activeFor(ctrl->itemType);
    if (ctrl->itemType == 0 && adaptor_MultiWhiteBoard)
        adaptor_MultiWhiteBoard->setActiveWB(ctrl->int_UserData);
    if (host) host->onWndStateChanged(s);
}

bool QVViewMeetingDataAreaCtrl::onTabBarItemWillClosed(int64_t itemID) {
    auto it = dic_MeetingDataCtrls.find(uint64_t(itemID));
    if (itemID > 0 && it != dic_MeetingDataCtrls.end()) {
        // This copy keeps the controller alive once its entry is erased, so that it can still stop
        // what it plays and hide its view.
        auto ctrl = it->second;
        dic_MeetingDataCtrls.erase(it);
        ctrl->onItemClosed();
        if (ctrl->view()) ctrl->view()->hide();
    }
    return true;
}

// The tab has already been taken down in onTabBarItemWillClosed.
void QVViewMeetingDataAreaCtrl::onTabBarItemDidClosed(int64_t) {}

// ---- whiteboard view callbacks ----

void QVViewMeetingDataAreaCtrl::SetCurPage(uint64_t boardID, int page) {
    if (auto t = findMeetingDataItem(0, boardID)) t->SetCurPage(page);
}

QWidget* QVViewMeetingDataAreaCtrl::GetWndHandle(uint64_t boardID) {
    auto t = findMeetingDataItem(0, boardID);
    // Null for a board without a tab, which ViewDelegate passes on as a null handle.
    return t ? t->boardParent() : nullptr;
}

void QVViewMeetingDataAreaCtrl::ClearWB() {
    // Forgets just the remembered board. Open tabs stay, and the next setWndState with whiteboards
    // active takes the first board it finds.
    int_LastSelectWBItemID = 0;
}

void QVViewMeetingDataAreaCtrl::ActiveWB(uint64_t boardID) {
    if (boardID == 0) return;
    auto s = std::make_shared<RoomWndStateObj>();
    if (auto* host = QVMainFrameHost::instance())
        if (auto cur = host->MainframeWndState()) cur->copyTo(s);
    QVLogAdaptor::LogWithFormat("--------------------ActiveWB :%d %ld--------", int(s->bDataActive),
                                long(boardID));
    // The tab comes to the front only if whiteboards are the active data, or if none is set in the
    // standard layout. With bDataActive at 4 the media share stays in front.
    if (s->bDataActive == 1 || (s->bMode == LayoutMode::kStandard && s->bDataActive == 0))
        viewCtrl_TabBar->selectItemByUserData(boardID);
    // Remembered even when the tab was not selected, so that setWndState can bring up this board
    // later.
    int_LastSelectWBItemID = boardID;
}

bool QVViewMeetingDataAreaCtrl::localDataState(uint8_t& state) {
    auto* host = QVMainFrameHost::instance();
    auto* data = host ? host->dataContainer() : nullptr;
    // On failure the caller's state is left untouched, so it must look at the result first.
    if (!data || !data->userMgr) return false;
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!data->userMgr->getLocalUser(user)) return false;
    state = user->bDataState;
    return true;
}

void QVViewMeetingDataAreaCtrl::CloseWB(uint64_t boardID) {
    if (auto t = findMeetingDataItem(0, boardID)) {
        // The registry is keyed by button id, so the entry of a board has to be searched for by
        // its controller.
        for (auto it = dic_MeetingDataCtrls.begin(); it != dic_MeetingDataCtrls.end(); ++it)
            if (it->second == t) {
                dic_MeetingDataCtrls.erase(it);
                break;
            }
        if (t->view()) t->view()->hide();
    }
    // The board's button goes too, also when the close came through the
    // local close button (its bar then finds nothing left to remove): a
    // closed board never leaves a button behind.
    if (boardID != 0) viewCtrl_TabBar->removeButtonItemUserData(boardID);
}

bool QVViewMeetingDataAreaCtrl::AddWB(uint64_t boardID, const std::string& name, int docType) {
    // The view exists before the document type is checked, which is why an unsupported type has to
    // drop it again.
    auto ctrl = makers_.whiteBoard ? makers_.whiteBoard(view_BottomArea, adaptor_MultiWhiteBoard) : nullptr;
    if (!ctrl) return false;
    if (docType != 1) {
        // A document this client cannot show leaves no tab behind.
        if (auto* host = QVMainFrameHost::instance())
            host->sheetMsg(T("meetingDataArea_UnSupportWhiteBoard_PPT"));
        drop(ctrl);
        return false;
    }
    if (!keepTab(ctrl, viewCtrl_TabBar->addBUttonItemEx(name, boardID), boardID)) return false;
    // Unlike openShareTab, nothing is selected here: the board stays hidden until ActiveWB,
    // setWndState or the user picks its tab.
    if (ctrl->view()) ctrl->view()->hide();
    ctrl->languageChanged();
    return true;
}

void QVViewMeetingDataAreaCtrl::OnUpdateViewBkColor(uint64_t boardID, int colour) {
    if (auto t = findMeetingDataItem(0, boardID)) t->OnUpdateViewBkColor(colour);
}

void QVViewMeetingDataAreaCtrl::InitView(uint64_t boardID, int totalPages, int page, int zoom, int& width,
                                         int& height, const std::string& message, int progress, int colour) {
    // The tab may change width and height, which go back to the board set through ViewDelegate.
    // Without a tab for the board they keep the values that came in.
    if (auto t = findMeetingDataItem(0, boardID))
        t->InitView(boardID, totalPages, page, zoom, width, height, message, progress, colour);
}

}  // namespace mainframe
