/*
 * Drives CConfMsgProcessor's write methods and compares what reaches a recording sink with
 * hand-written XML. A table pairs a lambda that makes one write with the exact text and session
 * expected from it, and one test runs the whole table through a single writer. The sink plays the
 * transport: it keeps the sent packets, supplies the server address that login commands quote, and
 * can be told to fail. Log lines are captured through a process-level hook, which has to be put
 * back after use. The remaining tests cover what the table leaves out: failing or oversized sends,
 * an unknown login address, an unterminated font name and a writer with no sink.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/protocol/ProtocolLog.h"
#include "meetingcore/protocol/tests/ProtocolSamples.h"

using namespace qvtest;

namespace {

// The session given to the writer in SetUp and the default expectation of a table row. The failure
// test also has it spelled out as "session 5" in its expected log line, so a new value must be
// changed there too.
constexpr uint16_t kSession = 5;

// Returns a std::string so that the table can join it to string literals with +. It is the text
// form expected wherever a lambda passes kSampleGuid.
std::string G() {
    return kSampleGuidText;
}

// 6700 to one addressee, around the inner message.
std::string relay(const std::string& src, const std::string& dst, const std::string& msg) {
    // The inner message goes in as raw XML, so callers pass it already escaped. Messages with
    // several addressees carry a DstUserList in place of DstUserID, and their rows spell out the
    // whole 6700 envelope instead of calling this.
    return "<cmd id=\"6700\"><SrcUserID val=\"" + src + "\" /><DstUserID val=\"" + dst + "\" />" + msg +
           "</cmd>";
}

// One row of the golden table. It stays an aggregate, so rows are brace-initialised in field
// order: name, write, xml and, where needed, session.
struct WriteCase {
    const char* name;
    // Must cause exactly one send, because the table test asserts that the sink grows by one
    // packet per row.
    std::function<void(CConfMsgProcessor&)> write;
    // The whole expected text, compared character by character, so element order, attribute
    // quoting and the space before "/>" all count.
    std::string xml;
    // A row that ends after xml gets kSession here. The 6525 row gives 12 because that command is
    // sent to a session passed by the caller.
    uint16_t session = kSession;
};

// Gives each test a fresh sink, an initialised writer on session 5 and an empty log.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a writer
        // that refused its sink.
        ASSERT_TRUE(writer.Init(&sink));
        writer.SetSessionID(kSession);
        // The lambda captures this and appends to log, so the hook must not outlive the fixture.
        // The sink it replaces is kept for TearDown to put back.
        previousLog =
            meetingcore::SetProtocolLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { meetingcore::SetProtocolLogSink(previousLog); }

    // Declared before writer, so it is destroyed after it. The writer is handed this object's
    // address in Init.
    RecordingSink sink;
    CConfMsgProcessor writer;
    std::vector<std::string> log;
    meetingcore::ProtocolLogSink previousLog;
};

// The values are distinct enough to trace into the 30000 text: ClientType 1, TerminalType 2,
// wRoomAppID 11 as AppType and strProductID as ProductName.
ClientConfig sampleClientConfig() {
    ClientConfig c;
    c.ClientType = 1;
    c.TerminalType = 2;
    c.wRoomAppID = 11;
    c.strProductID = "QVS001";
    return c;
}

// Builds both login flavours. With unregistered true, nUserLoginType is 2 and bLoginWithUnRegister
// is 1, and the expected text then has UserLoginType 2 and UserType 0; with false, all four values
// are 1, 0, 1 and 1 in that order.
LoginParam sampleLogin(bool unregistered) {
    LoginParam l;
    l.nUserLoginType = unregistered ? 2 : 1;
    l.strLastUserName = "alice";
    l.strLastNickName = "Al";
    // Set for both flavours on purpose: the room-number row expects an empty UserPassword, which
    // proves something only if there was a password to drop. The failure test also searches the
    // log for this word.
    l.strUserPassword = "s3cret";
    l.bLoginWithUnRegister = unregistered ? 1 : 0;
    return l;
}

std::vector<WriteCase> writeCases() {
    // Copied into std::string so that + beside a string literal concatenates; two plain character
    // pointers could not be added.
    const std::string audio = kSampleAudioFields;
    const std::string video = kSampleVideoFields;
    const std::string header = kSampleVoteHeader;
    return {
        {"30000 account login",
         [](CConfMsgProcessor& w) {
             // The nickname "Al" from sampleLogin has no place in the expected text; only the user
             // name is sent.
             ClientConfig c = sampleClientConfig();
             w.WriteFrontUserLoginReq(c, sampleLogin(false));
         },
         "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"2\" /><UserType "
         "val=\"1\" />"
         "<AppType val=\"11\" /><UserLoginType val=\"1\" /><UserName val=\"alice\" /><ProductName "
         "val=\"QVS001\" />"
         "<UserPassword val=\"s3cret\" /><LoginServerAddr val=\"10.0.0.2:1089\" /></cmd>"},
        {"30000 room-number login sends no saved password",
         [](CConfMsgProcessor& w) {
             ClientConfig c = sampleClientConfig();
             w.WriteFrontUserLoginReq(c, sampleLogin(true));
         },
         "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"2\" /><UserType "
         "val=\"0\" />"
         "<AppType val=\"11\" /><UserLoginType val=\"2\" /><UserName val=\"alice\" /><ProductName "
         "val=\"QVS001\" />"
         "<UserPassword val=\"\" /><LoginServerAddr val=\"10.0.0.2:1089\" /></cmd>"},
        {"30010", [](CConfMsgProcessor& w) { w.WriteFrontUserLogoutReq(); }, "<cmd id=\"30010\" />"},
        {"30002", [](CConfMsgProcessor& w) { w.WriteFrontRoomListReq(MCUROOMLIST_ALL); },
         "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\" /><IsGetRoomDesc val=\"0\" /></cmd>"},
        {"30004", [](CConfMsgProcessor& w) { w.WriteFrontRoomLoginReq("node-1", 1001, 11); },
         "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\" /><RoomNodeID val=\"node-1\" />"
         "<RoomAppID val=\"11\" /></cmd>"},
        {"30008", [](CConfMsgProcessor& w) { w.WriteFrontRoomLoginOutReq("node-1", 1001); },
         "<cmd id=\"30008\" ver=\"1.2\"><RoomID val=\"1001\" /><RoomNodeID val=\"node-1\" /></cmd>"},
        {"6516",
         [](CConfMsgProcessor& w) {
             // The check code 0xFFFFFFFF is expected as -1: it is written as a signed 32-bit
             // number, so values from 0x80000000 up appear negative. Addressees keep the order of
             // the list, 7 before 8.
             std::list<unsigned int> dst = {7, 8};
             w.WriteSendFileInfo(dst, kSampleGuid, "a.txt", 1234, 0xFFFFFFFFu, 40, "TCP:1.2.3.4:5");
         },
         "<cmd id=\"6516\"><DstUser><UserID val=\"7\" /><UserID val=\"8\" /></DstUser><FileInfo><Guid "
         "val=\"" +
             G() +
             "\" /><Name val=\"a.txt\" /><Size val=\"1234\" /><CheckCode val=\"-1\" /><SrvAppID val=\"40\" />"
             "<SrvAddrLink val=\"TCP:1.2.3.4:5\" /></FileInfo></cmd>"},
        {"6706", [](CConfMsgProcessor& w) { w.WriteTransDataReceiveInfo(3, 4, kSampleGuid, 2); },
         relay("3", "4", "<msg id=\"6706\"><Guid val=\"" + G() + "\" /><RecvState val=\"2\" /></msg>")},
        {"6515", [](CConfMsgProcessor& w) { w.WriteCmdMeetingChar(60, "Hello", 5, 0xFF0000); },
         "<cmd id=\"6515\"><Duration val=\"60\" /><Data><Content val=\"Hello\" /><RollTime val=\"5\" />"
         "<FontColor val=\"16711680\" /></Data></cmd>"},
        {"6514", [](CConfMsgProcessor& w) { w.WriteCmdSilent(); }, "<cmd id=\"6514\" />"},
        {"6504", [](CConfMsgProcessor& w) { w.WriteAllowKnockNotify(9, 1); },
         "<cmd id=\"6504\"><UserID val=\"9\" /><Allow val=\"1\" /></cmd>"},
        {"6701", [](CConfMsgProcessor& w) { w.WriteVNCControlState(3, 4, 1); },
         relay("3", "4", "<msg id=\"6701\"><state val=\"1\" /></msg>")},
        {"6702", [](CConfMsgProcessor& w) { w.WriteControlCamera(3, 4, 5, 1); },
         relay("3", "4", "<msg id=\"6702\"><cmd val=\"5\" /><ID val=\"1\" /></msg>")},
        {"6718", [](CConfMsgProcessor& w) { w.WriteAudioParamReq(3, 4); },
         relay("3", "4", "<msg id=\"6718\" />")},
        {"6719",
         [](CConfMsgProcessor& w) {
             // The reply repeats PlayDevice once per device and has no wrapper element around
             // them. The non-ASCII device name must come through unchanged, byte for byte.
             RemoteAudioParam r = sampleRemoteAudio();
             w.WriteAudioParamRep(3, 4, r);
         },
         relay("3", "4",
               "<msg id=\"6719\"><PlayDevice val=\"Speakers\" /><PlayDevice val=\"Kopfhörer\" />"
               "<CapDevice val=\"Mic\" />" +
                   audio + "</msg>")},
        {"6735",
         [](CConfMsgProcessor& w) {
             // The audio fields are the same text as in the 6719 reply, so both messages are held
             // to one layout through the shared sample.
             AudioParam a = sampleAudioParam();
             w.WriteSetAudioParam(3, 4, a);
         },
         relay("3", "4", "<msg id=\"6735\">" + audio + "</msg>")},
        {"6737", [](CConfMsgProcessor& w) { w.WriteVideoParamReq(3, 4); },
         relay("3", "4", "<msg id=\"6737\" />")},
        {"6720",
         [](CConfMsgProcessor& w) {
             // The capability limits and the EnableQos flag come before the paramitem, which nests
             // the input list ahead of the shared video fields.
             RemoteVideoParam r = sampleRemoteVideo();
             w.WriteVideoParamRep(3, 4, r);
         },
         relay("3", "4",
               "<msg id=\"6720\"><MaxVideoWidth val=\"1280\" /><MaxVideoHeight val=\"720\" />"
               "<MaxQulity val=\"90\" /><MaxBitRate val=\"2000\" /><MaxFrameRate val=\"30\" />"
               "<IndexCur val=\"0\" /><EnableQos val=\"1\" /><paramitem><CapDevice val=\"Cam\" />"
               "<VideoInputList><Input val=\"In1\" /><Input val=\"In2\" /></VideoInputList>" +
                   video + "</paramitem></msg>")},
        {"6705",
         [](CConfMsgProcessor& w) {
             // Here EnableQos comes from the last argument and follows the video fields, unlike in
             // 6720, where it stands before them.
             VideoParam v = sampleVideoParam();
             w.WriteSetVideoParam(3, 4, v, 0);
         },
         relay("3", "4", "<msg id=\"6705\">" + video + "<EnableQos val=\"0\" /></msg>")},
        {"6707", [](CConfMsgProcessor& w) { w.WriteSetVVDev(3, 4, 2); },
         relay("3", "4", "<msg id=\"6707\"><VVDev val=\"2\" /></msg>")},
        {"6708", [](CConfMsgProcessor& w) { w.WriteCameraParamReq(3, 4); },
         relay("3", "4", "<msg id=\"6708\" />")},
        {"6709",
         [](CConfMsgProcessor& w) {
             // Each camera gets its own ParamItem, in list order.
             std::list<RemoteCameraParam> cams = {sampleCamera(0), sampleCamera(1)};
             w.WriteCameraParamRep(3, 4, cams);
         },
         relay("3", "4",
               std::string("<msg id=\"6709\"><ParamItem>") + kSampleCamera0Fields +
                   "</ParamItem><ParamItem>" + kSampleCamera1Fields + "</ParamItem></msg>")},
        {"6710",
         [](CConfMsgProcessor& w) {
             // A single camera is set without the ParamItem wrapper that 6709 uses; its fields sit
             // directly in the msg element.
             RemoteCameraParam c = sampleCamera(0);
             w.WriteSetCameraParam(3, 4, c);
         },
         relay("3", "4", std::string("<msg id=\"6710\">") + kSampleCamera0Fields + "</msg>")},
        {"6513 WriteWndState",
         [](CConfMsgProcessor& w) {
             // Each brace triple is user, media and position, so {8, 1, 2} becomes UserID 8,
             // MediaID 1, Pos 2. The final 1 is written as ValidFullMode, not as part of the
             // window state.
             w.WriteWndState(sampleWndState(), {{7, 0, 1}, {8, 1, 2}}, 1);
         },
         "<cmd id=\"6513\"><Mode val=\"2\" /><Full val=\"1\" /><DataActive val=\"0\" /><VideoRelayID "
         "val=\"3\" />"
         "<FullVideoID val=\"7\" /><FullVideoMediaID val=\"1\" /><ValidFullMode val=\"1\" /><Video>"
         "<UserID val=\"7\" /><MediaID val=\"0\" /><Pos val=\"1\" /></Video><Video><UserID val=\"8\" />"
         "<MediaID val=\"1\" /><Pos val=\"2\" /></Video></cmd>"},
        {"6513 WriteWndStateEx",
         [](CConfMsgProcessor& w) {
             // The state passed second fills the top-level fields and the one passed first goes
             // into the nested V2 element. Only bMode and bDataActive are set here, so the other
             // top-level values, such as Full 0 and VideoRelayID 0, show the defaults of
             // RoomWndState.
             RoomWndState old;
             old.bMode = 1;
             old.bDataActive = 1;
             // With one video and a final argument of 0, the text ends in a single Video element
             // after V2, and ValidFullMode is 0 in the top-level part.
             w.WriteWndStateEx(sampleWndState(), old, {{7, 0, 1}}, 0);
         },
         "<cmd id=\"6513\"><Mode val=\"1\" /><Full val=\"0\" /><DataActive val=\"1\" /><VideoRelayID "
         "val=\"0\" />"
         "<FullVideoID val=\"0\" /><FullVideoMediaID val=\"0\" /><ValidFullMode val=\"0\" /><V2><Mode "
         "val=\"2\" />"
         "<Full val=\"1\" /><DataActive val=\"0\" /><VideoRelayID val=\"3\" /><FullVideoID val=\"7\" />"
         "<FullVideoMediaID val=\"1\" /></V2><Video><UserID val=\"7\" /><MediaID val=\"0\" /><Pos val=\"1\" "
         "/>"
         "</Video></cmd>"},
        {"6512",
         [](CConfMsgProcessor& w) { w.WriteChatMsg(3, 0, 0x00FF00, "hi <you> & \"them\"", sampleFont()); },
         "<cmd id=\"6512\"><SrcUserID val=\"3\" /><DstUserID val=\"0\" /><Color val=\"65280\" />"
         "<Text val='hi &lt;you&gt; &amp; &quot;them&quot;' /><Font Name=\"Sans\" Width=\"0\" Height=\"-12\" "
         "Weight=\"400\" Underline=\"0\" StrikeOut=\"0\" CharSet=\"134\" Italic=\"1\" /></cmd>"},
        {"6510 lock", [](CConfMsgProcessor& w) { w.WriteRoomLock(1); },
         "<cmd id=\"6510\"><Lock val=\"1\" /></cmd>"},
        {"6510 mode", [](CConfMsgProcessor& w) { w.WriteRoomMode(2); },
         "<cmd id=\"6510\"><Mode val=\"2\" /></cmd>"},
        {"6510 record", [](CConfMsgProcessor& w) { w.WriteRoomRecord(1); },
         "<cmd id=\"6510\"><EnableRecord val=\"1\" /></cmd>"},
        {"6509 data", [](CConfMsgProcessor& w) { w.WriteUserDataState(5, 2); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><DataState val=\"2\" /></cmd>"},
        {"6509 vnc", [](CConfMsgProcessor& w) { w.WriteUserVNCState(5, 1); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><VNCState val=\"1\" /></cmd>"},
        {"6509 media share", [](CConfMsgProcessor& w) { w.WriteUserMediaShare(5, 1, 2); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><AudioShareID val=\"1\" /><VideoShareID val=\"2\" /></cmd>"},
        {"6509 audio out mute", [](CConfMsgProcessor& w) { w.WriteUserAudioOutMute(5, 1); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><AudioOutMute val=\"1\" /></cmd>"},
        {"6509 private talk", [](CConfMsgProcessor& w) { w.WriteUserPrivateTalkState(5, 6, 1); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><PrivateTalk><DstUserID val=\"6\" /><State val=\"1\" />"
         "</PrivateTalk></cmd>"},
        {"6509 video", [](CConfMsgProcessor& w) { w.WriteUserVideoState(5, 1, 2); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><Video><ID val=\"1\" /><State val=\"2\" /></Video></cmd>"},
        {"6509 audio", [](CConfMsgProcessor& w) { w.WriteUserAudioState(5, 0, 2); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><Audio><ID val=\"0\" /><State val=\"2\" /></Audio></cmd>"},
        {"6508 with audio",
         [](CConfMsgProcessor& w) {
             // The channels are inserted as 1 then 0 but expected as 0 then 1, since a std::map
             // iterates by key. In {0, 2, 0, 0, 0, 0, "cam0"} the second value is the Operation
             // and the name comes last; the others that are zero leave no element of their own.
             AudioChannel a;
             a.bHasAudio = 1;
             a.nOperation = 1;
             a.strName = "mic";
             std::map<unsigned int, VideoChannel> v;
             v[1] = {0, 1, 1, 0, 0, 0, "cam1"};
             v[0] = {0, 2, 0, 0, 0, 0, "cam0"};
             w.WriteUserAvInfo(5, a, v);
         },
         "<cmd id=\"6508\"><UserID val=\"5\" /><Audio><Operation val=\"1\" /><ID val=\"0\" /><Name "
         "val=\"mic\" />"
         "</Audio><Video><Operation val=\"2\" /><ID val=\"0\" /><Name val=\"cam0\" /></Video><Video>"
         "<Operation val=\"1\" /><ID val=\"1\" /><Name val=\"cam1\" /></Video></cmd>"},
        {"6508 without audio",
         [](CConfMsgProcessor& w) {
             // bHasAudio is left at its default, so the name "mic" alone must not bring out an
             // Audio element. An empty channel map likewise adds no Video.
             AudioChannel a;
             a.strName = "mic";
             std::map<unsigned int, VideoChannel> v;
             w.WriteUserAvInfo(5, a, v);
         },
         "<cmd id=\"6508\"><UserID val=\"5\" /></cmd>"},
        {"6509 info",
         [](CConfMsgProcessor& w) {
             // strUserName is filled in to show that it is not sent: the Info element carries the
             // display name and contact fields but no "bob".
             RoomUserInfo u;
             u.dwUserID = 5;
             u.bSex = 1;
             u.strNickName = "Bob B";
             u.strTel = "123";
             u.strMobile = "456";
             u.strEMail = "b@x";
             u.strUserName = "bob";
             w.WriteUserUpdateInfo(u);
         },
         "<cmd id=\"6509\"><UserID val=\"5\" /><Info><Sex val=\"1\" /><DisplayName val=\"Bob B\" />"
         "<Tel val=\"123\" /><Mobile val=\"456\" /><EMail val=\"b@x\" /></Info></cmd>"},
        {"6509 wb mark", [](CConfMsgProcessor& w) { w.WriteUserWBMarkState(5, 1); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><WBMarkState val=\"1\" /></cmd>"},
        {"6506 carries only the kicked user", [](CConfMsgProcessor& w) { w.WriteKickUser(7, 9); },
         "<cmd id=\"6506\"><UserID val=\"9\" /></cmd>"},
        {"6503", [](CConfMsgProcessor& w) { w.WriteReqOfflines(); }, "<cmd id=\"6503\" />"},
        {"6501",
         [](CConfMsgProcessor& w) {
             // The capability struct is written last, after the login address, with
             // nDownloadBitrate appearing as DownBitrate.
             ClientCapability capa;
             capa.nClientMode = 1;
             capa.nDownloadBitrate = 1000;
             w.WriteLoginReq(CLIENTTYPE{1}, TERMINALTYPE{1}, "srv-node", 1001, 42, "alice", 1, "tok", 1,
                             "rpw", capa, 0);
         },
         "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" />"
         "<RoomSrvNodeID val=\"srv-node\" /><RoomID val=\"1001\" /><UserID val=\"42\" /><UserName "
         "val=\"alice\" />"
         "<UserType val=\"1\" /><Token val=\"tok\" /><VerifyMode val=\"1\" /><RoomPassword val=\"rpw\" />"
         "<LanCode val=\"0\" /><LoginServerAddr val=\"10.0.0.2:1089\" /><Capability><Mode val=\"1\" />"
         "<DownBitrate val=\"1000\" /></Capability></cmd>"},
        {"6505", [](CConfMsgProcessor& w) { w.WriteLogoutReq(42, 1001, "srv-node"); },
         "<cmd id=\"6505\"><UserID val=\"42\" /><RoomID val=\"1001\" /><RoomSrvNodeID val=\"srv-node\" "
         "/></cmd>"},
        {"6517", [](CConfMsgProcessor& w) { w.WriteInitComplete(); }, "<cmd id=\"6517\" />"},
        {"6520", [](CConfMsgProcessor& w) { w.WriteAVMixParamReq(); }, "<cmd id=\"6520\" />"},
        {"6521",
         [](CConfMsgProcessor& w) {
             // The first value of {8, 1} is the EncoderID and the second the FecType, the reverse
             // of their order in the XML. The Video numbers are the defaults of VideoMixParam, so
             // changing those defaults breaks this row.
             w.WriteSetAVMixParam(1, {8, 1}, VideoMixParam());
         },
         "<cmd id=\"6521\"><EnableDefault val=\"1\" /><Audio><FecType val=\"1\" /><EncoderID val=\"8\" "
         "/></Audio>"
         "<Video><Width val=\"320\" /><Height val=\"240\" /><FrameRate val=\"10\" /><EncoderID val=\"3\" />"
         "<EncoderMode val=\"1\" /><Bitrate val=\"250\" /><VBRQuality val=\"80\" /><KeyFrameInterval "
         "val=\"10\" />"
         "</Video></cmd>"},
        {"6522",
         [](CConfMsgProcessor& w) {
             // The triples are position, size and colour. 0xFF8000 is expected in decimal as
             // 16744448, that is 255 * 65536 + 128 * 256.
             VideoOSDParam osd;
             osd.DateTime = {3, 2, 0xFF8000};
             osd.UserName = {1, 2, 0xFF8000};
             w.WriteSetOSDParam(osd);
         },
         "<cmd id=\"6522\"><DateTime><Pos val=\"3\" /><Size val=\"2\" /><Color val=\"16744448\" /></DateTime>"
         "<UserName><Pos val=\"1\" /><Size val=\"2\" /><Color val=\"16744448\" /></UserName></cmd>"},
        {"6507 with a null description", [](CConfMsgProcessor& w) { w.WriteCloseRoom(2, nullptr); },
         "<cmd id=\"6507\"><Reason val=\"2\" /><Description val=\"\" /></cmd>"},
        {"6721",
         [](CConfMsgProcessor& w) {
             // The argument order is sender, addressees, GUID, duration. The element is spelled
             // GUID in the roll call messages but Guid in 6516 and 6706, and the comparison is
             // case-sensitive.
             w.WriteStartQuickRollCall(3, {4, 5}, kSampleGuid, 30);
         },
         "<cmd id=\"6700\"><SrcUserID val=\"3\" /><DstUserList><UserID val=\"4\" /><UserID val=\"5\" />"
         "</DstUserList><msg id=\"6721\"><GUID val=\"" +
             G() + "\" /><Duration val=\"30\" /></msg></cmd>"},
        {"6722", [](CConfMsgProcessor& w) { w.WriteStopQuickRollCall(3, {4}, kSampleGuid); },
         "<cmd id=\"6700\"><SrcUserID val=\"3\" /><DstUserList><UserID val=\"4\" /></DstUserList>"
         "<msg id=\"6722\"><GUID val=\"" +
             G() + "\" /></msg></cmd>"},
        {"6723", [](CConfMsgProcessor& w) { w.WriteAckQuickRollCall(4, 3, kSampleGuid); },
         relay("4", "3", "<msg id=\"6723\"><GUID val=\"" + G() + "\" /></msg>")},
        {"6511 with a null password", [](CConfMsgProcessor& w) { w.WriteReqChairRight(3, nullptr); },
         "<cmd id=\"6511\"><ChairRight val=\"3\" /><ChairPwd val=\"\" /></cmd>"},
        {"6511", [](CConfMsgProcessor& w) { w.WriteReqChairRight(3, "chairpw"); },
         "<cmd id=\"6511\"><ChairRight val=\"3\" /><ChairPwd val=\"chairpw\" /></cmd>"},
        {"6510 chat", [](CConfMsgProcessor& w) { w.WriteRoomEnableChat(0); },
         "<cmd id=\"6510\"><EnableChat val=\"0\" /></cmd>"},
        {"6510 p2p chat", [](CConfMsgProcessor& w) { w.WriteRoomEnableP2PChat(1); },
         "<cmd id=\"6510\"><EnableP2PChat val=\"1\" /></cmd>"},
        {"6510 public chat", [](CConfMsgProcessor& w) { w.WriteRoomEnablePubChat(0); },
         "<cmd id=\"6510\"><EnablePubChat val=\"0\" /></cmd>"},
        {"6510 send file", [](CConfMsgProcessor& w) { w.WriteRoomEnableSendFile(1); },
         "<cmd id=\"6510\"><EnableSendFile val=\"1\" /></cmd>"},
        {"6510 save wb", [](CConfMsgProcessor& w) { w.WriteRoomEnableSaveWB(1); },
         "<cmd id=\"6510\"><EnableSaveWB val=\"1\" /></cmd>"},
        {"6510 keep video", [](CConfMsgProcessor& w) { w.WriteRoomReservePresenterVideo(1); },
         "<cmd id=\"6510\"><EnableKeepVideo val=\"1\" /></cmd>"},
        {"6509 enable chat", [](CConfMsgProcessor& w) { w.WriteUserEnableChat(5, 0); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><EnableChat val=\"0\" /></cmd>"},
        {"6738", [](CConfMsgProcessor& w) { w.WriteVideoPollPreNotify(3, 7, 1, 10); },
         relay("3", "0",
               "<msg id=\"6738\"><UserID val=\"7\" /><MediaID val=\"1\" /><RemainTime val=\"10\" /></msg>")},
        {"6739",
         [](CConfMsgProcessor& w) {
             // Compare with 6742 below: starting a vote sends the questions and options without
             // the Voted, Giveup and Count elements of a result.
             std::list<unsigned int> dst = {4, 5};
             w.WriteStartVote(3, dst, sampleVote(false));
         },
         "<cmd id=\"6700\"><SrcUserID val=\"3\" /><DstUserList><UserID val=\"4\" /><UserID val=\"5\" />"
         "</DstUserList><msg id=\"6739\">" +
             header +
             "<Item><Type val=\"1\" /><Cont val=\"Place?\" /><Opt><Text val=\"Café\" /></Opt><Opt>"
             "<Text val=\"Park\" /></Opt></Item><Item><Type val=\"2\" /><Cont val=\"Time?\" /><Opt>"
             "<Text val=\"12\" /></Opt></Item></msg></cmd>"},
        {"6740", [](CConfMsgProcessor& w) { w.WriteStopVote(3, 77); },
         relay("3", "0", "<msg id=\"6740\"><ID val=\"77\" /></msg>")},
        {"6741", [](CConfMsgProcessor& w) { w.WriteCloseVote(3, 77); },
         relay("3", "0", "<msg id=\"6741\"><ID val=\"77\" /></msg>")},
        {"6742",
         [](CConfMsgProcessor& w) {
             // The result adds the totals after the header and a Count to each option. An option
             // nobody chose is still listed, as "Park" with Count 0.
             std::list<unsigned int> dst = {4};
             w.WriteBrdVoteResult(3, dst, sampleVote(true));
         },
         "<cmd id=\"6700\"><SrcUserID val=\"3\" /><DstUserList><UserID val=\"4\" /></DstUserList><msg "
         "id=\"6742\">" +
             header +
             "<Voted val=\"2\" /><Giveup val=\"1\" /><Item><Type val=\"1\" /><Cont val=\"Place?\" /><Opt>"
             "<Text val=\"Café\" /><Count val=\"2\" /></Opt><Opt><Text val=\"Park\" /><Count val=\"0\" "
             "/></Opt>"
             "</Item><Item><Type val=\"2\" /><Cont val=\"Time?\" /><Opt><Text val=\"12\" /><Count val=\"1\" "
             "/></Opt>"
             "</Item></msg></cmd>"},
        {"6743",
         [](CConfMsgProcessor& w) {
             // The map goes from item index to chosen options and gives one Ret per item: {1, {0,
             // 2}} becomes Item 1 with Sel 0 and Sel 2.
             w.WriteVoteResult(4, 3, 77, 0, {{0, {1}}, {1, {0, 2}}});
         },
         relay("4", "3",
               "<msg id=\"6743\"><ID val=\"77\" /><Giveup val=\"0\" /><Ret><Item val=\"0\" /><Sel val=\"1\" "
               "/></Ret>"
               "<Ret><Item val=\"1\" /><Sel val=\"0\" /><Sel val=\"2\" /></Ret></msg>")},
        {"6743 given up carries no answers",
         [](CConfMsgProcessor& w) {
             // An answer is passed in although the vote is given up, so the row shows that the
             // writer drops it instead of relying on the caller to pass none.
             w.WriteVoteResult(4, 3, 77, 1, {{0, {1}}});
         },
         relay("4", "3", "<msg id=\"6743\"><ID val=\"77\" /><Giveup val=\"1\" /></msg>")},
        {"6523",
         [](CConfMsgProcessor& w) {
             // The second room has no users and so no User element, and its MaxUserCount of -1 is
             // written as it stands, with the sign.
             std::list<GroupRoomInfo> rooms = sampleGroupRooms();
             w.WriteCreateGroupRoom(rooms);
         },
         "<cmd id=\"6523\"><RoomInfo><Theme val=\"G1\" /><MaxUserCount val=\"5\" /><EnableJoin val=\"1\" />"
         "<EnableLeave val=\"0\" /><User><ID val=\"4\" /><Right val=\"2\" /></User><User><ID val=\"9\" />"
         "<Right val=\"1\" /></User></RoomInfo><RoomInfo><Theme val=\"G2\" /><MaxUserCount val=\"-1\" />"
         "<EnableJoin val=\"0\" /><EnableLeave val=\"1\" /></RoomInfo></cmd>"},
        {"6523 with no rooms is still sent",
         [](CConfMsgProcessor& w) {
             // An empty list collapses the command to a self-closed element. The table test's
             // one-packet check is what proves that it is sent at all.
             std::list<GroupRoomInfo> rooms;
             w.WriteCreateGroupRoom(rooms);
         },
         "<cmd id=\"6523\" />"},
        {"6524",
         [](CConfMsgProcessor& w) {
             // The outer 4 is the map key and the inner {4, 2} is the user ID and right. The two
             // IDs agree, so the row doesn't tell which one is written.
             w.WriteEnterGroupRoomReq(12, {{4, {4, 2}}});
         },
         "<cmd id=\"6524\"><RoomID val=\"12\" /><User><ID val=\"4\" /><Right val=\"2\" /></User></cmd>"},
        {"6526",
         [](CConfMsgProcessor& w) {
             w.WriteEnterMainRoomReq({4, 9});
         },
         "<cmd id=\"6526\"><UserID val=\"4\" /><UserID val=\"9\" /></cmd>"},
        {"6509 group", [](CConfMsgProcessor& w) { w.WriteUserGroupState(5, 2); },
         "<cmd id=\"6509\"><UserID val=\"5\" /><GroupState val=\"2\" /></cmd>"},
        {"6525 goes to the session given",
         [](CConfMsgProcessor& w) {
             // The 12 passed last is the session, not a room to close; it happens to equal the
             // first room ID. It overrides the row's default session of 5.
             std::list<unsigned int> ids = {12, 13};
             w.WriteCloseGroupRoom(ids, 12);
         },
         "<cmd id=\"6525\"><RoomID val=\"12\" /><RoomID val=\"13\" /></cmd>", 12},
        {"6748", [](CConfMsgProcessor& w) { w.WriteClientWaterMark(3); },
         relay("3", "0", "<msg id=\"6748\" />")},
        {"6749", [](CConfMsgProcessor& w) { w.WriteClientWaterMarkRet(3, 4); },
         relay("3", "4", "<msg id=\"6749\"><UserID val=\"3\" /></msg>")},
        {"6519", [](CConfMsgProcessor& w) { w.WriteWaterMarkStat(true, 30); },
         "<cmd id=\"6519\"><DataItem><ItemID val=\"0\" /><RoomData><msg id=\"6750\"><WaterMarkState "
         "val=\"1\" />"
         "<Timer val=\"30\" /></msg></RoomData></DataItem></cmd>"},
    };
}

// Whether xmllint takes every text as a well-formed document.
bool xmllintAccepts(const std::vector<std::string>& texts) {
    // On a machine without xmllint the check passes with nothing examined; the golden comparison
    // still holds the texts to their exact form.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return true;
    std::string files;
    std::vector<std::string> paths;
    for (const std::string& text : texts) {
        // mkstemp overwrites the X characters in place, so the template has to be a writable
        // array, made anew for each text.
        char path[] = "/tmp/qv-golden-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) return false;
        // A short write counts as a failure, since a truncated document would be reported as
        // malformed XML.
        bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (!ok) return false;
        paths.push_back(path);
        // The paths can go into the command unquoted: the fixed prefix and the characters mkstemp
        // fills in mean nothing special to the shell.
        files += std::string(" ") + path;
    }
    // One run covers all the files, so a single malformed text makes the whole batch fail. xmllint
    // names the file in its own error output.
    int status = std::system(("xmllint --noout" + files).c_str());
    // system() waits for the command to end, so the files are no longer being read here.
    for (const std::string& p : paths) unlink(p.c_str());
    return status == 0;
}

}  // namespace

TEST_F(WriterTest, EveryCommandHasItsGoldenText) {
    // The address is tied to a session, and the login commands quote it only when it is known for
    // the writer's own. This has to be set before the rows run.
    sink.serverSession = kSession;
    sink.serverIP = "10.0.0.2";
    sink.serverPort = 1089;
    std::vector<std::string> texts;
    for (const WriteCase& c : writeCases()) {
        // Adds the row name to any failure below; the assertions sit in a shared loop and would
        // otherwise not tell which command broke.
        SCOPED_TRACE(c.name);
        size_t before = sink.sent.size();
        c.write(writer);
        // An ASSERT rather than an EXPECT, because the checks after it read the last packet.
        // Without a new one they would look at the previous row's, or at an empty vector.
        ASSERT_EQ(sink.sent.size(), before + 1);
        EXPECT_EQ(sink.sent.back().session, c.session);
        // lastText yields the plain XML even for a compressed packet. The packet's first byte is
        // the compression flag: the 17 characters of the 6514 command go out with 0, and the flag
        // turns to 1 from 257 characters up.
        EXPECT_EQ(sink.lastText(), c.xml);
        // Long texts travel compressed.
        EXPECT_EQ(sink.sent.back().bytes[0], c.xml.size() >= 257 ? 1 : 0);
        texts.push_back(sink.lastText());
    }
    // Matching the golden text doesn't prove that the golden text is well formed, so the collected
    // texts also go through a real parser.
    EXPECT_TRUE(xmllintAccepts(texts));
    // Sending elsewhere once does not move the writer.
    EXPECT_EQ(writer.GetSessionID(), kSession);
}

// The sink is left without a server address here. The LoginServerAddr element must then be missing
// altogether from both login commands, not present with an empty value.
TEST_F(WriterTest, LoginAddressIsLeftOutWhenTheSessionIsUnknown) {
    ClientConfig c = sampleClientConfig();
    writer.WriteFrontUserLoginReq(c, sampleLogin(false));
    EXPECT_EQ(sink.lastText(),
              "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"2\" /><UserType "
              "val=\"1\" />"
              "<AppType val=\"11\" /><UserLoginType val=\"1\" /><UserName val=\"alice\" />"
              "<ProductName val=\"QVS001\" /><UserPassword val=\"s3cret\" /></cmd>");
    ClientCapability capa;
    // Null for the node ID, user name and token must each come out as an empty val, with the
    // element still in place.
    writer.WriteLoginReq(CLIENTTYPE{1}, TERMINALTYPE{1}, nullptr, 1, 2, nullptr, 0, nullptr, 1, "", capa, 0);
    EXPECT_EQ(
        sink.lastText(),
        "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" />"
        "<RoomSrvNodeID val=\"\" /><RoomID val=\"1\" /><UserID val=\"2\" /><UserName val=\"\" />"
        "<UserType val=\"0\" /><Token val=\"\" /><VerifyMode val=\"1\" /><RoomPassword val=\"\" />"
        "<LanCode val=\"0\" /><Capability><Mode val=\"0\" /><DownBitrate val=\"0\" /></Capability></cmd>");
}

TEST_F(WriterTest, FailedSendsAreLoggedWithoutTheirText) {
    // Each send now returns E_FAIL, which the log is expected to show in hexadecimal as
    // 0x80004005.
    sink.result = E_FAIL;
    ClientConfig c = sampleClientConfig();
    writer.WriteFrontUserLoginReq(c, sampleLogin(false));
    writer.WriteReqChairRight(3, "chairpw");
    writer.WriteStopVote(3, 77);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("command 30000 not sent on session 5: 0x80004005"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("command 6511 not sent"), std::string::npos) << log[1];
    // For a relayed message the outer command is 6700 whatever is inside, so the log has to add
    // the inner ID, 6740, to be of use.
    EXPECT_NE(log[2].find("command 6700 (6740) not sent"), std::string::npos) << log[2];
    // The first two writes carried a password each, so these checks show that a failed command is
    // logged by number and not by content.
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
        EXPECT_EQ(line.find("chairpw"), std::string::npos);
        EXPECT_EQ(line.find('<'), 0u) << "only the writer's own tag";
    }
}

TEST_F(WriterTest, AChatTooLongForOneSessionPacketIsDroppedAndLogged) {
    // Random bytes do not compress, so the text cannot fit a session packet.
    std::string text;
    // A fixed seed gives the same text on every run. The first step makes state 1103527590;
    // shifted right by 16 that is 16838, and 16838 % 26 is 16, the letter Q.
    unsigned state = 1;
    for (int i = 0; i < 70000; ++i) {
        // Unsigned arithmetic wraps by definition, which the generator relies on. The letter is
        // taken from the upper bits because the low bits of such a generator repeat after short
        // cycles.
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('A' + (state >> 16) % 26);
    }
    writer.WriteChatMsg(3, 0, 0, text.c_str(), sampleFont());
    // The writer must give up before reaching the sink: no shortened or partial chat is sent, and
    // the single log line is the only trace.
    EXPECT_TRUE(sink.sent.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("command 6512 not sent"), std::string::npos);
}

// Unlike the failure tests, this expects a log line from a write that is not made to fail. The
// text is compared whole, including the space before the line ending.
TEST_F(WriterTest, PrivateTalkWriteIsLogged) {
    writer.WriteUserPrivateTalkState(5, 6, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "<CConfMsgProcessor::WriteUserPrivateTalkState> dwUserID=5, dwDstUserID=6, bState=1 \r\n");
}

TEST_F(WriterTest, FaceNameFillingItsWholeFieldIsWrittenBounded) {
    tagLOGFONTA font;
    // Fills all 32 bytes and leaves no terminating null, so reading the name as a plain C string
    // would run past the field. The expected Name is exactly 32 letters long.
    std::memset(font.lfFaceName, 'F', sizeof(font.lfFaceName));
    writer.WriteChatMsg(1, 2, 3, "x", font);
    EXPECT_NE(sink.lastText().find("Name=\"" + std::string(32, 'F') + "\""), std::string::npos);
}

TEST_F(WriterTest, WriterDoesNotRead) {
    // Shaped like an uncompressed packet: flag byte 0, then the start of some XML. The writer must
    // still return 0 and send nothing in reply.
    unsigned char payload[] = {0, '<'};
    EXPECT_EQ(writer.ProcessMsg(payload, 2, nullptr), 0);
    EXPECT_TRUE(sink.sent.empty());
}

// A plain TEST, because the fixture's SetUp already gives its writer a sink, and this one needs a
// writer that has none.
TEST(WriterInit, RefusesANullSink) {
    CConfMsgProcessor writer;
    EXPECT_FALSE(writer.Init(nullptr));
    // Uninitialised: the write is lost and logged, nothing crashes.
    std::vector<std::string> log;
    // The lambda holds a reference to the local log, so the earlier sink is put back before the
    // function ends and that vector goes away.
    auto previous = meetingcore::SetProtocolLogSink([&](const std::string& line) { log.push_back(line); });
    writer.WriteCmdSilent();
    meetingcore::SetProtocolLogSink(previous);
    EXPECT_EQ(log.size(), 1u);
}
