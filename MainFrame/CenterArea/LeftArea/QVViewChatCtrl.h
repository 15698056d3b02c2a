// The chat panel of the meeting window: the transcript of chat lines and
// system lines, the input field, the send button and the list of chat
// targets (everyone, or one participant).
//
// Texts from the room (messages, nicknames) are shown as plain text, never
// read as markup. Names in the transcript are links the panel builds itself,
// "qvChat://" followed by the participant's user id (not the nickname, so
// that two participants with one nickname are told apart); clicking one makes
// that participant the target. No other link opens anything. Targets are
// keyed by user id too. Typed text stays in the input field when a message
// arrives; it goes only after a send. A message longer than the room takes is
// refused with a line that says so, and a send with no room to send to is
// shown as failed.
//
// The panel checks no rights itself: the room's chat switches and the local
// user's own chat right arrive as events and enable or disable its controls.
// Records are read fresh from the bridge each time (the meeting window's
// host, QVMainFrameHost). Main thread only.
#pragma once

#include <QColor>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "app/UIWidget/QVTextControls.h"
#include "app/UIWidget/QVWindowController.h"

class QAbstractScrollArea;
class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace mainframe {

class QVViewChatCtrl : public app::uiwidget::QVViewController,
                       public app::uiwidget::QVTextViewDelegate,
                       public std::enable_shared_from_this<QVViewChatCtrl> {
public:
    // The target id of the all-users entry.
    static constexpr uint64_t kAllUsersTag = 0;
    // The aggregate entry (a count of participants not listed one by one).
    static constexpr uint64_t kAggregateUserID = 0x7FFFFFFF;
    // The most UTF-8 bytes one message may carry: the room's message
    // envelope takes at most 64 KiB after escaping, which can grow a text
    // up to six times.
    static constexpr size_t kMaxChatTextBytes = 8192;

    // Loads "QVViewChat" and runs awakeFromNib and viewDidLoad.
    static std::shared_ptr<QVViewChatCtrl> create(QWidget* parent = nullptr);

    void awakeFromNib();
    void viewDidLoad() override;
    void initChatUser();
    void languageChanged() override;
    // The pointer moved over the panel.
    void mouseMoved();
    void restoreFromPopWindow();
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void destroy();

    // Sending and display
    void onEnterKeyPress() override;
    void onShiftAndEnterKeyPress() override;
    void onSendMsg();
    // A chat line; the ids are those the links lead to.
    void setUserChatMsg(const std::string& source, uint64_t sourceID, bool bSrcUserLink,
                        const std::string& destUser, uint64_t destID, bool bDestUserLink,
                        const std::string& msgText);
    void setSystemMsg(const std::string& msg);
    // True for the panel's own links (handled here), false for any other.
    bool textView_clickedOnLink(const std::string& link);
    void chatWithUser(const RoomUserInfoObjPtr& user);

    // The target list
    // True when the participant has no entry yet.
    bool checkPopBtnMenuItemExist(const RoomUserInfoObjPtr& user) const;
    void addPopBtnMenuItemByUserInfo(const RoomUserInfoObjPtr& user);
    void removePopBtnMenuItemByUserInfo(const RoomUserInfoObjPtr& user);
    void updatePopBtnMenuItemByUserInfo(const RoomUserInfoObjPtr& user);

    // Permissions
    void setEnableChat(bool enable);
    void setEnableP2PChat(bool enable);

    // Room events
    void OnChatMsg(uint64_t srcUserID, uint64_t dwDstUserID, uint64_t dwColor, const QVText& szText);
    void OnSysMsg(const std::string& msg);
    void OnRoomEnableChat(bool enable);
    void OnRoomEnableP2PChat(bool enable);
    void OnRoomEnablePubChat(bool enable);
    void OnUserEnableChat(uint64_t userID, bool bEnableChat);
    void OnUserOnline(const RoomUserInfoObjPtr& user);
    void OnUserEnter(const RoomUserInfoObjPtr& user);
    void OnUserLeave(uint64_t userID);
    void OnUserAudioState(uint64_t userID, uint8_t bAudioState);
    void OnUserDataState(uint64_t userID, uint8_t bDataState);
    void OnUserGroupStateMsg(uint64_t userID, uint8_t bState);
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& user);
    void OnUserWBMarkState(uint64_t, uint8_t) {}
    // The room's users as they stood at entry have all been listed: who is
    // announced from now on has joined (the ones before get no line).
    void OnSyncOver(bool over);

    // Outlets
    QLabel* lab_Title = nullptr;
    QTextBrowser* textView_Chat = nullptr;
    app::uiwidget::QVTextView* textView_Msg = nullptr;
    QComboBox* popBtn_ChatUser = nullptr;
    QPushButton* btn_SendMsg = nullptr;
    QAbstractScrollArea* scrollView_Msg = nullptr;
    QWidget* view_ChatArea = nullptr;

    bool haveUnreadMessages = false;
    QColor color_Chat;
    std::string str_UrlHeader;
    std::string data_NowTime;  // the time stamps' format

    // The time stamp of a line (tests fix it).
    std::function<std::string()> nowText;

    // The target entries (title, user id) in order; the selected index, -1
    // for none.
    int targetIndexOfTag(uint64_t tag) const;
    int targetCount() const;
    uint64_t targetTag(int index) const;
    std::string targetTitle(int index) const;

private:
    explicit QVViewChatCtrl(QWidget* parent);
    bool roomInSync_ = false;
    void insertPlain(const std::string& text);
    void appendUserLink(const std::string& name, uint64_t userID);
    void beginAppend();
    void endAppend();
    void closeTargetMenu();
    void selectTag(uint64_t tag);
    void ensureAllUsersEntry();
    void focusInput();
    void applyRoomSwitches();
    bool currentRoom(RoomInfoObj& room) const;
    bool readUser(uint64_t userID, const RoomUserInfoObjPtr& user) const;
    std::string stamp() const;
};

}  // namespace mainframe
