// The meeting window as the room's receiver: each room event handed to the
// areas that show it, and the messages that end the stay.
#include "MainFrame/QVWndMainFrameCtrl.h"

#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/QVWndMainFrameParts.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/QVMainMenuController.h"

namespace mainframe {

using parts::container;
using parts::text;

// ---- the room event hub ----

void QVWndMainFrameCtrl::OnUserOnline(const RoomUserInfoObjPtr& user) {
    // The list gets the same call for a user coming online as for one entering, while the chat is
    // told the two apart.
    viewCtrl_MeetingUser->OnUserEnter(user);
    viewCtrl_Chat->OnUserOnline(user);
    viewCtrl_StatusBar->updateInlineCount();
}

// A user can enter with shares and cameras already running. After the panels have the user, the
// states carried in the user object are replayed as if their own events had come.
void QVWndMainFrameCtrl::OnUserEnter(const RoomUserInfoObjPtr& user) {
    viewCtrl_MeetingUser->OnUserEnter(user);
    viewCtrl_Chat->OnUserEnter(user);
    viewCtrl_StatusBar->updateInlineCount();
    // The panels above are handed the pointer even when it is empty. Only the steps below read the
    // user's fields, so the check stands here.
    if (!user) return;
    // Only state 2 is passed on; with any other value the data area hears nothing about this
    // user's VNC on entry.
    if (user->bVNCState == 2) viewCtrl_MeetingDataArea->OnUserVNCState(user->dwUserID, 2);
    if (user->bAudioShareID != 0 || user->bVideoShareID != 0)
        viewCtrl_MeetingDataArea->OnUserMediaShare(user->dwUserID, user->bAudioShareID, user->bVideoShareID);
    if (!user->vclMgr) return;
    // Each broadcasting channel is added on its own: a user with channels 1 and 2 both at
    // kBroadcast gives two addUserVideo calls. Empty entries and channels in other states are
    // skipped.
    for (const auto& [id, ch] : user->vclMgr->getChannelMap())
        if (ch && ch->bState == VideoState::kBroadcast)
            viewCtrl_VideoArea->addUserVideo(user->dwUserID, ch->bID);
}

void QVWndMainFrameCtrl::OnUserLeave(uint64_t userID) {
    viewCtrl_VideoArea->OnUserLeave(userID);
    viewCtrl_MeetingUser->OnUserLeave(userID);
    viewCtrl_Chat->OnUserLeave(userID);
    viewCtrl_StatusBar->updateInlineCount();
}

void QVWndMainFrameCtrl::OnSyncOver(BOOL over) {
    viewCtrl_Chat->OnSyncOver(over);
}

void QVWndMainFrameCtrl::OnUserAVInfoState(uint64_t userID) {
    viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

// The list row is refreshed for any user. For the local user the tool bar's rights are updated
// too, and the chat is told unless the new state is only a request (kAsking).
void QVWndMainFrameCtrl::OnUserAudioState(uint64_t userID, uint8_t, uint8_t bAudioState) {
    if (userID == localUserID()) {
        updateUserRightData();
        if (bAudioState != AudioState::kAsking) viewCtrl_Chat->OnUserAudioState(userID, bAudioState);
    }
    viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserDataState(uint64_t userID, uint8_t bDataState) {
    // This runs whoever became main, the local user included. Only a local user who is known and
    // is not the chair has received videos removed; when the lookup fails they stay.
    if (bDataState == DataState::kMain) {
        auto me = std::make_shared<RoomUserInfoObj>();
        if (localUser(me) && me->bUserRight != UserRight::kChair)
            viewCtrl_VideoArea->removeRecvVideoWhenHaveMain();
    }
    if (userID == localUserID()) {
        updateUserRightData();
        viewCtrl_MeetingDataArea->OnUserDataState(userID, bDataState);
        // The user's video must be put first before onWndStateChanged, because that call sends the
        // video list along with the state when the local user holds the main right. In the reverse
        // order the room would get the list as it was before the move.
        if (bDataState == DataState::kMain) {
            viewCtrl_VideoArea->makeUserVideoToFirst(userID, 0);
            onWndStateChanged(MainframeWndState());
        }
        if (bDataState != DataState::kAsking) viewCtrl_Chat->OnUserDataState(userID, bDataState);
    }
    viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) {
    // The video area's answer decides whether the list row is refreshed, so a change it reports as
    // false does not touch the list.
    if (viewCtrl_VideoArea->onUserVideoState(userID, bState, bID))
        viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserVNCState(uint64_t userID, uint8_t bVNCState) {
    viewCtrl_MeetingDataArea->OnUserVNCState(userID, bVNCState);
}

void QVWndMainFrameCtrl::OnUserMediaShare(uint64_t userID, uint8_t a, uint8_t v) {
    viewCtrl_MeetingDataArea->OnUserMediaShare(userID, a, v);
}

void QVWndMainFrameCtrl::OnUserUpdateInfo(const RoomUserInfoObjPtr& user) {
    viewCtrl_MeetingUser->UpdateUserInfo(user);
    viewCtrl_Chat->OnUserUpdateInfo(user);
    viewCtrl_VideoArea->OnUserUpdateInfo(user);
    viewCtrl_StatusBar->OnUserUpdateInfo(user);
}

void QVWndMainFrameCtrl::OnUserWBMarkState(uint64_t userID, uint8_t state) {
    viewCtrl_Chat->OnUserWBMarkState(userID, state);
}

void QVWndMainFrameCtrl::OnChatMsg(uint64_t src, uint64_t dst, uint64_t colour, const QVText& szText,
                                   const std::shared_ptr<QVFontObj>& font) {
    // Messages are counted on the tool bar item only in full screen. With the pop-up hidden a
    // notice of 3 becomes 4; with it shown the count goes to 0. Outside full screen the count is
    // left alone.
    if (isMainframeFullScreen()) {
        const bool popupShown = wnd_ChatPopWindow && wnd_ChatPopWindow->isVisible();
        toolbarItem_Chat->setInt_Notice(popupShown ? 0 : toolbarItem_Chat->int_Notice() + 1);
        toolbarItem_Chat->update();
    }
    viewCtrl_Chat->OnChatMsg(src, dst, colour, szText, font);
}

void QVWndMainFrameCtrl::OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) {
    viewCtrl_StatusBar->OnSetAudioParam(param);
}

void QVWndMainFrameCtrl::OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) {
    wndCtrl_SystemSet->OnSetVideoParam(param);
    viewCtrl_VideoArea->resetLocalVideoItem();
}

void QVWndMainFrameCtrl::OnSysMsg(int64_t type, const QVText& szMsg) {
    // Type 1 is the only type shown; other types are dropped here.
    if (type == 1) viewCtrl_Chat->OnSysMsg(szMsg);
}

void QVWndMainFrameCtrl::OnUserRight(uint64_t userID, uint8_t bUserRight) {
    // A change of the local user's own right also refreshes the tool bar, shows a sheet and sets
    // the chair menu. Every right but kChair gets the attender text. The menu tells three cases
    // apart: kNone gives false and false, kChair true and true, any other right true and false.
    if (userID == localUserID()) {
        updateUserRightData();
        sheetMsg(text(bUserRight == UserRight::kChair ? "mainframeWnd_lab_ApplyMsg_BecomeChair"
                                                      : "mainframeWnd_lab_ApplyMsg_BecomeAttender"),
                 text("mainframeWnd_btn_IKnow"));
        if (auto* menu = app::QVMainMenuController::instance())
            menu->updateChairMenuItem(bUserRight != UserRight::kNone, bUserRight == UserRight::kChair);
    }
    // The list is given the user's record as the container holds it now, not the right from the
    // event. With no user manager, or an unknown user, the list keeps what it shows.
    auto user = std::make_shared<RoomUserInfoObj>();
    if (container()->userMgr && container()->userMgr->getUser(userID, user))
        viewCtrl_MeetingUser->updateUserState(user);
}

void QVWndMainFrameCtrl::OnReqChairRightRet(uint8_t right, int64_t nResult) {
    // Only a failed request with a non-zero right brings a sheet. Success is silent here, since
    // OnUserRight has its own message for the new right.
    if (right != 0 && nResult != 0)
        sheetMsg(app::QVCommonString::getErrorMsgStringByErrorCode(false, nResult),
                 text("mainframeWnd_btn_IKnow"));
}

void QVWndMainFrameCtrl::OnRoomEnableChat(BOOL enable) {
    viewCtrl_Chat->OnRoomEnableChat(enable);
}

void QVWndMainFrameCtrl::OnRoomEnableP2PChat(BOOL enable) {
    viewCtrl_MeetingUser->hideMenu(localUserID());
    viewCtrl_Chat->OnRoomEnableP2PChat(enable);
}

void QVWndMainFrameCtrl::OnRoomEnablePubChat(BOOL enable) {
    viewCtrl_Chat->OnRoomEnablePubChat(enable);
}

void QVWndMainFrameCtrl::OnUserEnableChat(uint64_t userID, BOOL enable) {
    viewCtrl_Chat->OnUserEnableChat(userID, enable);
}

void QVWndMainFrameCtrl::OnUserGroupStateMsg(uint64_t userID, uint8_t bState) {
    viewCtrl_Chat->OnUserGroupStateMsg(userID, bState);
}

void QVWndMainFrameCtrl::OnUserKicked(uint64_t userID) {
    // The core has closed the sessions already: the message always comes,
    // with the name when the user is known.
    left_ = true;
    // The sessions the core closed must not bring the lost-connection alert
    // over this message.
    viewCtrl_StatusBar->destroy();
    // An open sheet is ended first, so that it does not stay up under the modal message.
    endSheetMsg();
    auto user = std::make_shared<RoomUserInfoObj>();
    std::string msg;
    if (container()->userMgr && container()->userMgr->getUser(userID, user))
        msg = app::QVCommonString::formatStringByKey("mainframeWnd_roomMsg_beKicked", {user->strNickName});
    else
        msg = text("mainframeWnd_roomMsg_beRemoved");
    // alertMsg returns only when its modal run has ended, so everything that must be done before
    // the user sees the message stands above this call. The button leads to kickedFunction, which
    // ends the application.
    alertMsg(msg, text("Common_String_Ok"), [this] { kickedFunction(); });
}

// The reason does not change the message. Unlike OnUserKicked, this also destroys the video area
// before the alert; the status bar goes for the same cause as there, to keep its lost-connection
// alert away.
void QVWndMainFrameCtrl::OnCloseRoom(int64_t) {
    left_ = true;
    viewCtrl_VideoArea->destroy();
    viewCtrl_StatusBar->destroy();
    endSheetMsg();
    alertMsg(text("mainframeWnd_roomMsg_beClosed"), text("Common_String_Ok"), [this] { kickedFunction(); });
}

// A lost session shows no message and does not end the application: the room window is taken down
// and the login flow starts again in its place. The reconnect flag is set before
// StartupMeetingRoom, so the start already runs with it, and the startup window is shown last.
void QVWndMainFrameCtrl::OnSessionClosed(uint64_t) {
    destroy();
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->reconnectMeetingRoom();
    auto startup = app::login::QVWndStartupRoomCtrl::instance();
    startup->initAction();
    startup->setIsReconnectModel(true);
    if (startup->startupRoomActionAdaptor) startup->startupRoomActionAdaptor->StartupMeetingRoom();
    startup->showQVWindow();
}

}  // namespace mainframe
