// Requests of the user interface in the room: each writes exactly the command
// of its writer operation (compared with the real writer given the same
// arguments) with the command id that the operation stands for, on the room
// session; entering the room writes 6517 (and 6508) and pushes the room's
// switches.
#include <gtest/gtest.h>

#include <functional>

#include "meetingcore/inroom/tests/InRoomTestSupport.h"
#include "meetingcore/protocol/tests/ProtocolSamples.h"

using namespace inroomtest;

namespace {

// Couples one request of the action with the writer operation that should give the same text. The
// two callables are run one after the other for each table line, so a case needs no expected text
// of its own, only its ids in the form that CommandIds returns, such as "6700/6706" for a relay.
struct ForwardCase {
    const char* name;
    const char* ids;  // command id, and the inner id of a relay
    std::function<void(IConfMainAction&)> request;
    std::function<void(IConfMsgWriter&)> write;
};

// Both sides take the same arguments; only the name differs by "Write".
#define FORWARD(op, ids, ...)                                                                           \
    ForwardCase {                                                                                       \
#op, ids, [&](IConfMainAction & a) { a.op(__VA_ARGS__); }, [&](IConfMsgWriter &                 \
                                                                       w) { w.Write##op(__VA_ARGS__); } \
    }

// Has its own name only so that the tests are grouped under it; all state comes from
// InRoomFixture, which builds a new context and room session for each test.
class Requests : public InRoomFixture {};

}  // namespace

// Runs the table against two writers: the action writes through the context's writer on the room
// session, and a second writer is called directly with the same arguments. Entry output is dropped
// first, since the 6517 of Enter() would otherwise count as the first request's command.
TEST_F(Requests, EveryRequestWritesItsCommandOnTheRoomSession) {
    Enter();
    ForgetSoFar();
    // The table's lambdas capture these locals by reference and read them when they are called,
    // not when the table is built. They must therefore outlive the loop and keep their values
    // between the two calls of a case, or the texts would differ for no fault of the action.
    const GUID g = qvtest::kSampleGuid;
    std::list<uint32_t> dst = {7, 8};
    const std::list<uint32_t> cdst = {7, 8};
    RemoteAudioParam remoteAudio = qvtest::sampleRemoteAudio();
    RemoteVideoParam remoteVideo = qvtest::sampleRemoteVideo();
    AudioParam audio = qvtest::sampleAudioParam();
    VideoParam video = qvtest::sampleVideoParam();
    std::list<RemoteCameraParam> cameras = {qvtest::sampleCamera(0), qvtest::sampleCamera(1)};
    RemoteCameraParam camera = qvtest::sampleCamera(1);
    const RoomWndState wnd = qvtest::sampleWndState();
    const std::list<RECORD_VIDEOITEMPOS> positions = {{7, 0, 1}, {8, 1, 2}};
    tagLOGFONTA font{};
    font.lfHeight = -12;
    AudioChannel channel;
    channel.bHasAudio = 1;
    channel.nOperation = 1;
    channel.strName = "mic";
    std::map<uint32_t, VideoChannel> videos;
    // Indexing the empty map creates channel 0, so the request carries exactly one video channel.
    videos[0].strName = "cam";
    videos[0].nOperation = 1;
    RoomUserInfo info;
    info.dwUserID = 7;
    info.strNickName = "Seven";
    ClientCapability capability{1000, 1};
    const AudioMixParam mixAudio;
    const VideoMixParam mixVideo;
    VideoOSDParam osd;
    osd.DateTime.nPos = 3;
    CVoteInfo vote = qvtest::sampleVote(false);
    const std::list<VoteItemResult> results = {{0, {1, 2}}};
    // One default group is made here and filled in place; user 7 is entered under its own id as
    // the map key.
    std::list<GroupRoomInfo> groups(1);
    groups.front().strTheme = "G";
    groups.front().mapUser[7] = {7, 2};
    const std::map<uint32_t, GroupRoomUser> groupUsers = {{7, {7, 2}}};
    std::list<uint32_t> groupIDs = {12, 13};

    // Many lines share a command id: RoomLock, RoomMode and RoomRecord all write 6510, and a whole
    // series of user states writes 6509. For those the ids alone cannot tell a mix-up; the text
    // comparison in the loop does.
    const std::vector<ForwardCase> cases = {
        FORWARD(SendFileInfo, "6516", dst, g, "a.txt", 1234u, 5u, uint16_t(40), "TCP:1.2.3.4:5"),
        FORWARD(TransDataReceiveInfo, "6700/6706", 3u, 4u, g, uint8_t(2)),
        FORWARD(CmdMeetingChar, "6515", 60u, "Hello", 5, 0xFF0000u),
        FORWARD(CmdSilent, "6514"),
        FORWARD(AllowKnockNotify, "6504", 9u, int8_t(1)),
        FORWARD(VNCControlState, "6700/6701", 3u, 4u, uint8_t(1)),
        FORWARD(ControlCamera, "6700/6702", 3u, 4u, uint8_t(5), uint8_t(1)),
        FORWARD(AudioParamReq, "6700/6718", 3u, 4u),
        FORWARD(AudioParamRep, "6700/6719", 3u, 4u, remoteAudio),
        FORWARD(SetAudioParam, "6700/6735", 3u, 4u, audio),
        FORWARD(VideoParamReq, "6700/6737", 3u, 4u),
        FORWARD(VideoParamRep, "6700/6720", 3u, 4u, remoteVideo),
        FORWARD(SetVideoParam, "6700/6705", 3u, 4u, video, int8_t(1)),
        FORWARD(SetVVDev, "6700/6707", 3u, 4u, 2),
        FORWARD(CameraParamReq, "6700/6708", 3u, 4u),
        FORWARD(CameraParamRep, "6700/6709", 3u, 4u, cameras),
        FORWARD(SetCameraParam, "6700/6710", 3u, 4u, camera),
        FORWARD(WndState, "6513", wnd, positions, int8_t(1)),
        FORWARD(ChatMsg, "6512", 100u, 0u, 255u, "hello all", font),
        FORWARD(RoomLock, "6510", uint8_t(1)),
        FORWARD(RoomMode, "6510", uint8_t(2)),
        FORWARD(RoomRecord, "6510", uint8_t(1)),
        FORWARD(UserDataState, "6509", 100u, uint8_t(2)),
        FORWARD(UserVNCState, "6509", 100u, uint8_t(1)),
        FORWARD(UserMediaShare, "6509", 100u, uint8_t(1), uint8_t(2)),
        FORWARD(UserAudioOutMute, "6509", 100u, uint8_t(1)),
        FORWARD(UserPrivateTalkState, "6509", 100u, 7u, uint8_t(2)),
        FORWARD(UserVideoState, "6509", 100u, uint8_t(1), uint8_t(2)),
        FORWARD(UserAudioState, "6509", 100u, uint8_t(0), uint8_t(2)),
        FORWARD(UserAvInfo, "6508", 100u, channel, videos),
        FORWARD(UserUpdateInfo, "6509", info),
        FORWARD(UserWBMarkState, "6509", 100u, uint8_t(1)),
        FORWARD(CloseRoom, "6507", 2, "over"),
        FORWARD(KickUser, "6506", 100u, 7u),
        FORWARD(InitComplete, "6517"),
        FORWARD(ReqOfflines, "6503"),
        FORWARD(LogoutReq, "6505", 100u, 1001u, "srv-1"),
        FORWARD(LoginReq, "6501", CLIENTTYPE(1), TERMINALTYPE(1), "srv-1", 1001u, 100u, "alice", uint8_t(1),
                "tk", 1, std::string("pw"), capability, 2052),
        FORWARD(AVMixParamReq, "6520"),
        FORWARD(SetAVMixParam, "6521", int8_t(1), mixAudio, mixVideo),
        FORWARD(SetOSDParam, "6522", osd),
        FORWARD(StartQuickRollCall, "6700/6721", 100u, cdst, g, 15u),
        FORWARD(StopQuickRollCall, "6700/6722", 100u, cdst, g),
        FORWARD(AckQuickRollCall, "6700/6723", 7u, 100u, g),
        FORWARD(ReqChairRight, "6511", uint8_t(1), "chairpw"),
        FORWARD(RoomEnableChat, "6510", uint8_t(0)),
        FORWARD(RoomEnableP2PChat, "6510", uint8_t(0)),
        FORWARD(RoomEnablePubChat, "6510", uint8_t(1)),
        FORWARD(RoomEnableSendFile, "6510", uint8_t(0)),
        FORWARD(RoomEnableSaveWB, "6510", uint8_t(1)),
        FORWARD(RoomReservePresenterVideo, "6510", uint8_t(1)),
        FORWARD(UserEnableChat, "6509", 7u, uint8_t(0)),
        FORWARD(VideoPollPreNotify, "6700/6738", 100u, 7u, uint8_t(1), 10u),
        FORWARD(StartVote, "6700/6739", 100u, dst, vote),
        FORWARD(StopVote, "6700/6740", 100u, 77u),
        FORWARD(CloseVote, "6700/6741", 100u, 77u),
        FORWARD(BrdVoteResult, "6700/6742", 100u, dst, vote),
        FORWARD(VoteResult, "6700/6743", 7u, 100u, 77u, int8_t(0), results),
        FORWARD(CreateGroupRoom, "6523", groups),
        FORWARD(EnterGroupRoomReq, "6524", 12u, groupUsers),
        FORWARD(EnterMainRoomReq, "6526", cdst),
        FORWARD(UserGroupState, "6509", 100u, uint8_t(2)),
        FORWARD(ClientWaterMark, "6700/6748", 100u),
        FORWARD(ClientWaterMarkRet, "6700/6749", 100u, 7u),
        FORWARD(WaterMarkStat, "6519/6750", true, 30),
    };
    // Pins the size of the table, so that a line lost in an edit fails here instead of quietly
    // testing less. A new request needs both its line and a higher number.
    ASSERT_EQ(cases.size(), 65u) << "every request but CloseGroupRoom, which names its own session";

    qvtest::RecordingSink referenceSink;
    CConfMsgProcessor reference;
    ASSERT_TRUE(reference.Init(&referenceSink));
    // The reference writer has its own sink, so its session number need not match the room
    // session. Only texts are compared with it; the real session is checked on the fake manager.
    reference.SetSessionID(1);
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.request(*action);
        auto sent = context->sessions.SentData();
        // Stops before back() is called on an empty list, which would be undefined behaviour.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().sessionId, context->mainSession);
        // Written() returns only what came since its last call, so a size of 1 shows that this
        // request wrote one command and no second one.
        const std::vector<std::string> written = Written();
        ASSERT_EQ(written.size(), 1u);
        // Compared with the literal of the table and not with the reference, because both sides
        // use the same writer class: a wrong id in the writer would be equal on both sides and
        // pass the text check.
        EXPECT_EQ(CommandIds(written[0]), c.ids);
        c.write(reference);
        EXPECT_EQ(written[0], referenceSink.lastText());
    }
    // Read once after the loop, so it covers all the requests together. Logged() leaves out the
    // sends, which are expected, and would show a callback, a device call or a closed session.
    EXPECT_EQ(Logged(), Calls()) << "requests raise no event and touch no component";
}

TEST_F(Requests, CloseGroupRoomGoesOnTheSessionItNames) {
    Enter();
    ForgetSoFar();
    WBASE_NOTIFY n = context->sessionNotify;
    // A second session beside the room session. The writer stays set to the room session, so the
    // command can arrive here only if the session argument is passed on.
    const uint16_t other =
        context->sessions.CreateSession("TCP:127.0.0.1:1091", SESSIONTYPE_RELIABLE, 11, &n);
    std::list<uint32_t> ids = {12, 13};
    action->CloseGroupRoom(ids, other);
    auto sent = context->sessions.SentData();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().sessionId, other);
    // The group ids become one RoomID element each, in list order.
    EXPECT_EQ(Written(), std::vector<std::string>({cmd(6525, "<RoomID val=\"12\" /><RoomID val=\"13\" />")}));
}

// Room entry: what is written and which switches reach the user interface.
TEST_F(Requests, EntryWritesInitCompleteAndPushesTheRoomSwitches) {
    // A case changes the room or the local user before entry, then lists the commands and the
    // callbacks that this entry must cause, both in order.
    struct EntryCase {
        const char* name;
        std::function<void(FakeRoomContext&)> prepare;
        std::vector<std::string> ids;
        Calls events;
    };
    // These three switches are reported at each entry, even when they are 0. The lock and the chat
    // switches are reported only when they differ from an open room: the first case has no lock
    // and all chat switches at 1, and so yields just these three.
    const Calls always = {"OnRoomEnableSendFile(0)", "OnRoomEnableSaveWB(0)",
                          "OnRoomReservePresenterVideo(0)"};
    const std::vector<EntryCase> cases = {
        {"open room, no devices", [](FakeRoomContext&) {}, {"6517"}, always},
        {"locked room, chat off, local audio",
         [](FakeRoomContext& c) {
             c.room.bRoomLock = 1;
             c.room.bEnableChat = 0;
             c.room.bEnablePubChat = 0;
             c.room.bEnableSendFile = 1;
             RoomUserInfo me;
             // Fills a local object, so the change to it reaches the user manager only through
             // ModifyUser below. With audio present the entry also writes 6508.
             c.users.GetLocalUser(me);
             me.audioChannel.bHasAudio = 1;
             c.users.ModifyUser(me.dwUserID, me);
         },
         {"6517", "6508"},
         {"OnSetRoomLock(1)", "OnRoomEnableChat(0)", "OnRoomEnablePubChat(0)", "OnRoomEnableSendFile(1)",
          "OnRoomEnableSaveWB(0)", "OnRoomReservePresenterVideo(0)"}},
        {"a camera but no audio",
         [](FakeRoomContext& c) {
             c.room.bEnableP2PChat = 0;
             RoomUserInfo me;
             c.users.GetLocalUser(me);
             VideoChannel v;
             v.strName = "cam";
             v.nOperation = 1;
             // A camera alone is enough for the 6508, without audio.
             me.vclMgr.AddChannel(v);
             c.users.ModifyUser(me.dwUserID, me);
         },
         {"6517", "6508"},
         {"OnRoomEnableP2PChat(0)", "OnRoomEnableSendFile(0)", "OnRoomEnableSaveWB(0)",
          "OnRoomReservePresenterVideo(0)"}},
        {"local user not listed",
         [](FakeRoomContext& c) { c.users.RemoveUser(InRoomFixture::kLocal); },
         {"6517"},
         always},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*context);
        // Called after the preparation and before entry, so the lists below hold the entry alone.
        // In later rounds it also drops what EndMeetingRoom of the round before may have left.
        ForgetSoFar();
        Enter();
        std::vector<std::string> ids;
        for (const std::string& text : Written()) ids.push_back(CommandIds(text));
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(Logged(), c.events);
        // Entry attaches the action to the processor and binds the processor to the room session;
        // without both, server commands would not reach the action.
        EXPECT_EQ(processor->GetConfEventCallback(), action.get());
        EXPECT_EQ(processor->GetSessionID(), context->mainSession);
        action->EndMeetingRoom();
        EXPECT_EQ(processor->GetConfEventCallback(), nullptr);
        // All cases share one context, so the room is put back to open before the next one.
        // Without this the third case would still have bEnableChat at 0 and report
        // OnRoomEnableChat(0) as well.
        context->room = RoomInfo{};
        context->room.bEnableChat = context->room.bEnableP2PChat = context->room.bEnablePubChat = 1;
        RoomUserInfo me;
        me.dwUserID = kLocal;
        // Removed before it is added again, so that the list holds one fresh local user without
        // audio or cameras. After the last case the user is already gone and only the add has an
        // effect.
        context->users.RemoveUser(kLocal);
        context->users.AddUser(me);
    }
}

// Builds the action by hand because Enter() sets a notify and asserts success. Both ways in must
// refuse before they write or attach, so a caller who gets false has nothing to undo.
TEST_F(Requests, WithoutANotifyTheEntryChangesNothing) {
    action = std::make_unique<CConfMainAction>(*context);
    action->SetEventProcessor(processor);
    EXPECT_FALSE(action->StartMeetingRoom());
    EXPECT_FALSE(action->SwitchMainRoom());
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(processor->GetConfEventCallback(), nullptr);
}

TEST_F(Requests, ExitLeavesTheRoomThenDetaches) {
    Enter();
    ForgetSoFar();
    // The log must show ExitRoom() and no CloseSession, so the room session stays open. That is
    // why the 6605 served below is still accepted by the session manager and really tests the
    // detached processor.
    action->ExitMeetingRoom();
    EXPECT_EQ(Logged(), Calls({"ExitRoom()"}));
    EXPECT_EQ(processor->GetConfEventCallback(), nullptr);
    // Nothing reaches the action any more.
    Serve(cmd(6605, f("UserID", "7")));
    EXPECT_EQ(Logged(), Calls());
}

// Session events take the real route through the session manager, while the timer and the file
// list calls are made on the action directly. All must come out as callbacks in the order they
// went in, with their arguments unchanged.
TEST_F(Requests, SessionTimerAndFileListEventsReachTheUserInterface) {
    Enter();
    ForgetSoFar();
    const uint16_t id = context->mainSession;
    ServeEvent(SESSION_EVENT_DISCONNECTED);
    ServeEvent(SESSION_EVENT_RECONNECTED);
    ServeEvent(SESSION_EVENT_CLOSED);
    action->OnTimer(5);
    WFILELISTITEM item{};
    item.guidFile = qvtest::kSampleGuid;
    action->OnAddFile(&item);
    action->OnDelFile(&qvtest::kSampleGuid);
    action->OnRenameRep(qvtest::kSampleGuid, L"new", 0);
    action->OnAddDir(&item);
    action->OnDelDir(&qvtest::kSampleGuid);
    action->OnMoveFileRep(qvtest::kSampleGuid, qvtest::kSampleGuid, 3);
    const std::string n = std::to_string(id);
    const std::string g = qvtest::kSampleGuidText;
    // The exact list also shows that a closed session makes the action neither close anything nor
    // leave the room by itself.
    EXPECT_EQ(Logged(), Calls({"OnSessionReconnecting(" + n + ")", "OnSessionReconnected(" + n + ")",
                               "OnSessionClosed(" + n + ")", "OnTimer(5)", "OnAddFile(" + g + ")",
                               "OnDelFile(" + g + ")", "OnRenameRep(" + g + ",new,0)", "OnAddDir(" + g + ")",
                               "OnDelDir(" + g + ")", "OnMoveFileRep(" + g + "," + g + ",3)"}));
    EXPECT_TRUE(Written().empty()) << "a closed room session is the user interface's to handle";
}
