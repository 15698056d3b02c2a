// The room's components: creation in order, what is tolerated when a part
// is missing, the devices' parameters and the teardown.
#include <gtest/gtest.h>

#include "meetingcore/container/tests/ContainerFixture.h"

using qvtest::ContainerFixture;
using qvtest::Kind;
using qvtest::Script;
using Texts = std::vector<std::string>;

namespace {

// Each test drives the container that the fixture has made and initialised, then compares the
// calls the component doubles logged, as text, with the calls it expects. The fixture adds no
// local user, so a test whose path needs one calls AddLocalUser first. One live object stays after
// a teardown of the components, because the session manager goes only when the fixture releases
// the container.
class ComponentLifecycle : public ContainerFixture {
protected:
    // The room's local user, as the start-up makes it.
    void AddLocalUser(uint32_t id) {
        RoomUserInfo self;
        self.dwUserID = id;
        // Both steps are needed: the id says which user is local, and the record lets the
        // container look that user up.
        container->m_UserManager.SetLocalUserID(id);
        container->m_UserManager.AddUser(self);
    }
    // Order matters here: the file component signs in as the local user, so that user is added
    // before InitFileComponent. A failing ASSERT leaves only this helper; the calling test is
    // marked failed but goes on with its next line.
    void MakeAll() {
        ASSERT_TRUE(container->CreateComponent());
        AddLocalUser(42);
        ASSERT_TRUE(container->InitFileComponent());
        WBASE_NOTIFY wb{};
        ASSERT_TRUE(container->InitWBComponent(&wb));
    }
};

TEST_F(ComponentLifecycle, CreatesInOrderAndDestroysInOrder) {
    Script().cameras = 2;
    MakeAll();
    // Calls keeps the order of the log whatever the order of the prefixes, so this checks the
    // sequence across components too. Device 0 is made first because the number of cameras is
    // asked of it; only then is device 1 made. The limits come from the fixture's config.xml,
    // where a bitrate of 512 reaches the transport as 512000. The file login is nearly blank
    // because no room or login data was filled in.
    EXPECT_EQ(Calls({"AudioDevice.Create", "VideoDevice", "LocalRender", "RemoteRender", "MultiAVMP.",
                     "FileManager.", "WhiteBoard."}),
              Texts({"AudioDevice.Create()",
                     "VideoDevice0.Create()",
                     "VideoDevice0.GetCapDevicesCount()",
                     "VideoDevice1.Create()",
                     "LocalRender0.Create()",
                     "LocalRender1.Create()",
                     "RemoteRender.Create()",
                     "MultiAVMP.Create()",
                     "MultiAVMP.Initialize(1,1,1)",
                     "MultiAVMP.AddSource(2,0,1)",
                     "MultiAVMP.SetVideoSourceMaxParam(0,720,576,30,512000)",
                     "MultiAVMP.AddSource(2,1,1)",
                     "MultiAVMP.SetVideoSourceMaxParam(1,720,576,30,512000)",
                     "MultiAVMP.AddSource(1,0,1)",
                     "MultiAVMP.EnableReuseUdpPort(true)",
                     "FileManager.Create()",
                     "FileManager.Initialize(1)",
                     "FileManager.Logout()",
                     "FileManager.Login(0,,,0,0,,,)",
                     "WhiteBoard.Create()",
                     "WhiteBoard.Initialize(1,1,1)",
                     "WhiteBoard.SetDocShareSetting(2,1,0)"}));
    EXPECT_EQ(container->m_nVideoDevCount, 2);

    // With the creation calls gone, the whole unfiltered log can be compared below, so an extra
    // call from any double would fail the test as well.
    log.Clear();
    container->DestroyComponent();
    // The transport drops its sources before it logs out and is destroyed, and each local renderer
    // goes before the video device of the same channel.
    EXPECT_EQ(log.Calls(),
              Texts({"AudioDevice.StopAudioDevice()", "AudioDevice.Destroy()", "MultiAVMP.RemoveAllSource()",
                     "MultiAVMP.Logout()", "MultiAVMP.Destroy()", "RemoteRender.Destroy()",
                     "LocalRender0.Destroy()", "VideoDevice0.StopCapture()", "VideoDevice0.Destroy()",
                     "LocalRender1.Destroy()", "VideoDevice1.StopCapture()", "VideoDevice1.Destroy()",
                     "FileManager.Logout()", "FileManager.Destroy()", "WhiteBoard.DestroyBoards()",
                     "WhiteBoard.Destroy()"}));
    EXPECT_EQ(Script().liveObjects, 1) << "only the session manager is left";
    EXPECT_EQ(container->m_nVideoDevCount, 0);
    log.Clear();
    container->DestroyComponent();
    EXPECT_TRUE(log.Calls().empty()) << "a second teardown has nothing to release";
}

// The rows share one container, so each row starts from what the teardown of the row before left
// behind. In the expected calls, AddSource(2,n,1) is video channel n and AddSource(1,0,1) is the
// audio. The first number of Initialize drops to 0 without an audio device, the second without a
// remote renderer.
TEST_F(ComponentLifecycle, MissingPartsAreToleratedAndNeverReachTheTransportAsNull) {
    struct Case {
        const char* what;
        int cameras;
        // Goes into config.xml as SupportMultiVideoChannel; with 0, three cameras still give one
        // device and a count of 1.
        int multiVideo;
        // Indices of the video devices that cannot be made: {1} with three cameras leaves sources
        // 0 and 2, which keep their own numbers.
        std::vector<int> failVideo;
        bool renderQueryFails;
        std::vector<Kind> absent;
        // Whether CreateComponent succeeds; in this table only the missing transport module makes
        // it fail.
        bool created;
        // The count follows the cameras, not the devices really made: it stays 3 when the second
        // of three devices fails.
        int videoCount;
        Texts avmp;
    } cases[] = {
        {"no camera: device 0 released, the remote renderer still made",
         0,
         1,
         {},
         false,
         {},
         true,
         0,
         {"MultiAVMP.Create()", "MultiAVMP.Initialize(1,1,1)", "MultiAVMP.AddSource(1,0,1)",
          "MultiAVMP.EnableReuseUdpPort(true)"}},
        {"three cameras without multi-video: one device",
         3,
         0,
         {},
         false,
         {},
         true,
         1,
         {"MultiAVMP.Create()", "MultiAVMP.Initialize(1,1,1)", "MultiAVMP.AddSource(2,0,1)",
          "MultiAVMP.SetVideoSourceMaxParam(0,720,576,30,512000)", "MultiAVMP.AddSource(1,0,1)",
          "MultiAVMP.EnableReuseUdpPort(true)"}},
        {"the second camera's device cannot be made: no null source",
         3,
         1,
         {1},
         false,
         {},
         true,
         3,
         {"MultiAVMP.Create()", "MultiAVMP.Initialize(1,1,1)", "MultiAVMP.AddSource(2,0,1)",
          "MultiAVMP.SetVideoSourceMaxParam(0,720,576,30,512000)", "MultiAVMP.AddSource(2,2,1)",
          "MultiAVMP.SetVideoSourceMaxParam(2,720,576,30,512000)", "MultiAVMP.AddSource(1,0,1)",
          "MultiAVMP.EnableReuseUdpPort(true)"}},
        {"no preview renderers",
         2,
         1,
         {},
         true,
         {},
         true,
         2,
         {"MultiAVMP.Create()", "MultiAVMP.Initialize(1,0,1)", "MultiAVMP.AddSource(2,0,1)",
          "MultiAVMP.SetVideoSourceMaxParam(0,720,576,30,512000)", "MultiAVMP.AddSource(2,1,1)",
          "MultiAVMP.SetVideoSourceMaxParam(1,720,576,30,512000)", "MultiAVMP.AddSource(1,0,1)",
          "MultiAVMP.EnableReuseUdpPort(true)"}},
        {"no audio device, no renderer module",
         1,
         1,
         {},
         false,
         {Kind::AudioDevice, Kind::RenderManager},
         true,
         1,
         {"MultiAVMP.Create()", "MultiAVMP.Initialize(0,0,1)", "MultiAVMP.AddSource(2,0,1)",
          "MultiAVMP.SetVideoSourceMaxParam(0,720,576,30,512000)", "MultiAVMP.EnableReuseUdpPort(true)"}},
        {"no media transport module", 1, 1, {}, false, {Kind::MultiAVMP}, false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script().cameras = c.cameras;
        Script().failVideoDevice = c.failVideo;
        Script().renderQueryFails = c.renderQueryFails;
        Script().absent = c.absent;
        // Starts the count of made devices over for each row; the script is shared, so it would
        // otherwise carry on from the row before.
        Script().videoDevicesMade = 0;
        knobs.multiVideo = c.multiVideo;
        WriteConfigXml();
        // Writing the file changes nothing in the container by itself; the new knobs count only
        // once the configuration is loaded again, and that has to happen before CreateComponent.
        container->m_pConfConfig->LoadConfig(nullptr);
        // The remote render manager is made after the local ones.
        if (c.renderQueryFails) Script().absent.push_back(Kind::RenderManager);
        log.Clear();
        EXPECT_EQ(container->CreateComponent(), c.created);
        EXPECT_EQ(container->m_nVideoDevCount, c.videoCount);
        EXPECT_EQ(Calls({"MultiAVMP."}), c.avmp);
        // Device 0 has to exist before the cameras can be counted, so with none it is made, asked,
        // destroyed once and its pointer cleared, all within CreateComponent.
        if (c.cameras == 0) {
            EXPECT_EQ(container->m_pVideoDevice[0], nullptr);
            EXPECT_EQ(log.Count("VideoDevice0.Destroy()"), 1u);
        }
        // Every pointer is checked on the way out, whichever are missing.
        container->DestroyComponent();
        EXPECT_EQ(Script().liveObjects, 1);
        // All channels are looked at, not just those the row used, since a pointer left over here
        // would be taken for a live component in the next row.
        for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i) {
            EXPECT_EQ(container->m_pVideoDevice[i], nullptr);
            EXPECT_EQ(container->m_pLocalRenderManager[i], nullptr);
        }
    }
}

// Audio and video are both switched off in the configuration, which is not a failure: creation
// succeeds without a transport, and only a later media login is refused.
TEST_F(ComponentLifecycle, WithoutAudioAndVideoThereIsNoMediaTransport) {
    knobs.enableAudio = 0;
    knobs.enableVideo = 0;
    WriteConfigXml();
    container->m_pConfConfig->LoadConfig(nullptr);
    EXPECT_TRUE(container->CreateComponent());
    EXPECT_EQ(container->m_pMultiAVMP, nullptr);
    EXPECT_FALSE(container->LoginMediaAVMP(nullptr));
    // The prefixes have no dot, so VideoDevice also catches the numbered names such as
    // VideoDevice0.
    EXPECT_TRUE(Calls({"AudioDevice", "VideoDevice", "MultiAVMP"}).empty());
}

// The transport fails at two different depths, and in both cases DestroyComponent must still
// release what had been made up to then. Each row sets both results, so the failure of the first
// row does not linger in the second.
TEST_F(ComponentLifecycle, MediaTransportFailuresEndTheCreation) {
    struct Case {
        const char* what;
        HRESULT initialize;
        HRESULT addAudio;
    } cases[] = {{"initialisation", E_FAIL, S_OK}, {"the audio source", S_OK, E_FAIL}};
    for (const Case& c : cases) {
        Script().avmpInitialize = c.initialize;
        Script().avmpAddAudio = c.addAudio;
        EXPECT_FALSE(container->CreateComponent()) << c.what;
        container->DestroyComponent();
        EXPECT_EQ(Script().liveObjects, 1) << c.what;
    }
}

// The steps build on each other in one container: the file manager fails at initialisation, at
// login and for want of its module, then the whiteboard fails at initialisation and is finally
// switched off.
TEST_F(ComponentLifecycle, FileManagerAndWhiteBoardFailures) {
    AddLocalUser(42);
    Script().fileInitialize = E_FAIL;
    EXPECT_FALSE(container->InitFileComponent());
    Script().fileInitialize = S_OK;
    Script().fileLogin = E_FAIL;
    EXPECT_FALSE(container->InitFileComponent());
    Script().absent = {Kind::FileManager};
    // Clears whatever the two failed tries left, so that the next one has to make a file manager
    // and finds the module absent.
    container->DestroyComponent();
    EXPECT_FALSE(container->InitFileComponent());
    Script().absent = {};
    Script().wbInitialize = E_FAIL;
    WBASE_NOTIFY wb{};
    EXPECT_FALSE(container->InitWBComponent(&wb));
    knobs.enableWB = 0;
    WriteConfigXml();
    container->m_pConfConfig->LoadConfig(nullptr);
    // The whiteboard of the failed try is removed first, so the empty log below shows that none is
    // made when the configuration does not want one.
    container->DestroyComponent();
    log.Clear();
    EXPECT_TRUE(container->InitWBComponent(&wb)) << "no whiteboard wanted";
    EXPECT_TRUE(Calls({"WhiteBoard"}).empty());
}

TEST_F(ComponentLifecycle, FileServerLoginCarriesTheRoomAndTheUser) {
    container->m_LoginParamCache.strLastUserName = "alice";
    container->m_LoginParamCache.strLastNickName = "Al";
    container->m_LoginParamCache.nUserLoginType = 1;
    container->m_LoginParamCache.strRoomPassword = "secret";
    container->m_CurRoomInfo.strRoomNodeID = "rn";
    container->m_CurRoomInfo.dwRoomID = 1001;
    container->GetLocalDoMainInfo().LocalNodeID = "ln";
    container->GetRoomSrvInfo().FilesServer.wAppID = 40;
    container->GetRoomSrvInfo().FilesServer.strAddr = "TCP:8.8.8.8:2";
    EXPECT_TRUE(container->LoginFileSvr()) << "without a file manager there is nothing to sign in";
    // The call fails for lack of a local user and logs no Login, yet the file manager it made
    // stays, which is why LoginFileSvr can sign in below without another InitFileComponent.
    EXPECT_FALSE(container->InitFileComponent()) << "no local user yet";
    AddLocalUser(42);
    ASSERT_TRUE(container->LoginFileSvr());
    // An unregistered login changes two fields: the login type goes out as 0 instead of the stored
    // 1, and the nickname Al replaces the user name alice.
    container->m_LoginParamCache.bLoginWithUnRegister = 1;
    ASSERT_TRUE(container->LoginFileSvr());
    EXPECT_EQ(Calls({"FileManager.Login"}),
              Texts({"FileManager.Login(40,TCP:8.8.8.8:2,rn,1001,1,ln,alice,secret)",
                     "FileManager.Login(40,TCP:8.8.8.8:2,rn,1001,0,ln,Al,secret)"}));
}

TEST_F(ComponentLifecycle, HardwareClientsGetTheFixedFolder) {
    // Terminal type 2 is what brings the folder call; with the fixture's default of 1, the
    // creation test above sees no SetFileFixedFolder.
    knobs.terminalType = 2;
    WriteConfigXml();
    container->m_pConfConfig->LoadConfig(nullptr);
    FileParam files;
    // The parameters are read first and written back whole, so that only the folder differs from
    // what was loaded.
    container->m_pConfConfig->ReadFileParam(files);
    files.strFileFixedFolder = "/srv/boards";
    container->m_pConfConfig->WriteFileParam(files);
    WBASE_NOTIFY wb{};
    ASSERT_TRUE(container->InitWBComponent(&wb));
    EXPECT_EQ(Calls({"WhiteBoard.SetFileFixedFolder"}),
              Texts({"WhiteBoard.SetFileFixedFolder(/srv/boards)"}));
}

TEST_F(ComponentLifecycle, VideoParametersStayWithinTheLimits) {
    Script().cameras = 1;
    ASSERT_TRUE(container->CreateComponent());
    // The limits are those of config.xml: 720 by 576, 30 frames and 512000 bits. In the second row
    // the frame rate falls from 60 to 30, so the key frame interval is halved with it, from 120 to
    // 60. The encoder mode is mapped as well: 1 goes out as 1, but 0 goes out as 2.
    struct Case {
        const char* what;
        int width, height, frameRate, bitrate, keyInterval, mode;
        Texts expected;
    } cases[] = {
        {"within", 640, 480, 15, 256000, 30, 1, {"VideoDevice0.SetParam(0,640,480,15,15,256000,30,1)"}},
        {"above every limit: frame rates keep their ratios",
         1920,
         1080,
         60,
         2000000,
         120,
         0,
         {"VideoDevice0.SetParam(0,720,576,30,30,512000,60,2)"}},
    };
    for (const Case& c : cases) {
        VideoParam v;
        container->m_pConfConfig->ReadVideoParam(v, 0);
        v.nWidth = c.width;
        v.nHeigth = c.height;
        v.nFrameRate = c.frameRate;
        v.nBitrate = c.bitrate;
        v.nKeyFrameInterval = c.keyInterval;
        v.nEncoderMode = c.mode;
        // Index 0 is the one camera present, so the fallback for a missing camera, tested further
        // down, plays no part here.
        v.nCapDevIndex = 0;
        container->m_pConfConfig->WriteVideoParam(v, 0);
        log.Clear();
        ASSERT_TRUE(container->SetVideoDeviceParam(0)) << c.what;
        EXPECT_EQ(Calls({"VideoDevice0.SetParam"}), c.expected) << c.what;
    }
    // A channel without a device, or beyond the channels, touches nothing.
    EXPECT_FALSE(container->SetVideoDeviceParam(1));
    // The channel arrays end at MAX_VIDEOCHANNEL_COUNT - 1, so this is the first index past them
    // and has to be turned down before an array is read.
    EXPECT_FALSE(container->SetVideoDeviceParam(MAX_VIDEOCHANNEL_COUNT));
    EXPECT_FALSE(container->StartVideoDevices(MAX_VIDEOCHANNEL_COUNT));
    // A stored index beyond the cameras falls back to the last one and is kept.
    VideoParam v;
    container->m_pConfConfig->ReadVideoParam(v, 0);
    v.nCapDevIndex = 4;
    container->m_pConfConfig->WriteVideoParam(v, 0);
    ASSERT_TRUE(container->SetVideoDeviceParam(0));
    // Read again from the configuration because v still holds 4; with one camera the last index is
    // 0, and that is what must have been stored.
    container->m_pConfConfig->ReadVideoParam(v, 0);
    EXPECT_EQ(v.nCapDevIndex, 0);
}

// The fallback to the last camera is the count less one, which would be -1 with no camera. The
// call must fail before such an index is stored or sent to the device.
TEST_F(ComponentLifecycle, WithoutACameraNoIndexIsStored) {
    Script().cameras = 1;
    ASSERT_TRUE(container->CreateComponent());
    VideoParam v;
    container->m_pConfConfig->ReadVideoParam(v, 0);
    v.nCapDevIndex = 3;
    container->m_pConfConfig->WriteVideoParam(v, 0);
    // The value is read back instead of being assumed to be 3, so the later comparison is with
    // what the configuration really held.
    VideoParam before;
    container->m_pConfConfig->ReadVideoParam(before, 0);
    // The camera went away after the device was made.
    Script().cameras = 0;
    EXPECT_FALSE(container->SetVideoDeviceParam(0));
    container->m_pConfConfig->ReadVideoParam(v, 0);
    EXPECT_EQ(v.nCapDevIndex, before.nCapDevIndex) << "nothing written back";
    EXPECT_NE(v.nCapDevIndex, -1);
    EXPECT_TRUE(Calls({"VideoDevice0.SetParam"}).empty());
}

// A remembered name wins over the stored index: the play index is 0, but headphones matches the
// second name, so 1 is used. For capture, index 0 is the webcam and index 2 the last other device.
// StartAudioDevice(2,1) therefore names the capture device first and the play device second.
TEST_F(ComponentLifecycle, AudioStartKeepsTheDevicesChosenByName) {
    Script().capNames = {"USB Webcam Mic", "Desk Mic", "Headset"};
    Script().playNames = {"Speakers", "Headphones"};
    ASSERT_TRUE(container->CreateComponent());
    AudioParam p;
    container->m_pConfConfig->ReadAudioParam(p);
    p.nPlayDevIndex = 0;
    p.strLastPlayDevName = "headphones";  // moved to index 1; names compare without case
    p.nCapDevIndex = 0;
    p.strLastCapDevName.clear();
    container->m_pConfConfig->WriteAudioParam(p);
    log.Clear();
    EXPECT_TRUE(container->StartAudioDevices());
    // No capture device remembered: the webcam's microphone is passed over
    // and the last other one taken.
    EXPECT_EQ(Calls({"AudioDevice.StartAudioDevice"}), Texts({"AudioDevice.StartAudioDevice(2,1)"}));
    container->m_pConfConfig->ReadAudioParam(p);
    // The stored names now have the devices' own spelling, and the capture name that was empty is
    // filled with the one chosen.
    EXPECT_EQ(p.strLastPlayDevName, "Headphones");
    EXPECT_EQ(p.strLastCapDevName, "Headset");
    EXPECT_EQ(Calls({"AudioDevice.SetParam"}).size(), 6u);

    Script().audioStart = E_FAIL;
    EXPECT_FALSE(container->StartAudioDevices()) << "a failed start is a failure, the settings still go out";
    // The log was not cleared in between, so 12 is the six settings of the first start plus six
    // more from the failed one.
    EXPECT_EQ(Calls({"AudioDevice.SetParam"}).size(), 12u);
}

// Each source added must be removed exactly once, however often start and stop are called. The
// calls run over three kinds of id: a user in the list, the mixer 0xFFFF0001, logged as
// 4294901761, and ids that must be ignored.
TEST_F(ComponentLifecycle, RemoteAudioSourcesBalance) {
    ASSERT_TRUE(container->CreateComponent());
    AddLocalUser(42);
    RoomUserInfo other;
    other.dwUserID = 7;
    // User 7 has to be in the list to be received; 99 is left out on purpose and gets neither a
    // source nor a request to the transport.
    container->m_UserManager.AddUser(other);
    log.Clear();
    container->StartRecvUserAudio(42);  // the local user is never received
    container->StartRecvUserAudio(7);
    container->StartRecvUserAudio(7);  // already heard: one source only
    container->StartRecvUserAudio(0xFFFF0001u);
    container->StartRecvUserAudio(0xFFFF0001u);
    container->StartRecvUserAudio(99);  // unknown and not the mixer
    container->StopRecvUserAudio(7);
    // The source of user 7 is already gone, so this second stop logs nothing; a second
    // RemoveSource(1) would break the balance.
    container->StopRecvUserAudio(7);
    container->StopRecvUserAudio(0xFFFF0001u);
    EXPECT_EQ(Calls({"AudioDevice.AddSource", "AudioDevice.RemoveSource", "MultiAVMP.StartRecvMedia",
                     "MultiAVMP.StopRecvMedia"}),
              Texts({"AudioDevice.AddSource()", "MultiAVMP.StartRecvMedia(7,1,0,1)",
                     "AudioDevice.AddSource()", "MultiAVMP.StartRecvMedia(4294901761,1,0,2)",
                     "AudioDevice.RemoveSource(1)", "MultiAVMP.StopRecvMedia(7,1,0)",
                     "AudioDevice.RemoveSource(2)", "MultiAVMP.StopRecvMedia(4294901761,1,0)"}));
    // The mixer's source id goes back to 0 when its audio is stopped, so that a later start would
    // add a source again.
    EXPECT_EQ(container->GetMixerSourceID(), 0u);
}

TEST_F(ComponentLifecycle, WhiteBoardAccessFollowsTheDataState) {
    MakeAll();
    // Creating the board already sets an access mode from the user's present state, which gives
    // the 0 in the log before the update gives 65535.
    ASSERT_NE(container->CreateWhiteBoard(nullptr), nullptr);
    RoomUserInfo self;
    container->m_UserManager.GetUser(42, self);
    self.bDataState = 2;
    // GetUser fills a copy, so the new state has to be written back before UpdateWBAccessMode can
    // see it.
    container->m_UserManager.ModifyUser(42, self);
    container->UpdateWBAccessMode();
    EXPECT_EQ(Calls({"WhiteBoard.SetAccessMode", "WhiteBoard.SetMaxCount"}),
              Texts({"WhiteBoard.SetMaxCount(5)", "WhiteBoard.SetAccessMode(0)",
                     "WhiteBoard.SetAccessMode(65535)"}));
}

TEST_F(ComponentLifecycle, DeviceSettingsReportTheirErrors) {
    Script().cameras = 2;
    ASSERT_TRUE(container->CreateComponent());
    AddLocalUser(42);
    RoomUserInfo self;
    container->m_UserManager.GetUser(42, self);
    // ApplyVideoParam accepts only channels that the local user's record lists. Channel 0 is added
    // here and channel 1 is not, though two cameras and two devices exist.
    VideoChannel camera;
    camera.bID = 0;
    self.vclMgr.AddChannel(camera);
    container->m_UserManager.ModifyUser(42, self);

    // Audio: a capture that does not start is 256 and clears the audio.
    AudioParam a;
    container->m_pConfConfig->ReadAudioParam(a);
    a.nPlayDevIndex = 1;
    // Two play devices are needed for index 1 to be a real choice.
    Script().playNames = {"Speaker A", "Speaker B"};
    Script().audioStart = E_FAIL;
    EXPECT_FALSE(container->ApplyAudioParam(a));
    EXPECT_EQ(container->m_nErrorCode, CONF_DEVERR_AUDIO_CAPTURE);
    Script().audioStart = S_OK;
    container->m_pConfConfig->ReadAudioParam(a);
    EXPECT_TRUE(container->ApplyAudioParam(a));
    EXPECT_EQ(container->m_nErrorCode, CONF_DEVERR_NONE);
    // The record is fetched again because self is an old copy; the successful start has set the
    // audio flag in the user manager's record.
    container->m_UserManager.GetUser(42, self);
    EXPECT_EQ(self.audioChannel.bHasAudio, 1);

    // Video: a channel not yet capturing is started; the next change only
    // sets the parameters.
    VideoParam v;
    container->m_pConfConfig->ReadVideoParam(v, 0);
    v.nCapDevIndex = 0;
    log.Clear();
    EXPECT_TRUE(container->ApplyVideoParam(v));
    EXPECT_TRUE(container->ApplyVideoParam(v));
    // Two calls in all, of which the next line shows one to be StartCapture, leave a single
    // SetParam for the second ApplyVideoParam.
    EXPECT_EQ(Calls({"VideoDevice0.StartCapture", "VideoDevice0.SetParam"}).size(), 2u);
    EXPECT_EQ(Calls({"VideoDevice0.StartCapture"}), Texts({"VideoDevice0.StartCapture(0)"}));
    // Channel 1 has no channel record for the local user: refused.
    v.nCapDevIndex = 1;
    EXPECT_FALSE(container->ApplyVideoParam(v));
    v.nCapDevIndex = 9;
    EXPECT_FALSE(container->ApplyVideoParam(v));

    log.Clear();
    container->EnableVideoDevices(false);
    // Enabling goes by the devices and not by the user's channel records, so device 1 is reached
    // as well.
    EXPECT_EQ(Calls({"VideoDevice"}), Texts({"VideoDevice0.Enable(false)", "VideoDevice1.Enable(false)"}));
}

// StartView gets the local user, the user whose screen is shared, then the check code, application
// id and address of the VNC server. A new start stops and destroys the running view before it
// creates the next, so there is never more than one.
TEST_F(ComponentLifecycle, SharedScreenViewer) {
    AddLocalUser(42);
    container->GetRoomSrvInfo().VNCServer.wAppID = 50;
    container->GetRoomSrvInfo().VNCServer.dwCheckCode = 9;
    container->GetRoomSrvInfo().VNCServer.strAddr = "TCP:7.7.7.7:1";
    WBASE_NOTIFY notify{};
    notify.dwNotifyMsg = 207;
    // The bridge's record, passed through untouched.
    VNCViewConfig config{};
    ASSERT_NE(container->StartVncViewEx(7, config, notify), nullptr);
    ASSERT_NE(container->StartVncViewEx(8, config, notify), nullptr) << "the previous view is stopped first";
    container->StopVncView();
    // The view is already gone, so this second stop adds nothing to the expected calls.
    container->StopVncView();
    EXPECT_EQ(
        Calls({"VncView"}),
        Texts({"VncView.Create()", "VncView.Initialize(1,207)", "VncView.StartView(42,7,9,50,TCP:7.7.7.7:1)",
               "VncView.StopView()", "VncView.Destroy()", "VncView.Create()", "VncView.Initialize(1,207)",
               "VncView.StartView(42,8,9,50,TCP:7.7.7.7:1)", "VncView.StopView()", "VncView.Destroy()"}));
    Script().absent = {Kind::Vnc};
    EXPECT_EQ(container->StartVncViewEx(7, config, notify), nullptr);
}

// Goes into a group room and prepares the way back. The main room's id and name are set before the
// switch so that the end can show they were put back.
TEST_F(ComponentLifecycle, BackToTheMainRoom) {
    WBASE_NOTIFY notify{};
    // Takes the container's own session callbacks, so that sessions the test creates report to the
    // container as its own would.
    container->m_pSessionMsgHandler->GetSessionNotify(notify);
    const uint16_t main = Sessions().CreateSession("TCP:127.0.0.1:2000", SESSIONTYPE_RELIABLE, 11, &notify);
    container->m_wMainSessionID = main;
    container->m_CurRoomInfo.dwRoomID = 1001;
    container->m_CurRoomInfo.strRoomName = "Main";
    AddLocalUser(42);
    GroupRoomInfo group;
    group.dwRoomID = 7;
    group.strRoomSrvNodeID = "g";
    group.strSrvAddr = "TCP:127.0.0.1:3000";
    container->AddGroupRoom({group});
    // The group room must be known through AddGroupRoom before this call can find it by its id.
    ASSERT_TRUE(container->ReadySwitchGroupRoom(7));
    EXPECT_TRUE(container->SwitchGroupRoom(nullptr));
    // Going back is refused at this point; ReadySwitchMainRoom has not been called yet.
    EXPECT_FALSE(container->SwitchMainRoom(nullptr));
    const uint16_t groupSession =
        Sessions().CreateSession("TCP:127.0.0.1:3000", SESSIONTYPE_RELIABLE, 11, &notify);
    // The test plays the part of the group login by making this session the container's main one,
    // so that the way back has a group session to close.
    container->m_wMainSessionID = groupSession;
    ASSERT_TRUE(container->ReadySwitchMainRoom());
    EXPECT_EQ(container->m_bInGroupRoom, 0);
    EXPECT_EQ(container->m_CurRoomInfo.dwRoomID, 1001u);
    EXPECT_EQ(container->m_CurRoomInfo.strRoomName, "Main");
    // Zero means no session: the group's is closed and one for the main room has yet to be set.
    EXPECT_EQ(container->m_wMainSessionID, 0);
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({groupSession})) << "the group session only";
    EXPECT_EQ(SentOn(groupSession), Texts{}) << "no room logout when going back";
}

}  // namespace
