/*
 * Checks the vote class from id drawing to the written files. The tests in memory start from a
 * vote with three two-option questions and follow replies, broadcast results, the clock and
 * editing by index. The file tests each get a temporary directory, write XML there by hand or
 * through the class, and read it back with Load or with the external xmllint tool. Where that tool
 * is missing, the round trip drops those checks and the report test is skipped after saving. The
 * tick offset and the user manager are shared by the process, so they are put back afterwards.
 */
#include "meetingcore/vote/VoteInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "framecore/zarivuve/WTime.h"
#include "framecore/zarivuve/tests/TiXmlParseWatch.h"
#include "meetingcore/room/UserManager.h"

namespace {

namespace fs = std::filesystem;

// Asks the shell whether the command exists; exit status 0 means it was found.
bool haveXmllint() {
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Runs xmllint on the file: --noout alone, or an XPath string.
bool xmllint(const std::string& path, const std::string& xpath, std::string* out) {
    // Both arguments stand in single quotes, so neither may contain one; XPath strings use double
    // quotes. The plain check adds the error output to the text so that a failing test can show
    // it, while a query drops it to keep only the value.
    std::string cmd = xpath.empty() ? "xmllint --noout '" + path + "' 2>&1"
                                    : "xmllint --xpath '" + xpath + "' '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
    int status = pclose(p);
    // Drops the one line end printed after a query result, so that the text can be compared
    // exactly.
    if (!xpath.empty() && !text.empty() && text.back() == '\n') text.pop_back();
    if (out) *out = text;
    // pclose returns the command's exit status, so a malformed file or a failed query gives false.
    return status == 0;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class VoteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/qv-vote-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The pointer is static and outlives the test, while the manager it names is a local of
        // the test body; left set, a later report would use a destroyed object.
        CVoteInfo::SetUserManager(nullptr);
        fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Returns the full path, so the call can stand inside a Load call. The stream is closed on
    // return, before the caller opens the file.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream out(path(name), std::ios::binary);
        out << text;
        return path(name);
    }

    std::string dir;
};

CVoteInfo threeQuestions() {
    CVoteInfo v;
    for (int i = 0; i < 3; ++i) {
        VoteItem item;
        item.nType = i;
        item.strContent = "Q" + std::to_string(i);
        // The values are text, local mark and count, in that order.
        item.lsOption = {{"yes", 0, 0}, {"no", 0, 0}};
        v.m_vecItem.push_back(item);
    }
    return v;
}

}  // namespace

TEST(VoteIds, TwoVotesInTheSameMillisecondDiffer) {
    std::set<uint32_t> ids;
    // Each temporary draws its id in the constructor. Fifty consecutive counter values have
    // different low halves, so the ids differ whatever the clock and rand() give.
    for (int i = 0; i < 50; ++i) ids.insert(CVoteInfo().m_dwVoteID);
    EXPECT_EQ(ids.size(), 50u);
    // Read before the call, because the id uses the old counter value and the counter is raised
    // afterwards.
    uint32_t base = CVoteInfo::m_dwVoteIDBase;
    uint32_t id = CVoteInfo::GenerateVoteID();
    EXPECT_EQ(CVoteInfo::m_dwVoteIDBase, base + 1);
    EXPECT_EQ(id & 0xFFFF, base & 0xFFFF);
}

TEST(VoteResults, OneReplyPerUserAndKind) {
    CVoteInfo v = threeQuestions();
    v.StartVote();
    // Question 5 does not exist and is skipped. In question 2 option 0 is counted, while 9 is
    // stored but not counted.
    v.AddVoteResult(7, 0, {{0, {1}}, {5, {0}}, {2, {0, 9}}});
    EXPECT_EQ(v.GetVotedUserCount(), 1u);
    EXPECT_EQ(v.m_vecItem[0].lsOption[1].nVotedCount, 1);
    EXPECT_EQ(v.m_vecItem[2].lsOption[0].nVotedCount, 1);
    EXPECT_EQ(v.m_vecItem[1].mapVoteRet.count(7), 0u);
    EXPECT_EQ(v.m_vecItem[2].mapVoteRet.at(7), (std::list<int32_t>{0, 9})) << "kept as given";

    // User 7 had not answered question 1 before, yet the reply is dropped as a whole: the check is
    // per user, not per question.
    v.AddVoteResult(7, 0, {{1, {0}}});
    EXPECT_EQ(v.GetVotedUserCount(), 1u) << "a second reply is ignored";
    EXPECT_EQ(v.m_vecItem[1].lsOption[0].nVotedCount, 0);

    // Giving up has its own list, so the earlier vote does not block it and is not taken back.
    v.AddVoteResult(7, 1, {});
    EXPECT_EQ(v.GetGiveupUserCount(), 1u) << "the same user may still give up";
    v.AddVoteResult(7, 1, {});
    EXPECT_EQ(v.GetGiveupUserCount(), 1u);

    v.AddVoteResult(8, 0, {});
    EXPECT_EQ(v.GetVotedUserCount(), 2u) << "an empty answer still counts";
    EXPECT_EQ(v.m_lsVotedUser, (std::list<uint32_t>{7, 8}));

    // The same question twice in one reply counts once.
    v.AddVoteResult(9, 0, {{0, {0}}, {0, {1}}});
    // The first answer raises option 0 to 1. Option 1 keeps the single vote of user 7, because the
    // second answer to the question is skipped.
    EXPECT_EQ(v.m_vecItem[0].lsOption[0].nVotedCount, 1);
    EXPECT_EQ(v.m_vecItem[0].lsOption[1].nVotedCount, 1);

    // A restart forgets the users too, not just the counts.
    v.StartVote();
    EXPECT_EQ(v.GetVotedUserCount(), 0u);
    EXPECT_EQ(v.GetGiveupUserCount(), 0u);
    EXPECT_TRUE(v.m_lsVotedUser.empty());
    EXPECT_EQ(v.m_vecItem[2].lsOption[0].nVotedCount, 0);
    EXPECT_TRUE(v.m_vecItem[2].mapVoteRet.empty());
}

TEST(VoteResults, BroadcastResultAndLocalMarks) {
    CVoteInfo mine = threeQuestions();
    CVoteInfo received = threeQuestions();
    // Leaves two questions against three, so question 2 has no counterpart and must keep its
    // values.
    received.m_vecItem.pop_back();
    // A third option that the local vote lacks; the update must not append it.
    received.m_vecItem[0].lsOption.push_back({"maybe", 1, 5});
    received.m_vecItem[0].lsOption[0] = {"YES", 1, 4};
    received.m_vecItem[1].strContent = "changed";
    received.m_vecItem[1].mapVoteRet[3] = {1};
    received.m_dwVotedCount = 4;
    received.m_lsGiveupUser = {6};
    received.m_dwGiveupCount = 1;
    mine.m_vecItem[0].lsOption[0].bLocalSel = 1;
    mine.UpdateVoteResult(received);
    EXPECT_EQ(mine.GetVotedUserCount(), 4u);
    EXPECT_EQ(mine.m_lsGiveupUser, (std::list<uint32_t>{6}));
    EXPECT_EQ(mine.m_vecItem[0].lsOption.size(), 2u) << "only options on both sides";
    EXPECT_EQ(mine.m_vecItem[0].lsOption[0].strText, "YES");
    EXPECT_EQ(mine.m_vecItem[0].lsOption[0].nVotedCount, 4);
    EXPECT_EQ(mine.m_vecItem[0].lsOption[0].bLocalSel, 1) << "local marks stay";
    EXPECT_EQ(mine.m_vecItem[1].strContent, "changed");
    EXPECT_EQ(mine.m_vecItem[1].mapVoteRet.at(3), (std::list<int32_t>{1}));
    EXPECT_EQ(mine.m_vecItem[2].strContent, "Q2") << "items on one side only stay";

    CVoteInfo local = threeQuestions();
    // In question 0 option 1 is marked, then 7 ends that answer before 0 is reached. Question 4
    // ends the whole update, so the valid answer for question 2 is not looked at.
    local.UpdateLocalResult({{0, {1, 7, 0}}, {4, {0}}, {2, {0}}});
    EXPECT_EQ(local.m_vecItem[0].lsOption[1].bLocalSel, 1);
    EXPECT_EQ(local.m_vecItem[0].lsOption[0].bLocalSel, 0) << "stops at the first bad option";
    EXPECT_EQ(local.m_vecItem[2].lsOption[0].bLocalSel, 0) << "stops at the first bad question";
}

TEST(VoteTime, RemainingSeconds) {
    CVoteInfo v;
    EXPECT_EQ(v.GetVoteRemainSecond(), 0u) << "never started";
    // Kept so that the offset can be put back at the end; other tests in the process use the same
    // clock.
    uint32_t offset = ZARIVUVE::GetTickCountOffset();
    // Start just before the tick count wraps, so that the wrap is crossed.
    ZARIVUVE::SetTickCountOffset(offset - ZARIVUVE::GetTickCount() - 500);
    v.StartVote();
    // Moves the clock 1000 ms on, past the wrap 500 ms after the start. One second of the 15 * 60
    // is gone, which leaves 899; the few milliseconds the test itself takes do not make up another
    // second.
    ZARIVUVE::SetTickCountOffset(ZARIVUVE::GetTickCountOffset() + 1000);
    EXPECT_EQ(v.GetVoteRemainSecond(), 899u);
    // Together with the first step this is 900 seconds, the full duration, so nothing remains.
    ZARIVUVE::SetTickCountOffset(ZARIVUVE::GetTickCountOffset() + 899000);
    EXPECT_EQ(v.GetVoteRemainSecond(), 0u) << "fifteen minutes after the start";
    ZARIVUVE::SetTickCountOffset(offset);
    v.StopVote();
    EXPECT_EQ(v.GetVoteRemainSecond(), 0u);
}

TEST(VoteItems, EditingByIndex) {
    CVoteInfo v = threeQuestions();
    EXPECT_TRUE(v.FindItem("Q1"));
    // The comparison is exact, so case matters.
    EXPECT_FALSE(v.FindItem("q1"));
    EXPECT_FALSE(v.FindItem(static_cast<const char*>(nullptr)));
    VoteItem item;
    // With three items, 3 is the first index past the end.
    EXPECT_FALSE(v.FindItem(3, item));
    EXPECT_FALSE(v.FindItem(-1, item));
    ASSERT_TRUE(v.FindItem(1, item));
    // The item is a copy, so the vote changes only once UpdateItem writes it back.
    item.strContent = "new";
    item.mapVoteRet[1] = {0};
    v.UpdateItem(1, item);
    v.UpdateItem(9, item);
    EXPECT_EQ(v.m_vecItem[1].strContent, "new");
    EXPECT_EQ(v.m_vecItem[1].mapVoteRet.size(), 1u);
    // The first two calls are ignored. The third removes Q0, and the edited question moves from
    // index 1 to 0.
    v.DeleteItem(-1);
    v.DeleteItem(3);
    v.DeleteItem(0);
    ASSERT_EQ(v.m_vecItem.size(), 2u);
    EXPECT_EQ(v.m_vecItem[0].strContent, "new");
    v.m_strName = "kept";
    v.m_nDuration = 3;
    // Brings the duration back from 3 to the default 15 and removes the items, but leaves the
    // name.
    v.RemvoeAll();
    EXPECT_TRUE(v.m_vecItem.empty());
    EXPECT_EQ(v.m_nDuration, 15);
    EXPECT_EQ(v.m_strName, "kept");
}

TEST_F(VoteFileTest, DefinitionFileRoundTrip) {
    CVoteInfo v = threeQuestions();
    // An id above the signed 32-bit range, which would come back negative if it were written as an
    // int.
    v.m_dwVoteID = 0x9000ABCDu;
    // Contains characters that XML must escape; they have to come back unchanged.
    v.m_strName = "Lunch & <co>";
    v.m_strDesc = "Où mangeons-nous ?";
    v.m_nDuration = 20;
    v.m_bRememName = 1;
    // Counts and a mark are set on purpose, to show that the definition file does not carry them.
    v.m_vecItem[0].lsOption = {{"Café", 0, 3}, {"Park", 1, 1}};
    ASSERT_TRUE(v.Save(path("vote.xml").c_str()));
    EXPECT_FALSE(v.Save(nullptr));

    std::string text = slurp(path("vote.xml"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    if (haveXmllint()) {
        std::string out;
        EXPECT_TRUE(xmllint(path("vote.xml"), "", &out)) << out;
        EXPECT_TRUE(xmllint(path("vote.xml"), "string(/Vote/ID)", &out));
        EXPECT_EQ(out, std::to_string(0x9000ABCDu));
        EXPECT_TRUE(xmllint(path("vote.xml"), "string(/Vote/VoteItem[1]/Option[1])", &out));
        EXPECT_EQ(out, "Café");
        EXPECT_TRUE(xmllint(path("vote.xml"), "string(/Vote/Name)", &out));
        EXPECT_EQ(out, "Lunch & <co>");
        // Five head values, ID to RememName, and three questions make eight children.
        EXPECT_TRUE(xmllint(path("vote.xml"), "count(/Vote/*)", &out));
        EXPECT_EQ(out, "8");
        // The order is checked as well: RememName is the last value before the questions.
        EXPECT_TRUE(xmllint(path("vote.xml"), "name(/Vote/*[5])", &out));
        EXPECT_EQ(out, "RememName");
    }

    CVoteInfo back;
    ASSERT_TRUE(back.Load(path("vote.xml").c_str()));
    EXPECT_EQ(back.m_dwVoteID, 0x9000ABCDu);
    EXPECT_EQ(back.m_strName, v.m_strName);
    EXPECT_EQ(back.m_strDesc, v.m_strDesc);
    EXPECT_EQ(back.m_nDuration, 20);
    EXPECT_EQ(back.m_bRememName, 1);
    ASSERT_EQ(back.m_vecItem.size(), 3u);
    EXPECT_EQ(back.m_vecItem[2].nType, 2);
    ASSERT_EQ(back.m_vecItem[0].lsOption.size(), 2u);
    // Options stay UTF-8, and come back without counts or marks.
    EXPECT_EQ(back.m_vecItem[0].lsOption[0], (VoteOption{"Café", 0, 0}));
    EXPECT_EQ(back.m_vecItem[0].lsOption[1], (VoteOption{"Park", 0, 0}));
}

TEST_F(VoteFileTest, LoadRules) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    // A question that Load accepts, added to cases so that only the other part of the file decides
    // the outcome.
    const std::string item = "<VoteItem><Type>1</Type><Content>Q</Content><Option>a</Option></VoteItem>";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        size_t items;
    } const cases[] = {
        {"without Desc",
         head + "<Vote><ID>4</ID><Name>n</Name><Duration>5</Duration><RememName>0</RememName>" + item +
             "</Vote>",
         true, 1},
        {"without Duration",
         head + "<Vote><ID>4</ID><Name>n</Name><RememName>0</RememName>" + item + "</Vote>", false, 0},
        {"without Name",
         head + "<Vote><ID>4</ID><Duration>5</Duration><RememName>0</RememName>" + item + "</Vote>", false,
         0},
        {"items without options or type are dropped",
         head +
             "<Vote><ID>4</ID><Name>n</Name><Duration>5</Duration><RememName>0</RememName>"
             "<VoteItem><Type>1</Type><Content>Q</Content></VoteItem>"
             "<VoteItem><Content>Q</Content><Option>a</Option></VoteItem>"
             "<VoteItem><Type>1</Type><Content>Q</Content><Option></Option></VoteItem>" +
             item + "</Vote>",
         true, 1},
        {"options that are not UTF-8 are dropped",
         head + "<Vote><ID>4</ID><Name>n</Name><Duration>5</Duration><RememName>0</RememName>"
                "<VoteItem><Type>1</Type><Content>Q</Content><Option>\xFF\xFE</Option></VoteItem></Vote>",
         false, 0},
        {"no items at all",
         head + "<Vote><ID>4</ID><Name>n</Name><Duration>5</Duration><RememName>0</RememName></Vote>", false,
         0},
        {"another root", head + "<Poll><ID>4</ID></Poll>", false, 0},
        {"not XML", "<Vote><ID>4</ID>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new vote for every case, so the number of items comes from this file alone. The file
        // itself is overwritten each time.
        CVoteInfo v;
        EXPECT_EQ(v.Load(write("v.xml", c.text).c_str()), c.loads);
        EXPECT_EQ(v.m_vecItem.size(), c.items);
    }
    CVoteInfo v;
    EXPECT_FALSE(v.Load(nullptr));
    EXPECT_FALSE(v.Load(path("missing.xml").c_str()));

    // A failed load keeps what it had read.
    CVoteInfo partial;
    partial.m_strDesc = "before";
    EXPECT_FALSE(partial.Load(
        write("p.xml", head + "<Vote><ID>3000000000</ID><Name>nm</Name><Desc>d</Desc></Vote>").c_str()));
    // The file has no Duration, so Load stops there, after ID, Name and Desc were stored. The id
    // is above the signed 32-bit range and must not be clipped.
    EXPECT_EQ(partial.m_dwVoteID, 3000000000u);
    EXPECT_EQ(partial.m_strName, "nm");
    EXPECT_EQ(partial.m_strDesc, "d");
}

TEST_F(VoteFileTest, AFileCutInsideACharacterIsRefusedWithoutAReadPastIt) {
    // The text ends after two bytes of a three-byte UTF-8 character, with the elements still open.
    const std::string text =
        "<Vote><ID>4</ID><Name>n</Name><Duration>5</Duration><RememName>0</RememName>"
        "<VoteItem><Type>1</Type><Content>Q\xE2\x82";
    // Set up before the load, so that the parse it makes is counted.
    zarivuvetest::TiXmlParseWatch watch;
    CVoteInfo v;
    EXPECT_FALSE(v.Load(write("cut.xml", text).c_str()));
    EXPECT_TRUE(v.m_vecItem.empty());
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
}

TEST_F(VoteFileTest, LongTextsAreCutAtACharacterWithin255Bytes) {
    // 254 single bytes and a two-byte character make 256. A cut at 255 would split the last
    // character, so it goes entirely and 254 bytes remain; the question has only single bytes and
    // is cut at exactly 255.
    std::string name = std::string(254, 'n') + "é";
    std::string question = std::string(300, 'q');
    CVoteInfo v;
    ASSERT_TRUE(
        v.Load(write("long.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Vote><ID>1</ID><Name>" + name +
                                     "</Name><Duration>5</Duration><RememName>0</RememName><VoteItem><Type>1"
                                     "</Type><Content>" +
                                     question + "</Content><Option>o</Option></VoteItem></Vote>")
                   .c_str()));
    EXPECT_EQ(v.m_strName, std::string(254, 'n'));
    EXPECT_EQ(v.m_vecItem[0].strContent, std::string(255, 'q'));
}

TEST_F(VoteFileTest, ResultReport) {
    CUserManager users;
    // Added in an order other than by id, so that the order of names in the report cannot come
    // from here.
    for (auto [id, nick] : {std::pair{5u, "Eve"}, std::pair{2u, "Bob"}, std::pair{9u, "Zed"}}) {
        RoomUserInfo u;
        u.dwUserID = id;
        u.strNickName = nick;
        users.AddUser(u);
    }
    CVoteInfo::SetUserManager(&users);

    CVoteInfo v;
    v.m_dwVoteID = 0xFFFFFFF0u;
    v.m_strName = "Poll";
    v.m_bRememName = 1;
    VoteItem colour;
    colour.nType = 1;
    colour.strContent = "Colour?";
    colour.lsOption = {{"red", 0, 0}, {"blue", 0, 0}};
    VoteItem silent;
    silent.nType = 2;
    silent.strContent = "Nobody?";
    silent.lsOption = {{"x", 0, 0}, {"y", 0, 0}};
    v.m_vecItem = {colour, silent};
    // Has to come before the replies, since it clears counts and answers.
    v.StartVote();
    // User 9 votes before user 5 for the same option, yet the report must say "Eve, Zed", ordered
    // by id.
    v.AddVoteResult(9, 0, {{0, {1}}});
    v.AddVoteResult(5, 0, {{0, {1}}});
    v.AddVoteResult(2, 0, {{0, {0}}});
    // The vote still counts, which gives 3 of 4 or 75% for blue with only two names beside it.
    v.AddVoteResult(44, 0, {{0, {1}}});  // no longer in the room
    ASSERT_TRUE(v.SaveResult(path("result.xml").c_str()));
    EXPECT_FALSE(v.SaveResult(nullptr));

    // Saving has been checked by now; what follows, including the rounding case, needs the tool.
    if (!haveXmllint()) GTEST_SKIP() << "xmllint is not available";
    std::string out;
    ASSERT_TRUE(xmllint(path("result.xml"), "", &out)) << out;
    struct Check {
        const char* xpath;
        const char* value;
    } const checks[] = {
        {"string(/Vote/ID)", "4294967280"},
        {"string(/Vote/VoteItem[1]/Option[1])", "red"},
        {"string(/Vote/VoteItem[1]/OptionItem[1]/Result)", "1(25%)"},
        {"string(/Vote/VoteItem[1]/OptionItem[1]/VoteUser)", "Bob"},
        {"string(/Vote/VoteItem[1]/OptionItem[2]/Result)", "3(75%)"},
        {"string(/Vote/VoteItem[1]/OptionItem[2]/VoteUser)", "Eve, Zed"},
        {"name(/Vote/VoteItem[1]/*[4])", "OptionItem"},
        {"string(/Vote/VoteItem[2]/OptionItem[1]/Result)", "0(0%)"},
        {"count(/Vote/VoteItem[2]/OptionItem[2]/VoteUser)", "1"},
        {"string(/Vote/VoteItem[2]/OptionItem[2]/VoteUser)", ""},
    };
    // The table covers the second question too: with no votes it shows 0(0%) instead of dividing
    // by zero, and VoteUser is present but empty.
    for (const Check& c : checks) {
        SCOPED_TRACE(c.xpath);
        ASSERT_TRUE(xmllint(path("result.xml"), c.xpath, &out));
        EXPECT_EQ(out, c.value);
    }

    // Counts 1 and 2 give a third and two thirds, rounded down; without
    // remembered names there are no voters in the report.
    CVoteInfo thirds;
    thirds.m_bRememName = 0;
    VoteItem q;
    q.strContent = "Q";
    // The counts are set directly without any reply, as the report reads the stored counts. With a
    // total of 3, 100 / 3 gives 33 and 200 / 3 gives 66, so the shares need not add up to 100.
    q.lsOption = {{"a", 0, 1}, {"b", 0, 2}};
    thirds.m_vecItem = {q};
    ASSERT_TRUE(thirds.SaveResult(path("thirds.xml").c_str()));
    ASSERT_TRUE(xmllint(path("thirds.xml"), "", &out)) << out;
    ASSERT_TRUE(
        xmllint(path("thirds.xml"), "concat(//OptionItem[1]/Result, \" \", //OptionItem[2]/Result)", &out));
    EXPECT_EQ(out, "1(33%) 2(66%)");
    // Without remembered names the element is missing altogether, unlike the empty one of an
    // option nobody chose.
    ASSERT_TRUE(xmllint(path("thirds.xml"), "count(//VoteUser)", &out));
    EXPECT_EQ(out, "0");
}
