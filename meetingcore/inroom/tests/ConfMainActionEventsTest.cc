// Room commands scripted as the room server sends them, through the real
// session routing and command reader, and what reaches the user interface
// and the room's data.
#include <gtest/gtest.h>

#include "meetingcore/inroom/tests/InRoomTestSupport.h"
#include "meetingcore/protocol/tests/ProtocolSamples.h"

using namespace inroomtest;

namespace {

// Puts each test in a room that has been entered and has users 7 and 8, the senders of most
// commands below. The record of calls is cleared last, so a test sees only what its own commands
// cause.
class RoomEvents : public InRoomFixture {
protected:
    void SetUp() override {
        InRoomFixture::SetUp();
        Enter();
        Serve(cmd(6602, user(7) + user(8)));
        ForgetSoFar();
    }
};

// One command and the exact calls it must lead to, in order. An empty list is a check as well: the
// command must reach nobody.
struct EventCase {
    const char* name;
    std::string xml;
    Calls calls;
};

// A std::string, so that it can be joined to string literals with + in the tables.
const std::string G = qvtest::kSampleGuidText;

}  // namespace

// The cases run one after another in the same room, so a case added here must not depend on a
// fresh room or change what later ones expect.
TEST_F(RoomEvents, CommandsWithoutBookkeepingArePassedOn) {
    // Shared by 6739 and 6742; the latter only appends the Voted field.
    const std::string vote = f("ID", "77") + f("Creator", "7") + f("Name", "Lunch") + f("Desc", "Where?") +
                             f("Dura", "10") + f("Remem", "1") + "<Item>" + f("Type", "1") +
                             f("Cont", "Place?") + "<Opt>" + f("Text", "Park") + "</Opt></Item>";
    // Left-out fields show the reader's defaults: the private chat sends no Color and logs
    // 4294967295, which is 0xFFFFFFFF. Its Font element turns the last argument from 0 to 1. Where
    // the log shows rec or list, only the arrival of a record or list is checked, not its content.
    // The last six cases expect no call at all: two commands meant for others and four that have
    // no effect once the room has been entered.
    const std::vector<EventCase> cases = {
        {"6612 public chat",
         cmd(6612, f("SrcUserID", "7") + f("DstUserID", "0") + f("Color", "255") + f("Text", "hi")),
         {"OnChatMsg(7,0,255,hi,0)"}},
        {"6612 private chat with a font",
         cmd(6612, f("SrcUserID", "7") + f("DstUserID", "100") + f("Text", "psst") +
                       "<Font Name=\"X\" Height=\"-12\" />"),
         {"OnChatMsg(7,100,4294967295,psst,1)"}},
        {"6613 layout", cmd(6613, f("Mode", "2") + f("ValidFullMode", "1")), {"OnWndState(rec,list,1)"}},
        {"6614 silent", cmd(6614, ""), {"OnSilentNotify()"}},
        {"6615 caption",
         cmd(6615, "<Data>" + f("Content", "News") + f("RollTime", "5") + f("FontColor", "255") + "</Data>"),
         {"OnMeetingCharNotify(News,5,255)"}},
        {"6616 file offer",
         cmd(6616, f("SrcUserID", "7") + "<FileInfo>" + f("Guid", G) + f("Name", "a.txt") + f("Size", "10") +
                       f("CheckCode", "5") + f("SrvAppID", "40") + f("SrvAddrLink", "TCP:x") + "</FileInfo>"),
         {"OnSendFileNotify(7," + G + ",a.txt,10,5,40,TCP:x)"}},
        {"6618 system notice", cmd(6618, f("Type", "2") + f("Msg", "hello")), {"OnSysMsg(2,hello)"}},
        {"6620 mixing", cmd(6620, ""), {"OnAVMixParamRep(rec,rec)"}},
        {"6611 chair answer",
         cmd(6611, f("ChairRight", "3") + f("Result", "0")),
         {"OnReqChairRightRet(3,0)"}},
        {"6604 knock",
         cmd(6604, f("UserID", "9") + f("DisplayName", "Guest") + f("Online", "1")),
         {"OnKnockUserNotify(9,Guest,1)"}},
        {"6626 back to the main room", cmd(6626, f("SrcUserID", "7")), {"OnUserEnterMainRoomRep(7)"}},
        {"6701", relay(7, 100, 6701, f("state", "1")), {"OnVNCControlState(7,100,1)"}},
        {"6706",
         relay(7, 100, 6706, f("Guid", G) + f("RecvState", "2")),
         {"OnTransDataFileStatus(7,100," + G + ",2)"}},
        {"6719", relay(7, 100, 6719, f("CapDevice", "Mic")), {"OnAudioParamRep(7,100,rec)"}},
        {"6720", relay(7, 100, 6720, f("MaxVideoWidth", "640")), {"OnVideoParamRep(7,100,rec)"}},
        {"6709",
         relay(7, 100, 6709, "<ParamItem>" + f("Name", "PTZ") + "</ParamItem>"),
         {"OnCameraParamRep(7,100,list)"}},
        {"6721",
         relay(7, 100, 6721, f("GUID", G) + f("Duration", "20")),
         {"OnStartQuickRollCall(7," + G + ",20)"}},
        {"6722", relay(7, 100, 6722, f("GUID", G)), {"OnStopQuickRollCall(7," + G + ")"}},
        {"6723", relay(7, 100, 6723, f("GUID", G)), {"OnAckQuickRollCall(7,100," + G + ")"}},
        {"6738",
         relay(7, 0, 6738, f("UserID", "8") + f("MediaID", "1") + f("RemainTime", "10")),
         {"OnVideoPollPreNotify(7,8,1,10)"}},
        {"6739", relay(7, 100, 6739, vote), {"OnStartVote(7,rec)"}},
        {"6740", relay(7, 0, 6740, f("ID", "77")), {"OnStopVote(7,77)"}},
        {"6741", relay(7, 0, 6741, f("ID", "77")), {"OnCloseVote(7,77)"}},
        {"6742", relay(7, 100, 6742, vote + f("Voted", "2")), {"OnBrdVoteResult(7,rec)"}},
        {"6743",
         relay(8, 100, 6743, f("ID", "77") + "<Ret>" + f("Item", "0") + f("Sel", "0") + "</Ret>"),
         {"OnVoteResult(8,77,0,list)"}},
        {"6702 camera control is not for this client", relay(7, 100, 6702, f("cmd", "5")), {}},
        {"6707 virtual device is not for this client", relay(7, 100, 6707, f("VVDev", "2")), {}},
        {"6504 admission answer", cmd(6504, f("UserID", "9") + f("Allow", "1")), {}},
        {"6617 room locked after entry", cmd(6617, ""), {}},
        {"6601 room login reply after entry", cmd(6601, f("Result", "0")), {}},
        {"30001 front reply in the room", cmd(30001, f("Result", "0") + f("LocalNodeID", "n")), {}},
    };
    for (const EventCase& c : cases) {
        // All cases share the two checks below, so the name is what tells a failing one apart.
        SCOPED_TRACE(c.name);
        Serve(c.xml);
        // Reading the log also empties it, so each case is compared with its own calls only.
        EXPECT_EQ(Logged(), c.calls);
        EXPECT_TRUE(Written().empty()) << "no reply";
    }
}

// Sends all switches in one command and then a single one, to show that a field missing from the
// command leaves its setting alone.
TEST_F(RoomEvents, RoomSwitchesAreStoredAndShown) {
    Serve(cmd(6610, f("Mode", "2") + f("Lock", "1") + f("EnableRecord", "1") + f("EnableChat", "0") +
                        f("EnableP2PChat", "0") + f("EnablePubChat", "0") + f("EnableSendFile", "1") +
                        f("EnableSaveWB", "1") + f("EnableKeepVideo", "1")));
    // Nine fields lead to ten calls: UpdateWBAccessMode() is made as well, just before the
    // whiteboard saving switch is shown. The order is part of the check.
    EXPECT_EQ(Logged(),
              Calls({"OnSetRoomMode(2)", "OnSetRoomLock(1)", "OnSetRoomRecord(1)", "OnRoomEnableChat(0)",
                     "OnRoomEnableP2PChat(0)", "OnRoomEnablePubChat(0)", "OnRoomEnableSendFile(1)",
                     "UpdateWBAccessMode()", "OnRoomEnableSaveWB(1)", "OnRoomReservePresenterVideo(1)"}));
    // The interface calls alone would not prove that the values were kept, so the room record is
    // checked too. EnableKeepVideo ends up in bReservePresenterVideo.
    const RoomInfo& room = context->room;
    EXPECT_EQ(room.bRoomMode, 2);
    EXPECT_EQ(room.bRoomLock, 1);
    EXPECT_EQ(room.bEnableRecord, 1);
    EXPECT_EQ(room.bEnableChat, 0);
    EXPECT_EQ(room.bEnableP2PChat, 0);
    EXPECT_EQ(room.bEnablePubChat, 0);
    EXPECT_EQ(room.bEnableSendFile, 1);
    EXPECT_EQ(room.bEnableSaveWB, 1);
    EXPECT_EQ(room.bReservePresenterVideo, 1);
    // Only Lock is sent, so exactly one call may follow; a reader that filled in defaults for the
    // other eight fields would log more.
    Serve(cmd(6610, f("Lock", "0")));
    EXPECT_EQ(context->room.bRoomLock, 0);
    EXPECT_EQ(Logged(), Calls({"OnSetRoomLock(0)"}));
}

// The log shows the record only as rec, so the values are checked by reading the settings back.
TEST_F(RoomEvents, OnScreenDisplayIsStoredInTheSettings) {
    Serve(cmd(6622, "<DateTime>" + f("Pos", "3") + f("Size", "2") + f("Color", "16744448") +
                        "</DateTime><UserName>" + f("Pos", "1") + f("Size", "2") + f("Color", "255") +
                        "</UserName>"));
    EXPECT_EQ(Logged(), Calls({"OnOSDParamNoitfy(rec)"}));
    VideoOSDParam stored;
    // An assertion, because the checks below would otherwise compare values that were never read.
    ASSERT_TRUE(context->config.ReadOSDParam(stored));
    EXPECT_EQ(stored.DateTime.nPos, 3);
    // 16744448 is 0xFF8000, which needs 24 bits, so a colour cut to 16 bits on the way would fail
    // here.
    EXPECT_EQ(stored.DateTime.dwColor, 16744448u);
    EXPECT_EQ(stored.UserName.dwColor, 255u);
}

// Follows the list through its changes: 6623 brings rooms 12 and 13, 6624 updates 12 and adds the
// unknown 14, and 6625 removes 12 and 14, which leaves 13.
TEST_F(RoomEvents, GroupRoomNoticesKeepTheGroupList) {
    Serve(cmd(6623, "<RoomInfo>" + f("RoomID", "12") + f("Theme", "A") + "</RoomInfo><RoomInfo>" +
                        f("RoomID", "13") + f("Theme", "B") + "</RoomInfo>"));
    Serve(cmd(6624, f("RoomID", "12") + f("SrcUserID", "7") + f("RoomSrvNodeID", "gsn") + f("Right", "2") +
                        f("Token", "gtk") + f("SrvAddr", "TCP:127.0.0.1:1091")));
    // SrcUserID and Right are missing here, and the expected call shows what stands in for them: 0
    // and 255.
    Serve(cmd(6624, f("RoomID", "14") + f("RoomSrvNodeID", "x") + f("Token", "t") + f("SrvAddr", "TCP:a:1")));
    EXPECT_EQ(Logged(), Calls({"OnCreateGroupRoomMsg(list)", "OnUserEnterGroupRoomRep(7,rec,2)",
                               "OnUserEnterGroupRoomRep(0,rec,255)"}));
    // Three and not four: the notice for room 12 changed the entry it found. The size is asserted
    // because front() on an empty list is undefined.
    ASSERT_EQ(context->groups.size(), 3u);
    // Room 12 is still in front, now with the token and address that only the second command
    // carried.
    EXPECT_EQ(context->groups.front().strToken, "gtk");
    EXPECT_EQ(context->groups.front().strSrvAddr, "TCP:127.0.0.1:1091");
    // RoomID is repeated in one command, and each occurrence counts; the call gives the number of
    // ids, 2, not the ids.
    Serve(cmd(6625, f("RoomID", "12") + f("RoomID", "14")));
    EXPECT_EQ(Logged(), Calls({"OnCloseGroupRoomMsg(2)"}));
    ASSERT_EQ(context->groups.size(), 1u);
    EXPECT_EQ(context->groups.front().dwRoomID, 13u);
}

// ExitRoom() and the interface call are recorded in the same log, which is what lets their order
// be checked. The reason code 2 must come through unchanged.
TEST_F(RoomEvents, ClosedRoomIsLeftBeforeTheUserInterfaceHears) {
    Serve(cmd(6607, f("Reason", "2")));
    EXPECT_EQ(Logged(), Calls({"ExitRoom()", "OnCloseRoom(2)"}));
}
