// The meeting window, as it stands until the full meeting window replaces
// it: the room's name, who is in the room, the main menu in its menu bar and
// a button to leave. It owns the room's adaptor; leaving (the button, the
// window's close, the Quit item) logs out of the room and ends the
// application. A closed room session goes back to the start-up window in
// reconnect mode; removal from the room and the room's closing show their
// message and end the application.
//
// One shared instance (instance()), built from "QVWndMainFrame"; it fills
// the login flow's MeetingWindowHooks (installHooks). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/testing/NoOpMeetingRoomStateDelegate.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;
class QListWidget;
class QMenuBar;
class QPushButton;

namespace mainframe {

class QVWndMainFrameCtrl : public app::uiwidget::QVWindowController,
                           public NoOpMeetingRoomStateDelegate,
                           public std::enable_shared_from_this<QVWndMainFrameCtrl> {
public:
    static std::shared_ptr<QVWndMainFrameCtrl> instance();
    // Whether the shared instance exists (without making it).
    static bool exists();
    // Closes and forgets the shared instance; the next instance() is new.
    static void destroyMainFrame();
    // Makes the login flow reach this window.
    static void installHooks();

    void initAction();
    // Leaves the room (logouts, sessions closed).
    void quitMeetingRoom();
    // Releases the core and ends the application.
    void terminateMeetingRoom();
    int32_t productType() const { return 0; }

    void languageChanged() override;
    void onAfterShowWindow() override;
    bool windowShouldClose() override;

    // MeetingRoomStateDelegate (what the placeholder shows)
    void OnUserEnter(const RoomUserInfoObjPtr& user) override;
    void OnUserOnline(const RoomUserInfoObjPtr& user) override { OnUserEnter(user); }
    void OnUserLeave(uint64_t userID) override;
    void OnUserKicked(uint64_t userID) override;
    void OnCloseRoom(int64_t reason) override;
    void OnSessionClosed(uint64_t sessionID) override;

    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor;
    QLabel* lab_RoomName = nullptr;
    QLabel* lab_Users = nullptr;
    QListWidget* list_Users = nullptr;
    QPushButton* btn_Quit = nullptr;
    QMenuBar* menuBar = nullptr;
    // Participants by id, with their shown names.
    std::map<uint64_t, std::string> users;

private:
    QVWndMainFrameCtrl();
    void windowDidLoad() override;
    void refreshUsers();
    void endWithMessage(const std::string& text);
    bool left_ = false;
};

}  // namespace mainframe
