// The data container's start-up, shutdown, sessions and room lists.
#include <gtest/gtest.h>

#include <fstream>

#include "framecore/framework/FWNetworkService.h"
#include "framecore/wnetwork/WNetFrameworkService.h"
#include "framecore/wnetwork/WNetwork.h"
#include "meetingcore/container/tests/ContainerFixture.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/vote/VoteInfo.h"

using qvtest::Cmd;
using qvtest::ContainerFixture;
using qvtest::Field;
using qvtest::Kind;
using qvtest::Script;
using Texts = std::vector<std::string>;

namespace {

// These tests call Init themselves, because its return value, the component calls it makes and its
// failures are what they check.
class ContainerStartup : public ContainerFixture {
protected:
    // Has to be set in the constructor: gtest runs SetUp after construction and before the test
    // body, so a flag set in the body would come too late.
    ContainerStartup() { initInSetUp = false; }
};

// Follows one container through Init, a repeated Init, Release and a repeated Release. The call
// log shows what reached the session manager, and the log files show the order in which things
// ended.
TEST_F(ContainerStartup, InitStartsEverythingAndReleaseStopsItWithTheLoggerBeforeTheFramework) {
    ASSERT_TRUE(container->Init(dataDir.c_str()));
    // The whole list is compared, so an extra call or a Start before Create fails as well.
    EXPECT_EQ(log.Calls(), Texts({"SessionManager.Create()", "SessionManager.Start()"}));
    ASSERT_NE(container->GetComponentFactory(), nullptr);
    ASSERT_NE(container->m_pSessionManager, nullptr);
    ASSERT_NE(container->m_pSessionMsgHandler, nullptr);
    ASSERT_NE(container->GetEventProcessorMgr(), nullptr);
    ASSERT_NE(g_pDesktopLog.load(), nullptr);
    // No network library in this program: the core runs without it.
    EXPECT_EQ(container->m_pNetwork, nullptr);
    // A second start changes nothing.
    EXPECT_TRUE(container->Init(dataDir.c_str()));
    // The log has not been cleared since the first Init, so a count of 1 means the second one
    // created nothing.
    EXPECT_EQ(log.Count("SessionManager.Create()"), 1u);

    // Cleared so that the next comparison sees the calls of the shutdown alone.
    log.Clear();
    container->Release();
    EXPECT_EQ(log.Calls(), Texts({"SessionManager.Stop()", "SessionManager.Destroy()"}));
    EXPECT_EQ(container->m_pSessionManager, nullptr);
    EXPECT_EQ(container->GetComponentFactory(), nullptr);
    // The pointer is global and outlives the container, so Release has to reset it; otherwise
    // later log calls would still find the old logger.
    EXPECT_EQ(g_pDesktopLog.load(), nullptr);

    // The core's logger wrote its own file, named and laid out by the log
    // centre; the exit room lines came before the logger went.
    const std::string lines = DesktopLogFiles();
    // 80004002 is E_NOINTERFACE: the framework had no network interface to give. Init logs this
    // and still succeeds, with m_pNetwork left null.
    EXPECT_NE(lines.find("QVDeskTop  :  QueryInterface IID_IWNetwork failed,hr = 80004002.\r\n"),
              std::string::npos)
        << lines;
    const size_t start = lines.find("QVDeskTop  :  Start to exit room.\r\n");
    const size_t end = lines.find("QVDeskTop  :  Finished to exit room.\r\n");
    EXPECT_NE(start, std::string::npos) << lines;
    EXPECT_NE(end, std::string::npos) << lines;
    // The two checks for npos are needed beside this one: npos is the largest size_t, so a missing
    // "Finished" line alone would still compare as later than the start.
    EXPECT_LT(start, end);

    // A second release frees nothing twice.
    log.Clear();
    container->Release();
    EXPECT_TRUE(log.Calls().empty());
}

// With the network library's own service in the framework, the proxy
// setting reaches the library itself: it answers what was configured.
TEST_F(ContainerStartup, TheProxySettingReachesTheNetworkLibrary) {
    // The installed service belongs to the whole process. A destructor removes it even when an
    // ASSERT leaves the test early, so later tests find the framework without a network service
    // again.
    struct Uninstall {
        ~Uninstall() { FWSetNetworkService(nullptr); }
    } uninstall;
    // Must come before Init, which fetches the network interface once while starting; without the
    // service m_pNetwork stays null, as the test above shows.
    ASSERT_EQ(WNET_InstallFrameworkService(), S_OK);
    ASSERT_TRUE(container->Init(dataDir.c_str()));
    ASSERT_NE(container->m_pNetwork, nullptr);

    WNET_PROXY proxy{WNET_PROXY_SOCKS5, "127.0.0.1", 1080, "proxy-user", "proxy-secret"};
    EXPECT_TRUE(container->ApplyProxy(proxy));
    WNET_PROXY now{};
    // Reads the setting back from the library's own API and not from the container, so a value
    // merely stored in the container would not pass.
    ASSERT_EQ(WNET_GetProxy(&now), 0);
    EXPECT_EQ(now.dwType, WNET_PROXY_SOCKS5);
    EXPECT_STREQ(now.szProxyHost, "127.0.0.1");
    EXPECT_EQ(now.wProxyPort, 1080);
    EXPECT_STREQ(now.szUserName, "proxy-user");
    EXPECT_STREQ(now.szPassword, "proxy-secret");

    // No proxy: connections go direct again.
    WNET_PROXY none{WNET_PROXY_NONE, {}, 0, {}, {}};
    EXPECT_TRUE(container->ApplyProxy(none));
    ASSERT_EQ(WNET_GetProxy(&now), 0);
    // The struct still held the SOCKS5 values from the first read, so this type can only come from
    // the second one.
    EXPECT_EQ(now.dwType, WNET_PROXY_NONE);

    // Released before the files are searched, so that lines written during shutdown are covered
    // too.
    container->Release();
    EXPECT_EQ(container->m_pNetwork, nullptr);
    // Neither the core's log nor the network library's holds the password.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        // The recursive walk also yields directories, which have no text to read.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        // Copying an empty file sets the fail bit on the string stream, but str() is still empty,
        // so such a file passes the search.
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("proxy-secret"), std::string::npos) << entry.path();
    }
}

// Each case breaks one step of the session manager's start: in the first the component cannot be
// created (80004005 is E_FAIL), in the second it exists but its Start fails. Init must return
// false and log the line of that step.
TEST_F(ContainerStartup, InitReportsAMissingOrFailingSessionManager) {
    struct Case {
        const char* what;
        bool absent;
        HRESULT start;
        const char* line;
    } cases[] = {
        {"no session manager module", true, S_OK,
         "CreateComponent CLSID_SessionManager2 failed,hr = 80004005."},
        {"its start fails", false, E_FAIL, "Start session manager failed."},
    };
    for (const Case& c : cases) {
        if (c.absent) Script().absent = {Kind::SessionManager};
        Script().sessionStart = c.start;
        // Each case gets a new container that has never been started. The fixture does not prepare
        // this one, so its configuration path is set here before Init.
        auto other = std::make_unique<CConfDataContainer>();
        other->m_pConfConfig->SetConfigPath(configXml.c_str(), dataDir.c_str());
        EXPECT_FALSE(other->Init(dataDir.c_str())) << c.what;
        // Release must also cope with a container whose Init stopped halfway, with or without a
        // session manager.
        other->Release();
        // The two cases expect different lines, so output left by the first cannot satisfy the
        // second.
        EXPECT_NE(DesktopLogFiles().find(c.line), std::string::npos) << c.what;
        // The script outlasts the iteration. If the module stayed absent, the second case would
        // fail at creation and never reach the start it wants to see fail.
        Script().absent.clear();
        Script().sessionStart = S_OK;
    }
}

// Leaves initInSetUp as the fixture sets it; the tests use the container's session objects without
// calling Init.
class ContainerSessions : public ContainerFixture {};

// With no session open there is nobody to log out from, so nothing may be sent or closed, yet the
// users and group rooms must still be emptied.
TEST_F(ContainerSessions, ExitRoomWithNothingOpenOnlyClears) {
    RoomUserInfo user;
    user.dwUserID = 5;
    container->m_UserManager.AddUser(user);
    container->AddGroupRoom({GroupRoomInfo{}});
    container->ExitRoom();
    EXPECT_TRUE(Sessions().SentData().empty());
    EXPECT_TRUE(Sessions().Closed().empty());
    EXPECT_EQ(container->m_UserManager.GetUserCount(), 0u);
    EXPECT_TRUE(container->GetGroupRoomList().empty());
}

// Plays a switch from the main room into a group room and then a full exit. During the switch the
// container must put aside the main room's session and values, because the exit logs out of both
// rooms.
TEST_F(ContainerSessions, ExitRoomLogsOutOfTheFrontServerAndBothRoomsOfAGroupRoom) {
    WBASE_NOTIFY notify{};
    container->m_pSessionMsgHandler->GetSessionNotify(notify);
    const uint16_t front = Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
    const uint16_t main = Sessions().CreateSession("TCP:127.0.0.1:2000", SESSIONTYPE_RELIABLE, 11, &notify);
    // The ids are filled in by hand in place of a login; the container reaches its sessions
    // through them.
    container->m_wLoginSessionID = front;
    container->m_wMainSessionID = main;
    // The switch overwrites m_CurRoomInfo, so these values must be kept elsewhere to turn up again
    // in the main room's logout.
    container->m_CurRoomInfo.dwRoomID = 1001;
    container->m_CurRoomInfo.dwRoomUserID = 42;
    container->m_CurRoomInfo.strRoomNodeID = "rn";
    container->m_CurRoomInfo.strRoomSrvNodeID = "main-srv";
    RoomUserInfo self;
    self.dwUserID = 42;
    container->m_UserManager.SetLocalUserID(42);
    container->m_UserManager.AddUser(self);
    GroupRoomInfo group;
    group.dwRoomID = 7;
    group.strTheme = "Breakout";
    group.strRoomSrvNodeID = "group-srv";
    group.strSrvAddr = "TCP:127.0.0.1:3000";
    group.strToken = "gt";
    container->AddGroupRoom({group});

    ASSERT_TRUE(container->ReadySwitchGroupRoom(7));
    // The group room is current: one service, the group's address.
    ASSERT_EQ(container->m_CurRoomInfo.lsService.size(), 1u);
    EXPECT_EQ(container->m_CurRoomInfo.lsService.front().strSrvAddr, "TCP:127.0.0.1:3000");
    EXPECT_EQ(container->m_CurRoomInfo.dwRoomID, 7u);
    EXPECT_EQ(container->m_CurRoomInfo.strRoomName, "Breakout");
    // 0 means that the group room has no session yet. The caller opens one to the group's address
    // and stores its id, as the test does below.
    EXPECT_EQ(container->m_wMainSessionID, 0);
    EXPECT_FALSE(container->ReadySwitchGroupRoom(7)) << "already in a group room";
    // The front session was left; the main room's session stays open.
    EXPECT_EQ(SentOn(front), Texts({"30008", "30010"}));
    EXPECT_EQ(SentOn(main), Texts({"6509"}));
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({front}));

    const uint16_t groupSession =
        Sessions().CreateSession("TCP:127.0.0.1:3000", SESSIONTYPE_RELIABLE, 11, &notify);
    container->m_wMainSessionID = groupSession;
    container->ExitRoom();
    // One room logout on each room's session, with that room's values.
    ASSERT_EQ(SentOn(groupSession), Texts({"6505"}));
    // The record of sent messages is not cleared after the switch, so its 6509 still stands before
    // the logout.
    EXPECT_EQ(SentOn(main), Texts({"6509", "6505"}));
    // The last logout carries 1001, the main room, so the group room is left first. The order of
    // closing below agrees: front during the switch, then group, then main.
    EXPECT_EQ(LastSent(6505).Value("RoomID"), "1001");
    auto sent = Sent();
    for (const auto& c : sent) {
        if (c.id != 6505) continue;
        // Pairs each logout with its session: group-srv and 7 on the group session, main-srv and
        // 1001 on the main one. A logout built from the current room for both sessions would fail
        // here.
        EXPECT_EQ(c.Value("RoomSrvNodeID"), c.session == main ? "main-srv" : "group-srv");
        EXPECT_EQ(c.Value("RoomID"), c.session == main ? "1001" : "7");
    }
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({front, groupSession, main}));
    EXPECT_EQ(container->m_bInGroupRoom, 0);
    EXPECT_TRUE(container->GetGroupRoomList().empty());
}

TEST_F(ContainerSessions, PreferredAddressFollowsTheLoginSessionOnlyWhenOneIsOpen) {
    NetworkParam net;
    net.bPreferLoginIP = 1;
    // Without a login session the call still succeeds; it just leaves the session manager alone.
    EXPECT_TRUE(container->ApplyNetParam(net));
    EXPECT_TRUE(Calls({"SessionManager.SetPreferAddr"}).empty()) << "no login session: unchanged";
    WBASE_NOTIFY notify{};
    container->m_pSessionMsgHandler->GetSessionNotify(notify);
    container->m_wLoginSessionID =
        Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
    EXPECT_TRUE(container->ApplyNetParam(net));
    net.bPreferLoginIP = 0;
    EXPECT_TRUE(container->ApplyNetParam(net));
    // Two entries for three ApplyNetParam calls: the first was made without a session and added
    // none. Both settings of the flag pass 0 here.
    EXPECT_EQ(Calls({"SessionManager.SetPreferAddr"}),
              Texts({"SessionManager.SetPreferAddr(0)", "SessionManager.SetPreferAddr(0)"}));
    container->CloseLoginSession();
    container->CloseLoginSession();
    EXPECT_EQ(Sessions().Closed().size(), 1u) << "a closed id is 0 and closes nothing";
}

TEST_F(ContainerSessions, RoomListLookups) {
    auto room = [](uint32_t id, const char* node) {
        RoomInfo r;
        r.dwRoomID = id;
        r.strRoomNodeID = node;
        return r;
    };
    // Id 2 occurs twice with different nodes, so a lookup by id alone would answer 1 for (2, "b")
    // where 2 is right.
    std::list<RoomInfo> rooms{room(1, "a"), room(2, "a"), room(2, "b"), room(3, "")};
    container->AddRoomListInfo(rooms);
    struct Case {
        uint32_t id;
        const char* node;
        // The position in the list, counted from 0, or -1 when no room matches both id and node.
        // (3, "a") gives -1 although id 3 exists, because its node is empty.
        int index;
    } cases[] = {{2, "b", 2}, {2, "a", 1}, {3, "", 3}, {3, "a", -1}, {9, "a", -1}};
    for (const Case& c : cases) {
        container->m_CurRoomInfo = room(c.id, c.node);
        EXPECT_EQ(container->GetCurrentRoomIndex(), c.index) << c.id << c.node;
    }
    RoomInfo out;
    EXPECT_FALSE(container->GetRoomInfo(-1, out));
    // Four rooms have the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_FALSE(container->GetRoomInfo(4, out));
    EXPECT_FALSE(container->SetCurrentRoomIndex(4));
    ASSERT_TRUE(container->SetCurrentRoomIndex(2));
    // The loop left (9, "a") as the current room, so this match can only come from
    // SetCurrentRoomIndex.
    EXPECT_EQ(container->m_CurRoomInfo, room(2, "b"));
}

TEST_F(ContainerSessions, GroupRoomBookkeeping) {
    auto group = [](uint32_t id, const char* theme) {
        GroupRoomInfo g;
        g.dwRoomID = id;
        g.strTheme = theme;
        return g;
    };
    // Id 1 is given twice on purpose; the deletion below must leave no entry with that id.
    container->AddGroupRoom({group(1, "one"), group(2, "two"), group(1, "again")});
    GroupRoomInfo update = group(2, "ignored");
    update.strSrvAddr = "TCP:1.2.3.4:5";
    update.strRoomSrvNodeID = "srv";
    update.strToken = "tok";
    container->UpdateGroupRoomInfo(update);
    GroupRoomInfo g;
    ASSERT_TRUE(container->GetGroupRoomInfo(2, g));
    EXPECT_EQ(g.strTheme, "two") << "only the server, node and token change";
    EXPECT_EQ(g.strSrvAddr, "TCP:1.2.3.4:5");
    EXPECT_EQ(g.strToken, "tok");
    // An update for an unknown id adds the group as a whole, theme included, unlike the update of
    // group 2.
    container->UpdateGroupRoomInfo(group(9, "new"));
    ASSERT_TRUE(container->GetGroupRoomInfo(9, g));
    EXPECT_EQ(g.strTheme, "new");

    std::list<uint32_t> ids{1, 1};
    container->DelGroupRoom(ids);
    EXPECT_FALSE(container->GetGroupRoomInfo(1, g));
    // Groups 2 and 9 remain. The repeated 1 in the list of ids does no harm.
    EXPECT_EQ(container->GetGroupRoomList().size(), 2u);

    // No room session, unknown group, or a group without its server: refused.
    EXPECT_FALSE(container->ReadySwitchGroupRoom(2));
    // Any id other than 0 counts as a room session here, so the next two refusals are due to the
    // groups: 5 is not in the list and 9 has no server address.
    container->m_wMainSessionID = 99;
    EXPECT_FALSE(container->ReadySwitchGroupRoom(5));
    EXPECT_FALSE(container->ReadySwitchGroupRoom(9));
    container->m_wMainSessionID = 0;
    EXPECT_FALSE(container->ReadySwitchMainRoom());
    EXPECT_FALSE(container->SwitchGroupRoom(nullptr));
    EXPECT_TRUE(container->SwitchMainRoom(nullptr));
    // A refused switch must not have sent part of its messages.
    EXPECT_TRUE(Sessions().SentData().empty());
}

// The vote window writes the result report while in the room: the voters'
// names come from the room's users, whom the container keeps.
TEST_F(ContainerSessions, VoteResultReportNamesTheRoomsUsers) {
    // Only 7 and 8 become users of the room; voter 9 below has no entry to take a name from.
    for (auto [id, nick] : {std::pair<uint32_t, const char*>{7, "Bea"}, {8, "Cy"}}) {
        RoomUserInfo user;
        user.dwUserID = id;
        user.strNickName = nick;
        container->m_UserManager.AddUser(user);
    }
    CVoteInfo vote;
    vote.m_strName = "Lunch";
    vote.m_bRememName = 1;
    VoteItem item;
    item.strContent = "Where?";
    item.lsOption.resize(2);
    item.lsOption[0].strText = "Pizza";
    item.lsOption[1].strText = "Sushi";
    vote.m_vecItem.push_back(item);
    // The braces hold the item's index and the chosen options: 7 takes Sushi, 8 takes both, 9
    // takes Pizza. Each option gets 2 of 4 votes, hence 50%; the share is of votes cast, not of
    // the three voters.
    vote.AddVoteResult(7, 0, {VoteItemResult{0, {1}}});
    vote.AddVoteResult(8, 0, {VoteItemResult{0, {0, 1}}});
    vote.AddVoteResult(9, 0, {VoteItemResult{0, {0}}});  // left the room since
    const std::string path = dataDir + "result.xml";
    ASSERT_TRUE(vote.SaveResult(path.c_str()));
    std::ifstream in(path);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pizza counts the votes of 8 and 9 but lists Cy alone, since 9 has no name in the room.
    EXPECT_NE(xml.find("<Option>Pizza</Option>\n        <OptionItem>\n            <Result>2(50%)</Result>\n"
                       "            <VoteUser>Cy</VoteUser>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Result>2(50%)</Result>\n            <VoteUser>Bea, Cy</VoteUser>"),
              std::string::npos)
        << xml;
}

TEST_F(ContainerSessions, ConfigurationAndProtocolLinesGoToTheCoresLogger) {
    ASSERT_NE(g_pDesktopLog.load(), nullptr);
    // The logger adds the source prefix and turns the final \n into \r\n, which is why the text
    // searched for below differs from this format.
    confcfg::DesktopLog("configuration line %d.\n", 1);
    // A write on a session nobody opened is logged by the writer.
    container->m_ConfMsgProcessor.SetSessionID(777);
    container->m_ConfMsgProcessor.WriteFrontUserLogoutReq();
    const std::string lines = DesktopLogFiles();
    EXPECT_NE(lines.find("QVDeskTop  :  configuration line 1.\r\n"), std::string::npos) << lines;
    // Looks only for the message number, so the wording of the line may change.
    EXPECT_NE(lines.find("30010"), std::string::npos) << lines;
}

}  // namespace
