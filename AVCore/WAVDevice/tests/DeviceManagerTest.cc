// The global device manager over virtual microphones and speakers and fake
// plug-ins: the lists, their refresh, the engine rules and the plug-in
// bookkeeping.
#include "AVCore/WAVDevice/GlobalDeviceManager.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "AVCore/WAVDevice/NormalSpeexEngine.h"
#include "AVCore/WAVDevice/PluginAudioEngine.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"

namespace {

using devtest::FakePlugin;
using devtest::VirtualDevices;
using platform::audio::VirtualConfig;
using WAVDevice::CGlobalDeviceManager;
using WAVDevice::IAudioEngine;

VirtualConfig TwoMicrophones() {
    VirtualConfig config;
    config.microphones.resize(2);
    config.microphones[0].name = "Desk Microphone";
    config.microphones[1].name = "Headset Microphone";
    config.speakers.resize(2);
    config.speakers[0].name = "Speakers";
    config.speakers[1].name = "Headphones";
    return config;
}

TEST(GlobalDeviceManager, OneInstanceWhateverIsCreatedAndReleasesNeverDeleteIt) {
    VirtualDevices devices(TwoMicrophones());
    int result = -1;
    EXPECT_EQ(CGlobalDeviceManager::CreateInstance(nullptr, &devices.factory, &result), devices.manager);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(CGlobalDeviceManager::CreateInstance(nullptr, &devices.factory, nullptr), nullptr);
    void* out = nullptr;
    ASSERT_EQ(devices.manager->NonDelegatingQueryInterface(IID_IAVDevManager, &out), S_OK);
    auto* iface = static_cast<WAVDevice::IAVDevManager*>(out);
    EXPECT_EQ(iface->Release(), 1u);
    EXPECT_EQ(iface->Release(), 1u);  // never below 1, never deleted
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), devices.manager);
    EXPECT_EQ(devices.manager->NonDelegatingQueryInterface(IID_IAudioDevice, &out), E_NOINTERFACE);
}

TEST(GlobalDeviceManager, NoFactoryNoManager) {
    platform::audio::InstallBackend(std::make_shared<platform::audio::VirtualBackend>());
    int result = 0;
    EXPECT_EQ(CGlobalDeviceManager::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), nullptr);
    platform::audio::InstallBackend(nullptr);
}

TEST(GlobalDeviceManager, ListsMicrophonesAndSpeakersInTheLayersOrder) {
    VirtualDevices devices(TwoMicrophones());
    CGlobalDeviceManager& m = *devices.manager;
    ASSERT_EQ(m.GetAudioCapDevCount(), 2u);
    wchar_t name[256];
    ASSERT_EQ(m.GetAudioCapDevInfo(1, name, 256), S_OK);
    EXPECT_EQ(std::wstring(name), L"Headset Microphone");
    EXPECT_EQ(m.GetAudioPlayDevCount(), 2u);
    ASSERT_EQ(m.GetAudioPlayDevInfo(1, name, 256), S_OK);
    EXPECT_EQ(std::wstring(name), L"Headphones");
    // Bad indices and buffers.
    const struct {
        int index;
        bool nullName;
        uint32_t capacity;
        HRESULT want;
    } rows[] = {
        {-1, false, 256, E_INVALIDARG}, {2, false, 256, E_INVALIDARG}, {0, true, 256, E_INVALIDARG},
        {0, false, 0, E_INVALIDARG},    {0, false, 15, E_OUTOFMEMORY},  // "Desk Microphone" is 15
        {0, false, 16, S_OK},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(m.GetAudioCapDevInfo(r.index, r.nullName ? nullptr : name, r.capacity), r.want)
            << r.index << "/" << r.capacity;
    }
    // A bad speaker index leaves the buffer alone.
    std::wmemset(name, L'X', 4);
    EXPECT_EQ(m.GetAudioPlayDevInfo(5, name, 256), S_OK);
    EXPECT_EQ(name[0], L'X');
    EXPECT_EQ(m.GetAudioPlayDevInfo(0, nullptr, 256), E_POINTER);
}

// A failed lookup (no room for the terminator) releases the list's lock on
// its way out: another thread gets its answer at once.
TEST(GlobalDeviceManager, AFailedLookupLeavesTheListUnlocked) {
    VirtualDevices devices;
    CGlobalDeviceManager& m = *devices.manager;
    FakePlugin camera;
    wchar_t label[] = L"Plug-in Camera";
    ASSERT_EQ(m.AddVideoPlugin(&camera, label), S_OK);
    ASSERT_EQ(m.GetVideoCapDevCount(), 1u);
    wchar_t name[64];
    EXPECT_EQ(m.GetVideoCapDevInfo(0, name, 14), E_OUTOFMEMORY);
    auto other = std::async(std::launch::async, [&] {
        wchar_t out[64];
        return m.GetVideoCapDevInfo(0, out, 64);
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(other.get(), S_OK);
}

TEST(GlobalDeviceManager, PluginsAreListedOnceAndRemovedWithTheirEngine) {
    VirtualDevices devices(TwoMicrophones());
    CGlobalDeviceManager& m = *devices.manager;
    FakePlugin plugin(3);
    wchar_t label[] = L"Plug-in Microphone";
    EXPECT_EQ(m.AddAudioPlugin(nullptr, label), E_POINTER);
    EXPECT_EQ(m.AddAudioPlugin(&plugin, nullptr), E_POINTER);
    ASSERT_EQ(m.AddAudioPlugin(&plugin, label), S_OK);
    ASSERT_EQ(m.AddAudioPlugin(&plugin, label), S_OK);  // listed once
    wchar_t name[256];
    ASSERT_EQ(m.GetAudioCapDevInfo(2, name, 256), S_OK);
    EXPECT_EQ(std::wstring(name), L"Plug-in Microphone");
    EXPECT_EQ(m.GetAudioCapDevInfo(3, name, 256), E_INVALIDARG);

    // Its engine is the plug-in engine, and only one may exist.
    IAudioEngine* engine = nullptr;
    ASSERT_EQ(m.CreateAudioEngine(2, &engine, 0), S_OK);
    ASSERT_NE(dynamic_cast<WAVDevice::CPluginAudioEngine*>(engine), nullptr);
    IAudioEngine* second = reinterpret_cast<IAudioEngine*>(1);
    EXPECT_EQ(m.CreateAudioEngine(2, &second, 0), WAVDevice::kDeviceInUse);
    EXPECT_EQ(second, nullptr);

    // Removing the plug-in detaches the engine: capture is refused after it.
    EXPECT_EQ(m.RemoveAudioPlugin(&plugin), S_OK);
    EXPECT_EQ(engine->StartCapture(2), E_NOINTERFACE);
    EXPECT_EQ(engine->StopCapture(), S_OK);
    EXPECT_EQ(m.RemoveAudioPlugin(&plugin), S_OK);  // not listed any more
    EXPECT_EQ(m.RemoveAudioPlugin(nullptr), E_POINTER);
    m.DestroyAudioEngine(engine);
    m.DestroyAudioEngine(nullptr);
}

TEST(GlobalDeviceManager, RefreshDropsPluginMicrophonesAndKeepsPluginCameras) {
    VirtualDevices devices(TwoMicrophones());
    CGlobalDeviceManager& m = *devices.manager;
    FakePlugin mic, cam1, cam2;
    wchar_t a[] = L"Plug-in Microphone", b[] = L"First Camera", c[] = L"Second Camera";
    m.AddAudioPlugin(&mic, a);
    m.AddVideoPlugin(&cam1, b);
    m.AddVideoPlugin(&cam2, c);
    EXPECT_EQ(m.GetAudioCapDevCount(), 2u);  // the count refreshes the list
    ASSERT_EQ(m.GetVideoCapDevCount(), 2u);  // no system camera yet; both plug-ins stay
    wchar_t name[256];
    ASSERT_EQ(m.GetVideoCapDevInfo(1, name, 256), S_OK);
    EXPECT_EQ(std::wstring(name), L"Second Camera");
}

TEST(GlobalDeviceManager, EngineChoiceAndRecreationRules) {
    VirtualDevices devices(TwoMicrophones());
    CGlobalDeviceManager& m = *devices.manager;
    FakePlugin plugin;
    wchar_t label[] = L"Plug-in Microphone";
    m.AddAudioPlugin(&plugin, label);  // index 2

    // The standard engine for index 0, negative and too large indices, and
    // the system's microphones; the plug-in engine for the plug-in device.
    const struct {
        int index;
        bool plugin;
    } choice[] = {{0, false}, {-1, false}, {9, false}, {1, false}, {2, true}};
    for (const auto& c : choice) {
        IAudioEngine* engine = nullptr;
        ASSERT_EQ(m.CreateAudioEngine(c.index, &engine, 0), S_OK) << c.index;
        EXPECT_EQ(dynamic_cast<WAVDevice::CPluginAudioEngine*>(engine) != nullptr, c.plugin) << c.index;
        m.DestroyAudioEngine(engine);
    }
    EXPECT_EQ(m.CreateAudioEngine(0, nullptr, 0), E_POINTER);

    const struct {
        int oldIndex, newIndex;
        bool recreate;
    } rules[] = {
        {2, 2, false},  // the same index, whatever it is
        {0, 1, false},  // two system microphones share the engine
        {0, 5, false},  // a new index beyond the list
        {-1, 0, true},  // from no device to a listed one
        {9, 1, true},   // from beyond the list
        {0, 2, true},   // to the plug-in
        {2, 1, true},   // from the plug-in
        {-1, -1, false},
    };
    for (const auto& r : rules)
        EXPECT_EQ(m.NeedRecreateAudioEngine(r.oldIndex, r.newIndex), r.recreate)
            << r.oldIndex << "->" << r.newIndex;
}

// An engine's place in the list follows it until it is destroyed: a plug-in
// device whose engine went can have a new one.
TEST(GlobalDeviceManager, ADestroyedEngineFreesItsDevice) {
    VirtualDevices devices;
    CGlobalDeviceManager& m = *devices.manager;
    FakePlugin plugin;
    wchar_t label[] = L"Plug-in Microphone";
    m.AddAudioPlugin(&plugin, label);  // index 1
    IAudioEngine* engine = nullptr;
    ASSERT_EQ(m.CreateAudioEngine(1, &engine, 0), S_OK);
    m.DestroyAudioEngine(engine);
    ASSERT_EQ(m.CreateAudioEngine(1, &engine, 0), S_OK);
    m.DestroyAudioEngine(engine);
}

// A frame sink that is never called in these tests.
class NoFrames : public IVideoDataSink {
public:
    HRESULT OnVideoData(uint64_t, uint8_t*, uint32_t, bool) override { return S_OK; }
};

TEST(GlobalDeviceManager, ACameraIsCapturedOnceAndPluginCamerasComeAfterTheSystemsOwn) {
    platform::capture::VirtualCameraConfig one;
    VirtualDevices devices({}, one);
    CGlobalDeviceManager& m = *devices.manager;
    FakePlugin cam;
    wchar_t label[] = L"Plug-in Camera";
    m.AddVideoPlugin(&cam, label);
    ASSERT_EQ(m.GetVideoCapDevCount(), 2u);
    wchar_t name[64];
    ASSERT_EQ(m.GetVideoCapDevInfo(0, name, 64), S_OK);
    EXPECT_EQ(std::wstring(name), L"Virtual Camera");
    ASSERT_EQ(m.GetVideoCapDevInfo(1, name, 64), S_OK);
    EXPECT_EQ(std::wstring(name), L"Plug-in Camera");

    Video_CapEnc_Param param{};
    param.capture = {0, 320, 240, 15, 0, 1, 0, 0, 0};
    param.encoder = {3, 1, 15, 80, 100, 256000, 15};
    NoFrames sink;
    WAVDevice::IVideoCapture* capture = nullptr;
    EXPECT_EQ(m.CreateVideoCapture(nullptr, &sink, &capture), E_POINTER);
    ASSERT_EQ(m.CreateVideoCapture(&param, &sink, &capture), S_OK);
    ASSERT_NE(capture, nullptr);
    WAVDevice::IVideoCapture* second = nullptr;
    EXPECT_EQ(m.CreateVideoCapture(&param, &sink, &second), WAVDevice::kDeviceInUse);
    EXPECT_EQ(second, nullptr);
    capture->StopCapture();
    m.DestroyVideoCapture(capture);
    ASSERT_EQ(m.CreateVideoCapture(&param, &sink, &second), S_OK) << "free again once destroyed";
    second->StopCapture();
    m.DestroyVideoCapture(second);

    // The plug-in camera gets the plug-in's capture object.
    param.capture.nCapDevIndex = 1;
    ASSERT_EQ(m.CreateVideoDisableCapture(&param, &sink, &capture), S_OK);
    EXPECT_EQ(cam.Calls().back(), "EnableMediaStream(2,1)");
    EXPECT_EQ(m.RemoveVideoPlugin(&cam), S_OK);
    EXPECT_EQ(cam.Calls().back(), "SetSampleCallback(2,null)") << "detached from the plug-in that goes";
    capture->StopCapture();
    m.DestroyVideoCapture(capture);

    param.capture.nCapDevIndex = 3;
    EXPECT_EQ(m.CreateVideoCapture(&param, &sink, &capture), E_INVALIDARG);
    EXPECT_EQ(m.NeedRecreateVideoCapture(-1, 0), true);
    EXPECT_EQ(m.NeedRecreateVideoCapture(0, 0), false);
    m.DestroyVideoCapture(nullptr);
}

// Components are made on many threads: whichever comes first makes the one
// manager, the others get it.
TEST(GlobalDeviceManager, ConcurrentCreationsMakeOneManager) {
    platform::audio::InstallBackend(std::make_shared<platform::audio::VirtualBackend>());
    devtest::BareFactory factory;
    std::vector<FRAMEWORKSDK::CFrameUnknown*> made(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < made.size(); ++i) {
        threads.emplace_back([&, i] {
            int result = -1;
            made[i] = CGlobalDeviceManager::CreateInstance(nullptr, &factory, &result);
        });
    }
    for (auto& t : threads) t.join();
    for (auto* m : made) EXPECT_EQ(m, made[0]);
    EXPECT_EQ(made[0], CGlobalDeviceManager::GetInstance());
    CGlobalDeviceManager::ReleaseInstance();
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), nullptr);
    platform::audio::InstallBackend(nullptr);
}

}  // namespace
