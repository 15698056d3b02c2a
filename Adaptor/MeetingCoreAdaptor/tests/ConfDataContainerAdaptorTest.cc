// The data container facade and the user-list adaptor, over a container of
// their own (not started) whose configuration records what it is given; the
// start-up itself once against the real core; and the log adaptor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "framecore/framework/testing/CaptureLog.h"
#include "meetingcore/config/tests/ConfigTestSupport.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/ConfHostModules.h"
#include "meetingcore/log/DesktopLog.h"
#include "meetingcore/state/ConfStateController.h"
#include "platform/runloop/RunLoop.h"

namespace {

using bridgetest::RecordingConfConfig;
using Calls = std::vector<std::string>;

// gtest builds a new fixture for each test, so no test sees rooms, users or caches left by
// another. Swapping m_pConfConfig sends the container's configuration calls to the recorder, whose
// log and stored structures the tests then read back.
class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        // The real pointer is kept for TearDown. Members are destroyed in reverse order, so the
        // recorder goes before the container; without the restore the container's destructor would
        // run holding a pointer to a dead object.
        realConfig = container.m_pConfConfig;
        container.m_pConfConfig = &config;
    }
    void TearDown() override {
        container.m_pConfConfig = realConfig;
        // Work that a test posted to the run loop is run here, while the container, recorder and
        // facade still exist.
        platform::runloop::runUntilIdle();
    }

    RoomInfo Room(uint32_t id, const char* name, const char* node = "") {
        RoomInfo r;
        r.dwRoomID = id;
        r.strRoomName = name;
        r.strRoomNodeID = node;
        return r;
    }

    // The facade is bound to this container in its initializer, so the container has to be
    // declared before it. That order also destroys the facade first.
    CConfDataContainer container;
    IConfConfig* realConfig = nullptr;
    RecordingConfConfig config;
    ConfDataContainerAdaptor facade{container};
};

TEST_F(Facade, TheStepFollowsTheConferenceState) {
    // Steps 1 to 4 belong to login, room selection, start-up room and main room, in that order.
    // The other states listed, group room and both switches among them, fall back to 0, the same
    // step as no state.
    const std::pair<ConfStateEnum, int> table[] = {
        {ConfState_None, 0},       {static_cast<ConfStateEnum>(1), 0}, {ConfState_Login, 1},
        {ConfState_SelectRoom, 2}, {ConfState_StartupRoom, 3},         {ConfState_MainRoom, 4},
        {ConfState_GroupRoom, 0},  {ConfState_SwitchGroup, 0},         {ConfState_SwitchMain, 0},
    };
    for (const auto& [state, step] : table) {
        // The state is set directly, without walking through a login or a room entry, so the rows
        // need no particular order.
        container.m_pStateController->setCurState(state);
        EXPECT_EQ(facade.getAppStep(), step) << "state " << state;
    }
}

TEST_F(Facade, TheRoomListAndTheCurrentRoom) {
    auto a = std::make_shared<RoomInfoObj>();
    a->dwRoomID = 1001;
    a->strRoomName = "Open meeting";
    a->strRoomNodeID = "n1";
    auto b = std::make_shared<RoomInfoObj>();
    // This id is above the signed 32-bit range (4026531842). If it passed through a signed int on
    // its way into the list or back to the mirror, the comparisons below would fail.
    b->dwRoomID = 0xF0000002u;
    b->strRoomName = "Board room";
    // The null entry is skipped and leaves no gap: three pointers go in, two rooms are stored, and
    // b ends at index 1.
    facade.addRoomListInfo({a, nullptr, b});
    ASSERT_EQ(container.m_lsRoomInfo.size(), 2u);
    EXPECT_EQ(container.m_lsRoomInfo.back().strRoomName, "Board room");

    auto read = std::make_shared<RoomInfoObj>();
    EXPECT_TRUE(facade.getRoomInfo(1, read));
    EXPECT_EQ(read->dwRoomID, 0xF0000002u);
    // A marker is written into the mirror before the failing read. Index 2 is one past the last
    // room, and the marker must survive, so a caller's mirror is not cleared or half filled on
    // failure.
    read->strRoomName = "unchanged";
    EXPECT_FALSE(facade.getRoomInfo(2, read));
    EXPECT_EQ(read->strRoomName, "unchanged");

    // Adding rooms selects none of them, and -1 stands for no current room.
    EXPECT_EQ(facade.getCurrentRoomIndex(), -1);
    EXPECT_TRUE(facade.setCurrentRoomIndexByRoomID(0xF0000002u));
    EXPECT_EQ(facade.getCurrentRoomIndex(), 1);
    // An unknown id, and one beyond 32 bits whose low bits name a room,
    // change nothing.
    EXPECT_FALSE(facade.setCurrentRoomIndexByRoomID(4242));
    EXPECT_FALSE(facade.setCurrentRoomIndexByRoomID((1ull << 32) + 1001));
    // Had the id been cut to its low 32 bits, room 1001 would match and the name would now be
    // "Open meeting".
    EXPECT_EQ(container.m_CurRoomInfo.strRoomName, "Board room");

    // The application id is not an argument of the call below. It is taken from the client
    // configuration, so the recorder is given 11 to be found in the current room afterwards.
    config.client.wRoomAppID = 11;
    container.m_CurRoomInfo.strRoomNodeID = "node";
    // Unlike the selection by room id above, this call does narrow its argument: 2^32 + 1003 is
    // stored as 1003. It also needs no match in the room list, which holds no room 1003, and it
    // empties the node id.
    facade.setCurrentRoomInfo((1ull << 32) + 1003);
    EXPECT_EQ(container.m_CurRoomInfo.dwRoomID, 1003u);
    EXPECT_EQ(container.m_CurRoomInfo.wRoomAppID, 11);
    EXPECT_TRUE(container.m_CurRoomInfo.strRoomNodeID.empty());
    EXPECT_EQ(container.m_CurRoomInfo.strRoomName, "Board room");  // the rest stays
    auto current = std::make_shared<RoomInfoObj>();
    EXPECT_TRUE(facade.getCurrentRoomInfo(current));
    EXPECT_EQ(current->dwRoomID, 1003u);
    EXPECT_FALSE(facade.getCurrentRoomInfo(nullptr));
}

TEST_F(Facade, GroupRooms) {
    auto g = std::make_shared<GroupRoomInfoObj>();
    g->dwRoomID = 7;
    g->strTheme = "breakout";
    // The mirror holds its users through a shared pointer to a dictionary, which in turn holds
    // shared pointers. Both levels are created here before a field of user 1002 can be set.
    g->mapUser = std::make_shared<GroupRoomUserDict>();
    (*g->mapUser)[1002] = std::make_shared<GroupRoomUserObj>();
    (*g->mapUser)[1002]->dwUserID = 1002;
    auto h = std::make_shared<GroupRoomInfoObj>();
    h->dwRoomID = 8;
    // As with the room list, the null entry is skipped, so two group rooms are stored.
    facade.addGroupRoom({g, nullptr, h});
    ASSERT_EQ(container.GetGroupRoomList().size(), 2u);

    auto read = std::make_shared<GroupRoomInfoObj>();
    // The receiving mirror gets a dictionary of its own for the read to fill. Finding user 1002 in
    // it shows that the users are carried over along with the plain fields.
    read->mapUser = std::make_shared<GroupRoomUserDict>();
    EXPECT_TRUE(facade.getGroupRoomInfo(7, read));
    EXPECT_EQ(read->strTheme, "breakout");
    EXPECT_EQ(read->mapUser->count(1002), 1u);
    read->strTheme = "unchanged";
    // Room 9 was not added. The lookup fails and leaves the theme marker alone.
    EXPECT_FALSE(facade.getGroupRoomInfo(9, read));
    EXPECT_EQ(read->strTheme, "unchanged");

    // The window edits its mirror and hands it back. The room to change is found by the id inside
    // it, 8, and the container is then read directly to see the new address.
    h->strSrvAddr = "TCP:127.0.0.1:2000";
    facade.updateGroupRoomInfo(h);
    GroupRoomInfo updated;
    ASSERT_TRUE(container.GetGroupRoomInfo(8, updated));
    EXPECT_EQ(updated.strSrvAddr, "TCP:127.0.0.1:2000");

    // Ids are 64 bits wide at the facade and 32 in the container, so 2^32 + 7 removes room 7.
    facade.delGroupRoom({(1ull << 32) + 7});
    EXPECT_FALSE(container.GetGroupRoomInfo(7, updated));
    EXPECT_FALSE(facade.isGroupRoomMode());
    // The mode follows this container flag and not the list: room 8 is still listed while the mode
    // reads false above.
    container.m_bInGroupRoom = 1;
    EXPECT_TRUE(facade.isGroupRoomMode());
    // No room session: the core refuses both switches.
    EXPECT_FALSE(facade.readySwitchGroupRoom(8));
}

TEST_F(Facade, TheLoginCachesAreSavedByTheWindowOfTheirLogin) {
    struct Case {
        const char* name;
        BOOL unregistered;
        bool onLoginAction;
        bool saved;
    };
    // Read as a truth table, the caches are written exactly when the two flags differ. An account
    // login (0) is saved by the login window (1), and a room number login (1) by the start-up
    // window (0).
    const Case cases[] = {
        {"account login, login window", 0, true, true},
        {"account login, start-up window", 0, false, false},
        {"room number, login window", 1, true, false},
        {"room number, start-up window", 1, false, true},
    };
    for (const Case& c : cases) {
        // The recorder lives through the whole loop, so its log is emptied to make each row count
        // its own writes.
        config.log.Clear();
        auto login = std::make_shared<LoginParamObj>();
        login->bLoginWithUnRegister = c.unregistered;
        login->strLastUserName = "ann";
        // The login cache has to be filled before the save, because its bLoginWithUnRegister
        // decides which of the two save calls writes anything.
        facade.setLoginParamToCache(login);
        auto net = std::make_shared<NetworkParamObj>();
        net->dwServerPort = 2089;
        net->strProxyAddr = "proxy.example.org";
        facade.setLoginNetworkParamToCache(net);
        if (c.onLoginAction)
            facade.saveLoginInfoCacheToConfigOnLoginAction();
        else
            facade.saveLoginInfoCacheToConfigOnStartupAction();
        // The order is part of the expectation: login parameters first, then network parameters.
        const Calls saved = {"WriteLoginParam()", "WriteNetParam()"};
        EXPECT_EQ(config.log.Calls(), c.saved ? saved : Calls()) << c.name;
        // The stored values are compared just for rows that save. After the first row the recorder
        // still holds "ann" and 2089, so for a row that skips the save they would prove nothing.
        if (c.saved) {
            EXPECT_EQ(config.login.strLastUserName, "ann");
            EXPECT_EQ(config.net.dwServerPort, 2089u);
            EXPECT_EQ(config.net.strProxyAddr, "proxy.example.org");
        }
    }
    // The caches read back whole; nil leaves them as they were.
    facade.setLoginParamToCache(nullptr);
    auto back = std::make_shared<LoginParamObj>();
    facade.getLoginParamFromCache(back);
    EXPECT_EQ(back->strLastUserName, "ann");
    auto netBack = std::make_shared<NetworkParamObj>();
    facade.getNetworkParamFromCache(netBack);
    EXPECT_EQ(netBack->dwServerPort, 2089u);
}

TEST_F(Facade, SettingsAppliedToTheRoom) {
    auto video = std::make_shared<VideoParamObj>();
    video->nFrameRate = 15;
    // No camera in this room: the core refuses, the mirror is completed.
    EXPECT_FALSE(facade.applyVideoParam(video));
    // The call fills these in through the shared pointer even though it returns false, so a false
    // result does not mean that the mirror is unchanged.
    EXPECT_EQ(video->nKeyFrameInterval, 30);
    EXPECT_EQ(video->nEncoderMode, 2);
    EXPECT_EQ(video->nEncoderID, 3);
    EXPECT_EQ(video->bAutoAdjust, 1);
    EXPECT_FALSE(facade.applyVideoParam(nullptr));
    EXPECT_FALSE(facade.applyAudioParam(std::make_shared<AudioParamObj>()));  // no audio device
    EXPECT_FALSE(facade.applyAudioParam(nullptr));
    // Camera and network settings are accepted without a device or a running room. For both, a
    // null mirror is what gets refused.
    EXPECT_TRUE(facade.applyCameraParem(std::make_shared<CameraParamObj>(), 0));
    EXPECT_FALSE(facade.applyCameraParem(nullptr, 0));
    EXPECT_TRUE(facade.applyNetParam(std::make_shared<NetworkParamObj>()));
    EXPECT_FALSE(facade.applyNetParam(nullptr));
    EXPECT_FALSE(facade.startRecvVideo(1002, 1, 0));  // no media transport
    // The code is planted directly, so that the reset has something to clear.
    container.m_nErrorCode = CONF_DEVERR_VIDEO_CAPTURE;
    facade.resetErrorCode();
    EXPECT_EQ(container.m_nErrorCode, CONF_DEVERR_NONE);
}

TEST_F(Facade, WithoutAProductConfigurationNothingStarts) {
    facade.str_configFilePath = "/nonexistent/config.xml";
    EXPECT_FALSE(facade.initDataContainer());
    EXPECT_TRUE(config.log.Calls().empty());
    // Both sub-adaptors stay null after a failed start, so a window must look at the result before
    // it reaches through config or userMgr.
    EXPECT_EQ(facade.config, nullptr);
    EXPECT_EQ(facade.userMgr, nullptr);
}

// ---------------------------------------------------------------- the user list

RoomUserInfo User(uint32_t id, const char* nick, uint8_t right = 2) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick;
    u.bUserRight = right;
    return u;
}

TEST_F(Facade, TheUserListAdaptorReachesTheUserManager) {
    // The adaptor works on the container's own manager through a pointer. Changes made on either
    // side are therefore visible on the other, and the test uses both in turn.
    CUserManager& users = container.m_UserManager;
    UserMgrAdaptor adaptor(&users);
    RoomUserInfo local = User(1001, "Ann", 3);
    // The source id is set on the stored user so that the write-back further down has a value to
    // preserve.
    local.audioChannel.dwSourceID = 44;
    users.AddUser(local);
    users.SetLocalUserID(1001);
    RoomUserInfo bob = User(1002, "Bob");
    users.AddUser(bob);

    EXPECT_EQ(adaptor.getLocalUserID(), 1001u);
    auto mirror = std::make_shared<RoomUserInfoObj>();
    EXPECT_TRUE(adaptor.getLocalUser(mirror));
    EXPECT_EQ(mirror->strNickName, "Ann");
    mirror->strNickName = "unchanged";
    EXPECT_FALSE(adaptor.getUser(4242, mirror));
    EXPECT_EQ(mirror->strNickName, "unchanged");
    // User ids are narrowed as well: 2^32 + 1002 finds Bob. The mirror keeps him for the
    // comparison that follows.
    EXPECT_TRUE(adaptor.getUser((1ull << 32) + 1002, mirror));
    EXPECT_EQ(mirror->strNickName, "Bob");

    // The local user first.
    auto ann = std::make_shared<RoomUserInfoObj>();
    adaptor.getLocalUser(ann);
    // The result has the sign of a sort comparator, below zero when the first argument comes
    // first. Swapping the arguments must swap the sign, or a sort built on it would be
    // inconsistent.
    EXPECT_LT(adaptor.compareUser(ann, mirror), 0);
    EXPECT_GT(adaptor.compareUser(mirror, ann), 0);

    // A stored mirror keeps what it does not carry (the playback source).
    ann->bDataState = 2;
    EXPECT_TRUE(adaptor.modifyUser(1001, ann));
    RoomUserInfo stored;
    ASSERT_TRUE(users.GetUser(1001, stored));
    EXPECT_EQ(stored.bDataState, 2);
    EXPECT_EQ(stored.audioChannel.dwSourceID, 44u);
    // User 1001 was given data state 2 just above, and that is enough for the list to report a
    // data user.
    EXPECT_TRUE(adaptor.hasDataUser());
    EXPECT_FALSE(adaptor.modifyUser(1001, nullptr));
    EXPECT_FALSE(adaptor.modifyUser(4242, ann));

    EXPECT_EQ(adaptor.getOnlineCount(), 2u);
    EXPECT_TRUE(adaptor.modifyUserOffline(1002));
    // Going offline lowers the count but keeps the record, which is why removing 1002 afterwards
    // still succeeds.
    EXPECT_EQ(adaptor.getOnlineCount(), 1u);
    EXPECT_TRUE(adaptor.removeUser(1002));
    EXPECT_FALSE(users.GetUser(1002, stored));

    adaptor.setShowUserTree(1);
    EXPECT_EQ(adaptor.getShowUserTree(), 1);
    std::vector<std::shared_ptr<DeptNodeInfoObj>> nodes = {std::make_shared<DeptNodeInfoObj>()};
    EXPECT_TRUE(adaptor.getUserTreeNodeList(nodes));
    EXPECT_GE(nodes.size(), 1u);  // appended to what was there

    // With no manager behind it the adaptor answers false or 0 and does not follow the null
    // pointer.
    UserMgrAdaptor none(nullptr);
    EXPECT_FALSE(none.getLocalUser(mirror));
    EXPECT_EQ(none.getOnlineCount(), 0u);
    EXPECT_FALSE(none.removeUser(1));
}

// ---------------------------------------------------------------- start-up

TEST(FacadeStartup, StartsTheCoreFromTheProductConfiguration) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qvfacadeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string home = tmpl;
    // Both variables are redirected before a container exists, so paths derived from them during
    // start-up lie inside the temporary directory that is removed at the end.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
    const std::string data = home + "/Documents/";
    std::filesystem::create_directories(data);
    const std::string product = home + "/config.xml";
    conftest::WriteFile(
        product,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><ProductName>QVDesktop</ProductName>"
        "<RoomAppID>11</RoomAppID></root>\n");
    ASSERT_TRUE(InstallConfHostModules());
    {
        // The inner block ends the facade and the container before the directory with their files
        // is removed.
        CConfDataContainer container;
        ConfDataContainerAdaptor facade(container);
        facade.str_configFilePath = product;
        facade.str_localDirPath = data;
        ASSERT_TRUE(facade.initDataContainer());
        ASSERT_NE(facade.config, nullptr);
        ASSERT_NE(facade.userMgr, nullptr);
        auto client = std::make_shared<ClientConfigObj>();
        EXPECT_TRUE(facade.config->ReadClientConfig(client));
        EXPECT_EQ(client->wRoomAppID, 11);
        EXPECT_NE(g_pDesktopLog.load(), nullptr);
        facade.releaseDataContainer();
        // The global log pointer is set while the core runs and null again after the release. Code
        // that logs outside that span has to expect null.
        EXPECT_EQ(g_pDesktopLog.load(), nullptr);
        platform::runloop::runUntilIdle();
    }
    std::filesystem::remove_all(home);
}

// ---------------------------------------------------------------- the log adaptor

TEST(QVLogAdaptor, TextIsNeverUsedAsAFormat) {
    frameworktest::CaptureLog desktop(L"QVDeskTop");
    // The global now points to a local object, so it is set back to null before this function
    // returns and the object goes.
    g_pDesktopLog.store(&desktop);
    testing::internal::CaptureStderr();
    // Treated as a format, this text would read arguments that were not passed. The percent signs
    // must come out unchanged.
    QVLogAdaptor::Log("50%s done %d");
    QVLogAdaptor::LogWithFormat("room %u of %s", 1001u, "ann");
    const std::string err = testing::internal::GetCapturedStderr();
    g_pDesktopLog.store(nullptr);
    // Standard error gets a prefix naming the call, while the desktop log gets the bare text. Both
    // receive one line per call, ended by a newline.
    EXPECT_EQ(err, "QVLog:50%s done %d\nQVLogWithFormat:room 1001 of ann\n");
    EXPECT_EQ(desktop.Text(), "50%s done %d\nroom 1001 of ann\n");
}

}  // namespace
