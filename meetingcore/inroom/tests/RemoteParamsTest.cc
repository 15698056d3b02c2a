// Settings that other participants ask for or set: replies to parameter
// requests, and relayed changes of this client's audio and video, which are
// taken only from a chair or the server and only within valid ranges.
#include <gtest/gtest.h>

#include "meetingcore/inroom/RoomParamRules.h"
#include "meetingcore/inroom/tests/InRoomTestSupport.h"
#include "meetingcore/protocol/tests/ProtocolSamples.h"

using namespace inroomtest;

namespace {

// These tests play the room server to a client that has entered a room, and look at what the
// client does with settings relayed from others. A relayed command goes in through Serve with its
// sender, its target and an inner command number. The effects are then read as logged calls, as
// stored configuration or as written replies. The fixture lists user 7 as chair and user 8 as
// attendee, so the sender alone decides who may change audio and video. The RoomParamRules tests
// at the end need no room and call the limit, size and login rules directly.
class RemoteParams : public InRoomFixture {
protected:
    void SetUp() override {
        InRoomFixture::SetUp();
        Enter();
        // 7 is a chair, 8 an attendee.
        Serve(cmd(6602, user(7, f("Right", "3")) + user(8)));
        // Stored gives a copy here, so the changed right counts only once ModifyUser has written
        // it back.
        RoomUserInfo chair = Stored(7);
        chair.bUserRight = 3;
        context->users.ModifyUser(7, chair);
        // Drops the calls that entering and the user list caused, so that a test's first Logged()
        // holds only its own.
        ForgetSoFar();
    }
};

// Builds the fields of a 6705 video change, with the bit rate in bit/s. EnableQos is left out
// because each caller appends its own value.
std::string videoFields(int width, int height, int fps, int bitrate) {
    return f("VideoEncoder", "3") + f("EncoderMode", "2") + f("FrameRate", std::to_string(fps)) +
           f("VBRQuality", "70") + f("Bitrate", std::to_string(bitrate)) + f("KeyFrameInterval", "20") +
           f("CapDevId", "0") + f("Width", std::to_string(width)) + f("Height", std::to_string(height));
}

}  // namespace

TEST_F(RemoteParams, AudioAndVideoChangesFromAnAttendeeAreIgnored) {
    Serve(relay(8, 100, 6735, qvtest::kSampleAudioFields));
    Serve(relay(8, 100, 6705, videoFields(640, 480, 15, 300000) + f("EnableQos", "1")));
    // User 55 is not in the room at all; an unknown sender is treated like an attendee.
    Serve(relay(55, 100, 6735, qvtest::kSampleAudioFields));
    EXPECT_EQ(Logged(), Calls());
    NetworkParam net;
    context->config.ReadNetParam(net);
    EXPECT_EQ(net.bEnableQos, 0) << "the QoS setting stays";
}

TEST_F(RemoteParams, AChairsAudioChangeIsClampedAndApplied) {
    // Volume 250 comes out as 100 and volume -4 as 0 in the logged call.
    Serve(relay(7, 100, 6735,
                f("CapVolume", "250") + f("PlayVolume", "-4") + f("EncoderID", "99") + f("CapDevId", "-2") +
                    f("AutoAdjust", "7")));
    AudioParam stored;
    context->config.ReadAudioParam(stored);
    // The encoder is compared with the stored one, so the test fixes no replacement for 99, only
    // that the applied and the stored value agree.
    EXPECT_EQ(Logged(), Calls({"ApplyAudioParam(100,0," + std::to_string(stored.nEncoderID) + ")",
                               "OnSetAudioParamByRemote(rec)"}));
}

// The width picks the format and the requested height plays no part: 800x600 gives 640x480, while
// 320x240 grows to 352x288, the smallest format.
TEST_F(RemoteParams, VideoChangesAreSnappedAndClampedToTheRoom) {
    struct VideoCase {
        const char* name;
        // Source 0 is no listed user; its change is accepted as the server's.
        uint32_t source;
        std::string fields;
        std::string applied;  // width, height, frame rate, bit rate
    };
    // The configuration limits: 1280x720, 25 frames/s, 512 kbit/s.
    const std::vector<VideoCase> cases = {
        {"800 wide becomes 640x480", 7, videoFields(800, 600, 15, 300000), "640,480,15,300000"},
        {"narrow becomes 352x288", 7, videoFields(320, 240, 10, 200000), "352,288,10,200000"},
        {"wide within the limit", 0, videoFields(1920, 1080, 25, 512000), "1280,720,25,512000"},
        {"frame rate and bit rate over the limits", 7, videoFields(640, 480, 120, 90000000),
         "640,480,25,512000"},
        {"zero or negative values", 7, videoFields(-5, 0, 0, -1), "352,288,1,16000"},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // EnableQos 0 equals the stored setting, so no ApplyNetParam call is expected in the log.
        Serve(relay(c.source, 100, 6705, c.fields + f("EnableQos", "0")));
        EXPECT_EQ(Logged(), Calls({"ApplyVideoParam(" + c.applied + ")", "OnSetVideoParamByRemote(rec)"}));
    }
}

TEST_F(RemoteParams, AChairCanTurnQosOn) {
    Serve(relay(7, 100, 6705, videoFields(640, 480, 15, 300000) + f("EnableQos", "1")));
    // The network setting is applied before the video, and the user interface hears of the change
    // last.
    EXPECT_EQ(Logged(), Calls({"ApplyNetParam(1)", "ApplyVideoParam(640,480,15,300000)",
                               "OnSetVideoParamByRemote(rec)"}));
    NetworkParam net;
    context->config.ReadNetParam(net);
    EXPECT_EQ(net.bEnableQos, 1);
}

TEST_F(RemoteParams, CameraSettingsGoToTheContainer) {
    // The sender is the attendee: unlike audio and video changes, camera settings need no chair.
    Serve(relay(8, 100, 6710, f("Name", "PTZ") + f("MediaID", "1") + f("AddrCode", "2")));
    EXPECT_EQ(Logged(), Calls({"ApplyCameraParem(1)"}));
}

TEST_F(RemoteParams, AudioRequestIsAnsweredWithTheDevices) {
    Serve(relay(8, 100, 6718, ""));
    // Written() hands out the messages and empties the list, so the next call shows only later
    // replies.
    const std::vector<std::string> written = Written();
    ASSERT_EQ(written.size(), 1u);
    // The reply is itself a relay: 6700 is the outer command and 6719 the inner one.
    EXPECT_EQ(CommandIds(written[0]), "6700/6719");
    EXPECT_NE(written[0].find(f("SrcUserID", "100") + f("DstUserID", "8")), std::string::npos) << written[0];
    // One search string covers all three fields, so their order counts too: the playback device,
    // then the capture devices.
    EXPECT_NE(
        written[0].find(f("PlayDevice", "Speakers") + f("CapDevice", "Mic A") + f("CapDevice", "Mic B")),
        std::string::npos)
        << written[0];
    context->audio.reset();
    Serve(relay(8, 100, 6718, ""));
    EXPECT_TRUE(Written().empty()) << "no audio device, no answer";
}

TEST_F(RemoteParams, VideoAndCameraRequestsNeedAVideoDevice) {
    Serve(relay(8, 100, 6737, ""));
    Serve(relay(8, 100, 6708, ""));
    EXPECT_TRUE(Written().empty());

    context->videoDevices = 1;
    Serve(relay(8, 100, 6737, ""));
    std::vector<std::string> written = Written();
    ASSERT_EQ(written.size(), 1u);
    const std::string& reply = written[0];
    EXPECT_EQ(CommandIds(reply), "6700/6720");
    EXPECT_NE(reply.find(f("SrcUserID", "100") + f("DstUserID", "8")), std::string::npos);
    // MaxBitRate is in kbit/s here, 512, whereas a 6705 change carries bit/s, 512000.
    EXPECT_NE(reply.find(f("MaxVideoWidth", "1280") + f("MaxVideoHeight", "720") + f("MaxQulity", "100") +
                         f("MaxBitRate", "512") + f("MaxFrameRate", "25") + f("IndexCur", "0")),
              std::string::npos)
        << reply;
    // Two cameras; only the one channel 0 uses lists its inputs.
    EXPECT_NE(reply.find("<paramitem><CapDevice val=\"Cam 0\" /><VideoInputList><Input val=\"Composite\" />"),
              std::string::npos)
        << reply;
    // A camera without listed inputs still gets an empty VideoInputList element.
    EXPECT_NE(reply.find("<paramitem><CapDevice val=\"Cam 1\" /><VideoInputList /><EncoderID"),
              std::string::npos)
        << reply;

    Serve(relay(8, 100, 6708, ""));
    written = Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(CommandIds(written[0]), "6700/6709");
    EXPECT_NE(written[0].find(f("SrcUserID", "100") + f("DstUserID", "8")), std::string::npos) << written[0];
    // The element is spelt ParamItem here but paramitem in the 6720 reply, and the search is
    // case-sensitive.
    EXPECT_NE(written[0].find("<ParamItem>" + f("Name", "Cam 0")), std::string::npos) << written[0];
}

TEST(RoomParamRules, SizesSnapToTheKnownFormatsWithinTheLimits) {
    struct SnapCase {
        int width;
        uint32_t roomWidth, roomHeight;
        int expectWidth, expectHeight;
    };
    // The result is the largest known format that is no wider than asked and fits both room
    // limits. Width 1280 in a 1280x600 room gives 640x480, because 720 lines exceed 600. Limits of
    // 100x100 fit no format and still give 352x288. A limit of 0 counts as unset.
    for (const SnapCase& c : std::vector<SnapCase>{{800, 0, 0, 640, 480},
                                                   {639, 0, 0, 352, 288},
                                                   {640, 0, 0, 640, 480},
                                                   {4000, 0, 0, 1280, 720},
                                                   {4000, 720, 576, 640, 480},
                                                   {1280, 1280, 600, 640, 480},
                                                   {1280, 100, 100, 352, 288}}) {
        SCOPED_TRACE(c.width);
        RoomConfig room;
        room.dwVideoWidth = c.roomWidth;
        room.dwVideoHeight = c.roomHeight;
        VideoParam p;
        p.nWidth = c.width;
        inroom::SnapVideoSize(p, inroom::LimitsOf(room));
        EXPECT_EQ(p.nWidth, c.expectWidth);
        EXPECT_EQ(p.nHeigth, c.expectHeight);
    }
}

TEST(RoomParamRules, UnsetOrHugeRoomLimitsBecomeTheClientsOwn) {
    RoomConfig room;
    inroom::VideoLimits none = inroom::LimitsOf(room);
    EXPECT_EQ(none.nMaxWidth, inroom::kMaxVideoWidth);
    EXPECT_EQ(none.nMaxFrameRate, inroom::kMaxVideoFrameRate);
    EXPECT_EQ(none.nMaxBitrate, inroom::kMaxVideoBitrateKbps * 1000);
    // This many kbit/s times 1000 does not fit in 32 bits, so the value has to be capped before it
    // is multiplied.
    room.dwVideoBitrate = 0xFFFFFFFFu;
    // As a signed 32-bit number this would be negative and slip below a plain upper bound.
    room.dwVideoFrameRate = 0x80000000u;
    inroom::VideoLimits huge = inroom::LimitsOf(room);
    EXPECT_EQ(huge.nMaxBitrate, inroom::kMaxVideoBitrateKbps * 1000) << "no overflow of the bit/s value";
    EXPECT_EQ(huge.nMaxFrameRate, inroom::kMaxVideoFrameRate);
}

TEST(RoomParamRules, RoomLoginNameFollowsTheSignIn) {
    LoginParam login;
    login.strLastUserName = "alice";
    login.strLastNickName = "Al";
    EXPECT_EQ(inroom::RoomLoginUserName(login), "alice");
    EXPECT_EQ(inroom::RoomLoginUserType(login), 1);
    // Both names stay filled in, so the flag alone switches to the nickname and to type 0.
    login.bLoginWithUnRegister = 1;
    EXPECT_EQ(inroom::RoomLoginUserName(login), "Al");
    EXPECT_EQ(inroom::RoomLoginUserType(login), 0);
}
