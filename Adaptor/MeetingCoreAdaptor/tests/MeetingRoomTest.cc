// The meeting room: every in-room request of the adaptor against recorded
// in-room operations, the layout against the real protocol writer (read
// back with xmllint), the network level, and every in-room event of the
// core against a recording receiver, in the window's subset and with every
// event asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/NoOpMeetingRoomStateDelegate.h"
#include "Adaptor/MeetingCoreAdaptor/testing/RecordingMeetingRoomDelegate.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingMainAction.h"
#include "FileManager/IFileManager.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "meetingcore/config/tests/ConfigTestSupport.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "meetingcore/vote/VoteInfo.h"
#include "platform/runloop/RunLoop.h"

namespace {

namespace rl = platform::runloop;
using namespace bridgetest;
using Calls = std::vector<std::string>;

// Replaces the main room's action with a recorder by way of the state controller's factory, so a
// real container and a real state run without a network. Requests can then be read from the log,
// and events are fired through the notify pointer the action was given.
class Room : public ::testing::Test {
protected:
    Room() {
        ConfProcedureFactory f;
        // The state asks this factory for an action when a room starts. The fixture keeps a plain
        // pointer to the latest one and does not own it; once the action is destroyed, the pointer
        // must not be followed until another start has replaced it.
        f.CreateConfMainAction = [this]() { return procedure = new RecordingMainProcedure(log); };
        container.m_pStateController->SetProcedureFactory(f);
    }
    // Queued work is run in the destructor body, before the members it may refer to are destroyed.
    ~Room() override { rl::runUntilIdle(); }

    // Returns the in-room calls made since the last time and empties the log, so that two checks
    // in a row do not see the same entry. Entries about the action's own life are dropped, and
    // they are cleared along with the rest.
    std::vector<std::string> Requests() {
        Calls out;
        // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
        // test: "Main.StartMeetingRoom()" is left out and "RoomLock(1)" is kept.
        for (const auto& c : log.Calls())
            if (c.rfind("Main.", 0) != 0) out.push_back(c);
        log.Clear();
        return out;
    }

    // The log is declared before the container and so outlives it. An action that is destroyed
    // together with the container still writes "Main.destroyed()" here.
    qvtest::CallLog log;
    RecordingMainProcedure* procedure = nullptr;
    CConfDataContainer container;
    std::shared_ptr<RecordingMeetingRoomDelegate> ui = std::make_shared<RecordingMeetingRoomDelegate>();
};

// One row of the request table: the label for a failure message, the call on the adaptor, and the
// single log entry it has to produce.
struct Request {
    const char* name;
    std::function<void(MeetingRoomStateAdaptor&)> send;
    std::string call;
};

// Added to an id, this sets bit 32 and leaves the low half alone. The adaptor takes 64-bit ids and
// the in-room operations 32-bit ones, so kHigh + 30 has to arrive as 30.
constexpr uint64_t kHigh = 1ull << 32;

TEST_F(Room, EveryRequestReachesItsInRoomOperation) {
    // The colour is non-zero on purpose. The expected entries for CmdMeetingChar and ChatMsg both
    // show 0 in its place, so the window's choice of colour does not reach the operation.
    auto color = std::make_shared<QVColorObj>();
    color->dwColor = 0xFF0000;
    auto user = std::make_shared<RoomUserInfoObj>();
    user->dwUserID = kHigh + 1002;
    user->strNickName = "Bob";
    auto audio = std::make_shared<AudioChannelObj>();
    audio->strName = "mic";
    // The dictionary is keyed by channel id, and the recorder prints its keys in order, which
    // gives videos(1+2) in the UserAvInfo row.
    VideoChannelDict videos;
    videos[1] = std::make_shared<VideoChannelObj>();
    videos[2] = std::make_shared<VideoChannelObj>();
    // The table is sent twice, once without a room and once inside it. The lambdas take the
    // adaptor as an argument, and those that need a mirror capture it by reference, so the mirrors
    // above must stay alive for both passes.
    const Request table[] = {
        {"CmdMeetingChar", [&](auto& a) { a.CmdMeetingChar(kHigh + 30, "Break", kHigh + 5, color); },
         "CmdMeetingChar(30,Break,5,0)"},
        {"CmdSilent", [](auto& a) { a.CmdSilent(); }, "CmdSilent()"},
        {"VNCControlState", [](auto& a) { a.VNCControlState(1001, kHigh + 1002, 1); },
         "VNCControlState(1001,1002,1)"},
        {"ControlCamera", [](auto& a) { a.ControlCamera(1001, 1002, 3, 1); }, "ControlCamera(1001,1002,3,1)"},
        {"AudioParamReq", [](auto& a) { a.AudioParamReq(1001, 1002); }, "AudioParamReq(1001,1002)"},
        {"VideoParamReq", [](auto& a) { a.VideoParamReq(1001, 1002); }, "VideoParamReq(1001,1002)"},
        {"SetVVDev", [](auto& a) { a.SetVVDev(1001, 1002, -1); }, "SetVVDev(1001,1002,-1)"},
        {"CameraParamReq", [](auto& a) { a.CameraParamReq(1001, 1002); }, "CameraParamReq(1001,1002)"},
        {"ChatMsg", [&](auto& a) { a.ChatMsg(1001, 0, color, "hello all", nullptr); },
         "ChatMsg(1001,0,0,hello all,font)"},
        {"RoomLock", [](auto& a) { a.RoomLock(1); }, "RoomLock(1)"},
        {"RoomMode", [](auto& a) { a.RoomMode(2); }, "RoomMode(2)"},
        {"RoomRecord", [](auto& a) { a.RoomRecord(1); }, "RoomRecord(1)"},
        {"UserDataState", [](auto& a) { a.UserDataState(1002, 2); }, "UserDataState(1002,2)"},
        {"UserVNCState", [](auto& a) { a.UserVNCState(1002, 1); }, "UserVNCState(1002,1)"},
        {"UserMediaShare", [](auto& a) { a.UserMediaShare(1002, 1, 2); }, "UserMediaShare(1002,1,2)"},
        {"UserAudioOutMute", [](auto& a) { a.UserAudioOutMute(1002, 1); }, "UserAudioOutMute(1002,1)"},
        {"UserPrivateTalkState", [](auto& a) { a.UserPrivateTalkState(1001, 1002, 2); },
         "UserPrivateTalkState(1001,1002,2)"},
        {"UserVideoState", [](auto& a) { a.UserVideoState(1002, 1, 2); }, "UserVideoState(1002,1,2)"},
        {"UserAudioState", [](auto& a) { a.UserAudioState(1002, 0, 1); }, "UserAudioState(1002,0,1)"},
        {"UserAvInfo", [&](auto& a) { a.UserAvInfo(1002, audio, videos); },
         "UserAvInfo(1002,audio(mic),videos(1+2))"},
        {"UserUpdateInfo", [&](auto& a) { a.UserUpdateInfo(user); }, "UserUpdateInfo(user(1002,Bob))"},
        {"UserWBMarkState", [](auto& a) { a.UserWBMarkState(1002, 1); }, "UserWBMarkState(1002,1)"},
        {"CloseRoom", [](auto& a) { a.CloseRoom(-2, "done"); }, "CloseRoom(-2,done)"},
        {"KickUser", [](auto& a) { a.KickUser(1001, 1003); }, "KickUser(1001,1003)"},
        {"InitComplete", [](auto& a) { a.InitComplete(); }, "InitComplete()"},
        {"ReqOfflines", [](auto& a) { a.ReqOfflines(); }, "ReqOfflines()"},
        {"LogoutReq", [](auto& a) { a.LogoutReq(1001, 1002, "node"); }, "LogoutReq(1001,1002,node)"},
        {"AVMixParamReq", [](auto& a) { a.AVMixParamReq(); }, "AVMixParamReq()"},
        {"ReqChairRight", [](auto& a) { a.ReqChairRight(1, "chair-pw"); }, "ReqChairRight(1,chair-pw)"},
        {"RoomEnableChat", [](auto& a) { a.RoomEnableChat(0); }, "RoomEnableChat(0)"},
        {"RoomEnableP2PChat", [](auto& a) { a.RoomEnableP2PChat(0); }, "RoomEnableP2PChat(0)"},
        {"RoomEnablePubChat", [](auto& a) { a.RoomEnablePubChat(1); }, "RoomEnablePubChat(1)"},
        {"RoomEnableSendFile", [](auto& a) { a.RoomEnableSendFile(1); }, "RoomEnableSendFile(1)"},
        {"RoomEnableSaveWB", [](auto& a) { a.RoomEnableSaveWB(0); }, "RoomEnableSaveWB(0)"},
        {"RoomReservePresenterVideo", [](auto& a) { a.RoomReservePresenterVideo(1); },
         "RoomReservePresenterVideo(1)"},
        {"UserEnableChat", [](auto& a) { a.UserEnableChat(1002, 0); }, "UserEnableChat(1002,0)"},
        {"VideoPollPreNotify", [](auto& a) { a.VideoPollPreNotify(1001, 1002, 1, kHigh + 10); },
         "VideoPollPreNotify(1001,1002,1,10)"},
    };
    MeetingRoomStateAdaptor adaptor(ui, &container);
    // Before the room starts every request is dropped.
    for (const Request& r : table) r.send(adaptor);
    // The log is read unfiltered here: neither an in-room call nor a start of the action may have
    // happened. The dropped requests are not kept for later either, or they would turn up after
    // the start.
    EXPECT_TRUE(log.Calls().empty());

    // Starting moves the state controller to the main room and has the factory build the action.
    // The action must then hold the adaptor's own notify object, since that is the way events come
    // back.
    adaptor.startMeetingRoom();
    EXPECT_EQ(container.m_pStateController->getCurState(), ConfState_MainRoom);
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->notify, static_cast<IConfMainNotify*>(adaptor.notify()));
    // Called for its side effect: it throws away what the start has logged, so that the first row
    // begins with an empty log.
    Requests();
    for (const Request& r : table) {
        // One request at a time, compared with a list of exactly one entry. A request that is
        // lost, sent twice or sent to another operation fails under its own name.
        r.send(adaptor);
        EXPECT_EQ(Requests(), Calls{r.call}) << r.name;
    }
    // The id was set to 2^32 + 1002 in the mirror. The printed entry shows the narrowed id, and
    // this looks at the structure the operation really received.
    EXPECT_EQ(procedure->action.lastUser.dwUserID, 1002u);

    // Nil mirrors stop the two requests that need them.
    adaptor.UserUpdateInfo(nullptr);
    adaptor.UserAvInfo(1002, nullptr, videos);
    EXPECT_TRUE(Requests().empty());

    // The requests that do nothing.
    adaptor.SendFileInfo({1002}, {}, "f", 1, 2, 3, "link");
    adaptor.AllowKnockNotify(1003, 1);
    adaptor.StartVote(1001, {1002}, std::make_shared<CVoteInfoObj>());
    adaptor.CreateGroupRoom({std::make_shared<GroupRoomInfoObj>()});
    adaptor.EnterMainRoomReq({1001});
    adaptor.UserGroupState(1002, 2);
    EXPECT_TRUE(Requests().empty());

    adaptor.exitMeetingRoom();
    // Leaving ends the action at once, without a turn of the run loop: first the exit, then the
    // destruction. From here on procedure points to a destroyed object, and the later request is
    // dropped as it was before the start.
    EXPECT_EQ(log.Calls(), (Calls{"Main.ExitMeetingRoom()", "Main.destroyed()"}));
    log.Clear();
    adaptor.RoomLock(1);
    EXPECT_TRUE(log.Calls().empty());
}

// A closed room session and a start-up that enters again: the stay's action
// exits, and the next start makes a new action (a second start beside the
// old one would do nothing).
TEST_F(Room, AReconnectionEndsTheStaysActionAndTheNextStartMakesANewOne) {
    MeetingRoomStateAdaptor adaptor(ui, &container);
    adaptor.startMeetingRoom();
    RecordingMainProcedure* first = procedure;
    ASSERT_NE(first, nullptr);
    log.Clear();
    // Ending the stay for a reconnection leaves the same two entries as an ordinary exit. The
    // difference lies in what follows, as the same adaptor is used to start again.
    adaptor.reconnectMeetingRoom();
    EXPECT_EQ(log.Calls(), (Calls{"Main.ExitMeetingRoom()", "Main.destroyed()"}));
    // Whatever the first call has posted is finished before the second, so the empty log below
    // covers that work too.
    rl::runUntilIdle();
    log.Clear();
    adaptor.reconnectMeetingRoom();  // nothing left to end
    EXPECT_TRUE(log.Calls().empty());
    adaptor.startMeetingRoom();
    EXPECT_NE(procedure, nullptr);
    // The log entry is what shows that a second action was started. Comparing the new address with
    // the first would not do, because freed memory may be handed out again.
    EXPECT_EQ(log.Calls(), (Calls{"Main.StartMeetingRoom()"}));
    adaptor.exitMeetingRoom();
}

TEST_F(Room, EveryChatMessageCarriesColourZeroAndTheBridgesFont) {
    MeetingRoomStateAdaptor adaptor(ui, &container);
    adaptor.startMeetingRoom();
    // One non-zero and one zero colour must give the same recorded call, which rules out that the
    // window's value is passed on in either case.
    for (uint64_t colour : {0x00FF00ull, 0ull}) {
        auto c = std::make_shared<QVColorObj>();
        c->dwColor = colour;
        // The window passes no font. The one that reaches the operation is filled in by the
        // adaptor, field by field as checked below.
        adaptor.ChatMsg(1001, 1002, c, "hi", nullptr);
        const tagLOGFONTA& f = procedure->action.lastFont;
        EXPECT_EQ(f.lfHeight, 14);
        EXPECT_EQ(f.lfWidth + f.lfEscapement + f.lfOrientation, 0);
        EXPECT_EQ(f.lfWeight, 400);
        // These five are unsigned bytes in LOGFONT and are added as ints, so they cannot cancel
        // out: a sum of 0 means that each of them is 0.
        EXPECT_EQ(f.lfItalic + f.lfUnderline + f.lfStrikeOut + f.lfOutPrecision + f.lfClipPrecision, 0);
        EXPECT_EQ(f.lfCharSet, 1);
        EXPECT_EQ(f.lfQuality, 2);
        EXPECT_EQ(f.lfPitchAndFamily, 1);
        // Twelve bytes are given and the language fills the other twenty with zeros. Comparing the
        // full 32 therefore also checks that nothing is left behind the name in the fixed-size
        // field.
        const unsigned char face[32] = {0xE5, 0xBE, 0xAE, 0xE8, 0xBD, 0xAF,
                                        0xE9, 0x9B, 0x85, 0xE9, 0xBB, 0x91};
        EXPECT_EQ(std::memcmp(f.lfFaceName, face, sizeof face), 0);
    }
    EXPECT_EQ(Requests(), (Calls{"ChatMsg(1001,1002,0,hi,font)", "ChatMsg(1001,1002,0,hi,font)"}));
}

TEST_F(Room, TheLayoutGoesStraightToTheWriter) {
    qvtest::RecordingSink sink;
    // The container's real message processor is pointed at the sink, so the XML that would go out
    // on the session is collected as text.
    container.m_ConfMsgProcessor.Init(&sink);
    container.m_ConfMsgProcessor.SetSessionID(7);
    MeetingRoomStateAdaptor adaptor(ui, &container);  // no room started: the writer needs none

    auto state = std::make_shared<RoomWndStateObj>();
    state->bMode = 4;
    // A new mirror already comes with its fullVideoMedia object, so the field can be set directly.
    // The high bit must be gone in the XML, where the id reads 1002.
    state->fullVideoMedia->dwUserID = kHigh + 1002;
    auto old = std::make_shared<RoomWndStateObj>();
    // The old state gets another mode than the new one (1 against 4), so that the XML shows which
    // of the two each element was taken from.
    old->bMode = 1;
    auto tile = std::make_shared<RecordVideoItemPosObj>();
    tile->dwUserID = 1003;
    tile->bPos = 2;
    adaptor.WndStateEx(state, old, {tile}, 1);
    adaptor.WndState(state, {}, 0);
    // The processor belongs to the container, which outlives the local sink. It is released here
    // while the sink still exists.
    container.m_ConfMsgProcessor.Release();
    ASSERT_EQ(sink.sent.size(), 2u);

    char tmpl[] = "/tmp/qvlayoutXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/cmd.xml";
    // xmllint reads from a file, so the captured command is written out first. Being well formed
    // is asserted before the values, because an XPath lookup in a broken document would say
    // nothing.
    conftest::WriteFile(file, sink.sent[0].text());
    ASSERT_TRUE(conftest::XmlLintAccepts(file));
    EXPECT_EQ(conftest::XPathString(file, "/cmd/@id"), "6513");
    // With an old state given, the outer Mode carries the old mode, 1, and the new mode, 4, goes
    // into the V2 element. A receiver that reads just the outer element gets the old layout.
    EXPECT_EQ(conftest::XPathString(file, "/cmd/Mode/@val"), "1");
    EXPECT_EQ(conftest::XPathString(file, "/cmd/V2/Mode/@val"), "4");
    EXPECT_EQ(conftest::XPathString(file, "/cmd/V2/DataActive/@val"), "1");
    EXPECT_EQ(conftest::XPathString(file, "/cmd/V2/FullVideoID/@val"), "1002");
    EXPECT_EQ(conftest::XPathString(file, "/cmd/ValidFullMode/@val"), "1");
    EXPECT_EQ(conftest::XPathString(file, "/cmd/Video/UserID/@val"), "1003");
    EXPECT_EQ(conftest::XPathString(file, "/cmd/Video/Pos/@val"), "2");
    conftest::WriteFile(file, sink.sent[1].text());
    // The second command came from WndState, which takes no old state and was given no tiles. It
    // has no Video element, and its outer Mode is the new mode, 4.
    EXPECT_EQ(conftest::XPathCount(file, "/cmd/Video"), 0);
    EXPECT_EQ(conftest::XPathString(file, "/cmd/Mode/@val"), "4");
    std::filesystem::remove_all(tmpl);
}

// ---------------------------------------------------------------- network level

class LossTransport : public IMultiAVMP {
public:
    // The test changes this between calls. GetQosState hands out a copy, so the next check sees
    // the new rates at once; the other transport calls do nothing and report success.
    MULTIAV_QOSSTATE state{};
    // The out pointer is set to null before the refusal, following the COM rule that a failed
    // query leaves no stale pointer with the caller.
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so AddRef and Release keep no count and do not delete
    // it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    HRESULT Login(GUID const&, uint32_t, uint32_t, uint16_t, char const*, WBASE_NOTIFY*) override {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddSource(uint8_t, uint8_t, IUnknown*) override { return S_OK; }
    HRESULT RemoveSource(uint8_t, uint8_t) override { return S_OK; }
    HRESULT RemoveAllSource() override { return S_OK; }
    HRESULT EnableAutoAdjust(uint8_t, uint8_t, bool) override { return S_OK; }
    HRESULT SetVideoSourceMaxParam(uint8_t, VideoMaxParam const*) override { return S_OK; }
    HRESULT StartRecvMedia(uint32_t, uint8_t, uint8_t, uint32_t) override { return S_OK; }
    HRESULT StopRecvMedia(uint32_t, uint8_t, uint8_t) override { return S_OK; }
    HRESULT EnableSend(uint8_t, uint8_t, bool) override { return S_OK; }
    HRESULT PauseRecvMedia(uint32_t, uint8_t, uint8_t, bool) override { return S_OK; }
    HRESULT SetDataSink(uint32_t, uint32_t, uint8_t, uint8_t, IMediaDataSink*) override { return S_OK; }
    HRESULT GetMixerUserID(uint32_t&) override { return S_OK; }
    HRESULT EnableReuseUdpPort(bool) override { return S_OK; }
    HRESULT GetQosState(MULTIAV_QOSSTATE* out) override {
        // A null destination is refused before the copy, which would otherwise write through it.
        if (!out) return E_POINTER;
        *out = state;
        return S_OK;
    }
};

TEST_F(Room, TheNetworkLevelFollowsTheRoomSessionAndTheLoss) {
    MeetingRoomStateAdaptor adaptor(ui, &container);
    // The checks climb one condition at a time: 0 while there is no session manager or no such
    // session, 1 once the session exists without a transport, and beyond that a level from 1 to 5
    // set by the loss.
    EXPECT_EQ(adaptor.checkNetState(), 0);  // no session manager
    qvtest::FakeSessionManager sessions;
    container.m_pSessionManager = &sessions;
    // The id is set before session 9 exists. A remembered id is not enough, as the session manager
    // must know it too.
    container.m_wMainSessionID = 9;
    EXPECT_EQ(adaptor.checkNetState(), 0);  // no such session
    sessions.AddSession(9, WBASE_NOTIFY{});
    EXPECT_EQ(adaptor.checkNetState(), 1);  // no media transport
    LossTransport transport;
    container.m_pMultiAVMP = &transport;
    // The rows fit the larger of the two rates: none gives 5, 1 or 2 gives 4, 3 or 4 gives 3, 6
    // gives 2, and 7 or more gives 1. The rates are not added up, since 4 and 4 give 3 while a sum
    // of 8 would give 1. Negative rates count as no loss.
    const struct {
        int32_t upMax, downMin;
        int64_t level;
    } table[] = {{0, 0, 5}, {1, 0, 4}, {0, 2, 4}, {3, 0, 3},   {4, 4, 3},   {5, 6, 2},
                 {7, 0, 1}, {8, 8, 1}, {0, 9, 1}, {100, 0, 1}, {-20, -3, 5}};
    for (const auto& row : table) {
        transport.state.nUpMaxLostRate = row.upMax;
        transport.state.nDownMinLostRate = row.downMin;
        // Read by mistake, a rate of 99 would push the level down to 1, and the rows that expect 2
        // to 5 would fail.
        transport.state.nUpAvgLostRate = 99;  // only the two count
        transport.state.nDownMaxLostRate = 99;
        EXPECT_EQ(adaptor.checkNetState(), row.level) << row.upMax << "/" << row.downMin;
    }
    // The container outlives these locals, so its pointers to them are cleared before they go out
    // of scope.
    container.m_pMultiAVMP = nullptr;
    container.m_pSessionManager = nullptr;
    container.m_wMainSessionID = 0;
}

// ---------------------------------------------------------------- events

RoomUserInfo User(uint32_t id, const char* nick, uint8_t right = 2) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick;
    u.bUserRight = right;
    return u;
}

// One row of the event table: how to fire the event at the notify interface, and what two kinds of
// receiver must log. Both strings left empty, as for OnActionResult, means silence in either mode.
struct Event {
    const char* name;
    std::function<void(IConfMainNotify&)> fire;
    std::string shown;     // what the window's receiver gets; empty: nothing
    std::string all = {};  // what a receiver of every event gets; empty: as shown
};

// Builds the table of events with their arguments. The arguments are static because the lambdas
// capture nothing and run after this function has returned; ordinary locals would be gone by then.
// The rows are built anew for each call, but the arguments are shared between calls.
std::vector<Event> Events() {
    // The id is above the signed 32-bit maximum, so it has to appear as 2147483650. Going through
    // a signed int would turn it negative.
    static RoomUserInfo bob = User(0x80000002u, "Bob");
    static RoomWndState wnd{4, 1, 0, 2, {1003, 1}};
    static std::list<RECORD_VIDEOITEMPOS> tiles = {{1002, 0, 1}, {1003, 1, 2}};
    // The lambda is called on the spot to set a few fields on top of the defaults. In the expected
    // text, audio(0,0,80,0,0,Mic,) shows the set fields among those left alone.
    static AudioParam audio = [] {
        AudioParam a;
        a.nCapVolume = 80;
        a.strLastCapDevName = "Mic";
        return a;
    }();
    static VideoParam video = [] {
        VideoParam v;
        v.nFrameRate = 15;
        v.nWidth = 352;
        v.nHeigth = 288;
        return v;
    }();
    // The device names are wide strings here and are expected as plain text in the mirrors. The
    // two lists have different lengths, so swapping capture and playback would show.
    static RemoteAudioParam remoteAudio = [] {
        RemoteAudioParam r;
        r.lsCapDevice = {L"Mic A", L"Mic B"};
        r.lsPlayDevice = {L"Speaker"};
        return r;
    }();
    static RemoteVideoParam remoteVideo = [] {
        RemoteVideoParam r;
        r.nMaxVideoWidth = 640;
        r.nMaxVideoHeight = 480;
        r.lsVideoParam.resize(1);
        r.lsVideoParam.front().szCapDevice = L"Cam";
        return r;
    }();
    static std::list<RemoteCameraParam> cameras = {RemoteCameraParam{1, L"Front", {}}};
    // The bytes at the end differ from one another, so a wrong order would be seen: the printed
    // form groups them as 0102 and 030405060708, after the three leading numbers.
    static GUID guid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    static std::string fileName = "notes.txt", link = "TCP:127.0.0.1:9";
    // Two default items are enough, because the receiver prints the id, the name and the number of
    // items: vote(77,Lunch,2).
    static CVoteInfo vote = [] {
        CVoteInfo v;
        v.m_dwVoteID = 77;
        v.m_strName = "Lunch";
        v.m_vecItem.resize(2);
        return v;
    }();
    // Two answers of different length: the pair {0, {1, 2}} is expected as 0:1+2, and {1, {0}} as
    // 1:0.
    static std::list<VoteItemResult> answers = {{0, {1, 2}}, {1, {0}}};
    static WFILELISTITEM file = [] {
        // The braces zero the whole record first, so the fields not set here hold no stray values
        // when the record is mirrored.
        WFILELISTITEM f{};
        std::wcscpy(f.FileName, L"slides.pdf");
        f.FileSize = 2048;
        return f;
    }();
    static std::list<GroupRoomInfo> groups = [] {
        GroupRoomInfo g;
        g.dwRoomID = 3;
        g.strTheme = "breakout";
        g.mapUser[1002] = {1002, 2};
        return std::list<GroupRoomInfo>{g};
    }();
    static std::list<uint32_t> groupIDs = {3, 4};
    // The two colours differ so that the halves cannot be mixed up. They are expected in decimal:
    // 0xFF8000 as 16744448 and 0x00FF00 as 65280.
    static VideoOSDParam osd{{3, 2, 0xFF8000}, {1, 2, 0x00FF00}};
    // An empty third string marks an event that the window's receiver does not get; the fourth
    // then says what a receiver of every event sees. Some rows cover odd input: text that is not
    // valid UTF-8 and a null name both arrive as nil, and a null GUID pointer arrives as the
    // all-zero GUID.
    return {
        {"OnActionResult", [](auto& n) { n.OnActionResult(5); }, "", ""},
        {"OnUserOnline", [](auto& n) { n.OnUserOnline(bob); }, "OnUserOnline(user(2147483650,Bob,2))"},
        {"OnUserEnter", [](auto& n) { n.OnUserEnter(bob); }, "OnUserEnter(user(2147483650,Bob,2))"},
        {"OnUserLeave", [](auto& n) { n.OnUserLeave(0xFFFFFFFFu); }, "OnUserLeave(4294967295)"},
        {"OnSyncOver", [](auto& n) { n.OnSyncOver(1); }, "OnSyncOver(1)"},
        {"OnUserAVInfoState", [](auto& n) { n.OnUserAVInfoState(1002); }, "OnUserAVInfoState(1002)"},
        {"OnUserAudioState", [](auto& n) { n.OnUserAudioState(1002, 0, 2); }, "OnUserAudioState(1002,0,2)"},
        {"OnUserDataState", [](auto& n) { n.OnUserDataState(1002, 1); }, "OnUserDataState(1002,1)"},
        {"OnUserVideoState", [](auto& n) { n.OnUserVideoState(1002, 2, 1); }, "OnUserVideoState(1002,2,1)"},
        {"OnUserVNCState", [](auto& n) { n.OnUserVNCState(1002, 1); }, "OnUserVNCState(1002,1)"},
        {"OnUserMediaShare", [](auto& n) { n.OnUserMediaShare(1002, 1, 2); }, "OnUserMediaShare(1002,1,2)"},
        {"OnUserAudioOutMute", [](auto& n) { n.OnUserAudioOutMute(1002, 1); }, "OnUserAudioOutMute(1002,1)"},
        {"OnUserPrivateTalkState", [](auto& n) { n.OnUserPrivateTalkState(1001, 1002, 1003, 2, 0); },
         "OnUserPrivateTalkState(1001,1002,1003,2,0)"},
        {"OnProprcessUserPrivateTalkState",
         [](auto& n) {
             // This temporary ends with the statement. The test reads the receiver's log without
             // running the loop, so the record must have been mirrored by the time the call
             // returns.
             n.OnProprcessUserPrivateTalkState(PRIVATETALKINFO{1001, 1002, 1003, 2});
         },
         "OnProprcessUserPrivateTalkState(talk(1001,1002,1003,2))"},
        {"OnUserUpdateInfo", [](auto& n) { n.OnUserUpdateInfo(bob); },
         "OnUserUpdateInfo(user(2147483650,Bob,2))"},
        {"OnUserWBMarkState", [](auto& n) { n.OnUserWBMarkState(1002, 1); }, "OnUserWBMarkState(1002,1)"},
        {"OnSetRoomMode", [](auto& n) { n.OnSetRoomMode(2); }, "OnSetRoomMode(2)"},
        {"OnSetRoomLock", [](auto& n) { n.OnSetRoomLock(1); }, "OnSetRoomLock(1)"},
        {"OnSetRoomRecord", [](auto& n) { n.OnSetRoomRecord(1); }, "OnSetRoomRecord(1)"},
        {"OnChatMsg", [](auto& n) { n.OnChatMsg(1002, 0, 0xFF, "hi \xC3\xA9", nullptr); },
         "OnChatMsg(1002,0,255,hi \xC3\xA9,nil)"},
        {"OnChatMsg invalid text", [](auto& n) { n.OnChatMsg(1002, 0, 0, "bad\xFF", nullptr); },
         "OnChatMsg(1002,0,0,nil,nil)"},
        {"OnMeetingCharNotify", [](auto& n) { n.OnMeetingCharNotify("Break", -5, 255); }, "",
         "OnMeetingCharNotify(Break,-5,color(255))"},
        {"OnWndState", [](auto& n) { n.OnWndState(wnd, tiles, 1); },
         "OnWndState(wnd(4,1,0,2,1003:1),[1002:0:1 1003:1:2],1)"},
        {"OnVNCControlState", [](auto& n) { n.OnVNCControlState(1001, 1002, 1); },
         "OnVNCControlState(1001,1002,1)"},
        {"OnAudioParamRep", [](auto& n) { n.OnAudioParamRep(1002, 1001, remoteAudio); }, "",
         "OnAudioParamRep(1002,1001,remoteaudio(capture=Mic A|Mic B,playback=Speaker))"},
        {"OnVideoParamRep", [](auto& n) { n.OnVideoParamRep(1002, 1001, remoteVideo); }, "",
         "OnVideoParamRep(1002,1001,remotevideo(640x480,cameras=Cam))"},
        {"OnSetAudioParamByRemote", [](auto& n) { n.OnSetAudioParamByRemote(audio); },
         "OnSetAudioParamByRemote(audio(0,0,80,0,0,Mic,))"},
        {"OnSetVideoParamByRemote", [](auto& n) { n.OnSetVideoParamByRemote(video); },
         "OnSetVideoParamByRemote(video(0,15,0,352x288))"},
        {"OnCameraParamRep", [](auto& n) { n.OnCameraParamRep(1002, 1001, cameras); }, "",
         "OnCameraParamRep(1002,1001,[1:Front])"},
        {"OnKnockUserNotify", [](auto& n) { n.OnKnockUserNotify(100000, "Gus", 1); },
         "OnKnockUserNotify(100000,Gus,1)"},
        {"OnKnockUserNotify without a name", [](auto& n) { n.OnKnockUserNotify(100000, nullptr, 0); },
         "OnKnockUserNotify(100000,nil,0)"},
        {"OnSendFileNotify", [](auto& n) { n.OnSendFileNotify(1002, guid, fileName, 9, 8, 7, link); }, "",
         "OnSendFileNotify(1002,{12345678-9abc-def0-0102-030405060708},notes.txt,9,8,7,TCP:127.0.0.1:9)"},
        {"OnTransDataFileStatus", [](auto& n) { n.OnTransDataFileStatus(1002, 1001, guid, 1); }, "",
         "OnTransDataFileStatus(1002,1001,{12345678-9abc-def0-0102-030405060708},1)"},
        {"OnAVMixParamRep", [](auto& n) { n.OnAVMixParamRep(AudioMixParam{}, VideoMixParam{}); }, "",
         "OnAVMixParamRep(amix(8,0),vmix(320x240))"},
        {"OnSysMsg", [](auto& n) { n.OnSysMsg(-3, "restart"); }, "OnSysMsg(-3,restart)"},
        {"OnStartQuickRollCall", [](auto& n) { n.OnStartQuickRollCall(1001, guid, 30); }, "",
         "OnStartQuickRollCall(1001,{12345678-9abc-def0-0102-030405060708},30)"},
        {"OnStopQuickRollCall", [](auto& n) { n.OnStopQuickRollCall(1001, guid); }, "",
         "OnStopQuickRollCall(1001,{12345678-9abc-def0-0102-030405060708})"},
        {"OnAckQuickRollCall", [](auto& n) { n.OnAckQuickRollCall(1002, 1001, guid); }, "",
         "OnAckQuickRollCall(1002,1001,{12345678-9abc-def0-0102-030405060708})"},
        {"OnUserRight", [](auto& n) { n.OnUserRight(1002, 3); }, "OnUserRight(1002,3)"},
        {"OnReqChairRightRet", [](auto& n) { n.OnReqChairRightRet(1, -8460); },
         "OnReqChairRightRet(1,-8460)"},
        {"OnRoomEnableChat", [](auto& n) { n.OnRoomEnableChat(0); }, "OnRoomEnableChat(0)"},
        {"OnRoomEnableP2PChat", [](auto& n) { n.OnRoomEnableP2PChat(1); }, "OnRoomEnableP2PChat(1)"},
        {"OnRoomEnablePubChat", [](auto& n) { n.OnRoomEnablePubChat(0); }, "OnRoomEnablePubChat(0)"},
        {"OnRoomEnableSendFile", [](auto& n) { n.OnRoomEnableSendFile(1); }, "OnRoomEnableSendFile(1)"},
        {"OnRoomEnableSaveWB", [](auto& n) { n.OnRoomEnableSaveWB(1); }, "OnRoomEnableSaveWB(1)"},
        {"OnRoomReservePresenterVideo", [](auto& n) { n.OnRoomReservePresenterVideo(1); },
         "OnRoomReservePresenterVideo(1)"},
        {"OnUserEnableChat", [](auto& n) { n.OnUserEnableChat(1002, 0); }, "OnUserEnableChat(1002,0)"},
        {"OnVideoPollPreNotify", [](auto& n) { n.OnVideoPollPreNotify(1001, 1002, 1, 10); },
         "OnVideoPollPreNotify(1001,1002,1,10)"},
        {"OnOSDParamNoitfy", [](auto& n) { n.OnOSDParamNoitfy(osd); }, "",
         "OnOSDParamNoitfy(osd(3,2,16744448/1,2,65280))"},
        {"OnSilentNotify", [](auto& n) { n.OnSilentNotify(); }, "OnSilentNotify()"},
        {"OnUserKicked", [](auto& n) { n.OnUserKicked(1002); }, "OnUserKicked(1002)"},
        {"OnCloseRoom", [](auto& n) { n.OnCloseRoom(-1); }, "OnCloseRoom(-1)"},
        {"OnStartVote", [](auto& n) { n.OnStartVote(1001, vote); }, "", "OnStartVote(1001,vote(77,Lunch,2))"},
        {"OnStopVote", [](auto& n) { n.OnStopVote(1001, 77); }, "OnStopVote(1001,77)"},
        {"OnCloseVote", [](auto& n) { n.OnCloseVote(1001, 77); }, "", "OnCloseVote(1001,77)"},
        {"OnBrdVoteResult", [](auto& n) { n.OnBrdVoteResult(1001, vote); }, "",
         "OnBrdVoteResult(1001,vote(77,Lunch,2))"},
        {"OnVoteResult", [](auto& n) { n.OnVoteResult(1002, 77, 0, answers); }, "",
         "OnVoteResult(1002,77,0,[0:1+2 1:0])"},
        {"OnAddFile", [](auto& n) { n.OnAddFile(&file); }, "", "OnAddFile(file(slides.pdf,2048))"},
        {"OnDelFile", [](auto& n) { n.OnDelFile(&guid); }, "",
         "OnDelFile({12345678-9abc-def0-0102-030405060708})"},
        {"OnAddDir", [](auto& n) { n.OnAddDir(&file); }, "", "OnAddDir(file(slides.pdf,2048))"},
        {"OnDelDir", [](auto& n) { n.OnDelDir(nullptr); }, "",
         "OnDelDir({00000000-0000-0000-0000-000000000000})"},
        {"OnRenameRep", [](auto& n) { n.OnRenameRep(guid, L"new name", 0); }, "",
         "OnRenameRep({12345678-9abc-def0-0102-030405060708},new name,0)"},
        {"OnMoveFileRep", [](auto& n) { n.OnMoveFileRep(guid, guid, 2); }, "",
         "OnMoveFileRep({12345678-9abc-def0-0102-030405060708},{12345678-9abc-def0-0102-030405060708},2)"},
        {"OnCreateGroupRoomMsg", [](auto& n) { n.OnCreateGroupRoomMsg(groups); }, "",
         "OnCreateGroupRoomMsg([group(3,breakout,1002)])"},
        {"OnUserGroupStateMsg", [](auto& n) { n.OnUserGroupStateMsg(1002, 2); },
         "OnUserGroupStateMsg(1002,2)"},
        {"OnUserEnterGroupRoomRep", [](auto& n) { n.OnUserEnterGroupRoomRep(1002, groups.front(), 2); }, "",
         "OnUserEnterGroupRoomRep(1002,group(3,breakout,1002),2)"},
        {"OnUserEnterMainRoomRep", [](auto& n) { n.OnUserEnterMainRoomRep(1001); },
         "OnUserEnterMainRoomRep(1001)"},
        {"OnCloseGroupRoomMsg", [](auto& n) { n.OnCloseGroupRoomMsg(groupIDs); }, "",
         "OnCloseGroupRoomMsg([3 4])"},
        {"OnSessionReconnecting", [](auto& n) { n.OnSessionReconnecting(7); }, "OnSessionReconnecting(7)"},
        {"OnSessionReconnected", [](auto& n) { n.OnSessionReconnected(7); }, "OnSessionReconnected(7)"},
        {"OnSessionClosed", [](auto& n) { n.OnSessionClosed(7); }, "OnSessionClosed(7)"},
        {"OnMainRoomUserOnline", [](auto& n) { n.OnMainRoomUserOnline(bob); },
         "OnMainRoomUserOnline(user(2147483650,Bob,2))"},
        {"OnMainRoomUserEnter", [](auto& n) { n.OnMainRoomUserEnter(bob); },
         "OnMainRoomUserEnter(user(2147483650,Bob,2))"},
        {"OnMainRoomUserLeave", [](auto& n) { n.OnMainRoomUserLeave(1002); }, "OnMainRoomUserLeave(1002)"},
        {"OnMainRoomUserAVInfoState", [](auto& n) { n.OnMainRoomUserAVInfoState(1002); },
         "OnMainRoomUserAVInfoState(1002)"},
        {"OnMainRoomUserAudioState", [](auto& n) { n.OnMainRoomUserAudioState(1002, 0, 2); }, "",
         "OnMainRoomUserAudioState(1002,0,2)"},
        {"OnMainRoomUserDataState", [](auto& n) { n.OnMainRoomUserDataState(1002, 2); }, "",
         "OnMainRoomUserDataState(1002,2)"},
        {"OnMainRoomUserVideoState", [](auto& n) { n.OnMainRoomUserVideoState(1002, 2, 1); }, "",
         "OnMainRoomUserVideoState(1002,2,1)"},
        {"OnMainRoomUserAudioOutMute", [](auto& n) { n.OnMainRoomUserAudioOutMute(1002, 1); }, "",
         "OnMainRoomUserAudioOutMute(1002,1)"},
        {"OnMainRoomUserPrivateTalkState", [](auto& n) { n.OnMainRoomUserPrivateTalkState(1, 2, 3, 2, 0); },
         "", "OnMainRoomUserPrivateTalkState(1,2,3,2,0)"},
        {"OnMainRoomUserRight", [](auto& n) { n.OnMainRoomUserRight(1002, 3); }, "",
         "OnMainRoomUserRight(1002,3)"},
        {"OnMainRoomUserEnableChat", [](auto& n) { n.OnMainRoomUserEnableChat(1002, 1); }, "",
         "OnMainRoomUserEnableChat(1002,1)"},
        {"OnMainRoomUserGroupStateMsg", [](auto& n) { n.OnMainRoomUserGroupStateMsg(1002, 2); }, "",
         "OnMainRoomUserGroupStateMsg(1002,2)"},
        {"OnMainRoomUserUpdateInfo", [](auto& n) { n.OnMainRoomUserUpdateInfo(bob); }, "",
         "OnMainRoomUserUpdateInfo(user(2147483650,Bob,2))"},
        {"OnMainRoomUserKicked", [](auto& n) { n.OnMainRoomUserKicked(1002); }, "",
         "OnMainRoomUserKicked(1002)"},
        {"OnMainRoomCloseRoom", [](auto& n) { n.OnMainRoomCloseRoom(3); }, "", "OnMainRoomCloseRoom(3)"},
        {"OnMainRoomChatMsg", [](auto& n) { n.OnMainRoomChatMsg(1002, 0, 255, "main", nullptr); }, "",
         "OnMainRoomChatMsg(1002,0,color(255),main,nil)"},
        {"OnMainRoomSysMsg", [](auto& n) { n.OnMainRoomSysMsg(2, "sys"); }, "", "OnMainRoomSysMsg(2,sys)"},
    };
}

TEST_F(Room, EveryEventReachesTheReceiverTheWindowOrEveryEventAsks) {
    for (bool all : {false, true}) {
        // Both passes get a receiver and an adaptor of their own but share the container, so the
        // second one also shows that a room can be started again after an exit.
        auto receiver = std::make_shared<RecordingMeetingRoomDelegate>();
        MeetingRoomStateAdaptor adaptor(receiver, &container);
        adaptor.setDeliversAllEvents(all);
        adaptor.startMeetingRoom();
        // The start has just replaced procedure, so this is the action of the current pass and not
        // the one destroyed at the end of the last.
        ASSERT_NE(procedure->notify, nullptr);
        IConfMainNotify& notify = *procedure->notify;
        for (const Event& e : Events()) {
            receiver->log.Clear();
            e.fire(notify);
            // The condition binds as a whole before the question mark. OnCloseVote is silent for
            // the window and has a text for every event, while OnUserRight has no second text and
            // must arrive the same way in both modes.
            const std::string expected = all && !e.all.empty() ? e.all : e.shown;
            EXPECT_EQ(receiver->log.Calls(), expected.empty() ? Calls{} : Calls{expected})
                << e.name << (all ? " (every event)" : "");
        }
        // The room is left before the adaptor goes out of scope. If it went on running, the start
        // in the next pass would do nothing and the new receiver's adaptor would have no new
        // action.
        adaptor.exitMeetingRoom();
        rl::runUntilIdle();
    }
}

TEST_F(Room, AListOfUsersArrivesOneUserAtATime) {
    MeetingRoomStateAdaptor adaptor(ui, &container);
    adaptor.setDeliversAllEvents(1);
    adaptor.startMeetingRoom();
    std::vector<RoomUserInfo> users = {User(1001, "Ann"), User(1002, "Bob"), User(1003, "Carol")};
    // The core may report several users in one call. The adaptor passes them on as single messages
    // in the order of the list, so the window needs no list form of this event.
    procedure->notify->OnUserEnter(users);
    EXPECT_EQ(ui->log.Calls(), (Calls{"OnUserEnter(user(1001,Ann,2))", "OnUserEnter(user(1002,Bob,2))",
                                      "OnUserEnter(user(1003,Carol,2))"}));
    ui->log.Clear();
    std::vector<RoomUserInfo> none;
    // An empty list produces no message, not one with an empty user.
    procedure->notify->OnUserEnter(none);
    EXPECT_TRUE(ui->log.Calls().empty());
    // Each message has mirrors of its own.
    ASSERT_EQ(ui->receivedUsers.size(), 3u);
    // The receiver still holds all three mirrors, so different addresses really mean different
    // objects. Sharing one would let a later user overwrite an earlier one that the window has
    // kept; the same goes for the nested vclMgr.
    EXPECT_NE(ui->receivedUsers[0], ui->receivedUsers[1]);
    EXPECT_NE(ui->receivedUsers[0]->vclMgr, ui->receivedUsers[1]->vclMgr);
}

TEST_F(Room, TheStatesOwnSlotsDeliverNothing) {
    MeetingRoomStateAdaptor adaptor(ui, &container);
    adaptor.setDeliversAllEvents(1);
    adaptor.startMeetingRoom();
    rl::runUntilIdle();  // didStartMain
    // These three are steps of the state machine and not news for the window. They are called
    // directly and stay silent even though the receiver asked for every event.
    adaptor.notify()->didExecuteSwitchMain();
    adaptor.notify()->didSwitchToGroup();
    adaptor.notify()->didExitRoom();
    EXPECT_TRUE(ui->log.Calls().empty());
    // This event goes through the same notify object and does arrive, which shows that the silence
    // above is not caused by a broken connection. The bool is delivered as 1 and the negative
    // number is kept.
    adaptor.notify()->OnSetWaterMark(true, -4);
    EXPECT_EQ(ui->log.Calls(), Calls{"OnSetWaterMark(1,-4)"});
}

TEST_F(Room, AReceiverThatIsGoneHearsNothingAndAResetAdaptorDoesNothing) {
    int events = 0;
    // The count lives outside the receiver, because it is read after the receiver has been
    // destroyed. The base class supplies the other events, so a single override is enough.
    class Counting : public NoOpMeetingRoomStateDelegate {
    public:
        explicit Counting(int& n) : m_n(n) {}
        void OnChatMsg(uint64_t, uint64_t, uint64_t, const QVText&,
                       const std::shared_ptr<QVFontObj>&) override {
            ++m_n;
        }

    private:
        int& m_n;
    };
    auto receiver = std::make_shared<Counting>(events);
    MeetingRoomStateAdaptor adaptor(receiver, &container);
    adaptor.startMeetingRoom();
    // The pointer leads to the adaptor's notify object and not to the receiver, so it stays valid
    // after the receiver has gone.
    IConfMainNotify* notify = procedure->notify;
    notify->OnChatMsg(1, 0, 0, "one", nullptr);
    EXPECT_EQ(events, 1);
    // The next message is already queued on the run loop when the window
    // goes.
    rl::post([notify] { notify->OnChatMsg(1, 0, 0, "two", nullptr); });
    // This drops the test's reference, the only one it holds. The count can stay at 1 only if the
    // adaptor does not keep the receiver alive; an owning reference there would let "two" be
    // counted.
    receiver.reset();
    rl::runUntilIdle();
    EXPECT_EQ(events, 1);

    // The reset makes the adaptor forget the state, but the room goes on running. Requests are
    // dropped as they are before a start.
    adaptor.resetMeetingRoom();
    adaptor.RoomLock(1);
    // The log still holds the entry from the start of the room. Requests() filters it out, so an
    // empty result means that the lock was not sent.
    EXPECT_TRUE(Requests().empty());
    // Binding again finds the state, and with it the room that runs.
    adaptor.setUICallback(ui);
    adaptor.RoomLock(1);
    EXPECT_EQ(Requests(), Calls{"RoomLock(1)"});
}

TEST_F(Room, AnAdaptorThatGoesWhileInTheRoomTakesItsCallbackBack) {
    // Held by pointer so that the test can choose the moment at which each adaptor is destroyed.
    auto adaptor = std::make_unique<MeetingRoomStateAdaptor>(ui, &container);
    adaptor->startMeetingRoom();
    // The state object is fetched from the controller because it keeps a callback of its own
    // beside the one in the running action. Both have to follow the change of adaptor.
    auto* state =
        dynamic_cast<MainRoomConfState*>(container.m_pStateController->getStateObj(ConfState_MainRoom));
    ASSERT_EQ(procedure->notify, static_cast<IConfMainNotify*>(adaptor->notify()));
    // The window sets up its actions again: a new adaptor first, then the old one goes.
    adaptor->resetMeetingRoom();
    auto replacement = std::make_unique<MeetingRoomStateAdaptor>(ui, &container);
    // By now the new adaptor has put its notify object in place. The old one may withdraw the
    // callback only while it is still its own; clearing it regardless would cut the new adaptor
    // off from the room.
    adaptor.reset();
    EXPECT_EQ(state->GetCallBack(), replacement->notify());
    EXPECT_EQ(procedure->notify, static_cast<IConfMainNotify*>(replacement->notify()));
    // Forgotten state or not, an adaptor that goes leaves nothing behind.
    replacement->resetMeetingRoom();
    // This time no successor has taken over, so the callback must be cleared in the state and in
    // the action, although the adaptor had been reset before. The room is still running, and a
    // pointer left in either place would lead the next event into a destroyed object.
    replacement.reset();
    EXPECT_EQ(state->GetCallBack(), nullptr);
    EXPECT_EQ(procedure->notify, nullptr);
}

}  // namespace
