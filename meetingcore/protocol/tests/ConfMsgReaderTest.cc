/*
 * Feeds hand-written command XML to ConfMsgParser::ProcessMsg and checks, as text, which callback
 * operations come out. A table row pairs one command with the calls it must make; the fixture
 * packs the XML, reads it into a fresh RecordingCallback and compares the two lists. One parser
 * serves all rows of a test, so rows also show that a dropped command does not disturb the next.
 * The fixture redirects the protocol log into a vector for the length of a test, which lets the
 * tests check what was logged as well as what was called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/ProtocolLog.h"
#include "meetingcore/protocol/tests/ProtocolSamples.h"
#include "meetingcore/protocol/tests/RecordingCallback.h"

using namespace qvtest;

namespace {

using Calls = std::vector<std::string>;
// Expected for a command that is dropped: ProcessMsg still returns 0, but no operation is called.
const Calls kDropped = {};

// One table row. The name labels a failure, xml is the whole command before packing, and calls is
// the complete expected list, so an extra call fails the row just as a missing one does.
struct ReadCase {
    const char* name;
    std::string xml;
    Calls calls;
};

// A field element.
std::string f(const std::string& name, const std::string& value) {
    // The value goes into the attribute unescaped, so it must not hold a double quote, an
    // ampersand or a less-than sign, or the command stops being well-formed XML. f("Lock", "1")
    // gives <Lock val="1" />.
    return "<" + name + " val=\"" + value + "\" />";
}

// The body is nested as it stands, so it may be fields, groups of fields or nothing. cmd(6605,
// f("UserID", "5")) gives <cmd id="6605"><UserID val="5" /></cmd>.
std::string cmd(int id, const std::string& body) {
    return "<cmd id=\"" + std::to_string(id) + "\">" + body + "</cmd>";
}

// Relayed data is a command inside a command: the outer 6700 holds the sender and destination, the
// msg element holds the inner id and its fields. The inner id selects the operation, so relay(to,
// 6701, f("state", "1")) ends in OnVNCControlState(3, 4, 1), with 3 and 4 taken from the outer
// part.
std::string relay(const std::string& outer, int inner, const std::string& body) {
    return cmd(6700, outer + "<msg id=\"" + std::to_string(inner) + "\">" + body + "</msg>");
}

// Rows put this text into a command and expect the same text back in the call, which checks the
// conversion to a GUID and back. It must therefore be written exactly as the recorder prints a
// GUID.
const std::string G = kSampleGuidText;

// GoogleTest builds a new fixture for each TEST_F, so the parser and the captured log start fresh
// in every test, but the rows of one table share them.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this, so it must not stay installed after the fixture is gone; the
        // sink it replaces is kept for TearDown to put back.
        previousLog =
            meetingcore::SetProtocolLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // Runs even when an ASSERT has ended the test body early. Without it, later log lines would be
    // pushed into the vector of a destroyed fixture.
    void TearDown() override { meetingcore::SetProtocolLogSink(previousLog); }

    // Packs the text as the server would (compressed from 257 bytes) and
    // reads it; returns the calls it made.
    Calls read(const std::string& xml) {
        // Pack hands out a data pointer that this function neither allocates nor frees, so the
        // packer is kept in scope until ProcessMsg has finished with the bytes.
        CXmlMsgIOPack pack;
        RecordingSink sink;
        pack.Init(&sink, 1);
        unsigned char* data = nullptr;
        unsigned int length = 0;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions compile only in
        // functions that return void.
        EXPECT_TRUE(pack.Pack(reinterpret_cast<const unsigned char*>(xml.data()),
                              static_cast<unsigned int>(xml.size()), data, length));
        // A new recorder for each read, so calls from an earlier row cannot show up in a later
        // one.
        RecordingCallback cb;
        // The result is 0 for a dropped command too, so it says nothing about whether the command
        // was understood; the recorded calls do.
        EXPECT_EQ(parser.ProcessMsg(data, length, &cb), 0);
        // cb ends with this function. The copy lets a test look at what the call strings do not
        // show, such as lastGroupRooms.
        lastCallback = cb;
        return cb.calls;
    }

    void runTable(const std::vector<ReadCase>& cases) {
        for (const ReadCase& c : cases) {
            // Adds the row's name to a failure reported from inside read() as well, for example
            // when packing fails.
            SCOPED_TRACE(c.name);
            // Compares whole lists, so the order and number of the calls matter, not just their
            // presence.
            EXPECT_EQ(read(c.xml), c.calls);
        }
        // The log is not cleared between rows, so one check after the loop covers the whole table.
        // It runs outside the trace, so a failure here shows the logged lines' existence but not
        // the row that caused them.
        EXPECT_TRUE(log.empty()) << "dropped commands are not logged";
    }

    // No Init call is needed before the first read: construction leaves the parser ready. After
    // Release it is needed, as the last test shows.
    ConfMsgParser parser;
    RecordingCallback lastCallback;
    std::vector<std::string> log;
    meetingcore::ProtocolLogSink previousLog;
};

}  // namespace

// In these replies Result decides how much is read. With 0 the record is filled, and a login
// (30001) or room list (30003) that lacks its node id is dropped. With another value the code is
// passed on with an empty record or list, even if the command holds more fields. A 30001 without
// Result reports -1 and so counts as a failure.
TEST_F(ReaderTest, FrontServerReplies) {
    // A user id missing from 30001 reads as 4294967295, which is -1 in 32 unsigned bits.
    // RoomNodeID and IsTopNode stand beside the rooms and are copied to each one: room 1002
    // carries just its id, yet gets node rn and, as the flag is missing, bIsTopNode=1. With
    // IsTopNode 0 the field is absent from the expected text. In 30005 the second server has an
    // address but no name; it is skipped and the third is still read. A missing RoomVerifyMode
    // becomes 1.
    runTable({
        {"30001 success",
         cmd(30001, f("Result", "0") + f("LocalNodeID", "n1") + f("LocalUserID", "42")),
         {"OnFrontUserLoginRep(0, 42|n1)"}},
        {"30001 without a user id",
         cmd(30001, f("Result", "0") + f("LocalNodeID", "n1")),
         {"OnFrontUserLoginRep(0, 4294967295|n1)"}},
        {"30001 success without its node", cmd(30001, f("Result", "0") + f("LocalUserID", "42")), kDropped},
        {"30001 failure carries an empty record",
         cmd(30001, f("Result", "5") + f("LocalNodeID", "n1")),
         {"OnFrontUserLoginRep(5, 0|)"}},
        {"30001 without a result", cmd(30001, f("LocalNodeID", "n1")), {"OnFrontUserLoginRep(-1, 0|)"}},
        {"30003 rooms",
         cmd(30003, f("Result", "0") + f("RoomNodeID", "rn") + "<RoomInfo>" + f("Name", "Alpha") +
                        f("RoomAppID", "11") + f("MaxUserCount", "50") + f("CurUserCount", "3") +
                        f("RoomID", "1001") + "</RoomInfo><RoomInfo>" + f("RoomID", "1002") + "</RoomInfo>"),
         {"OnFrontRoomListRep(0, [{dwRoomID=1001 wRoomAppID=11 dwMaxUserCount=50 dwCurUserCount=3 "
          "strRoomName=Alpha "
          "bIsTopNode=1 strRoomNodeID=rn}{dwRoomID=1002 bIsTopNode=1 strRoomNodeID=rn}])"}},
        {"30003 top node flag applies to every room",
         cmd(30003, f("Result", "0") + f("RoomNodeID", "rn") + f("IsTopNode", "0") + "<RoomInfo>" +
                        f("RoomID", "7") + "</RoomInfo>"),
         {"OnFrontRoomListRep(0, [{dwRoomID=7 strRoomNodeID=rn}])"}},
        {"30003 no rooms",
         cmd(30003, f("Result", "0") + f("RoomNodeID", "rn")),
         {"OnFrontRoomListRep(0, [])"}},
        {"30003 success without its node",
         cmd(30003, f("Result", "0") + "<RoomInfo>" + f("RoomID", "7") + "</RoomInfo>"), kDropped},
        {"30003 failure",
         cmd(30003, f("Result", "7") + f("RoomNodeID", "rn")),
         {"OnFrontRoomListRep(7, [])"}},
        {"30005 admitted",
         cmd(30005, f("Result", "0") + f("RoomNodeID", "rn") + f("RoomID", "1001") + f("UserRight", "2") +
                        f("RoomVerifyMode", "3") + f("RoomUserID", "42") + f("RoomSrvNodeID", "sn") +
                        f("Token", "tk") + "<Server>" + f("SrvAddr", "TCP:1.2.3.4:5") + f("SrvName", "room") +
                        "</Server><Server>" + f("SrvAddr", "TCP:9.9.9.9:9") + "</Server><Server>" +
                        f("SrvAddr", "TCP:5.6.7.8:9") + f("SrvName", "b") + "</Server>"),
         {"OnFrontRoomLoginRep(0, {dwRoomID=1001 dwRoomUserID=42 nVerifyMode=3 bIsTopNode=1 "
          "lsService=[TCP:1.2.3.4:5|room][TCP:5.6.7.8:9|b] strRoomNodeID=rn strRoomSrvNodeID=sn strToken=tk "
          "bUserRight=2})"}},
        {"30005 defaults",
         cmd(30005, f("Result", "0")),
         {"OnFrontRoomLoginRep(0, {nVerifyMode=1 bIsTopNode=1})"}},
        {"30005 refused",
         cmd(30005, f("Result", "4") + f("RoomID", "1001")),
         {"OnFrontRoomLoginRep(4, {bIsTopNode=1})"}},
        {"30009", cmd(30009, f("Result", "0")), {"OnFrontRoomLoginOutRep()"}},
        {"30011", cmd(30011, ""), {"OnFrontUserLoginOutRep()"}},
        {"30000 is not read", cmd(30000, f("Result", "0")), kDropped},
        {"30007 is not read", cmd(30007, f("Result", "0")), kDropped},
    });
}

// The room login reply fills seven records in one call, and each group of fields has its own rule
// for being absent. A refused login still reports the version, taken from the ver attribute of
// cmd, and the chat switches at their default of 1, but ignores the RoomInfo it carries.
TEST_F(ReaderTest, RoomLoginReply) {
    // An accepted reply with its groups filled in. StartTime 1000 and CurTime 1600 are reported as
    // their difference, startAgo=600. UserSrvNodeID has a value that appears nowhere in the
    // expected call, which proves that the field is not read. EnableKeepVideo arrives under
    // another name, as bReservePresenterVideo.
    const std::string full =
        "<cmd id=\"6601\" ver=\"1.2\">" + f("Result", "0") + f("UserSrvNodeID", "ignored") +
        "<NodeInfo><Node>" + f("NodeID", "n1") + f("NodeName", "Node One") + "</Node><Node>" +
        f("NodeID", "n2") + f("NodeName", "Node Two") + f("ParentNodeID", "n1") +
        "</Node></NodeInfo><DeptInfo><Dept>" + f("NodeID", "d1") + f("NodeName", "Dept") +
        "</Dept></DeptInfo><RoomInfo>" + f("Name", "R") + f("Mode", "1") + f("Lock", "1") +
        f("EnableChat", "0") + f("EnableSaveWB", "1") + f("EnableKeepVideo", "1") + f("StartTime", "1000") +
        f("CurTime", "1600") + "<RoomConfig>" + f("EnableWB", "0") + f("EnableMultiVideo", "1") +
        f("WndMode", "2") + f("VideoWidth", "1280") + f("VideoBitrate", "512") +
        "</RoomConfig></RoomInfo><AVSetting>" + f("UseSetting", "1") + f("VideoCodec", "3") +
        f("VideoEncoderMode", "2") + f("VideoQuality", "70") + f("VideoBitrate", "256000") +
        f("VideoSize", "4") + "</AVSetting><UserInfo>" + f("Right", "3") + f("DisplayName", "Me") +
        f("UserLevel", "2") + f("UserNodeID", "un") + f("DeptID", "d1") + f("UserIP", "1.2.3.4") +
        f("Sex", "1") + f("Tel", "t") + f("Mobile", "m") + f("EMail", "e") + f("CallRight", "1") +
        f("BuyServer", "-5") + "</UserInfo><AVServer>" + f("AppID", "30") + f("CheckCode", "77") +
        f("Addr", "TCP:9.9.9.9:1") + f("Guid", G) + "</AVServer><FilesServer>" + f("AppID", "40") +
        f("Addr", "TCP:8.8.8.8:2") + "</FilesServer></cmd>";
    // The room configuration when RoomInfo is present but has no RoomConfig. Fields that a
    // RoomConfig does carry replace these values one by one. The media bitrate follows the video
    // bitrate when it is not given: 1000 for both here, and 512 for both in the accepted row,
    // which sends VideoBitrate 512 alone.
    const std::string defaults =
        "{bEnableWB=1 bEnableWEB=1 bEnableApp=1 bEnableMedia=1 bEnableChat=1 bEnableFile=1 bEnableVote=1 "
        "bEnablePhoneInvite=1 bEnableAudio=1 bEnableVideo=1 dwAudioBrdCount=16 dwVideoBrdCount=16 "
        "dwVideoRcvCountChair=16 dwVideoRcvCountAttender=16 dwVideoWidth=720 dwVideoHeight=576 "
        "dwVideoBitrate=1000 "
        "dwVideoFrameRate=30 dwMediaBitrate=1000}";
    // The room configuration has three cases: without RoomInfo it stays zero, with a bare RoomInfo
    // it takes the defaults, and with RoomConfig the given fields replace them. VideoSize is a
    // code, not a measure: 2 gives 320x240, 4 gives 640x480, 8 gives 1920x1080, and the unknown 9
    // falls back to 320x240. UseSetting guards the whole AVSetting group: with 0, neither the size
    // nor the codec beside it is taken over.
    runTable({
        {"refused: version and chat switches only",
         "<cmd id=\"6601\" ver=\"2.0\">" + f("Result", "3") + "<RoomInfo>" + f("Name", "R") +
             "</RoomInfo></cmd>",
         {"OnLoginRep(3, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1}, {}, "
          "{}, {}, "
          "{ver=2.0})"}},
        {"accepted",
         full,
         {"OnLoginRep(0, [{1|n1|Node One|}{1|n2|Node Two|n1}], [{2|d1|Dept|}], {strRoomName=R bRoomMode=1 "
          "bRoomLock=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1 bEnableSaveWB=1 "
          "bReservePresenterVideo=1 "
          "bUserSrvAVSetting=1 startAgo=600}, {bEnableWEB=1 bEnableApp=1 bEnableMedia=1 bEnableChat=1 "
          "bEnableFile=1 bEnableVote=1 bEnablePhoneInvite=1 bEnableAudio=1 bEnableVideo=1 "
          "bEnableMultiVideo=1 "
          "bWndMode=2 dwAudioBrdCount=16 dwVideoBrdCount=16 dwVideoRcvCountChair=16 "
          "dwVideoRcvCountAttender=16 "
          "dwVideoWidth=1280 dwVideoHeight=576 dwVideoBitrate=512 dwVideoFrameRate=30 dwMediaBitrate=512}, "
          "{bUserRight=3 bUserLevel=2 bSex=1 bCallRight=1 strUserIP=1.2.3.4 strDeptID=d1 strNodeID=un "
          "strNickName=Me strTel=t strMobile=m strEMail=e}, {nEncoderID=3 nEncoderMode=2 nVBRQuality=70 "
          "nBitrate=256000 nWidth=640 nHeigth=480}, {ver=1.2 AV={wAppID=30 dwCheckCode=77 "
          "strAddr=TCP:9.9.9.9:1 "
          "guid=" +
          G + "} Files=40|TCP:8.8.8.8:2})"}},
        {"no RoomInfo: the room configuration stays zero",
         cmd(6601, f("Result", "0")),
         {"OnLoginRep(0, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1}, {}, "
          "{}, {}, "
          "{})"}},
        {"RoomInfo without RoomConfig: every default",
         cmd(6601, f("Result", "0") + "<RoomInfo />"),
         {"OnLoginRep(0, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1 "
          "startAgo=0}, " +
          defaults + ", {}, {}, {})"}},
        {"video size 2",
         cmd(6601,
             f("Result", "0") + "<AVSetting>" + f("UseSetting", "1") + f("VideoSize", "2") + "</AVSetting>"),
         {"OnLoginRep(0, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1 "
          "bUserSrvAVSetting=1}, {}, {}, {nWidth=320 nHeigth=240}, {})"}},
        {"video size 8",
         cmd(6601,
             f("Result", "0") + "<AVSetting>" + f("UseSetting", "1") + f("VideoSize", "8") + "</AVSetting>"),
         {"OnLoginRep(0, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1 "
          "bUserSrvAVSetting=1}, {}, {}, {nWidth=1920 nHeigth=1080}, {})"}},
        {"unknown video size",
         cmd(6601,
             f("Result", "0") + "<AVSetting>" + f("UseSetting", "1") + f("VideoSize", "9") + "</AVSetting>"),
         {"OnLoginRep(0, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1 "
          "bUserSrvAVSetting=1}, {}, {}, {nWidth=320 nHeigth=240}, {})"}},
        {"server settings unused",
         cmd(6601, f("Result", "0") + "<AVSetting>" + f("UseSetting", "0") + f("VideoSize", "4") +
                       f("VideoCodec", "3") + "</AVSetting>"),
         {"OnLoginRep(0, [], [], {bEnableChat=1 bEnableP2PChat=1 bEnablePubChat=1 bEnableSendFile=1}, {}, "
          "{}, {}, "
          "{})"}},
    });
}

// Users in the room (6602) and offline users (6603) are both reported through OnUserEnter, as one
// call with the whole list, and an empty list is still reported. An incomplete user ends the
// reading: the users before it are delivered, those after it are not.
TEST_F(ReaderTest, UserLists) {
    // A complete user whose videos arrive out of order, with a broken one among them. Video 2 has
    // no name and ends the video list, so video 3 is not taken over although it is complete. The
    // user itself stays valid, and the fields after the videos, such as the private talk, are
    // still read.
    const std::string bob =
        "<User>" + f("UserID", "5") + f("Right", "2") + f("UserLevel", "1") + f("SeatList", "3") +
        f("Name", "bob") + f("DisplayName", "Bob") + f("DataState", "2") + f("VNCState", "0") +
        f("GroupState", "1") + f("UserNodeID", "un") + f("DeptID", "d1") + f("Sex", "1") +
        f("UserType", "1") + "<Audio>" + f("ID", "0") + f("Name", "mic") + f("State", "2") +
        "</Audio><Video>" + f("ID", "1") + f("Name", "cam1") + f("State", "2") + "</Video><Video>" +
        f("ID", "0") + f("Name", "cam0") + f("State", "0") + "</Video><Video>" + f("ID", "2") +
        f("State", "2") + "</Video><Video>" + f("ID", "3") + f("Name", "late") + f("State", "1") +
        "</Video><PrivateTalk>" + f("DstUserID", "7") + f("State", "1") + "</PrivateTalk>" +
        f("AudioShareID", "1") + f("TerminalType", "2") + "</User>";
    // The videos sit in a map ordered by id, so cam0 comes first though it was sent second; its id
    // and state are 0 and are left out of the text. bEnableChat=1 is a default, as the command has
    // no EnableChat for this user, and bHasAudio=1 comes from the Audio element being there.
    const std::string bobSeen =
        "{dwUserID=5 nSeatList=3 dwPrivateTalkDstUserID=7 TerminalType=2 bUserType=1 bUserRight=2 "
        "bUserLevel=1 "
        "bSex=1 bDataState=2 bPrivateTalkState=1 bAudioShareID=1 bGroupState=1 bEnableChat=1 "
        "video=[0:{strName=cam0}1:{bID=1 bState=2 strName=cam1}] audio={bState=2 bHasAudio=1 strName=mic} "
        "strDeptID=d1 strNodeID=un strUserName=bob strNickName=Bob}";
    // A user with just enough fields to be accepted by 6602. The id is also worked into the names,
    // so user 9 is n9 with display name N9. extra goes inside the User element, after the other
    // fields.
    auto minimal = [](const std::string& id, const std::string& extra) {
        return "<User>" + f("UserID", id) + f("Right", "1") + f("UserLevel", "0") + f("Name", "n" + id) +
               f("DisplayName", "N" + id) + f("DataState", "0") + f("VNCState", "0") + f("UserNodeID", "un") +
               extra + "</User>";
    };
    // The same fields as minimal() but for DisplayName, whose absence alone makes the user
    // incomplete. The first row places it between two good users to show that the second of them
    // is lost.
    const std::string noDisplayName = "<User>" + f("UserID", "6") + f("Right", "1") + f("UserLevel", "0") +
                                      f("Name", "x") + f("DataState", "0") + f("VNCState", "0") +
                                      f("UserNodeID", "un") + "</User>";
    // Leaves out DataState and VNCState. 6603 accepts such a user, while the same text sent as
    // 6602 is incomplete and gives an empty list.
    auto offline = [](const std::string& id, const std::string& extra) {
        return "<User>" + f("UserID", id) + f("Right", "1") + f("UserLevel", "0") + f("Name", "c") +
               f("DisplayName", "C") + f("UserNodeID", "un") + extra + "</User>";
    };
    // User 10 has a private talk with a destination but no state, which makes the whole user
    // incomplete, so just user 9 is reported. Offline users are marked bUserState=1 and get
    // bUserType=1 without sending it. The DataState and TerminalType that user 8 sends do not
    // appear, so 6603 does not take them over. BuyServer differs between negative and missing: -3
    // leaves dwBuyServer out of the text, while user 11, who sends none, gets 4294967295.
    runTable({
        {"stops at the first incomplete user",
         cmd(6602, bob + noDisplayName + minimal("9", "")),
         {"OnUserEnter([" + bobSeen + "])"}},
        {"defaults of a user in the room",
         cmd(6602, minimal("9", "")),
         {"OnUserEnter([{dwUserID=9 TerminalType=1 bUserRight=1 bEnableChat=1 strNodeID=un strUserName=n9 "
          "strNickName=N9}])"}},
        {"an incomplete private talk makes the user incomplete",
         cmd(6602,
             minimal("9", "") + minimal("10", "<PrivateTalk>" + f("DstUserID", "7") + "</PrivateTalk>")),
         {"OnUserEnter([{dwUserID=9 TerminalType=1 bUserRight=1 bEnableChat=1 strNodeID=un strUserName=n9 "
          "strNickName=N9}])"}},
        {"no users", cmd(6602, ""), {"OnUserEnter([])"}},
        {"no offline users", cmd(6603, ""), {"OnUserEnter([])"}},
        {"offline users",
         cmd(6603, offline("8", f("BuyServer", "-3") + f("CallRight", "1") + f("DataState", "2") +
                                    f("TerminalType", "2")) +
                       offline("11", f("SeatList", "4"))),
         {"OnUserEnter([{dwUserID=8 bUserState=1 bUserType=1 bUserRight=1 bCallRight=1 strNodeID=un "
          "strUserName=c "
          "strNickName=C}{dwUserID=11 nSeatList=4 bUserState=1 bUserType=1 bUserRight=1 "
          "dwBuyServer=4294967295 "
          "strNodeID=un strUserName=c strNickName=C}])"}},
        {"offline users need no states, online ones do", cmd(6602, offline("8", "")), {"OnUserEnter([])"}},
    });
}

// Events about a single user, and short notices to the client. 6609 is the one to watch: it can
// carry many states at once and makes a separate call for each state it finds complete.
TEST_F(ReaderTest, UserEvents) {
    // Many states in one 6609, to fix the order of the calls. Video 1 comes twice and the later
    // entry, state 0, wins; video 2 has no state and is left out. The audio has no channel id,
    // which is reported as 255, that is -1 in one byte. The private talk is reported with the
    // operator first: 3, then user 5, then destination 7.
    const std::string allStates =
        f("UserID", "5") + "<Audio>" + f("State", "2") + "</Audio><Video>" + f("ID", "1") + f("State", "2") +
        "</Video><Video>" + f("ID", "1") + f("State", "0") + "</Video><Video>" + f("ID", "2") + "</Video>" +
        f("DataState", "2") + f("VNCState", "1") + f("WBMarkState", "1") + "<PrivateTalk>" +
        f("OptUserID", "3") + f("DstUserID", "7") + f("State", "1") + "</PrivateTalk>" +
        f("AudioShareID", "1") + f("VideoShareID", "2") + f("AudioOutMute", "1") + f("Right", "3") +
        f("EnableChat", "0") + f("GroupState", "2") + "<Info>" + f("Sex", "1") + f("DisplayName", "New") +
        f("Tel", "1") + f("Mobile", "2") + f("EMail", "3") + "</Info>";
    // What happens to a missing field depends on the command. 6608 is all or nothing: an audio
    // without a name also discards the good video beside it. In 6609 a data state needs the user
    // id, but a mute goes through with 4294967295. Allow is reduced to 0 or 1, so 5 becomes 1.
    // Over-long texts differ too: a 6609 DisplayName of 256 bytes is emptied while a Tel of 255 is
    // kept, but a 6604 name is cut. There the two-byte character after 254 letters would end at
    // byte 256, past the limit of 255, so 254 remain.
    runTable({
        {"6605", cmd(6605, f("UserID", "5")), {"OnUserLeave(5)"}},
        {"6605 without a user", cmd(6605, ""), kDropped},
        {"6606", cmd(6606, f("KickID", "5") + f("UserID", "3")), {"OnUserKicked(5, 3)"}},
        {"6606 kick id 0", cmd(6606, f("KickID", "0") + f("UserID", "3")), kDropped},
        {"6606 without operator", cmd(6606, f("KickID", "5")), kDropped},
        {"6607", cmd(6607, f("Reason", "2")), {"OnCloseRoom(2)"}},
        {"6607 without reason", cmd(6607, ""), {"OnCloseRoom(0)"}},
        {"6608 later video ids replace earlier ones",
         cmd(6608, f("UserID", "5") + "<Audio>" + f("Operation", "1") + f("ID", "0") + f("Name", "mic") +
                       "</Audio><Video>" + f("Operation", "1") + f("ID", "1") + f("Name", "c1") +
                       "</Video><Video>" + f("Operation", "2") + f("ID", "1") + f("Name", "c1b") +
                       "</Video>"),
         {"OnUserAVInfoState(5, 1, 1, {nOperation=1 bHasAudio=1 strName=mic}, "
          "[1:{nOperation=2 bID=1 bHasVideo=1 strName=c1b}])"}},
        {"6608 audio without a name drops everything",
         cmd(6608, f("UserID", "5") + "<Audio>" + f("ID", "0") + "</Audio><Video>" + f("ID", "1") +
                       f("Name", "c1") + "</Video>"),
         kDropped},
        {"6608 video without a name", cmd(6608, f("UserID", "5") + "<Video>" + f("ID", "1") + "</Video>"),
         kDropped},
        {"6608 nothing published", cmd(6608, f("UserID", "5")), {"OnUserAVInfoState(5, 0, 0, {}, [])"}},
        {"6608 without a user", cmd(6608, "<Audio>" + f("Name", "m") + "</Audio>"), kDropped},
        {"6609 right only", cmd(6609, f("UserID", "5") + f("Right", "3")), {"OnUserRight(5, 3)"}},
        {"6609 data state needs the user", cmd(6609, f("DataState", "2")), kDropped},
        {"6609 mute goes through without the user",
         cmd(6609, f("AudioOutMute", "1")),
         {"OnUserAudioOutMute(4294967295, 1)"}},
        {"6609 every state, in order",
         cmd(6609, allStates),
         {"OnUserAudioState(5, 255, 2)", "OnUserVideoState(5, [1:{nOperation=-1 bID=1}])",
          "OnUserDataState(5, 2)", "OnUserVNCState(5, 1)", "OnUserWBMarkState(5, 1)",
          "OnUserPrivateTalkState(3, 5, 7, 1)", "OnUserMediaShare(5, 1, 2)", "OnUserAudioOutMute(5, 1)",
          "OnUserRight(5, 3)", "OnUserEnableChat(5, 0)", "OnUserGroupStateMsg(5, 2)",
          "OnUserUpdateInfo({dwUserID=5 bSex=1 strNickName=New strTel=1 strMobile=2 strEMail=3})"}},
        {"6609 info texts over 255 bytes are left empty",
         cmd(6609, f("UserID", "5") + "<Info>" + f("DisplayName", std::string(256, 'n')) +
                       f("Tel", std::string(255, 't')) + "</Info>"),
         {"OnUserUpdateInfo({dwUserID=5 strTel=" + std::string(255, 't') + "})"}},
        {"6609 private talk needs all three",
         cmd(6609,
             f("UserID", "5") + "<PrivateTalk>" + f("DstUserID", "7") + f("State", "1") + "</PrivateTalk>"),
         kDropped},
        {"6609 media share needs both", cmd(6609, f("UserID", "5") + f("AudioShareID", "1")), kDropped},
        {"6504", cmd(6504, f("UserID", "9") + f("Allow", "5")), {"OnAllowKnockUserNotify(9, 1)"}},
        {"6504 defaults", cmd(6504, ""), {"OnAllowKnockUserNotify(4294967295, 0)"}},
        {"6604",
         cmd(6604, f("UserID", "9") + f("DisplayName", "Guest") + f("Online", "1")),
         {"OnKnockUserNotify(9, Guest, 1)"}},
        {"6604 without Online", cmd(6604, f("UserID", "9") + f("DisplayName", "Guest")), kDropped},
        {"6604 without a name", cmd(6604, f("UserID", "9") + f("Online", "1")), kDropped},
        {"6604 long name is cut at a character",
         cmd(6604, f("DisplayName", std::string(254, 'a') + "\xC3\xA9\xC3\xA9") + f("Online", "0")),
         {"OnKnockUserNotify(4294967295, " + std::string(254, 'a') + ", 0)"}},
        {"6617", cmd(6617, ""), {"OnRoomLockedWaiting()"}},
        {"6618", cmd(6618, f("Type", "2") + f("Msg", "hello")), {"OnSysMsg(2, hello)"}},
        {"6618 default type", cmd(6618, f("Msg", "hi")), {"OnSysMsg(1, hi)"}},
        {"6618 without text", cmd(6618, f("Type", "2")), kDropped},
        {"6611", cmd(6611, f("ChairRight", "3") + f("Result", "0")), {"OnReqChairRightRet(3, 0)"}},
        {"6611 defaults", cmd(6611, ""), {"OnReqChairRightRet(255, -1)"}},
        {"6621 is not read", cmd(6621, f("Result", "0")), kDropped},
        {"6500 is not read", cmd(6500, ""), kDropped},
        {"6501 is not read", cmd(6501, f("UserID", "1")), kDropped},
    });
}

// 6610 makes one call per switch present, in the reader's own order. The second row sends the
// switches in reverse to prove that the order in the command does not matter.
TEST_F(ReaderTest, RoomControlChatLayoutAndGroupRooms) {
    // A font face name holds 31 bytes and a terminator, so after 30 letters a two-byte character
    // no longer fits and goes as a whole. In 6613 a V2 group replaces the outer state completely:
    // Full=1 outside it is not mixed in and reads as 0. An entry for user 0 is skipped and the
    // next one is still read, unlike in the user lists. 6620 fills gaps field by field: Width 640
    // alone keeps the default height of 240. 6622 needs both of its items, and a group room
    // without an id is passed over.
    runTable({
        {"6610 lock and chat",
         cmd(6610, f("Lock", "1") + f("EnableChat", "0")),
         {"OnSetRoomLock(1)", "OnRoomEnableChat(0)"}},
        {"6610 every switch in table order",
         cmd(6610, f("EnableKeepVideo", "1") + f("EnableSaveWB", "1") + f("EnableSendFile", "0") +
                       f("EnablePubChat", "1") + f("EnableP2PChat", "0") + f("EnableChat", "1") +
                       f("EnableRecord", "1") + f("Lock", "1") + f("Mode", "2")),
         {"OnSetRoomMode(2)", "OnSetRoomLock(1)", "OnSetRoomRecord(1)", "OnRoomEnableChat(1)",
          "OnRoomEnableP2PChat(0)", "OnRoomEnablePubChat(1)", "OnRoomEnableSendFile(0)",
          "OnRoomEnableSaveWB(1)", "OnRoomReservePresenterVideo(1)"}},
        {"6612 without a font",
         cmd(6612, f("SrcUserID", "3") + f("DstUserID", "0") + f("Color", "65280") + f("Text", "hi")),
         {"OnChatMsg(3, 0, 65280, hi, null)"}},
        {"6612 font with a name and a height",
         cmd(6612, f("SrcUserID", "3") + f("DstUserID", "4") + f("Text", "hi") +
                       "<Font Name=\"X\" Height=\"-12\" />"),
         {"OnChatMsg(3, 4, 4294967295, hi, {height=-12 face=X})"}},
        {"6612 long face name is cut at a character",
         cmd(6612, f("SrcUserID", "3") + f("DstUserID", "4") + f("Text", "hi") + "<Font Name=\"" +
                       std::string(30, 'a') + "\xC3\xA9" +
                       "bbbb\" Weight=\"700\" Italic=\"1\" Underline=\"1\" "
                       "StrikeOut=\"1\" CharSet=\"134\" Width=\"5\" />"),
         {"OnChatMsg(3, 4, 4294967295, hi, {width=5 weight=700 italic=1 underline=1 strike=1 charset=134 "
          "face=" +
          std::string(30, 'a') + "})"}},
        {"6612 without text", cmd(6612, f("SrcUserID", "3") + f("DstUserID", "4")), kDropped},
        {"6612 without sender", cmd(6612, f("DstUserID", "4") + f("Text", "hi")), kDropped},
        {"6613 V2 wins and user 0 is skipped",
         cmd(6613, f("Mode", "1") + f("Full", "1") + "<V2>" + f("Mode", "3") + "</V2><Video>" +
                       f("UserID", "7") + f("MediaID", "1") + f("Pos", "2") + "</Video><Video>" +
                       f("UserID", "0") + f("Pos", "1") + "</Video><Video>" + f("UserID", "8") + "</Video>"),
         {"OnWndState(3,0,0,0,0,0, [{7,1,2}{8,0,0}], 1)"}},
        {"6613 top level only",
         cmd(6613, f("Mode", "2") + f("Full", "1") + f("DataActive", "1") + f("VideoRelayID", "3") +
                       f("FullVideoID", "7") + f("FullVideoMediaID", "1") + f("ValidFullMode", "0")),
         {"OnWndState(2,1,1,3,7,1, [], 0)"}},
        {"6613 without mode", cmd(6613, f("Full", "1")), kDropped},
        {"6614", cmd(6614, ""), {"OnSilentNotify()"}},
        {"6615",
         cmd(6615, f("Duration", "60") + "<Data>" + f("Content", "News") + "</Data>"),
         {"OnMeetingCharNotify(News, -1, 4294967295)"}},
        {"6615 full",
         cmd(6615, "<Data>" + f("Content", "News") + f("RollTime", "5") + f("FontColor", "255") + "</Data>"),
         {"OnMeetingCharNotify(News, 5, 255)"}},
        {"6615 without data", cmd(6615, f("Content", "News")), kDropped},
        {"6615 without content", cmd(6615, "<Data>" + f("RollTime", "5") + "</Data>"), kDropped},
        {"6616",
         cmd(6616, f("SrcUserID", "3") + "<FileInfo>" + f("Guid", G) + f("Name", "a.txt") + f("Size", "10") +
                       f("CheckCode", "5") + f("SrvAppID", "40") + f("SrvAddrLink", "TCP:x") + "</FileInfo>"),
         {"OnSendFileNotify(3, " + G + ", a.txt, 10, 5, 40, TCP:x)"}},
        {"6616 defaults",
         cmd(6616, "<FileInfo>" + f("Guid", G) + f("Name", "a.txt") + f("Size", "10") + f("SrvAppID", "40") +
                       "</FileInfo>"),
         {"OnSendFileNotify(4294967295, " + G + ", a.txt, 10, 4294967295, 40, )"}},
        {"6616 without a name", cmd(6616, "<FileInfo>" + f("Guid", G) + "</FileInfo>"), kDropped},
        {"6616 without file info", cmd(6616, f("SrcUserID", "3")), kDropped},
        {"6619 is only looked at", cmd(6619, "<DataItem><RoomData><msg id=\"6750\" /></RoomData></DataItem>"),
         kDropped},
        {"6620 defaults", cmd(6620, ""), {"OnAVMixParamRep(8,0, 320,240,10,3,1,250,80,10)"}},
        {"6620",
         cmd(6620, "<Audio>" + f("FecType", "1") + f("EncoderID", "6") + "</Audio><Video>" +
                       f("Width", "640") + f("KeyFrameInterval", "25") + "</Video>"),
         {"OnAVMixParamRep(6,1, 640,240,10,3,1,250,80,25)"}},
        {"6622",
         cmd(6622, "<DateTime>" + f("Pos", "3") + f("Size", "2") + f("Color", "16744448") +
                       "</DateTime><UserName>" + f("Pos", "1") + f("Size", "2") + f("Color", "255") +
                       "</UserName>"),
         {"OnOSDParamNoitfy(3,2,16744448, 1,2,255)"}},
        {"6622 without the user name item", cmd(6622, "<DateTime>" + f("Pos", "3") + "</DateTime>"),
         kDropped},
        {"6623 skips rooms without an id",
         cmd(6623, "<RoomInfo>" + f("Theme", "nope") + "</RoomInfo><RoomInfo>" + f("RoomID", "12") +
                       f("Theme", "T") + f("Creator", "3") + f("Duration", "30") + "</RoomInfo>"),
         {"OnCreateGroupRoomMsg([{dwRoomID=12 dwCreator=3 dwDuration=30 dwMaxUserCount=4294967295 "
          "bEnableJoin=1 "
          "bEnableLeave=1 strTheme=T}])"}},
        {"6623 given switches",
         cmd(6623, "<RoomInfo>" + f("RoomID", "12") + f("EnableJoin", "0") + f("EnableLeave", "0") +
                       f("MaxUserCount", "6") + "</RoomInfo>"),
         {"OnCreateGroupRoomMsg([{dwRoomID=12 dwMaxUserCount=6}])"}},
        {"6623 nothing usable", cmd(6623, "<RoomInfo>" + f("Theme", "nope") + "</RoomInfo>"), kDropped},
        {"6624",
         cmd(6624, f("RoomID", "12") + f("SrcUserID", "3") + f("Theme", "T") + f("Creator", "3") +
                       f("RoomSrvNodeID", "sn") + f("Right", "2") + f("Token", "tk") +
                       f("SrvAddr", "TCP:1.1.1.1:2")),
         {"OnUserEnterGroupRoomRep(3, {dwRoomID=12 dwCreator=3 strTheme=T strRoomSrvNodeID=sn "
          "strSrvAddr=TCP:1.1.1.1:2 strToken=tk}, 2)"}},
        {"6624 default right",
         cmd(6624, f("RoomID", "12") + f("RoomSrvNodeID", "sn") + f("Token", "tk") + f("SrvAddr", "a")),
         {"OnUserEnterGroupRoomRep(0, {dwRoomID=12 strRoomSrvNodeID=sn strSrvAddr=a strToken=tk}, 255)"}},
        {"6624 without token", cmd(6624, f("RoomID", "12") + f("RoomSrvNodeID", "sn") + f("SrvAddr", "a")),
         kDropped},
        {"6624 without room", cmd(6624, f("RoomSrvNodeID", "sn") + f("Token", "tk") + f("SrvAddr", "a")),
         kDropped},
        {"6625", cmd(6625, f("RoomID", "12") + f("RoomID", "13")), {"OnCloseGroupRoomMsg([12,13])"}},
        {"6625 without rooms", cmd(6625, ""), kDropped},
        {"6626", cmd(6626, f("SrcUserID", "3")), {"OnUserEnterMainRoomRep(3)"}},
        {"6626 default", cmd(6626, ""), {"OnUserEnterMainRoomRep(0)"}},
    });
    // The creation notice carries the local tick count of its reading.
    read(cmd(6623, "<RoomInfo>" + f("RoomID", "12") + "</RoomInfo>"));
    // Fatal, because front() on an empty list below would be undefined behaviour.
    ASSERT_EQ(lastCallback.lastGroupRooms.size(), 1u);
    // The tick count differs from run to run, so it can just be checked for not being zero. The
    // expected strings in the table do not contain it, hence the look at the record itself.
    EXPECT_NE(lastCallback.lastGroupRooms.front().dwLocalTime, 0u);
}

// Relayed commands need a sender and an inner msg with an id. A missing destination is replaced by
// the sender: 6723 from user 3 is reported as (3, 3). An inner id that the reader does not deliver
// is dropped without a log line.
TEST_F(ReaderTest, RelayedData) {
    // Sender and destination differ, so a row would fail if the reader swapped them.
    const std::string to = f("SrcUserID", "3") + f("DstUserID", "4");
    // Shared by the 6739 and 6742 rows. In 6739 a question is kept only if it has a type and an
    // option: "Empty?" has no option and "No type" has no type, so "Place?" alone remains, and its
    // empty option is skipped. Option counts start at 0 there, while 6742 brings the counts along
    // with Voted and Giveup.
    const std::string voteHeader = f("ID", "77") + f("Creator", "3") + f("Name", "Lunch") +
                                   f("Desc", "Where?") + f("Dura", "10") + f("Remem", "1");
    // Over-long names are handled in three ways. A camera name of 256 characters is emptied but
    // the camera stays in the list (6709); an audio device name is cut to 1,023 (6719); a video
    // item is skipped if its device name has 256 characters or is missing (6720), so of three
    // items one is left. Some gaps have defaults: EnableQos 1, roll call duration 15, receive
    // state 255. A poll notice with no time left is dropped. In 6743 an answer needs both an item
    // and a selection, and Giveup empties the list.
    runTable({
        {"6723 without a destination goes to the sender",
         relay(f("SrcUserID", "3"), 6723, f("GUID", G)),
         {"OnAckQuickRollCall(3, 3, " + G + ")"}},
        {"no sender", relay(f("DstUserID", "4"), 6701, f("state", "1")), kDropped},
        {"no msg", cmd(6700, to), kDropped},
        {"msg without id", cmd(6700, to + "<msg>" + f("state", "1") + "</msg>"), kDropped},
        {"6744 has no reader", relay(to, 6744, ""), kDropped},
        {"6748 is never delivered", relay(to, 6748, ""), kDropped},
        {"6749 is never delivered", relay(to, 6749, f("UserID", "3")), kDropped},
        {"6701", relay(to, 6701, f("state", "1")), {"OnVNCControlState(3, 4, 1)"}},
        {"6701 without state", relay(to, 6701, ""), kDropped},
        {"6702", relay(to, 6702, f("cmd", "5")), {"OnControlCamera(3, 4, 5, 0)"}},
        {"6702 without cmd", relay(to, 6702, f("ID", "1")), kDropped},
        {"6705 without EnableQos",
         relay(to, 6705, f("Width", "640")),
         {"OnSetVideoParam(3, 4, 1, {nWidth=640})"}},
        {"6706", relay(to, 6706, f("Guid", G)), {"OnTransDataFileStatus(3, 4, " + G + ", 255)"}},
        {"6707", relay(to, 6707, f("VVDev", "2")), {"OnSetVVDev(3, 4, 2)"}},
        {"6707 without device", relay(to, 6707, ""), kDropped},
        {"6708", relay(to, 6708, ""), {"OnCameraParamReq(3, 4)"}},
        {"6709 camera names over 255 characters are left empty",
         relay(to, 6709,
               "<ParamItem>" + f("Name", "PTZ") + f("MediaID", "1") + f("BaudRate", "9600") +
                   "</ParamItem><ParamItem>" + f("Name", std::string(256, 'c')) + f("MediaID", "2") +
                   "</ParamItem>"),
         {"OnCameraParamRep(3, 4, [{1|PTZ|0|0|0|9600|0}{2||0|0|0|0|0}])"}},
        {"6710",
         relay(to, 6710, f("Name", "Dôme") + f("MediaID", "1") + f("AddrCode", "2")),
         {"OnSetCameraParam(3, 4, {1|Dôme|0|0|0|0|2})"}},
        {"6718", relay(to, 6718, ""), {"OnAudioParamReq(3, 4)"}},
        {"6719 device lists in document order",
         relay(to, 6719, f("CapDevice", "Mic") + f("PlayDevice", "A") + f("PlayDevice", "B") + f("AEC", "1")),
         {"OnAudioParamRep(3, 4, [A,B], [Mic], {nAEC=1 bAudioEngine=1})"}},
        {"6719 device names are held in 1,023 characters",
         relay(to, 6719, f("PlayDevice", std::string(1030, 'p'))),
         {"OnAudioParamRep(3, 4, [" + std::string(1023, 'p') + "], [], {bAudioEngine=1})"}},
        {"6720",
         relay(to, 6720,
               f("MaxVideoWidth", "1280") + f("EnableQos", "1") + "<paramitem>" + f("Width", "1") +
                   "</paramitem><paramitem>" + f("CapDevice", std::string(256, 'd')) +
                   "</paramitem><paramitem>" + f("CapDevice", "Cam") + "<VideoInputList>" +
                   f("Input", "In1") + f("Input", "In2") + "</VideoInputList>" + f("Width", "640") +
                   "</paramitem>"),
         {"OnVideoParamRep(3, 4, {nMaxVideoWidth=1280 bEnableQos=1 items=[Cam [In1,In2] {nWidth=640}]})"}},
        {"6721 default duration",
         relay(f("SrcUserID", "3") + "<DstUserList>" + f("UserID", "4") + "</DstUserList>", 6721,
               f("GUID", G)),
         {"OnStartQuickRollCall(3, " + G + ", 15)"}},
        {"6721 without GUID", relay(to, 6721, f("Duration", "5")), kDropped},
        {"6722", relay(to, 6722, f("GUID", G)), {"OnStopQuickRollCall(3, " + G + ")"}},
        {"6722 bad GUID", relay(to, 6722, f("GUID", "{nope}")), kDropped},
        {"6735",
         relay(to, 6735, f("CapVolume", "80") + f("AudioEngine", "0")),
         {"OnSetAudioParam(3, 4, {nCapVolume=80})"}},
        {"6737", relay(to, 6737, ""), {"OnVideoParamReq(3, 4)"}},
        {"6738",
         relay(to, 6738, f("UserID", "7") + f("MediaID", "1") + f("RemainTime", "10")),
         {"OnVideoPollPreNotify(3, 7, 1, 10)"}},
        {"6738 no time left", relay(to, 6738, f("UserID", "7") + f("MediaID", "1") + f("RemainTime", "0")),
         kDropped},
        {"6738 without media", relay(to, 6738, f("UserID", "7") + f("RemainTime", "10")), kDropped},
        {"6739 skips questions without options",
         relay(to, 6739,
               voteHeader + "<Item>" + f("Type", "1") + f("Cont", "Empty?") + "</Item><Item>" +
                   f("Type", "1") + f("Cont", "Place?") + "<Opt>" + f("Text", "Café") + "</Opt><Opt /><Opt>" +
                   f("Text", "Park") + "</Opt></Item><Item>" + f("Cont", "No type") + "<Opt>" +
                   f("Text", "x") + "</Opt></Item>"),
         {"OnStartVote(3, {id=77 creator=3 name=Lunch desc=Where? dura=10 remem=1 items=[1 Place?: Café=0 "
          "Park=0]})"}},
        {"6742 counts",
         relay(to, 6742,
               voteHeader + f("Voted", "2") + f("Giveup", "1") + "<Item>" + f("Type", "1") +
                   f("Cont", "Place?") + "<Opt>" + f("Text", "Café") + f("Count", "2") + "</Opt></Item>"),
         {"OnBrdVoteResult(3, {id=77 creator=3 name=Lunch desc=Where? dura=10 remem=1 voted=2 giveup=1 "
          "items=[1 Place?: Café=2]})"}},
        {"6740", relay(to, 6740, f("ID", "77")), {"OnStopVote(3, 77)"}},
        {"6740 without id", relay(to, 6740, ""), kDropped},
        {"6741", relay(to, 6741, f("ID", "77")), {"OnCloseVote(3, 77)"}},
        {"6743",
         relay(to, 6743,
               f("ID", "77") + "<Ret>" + f("Item", "0") + f("Sel", "1") + "</Ret><Ret>" + f("Item", "1") +
                   "</Ret><Ret>" + f("Sel", "1") + "</Ret><Ret>" + f("Item", "2") + f("Sel", "0") +
                   f("Sel", "2") + "</Ret>"),
         {"OnVoteResult(3, 77, 0, [{0: 1}{2: 0 2}])"}},
        {"6743 given up",
         relay(to, 6743,
               f("ID", "77") + f("Giveup", "1") + "<Ret>" + f("Item", "0") + f("Sel", "1") + "</Ret>"),
         {"OnVoteResult(3, 77, 1, [])"}},
    });
}

// The limit counts bytes, not characters, and the cut must not split a character.
TEST_F(ReaderTest, VoteTextsAreHeldIn1023Bytes) {
    // 1,022 letters and a two-byte character make 1,024 bytes. Cutting at 1,023 would leave half
    // of the last character, so it is removed whole and 1,022 bytes remain.
    std::string name = std::string(1022, 'n') + "\xC3\xA9";
    read(relay(f("SrcUserID", "3"), 6739,
               f("ID", "1") + f("Name", name) + "<Item>" + f("Type", "1") + f("Cont", "Q") + "<Opt>" +
                   f("Text", "o") + "</Opt></Item>"));
    // Fatal, because the next line indexes the first call.
    ASSERT_EQ(lastCallback.calls.size(), 1u);
    // The " desc=" behind the name matters: without it the search would also match a name that
    // goes on after the 1,022 letters.
    EXPECT_NE(lastCallback.calls[0].find("name=" + std::string(1022, 'n') + " desc="), std::string::npos);
}

// The check for a callback comes before any reading, so even a good command is not looked at
// without one.
TEST_F(ReaderTest, NullCallbackLogsOnceAndReadsNothing) {
    // Built by hand instead of through read(), which always passes a callback. The first byte is 0
    // and the XML follows as plain text: a valid 6614, which with a callback would call
    // OnSilentNotify.
    unsigned char payload[] = {0,   '<', 'c', 'm', 'd', ' ', 'i', 'd', '=',
                               '"', '6', '6', '1', '4', '"', '/', '>'};
    EXPECT_EQ(parser.ProcessMsg(payload, sizeof(payload), nullptr), 0);
    // Null data with length 0 gives the same outcome, so the data must not be touched before the
    // callback is checked.
    EXPECT_EQ(parser.ProcessMsg(nullptr, 0, nullptr), 0);
    // One line for each of the two calls. It is fatal because the next line reads log[0].
    ASSERT_EQ(log.size(), 2u);
    // The comparison is exact, with the newline at the end as part of the message.
    EXPECT_EQ(log[0], "ProcessMsg:pReadCallback is NULL.\n");
}

// These payloads fail before there is a command to read, and unlike a dropped command they are
// logged.
TEST_F(ReaderTest, UnreadablePayloadsAreLoggedAndDropped) {
    RecordingCallback cb;
    // The leading byte with no text after it.
    const unsigned char flagOnly[] = {0};
    // The text is XML, but the leading byte is 7 instead of the 0 that marks the plain payloads
    // here.
    const unsigned char badFlag[] = {7, '<', 'c', '/', '>'};
    // Well-formed XML with an accepted leading byte, but the root element is not cmd.
    const unsigned char notCmd[] = {0, '<', 'x', ' ', '/', '>'};
    // ProcessMsg takes a pointer to non-const bytes. The arrays are const, so these calls rely on
    // the reader not writing into the payload.
    parser.ProcessMsg(const_cast<unsigned char*>(flagOnly), sizeof(flagOnly), &cb);
    parser.ProcessMsg(const_cast<unsigned char*>(badFlag), sizeof(badFlag), &cb);
    parser.ProcessMsg(const_cast<unsigned char*>(notCmd), sizeof(notCmd), &cb);
    EXPECT_TRUE(cb.calls.empty());
    ASSERT_EQ(log.size(), 3u);
    // The three causes share one message, so the log does not tell them apart. The text is
    // compared to the letter, its spelling included.
    for (const std::string& line : log) EXPECT_EQ(line, "ProcessMsg: cann't En Data.\n");
    // A command without an id is dropped silently.
    log.clear();
    // The root is cmd here, so the payload counts as readable, and a missing id is treated like an
    // unknown command.
    EXPECT_TRUE(read("<cmd />").empty());
    // Meaningful because the three lines from above were cleared first.
    EXPECT_TRUE(log.empty());
}

// Release and Init must be usable as a pair on the same object, so that a parser can be stopped
// and started again.
TEST_F(ReaderTest, ParserReadsAgainAfterReleaseAndInit) {
    parser.Release();
    // After Release a good command gives no calls, yet ProcessMsg still returns 0, which read()
    // checks. A caller cannot tell from the result that the parser is released.
    EXPECT_TRUE(read(cmd(6614, "")).empty());
    EXPECT_TRUE(parser.Init());
    // The same command as before Init, so the call that now appears is due to Init alone.
    EXPECT_EQ(read(cmd(6614, "")), Calls{"OnSilentNotify()"});
}
