// The room's users as the room server announces them: the user manager and
// each user's video channels after joins, leaves and re-announcements, the
// playback sources of the audio device, user states, kicks and private talk.
#include <gtest/gtest.h>

#include <functional>

#include "meetingcore/inroom/tests/InRoomTestSupport.h"

using namespace inroomtest;

namespace {

// These tests send the room server's user messages to a client in a room and check that three
// things stay in step: the stored user records, the playback sources of the audio device and the
// calls made to the user interface. A user's audioChannel.dwSourceID ties the record to its
// source, so joins, state changes, private talks and leaves must change both together. Logged()
// hands out the calls in order and empties the log, which is why a test can check one message
// after another. The fixture enters an empty room and answers with an empty list first, so that
// users listed later count as arrivals.
class RoomUsers : public InRoomFixture {
public:
    void SetUp() override {
        InRoomFixture::SetUp();
        Enter();
        // The server answers the entry with the room's users; an empty
        // room here, so that each test's users arrive later.
        Serve(cmd(6602, ""));
        ForgetSoFar();
    }
    // Public because the checks in the state table reach it through a RoomUsers reference, which a
    // derived test class may not do with a protected member.
    RecordingAudioDevice& Audio() { return *context->audio; }
};

std::string video(int id, const std::string& name, int state) {
    return "<Video>" + f("ID", std::to_string(id)) + f("Name", name) + f("State", std::to_string(state)) +
           "</Video>";
}

// A 6609 state message for audio channel 0 of one user; in these tests state 2 is the one that is
// heard.
std::string audioState(uint32_t id, int state) {
    return cmd(6609, f("UserID", std::to_string(id)) + "<Audio>" + f("ID", "0") +
                         f("State", std::to_string(state)) + "</Audio>");
}

}  // namespace

// The list that answers the entry is the room as it stood: the client is
// in sync after its users, and lists that come later are arrivals. An
// offline users' list in between is not that list.
TEST_F(InRoomFixture, TheFirstListAfterEntryBringsTheRoomInSync) {
    // This test uses the base fixture because RoomUsers has already used up the first list in its
    // SetUp.
    Enter();
    ForgetSoFar();
    Serve(cmd(6603, user(9, f("UserType", "1"), 0)));
    EXPECT_EQ(Logged(), Calls({"OnUserEnter(rec)"}));
    // OnSyncOver comes once, after both users of the list; the list for user 10 below no longer
    // brings it.
    Serve(cmd(6602, user(7, "", 0) + user(8, "", 0)));
    EXPECT_EQ(Logged(), Calls({"OnUserEnter(rec)", "OnUserEnter(rec)", "OnSyncOver(1)"}));
    Serve(cmd(6602, user(10, "", 0)));
    EXPECT_EQ(Logged(), Calls({"OnUserEnter(rec)"}));
}

TEST_F(RoomUsers, JoinLeaveAndReannouncementKeepTheListsInStep) {
    Serve(cmd(6602, user(7, video(0, "cam0", 2) + video(1, "cam1", 0), 2) + user(8, f("UserType", "1"), 0)));
    // The second number of StartRecvMedia is the playback source. The first one handed out is 100,
    // which has nothing to do with the local user's id 100. User 8 has audio state 0 and gets no
    // source.
    EXPECT_EQ(Logged(), Calls({"StartRecvMedia(7,100)", "OnUserEnter(rec)", "OnUserEnter(rec)"}));
    RoomUserInfo seven = Stored(7);
    EXPECT_EQ(seven.audioChannel.dwSourceID, 100u);
    EXPECT_EQ(seven.audioChannel.bState, 2);
    EXPECT_EQ(seven.vclMgr.GetChannelCount(), 2u);
    EXPECT_EQ(seven.vclMgr.GetChannelState(0), 2);
    EXPECT_EQ(seven.strNickName, "U7");

    // The user interface receives channel 0; a re-announcement keeps that
    // and the user's playback source, and takes the server's new values.
    seven.vclMgr.GetChannelMap()[0].bRecvVideo = 1;
    context->users.ModifyUser(7, seven);
    Serve(cmd(6602, "<User>" + f("UserID", "7") + f("Right", "2") + f("UserLevel", "0") + f("Name", "u7") +
                        f("DisplayName", "Seven/Two") + f("DataState", "0") + f("VNCState", "0") +
                        f("UserNodeID", "un") + video(0, "cam0", 2) + "<Audio>" + f("ID", "0") +
                        f("Name", "mic") + f("State", "2") + "</Audio></User>"));
    // A user already in the list is reported as online, not as entering, and since the audio goes
    // on, reception is neither stopped nor started.
    EXPECT_EQ(Logged(), Calls({"OnUserOnline(rec)"}));
    seven = Stored(7);
    EXPECT_EQ(seven.audioChannel.dwSourceID, 100u);
    EXPECT_EQ(seven.bUserRight, 2);
    // A slash in a display name is stored as a space.
    EXPECT_EQ(seven.strNickName, "Seven Two");
    // The announced channels replace the old set: cam1 is missing from the new list and is
    // dropped, while channel 0 keeps its reception flag.
    EXPECT_EQ(seven.vclMgr.GetChannelCount(), 1u);
    EXPECT_TRUE(seven.vclMgr.IsRecvVideo(0));

    // 6608: a new channel is added, not received yet; an announced audio
    // channel replaces the old one but keeps the source and the state.
    Serve(cmd(6608, f("UserID", "7") + "<Audio>" + f("Operation", "1") + f("ID", "0") + f("Name", "headset") +
                        "</Audio><Video>" + f("Operation", "1") + f("ID", "2") + f("Name", "cam2") +
                        "</Video><Video>" + f("Operation", "2") + f("ID", "0") + f("Name", "cam0b") +
                        "</Video><Video>" + f("Operation", "3") + f("ID", "5") + f("Name", "odd") +
                        "</Video>"));
    // One event covers the whole message, however many channels it changes.
    EXPECT_EQ(Logged(), Calls({"OnUserAVInfoState(7)"}));
    seven = Stored(7);
    EXPECT_EQ(seven.audioChannel.strName, "headset");
    EXPECT_EQ(seven.audioChannel.dwSourceID, 100u);
    EXPECT_EQ(seven.audioChannel.bState, 2);
    // Operation 1 added channel 2 and operation 2 renamed channel 0. Operation 3 for channel 5,
    // which the user lacks, creates nothing, so channels 0 and 2 remain.
    EXPECT_EQ(seven.vclMgr.GetChannelCount(), 2u);
    VideoChannel channel;
    ASSERT_TRUE(seven.vclMgr.GetChannel(2, channel));
    EXPECT_EQ(channel.strName, "cam2");
    EXPECT_EQ(channel.bRecvVideo, 0);
    ASSERT_TRUE(seven.vclMgr.GetChannel(0, channel));
    EXPECT_EQ(channel.strName, "cam0b");

    // 6608 for someone unknown changes nothing.
    Serve(cmd(6608, f("UserID", "55") + "<Audio>" + f("Operation", "1") + f("Name", "m") + "</Audio>"));
    EXPECT_EQ(Logged(), Calls());
    EXPECT_FALSE(Known(55));

    // Leaving: the source goes before the user interface hears of it; a
    // user of type 1 stays listed, offline.
    Serve(cmd(6605, f("UserID", "7")));
    Serve(cmd(6605, f("UserID", "8")));
    Serve(cmd(6605, f("UserID", "9")));
    // User 9 was never announced, yet the leave is still passed on to the user interface.
    EXPECT_EQ(Logged(), Calls({"StopRecvMedia(7)", "OnUserLeave(7)", "OnUserLeave(8)", "OnUserLeave(9)"}));
    EXPECT_FALSE(Known(7));
    ASSERT_TRUE(Known(8));
    EXPECT_EQ(Stored(8).bUserState, 1);
    // The two left are the local user and user 8, who is offline.
    EXPECT_EQ(context->users.GetUserCount(), 2u);
}

TEST_F(RoomUsers, PlaybackSourcesBalanceOverJoinsReannouncementsAndLeaves) {
    // Three rounds, so that a source left over from one round would upset the counts of the next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Serve(cmd(6602, user(7, "", 2) + user(8, "", 2) + user(9, "", 0)));
        Serve(cmd(6602, user(7, "", 2) + user(8, "", 2)));
        // This entry comes in an offline list and has no Audio element; the 6602 list after it
        // announces user 7 with audio again.
        Serve(cmd(6603, "<User>" + f("UserID", "7") + f("Right", "1") + f("UserLevel", "0") +
                            f("Name", "u7") + f("DisplayName", "U7") + f("UserNodeID", "un") + "</User>"));
        Serve(cmd(6602, user(7, "", 2)));
        Serve(cmd(6608, f("UserID", "7") + "<Audio>" + f("Operation", "1") + f("Name", "m2") + "</Audio>"));
        Serve(audioState(8, 0));
        Serve(audioState(8, 2));
        // Repeating state 2 must not add a second source for a user who already has one.
        Serve(audioState(8, 2));
        Serve(audioState(9, 2));
        EXPECT_EQ(Audio().live.size(), 3u) << "one source per heard user";
        Serve(cmd(6609, f("UserID", "9") + f("GroupState", "2")));
        EXPECT_EQ(Audio().live.size(), 2u) << "a user in a group room is not heard here";
        // From here all three leave. User 9 has already lost the source through the group state,
        // so that leave has nothing more to remove.
        Serve(cmd(6605, f("UserID", "7")));
        Serve(cmd(6605, f("UserID", "8")));
        Serve(cmd(6605, f("UserID", "9")));
        EXPECT_TRUE(Audio().live.empty());
    }
    EXPECT_EQ(Audio().adds, Audio().removes);
    // Counts removals of sources the device does not hold, which equal totals of adds and removes
    // alone would not reveal.
    EXPECT_EQ(Audio().unknownRemoves, 0);
    // Without this the balance would also hold if no source had ever been added.
    EXPECT_GT(Audio().adds, 0);
}

TEST_F(RoomUsers, AReannouncementWithoutAudioGivesTheSourceBack) {
    Serve(cmd(6602, user(7, "", 2)));
    ASSERT_EQ(Audio().live.size(), 1u);
    Serve(cmd(6602, user(7, "", 0)));
    EXPECT_TRUE(Audio().live.empty());
    // The id goes back to 0 together with the source, so the record does not point to a source
    // that is gone.
    EXPECT_EQ(Stored(7).audioChannel.dwSourceID, 0u);
}

TEST_F(RoomUsers, TheLocalUserListedByTheServerKeepsItsDevices) {
    // Gives the local record what only this client knows: its capture devices, a camera channel
    // and the watermark flag.
    RoomUserInfo me = Stored(kLocal);
    me.audioChannel.bHasAudio = 1;
    me.audioChannel.nCapDevIndex = 1;
    me.audioChannel.nOperation = 1;
    VideoChannel cam;
    cam.bID = 0;
    cam.bHasVideo = 1;
    cam.nCapDevIndex = 1;
    cam.strName = "Cam 1";
    me.vclMgr.AddChannel(cam);
    me.bEnableWaterMark = 1;
    context->users.ModifyUser(kLocal, me);

    // The list names no video channel and gives audio state 2, which for another user would drop
    // the channels and start reception.
    Serve(cmd(6602, user(kLocal, f("Right", "3"), 2)));
    EXPECT_EQ(Logged(), Calls({"OnUserOnline(rec)"})) << "the local user's own audio is never received";
    me = Stored(kLocal);
    EXPECT_EQ(me.audioChannel.bHasAudio, 1);
    EXPECT_EQ(me.audioChannel.nCapDevIndex, 1);
    // Unlike user 7's missing cam1 in the test above, the local camera survives a list that does
    // not mention it.
    ASSERT_EQ(me.vclMgr.GetChannelCount(), 1u);
    EXPECT_TRUE(me.vclMgr.GetChannel(0, cam));
    EXPECT_EQ(cam.bHasVideo, 1);
    EXPECT_EQ(cam.nCapDevIndex, 1);
    EXPECT_EQ(me.bEnableWaterMark, 1);
    EXPECT_EQ(me.strNickName, "U100") << "the server's fields are taken";
    EXPECT_TRUE(Audio().live.empty());
}

TEST_F(RoomUsers, UserStatesAreStoredAndShown) {
    Serve(cmd(6602, user(7, video(0, "cam0", 0) + video(1, "cam1", 0))));
    ForgetSoFar();
    struct StateCase {
        const char* name;
        std::string body;
        Calls calls;
        // Left empty where the calls say enough; running an empty std::function would throw, hence
        // the test before the call in the loop.
        std::function<void(RoomUsers&)> check;
    };
    // The cases run in order on one room and build on each other: the personal data case expects
    // the right 3 that an earlier case gave user 7. Changes to the local user's data state or
    // right also update the whiteboard access, but the mark state does not.
    const std::vector<StateCase> cases = {
        {"data state",
         f("UserID", "7") + f("DataState", "2"),
         {"OnUserDataState(7,2)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(7).bDataState, 2); }},
        {"the local user's data state",
         f("UserID", "100") + f("DataState", "2"),
         {"UpdateWBAccessMode()", "OnUserDataState(100,2)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(100).bDataState, 2); }},
        {"mark state of the presenter changes no access",
         f("UserID", "100") + f("WBMarkState", "1"),
         {"OnUserWBMarkState(100,1)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(100).bWBMarkState, 1); }},
        {"video states, one event per channel",
         f("UserID", "7") + "<Video>" + f("ID", "1") + f("State", "2") + "</Video><Video>" + f("ID", "4") +
             f("State", "2") + "</Video>",
         {"OnUserVideoState(7,2,1)", "OnUserVideoState(7,2,4)"},
         [](RoomUsers& t) {
             // Channel 4 is not one of user 7's two channels. Its event is still shown, but only
             // channel 1 changes in the record.
             RoomUserInfo u = t.Stored(7);
             EXPECT_EQ(u.vclMgr.GetChannelState(1), 2);
             EXPECT_EQ(u.vclMgr.GetChannelState(0), 0);
             EXPECT_EQ(u.vclMgr.GetChannelCount(), 2u) << "a channel the user lacks is not made";
         }},
        {"desktop sharing",
         f("UserID", "7") + f("VNCState", "1"),
         {"OnUserVNCState(7,1)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(7).bVNCState, 1); }},
        {"media share",
         f("UserID", "7") + f("AudioShareID", "1") + f("VideoShareID", "2"),
         {"OnUserMediaShare(7,1,2)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(7).bVideoShareID, 2); }},
        {"another user's playback mute",
         f("UserID", "7") + f("AudioOutMute", "1"),
         {"OnUserAudioOutMute(7,1)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Audio().softMute, -1); }},
        {"the local playback mute",
         f("UserID", "100") + f("AudioOutMute", "1"),
         {"OnUserAudioOutMute(100,1)"},
         [](RoomUsers& t) {
             // Only the local user's mute reaches the audio device. The case before this one
             // expects softMute still at -1, so it has to run first.
             EXPECT_EQ(t.Audio().softMute, 1);
             EXPECT_EQ(t.Stored(100).bAudioOutMute, 1);
         }},
        {"right",
         f("UserID", "7") + f("Right", "3"),
         {"OnUserRight(7,3)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(7).bUserRight, 3); }},
        {"the local right",
         f("UserID", "100") + f("Right", "3"),
         {"UpdateWBAccessMode()", "OnUserRight(100,3)"},
         {}},
        {"chat barred",
         f("UserID", "7") + f("EnableChat", "0"),
         {"OnUserEnableChat(7,0)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(7).bEnableChat, 0); }},
        {"personal data: five fields only",
         f("UserID", "7") + "<Info>" + f("Sex", "1") + f("DisplayName", "Sev/en") + f("Tel", "1") +
             f("Mobile", "2") + f("EMail", "e@x") + "</Info>",
         {"OnUserUpdateInfo(rec)"},
         [](RoomUsers& t) {
             // Sex, display name, telephone, mobile and e-mail come from the message; the login
             // name and the right stay as they were.
             RoomUserInfo u = t.Stored(7);
             EXPECT_EQ(u.strNickName, "Sev en");
             EXPECT_EQ(u.strEMail, "e@x");
             EXPECT_EQ(u.bSex, 1);
             EXPECT_EQ(u.strUserName, "u7");
             EXPECT_EQ(u.bUserRight, 3) << "earlier right kept";
         }},
        {"unknown user: nothing", f("UserID", "55") + f("DataState", "2") + f("Right", "3"), {}, {}},
        {"unknown user's group state is still shown",
         f("UserID", "55") + f("GroupState", "2"),
         {"OnUserGroupStateMsg(55,2)"},
         {}},
        {"group state",
         f("UserID", "7") + f("GroupState", "2"),
         {"OnUserGroupStateMsg(7,2)"},
         [](RoomUsers& t) { EXPECT_EQ(t.Stored(7).bGroupState, 2); }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(cmd(6609, c.body));
        EXPECT_EQ(Logged(), c.calls);
        if (c.check) c.check(*this);
    }
}

TEST_F(RoomUsers, AKickClosesTheSessionsOnlyForTheLocalUser) {
    WBASE_NOTIFY n = context->sessionNotify;
    // A second session beside the room's, so that a kick of the local user has two to close.
    context->loginSession =
        context->sessions.CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &n);
    // The ids are kept here because the kick sets both members to 0 before the log is compared.
    const uint16_t room = context->mainSession;
    const uint16_t front = context->loginSession;
    Serve(cmd(6602, user(7, "", 2)));
    ForgetSoFar();

    // KickID names the user who is removed; the UserID 3 appears in none of the expected calls.
    Serve(cmd(6606, f("KickID", "55") + f("UserID", "3")));
    EXPECT_EQ(Logged(), Calls()) << "an unknown user's kick does nothing";

    Serve(cmd(6606, f("KickID", "7") + f("UserID", "3")));
    EXPECT_EQ(Logged(), Calls({"StopRecvMedia(7)", "OnUserLeave(7)"}))
        << "another user's kick is that user leaving";
    EXPECT_FALSE(Known(7));
    EXPECT_TRUE(context->sessions.Closed().empty());

    Serve(cmd(6606, f("KickID", "100") + f("UserID", "3")));
    // Both sessions are closed, the room's first, before the user interface hears of the kick.
    EXPECT_EQ(Logged(), Calls({"CloseSession(" + std::to_string(room) + ")",
                               "CloseSession(" + std::to_string(front) + ")", "OnUserKicked(100)"}));
    EXPECT_EQ(context->mainSession, 0);
    EXPECT_EQ(context->loginSession, 0);
    EXPECT_TRUE(Written().empty()) << "nothing is written on a kick";
}

TEST_F(RoomUsers, AudioStatesStartAndStopReceptionOutsideAPrivateTalk) {
    Serve(cmd(6602, user(7, "", 0) + user(8, "", 0)));
    ForgetSoFar();
    Serve(audioState(7, 2));
    Serve(audioState(7, 1));
    Serve(audioState(55, 2));
    // Reception changes before the state is shown. State 1 stops it just as 0 would, and user 55,
    // who is not in the room, causes no call at all.
    EXPECT_EQ(Logged(), Calls({"StartRecvMedia(7,100)", "OnUserAudioState(7,0,2)", "StopRecvMedia(7)",
                               "OnUserAudioState(7,0,1)"}));
    // The local user talks privately: nothing starts or stops.
    RoomUserInfo me = Stored(kLocal);
    // Sets the talk state straight in the record, so that no private talk handling runs and the
    // log stays empty.
    me.bPrivateTalkState = 2;
    context->users.ModifyUser(kLocal, me);
    Serve(audioState(8, 2));
    // The new state is still shown and stored; only the reception is held back.
    EXPECT_EQ(Logged(), Calls({"OnUserAudioState(8,0,2)"}));
    EXPECT_EQ(Stored(8).audioChannel.bState, 2);
    EXPECT_TRUE(Audio().live.empty());
}

TEST_F(RoomUsers, PrivateTalkChangesApplyOneAtATimeInArrivalOrder) {
    // Users 7 and 8 take sources 100 and 101 here, so the numbers expected below start at 102.
    Serve(cmd(6602, user(7, "", 2) + user(8, "", 2)));
    ForgetSoFar();
    // The second change comes from inside the handling of the first.
    struct ReentrantNotify : qvtest::RecordingConfMainNotify {
        using RecordingConfMainNotify::RecordingConfMainNotify;
        std::function<void()> onFirst;
        void OnUserPrivateTalkState(uint32_t opt, uint32_t user, uint32_t dst, uint8_t now,
                                    uint8_t old) override {
            // Records the call first, so that the log shows the first change as finished before
            // the nested one begins.
            RecordingConfMainNotify::OnUserPrivateTalkState(opt, user, dst, now, old);
            // The exchange empties onFirst before calling it; otherwise the nested change would
            // notify this object and start yet another one.
            if (onFirst) std::exchange(onFirst, nullptr)();
        }
    } reentrant(&log);
    reentrant.onFirst = [&] { action->OnUserPrivateTalkState(100, 100, 7, 0); };
    action->SetNotify(&reentrant);
    action->OnUserPrivateTalkState(100, 100, 7, 2);
    // The second change finds the finished result of the first: its old state is 2, the first
    // one's new state. When the talk ends, only user 7 is stopped, since user 8 had no source by
    // then. Each start takes a fresh source number, so 102 is followed by 103 and 104.
    EXPECT_EQ(Logged(),
              Calls({"OnProprcessUserPrivateTalkState(100,100,7,2)",
                     // the local talk starts: only the partner is heard
                     "StopRecvMedia(7)", "StopRecvMedia(8)", "StartRecvMedia(7,102)",
                     "OnUserPrivateTalkState(100,100,7,2,0)", "OnProprcessUserPrivateTalkState(100,100,7,0)",
                     // and ends: everyone with audio again
                     "StopRecvMedia(7)", "StartRecvMedia(7,103)", "StartRecvMedia(8,104)",
                     "OnUserPrivateTalkState(100,100,7,0,2)"}));
    EXPECT_EQ(Audio().live.size(), 2u);
    EXPECT_EQ(Stored(kLocal).bPrivateTalkState, 0);
    // The local notify object dies with this test, so the action must point back to the fixture's
    // before that.
    action->SetNotify(&notify);
}

TEST_F(RoomUsers, APrivateTalkRequestMarksThePartnerToo) {
    Serve(cmd(6602, user(7) + user(8)));
    ForgetSoFar();
    // The local user asks user 7 for a talk. Both records get state 1, and user 7's record names
    // the local user as partner.
    Serve(cmd(6609, f("UserID", "100") + "<PrivateTalk>" + f("OptUserID", "100") + f("DstUserID", "7") +
                        f("State", "1") + "</PrivateTalk>"));
    // User 9 is not in the room, so only user 8's record is marked, with 9 as partner.
    Serve(cmd(6609, f("UserID", "8") + "<PrivateTalk>" + f("OptUserID", "3") + f("DstUserID", "9") +
                        f("State", "2") + "</PrivateTalk>"));
    Serve(cmd(6609, f("UserID", "55") + "<PrivateTalk>" + f("OptUserID", "3") + f("DstUserID", "9") +
                        f("State", "2") + "</PrivateTalk>"));
    // For the unknown user 55 only the first of the two calls is made. The last number of the
    // second call is the old state, 0 in both cases.
    EXPECT_EQ(Logged(),
              Calls({"OnProprcessUserPrivateTalkState(100,100,7,1)", "OnUserPrivateTalkState(100,100,7,1,0)",
                     "OnProprcessUserPrivateTalkState(3,8,9,2)", "OnUserPrivateTalkState(3,8,9,2,0)",
                     "OnProprcessUserPrivateTalkState(3,55,9,2)"}));
    EXPECT_EQ(Stored(7).bPrivateTalkState, 1);
    EXPECT_EQ(Stored(7).dwPrivateTalkDstUserID, kLocal);
    EXPECT_EQ(Stored(8).bPrivateTalkState, 2);
    EXPECT_EQ(Stored(8).dwPrivateTalkDstUserID, 9u);
}

namespace {
// Modes 2 and 3 never receive other users' audio by themselves.
class ListeningMode2 : public RoomUsers {
protected:
    void SetUp() override {
        // Set before the base SetUp, which enters the room, so that the entry already runs in mode
        // 2.
        clientMode = 2;
        RoomUsers::SetUp();
    }
};
}  // namespace

TEST_F(ListeningMode2, NoAudioIsReceivedAutomatically) {
    Serve(cmd(6602, user(7, "", 2)));
    Serve(audioState(7, 2));
    // Even a private talk of the local user with user 7 starts no reception in this mode.
    action->OnUserPrivateTalkState(100, 100, 7, 2);
    EXPECT_TRUE(Audio().live.empty());
    // An empty live set would also allow a source that was added and removed again; this rules it
    // out.
    EXPECT_EQ(Audio().adds, 0);
}

TEST_F(RoomUsers, WithoutAMediaTransportNothingIsReceived) {
    context->mediaTransport = false;
    Serve(cmd(6602, user(7, "", 2)));
    Serve(cmd(6605, f("UserID", "7")));
    // User 7 has audio state 2, but without the transport no reception is started or stopped.
    // Entering and leaving are still reported.
    EXPECT_EQ(Logged(), Calls({"OnUserEnter(rec)", "OnUserLeave(7)"}));
}
