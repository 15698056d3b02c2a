// Every command through the writer, the packer on both sides, and the reader.
// Commands the room server relays come back with the notice's id (and what
// the server adds); requests are answered with other commands, so they reach
// the reader as they are and must be ignored, and their fields are read back
// from the unpacked element.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/protocol/ProtocolLog.h"
#include "meetingcore/protocol/tests/ProtocolSamples.h"
#include "meetingcore/protocol/tests/RecordingCallback.h"

using namespace qvtest;

namespace {

using Calls = std::vector<std::string>;
using Echo = std::function<void(TiXmlElement&)>;
using FieldValues = std::vector<std::pair<std::string, std::string>>;

// Held as a std::string so that it can be spliced with + into the expected calls. The cases pass
// kSampleGuid to the writer and look for this text in what the reader reports.
const std::string G = kSampleGuidText;
// Holds the characters XML must escape (angle brackets, ampersand, both quote kinds) plus a
// non-ASCII letter. A text field that comes back equal to it shows that escaping on the way out
// and unescaping on the way in cancel out.
const std::string kTricky = "a <b> & \"c\" 'd' é";

// The room server relays the command as the notice 100 above it.
Echo notice(uint16_t id, std::function<void(TiXmlElement&)> more = nullptr) {
    // Both values are captured by copy because the closure is stored in a TripCase and runs long
    // after notice() has returned. A reference capture would dangle.
    return [id, more](TiXmlElement& cmd) {
        // The id is rewritten in place, so every field the writer produced stays in the element.
        // For example 6508 becomes 6608 with its content untouched.
        WXmlParser_SetCommand(&cmd, id);
        // Runs after the id change and adds what only the server knows, such as a sender or room
        // numbers. With the default nullptr the std::function is empty and must not be called.
        if (more) more(cmd);
    };
}

// One row of a test table, filled by position, so the order of the members matters. The write
// function runs only when run() reaches the row, while the expected calls are already built as
// text when the table is created.
struct TripCase {
    const char* name;
    std::function<void(CConfMsgProcessor&)> write;
    Echo echo;             // null: the reader gets the command as written
    Calls calls;           // what the reader reports
    // The default initializer lets a row leave this out, as most relayed cases do. Checks happen
    // before the echo, so they see what the writer sent and not what the simulated server adds.
    FieldValues fields{};  // "Field" or "Child/Field" read back from the element
};

// The "val" of a field, following "Child/" steps.
std::string fieldAt(TiXmlElement* e, const std::string& path) {
    // Takes one step per slash and recurses on the rest. "DataItem/RoomData/msg/Timer" descends
    // through three children and then reads Timer from the last.
    size_t slash = path.find('/');
    if (slash != std::string::npos) {
        // Follows the first child with that name only, so with repeated elements a path such as
        // "User/ID" reads the first one.
        TiXmlElement* child = e->FirstChildElement(path.substr(0, slash).c_str());
        // A missing child turns into readable text, for example "<no Video>", so the comparison
        // fails with a message that names the broken step instead of following a null pointer.
        return child ? fieldAt(child, path.substr(slash + 1)) : "<no " + path.substr(0, slash) + ">";
    }
    // Null is passed as the default value, so that an absent field can be told apart from one that
    // is present but empty.
    const char* v = WXmlParser_GetFieldValue(e, path.c_str(), static_cast<char*>(nullptr), 0);
    // The null check has to come first, since building a std::string from a null pointer is
    // undefined. "<missing>" then shows up in the failure message.
    return v ? v : "<missing>";
}

// Plays client, server and receiving client in one process. The writer sends into the recording
// sink, serverPack unpacks and repacks those bytes, and the parser reads the result. GoogleTest
// builds a new fixture for each TEST_F, but all rows of one table share the same objects, so run()
// has to reset what it counts.
class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no case is tried with a
        // writer that did not initialise.
        ASSERT_TRUE(writer.Init(&sink));
        writer.SetSessionID(5);
        // Same value as the session id given to the writer just above; keep the two in step when
        // changing either.
        sink.serverSession = 5;
        sink.serverIP = "10.0.0.2";
        sink.serverPort = 1089;
        // A packer separate from the writer's own, so the bytes are decoded by an object that did
        // not produce them.
        ASSERT_TRUE(serverPack.Init(&sink, 1));
        // The lambda captures this and appends to the fixture's log, so it may stay installed only
        // while the fixture lives. The sink that was there before is kept for TearDown.
        previousLog =
            meetingcore::SetProtocolLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // Puts the earlier sink back before the fixture is destroyed. Otherwise later log lines would
    // be written through a dangling this pointer.
    void TearDown() override { meetingcore::SetProtocolLogSink(previousLog); }

    // Takes one row through the whole trip: write, unpack, check fields, echo, repack, parse,
    // compare calls. An ASSERT that fails here returns from run() only, so the loop in the test
    // still goes on to the remaining rows.
    void run(const TripCase& c) {
        // Adds the row's name to any failure reported below, which is otherwise the same source
        // line for every row.
        SCOPED_TRACE(c.name);
        // Drops what earlier rows sent, so that the count below and index 0 refer to this command
        // alone.
        sink.sent.clear();
        c.write(writer);
        // Each write must give exactly one packet. The check also guards the access to sent[0] on
        // the next line.
        ASSERT_EQ(sink.sent.size(), 1u);
        std::vector<uint8_t> payload = sink.sent[0].bytes;
        // The server's side unpacks it like any peer would.
        TiXmlElement cmd("");
        // Fatal on failure, because everything after it reads or changes the element filled here.
        ASSERT_TRUE(serverPack.Input(payload.data(), static_cast<unsigned int>(payload.size()), cmd));
        for (const auto& [path, value] : c.fields) EXPECT_EQ(fieldAt(&cmd, path), value) << path;
        // Must come after the field checks and before Pack: the first need the command as written,
        // the second has to carry the server's changes.
        if (c.echo) c.echo(cmd);
        unsigned char* data = nullptr;
        unsigned int length = 0;
        // Packing again means the reader gets real bytes, including the changed id and added
        // fields, rather than the element in memory.
        ASSERT_TRUE(serverPack.Pack(cmd, data, length));
        // A new recorder per row, so the comparison covers only this command's callbacks, both
        // their order and their arguments. An empty expected list demands that nothing was
        // reported.
        RecordingCallback cb;
        parser.ProcessMsg(data, length, &cb);
        EXPECT_EQ(cb.calls, c.calls);
    }

    // Declared before the writer and serverPack, which are given its address. Members are
    // destroyed in reverse order, so the sink outlives both.
    RecordingSink sink;
    CConfMsgProcessor writer;
    CXmlMsgIOPack serverPack;
    ConfMsgParser parser;
    // Collects lines over all rows of a test and is not cleared by run(), so one check after the
    // loop covers the whole table.
    std::vector<std::string> log;
    meetingcore::ProtocolLogSink previousLog;
};

// Builds the "Name(args)" form that the recorder's entries are compared with, for rows whose
// arguments are computed by describe() or contain kTricky. Rows with fixed arguments spell the
// text out.
std::string call(const std::string& name, const std::string& args) {
    return name + "(" + args + ")";
}

}  // namespace

TEST_F(RoundTripTest, RequestsArriveIntactAndAreNotReadBack) {
    // Field expectations are the text stored in the element. The unsigned room id 0xFFFFFFFF in
    // 30004 is therefore expected as "-1", the same 32 bits read as signed.
    const std::vector<TripCase> cases = {
        {"30000",
         [](CConfMsgProcessor& w) {
             ClientConfig c;
             c.ClientType = 1;
             c.TerminalType = 1;
             c.wRoomAppID = 11;
             c.strProductID = "QVS001";
             LoginParam l;
             l.nUserLoginType = 1;
             l.strLastUserName = kTricky;
             l.strUserPassword = "p&w\"d";
             w.WriteFrontUserLoginReq(c, l);
         },
         nullptr,
         {},
         {{"UserName", kTricky}, {"UserPassword", "p&w\"d"}, {"LoginServerAddr", "10.0.0.2:1089"}}},
        {"30002",
         [](CConfMsgProcessor& w) { w.WriteFrontRoomListReq(MCUROOMLIST_ALL); },
         nullptr,
         {},
         {{"IsGetAllList", "1"}}},
        {"30004",
         [](CConfMsgProcessor& w) { w.WriteFrontRoomLoginReq("node", 0xFFFFFFFFu, 11); },
         nullptr,
         {},
         {{"RoomID", "-1"}, {"RoomNodeID", "node"}}},
        {"30008",
         [](CConfMsgProcessor& w) { w.WriteFrontRoomLoginOutReq("node", 7); },
         nullptr,
         {},
         {{"RoomID", "7"}}},
        {"30010", [](CConfMsgProcessor& w) { w.WriteFrontUserLogoutReq(); }, nullptr, {}, {}},
        {"6501",
         [](CConfMsgProcessor& w) {
             // Filled by position: 2000 is read back as Capability/DownBitrate and 3 as
             // Capability/Mode.
             ClientCapability capa{2000, 3};
             w.WriteLoginReq(CLIENTTYPE{1}, TERMINALTYPE{2}, "sn", 1001, 42, kTricky.c_str(), 0, "tok", 2,
                             "rp<w>", capa, 1);
         },
         nullptr,
         {},
         {{"UserName", kTricky},
          {"RoomPassword", "rp<w>"},
          {"Capability/Mode", "3"},
          {"Capability/DownBitrate", "2000"}}},
        {"6503", [](CConfMsgProcessor& w) { w.WriteReqOfflines(); }, nullptr, {}, {}},
        {"6505",
         [](CConfMsgProcessor& w) { w.WriteLogoutReq(42, 1001, "sn"); },
         nullptr,
         {},
         {{"UserID", "42"}, {"RoomSrvNodeID", "sn"}}},
        {"6506", [](CConfMsgProcessor& w) { w.WriteKickUser(1, 9); }, nullptr, {}, {{"UserID", "9"}}},
        {"6507",
         [](CConfMsgProcessor& w) { w.WriteCloseRoom(-2, kTricky.c_str()); },
         nullptr,
         {},
         {{"Reason", "-2"}, {"Description", kTricky}}},
        {"6511",
         [](CConfMsgProcessor& w) { w.WriteReqChairRight(3, "c&p"); },
         nullptr,
         {},
         {{"ChairPwd", "c&p"}}},
        {"6517", [](CConfMsgProcessor& w) { w.WriteInitComplete(); }, nullptr, {}, {}},
        {"6520", [](CConfMsgProcessor& w) { w.WriteAVMixParamReq(); }, nullptr, {}, {}},
        {"6521",
         [](CConfMsgProcessor& w) {
             // The first number of the audio pair comes back as Audio/EncoderID 6, and the second
             // of the video pair as Video/Height 480.
             w.WriteSetAVMixParam(0, {6, 2}, VideoMixParam{640, 480});
         },
         nullptr,
         {},
         {{"Audio/EncoderID", "6"}, {"Video/Height", "480"}}},
        {"6524",
         [](CConfMsgProcessor& w) {
             // The single entry is expected as one User element with ID 4 and Right 2.
             w.WriteEnterGroupRoomReq(12, {{4, {4, 2}}});
         },
         nullptr,
         {},
         {{"RoomID", "12"}, {"User/ID", "4"}, {"User/Right", "2"}}},
        {"6526", [](CConfMsgProcessor& w) { w.WriteEnterMainRoomReq({4}); }, nullptr, {}, {{"UserID", "4"}}},
        {"6519 comes back as room data nobody reads",
         [](CConfMsgProcessor& w) { w.WriteWaterMarkStat(false, 9); },
         notice(6619),
         {},
         {{"DataItem/RoomData/msg/Timer", "9"}}},
    };
    for (const TripCase& c : cases) run(c);
    // Ignoring a request must also be silent: a log line from any of the rows above fails the test
    // here.
    EXPECT_TRUE(log.empty());
}

TEST_F(RoundTripTest, RelayedRoomCommandsComeBackAsTheirNotices) {
    RoomUserInfo info;
    info.dwUserID = 5;
    info.bSex = 1;
    info.strNickName = kTricky;
    info.strTel = "1";
    info.strMobile = "2";
    info.strEMail = "3";
    // The expected user is filled in by hand instead of copied, listing the fields that have to
    // survive the trip. Telephone, mobile and mail hold different digits, so swapped fields would
    // show.
    RoomUserInfo infoSeen;
    infoSeen.dwUserID = 5;
    infoSeen.bSex = 1;
    infoSeen.strNickName = kTricky;
    infoSeen.strTel = "1";
    infoSeen.strMobile = "2";
    infoSeen.strEMail = "3";

    AudioChannel audio;
    audio.bHasAudio = 1;
    audio.nOperation = 1;
    audio.bID = 2;
    audio.bState = 2;
    audio.dwSourceID = 9;
    audio.strName = "mic & co";
    // Starts from what is sent and then clears the two fields that command 6508 does not bring
    // through: a state of 2 and a source of 9 are both reported as 0.
    AudioChannel audioSeen = audio;
    audioSeen.bState = 0;
    audioSeen.dwSourceID = 0;
    std::map<unsigned int, VideoChannel> videos;
    videos[1] = {0, 1, 1, 2, 1, 1, "cam"};
    std::map<unsigned int, VideoChannel> videosSeen;
    // Differs from the channel sent in the fourth and sixth values, 2 and 1, which come back as 0;
    // the others, with the name, are unchanged.
    videosSeen[1] = {0, 1, 1, 0, 1, 0, "cam"};

    tagLOGFONTA font = sampleFont();
    std::list<GroupRoomInfo> groups = sampleGroupRooms();

    // Rows capturing by reference use the locals above, which therefore have to live until the
    // loop at the end has run. Several rows share one id, such as 6509 or 6510, and differ only in
    // content, so they check that the reader picks the right callback from what the command holds.
    // Unsigned values must come back unsigned, for example 0xFFFFFFFE as 4294967294.
    const std::vector<TripCase> cases = {
        {"6504 both ways",
         [](CConfMsgProcessor& w) { w.WriteAllowKnockNotify(0xFFFFFFFEu, 1); },
         nullptr,
         {"OnAllowKnockUserNotify(4294967294, 1)"}},
        {"6508",
         [&](CConfMsgProcessor& w) {
             AudioChannel a = audio;
             // The write gets local copies, so whatever it does to its arguments cannot alter the
             // shared samples.
             std::map<unsigned int, VideoChannel> v = videos;
             w.WriteUserAvInfo(5, a, v);
         },
         notice(6608),
         {call("OnUserAVInfoState", "5, 1, 1, " + describe(audioSeen) + ", " + describe(videosSeen))}},
        {"6509 data",
         [](CConfMsgProcessor& w) { w.WriteUserDataState(5, 2); },
         notice(6609),
         {"OnUserDataState(5, 2)"}},
        {"6509 vnc",
         [](CConfMsgProcessor& w) { w.WriteUserVNCState(5, 1); },
         notice(6609),
         {"OnUserVNCState(5, 1)"}},
        {"6509 wb mark",
         [](CConfMsgProcessor& w) { w.WriteUserWBMarkState(5, 1); },
         notice(6609),
         {"OnUserWBMarkState(5, 1)"}},
        {"6509 media share",
         [](CConfMsgProcessor& w) { w.WriteUserMediaShare(5, 1, 2); },
         notice(6609),
         {"OnUserMediaShare(5, 1, 2)"}},
        {"6509 mute",
         [](CConfMsgProcessor& w) { w.WriteUserAudioOutMute(5, 1); },
         notice(6609),
         {"OnUserAudioOutMute(5, 1)"}},
        {"6509 chat",
         [](CConfMsgProcessor& w) { w.WriteUserEnableChat(5, 0); },
         notice(6609),
         {"OnUserEnableChat(5, 0)"}},
        {"6509 group",
         [](CConfMsgProcessor& w) { w.WriteUserGroupState(5, 2); },
         notice(6609),
         {"OnUserGroupStateMsg(5, 2)"}},
        {"6509 private talk, the server naming its operator",
         [](CConfMsgProcessor& w) { w.WriteUserPrivateTalkState(5, 6, 1); },
         notice(6609,
                [](TiXmlElement& c) {
                    // The writer supplies three values and the callback reports four, so the
                    // operator has to be added to the PrivateTalk child, not to the command
                    // element itself.
                    WXmlParser_AddFieldValue(c.FirstChildElement("PrivateTalk"), "OptUserID", 5);
                }),
         {"OnUserPrivateTalkState(5, 5, 6, 1)"}},
        {"6509 video",
         [](CConfMsgProcessor& w) { w.WriteUserVideoState(5, 1, 2); },
         notice(6609),
         {"OnUserVideoState(5, [1:{nOperation=-1 bID=1 bState=2}])"}},
        {"6509 audio",
         [](CConfMsgProcessor& w) { w.WriteUserAudioState(5, 0, 2); },
         notice(6609),
         {"OnUserAudioState(5, 0, 2)"}},
        {"6509 info",
         [&](CConfMsgProcessor& w) { w.WriteUserUpdateInfo(info); },
         notice(6609),
         {call("OnUserUpdateInfo", describe(infoSeen))}},
        {"6510 mode", [](CConfMsgProcessor& w) { w.WriteRoomMode(2); }, notice(6610), {"OnSetRoomMode(2)"}},
        {"6510 lock", [](CConfMsgProcessor& w) { w.WriteRoomLock(1); }, notice(6610), {"OnSetRoomLock(1)"}},
        {"6510 record",
         [](CConfMsgProcessor& w) { w.WriteRoomRecord(1); },
         notice(6610),
         {"OnSetRoomRecord(1)"}},
        {"6510 chat",
         [](CConfMsgProcessor& w) { w.WriteRoomEnableChat(0); },
         notice(6610),
         {"OnRoomEnableChat(0)"}},
        {"6510 p2p",
         [](CConfMsgProcessor& w) { w.WriteRoomEnableP2PChat(1); },
         notice(6610),
         {"OnRoomEnableP2PChat(1)"}},
        {"6510 public",
         [](CConfMsgProcessor& w) { w.WriteRoomEnablePubChat(1); },
         notice(6610),
         {"OnRoomEnablePubChat(1)"}},
        {"6510 file",
         [](CConfMsgProcessor& w) { w.WriteRoomEnableSendFile(0); },
         notice(6610),
         {"OnRoomEnableSendFile(0)"}},
        {"6510 save wb",
         [](CConfMsgProcessor& w) { w.WriteRoomEnableSaveWB(1); },
         notice(6610),
         {"OnRoomEnableSaveWB(1)"}},
        {"6510 keep video",
         [](CConfMsgProcessor& w) { w.WriteRoomReservePresenterVideo(1); },
         notice(6610),
         {"OnRoomReservePresenterVideo(1)"}},
        {"6512",
         [&](CConfMsgProcessor& w) { w.WriteChatMsg(3, 0, 0xFFFFFFFFu, kTricky.c_str(), font); },
         notice(6612),
         {call("OnChatMsg", "3, 0, 4294967295, " + kTricky + ", " + describe(&font))}},
        {"6513",
         [](CConfMsgProcessor& w) {
             // Two entries are sent so that their order is checked as well. The trailing 0 is
             // expected back as the last reported argument.
             w.WriteWndState(sampleWndState(), {{7, 0, 1}, {8, 1, 2}}, 0);
         },
         notice(6613),
         {"OnWndState(2,1,0,3,7,1, [{7,0,1}{8,1,2}], 0)"}},
        {"6513 extended form is read from V2",
         [](CConfMsgProcessor& w) {
             // The state reported is the same as in the row before, but the last argument is
             // expected to be 1 although 0 is passed here, which tells the extended form from the
             // plain one.
             w.WriteWndStateEx(sampleWndState(), RoomWndState(), {{7, 0, 1}}, 0);
         },
         notice(6613),
         {"OnWndState(2,1,0,3,7,1, [{7,0,1}], 1)"}},
        {"6514", [](CConfMsgProcessor& w) { w.WriteCmdSilent(); }, notice(6614), {"OnSilentNotify()"}},
        {"6515",
         [](CConfMsgProcessor& w) { w.WriteCmdMeetingChar(60, kTricky.c_str(), 5, 0xFF); },
         notice(6615),
         {call("OnMeetingCharNotify", kTricky + ", 5, 255")}},
        {"6516, the server naming the sender",
         [](CConfMsgProcessor& w) {
             // The receiver list goes to the writer but does not appear in the expected call,
             // which starts with the sender 3 added by the echo.
             std::list<unsigned int> dst = {4};
             w.WriteSendFileInfo(dst, kSampleGuid, kTricky.c_str(), 1234, 0xFFFFFFFFu, 40, "TCP:1.2.3.4:5");
         },
         notice(6616, [](TiXmlElement& c) { WXmlParser_AddFieldValue(&c, "SrcUserID", 3); }),
         {call("OnSendFileNotify", "3, " + G + ", " + kTricky + ", 1234, 4294967295, 40, TCP:1.2.3.4:5")}},
        {"6522",
         [](CConfMsgProcessor& w) {
             VideoOSDParam osd;
             // The values are reported in the order given. The last, 0xFF8000, is 255 * 65536 +
             // 128 * 256 = 16744448 in the expected text.
             osd.DateTime = {3, 2, 0xFF8000};
             osd.UserName = {1, 2, 0xFFFFFFFFu};
             w.WriteSetOSDParam(osd);
         },
         notice(6622),
         {"OnOSDParamNoitfy(3,2,16744448, 1,2,4294967295)"}},
        {"6523, the server numbering the rooms",
         [&](CConfMsgProcessor& w) { w.WriteCreateGroupRoom(groups); },
         notice(6623,
                [](TiXmlElement& c) {
                    // Group rooms are created without ids, and the simulated server hands them out
                    // in document order. The two sample rooms get 12 and 13, as the expected call
                    // shows.
                    int id = 12;
                    for (TiXmlElement* r = c.FirstChildElement("RoomInfo"); r;
                         r = r->NextSiblingElement("RoomInfo")) {
                        WXmlParser_AddFieldValue(r, "RoomID", id++);
                    }
                }),
         {"OnCreateGroupRoomMsg([{dwRoomID=12 dwMaxUserCount=5 bEnableJoin=1 strTheme=G1}"
          "{dwRoomID=13 dwMaxUserCount=4294967295 bEnableLeave=1 strTheme=G2}])"}},
        {"6525",
         [](CConfMsgProcessor& w) {
             std::list<unsigned int> ids = {12, 0xFFFFFFFFu};
             // The second argument, 5, is not part of the expected notice; only the id list is
             // reported.
             w.WriteCloseGroupRoom(ids, 5);
         },
         notice(6625),
         {"OnCloseGroupRoomMsg([12,4294967295])"}},
    };
    for (const TripCase& c : cases) run(c);
}

// These commands keep their id on the way, so every row has a null echo and the reader handles the
// very id that was written.
TEST_F(RoundTripTest, RelayedDataArrivesAsSent) {
    AudioParam audio = sampleAudioParam();
    VideoParam video = sampleVideoParam();
    RemoteAudioParam remoteAudio = sampleRemoteAudio();
    RemoteVideoParam remoteVideo = sampleRemoteVideo();
    RemoteCameraParam cam0 = sampleCamera(0);
    RemoteCameraParam cam1 = sampleCamera(1);
    CVoteInfo vote = sampleVote(false);
    CVoteInfo result = sampleVote(true);
    // Recipients of the roll call and vote commands. The expected calls name the sender 3 but
    // never this list.
    std::list<unsigned int> dst = {4, 5};

    const std::vector<TripCase> cases = {
        {"6701",
         [](CConfMsgProcessor& w) { w.WriteVNCControlState(3, 4, 1); },
         nullptr,
         {"OnVNCControlState(3, 4, 1)"}},
        {"6702",
         [](CConfMsgProcessor& w) { w.WriteControlCamera(3, 4, 5, 1); },
         nullptr,
         {"OnControlCamera(3, 4, 5, 1)"}},
        {"6705",
         [&](CConfMsgProcessor& w) { w.WriteSetVideoParam(3, 4, video, 0); },
         nullptr,
         {call("OnSetVideoParam", "3, 4, 0, " + describe(video))}},
        {"6706",
         [](CConfMsgProcessor& w) { w.WriteTransDataReceiveInfo(3, 4, kSampleGuid, 2); },
         nullptr,
         {call("OnTransDataFileStatus", "3, 4, " + G + ", 2")}},
        {"6707", [](CConfMsgProcessor& w) { w.WriteSetVVDev(3, 4, -1); }, nullptr, {"OnSetVVDev(3, 4, -1)"}},
        {"6708",
         [](CConfMsgProcessor& w) { w.WriteCameraParamReq(3, 4); },
         nullptr,
         {"OnCameraParamReq(3, 4)"}},
        {"6709",
         [&](CConfMsgProcessor& w) {
             // Two different cameras, so the expected text also fixes their order in the reply.
             std::list<RemoteCameraParam> cams = {cam0, cam1};
             w.WriteCameraParamRep(3, 4, cams);
         },
         nullptr,
         {call("OnCameraParamRep", "3, 4, [" + describe(cam0) + describe(cam1) + "]")}},
        {"6710",
         [&](CConfMsgProcessor& w) { w.WriteSetCameraParam(3, 4, cam1); },
         nullptr,
         {call("OnSetCameraParam", "3, 4, " + describe(cam1))}},
        {"6718",
         [](CConfMsgProcessor& w) { w.WriteAudioParamReq(3, 4); },
         nullptr,
         {"OnAudioParamReq(3, 4)"}},
        {"6719",
         [&](CConfMsgProcessor& w) { w.WriteAudioParamRep(3, 4, remoteAudio); },
         nullptr,
         {call("OnAudioParamRep", "3, 4, " + describe(remoteAudio.lsPlayDevice) + ", " +
                                      describe(remoteAudio.lsCapDevice) + ", " +
                                      describe(remoteAudio.param))}},
        {"6720",
         [&](CConfMsgProcessor& w) { w.WriteVideoParamRep(3, 4, remoteVideo); },
         nullptr,
         {call("OnVideoParamRep", "3, 4, " + describe(remoteVideo))}},
        {"6721",
         [&](CConfMsgProcessor& w) { w.WriteStartQuickRollCall(3, dst, kSampleGuid, 30); },
         nullptr,
         {call("OnStartQuickRollCall", "3, " + G + ", 30")}},
        {"6722",
         [&](CConfMsgProcessor& w) { w.WriteStopQuickRollCall(3, dst, kSampleGuid); },
         nullptr,
         {call("OnStopQuickRollCall", "3, " + G)}},
        {"6723",
         [](CConfMsgProcessor& w) { w.WriteAckQuickRollCall(4, 3, kSampleGuid); },
         nullptr,
         {call("OnAckQuickRollCall", "4, 3, " + G)}},
        {"6735",
         [&](CConfMsgProcessor& w) { w.WriteSetAudioParam(3, 4, audio); },
         nullptr,
         {call("OnSetAudioParam", "3, 4, " + describe(audio))}},
        {"6737",
         [](CConfMsgProcessor& w) { w.WriteVideoParamReq(3, 4); },
         nullptr,
         {"OnVideoParamReq(3, 4)"}},
        {"6738",
         [](CConfMsgProcessor& w) { w.WriteVideoPollPreNotify(3, 7, 1, 10); },
         nullptr,
         {"OnVideoPollPreNotify(3, 7, 1, 10)"}},
        {"6739",
         [&](CConfMsgProcessor& w) { w.WriteStartVote(3, dst, vote); },
         nullptr,
         {call("OnStartVote", "3, " + describe(vote))}},
        {"6740", [](CConfMsgProcessor& w) { w.WriteStopVote(3, 77); }, nullptr, {"OnStopVote(3, 77)"}},
        {"6741",
         [](CConfMsgProcessor& w) { w.WriteCloseVote(3, 0xFFFFFFFFu); },
         nullptr,
         {"OnCloseVote(3, 4294967295)"}},
        {"6742",
         [&](CConfMsgProcessor& w) { w.WriteBrdVoteResult(3, dst, result); },
         nullptr,
         {call("OnBrdVoteResult", "3, " + describe(result))}},
        {"6743",
         [](CConfMsgProcessor& w) {
             // Question 0 is answered with 1, and question 1 with 0 and 2, giving "[{0: 1}{1: 0
             // 2}]". The addressee 3 is passed but not reported.
             w.WriteVoteResult(4, 3, 77, 0, {{0, {1}}, {1, {0, 2}}});
         },
         nullptr,
         {"OnVoteResult(4, 77, 0, [{0: 1}{1: 0 2}])"}},
        {"6743 given up",
         [](CConfMsgProcessor& w) {
             // With the fourth argument set to 1 the answers are expected to come back empty, even
             // though one is passed in.
             w.WriteVoteResult(4, 3, 77, 1, {{0, {1}}});
         },
         nullptr,
         {"OnVoteResult(4, 77, 1, [])"}},
        {"6748 is sent but never delivered",
         [](CConfMsgProcessor& w) { w.WriteClientWaterMark(3); },
         nullptr,
         {},
         {{"DstUserID", "0"}}},
        {"6749 is sent but never delivered",
         [](CConfMsgProcessor& w) { w.WriteClientWaterMarkRet(3, 4); },
         nullptr,
         {},
         {{"msg/UserID", "3"}}},
    };
    // For the last two rows, 6748 and 6749, the expected call list is empty, so the field read
    // back from the unpacked command is what shows that it was written properly.
    for (const TripCase& c : cases) run(c);
}
