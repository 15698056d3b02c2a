// The video device, render manager and capture objects of the device
// module, with the virtual camera.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "AVCore/WAVDevice/PluginVideoCapture.h"
#include "AVCore/WAVDevice/VideoCapture.h"
#include "AVCore/WAVDevice/VideoDevice.h"
#include "AVCore/WAVDevice/VideoRenderManager.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/WVideo/VideoCapEncDS.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/capture/VirtualCamera.h"
#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"

namespace {

using namespace std::chrono_literals;
using WAVDevice::CGlobalDeviceManager;
using WAVDevice::CVideoDevice;

// Keeps every encoded frame a video device hands it.
class FrameSink : public IVideoDataSink {
public:
    // May run on a different thread from the one that waits, so each field is changed under the
    // lock. The bytes are copied because the buffer belongs to the caller and nothing here says it
    // stays valid after the return.
    HRESULT OnVideoData(uint64_t userData, uint8_t* data, uint32_t length, bool key) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_user = userData;
        ++m_count;
        // Adds one for a key frame and nothing otherwise, since a bool converts to 1 or 0.
        m_keys += key;
        m_last.assign(data, data + length);
        m_changed.notify_all();
        return S_OK;
    }
    // Waits for a total since the sink was made, not for n new frames. To wait for new ones, read
    // Count() first and ask for that value plus the number wanted. Returns false when the limit
    // passes.
    bool WaitFor(int n, std::chrono::milliseconds limit = 30s) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, limit, [&] { return m_count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count;
    }
    uint64_t User() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_user;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0, m_keys = 0;
    uint64_t m_user = 0;
    std::vector<uint8_t> m_last;
};

class VideoDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before any device is made, as in each fixture and test here that works with video
        // objects.
        WVideo_Initialize(nullptr, nullptr);
        camera = std::make_shared<platform::capture::VirtualCameraBackend>(config);
        platform::capture::InstallBackend(camera);
        int result = 0;
        // The device needs the global manager, so it is made first. The returned pointer is
        // dropped because the manager is reached, and later ended, through the static functions of
        // its class.
        CGlobalDeviceManager::CreateInstance(nullptr, &factory, &result);
        ASSERT_EQ(result, S_OK);
        FRAMEWORKSDK::CFrameUnknown* made = CVideoDevice::CreateInstance(nullptr, &factory, &result);
        ASSERT_EQ(result, S_OK);
        ASSERT_NE(made, nullptr);
        // The fixture takes its own reference, and TearDown gives it back. The member is set after
        // this step, so if an assertion ends SetUp early, TearDown finds null and releases
        // nothing.
        made->NonDelegatingAddRef();
        unknown = made;
        // A second view of the same object without a reference of its own; it dies together with
        // unknown.
        device = dynamic_cast<CVideoDevice*>(made);
    }
    void TearDown() override {
        // The device goes before the manager it was created with, and the camera backend is
        // removed last, when nothing can be capturing from it any more.
        if (unknown) unknown->NonDelegatingRelease();
        CGlobalDeviceManager::ReleaseInstance();
        platform::capture::InstallBackend(nullptr);
    }
    platform::capture::VirtualCameraConfig config;
    std::shared_ptr<platform::capture::VirtualCameraBackend> camera;
    devtest::BareFactory factory;
    FRAMEWORKSDK::CFrameUnknown* unknown = nullptr;
    CVideoDevice* device = nullptr;
};

TEST_F(VideoDeviceTest, AnswersItsFourInterfaces) {
    void* out = nullptr;
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoDevice, &out), S_OK);
    static_cast<IVideoDevice*>(out)->Release();
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoEncSource, &out), S_OK);
    static_cast<IVideoEncSource*>(out)->Release();
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoRenderManager, &out), S_OK);
    static_cast<IVideoRenderManager*>(out)->Release();
    // A null output is refused even for an interface the device does have.
    EXPECT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoDevice, nullptr), E_POINTER);
    EXPECT_EQ(device->GetCapDevicesCount(), 1);
    wchar_t name[256] = {};
    EXPECT_EQ(device->GetCapDeviceInfo(0, name, 256), S_OK);
    EXPECT_EQ(std::wstring(name), L"Virtual Camera");
    // The virtual backend lists one camera, so index 1 is the first one out of range.
    EXPECT_EQ(device->GetCapDeviceInfo(1, name, 256), E_INVALIDARG);
}

TEST_F(VideoDeviceTest, AnIdleDeviceAnswersWithItsKeptParameters) {
    Video_CapEnc_Param p{};
    // An idle device fails this call and still fills in the record, so the code tells whether a
    // capture is running while the contents are the parameters it would start with.
    EXPECT_EQ(device->GetParam(&p), E_FAIL);
    EXPECT_EQ(p.capture.nWidth, 320);
    EXPECT_EQ(p.capture.nHeight, 240);
    EXPECT_EQ(p.encoder.nBitRate, 256000);
    EXPECT_EQ(p.encoder.nEncoderID, 2);
    Video_CapEnc_Param changed = p;
    changed.encoder.nBitRate = 64000;
    EXPECT_EQ(device->SetParam(&changed), S_OK);
    EXPECT_EQ(device->GetParam(&p), E_FAIL);
    EXPECT_EQ(p.encoder.nBitRate, 64000);
    EXPECT_FALSE(device->IsCapturing()) << "SetParam on an idle device only keeps the record";

    // Every operation that needs a capture object, without one.
    long value = 0;
    int type = 0;
    wchar_t name[64];
    // The calls are made while the array is being filled, and a braced list is evaluated from left
    // to right, so the rows run in the order written. The loop below merely compares the collected
    // answers.
    struct Row {
        const char* what;
        HRESULT got, want;
    } rows[] = {
        {"GetParam(null)", device->GetParam(nullptr), E_POINTER},
        {"SetParam(null)", device->SetParam(nullptr), E_POINTER},
        {"StartCapture(null)", device->StartCapture(nullptr), E_POINTER},
        {"ShowPropertyPage", device->ShowPropertyPage(nullptr), E_FAIL},
        {"ShowConfigPage", device->ShowConfigPage(nullptr), E_FAIL},
        {"ShowCrossbar", device->ShowCrossbar(nullptr), E_FAIL},
        {"GetVideoInputInfo(null)", device->GetVideoInputInfo(0, nullptr, 64, &type), E_POINTER},
        {"GetVideoInputInfo", device->GetVideoInputInfo(0, name, 64, &type), E_FAIL},
        {"GetVideoColor(null)", device->GetVideoColor(0, nullptr), E_POINTER},
        {"GetVideoColor", device->GetVideoColor(0, &value), E_FAIL},
        {"SetVideoColor", device->SetVideoColor(0, 1), E_FAIL},
        {"SetVideoInput", device->SetVideoInput(0, 2, true), E_FAIL},
        {"SetText", device->SetText(L"x"), E_FAIL},
        {"SetText2", device->SetText2(L"x", 0, 1, 1, 0, 0), E_FAIL},
        {"SetText3", device->SetText3(0, L"x", 0, 1, 1, 0, 0), E_FAIL},
        {"WriteVideoSample", device->WriteVideoSample(0, nullptr, 0), E_FAIL},
        {"AdjustVideoParamByWndSize", device->AdjustVideoParamByWndSize(100, 100), E_FAIL},
        {"StopCapture", device->StopCapture(), S_OK},
        {"EnableDataSink", device->EnableDataSink(true), S_OK},
        {"GetCapabilities(null)", device->GetCapabilities(nullptr), E_POINTER},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
    EXPECT_EQ(device->GetVideoInputCount(), 0);
    // Starts at 7 so that the 0 expected below must come from the device. The same query gives 1
    // once a capture is running.
    VideoEncSourceCaps caps{7};
    EXPECT_EQ(device->GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps.dwCaps, 0u);
}

TEST_F(VideoDeviceTest, StartCaptureNormalisesTheCallersRecordAndCaptures) {
    Video_CapEnc_Param p = CVideoDevice::DefaultParam();
    // An encoder id of 1 with mode 0 is not used as given: the start turns the pair into 3 and 1
    // and writes that back into the caller's own record, so callers must expect their argument to
    // change.
    p.encoder.nEncoderID = 1;
    p.encoder.nEncoderMode = 0;
    ASSERT_EQ(device->StartCapture(&p), S_OK);
    EXPECT_EQ(p.encoder.nEncoderID, 3);
    EXPECT_EQ(p.encoder.nEncoderMode, 1);
    EXPECT_TRUE(device->IsCapturing());
    VideoEncSourceCaps caps{};
    EXPECT_EQ(device->GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps.dwCaps, 1u);
    Video_CapEnc_Param got{};
    EXPECT_EQ(device->GetParam(&got), S_OK);
    EXPECT_EQ(got.encoder.nEncoderID, 3);
    // A second start while capturing is a parameter change.
    EXPECT_EQ(device->StartCapture(&p), S_OK);
    // The second start found the camera open and did not open it again.
    EXPECT_EQ(camera->OpenCount(), 1u);
    EXPECT_EQ(device->StopCapture(), S_OK);
    EXPECT_FALSE(device->IsCapturing());
    // Enable(true) starts again with the kept parameters; Enable(false) stops.
    EXPECT_EQ(device->Enable(true), S_OK);
    EXPECT_TRUE(device->IsCapturing());
    EXPECT_EQ(device->Enable(false), S_OK);
    EXPECT_FALSE(device->IsCapturing());
}

TEST_F(VideoDeviceTest, TheFirstSinkStartsTheCameraAndTheLastStopsIt) {
    FrameSink a, b;
    // The device keeps the address of the sink, so each sink has to be removed before it goes out
    // of scope.
    EXPECT_EQ(device->AddDataSink(&a, 11), S_OK);
    EXPECT_TRUE(device->IsCapturing()) << "started with the kept (default) parameters";
    // Accepted but without effect: the user data stays 11 and no second entry is made. That is why
    // one removal of this sink is enough further down.
    EXPECT_EQ(device->AddDataSink(&a, 22), S_OK);
    EXPECT_EQ(device->AddDataSink(&b, 33), S_OK);
    ASSERT_TRUE(a.WaitFor(3));
    ASSERT_TRUE(b.WaitFor(3));
    EXPECT_EQ(a.User(), 11u) << "a repeated sink keeps its first user data";
    EXPECT_EQ(b.User(), 33u);

    // Delivery off keeps the camera and the encoder running.
    EXPECT_EQ(device->EnableDataSink(false), S_OK);
    // Lets frames that were already on their way arrive before the count is taken; otherwise a
    // late one would look like a delivery after the switch-off.
    std::this_thread::sleep_for(200ms);
    const int frozen = a.Count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(a.Count(), frozen);
    EXPECT_TRUE(device->IsCapturing());
    EXPECT_EQ(device->EnableDataSink(true), S_OK);
    // The sink counts from its creation, so two new frames means the frozen count plus two.
    ASSERT_TRUE(a.WaitFor(frozen + 2));

    EXPECT_EQ(device->RemoveDataSink(&a), S_OK);
    EXPECT_TRUE(device->IsCapturing());
    FrameSink stranger;
    // Removing a sink that was never added is not an error and must not be counted as a removal:
    // the camera stops with the removal of the last real sink below.
    EXPECT_EQ(device->RemoveDataSink(&stranger), S_OK);
    EXPECT_EQ(device->RemoveDataSink(&b), S_OK);
    EXPECT_FALSE(device->IsCapturing());
}

TEST_F(VideoDeviceTest, ABitRateChangeKeepsTheCameraAndASizeChangeRestartsIt) {
    FrameSink sink;
    // Adding the sink also starts the camera, which is why GetParam below succeeds, unlike on an
    // idle device.
    ASSERT_EQ(device->AddDataSink(&sink, 0), S_OK);
    ASSERT_TRUE(sink.WaitFor(2));
    Video_CapEnc_Param p{};
    // Begins with the record in use, so that each following change differs from it in the named
    // fields alone.
    ASSERT_EQ(device->GetParam(&p), S_OK);
    p.encoder.nBitRate = 128000;
    ASSERT_EQ(device->SetParam(&p), S_OK);
    // The new bit rate was applied without opening the camera again.
    EXPECT_EQ(camera->OpenCount(), 1u);
    p.capture.nWidth = 640;
    p.capture.nHeight = 480;
    ASSERT_EQ(device->SetParam(&p), S_OK);
    // A different picture size cannot be applied to the open camera, so it is closed and opened a
    // second time.
    EXPECT_EQ(camera->OpenCount(), 2u);
    // A window size from the network never leaves the encoder nothing.
    EXPECT_EQ(device->AdjustVideoParamByWndSize(0, 1), S_OK);
    EXPECT_EQ(device->AdjustVideoParamByWndSize(1, 1), S_OK);
    // Counted after both tiny sizes were applied, so the three further frames prove that the
    // encoder still produces output with them.
    const int before = sink.Count();
    ASSERT_TRUE(sink.WaitFor(before + 3));
    // The sink lives on this function's stack, while the device is released later in TearDown, so
    // it has to be unregistered here.
    EXPECT_EQ(device->RemoveDataSink(&sink), S_OK);
}

TEST_F(VideoDeviceTest, ACameraFailureIsReportedAndTheDeviceStaysIdle) {
    // A camera index outside the list, then a camera another channel holds.
    Video_CapEnc_Param p = CVideoDevice::DefaultParam();
    // Well past the single camera in the list. The start is refused with E_INVALIDARG, and the
    // device can still be started normally afterwards.
    p.capture.nCapDevIndex = 4;
    EXPECT_EQ(device->StartCapture(&p), E_INVALIDARG);
    EXPECT_FALSE(device->IsCapturing());

    int result = 0;
    FRAMEWORKSDK::CFrameUnknown* second = CVideoDevice::CreateInstance(nullptr, &factory, &result);
    // As in SetUp, an object from CreateInstance gets its reference by hand; the release at the
    // end of this test matches it.
    second->NonDelegatingAddRef();
    auto* other = dynamic_cast<CVideoDevice*>(second);
    Video_CapEnc_Param q = CVideoDevice::DefaultParam();
    ASSERT_EQ(device->StartCapture(&q), S_OK);
    // Held by another device of this module, the camera answers with its own code. A camera that
    // reports itself busy gives plain E_FAIL, as the next test shows.
    EXPECT_EQ(other->StartCapture(&q), QV_E_ACCESSDENIED);
    EXPECT_FALSE(other->IsCapturing());
    device->StopCapture();
    EXPECT_EQ(other->StartCapture(&q), S_OK) << "free again once the first stopped";
    second->NonDelegatingRelease();
}

TEST_F(VideoDeviceTest, ABusyCameraIsAFailureNotASilentSuccess) {
    platform::capture::VirtualCameraConfig busy;
    busy.fault = platform::capture::VirtualCameraConfig::Fault::kBusy;
    // Replaces the backend after the device was created, so the device must look the backend up
    // when it starts and not when it is made. The camera member still points at the old backend
    // and says nothing about this one.
    platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>(busy));
    Video_CapEnc_Param p = CVideoDevice::DefaultParam();
    EXPECT_EQ(device->StartCapture(&p), E_FAIL);
    EXPECT_FALSE(device->IsCapturing());
    FrameSink sink;
    // S_OK means that the sink was registered, not that pictures will come. A caller that needs to
    // know has to ask IsCapturing.
    EXPECT_EQ(device->AddDataSink(&sink, 0), S_OK);
    EXPECT_FALSE(device->IsCapturing()) << "a failed implicit start leaves the device idle";
    // The sink stayed registered in spite of the failed start, so it is taken out before it goes
    // out of scope.
    device->RemoveDataSink(&sink);
}

TEST_F(VideoDeviceTest, TheLocalPreviewRendersShowTheCamera) {
    platform::videoview::RecordingView view(352, 288);
    // A render needs a notify record. Without one the answer is 0, which is no valid id, and no
    // number is used up: the next render gets 1.
    EXPECT_EQ(device->AddRender(view.Handle(), nullptr), 0u);
    WBASE_NOTIFY notify{};
    const uint32_t id = device->AddRender(view.Handle(), &notify);
    EXPECT_EQ(id, 1u);
    // Keeps this thread's run loop turning while it waits, so that the view gets its chance to
    // paint; it gives up after five seconds.
    platform::runloop::runUntil([&] { return view.PaintCount() >= 3; }, 5s);
    EXPECT_GE(view.PaintCount(), 3u);
    uint32_t size = 0;
    tagRECT r{};
    VideoRender_State st{};
    // These calls run in row order too, so SetRenderPos with an empty rectangle comes before the
    // GetRenderPos that overwrites it. An unknown id such as 99 gives E_FAIL from most operations,
    // but the raw data callback and the render window calls accept it.
    struct Row {
        const char* what;
        HRESULT got, want;
    } rows[] = {
        {"ReadLastFrame", device->ReadLastFrame(id, nullptr, &size), QV_E_NOTIMPL},
        {"Write", device->Write(id, nullptr, 0), QV_E_NOTIMPL},
        {"SetSyncTime", device->SetSyncTime(id, nullptr), QV_E_NOTIMPL},
        {"SetRenderPos(null)", device->SetRenderPos(id, nullptr), E_POINTER},
        {"SetRenderPos", device->SetRenderPos(id, &r), S_OK},
        {"SetRenderPos(99)", device->SetRenderPos(99, &r), E_FAIL},
        {"GetRenderPos(null)", device->GetRenderPos(id, nullptr), E_POINTER},
        {"GetRenderPos", device->GetRenderPos(id, &r), S_OK},
        {"GetState(null)", device->GetState(id, nullptr), E_POINTER},
        {"GetState", device->GetState(id, &st), S_OK},
        {"GetState(99)", device->GetState(99, &st), E_FAIL},
        {"Show", device->Show(id, true), S_OK},
        {"Show(99)", device->Show(99, true), E_FAIL},
        {"ShowText", device->ShowText(id, L"me"), S_OK},
        {"OnDraw", device->OnDraw(id), S_OK},
        {"OnDraw(99)", device->OnDraw(99), E_FAIL},
        {"SavePicture", device->SavePicture(id, L"x.bmp"), E_FAIL},
        {"SetDisplayMode", device->SetDisplayMode(id, 2), S_OK},
        {"SetRawDataCallback", device->SetRawDataCallback(99, nullptr, nullptr), S_OK},
        {"SetRenderWnd", device->SetRenderWnd(99, nullptr), S_OK},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
    // The rectangle set above was all zero, so this width was filled in from the view, which was
    // made 352 wide.
    EXPECT_EQ(r.right, 352) << "the view's own size";
    EXPECT_EQ(device->RemoveRender(id), S_OK);
    // Removing the same render again is harmless and still succeeds.
    EXPECT_EQ(device->RemoveRender(id), S_OK);
    EXPECT_FALSE(device->IsCapturing()) << "removing a render with no sink leaves the camera off";
}

// ---------------------------------------------------------------------------

class RenderManagerComponentTest : public testing::Test {
protected:
    void SetUp() override {
        WVideo_Initialize(nullptr, nullptr);
        int result = 0;
        made = WAVDevice::CVideoRenderManager::CreateInstance(nullptr, &factory, &result);
        ASSERT_EQ(result, S_OK);
        // Two references are held in this fixture: this one on the object and the one that comes
        // with the queried interface. TearDown gives back both, the interface first.
        made->NonDelegatingAddRef();
        void* out = nullptr;
        ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IVideoRenderManager, &out), S_OK);
        manager = static_cast<IVideoRenderManager*>(out);
    }
    void TearDown() override {
        manager->Release();
        made->NonDelegatingRelease();
    }
    devtest::BareFactory factory;
    FRAMEWORKSDK::CFrameUnknown* made = nullptr;
    IVideoRenderManager* manager = nullptr;
};

TEST_F(RenderManagerComponentTest, AnswersEveryOperationWithItsResultCode) {
    platform::videoview::RecordingView view;
    WBASE_NOTIFY notify{};
    EXPECT_EQ(manager->AddRender(view.Handle(), nullptr), 0u);
    const uint32_t id = manager->AddRender(view.Handle(), &notify);
    EXPECT_EQ(id, 1u);
    // Too short to be accepted as a picture. With a known id the answer is E_INVALIDARG, with id
    // 99 it is E_FAIL, so the id is looked up before the data is examined.
    uint8_t tiny[7] = {};
    tagRECT r{5, 5, 5, 5};
    VideoRender_State st{};
    uint32_t size = 0;
    // The order of the rows is part of the test: RemoveRender on the real id must stay last,
    // because the rows before it need that render to exist. Null pointers give E_POINTER, while a
    // valid request made before any picture has arrived gives E_FAIL.
    struct Row {
        const char* what;
        HRESULT got, want;
    } rows[] = {
        {"SetSyncTime", manager->SetSyncTime(id, nullptr), S_OK},
        {"SetSyncTime(99)", manager->SetSyncTime(99, nullptr), E_FAIL},
        {"Write(7 bytes)", manager->Write(id, tiny, 7), E_INVALIDARG},
        {"Write(99)", manager->Write(99, tiny, 7), E_FAIL},
        {"SetRenderPos(null)", manager->SetRenderPos(id, nullptr), E_POINTER},
        {"SetRenderPos", manager->SetRenderPos(id, &r), S_OK},
        {"SetRenderPos(99)", manager->SetRenderPos(99, &r), E_FAIL},
        {"GetRenderPos(null)", manager->GetRenderPos(id, nullptr), E_POINTER},
        {"GetRenderPos(99)", manager->GetRenderPos(99, &r), E_FAIL},
        {"Show", manager->Show(id, true), S_OK},
        {"Show(99)", manager->Show(99, true), E_FAIL},
        {"ShowText(99)", manager->ShowText(99, L"x"), E_FAIL},
        {"ShowText2", manager->ShowText2(id, L"x", 0, 1, 1, 0, 0), S_OK},
        {"ShowText3", manager->ShowText3(id, 1, L"x", 0, 1, 1, 0, 0), S_OK},
        {"OnDraw", manager->OnDraw(id), S_OK},
        {"OnDraw(99)", manager->OnDraw(99), E_FAIL},
        {"SavePicture(no picture)", manager->SavePicture(id, L"x.bmp"), E_FAIL},
        {"SavePicture(null)", manager->SavePicture(id, nullptr), E_POINTER},
        {"GetState(null)", manager->GetState(id, nullptr), E_POINTER},
        {"GetState", manager->GetState(id, &st), S_OK},
        {"GetState(99)", manager->GetState(99, &st), E_FAIL},
        {"SetDisplayMode", manager->SetDisplayMode(id, 1), S_OK},
        {"SetDisplayMode(99)", manager->SetDisplayMode(99, 1), E_FAIL},
        {"ReadLastFrame(null)", manager->ReadLastFrame(id, nullptr, nullptr), E_POINTER},
        {"ReadLastFrame(none yet)", manager->ReadLastFrame(id, nullptr, &size), E_FAIL},
        {"SetRawDataCallback", manager->SetRawDataCallback(99, nullptr, nullptr), S_OK},
        {"SetRenderWnd", manager->SetRenderWnd(99, nullptr), S_OK},
        {"RemoveRender(99)", manager->RemoveRender(99), S_OK},
        {"RemoveRender", manager->RemoveRender(id), S_OK},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_EQ(size, 0u);
    // The first render has just been removed, yet its number is not handed out again, so a stale
    // id can never reach a newer render.
    EXPECT_EQ(manager->AddRender(view.Handle(), &notify), 2u) << "ids are never reused";
}

// ---------------------------------------------------------------------------

TEST(PluginVideoCapture, DrivesThePluginAndDropsMalformedFormats) {
    WVideo_Initialize(nullptr, nullptr);
    // Stands outside the engine's ownership: the capture object keeps this address, and the
    // plug-in is still there when that object is deleted below.
    devtest::FakePlugin plugin(7);
    auto* capture = new WAVDevice::CPluginVideoCapture(&plugin);
    FrameSink sink;
    Video_CapEnc_Param p = WAVDevice::CVideoDevice::DefaultParam();
    p.encoder.nEncoderID = 3;
    EXPECT_EQ(capture->StartCapture(nullptr, &sink), E_POINTER);
    ASSERT_EQ(capture->StartCapture(&p, &sink), S_OK);
    const auto calls = plugin.Calls();
    // Fatal, because the checks below count back from the end, and size() - 2 on a shorter list
    // would wrap round to a huge index.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetMediaFormat(2,28)");
    // Counted from the end, so other calls may stand between the format and these two. What must
    // hold is that the callback is set before the stream is enabled.
    EXPECT_EQ(calls[calls.size() - 2], "SetSampleCallback(2,fn)");
    EXPECT_EQ(calls.back(), "EnableMediaStream(2,1)");
    const std::vector<uint32_t> sent = plugin.Format();
    // Seven 32-bit words are the 28 bytes announced in the first call.
    ASSERT_EQ(sent.size(), 7u);
    WAVDevice::AVPluginVideoFormat f{};
    // Copied byte by byte into the named structure, since reading the words through a pointer of
    // another type would be undefined behaviour.
    memcpy(&f, sent.data(), sizeof f);
    EXPECT_EQ(f.dwFourCC, QV_FOURCC_I420);
    EXPECT_EQ(f.dwWidth, 320u);
    // I420 takes 12 bits a pixel: 320 * 240 * 12 / 8 = 115200 bytes. The test picture below is
    // built to exactly this size.
    EXPECT_EQ(f.dwSizeImage, 320u * 240 * 12 / 8);

    // A sample whose format record is 24 bytes long is dropped.
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 0x80);
    uint8_t shortRecord[24] = {};
    plugin.Send(shortRecord, 24, picture.data(), picture.size());
    // A full record has 28 bytes, so this one is four short; the picture is counted as dropped
    // although its data was complete.
    EXPECT_EQ(capture->DroppedSamples(), 1u);
    // A proper record and pictures go through to the encoder.
    capture->EnableDataSink(true);
    // One picture every 70 ms, as a camera would, until two are encoded.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (sink.Count() < 2 && std::chrono::steady_clock::now() < deadline) {
        plugin.Send(&f, sizeof f, picture.data(), picture.size());
        // Serves as the pause between two pictures and also ends early once the second frame is
        // there. The result is ignored because the loop condition checks the count again.
        sink.WaitFor(2, 70ms);
    }
    EXPECT_GE(sink.Count(), 2);
    VideoEncSourceCaps caps{9};
    EXPECT_EQ(capture->GetCapabilities(&caps), S_OK);
    // Zero even though this capture is running, where the camera device answers 1. The starting
    // value of 9 shows that it was written.
    EXPECT_EQ(caps.dwCaps, 0u);
    EXPECT_EQ(capture->ShowConfigPage(nullptr), QV_E_NOTIMPL);
    EXPECT_EQ(capture->GetVideoInputCount(), 0);
    // Returns the plug-in to its owner and clears the sample callback, so the plug-in can no
    // longer call into this object. Operations that need a plug-in answer E_NOINTERFACE
    // afterwards.
    EXPECT_EQ(capture->DetachAVPlugin(), &plugin);
    EXPECT_EQ(plugin.Calls().back(), "SetSampleCallback(2,null)");
    EXPECT_EQ(capture->SetParam(&p), E_NOINTERFACE);
    EXPECT_EQ(capture->ShowPropertyPage(nullptr), E_NOINTERFACE);
    // Still called after the detach, with no plug-in left to stop, and followed by the deletion
    // while the sink is alive.
    capture->StopCapture();
    capture->DeleteSelfObject();

    // A plug-in of kind 513 keeps its own size whatever the window.
    devtest::FakePlugin fixed(WAVDevice::kPluginKindFixedSize);
    auto* other = new WAVDevice::CPluginVideoCapture(&fixed);
    // Accepted although no capture was started on this object.
    EXPECT_EQ(other->AdjustVideoParamByWndSize(10, 10), S_OK);
    other->DeleteSelfObject();
}

}  // namespace
