// The places of the meeting window's panels: what the window and its room
// event hub call on the participant list, the chat, the status bar, the
// meeting data area and the settings and layout-set windows. The window owns
// one object per place; the panels' modules fill a place by registering a
// maker (setMeetingPanelMakers) before the window is built, and a place left
// unfilled keeps an empty view and does nothing. So the hub's fan-out stands
// on its own, tests record it with fakes, and the window never includes a
// panel. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"

class QWidget;

namespace mainframe {

// What every place has: its view (nullptr for a window place), the language
// and the window state it follows, and leaving the room.
class QVMeetingPlace {
public:
    virtual ~QVMeetingPlace() = default;
    virtual QWidget* view() { return nullptr; }
    virtual void languageChanged() {}
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>&) {}
    virtual void destroy() {}
};

// The participant list.
class QVMeetingUserPlace : public QVMeetingPlace {
public:
    virtual void OnUserEnter(const RoomUserInfoObjPtr&) {}
    virtual void OnUserLeave(uint64_t) {}
    virtual void OnUserUpdateByUserID(uint64_t) {}
    virtual void UpdateUserInfo(const RoomUserInfoObjPtr&) {}
    virtual void updateUserState(const RoomUserInfoObjPtr&) {}
    virtual void hideMenu(uint64_t) {}
};

// The chat panel.
class QVChatPlace : public QVMeetingPlace {
public:
    virtual void OnUserOnline(const RoomUserInfoObjPtr&) {}
    virtual void OnUserEnter(const RoomUserInfoObjPtr&) {}
    virtual void OnUserLeave(uint64_t) {}
    virtual void OnUserAudioState(uint64_t, uint8_t) {}
    virtual void OnUserDataState(uint64_t, uint8_t) {}
    virtual void OnUserUpdateInfo(const RoomUserInfoObjPtr&) {}
    virtual void OnUserWBMarkState(uint64_t, uint8_t) {}
    virtual void OnUserEnableChat(uint64_t, BOOL) {}
    virtual void OnUserGroupStateMsg(uint64_t, uint8_t) {}
    virtual void OnChatMsg(uint64_t, uint64_t, uint64_t, const QVText&, const std::shared_ptr<QVFontObj>&) {}
    virtual void OnSysMsg(const QVText&) {}
    virtual void OnRoomEnableChat(BOOL) {}
    virtual void OnRoomEnableP2PChat(BOOL) {}
    virtual void OnRoomEnablePubChat(BOOL) {}
    virtual void OnSyncOver(BOOL) {}
    // Full screen: the chat area moves into the pop-up window and back.
    virtual QWidget* chatArea() { return nullptr; }
    virtual void restoreFromPopWindow() {}
    virtual bool haveUnreadMessages() { return false; }
    virtual void setHaveUnreadMessages(bool) {}
    virtual void scrollToEnd() {}
};

// The status bar.
class QVStatusBarPlace : public QVMeetingPlace {
public:
    virtual void initStatusBar() {}
    virtual void updateInlineCount() {}
    virtual void OnUserUpdateInfo(const RoomUserInfoObjPtr&) {}
    virtual void OnSetAudioParam(const std::shared_ptr<AudioParamObj>&) {}
};

// The meeting data area.
class QVDataAreaPlace : public QVMeetingPlace {
public:
    virtual void OnUserVNCState(uint64_t, uint8_t) {}
    virtual void OnUserMediaShare(uint64_t, uint8_t, uint8_t) {}
    virtual void OnUserDataState(uint64_t, uint8_t) {}
    virtual void viewDidResize() {}
};

// The system-settings and layout-set windows.
class QVWindowPlace : public QVMeetingPlace {
public:
    virtual void showQVWindow() {}
    virtual void close() {}
    virtual bool isVisible() { return false; }
    virtual void OnSetVideoParam(const std::shared_ptr<VideoParamObj>&) {}
    // The layout-set window's items: a split number, or the standard and train
    // layouts.
    virtual void itemChangeForSplit(int64_t) {}
    virtual void itemChangeStandard() {}
    virtual void itemChangeTrain() {}
};

// Makers of the places; an empty maker leaves the place unfilled. `parent` is
// the widget the view goes into first (the window moves it later).
struct MeetingPanelMakers {
    std::function<std::shared_ptr<QVMeetingUserPlace>(QWidget* parent)> meetingUser;
    std::function<std::shared_ptr<QVChatPlace>(QWidget* parent)> chat;
    std::function<std::shared_ptr<QVStatusBarPlace>(QWidget* parent)> statusBar;
    std::function<std::shared_ptr<QVDataAreaPlace>(QWidget* parent)> dataArea;
    std::function<std::shared_ptr<QVWindowPlace>()> layoutSet;
    std::function<std::shared_ptr<QVWindowPlace>()> systemSet;
};
MeetingPanelMakers& meetingPanelMakers();

}  // namespace mainframe
