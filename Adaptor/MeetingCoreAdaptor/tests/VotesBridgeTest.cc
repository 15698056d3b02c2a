// The votes bridge: the vote handle over its record, its question, option
// and answer mirrors, and the vote file written through it (read back with
// xmllint).
#include <gtest/gtest.h>

#include <filesystem>

#include "Adaptor/MeetingCoreAdaptor/CVoteInfoObj.h"
#include "meetingcore/config/tests/ConfigTestSupport.h"
#include "meetingcore/vote/VoteInfo.h"

namespace {

// The options are stored in the order given, so their position here is the index that answers and
// checks use later.
std::shared_ptr<VoteItemObj> Question(const char* text, std::vector<const char*> options) {
    auto item = std::make_shared<VoteItemObj>();
    item->nType = 1;
    item->strContent = text;
    for (const char* o : options) {
        auto option = std::make_shared<VoteOptionObj>();
        option->strText = o;
        item->lsOption.push_back(option);
    }
    return item;
}

// Both numbers count from zero: item picks the question and selected its options. Answer(0, {2})
// therefore chooses the third option of the first question.
std::shared_ptr<VoteItemResultObj> Answer(int32_t item, std::vector<int32_t> selected) {
    auto r = std::make_shared<VoteItemResultObj>();
    r->nItem = item;
    r->lsSel = std::move(selected);
    return r;
}

TEST(VotesBridge, ANewVoteRunsFifteenMinutesAndHoldsNothing) {
    CVoteInfoObj vote;
    ASSERT_NE(vote.voteInfo(), nullptr);
    EXPECT_EQ(vote.getDurationMinute(), 15u);
    EXPECT_FALSE(vote.isVoting());
    EXPECT_EQ(vote.getAllUserCount() + vote.getVoteUserCount() + vote.getGiveupUserCount(), 0u);
    std::vector<std::shared_ptr<VoteItemObj>> items;
    vote.getVoteItemList(items);
    EXPECT_TRUE(items.empty());
    CVoteInfoObj other;
    // Two votes made one after the other must not share an id.
    EXPECT_NE(vote.getVoteID(), other.getVoteID());
}

TEST(VotesBridge, QuestionsCrossBothWaysInOrder) {
    CVoteInfoObj vote;
    auto lunch = Question("Lunch?", {"Pizza", "Soup"});
    lunch->lsOption[1]->bLocalSel = 1;
    lunch->lsOption[1]->nVotedCount = 3;
    // The key lies above 32 bits: 2^32 + 1002 becomes 1002 in the record and is read back under
    // that number.
    lunch->mapVoteRet[(1ull << 32) + 1002] = {1};
    vote.setVoteItemList({lunch, Question("Time?", {"12", "13", "14"})});
    EXPECT_TRUE(vote.findItem("Time?"));
    EXPECT_FALSE(vote.findItem("Dinner?"));

    auto read = std::make_shared<VoteItemObj>();
    ASSERT_TRUE(vote.findItem(0, read));
    EXPECT_EQ(read->strContent, "Lunch?");
    ASSERT_EQ(read->lsOption.size(), 2u);
    EXPECT_EQ(read->lsOption[1]->strText, "Soup");
    EXPECT_EQ(read->lsOption[1]->nVotedCount, 3);
    EXPECT_EQ(read->mapVoteRet.at(1002), std::vector<int32_t>{1});  // the user id cut to 32 bits

    // The two questions have the indexes 0 and 1, so these values lie just outside on either side.
    // A failed lookup must leave the caller's object alone.
    for (int32_t bad : {-1, 2}) {
        auto untouched = Question("kept", {});
        EXPECT_FALSE(vote.findItem(bad, untouched));
        EXPECT_EQ(untouched->strContent, "kept");
    }

    std::vector<std::shared_ptr<VoteItemObj>> items;
    vote.getVoteItemList(items);
    // The second call appends to what the first one put there, giving 2 + 2 = 4, and items[3] is
    // the second question again.
    vote.getVoteItemList(items);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3]->strContent, "Time?");

    vote.updateItem(1, Question("When?", {"now"}));
    vote.getVoteItemList(items);
    // The list has six entries by now and the older ones still hold the former text. Only the last
    // one shows the update.
    EXPECT_EQ(items.back()->strContent, "When?");
    vote.deleteItem(0);
    // An index past the end is ignored, so one question is left after the two calls.
    vote.deleteItem(7);
    // Needed because reading appends: without it the count would include the earlier copies.
    items.clear();
    vote.getVoteItemList(items);
    ASSERT_EQ(items.size(), 1u);
    vote.setVoteItemList({});
    items.clear();
    vote.getVoteItemList(items);
    EXPECT_TRUE(items.empty());
}

TEST(VotesBridge, AnswersAreCountedOnTheRecord) {
    CVoteInfoObj vote;
    vote.setVoteItemList({Question("Lunch?", {"Pizza", "Soup", "Salad"})});
    vote.setAllUserCnt(3);
    vote.startVote();
    EXPECT_TRUE(vote.isVoting());
    vote.addVoteResult(1002, 0, {Answer(0, {2})});
    // The second answer of the same user is dropped whole, so the user count stays at 1 and the
    // third option keeps its single vote.
    vote.addVoteResult(1002, 0, {Answer(0, {1})});  // once per user
    // A 1 as second argument and no answers counts as giving up. That raises the other counter and
    // not the number of voters.
    vote.addVoteResult(1003, 1, {});
    EXPECT_EQ(vote.getVoteUserCount(), 1u);
    EXPECT_EQ(vote.getGiveupUserCount(), 1u);
    auto item = std::make_shared<VoteItemObj>();
    ASSERT_TRUE(vote.findItem(0, item));
    EXPECT_EQ(item->lsOption[2]->nVotedCount, 1);

    vote.updateLocalResult({Answer(0, {0})});
    // Reads into a new object, so the check cannot be met by anything left from the read before.
    ASSERT_TRUE(vote.findItem(0, item = std::make_shared<VoteItemObj>()));
    EXPECT_EQ(item->lsOption[0]->bLocalSel, 1);

    // A vote received takes the counts of another.
    auto received = std::make_shared<CVoteInfoObj>(*vote.voteInfo());
    CVoteInfoObj local(*vote.voteInfo());
    // Sets only this handle's count to 0. The other handle has its own record and still says 1,
    // which the update then brings over.
    local.setVotedUserCount(0);
    local.updateVoteResult(received);
    EXPECT_EQ(local.getVoteUserCount(), 1u);
    // A null vote is ignored.
    local.updateVoteResult(nullptr);
    vote.stopVote();
    EXPECT_FALSE(vote.isVoting());

    std::list<VoteItemResult> list;
    // The null in the middle is skipped, so three entries give two results in their old order.
    CVoteInfoObj::ArrayVoteResult({Answer(0, {1, 2}), nullptr, Answer(1, {})}, &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().lsSel, (std::list<int32_t>{1, 2}));
    auto back = CVoteInfoObj::VoteResultArray(list);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->lsSel, (std::vector<int32_t>{1, 2}));
}

TEST(VotesBridge, FieldsAndTexts) {
    CVoteInfoObj vote;
    vote.setName("Lunch vote");
    vote.setDesc("Where do we go");
    vote.setCreateUserID((1ull << 32) + 1001);
    vote.setVoteID(77);
    vote.setDurationMinute(5);
    vote.setRememNameVote(1);
    // The old text shows that getName overwrites the string it is given and does not append to it.
    std::string name = "stale", desc;
    vote.getName(name);
    vote.getDesc(desc);
    EXPECT_EQ(name, "Lunch vote");
    EXPECT_EQ(desc, "Where do we go");
    EXPECT_EQ(vote.getCreateUserID(), 1001u);
    EXPECT_EQ(vote.getVoteID(), 77u);
    EXPECT_EQ(vote.getDurationMinute(), 5u);
    EXPECT_EQ(vote.getRememNameVote(), 1);
    // Written straight into the record, past setName. The byte FF cannot occur in UTF-8, so the
    // whole name reads as empty.
    vote.voteInfo()->m_strName = "bad\xFF";
    vote.getName(name);
    EXPECT_EQ(name, "");

    // Starts the vote over: the duration goes from 5 back to 15 and a different id takes the place
    // of 77.
    vote.removeAll();
    EXPECT_EQ(vote.getDurationMinute(), 15u);
    EXPECT_NE(vote.getVoteID(), 77u);

    auto replacement = std::make_unique<CVoteInfo>();
    replacement->m_dwVoteID = 5;
    vote.setVoteInfo(std::move(replacement));
    EXPECT_EQ(vote.getVoteID(), 5u);
    // Takes the record away altogether. The handle stays usable and answers 0 and false, unlike
    // after removeAll, which leaves a fresh vote.
    vote.setVoteInfo(nullptr);
    EXPECT_EQ(vote.getVoteID(), 0u);
    EXPECT_FALSE(vote.isVoting());
}

TEST(VotesBridge, TheVoteFileRoundTrips) {
    // An array and not a pointer to the literal, because mkdtemp writes the final name over the
    // six X characters.
    char tmpl[] = "/tmp/qvvoteXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/vote.xml";
    CVoteInfoObj vote;
    vote.setName("Lunch vote");
    vote.setVoteItemList({Question("Lunch?", {"Pizza", "Soup"})});
    ASSERT_TRUE(vote.save(file));
    // Has another program parse the file, so a mistake shared by save and load cannot hide here.
    ASSERT_TRUE(conftest::XmlLintAccepts(file));
    EXPECT_NE(conftest::ReadFile(file).find("Pizza"), std::string::npos);

    CVoteInfoObj loaded;
    ASSERT_TRUE(loaded.load(file));
    std::string name;
    loaded.getName(name);
    EXPECT_EQ(name, "Lunch vote");
    EXPECT_TRUE(loaded.findItem("Lunch?"));
    EXPECT_FALSE(loaded.load(std::string(tmpl) + "/missing.xml"));
    std::filesystem::remove_all(tmpl);
}

}  // namespace
