/*
 * Checks the user manager through its public interface: display order, list filters, search, name
 * formatting, data user and chair bookkeeping, lookups and tree levels. Each test builds its own
 * manager and fills it with records from the user helper, so no state passes between tests.
 * Expected lists are given as ids, which ids extracts from the returned copies. The name order is
 * also compared with the system's sort command, and that test is skipped when the command cannot
 * be run.
 */
#include "meetingcore/room/UserManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The defaults give an online user with no seat, level or right, so a test spells out only the
// fields it is about. An empty nick is replaced, so user(2) is named "u2"; a test that needs an
// empty name has to set it afterwards.
RoomUserInfo user(uint32_t id, const std::string& nick = "", uint8_t state = 0, int32_t seat = 0,
                  uint8_t level = 0, uint8_t right = 0) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick.empty() ? "u" + std::to_string(id) : nick;
    u.strUserName = "login" + std::to_string(id);
    u.bUserState = state;
    u.nSeatList = seat;
    u.bUserLevel = level;
    u.bUserRight = right;
    return u;
}

std::vector<uint32_t> ids(const std::vector<RoomUserInfo>& users) {
    std::vector<uint32_t> out;
    for (const RoomUserInfo& u : users) out.push_back(u.dwUserID);
    return out;
}

// strcmp promises only the sign of its result, not its size, so results are reduced to -1, 0 or 1
// before they are compared.
int sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Sorts lines with the C library's byte order, as `LC_ALL=C sort` does;
// false when sort cannot be run.
bool cSort(const std::vector<std::string>& lines, std::vector<std::string>* out) {
    // Has to be a writable array, because mkstemp replaces the X characters in place with the name
    // it creates.
    char path[] = "/tmp/qv-sort-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // A short write counts as a failure, since sorting part of the lines would give a wrong
    // expectation.
    bool wrote = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    FILE* p = wrote ? popen(("LC_ALL=C sort " + std::string(path)).c_str(), "r") : nullptr;
    out->clear();
    if (p) {
        // A line longer than 255 characters would arrive in pieces and raise the count checked at
        // the end; the names used here are far shorter.
        char buf[256];
        while (fgets(buf, sizeof(buf), p)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            out->push_back(line);
        }
        pclose(p);
    }
    unlink(path);
    // The count also reports failure: when the write or popen failed, out is empty and does not
    // match a non-empty input.
    return out->size() == lines.size();
}

}  // namespace

TEST(UserOrder, DisplayOrderRules) {
    constexpr uint32_t kLocal = 1;
    struct Case {
        const char* name;
        RoomUserInfo a;
        RoomUserInfo b;
        int expected;
    } const cases[] = {
        {"local user first even offline", user(1, "z", 1), user(2, "a"), -1},
        {"local user first from the right", user(2, "a"), user(1, "z", 1), 1},
        {"online before offline whatever the seat", user(2, "a", 0, 0), user(3, "a", 1, 1), -1},
        {"offline after online", user(3, "a", 1, 1), user(2, "a", 0, 0), 1},
        {"a seat before none", user(2, "z", 0, 3), user(3, "a", 0, 0), -1},
        {"none after a seat", user(3, "a", 0, 0), user(2, "z", 0, 3), 1},
        {"seats ascending", user(2, "z", 0, 2), user(3, "a", 0, 5), -1},
        {"negative seat is a signed number", user(2, "z", 0, -2), user(3, "a", 0, 5), -1},
        {"higher level first", user(2, "z", 0, 0, 2), user(3, "a", 0, 0, 1), -1},
        {"higher right first", user(2, "z", 0, 0, 1, 3), user(3, "a", 0, 0, 1, 2), -1},
        {"then the display name's bytes", user(2, "Bob"), user(3, "alice"), -1},
        {"equal", user(2, "same"), user(3, "same"), 0},
    };
    // Several rules appear with both argument orders, so that a comparison that ignores which side
    // a value is on would be caught.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(CUserManager::compareuser(c.a, c.b, kLocal)), c.expected);
    }
}

TEST(UserOrder, SortsIntoDisplayOrder) {
    CUserManager m;
    m.SetLocalUserID(9);
    std::vector<RoomUserInfo> users = {
        user(1, "carol", 1, 1),       // offline
        user(2, "dave", 0, 0, 1),     // level 1
        user(3, "erin", 0, 4),        // seat 4
        user(4, "frank", 0, -1),      // seat -1
        user(5, "gina", 0, 0, 1, 3),  // level 1, chair
        user(6, "Hal", 0, 0),         // nothing
        user(7, "abe", 0, 0),         // nothing
        user(9, "zed", 1, 0),         // local, offline
    };
    // The fixed seed makes a run repeatable. The expected order does not depend on the shuffle,
    // because no two of these users compare equal.
    std::shuffle(users.begin(), users.end(), std::mt19937(3));
    m.SortUserList(users);
    // User 9 leads as the local user although offline. Seats -1 and 4 follow, then the two users
    // of level 1 with right 3 ahead of 0. "Hal" precedes "abe" because capitals have lower byte
    // values, and user 1 is last for being offline despite its seat.
    EXPECT_EQ(ids(users), (std::vector<uint32_t>{9, 4, 3, 5, 2, 6, 7, 1}));
}

TEST(UserOrder, NamesFollowTheCLibraryByteOrder) {
    std::vector<std::string> names = {"bob", "Bob", "álvaro", "alvaro", "Zoe", "_x", "10", "9", "ärger", "b"};
    std::vector<std::string> expected;
    if (!cSort(names, &expected)) GTEST_SKIP() << "sort is not available";
    std::vector<RoomUserInfo> users;
    // Ids start at 10 so that none equals the manager's initial local id 0, which would put that
    // user first whatever its name.
    for (size_t i = 0; i < names.size(); ++i) users.push_back(user(static_cast<uint32_t>(i + 10), names[i]));
    CUserManager m;
    m.SortUserList(users);
    std::vector<std::string> got;
    for (const RoomUserInfo& u : users) got.push_back(u.strNickName);
    EXPECT_EQ(got, expected);
}

TEST(UserOrder, SortingTheLocalUserTwiceOrManyEqualUsersIsSafe) {
    CUserManager m;
    m.SetLocalUserID(1);
    // std::sort may run past the ends of the range when a comparator puts an element before
    // itself. A hundred copies of the local user make it compare equal local records, and a
    // hundred equal others do the same for the ordinary path.
    std::vector<RoomUserInfo> users(100, user(1, "me"));
    for (uint32_t i = 0; i < 100; ++i) users.push_back(user(2, "same"));
    m.SortUserList(users);
    EXPECT_EQ(users.size(), 200u);
    EXPECT_EQ(users.front().dwUserID, 1u);
    EXPECT_EQ(users.back().dwUserID, 2u);
}

TEST(UserOrder, CompareByIdNeedsBothUsers) {
    CUserManager m;
    RoomUserInfo a = user(2, "a");
    RoomUserInfo b = user(3, "b");
    m.AddUser(a);
    m.AddUser(b);
    EXPECT_LT(m.CompareUser(2, 3), 0);
    EXPECT_GT(m.CompareUser(3, 2), 0);
    // The exact values can be checked here because a missing id returns a constant instead of a
    // strcmp result.
    EXPECT_EQ(m.CompareUser(7, 2), -1);
    EXPECT_EQ(m.CompareUser(2, 7), 1);
    EXPECT_EQ(m.CompareUser(7, 8), -1);
}

TEST(UserFilter, FlagsChooseOfflineGroupAndLocalUsers) {
    CUserManager m;
    m.SetLocalUserID(1);
    RoomUserInfo local = user(1, "me");
    RoomUserInfo online = user(2, "on");
    RoomUserInfo offline = user(3, "off", 1);
    RoomUserInfo grouped = user(4, "grp");
    grouped.bGroupState = 2;
    RoomUserInfo chair = user(5, "chair", 0, 0, 0, 3);
    for (RoomUserInfo* u : {&local, &online, &offline, &grouped, &chair}) m.AddUser(*u);

    // User 5 leads the others through its right 3, "grp" sorts before "on", and the offline user 3
    // comes last. Each single flag therefore adds exactly one id to the base list of 5 and 2.
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> expected;
    } const cases[] = {
        {0, {5, 2}},
        {USERLIST_WITH_OFFLINE, {5, 2, 3}},
        {USERLIST_WITH_GROUP, {5, 4, 2}},
        {USERLIST_WITH_LOCAL, {1, 5, 2}},
        {USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP | USERLIST_WITH_LOCAL, {1, 5, 4, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<RoomUserInfo> got;
        m.GetUserList(got, c.flags);
        EXPECT_EQ(ids(got), c.expected);
    }
    std::vector<RoomUserInfo> chairs;
    m.GetUserRightList(chairs, 3, 7);
    EXPECT_EQ(ids(chairs), (std::vector<uint32_t>{5}));
    std::vector<RoomUserInfo> anyRight;
    // Right 0 means no restriction, so the result equals that of GetUserList with the same flags.
    m.GetUserRightList(anyRight, 0, 0);
    EXPECT_EQ(ids(anyRight), (std::vector<uint32_t>{5, 2}));
    // The list is appended to and then sorted as a whole.
    std::vector<RoomUserInfo> appended = {user(1, "me")};
    // Flags 0 leave out the local user, so id 1 in the result can only be the entry that was there
    // before the call.
    m.GetUserList(appended, 0);
    EXPECT_EQ(ids(appended), (std::vector<uint32_t>{1, 5, 2}));

    EXPECT_EQ(m.GetUserCount(), 5u);
    // The local and the grouped user count as online; only user 3 does not.
    EXPECT_EQ(m.GetOnlineUserCount(), 4u);
}

TEST(UserSearch, FindsOnlineNonListenersByDisplayName) {
    CUserManager m;
    RoomUserInfo a = user(5, "Anna Smith");
    RoomUserInfo b = user(2, "Smithers");
    RoomUserInfo listener = user(3, "Smith listener", 0, 0, 0, 1);
    RoomUserInfo away = user(4, "Smith away", 1);
    for (RoomUserInfo* u : {&a, &b, &listener, &away}) m.AddUser(*u);
    std::vector<RoomUserInfo> found;
    m.SearchUser("Smith", found);
    // The order is by id: for display "Anna Smith" would precede "Smithers", yet 2 comes before 5.
    EXPECT_EQ(ids(found), (std::vector<uint32_t>{2, 5}));
    found.clear();
    m.SearchUser(nullptr, found);
    EXPECT_TRUE(found.empty());
}

TEST(UserNames, LastSlashBecomesABlank) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"ab/cd", "ab cd"}, {"a/b/c", "a/b c"}, {"abc/", "abc/"}, {"x/y", "x y"},
        {"", ""},           {"/", "/"},         {"/a", " a"},     {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        CUserManager m;
        RoomUserInfo u = user(2, "");
        // Set directly because the helper would turn an empty nick into "u2" and the empty case
        // would not be tested.
        u.strNickName = c.in;
        m.AddUser(u);
        EXPECT_EQ(u.strNickName, c.out) << "the caller's record";
        RoomUserInfo stored;
        ASSERT_TRUE(m.GetUser(2, stored));
        EXPECT_EQ(stored.strNickName, c.out);
        RoomUserInfo changed = user(2, "");
        changed.strNickName = c.in;
        ASSERT_TRUE(m.ModifyUser(2, changed));
        EXPECT_EQ(changed.strNickName, c.out);
    }
}

TEST(UserBookkeeping, DataUserAndChair) {
    CUserManager m;
    RoomUserInfo presenter = user(2, "p");
    // Data state 2 is the one that makes a user the data user.
    presenter.bDataState = 2;
    m.AddUser(presenter);
    EXPECT_TRUE(m.HasDataUser());
    RoomUserInfo got;
    ASSERT_TRUE(m.GetDataUser(got));
    EXPECT_EQ(got.dwUserID, 2u);

    // Adding an id again keeps the stored record but still takes its states.
    RoomUserInfo again = user(3, "first");
    m.AddUser(again);
    // Brings a new name, the chair's right and the data state under an existing id, so what is
    // kept and what is taken can be told apart.
    RoomUserInfo second = user(3, "second", 0, 0, 0, 3);
    second.bDataState = 2;
    m.AddUser(second);
    ASSERT_TRUE(m.GetUser(3, got));
    EXPECT_EQ(got.strNickName, "first");
    EXPECT_EQ(m.GetChairUserID(), 3u);
    ASSERT_TRUE(m.GetDataUser(got));
    EXPECT_EQ(got.dwUserID, 3u);

    // The data user gives it up.
    RoomUserInfo dropped = user(3, "first");
    ASSERT_TRUE(m.ModifyUser(3, dropped));
    EXPECT_FALSE(m.HasDataUser());
    EXPECT_FALSE(m.ModifyUser(99, dropped));

    RoomUserInfo takes = user(2, "p");
    takes.bDataState = 2;
    ASSERT_TRUE(m.ModifyUser(2, takes));
    EXPECT_TRUE(m.HasDataUser());
    m.UserOffline(2);
    EXPECT_FALSE(m.HasDataUser());
    ASSERT_TRUE(m.GetUser(2, got));
    EXPECT_EQ(got.bUserState, 1);
    EXPECT_EQ(got.bDataState, 0);

    // UserOffline has just cleared the data user, so user 2 takes the role again to give
    // RemoveUser something to clear.
    ASSERT_TRUE(m.ModifyUser(2, takes));
    m.RemoveUser(2);
    EXPECT_FALSE(m.HasDataUser());
    EXPECT_FALSE(m.GetDataUser(got));

    m.SetLocalUserID(3);
    m.Clear();
    EXPECT_EQ(m.GetUserCount(), 0u);
    EXPECT_EQ(m.GetLocalUserID(), 0u);
    EXPECT_EQ(m.GetChairUserID(), 3u) << "Clear leaves the chair";
}

TEST(UserBookkeeping, OfflineClearsStates) {
    CUserManager m;
    RoomUserInfo u = user(2, "x");
    u.bVNCState = 1;
    u.bGroupState = 2;
    u.bWBMarkState = 1;
    u.audioChannel.bState = 2;
    // The right is no live state and has to survive going offline, unlike the four fields set
    // above.
    u.bUserRight = 2;
    m.AddUser(u);
    m.UserOffline(2);
    // An id that is not in the room is ignored.
    m.UserOffline(77);
    RoomUserInfo got;
    ASSERT_TRUE(m.GetUser(2, got));
    EXPECT_EQ(got.bUserState, 1);
    EXPECT_EQ(got.bVNCState, 0);
    EXPECT_EQ(got.bGroupState, 0);
    EXPECT_EQ(got.bWBMarkState, 0);
    EXPECT_EQ(got.audioChannel.bState, 0);
    EXPECT_EQ(got.bUserRight, 2);
}

TEST(UserLookup, ByLoginNameAndLocalUser) {
    CUserManager m;
    RoomUserInfo a = user(7, "A");
    a.strUserName = "shared";
    RoomUserInfo b = user(3, "B");
    b.strUserName = "shared";
    m.AddUser(a);
    m.AddUser(b);
    RoomUserInfo got;
    EXPECT_FALSE(m.GetUserByUserName(nullptr, got));
    // Login names are compared exactly, including case.
    EXPECT_FALSE(m.GetUserByUserName("Shared", got));
    ASSERT_TRUE(m.GetUserByUserName("shared", got));
    // User 3 was added second but is found first, because the map is searched by ascending id.
    EXPECT_EQ(got.dwUserID, 3u);
    // The local id is still 0 and no user has that id, so the lookup fails.
    EXPECT_FALSE(m.GetLocalUser(got));
    m.SetLocalUserID(7);
    ASSERT_TRUE(m.GetLocalUser(got));
    EXPECT_EQ(got.strNickName, "A");
}

TEST(UserLookup, CopiesCarryTheVideoChannels) {
    CUserManager m;
    RoomUserInfo u = user(2, "x");
    VideoChannel ch;
    ch.bID = 1;
    ch.bRecvVideo = 1;
    u.vclMgr.AddChannel(ch);
    // The same object is reused, so channel 3 is added with video reception on as well.
    ch.bID = 3;
    u.vclMgr.AddChannel(ch);
    m.AddUser(u);
    RoomUserInfo got;
    ASSERT_TRUE(m.GetUser(2, got));
    EXPECT_EQ(got.vclMgr.GetChannelCount(), 2u);
    EXPECT_TRUE(got.vclMgr.IsRecvVideo(3));
    m.ResetVideoRecvState();
    // Fetched again because got is a copy made before the reset and would still show the old
    // state.
    ASSERT_TRUE(m.GetUser(2, got));
    EXPECT_FALSE(got.vclMgr.IsRecvVideo());
    EXPECT_EQ(got.vclMgr.GetChannelCount(), 2u);
}

TEST(UserTree, LevelsFollowEarlierParents) {
    auto node = [](const char* id, const char* parent) {
        DeptNodeInfo n;
        n.nNodeType = 2;
        n.strNodeID = id;
        n.strParentID = parent;
        return n;
    };
    CUserManager m;
    m.SetDeptList({node("root", ""), node("a", "root"), node("b", "a"), node("c", "later"),
                   node("later", "root"), node("d", "b"), node("x", "nowhere")});
    std::list<DeptNodeInfo> got;
    EXPECT_TRUE(m.GetDeptList(got));
    std::vector<int> levels;
    for (const DeptNodeInfo& n : got) levels.push_back(n.nLevel);
    // "c" stays at 1 because its parent "later" comes after it, and "x" because its parent does
    // not exist. "d" gets 4, one more than the 3 of "b".
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 1, 2, 4, 1}));

    // Two empty texts are equal: a node with no id parents one with no parent.
    m.SetNodeList({node("", "x"), node("n", "")});
    EXPECT_TRUE(m.GetNodeList(got));
    EXPECT_EQ(got.back().nLevel, 2);

    // The user tree is the department list unless the tree kind is nodes.
    EXPECT_TRUE(m.GetUserTreeNodeList(got));
    // Seven entries are the departments; the node list set just before has two.
    EXPECT_EQ(got.size(), 7u);
    RoomUserInfo u = user(2);
    u.strDeptID = "dept";
    u.strNodeID = "node";
    EXPECT_EQ(m.GetUserTreeParentNodeID(u), "dept");
    m.SetShowUserTree(1);
    EXPECT_EQ(m.GetShowUserTree(), 1);
}
