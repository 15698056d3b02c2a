/*
 * Checks the channel table's answers for absent ids, its add, modify, remove and copy behaviour,
 * and the messages ClearStateDone sends. The plain tests need no writer, as they touch only the
 * table. The fixture registers a CConfMsgProcessor that writes into a recording sink, so its tests
 * can compare the exact command text. It unregisters the writer afterwards because the pointer is
 * static and would otherwise outlast the test.
 */
#include "meetingcore/records/VideoChannelManager.h"

#include <gtest/gtest.h>

#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"

namespace {

VideoChannel channel(uint8_t id, uint8_t state, const char* name = "cam") {
    VideoChannel c;
    c.bID = id;
    c.bState = state;
    c.strName = name;
    return c;
}

// Points the channel managers at a recording writer for one test.
class ChannelWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed Init ends SetUp before the writer is registered, and the test body is then
        // skipped.
        ASSERT_TRUE(writer.Init(&sink));
        writer.SetSessionID(4);
        CVideoChannelManager::SetMsgWriter(&writer);
    }
    void TearDown() override { CVideoChannelManager::SetMsgWriter(nullptr); }

    // Declared before the writer, so it is destroyed after it; Init handed the writer its address.
    qvtest::RecordingSink sink;
    CConfMsgProcessor writer;
};

}  // namespace

TEST(VideoChannels, UnknownChannels) {
    CVideoChannelManager m;
    EXPECT_EQ(m.m_nCurVirtualDev, -1);
    EXPECT_EQ(m.GetChannelState(3), 255);
    EXPECT_FALSE(m.IsRecvVideo(3));
    EXPECT_FALSE(m.IsRecvVideo());
    VideoChannel c = channel(3, 2);
    EXPECT_FALSE(m.ModifyChannel(3, c));
    EXPECT_FALSE(m.GetChannel(3, c));
    EXPECT_FALSE(m.SetChannelState(3, 1));
    EXPECT_FALSE(m.SetChannelDevIndex(3, 1));
    EXPECT_EQ(m.GetChannelCount(), 0u);
    EXPECT_FALSE(m.HasStateDone());
}

TEST(VideoChannels, AddOverwritesAndModifyNeedsAnEntry) {
    CVideoChannelManager m;
    VideoChannel first = channel(1, 0, "first");
    VideoChannel second = channel(1, 2, "second");
    m.AddChannel(first);
    m.AddChannel(second);
    EXPECT_EQ(m.GetChannelCount(), 1u);
    VideoChannel got;
    ASSERT_TRUE(m.GetChannel(1, got));
    EXPECT_EQ(got, second);
    EXPECT_TRUE(m.HasStateDone());

    VideoChannel changed = channel(1, 1, "changed");
    changed.bRecvVideo = 1;
    EXPECT_TRUE(m.ModifyChannel(1, changed));
    EXPECT_TRUE(m.IsRecvVideo(1));
    EXPECT_TRUE(m.IsRecvVideo());
    EXPECT_TRUE(m.SetChannelDevIndex(1, 4));
    EXPECT_TRUE(m.SetChannelState(1, 2));
    ASSERT_TRUE(m.GetChannel(1, got));
    EXPECT_EQ(got.nCapDevIndex, 4);
    EXPECT_EQ(got.bState, 2);
    EXPECT_EQ(got.strName, "changed");

    m.RemoveChannel(1);
    // Id 9 was never added: removing an absent id does nothing, and the count is already 0.
    m.RemoveChannel(9);
    EXPECT_EQ(m.GetChannelCount(), 0u);
}

TEST(VideoChannels, CopiesCarryTheTableAndTheVirtualDevice) {
    CVideoChannelManager m;
    VideoChannel c = channel(2, 2);
    m.AddChannel(c);
    m.m_nCurVirtualDev = 3;
    CVideoChannelManager copy = m;
    // Clearing the source after copying shows that the copy has its own map: it still holds one
    // channel.
    m.Clear();
    EXPECT_EQ(copy.GetChannelCount(), 1u);
    EXPECT_EQ(copy.m_nCurVirtualDev, 3);
    EXPECT_EQ(copy.GetChannelMap().begin()->first, 2u);
}

TEST_F(ChannelWriterTest, ClearStateDoneUnpublishesInIdOrder) {
    CVideoChannelManager m;
    VideoChannel a = channel(3, 2);
    VideoChannel b = channel(0, 2);
    // State 1 is not kBroadcast (2), so of the ids 3, 0 and 1 only 0 and 3 are reported, in map
    // order rather than insertion order.
    VideoChannel c = channel(1, 1);
    m.AddChannel(a);
    m.AddChannel(b);
    m.AddChannel(c);
    m.ClearStateDone(5);
    ASSERT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(
        sink.sent[0].text(),
        "<cmd id=\"6509\"><UserID val=\"5\" /><Video><ID val=\"0\" /><State val=\"0\" /></Video></cmd>");
    EXPECT_EQ(
        sink.sent[1].text(),
        "<cmd id=\"6509\"><UserID val=\"5\" /><Video><ID val=\"3\" /><State val=\"0\" /></Video></cmd>");
    EXPECT_EQ(sink.sent[0].session, 4);
    EXPECT_EQ(m.GetChannelState(3), 2) << "the table itself is unchanged";
}

TEST_F(ChannelWriterTest, ClearStateDoneWithoutPublishedChannelsSendsNothing) {
    CVideoChannelManager m;
    VideoChannel c = channel(1, 1);
    m.AddChannel(c);
    m.ClearStateDone(5);
    EXPECT_TRUE(sink.sent.empty());
    // Channel 2, added next, is published, so the sink stays empty only because the writer is
    // null.
    CVideoChannelManager::SetMsgWriter(nullptr);
    VideoChannel d = channel(2, 2);
    m.AddChannel(d);
    m.ClearStateDone(5);
    EXPECT_TRUE(sink.sent.empty()) << "no writer, nothing sent";
}
