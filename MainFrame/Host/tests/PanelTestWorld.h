// Test support for the meeting window's panels: a conference container of
// the test's own with users, a current room and a recording configuration,
// the room's adaptor started over recorded in-room operations, and a fake
// meeting window registered as the panels' host that records what the
// panels hand it. The application runs offscreen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/NoOpMeetingRoomStateDelegate.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingMainAction.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/records/UserRecords.h"

class QWidget;

namespace paneltest {

class FakeHost : public mainframe::QVMainFrameHost {
public:
    std::shared_ptr<MeetingRoomStateAdaptor> adaptor;
    ConfDataContainerAdaptor* facade = nullptr;
    QWidget* window = nullptr;
    bool fullScreen = false;
    std::shared_ptr<RoomWndStateObj> state = std::make_shared<RoomWndStateObj>();
    std::vector<std::shared_ptr<RoomWndStateObj>> chosenStates;
    std::vector<std::shared_ptr<RoomWndStateObj>> handedStates;  // onWndStateChanged
    std::vector<std::string> sheets;
    std::vector<std::string> handed;  // "add 1002:0", "remove 1002:0", "quit", "terminate"
    mainframe::QVViewChatCtrl* chat = nullptr;
    mainframe::QVViewMeetingUserCtrl* users = nullptr;

    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() override { return adaptor; }
    ConfDataContainerAdaptor* dataContainer() override { return facade; }
    QWidget* mainWindow() override { return window; }
    bool isMainframeFullScreen() override { return fullScreen; }
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override {
        auto copy = std::make_shared<RoomWndStateObj>();
        state->copyTo(copy);
        return copy;
    }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override {
        chosenStates.push_back(s);
    }
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override { handedStates.push_back(s); }
    void sheetMsg(const std::string& msg) override { sheets.push_back(msg); }
    mainframe::QVViewChatCtrl* viewCtrl_Chat() override { return chat; }
    mainframe::QVViewMeetingUserCtrl* viewCtrl_MeetingUser() override { return users; }
    bool addUserVideo(uint64_t userID, uint64_t mediaID) override {
        handed.push_back("add " + std::to_string(userID) + ":" + std::to_string(mediaID));
        return true;
    }
    bool removeUserVideo(uint64_t userID, uint64_t mediaID) override {
        handed.push_back("remove " + std::to_string(userID) + ":" + std::to_string(mediaID));
        return true;
    }
    void quitMeetingRoom() override { handed.push_back("quit"); }
    void terminateMeetingRoom() override { handed.push_back("terminate"); }
};

// One room. Make it on the main thread of a test; it registers its host and
// unregisters it when it goes.
class PanelWorld {
public:
    PanelWorld();
    ~PanelWorld();
    PanelWorld(const PanelWorld&) = delete;
    PanelWorld& operator=(const PanelWorld&) = delete;

    // A user as the core keeps it (right 2 attender by default).
    static RoomUserInfo User(uint32_t id, const std::string& nick, uint8_t right = 2);
    // Adds or replaces the user in the room's user list.
    void put(const RoomUserInfo& user);
    void setLocal(uint32_t id);
    void remove(uint32_t id);
    // The mirror the room's events carry for that user.
    RoomUserInfoObjPtr mirror(uint32_t id);
    // The room's chat switches.
    void setRoomChat(bool chat, bool p2p, bool pub);

    // The in-room requests sent since the last call ("ChatMsg(1001,0,0,hi,font)").
    std::vector<std::string> requests();

    qvtest::CallLog log;
    bridgetest::RecordingMainProcedure* procedure = nullptr;
    bridgetest::RecordingConfConfig config;
    CConfDataContainer container;
    ConfDataContainerAdaptor facade{container};
    std::shared_ptr<NoOpMeetingRoomStateDelegate> receiver = std::make_shared<NoOpMeetingRoomStateDelegate>();
    FakeHost host;
};

}  // namespace paneltest
