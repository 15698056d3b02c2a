/*
 * Joins the meeting window to its panels in both directions without either side knowing the
 * other's class. Towards the panels, small adapters implement the place interfaces, each owning
 * one controller and passing calls on to it. Towards the window, a host object answers the panels
 * by asking the current meeting window. Installation registers the host and the makers; the panels
 * themselves are created only when a maker is called. Calls that an adapter does not override keep
 * the empty behaviour of the place interface.
 */
#include "MainFrame/PanelPlaces.h"

#include <QWidget>

#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"
#include "MainFrame/CenterArea/LeftArea/QVViewMeetingUserCtrl.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/DataArea/QVViewMeetingDataAreaCtrl.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "MainFrame/LayoutSet/QVWndLayoutSetCtrl.h"
#include "MainFrame/QVMeetingPanels.h"
#include "MainFrame/QVWndMainFrameCtrl.h"
#include "MainFrame/StatusBar/QVViewStatusBarCtrl.h"
#include "MainFrame/SystemSet/QVWndSystemSetCtrl.h"

namespace mainframe {

namespace {

// The adapter shares ownership of the controller, so the panel lives at least as long as its
// place. Leaving the room goes through destroy(), which is passed on like the other calls and does
// not release the controller here.
class UserPlace : public QVMeetingUserPlace {
public:
    explicit UserPlace(QWidget* parent) : c(QVViewMeetingUserCtrl::create(parent)) {}
    QWidget* view() override { return c->view(); }
    void languageChanged() override { c->languageChanged(); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& s) override { c->setWndState(s); }
    void destroy() override { c->destroy(); }
    void OnUserEnter(const RoomUserInfoObjPtr& u) override { c->OnUserEnter(u); }
    void OnUserLeave(uint64_t id) override { c->OnUserLeave(id); }
    void OnUserUpdateByUserID(uint64_t id) override { c->OnUserUpdateByUserID(id); }
    void UpdateUserInfo(const RoomUserInfoObjPtr& u) override { c->UpdateUserInfo(u); }
    void updateUserState(const RoomUserInfoObjPtr& u) override { c->updateUserState(u); }
    void hideMenu(uint64_t id) override { c->hideMenu(id); }
    std::shared_ptr<QVViewMeetingUserCtrl> c;
};

// Mostly plain forwarding; the exceptions are the BOOL flags, the texts and the members of the
// controller that are read or written directly.
class ChatPlace : public QVChatPlace {
public:
    explicit ChatPlace(QWidget* parent) : c(QVViewChatCtrl::create(parent)) {}
    QWidget* view() override { return c->view(); }
    void languageChanged() override { c->languageChanged(); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& s) override { c->setWndState(s); }
    void destroy() override { c->destroy(); }
    void OnUserOnline(const RoomUserInfoObjPtr& u) override { c->OnUserOnline(u); }
    void OnUserEnter(const RoomUserInfoObjPtr& u) override { c->OnUserEnter(u); }
    void OnUserLeave(uint64_t id) override { c->OnUserLeave(id); }
    void OnUserAudioState(uint64_t id, uint8_t s) override { c->OnUserAudioState(id, s); }
    void OnUserDataState(uint64_t id, uint8_t s) override { c->OnUserDataState(id, s); }
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& u) override { c->OnUserUpdateInfo(u); }
    void OnUserWBMarkState(uint64_t id, uint8_t s) override { c->OnUserWBMarkState(id, s); }
    // The comparison with 0 turns the flag into a real bool, so every non-zero value means
    // enabled. The room-wide flags below are converted in the same way.
    void OnUserEnableChat(uint64_t id, BOOL e) override { c->OnUserEnableChat(id, e != 0); }
    void OnUserGroupStateMsg(uint64_t id, uint8_t s) override { c->OnUserGroupStateMsg(id, s); }
    // The font is left unnamed and goes no further: the panel gets the sender, the destination,
    // the colour and the text.
    void OnChatMsg(uint64_t s, uint64_t d, uint64_t colour, const QVText& t,
                   const std::shared_ptr<QVFontObj>&) override {
        c->OnChatMsg(s, d, colour, t);
    }
    void OnSysMsg(const QVText& t) override {
        // The panel takes the text itself and not the pointer, so a message without a text has to
        // be dropped before the dereference.
        if (t) c->OnSysMsg(*t);
    }
    void OnRoomEnableChat(BOOL e) override { c->OnRoomEnableChat(e != 0); }
    void OnRoomEnableP2PChat(BOOL e) override { c->OnRoomEnableP2PChat(e != 0); }
    void OnRoomEnablePubChat(BOOL e) override { c->OnRoomEnablePubChat(e != 0); }
    void OnSyncOver(BOOL over) override { c->OnSyncOver(over != 0); }
    // Hands out the panel's own widget, not a copy, because the window moves it into the pop-up
    // window for full screen. restoreFromPopWindow() is the way back.
    QWidget* chatArea() override { return c->view_ChatArea; }
    void restoreFromPopWindow() override { c->restoreFromPopWindow(); }
    bool haveUnreadMessages() override { return c->haveUnreadMessages; }
    // Writes the same field that haveUnreadMessages() reads, so the window and the panel share one
    // flag and cannot disagree.
    void setHaveUnreadMessages(bool b) override { c->haveUnreadMessages = b; }
    std::shared_ptr<QVViewChatCtrl> c;
};

// This controller is constructed directly with make_shared, where the participant list, the chat
// and the data area come from a create() function of their class.
class StatusPlace : public QVStatusBarPlace {
public:
    explicit StatusPlace(QWidget* parent) : c(std::make_shared<QVViewStatusBarCtrl>(parent)) {}
    QWidget* view() override { return c->view(); }
    void languageChanged() override { c->languageChanged(); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& s) override { c->setWndState(s); }
    void destroy() override { c->destroy(); }
    void initStatusBar() override { c->initStatusBar(); }
    void updateInlineCount() override { c->updateInlineCount(); }
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& u) override { c->OnUserUpdateInfo(u); }
    void OnSetAudioParam(const std::shared_ptr<AudioParamObj>& p) override { c->OnSetAudioParam(p); }
    std::shared_ptr<QVViewStatusBarCtrl> c;
};

// Share and data-state events reach the panel with their values unchanged. viewDidResize() lets
// the window tell the panel about a new size.
class DataPlace : public QVDataAreaPlace {
public:
    explicit DataPlace(QWidget* parent) : c(QVViewMeetingDataAreaCtrl::create(parent)) {}
    QWidget* view() override { return c->view(); }
    void languageChanged() override { c->languageChanged(); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& s) override { c->setWndState(s); }
    void OnUserVNCState(uint64_t id, uint8_t s) override { c->OnUserVNCState(id, s); }
    void OnUserMediaShare(uint64_t id, uint8_t a, uint8_t v) override { c->OnUserMediaShare(id, a, v); }
    void OnUserDataState(uint64_t id, uint8_t s) override { c->OnUserDataState(id, s); }
    void viewDidResize() override { c->viewDidResize(); }
    std::shared_ptr<QVViewMeetingDataAreaCtrl> c;
};

// A window of its own and not a view inside the meeting window: it takes no parent, and view()
// stays at the nullptr of the base class.
class LayoutSetPlace : public QVWindowPlace {
public:
    LayoutSetPlace() : c(std::make_shared<QVWndLayoutSetCtrl>()) {}
    void languageChanged() override { c->languageChanged(); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& s) override { c->setWndState(s); }
    void showQVWindow() override { c->showQVWindow(); }
    void close() override { c->close(); }
    // The controller may have no window to ask, so the pointer is tested first and a missing
    // window counts as not visible.
    bool isVisible() override { return c->window() && c->window()->isVisible(); }
    void itemChangeForSplit(int64_t split) override {
        // find() is used because operator[] would add a null item for an unknown split, and
        // itemChange() would then be handed that null. A split without an entry is ignored.
        auto it = c->dic_Items.find(split);
        if (it != c->dic_Items.end()) c->itemChange(it->second);
    }
    // The standard and train layouts are chosen by item and not by split number. They take the
    // same itemChange() path as a split, so choosing the layout already marked sends nothing.
    void itemChangeStandard() override { c->itemChange(c->item_Standard); }
    void itemChangeTrain() override { c->itemChange(c->item_Train); }
    std::shared_ptr<QVWndLayoutSetCtrl> c;
};

// Follows the language and the video parameters but not the window state: setWndState() and the
// layout choices keep their empty base versions.
class SystemSetPlace : public QVWindowPlace {
public:
    SystemSetPlace() : c(std::make_shared<QVWndSystemSetCtrl>()) {}
    void languageChanged() override { c->languageChanged(); }
    void showQVWindow() override { c->showQVWindow(); }
    void close() override { c->close(); }
    bool isVisible() override { return c->window() && c->window()->isVisible(); }
    void OnSetVideoParam(const std::shared_ptr<VideoParamObj>& p) override { c->OnSetVideoParam(p); }
    std::shared_ptr<QVWndSystemSetCtrl> c;
};

// The meeting window as the panels see it.
class Host : public QVMainFrameHost {
public:
    // Asks for the instance on each call and stores nothing, so the host can be registered before
    // the window is built and does not keep the window alive. The methods below use the result at
    // once, without testing it.
    std::shared_ptr<QVWndMainFrameCtrl> w() { return QVWndMainFrameCtrl::instance(); }
    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() override {
        return w()->meetingRoomActionAdaptor();
    }
    QWidget* mainWindow() override { return w()->window(); }
    bool isMainframeFullScreen() override { return w()->isMainframeFullScreen(); }
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return w()->MainframeWndState(); }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override {
        w()->meetingRoomWndStateChanged(s);
    }
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override { w()->onWndStateChanged(s); }
    void sheetMsg(const std::string& msg) override { w()->sheetMsg(msg); }
    QVViewChatCtrl* viewCtrl_Chat() override {
        // The place may be an unfilled one or a test's fake, which has no chat controller; the
        // cast then gives nullptr and so does this method. Callers must test for that. The pointer
        // is still owned by the place, so it should not be kept beyond it.
        auto* p = dynamic_cast<ChatPlace*>(w()->viewCtrl_Chat.get());
        return p ? p->c.get() : nullptr;
    }
    QVViewMeetingUserCtrl* viewCtrl_MeetingUser() override {
        auto* p = dynamic_cast<UserPlace*>(w()->viewCtrl_MeetingUser.get());
        return p ? p->c.get() : nullptr;
    }
    bool addUserVideo(uint64_t userID, uint64_t mediaID) override {
        w()->viewCtrl_VideoArea->addUserVideo(userID, mediaID);
        // True says only that the request was passed on, whatever the video area did with it. The
        // same holds for removal.
        return true;
    }
    bool removeUserVideo(uint64_t userID, uint64_t mediaID) override {
        w()->viewCtrl_VideoArea->removeUserVideo(userID, mediaID);
        return true;
    }
    void quitMeetingRoom() override { w()->quitMeetingRoom(); }
    void terminateMeetingRoom() override { w()->terminateMeetingRoom(); }
};

}  // namespace

void installMeetingPanels() {
    // Created on the first call and never deleted, so the pointer given to setInstance() stays
    // valid until the program ends. A second call registers the same object again and replaces the
    // makers with equal ones.
    static Host* host = new Host;
    QVMainFrameHost::setInstance(host);
    // Must be a reference: a copy would be filled here and lost, and the window would find its
    // places unfilled.
    auto& m = meetingPanelMakers();
    m.meetingUser = [](QWidget* parent) { return std::make_shared<UserPlace>(parent); };
    m.chat = [](QWidget* parent) { return std::make_shared<ChatPlace>(parent); };
    m.statusBar = [](QWidget* parent) { return std::make_shared<StatusPlace>(parent); };
    m.dataArea = [](QWidget* parent) { return std::make_shared<DataPlace>(parent); };
    // The two window makers take no parent, since their windows are not placed inside the meeting
    // window.
    m.layoutSet = [] { return std::make_shared<LayoutSetPlace>(); };
    m.systemSet = [] { return std::make_shared<SystemSetPlace>(); };
}

}  // namespace mainframe
