// The camera and render-manager wrappers over recording fakes: every
// message reaches its operation with its arguments cut and converted, the
// camera list and preview managers are chosen by index as the windows ask,
// rectangles are truncated, texts are cut, and render notifications reach
// the current target on the main thread without waiting, never after the
// target or the adaptor went.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Adaptor/AVAdaptor/VideoDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/VideoRenderManagerAdaptor.h"
#include "Adaptor/AVAdaptor/testing/FakeMediaDevices.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

namespace {

namespace rl = platform::runloop;
using avtest::FakeRenderManager;
using avtest::FakeVideoDevice;

// The two constants hold the same 32 bits: 0x80004005 read as a signed 32-bit number is 2147500037
// - 4294967296 = -2147467259. The adaptors answer in 64 bits, so a result widened without its sign
// would come out as the positive number and miss kFailWide.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr int64_t kFailWide = -2147467259;

// One message and its expected trace: `send` calls the adaptor, `call` is the text the fake must
// have recorded last, and `result` is the answer in 64 bits. Senders of narrower results widen
// them in their lambda so that one signature fits all rows.
struct Row {
    const char* name;
    std::function<int64_t()> send;
    std::string call;
    int64_t result;
};

// The send must come before Last() is read, otherwise a row would be compared with the call of the
// row before it. The checks are EXPECT, so a failing row does not hide the rows after it, and the
// trace gives its name.
void RunTable(const std::vector<Row>& table, avtest::CallRecorder& fake) {
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.send(), row.result);
        EXPECT_EQ(fake.Last(), row.call);
    }
}

// Wires one container to three cameras, three previews and a remote manager, all recording fakes.
// Tests change the container's pointers to play a missing device and read the fakes to see what
// arrived.
class Cameras : public ::testing::Test {
protected:
    // Each fake answers a failure code by default, so an answer that was passed through cannot be
    // mistaken for the 0 or 1 an adaptor gives by itself when its device is missing.
    Cameras() {
        for (int i = 0; i < 3; ++i) {
            container.m_pVideoDevice[i] = &cameras[i];
            container.m_pLocalRenderManager[i] = &previews[i];
            cameras[i].result = kFail;
            previews[i].result = kFail;
        }
        container.m_nVideoDevCount = 3;
        container.m_pRemoteRenderManager = &remote;
        remote.result = kFail;
    }
    // Work still queued runs first, while the fakes and the container are alive. The pointers are
    // then cleared because the container is destroyed after the fakes and would otherwise hold
    // addresses of objects already gone.
    ~Cameras() override {
        rl::runUntilIdle();
        for (auto& d : container.m_pVideoDevice) d = nullptr;
        for (auto& m : container.m_pLocalRenderManager) m = nullptr;
        container.m_pRemoteRenderManager = nullptr;
    }

    // Declared before the fakes, hence destroyed after them; the destructor above relies on
    // clearing the pointers rather than on this order.
    CConfDataContainer container;
    FakeVideoDevice cameras[3];
    FakeRenderManager previews[3];
    FakeRenderManager remote;
};

TEST_F(Cameras, TheIndexPicksTheCameraOrTheFirst) {
    struct Case {
        uint64_t index;
        int picked;
    };
    // The index counts by its low 32 bits: 0x100000001 expects camera 1. With three cameras, 3 is
    // one past the end and falls back to camera 0, as do 0x80000000 and the all-ones value made
    // from -1.
    const Case table[] = {
        {0, 0}, {2, 2}, {static_cast<uint64_t>(-1), 0}, {3, 0}, {0x100000001ull, 1}, {0x80000000ull, 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.index);
        auto camera = VideoDeviceAdaptor::create(c.index, &container);
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->videoDevice(), &cameras[c.picked]);
        auto preview = VideoRenderManagerAdaptor::createForLocalRenderManager(c.index, &container);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->videoRenderManager(), &previews[c.picked]);
    }
    // Index 7 falls back to slot 0, so emptying that slot leaves nothing to wrap and create
    // answers null. Index 1 has its own camera and does not depend on slot 0.
    container.m_pVideoDevice[0] = nullptr;
    container.m_pLocalRenderManager[0] = nullptr;
    EXPECT_EQ(VideoDeviceAdaptor::create(7, &container), nullptr);
    EXPECT_EQ(VideoRenderManagerAdaptor::createForLocalRenderManager(7, &container), nullptr);
    EXPECT_TRUE(VideoDeviceAdaptor::create(1, &container));
    container.m_pRemoteRenderManager = nullptr;
    EXPECT_EQ(VideoRenderManagerAdaptor::createForRemoteRenderManager(&container), nullptr);
}

TEST_F(Cameras, EveryCameraMessageReachesItsOperation) {
    auto a = VideoDeviceAdaptor::create(1, &container);
    // Camera 1 is used, not 0, so that a message sent to the fallback camera by mistake would
    // leave this fake without the expected call.
    FakeVideoDevice& d = cameras[1];
    int64_t color = 0;
    uint8_t sample[8] = {};
    RunTable(
        {
            {"getCapDevicesCount", [&] { return int64_t{a->getCapDevicesCount()}; }, "GetCapDevicesCount()",
             kFailWide},
            {"stopCapture", [&] { return a->stopCapture(); }, "StopCapture()", kFailWide},
            {"addDataSink none", [&] { return a->addDataSink(nullptr, 0x100000000ull); },
             "AddDataSink(null,4294967296)", kFailWide},
            {"removeDataSink none", [&] { return a->removeDataSink(nullptr); }, "RemoveDataSink(null)",
             kFailWide},
            {"showPropertyPage", [&] { return a->showPropertyPage(&color); }, "ShowPropertyPage(ptr)",
             kFailWide},
            {"showConfigPage", [&] { return a->showConfigPage(nullptr); }, "ShowConfigPage(null)", kFailWide},
            {"showCrossbar", [&] { return a->showCrossbar(nullptr); }, "ShowCrossbar(null)", kFailWide},
            {"getVideoInputCount", [&] { return int64_t{a->getVideoInputCount()}; }, "GetVideoInputCount()",
             kFailWide},
            {"getVideoColor", [&] { return a->getVideoColor(2, &color); }, "GetVideoColor(2,ptr)", kFailWide},
            {"setVideoColor cut", [&] { return a->setVideoColor(3, 0x1FFFFFFFEll); }, "SetVideoColor(3,-2)",
             kFailWide},
            {"setVideoInput", [&] { return a->setVideoInput(4, 0x100000007ll, 2); },
             "SetVideoInput(4,7,true)", kFailWide},
            {"setText", [&] { return a->setText("Tom \u00e9"); }, "SetText(\"Tom \u00e9\")", kFailWide},
            {"setText2 colour cut", [&] { return a->setText2("", 0x1FF00FF00ull, 1, 2, 3, 4); },
             "SetText2(\"\",4278255360,1,2,3,4)", kFailWide},
            {"setText3", [&] { return a->setText3(1, "x", 5, -1, -2, -3, -4); },
             "SetText3(1,\"x\",5,-1,-2,-3,-4)", kFailWide},
            {"enable", [&] { return a->enable(1); }, "Enable(true)", kFailWide},
            {"writeVideoSample", [&] { return a->writeVideoSample(1.5, sample, 8); },
             "WriteVideoSample(1.500000,ptr,8)", kFailWide},
        },
        d);
    // The variable began at 0 and the calls given its address all answered a failure, so -77 shows
    // that a value written by the camera gets back to the caller whatever the result.
    EXPECT_EQ(color, -77);

    // The upper half is filled with bits that must not matter: the camera is expected to see 4,
    // the low 32 bits. The answer -3 must then replace all 64 bits, which a write to the lower
    // half alone would not do.
    int64_t type = 0x7FFFFFFF00000004ll;
    std::string name = "stale";
    d.name = L"Virtual Camera";
    EXPECT_EQ(a->getVideoInputInfo(0, name, 2, &type), kFailWide);
    // The fake notes the incoming type as an entry of its own, just before the entry of the call
    // itself, hence the second from the end.
    EXPECT_EQ(d.Calls()[d.Calls().size() - 2], "type(4)");
    EXPECT_EQ(type, -3);
    EXPECT_EQ(name, "Virtual Camera");
    name = "stale";
    // The caller's size of 1 is not what the camera is told: it gets 256, and the whole
    // 14-character name comes back. The size of 2 given to getVideoInputInfo above did not shorten
    // the name either.
    EXPECT_EQ(a->getCapDeviceInfo(5, name, 1), kFailWide);
    EXPECT_EQ(d.Last(), "GetCapDeviceInfo(5,256)");
    EXPECT_EQ(name, "Virtual Camera");
}

// Follows the parameter records both ways. Values within a record mostly differ, so two swapped
// fields show up, and bVFlip is 2 to prove that a BOOL crosses as it is and is not reduced to 1.
TEST_F(Cameras, ParametersCrossFieldByField) {
    auto a = VideoDeviceAdaptor::create(0, &container);
    FakeVideoDevice& d = cameras[0];
    auto p = std::make_shared<Video_CapEnc_ParamObj>();
    *p->videoCaptureParamObj = Video_Capture_ParamObj{1, 640, 480, 15, 2, 3, 1, 2, 4};
    *p->videoEncoderParamObj = Video_Encoder_ParamObj{3, 1, 25, 60, 70, 512000, 100};
    EXPECT_EQ(a->startCapture(p), kFailWide);
    const Video_Capture_Param& c = d.given.capture;
    const Video_Encoder_Param& e = d.given.encoder;
    EXPECT_EQ(std::make_tuple(c.nCapDevIndex, c.nWidth, c.nHeight, c.nFrameRate, c.nVideoInputIndex,
                              c.nVideoStandand, c.bVideoDenoise, c.bVFlip, c.nVideoCsp),
              std::make_tuple(1, 640, 480, 15, 2, 3, 1, 2, 4));
    EXPECT_EQ(std::make_tuple(e.nEncoderID, e.nEncoderMode, e.nFrameRate, e.nVBRQuality, e.nQuality,
                              e.nBitRate, e.nKeyFrameInterval),
              std::make_tuple(3, 1, 25, 60, 70, 512000, 100));
    // Clears what startCapture left in the fake; without this the bit rate check below would pass
    // even if setParam delivered nothing.
    d.given = {};
    EXPECT_EQ(a->setParam(p), kFailWide);
    EXPECT_EQ(d.given.encoder.nBitRate, 512000);
    EXPECT_EQ(a->startCapture(nullptr), kFailWide);  // nil: a zeroed record
    EXPECT_EQ(d.given.capture.nWidth, 0);

    // The camera fills the record also when it fails; the mirror keeps its
    // part objects.
    d.kept = Video_CapEnc_Param{{0, 320, 240, 10, 0, 0, 0, 1, 0}, {3, 1, 10, 0, 0, 128000, 50}};
    auto out = std::make_shared<Video_CapEnc_ParamObj>();
    // A second reference to the part object, taken before the call. The values are read through it
    // afterwards, as a caller who kept the part would do, so getParam has to write into the
    // existing object and not put a new one in its place.
    auto part = out->videoCaptureParamObj;
    EXPECT_EQ(a->getParam(out), kFailWide);
    EXPECT_EQ(out->videoCaptureParamObj, part);
    EXPECT_EQ(std::make_tuple(part->nWidth, part->nHeight, part->bVFlip, out->videoEncoderParamObj->nBitRate),
              std::make_tuple(320, 240, BOOL{1}, 128000));
}

TEST_F(Cameras, WithoutACameraTheSinkAndStopMessagesAnswerOne) {
    auto a = VideoDeviceAdaptor::create(2, &container);
    // The adaptor was created while the slot was filled. Emptying the slot afterwards must be
    // enough to stop it, so it has to consult the container at each message and not trust the
    // pointer it found at creation.
    container.m_pVideoDevice[2] = nullptr;  // the camera went with the room
    auto p = std::make_shared<Video_CapEnc_ParamObj>();
    std::string name = "kept";
    // The fake would have answered kFail, so 1 and 0 here are the adaptor's own answers. Three
    // messages answer 1 and the others 0, and output arguments such as `name` keep their old
    // value.
    EXPECT_EQ(a->stopCapture(), 1);
    EXPECT_EQ(a->addDataSink(nullptr, 0), 1);
    EXPECT_EQ(a->removeDataSink(nullptr), 1);
    EXPECT_EQ(a->startCapture(p), 0);
    EXPECT_EQ(a->getParam(p), 0);
    EXPECT_EQ(a->getCapDeviceInfo(0, name, 256), 0);
    EXPECT_EQ(a->getCapDevicesCount(), 0);
    EXPECT_EQ(name, "kept");
    EXPECT_TRUE(cameras[2].Calls().empty());
}

TEST_F(Cameras, EveryRenderMessageReachesItsOperation) {
    auto a = VideoRenderManagerAdaptor::createForRemoteRenderManager(&container);
    uint8_t frame[16] = {};
    // Goes in as its low 32 bits, 16, which is what the ReadLastFrame row expects; the upper half
    // is set so that an uncut value would be noticed.
    uint64_t size = 0xFFFFFFFF00000010ull;
    RunTable(
        {
            {"setSyncTime none", [&] { return a->setSyncTime(0x100000002ull, nullptr); },
             "SetSyncTime(2,null)", kFailWide},
            {"removeRender", [&] { return a->removeRender(3); }, "RemoveRender(3)", kFailWide},
            {"write length cut", [&] { return a->write(3, frame, 0x100000010ull); }, "Write(3,ptr,16)",
             kFailWide},
            {"setRenderPos",
             [&] {
                 // The rectangle comes as origin and size and goes on as edges. The sum is taken
                 // before the cut: 10.7 + 100.6 = 111.3 gives 111 and 20.2 + 50.9 = 71.1 gives 71,
                 // where cutting each part first would give 110 and 70.
                 return a->setRenderPos(3, QVRect{10.7, 20.2, 100.6, 50.9});
             },
             "SetRenderPos(3,10,20,111,71)", kFailWide},
            {"setRenderPos negative truncates toward zero",
             [&] {
                 // Left -1.5 becomes -1 and top -0.5 becomes 0, where rounding down would give -2
                 // and -1. Right is -1.5 + 1 = -0.5 and bottom is -0.5 + 0, and both become 0.
                 return a->setRenderPos(3, QVRect{-1.5, -0.5, 1, 0});
             },
             "SetRenderPos(3,-1,0,0,0)", kFailWide},
            {"show", [&] { return a->show(3, 1); }, "Show(3,true)", kFailWide},
            {"showText", [&] { return a->showText(3, "Anna"); }, "ShowText(3,\"Anna\")", kFailWide},
            {"onDraw", [&] { return a->onDraw(3); }, "OnDraw(3)", kFailWide},
            {"savePicture", [&] { return a->savePicture(3, "/tmp/a.bmp"); }, "SavePicture(3,\"/tmp/a.bmp\")",
             kFailWide},
            {"showText2", [&] { return a->showText2(3, "t", 0x1000000FFull, 1, 2, 3, 4); },
             "ShowText2(3,\"t\",255,1,2,3,4)", kFailWide},
            {"showText3", [&] { return a->showText3(3, 2, "u", 9, 1, 2, 3, 4); },
             "ShowText3(3,2,\"u\",9,1,2,3,4)", kFailWide},
            {"setDisplayMode", [&] { return a->setDisplayMode(3, 2); }, "SetDisplayMode(3,2)", kFailWide},
            {"readLastFrame", [&] { return a->readLastFrame(3, frame, &size); }, "ReadLastFrame(3,ptr,16)",
             kFailWide},
            {"setRenderWnd", [&] { return a->setRenderWnd(3, frame); }, "SetRenderWnd(3,ptr)", kFailWide},
        },
        remote);
    // The size came back through the same variable as 1234 exactly, so the upper bits it held
    // before the call were overwritten too.
    EXPECT_EQ(size, 1234u);

    // 300 characters reach the manager as their first 255.
    a->showText(1, std::string(300, 'z'));
    EXPECT_EQ(remote.lastText, std::wstring(255, L'z'));

    // The state is filled whatever the answer, widths without sign.
    remote.state = VideoRender_State{25, 300000, 3, 0xFFFFFFFFu, 720};
    auto state = std::make_shared<VideoRender_StateObj>();
    EXPECT_EQ(a->getState(4, state), kFailWide);
    EXPECT_EQ(std::make_tuple(state->nFrameRate, state->nBitrate, state->nEncoderID, state->dwWidth,
                              state->dwHeight),
              std::make_tuple(25, 300000, 3, uint64_t{0xFFFFFFFFu}, uint64_t{720}));

    // setRawDataCallback does nothing.
    remote.Clear();
    EXPECT_EQ(a->setRawDataCallback(1, {}, {}), 0);
    EXPECT_TRUE(remote.Calls().empty());

    // Without the manager: 0 and the mirror untouched.
    container.m_pRemoteRenderManager = nullptr;
    // A value the manager never gave, so both a reset to 0 and a late fill with 25 would be seen.
    state->nFrameRate = -5;
    EXPECT_EQ(a->getState(4, state), 0);
    EXPECT_EQ(a->addRender(nullptr, {}, {}), 0u);
    EXPECT_EQ(state->nFrameRate, -5);
    // Nothing was recorded since the Clear above, so this covers setRawDataCallback as well as the
    // two messages sent without a manager.
    EXPECT_TRUE(remote.Calls().empty());
}

// A video tile: keeps what its renders notify and on which thread.
class Tile {
public:
    void onRender(const RenderNotifyDict& d) {
        // Checked at each delivery, so every test that uses a tile also tests the thread its
        // notifications arrive on.
        EXPECT_TRUE(rl::isMainThread());
        got.push_back(d);
    }
    std::vector<RenderNotifyDict> got;
};

TEST_F(Cameras, RenderNotificationsReachTheCurrentTargetLater) {
    auto a = VideoRenderManagerAdaptor::createForLocalRenderManager(1, &container);
    FakeRenderManager& m = previews[1];
    // The fake's result doubles as the render number, so addRender is expected to hand back 1.
    m.result = 1;
    auto tile = std::make_shared<Tile>();
    int view = 0;
    EXPECT_EQ(a->addRender(&view, tile, &Tile::onRender), 1u);
    ASSERT_EQ(m.Records().size(), 1u);
    // A copy of what the adaptor registered; its procedure and user data are called directly
    // further down, as a manager would do it.
    const WBASE_NOTIFY record = m.Records()[0];
    EXPECT_EQ(record.nNotifyType, WBASE_NOTIFY_TYPE_CALLBACK);
    EXPECT_EQ(record.dwNotifyMsg, 200u);
    EXPECT_NE(record.dwUserData, reinterpret_cast<uint64_t>(a.get()));  // a number, never the address

    // From the render's thread: nothing runs there, the tile hears it on the
    // main thread, the low 32 bits of each parameter.
    std::thread render([&] { m.Notify(0, 0x100001001ull, 0x7FFFFFFF00000001ll, 9); });
    // After the join the callback has returned, so its answer and the tile can be read without a
    // race. An answer of 1 with an empty tile means the notification was queued and the render's
    // thread did not wait for it.
    render.join();
    EXPECT_EQ(m.lastNotifyAnswer, 1);
    EXPECT_TRUE(tile->got.empty());
    rl::runUntilIdle();
    ASSERT_EQ(tile->got.size(), 1u);
    EXPECT_EQ(tile->got[0], (RenderNotifyDict{200, 4097, 1, 9}));

    // Another message id is carried too.
    WBASE_NOTIFY other = record;
    EXPECT_EQ(other.pNotifyProc(201, 4097, 2, 0, other.dwUserData), 1);
    rl::runUntilIdle();
    ASSERT_EQ(tile->got.size(), 2u);
    EXPECT_EQ(tile->got[1].nMsgID, 201u);

    // Handed over to another tile: every render of the adaptor goes there.
    auto second = std::make_shared<Tile>();
    // Only the target changes; the method given to addRender stays in use, and the render keeps
    // the record it was registered with.
    a->setTarget(second);
    m.Notify(0, 4097, 1);
    rl::runUntilIdle();
    EXPECT_EQ(tile->got.size(), 2u);
    EXPECT_EQ(second->got.size(), 1u);

    // No target: nothing is posted and the callback answers 0.
    a->setTarget({});
    m.Notify(0, 4097, 1);
    EXPECT_EQ(m.lastNotifyAnswer, 0);

    // A target that goes after the post hears nothing.
    a->setTarget(second);
    m.Notify(0, 4097, 1);
    // Drops the test's reference between the post and its run, so the target has to be looked up
    // when the queued work runs. The first tile's count of 2 at the end shows that the
    // notification did not go to an earlier target instead.
    second.reset();
    rl::runUntilIdle();

    // After the adaptor went, a late notification finds nothing.
    a->setTarget(tile);
    m.Notify(0, 4097, 1);  // queued, then the adaptor goes
    // Covers both orders: the notification above is already queued when the adaptor goes, the one
    // below comes after it. The fake still holds the old record, but its number no longer leads
    // anywhere, so the callback answers 0.
    a.reset();
    m.Notify(0, 4097, 1);
    EXPECT_EQ(m.lastNotifyAnswer, 0);
    rl::runUntilIdle();
    EXPECT_EQ(tile->got.size(), 2u);
}

TEST_F(Cameras, AddRenderReplacesTheTargetOfEveryEarlierRender) {
    auto a = VideoRenderManagerAdaptor::createForRemoteRenderManager(&container);
    remote.result = 5;
    auto first = std::make_shared<Tile>(), second = std::make_shared<Tile>();
    a->addRender(nullptr, first, &Tile::onRender);
    a->addRender(nullptr, second, &Tile::onRender);
    // Record 0 belongs to the first addRender, yet the second tile hears it: the target is kept
    // once per adaptor, not once per render.
    remote.Notify(0, 4097, 5);
    rl::runUntilIdle();
    EXPECT_TRUE(first->got.empty());
    EXPECT_EQ(second->got.size(), 1u);
}

}  // namespace
