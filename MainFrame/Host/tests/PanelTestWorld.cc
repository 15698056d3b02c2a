/*
 * Builds a room for panel tests: a container with its own users and switches, an adaptor started
 * over it, and a fake host through which panels reach both. What the panels send ends up in one
 * log, which requests() filters and empties.
 */
#include "MainFrame/Host/tests/PanelTestWorld.h"

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/state/ConfStateController.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/testing/UiTesting.h"

namespace paneltest {

PanelWorld::PanelWorld() {
    platform::ui::testing::ensureApplication();
    ConfProcedureFactory f;
    // Set before the room starts, so a main procedure made from then on is the recording one. The
    // pointer is also kept for tests to reach.
    f.CreateConfMainAction = [this]() { return procedure = new bridgetest::RecordingMainProcedure(log); };
    container.m_pStateController->SetProcedureFactory(f);
    facade.userMgr = std::make_shared<UserMgrAdaptor>(&container.m_UserManager);
    facade.config = std::make_shared<ConfConfigAdaptor>(&config);
    // Chat on, audio and video on, in the room and in the product.
    config.client.config.bEnableAudio = 1;
    config.client.config.bEnableVideo = 1;
    config.client.config.bEnableChat = 1;
    setRoomChat(true, true, true);
    host.adaptor = std::make_shared<MeetingRoomStateAdaptor>(receiver, &container);
    host.adaptor->startMeetingRoom();
    host.facade = &facade;
    mainframe::QVMainFrameHost::setInstance(&host);
    // Throws away what the setup itself logged, so a test's first requests() holds only its own.
    requests();
}

// The host is unregistered and the adaptor released first. The loop then runs dry while the
// container, the facade and the log still exist for tasks that were queued.
PanelWorld::~PanelWorld() {
    mainframe::QVMainFrameHost::clearInstance(&host);
    host.adaptor.reset();
    platform::runloop::runUntilIdle();
}

RoomUserInfo PanelWorld::User(uint32_t id, const std::string& nick, uint8_t right) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick;
    u.strUserName = nick;
    u.bUserRight = right;
    u.bEnableChat = 1;
    return u;
}

void PanelWorld::put(const RoomUserInfo& user) {
    RoomUserInfo copy = user;
    RoomUserInfo old;
    if (container.m_UserManager.GetUser(user.dwUserID, old))
        container.m_UserManager.ModifyUser(user.dwUserID, copy);
    else
        container.m_UserManager.AddUser(copy);
}

void PanelWorld::setLocal(uint32_t id) {
    container.m_UserManager.SetLocalUserID(id);
}

void PanelWorld::remove(uint32_t id) {
    container.m_UserManager.RemoveUser(id);
}

// The lookup's result is not checked, so a test that needs the user's data must put() the user
// first.
RoomUserInfoObjPtr PanelWorld::mirror(uint32_t id) {
    auto m = std::make_shared<RoomUserInfoObj>();
    facade.userMgr->getUser(id, m);
    return m;
}

void PanelWorld::setRoomChat(bool chat, bool p2p, bool pub) {
    container.m_CurRoomInfo.bEnableChat = chat;
    container.m_CurRoomInfo.bEnableP2PChat = p2p;
    container.m_CurRoomInfo.bEnablePubChat = pub;
}

std::vector<std::string> PanelWorld::requests() {
    std::vector<std::string> out;
    // rfind with position 0 tests for a prefix: entries beginning with "Main." are left out, and
    // the clearing below drops them too.
    for (const auto& c : log.Calls())
        if (c.rfind("Main.", 0) != 0) out.push_back(c);
    log.Clear();
    return out;
}

}  // namespace paneltest
