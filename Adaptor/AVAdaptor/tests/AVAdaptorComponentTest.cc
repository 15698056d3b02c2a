// The audio and video wrappers over the real components of the device
// module on virtual devices: what a window sees of device names, the play
// format, mixer sources and volumes, and of a camera's preview drawn into a
// view with its render notifications reaching the tile on the main thread.
#include <gtest/gtest.h>

#include <chrono>

#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/WAVDevice/VideoDevice.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/VideoDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/VideoRenderManagerAdaptor.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/capture/VirtualCamera.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"

namespace {

using namespace std::chrono_literals;
namespace rl = platform::runloop;

// Both tests create a component over virtual devices, query its interfaces, put them into a
// CConfDataContainer and make the adaptors from that container. The adaptors live in an inner
// block, so they are gone before the container's pointers are cleared and the references released.
// The audio test calls straight through and checks each answer; the video test starts a capture
// and runs the main loop until frames were painted and a notification arrived.
TEST(AudioBridgeOverTheDevice, NamesFormatSourcesAndVolumes) {
    platform::audio::VirtualConfig config;
    // The names are set before VirtualDevices is built from the config, and hold characters
    // outside ASCII so that their conversion is checked too.
    config.microphones[0].name = "Mikrofon \u4e2d";
    config.speakers[0].name = "Lautsprecher \u00fc";
    devtest::VirtualDevices devices(config);
    int result = -1;
    FRAMEWORKSDK::CFrameUnknown* inner =
        WAVDevice::CAudioDevice::CreateInstance(nullptr, &devices.factory, &result);
    ASSERT_EQ(result, S_OK);
    void* out = nullptr;
    // The reference gained by this query is the one that device->Release() gives back at the end.
    ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out), S_OK);
    // A cast from void* adjusts nothing, so the type must be the interface that the IID asked for.
    auto* device = static_cast<IAudioDevice*>(out);

    CConfDataContainer container;
    container.m_pAudioDevice = device;
    {
        auto a = AudioDeviceAdaptor::create(&container);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->getCapDevicesCount(), 1);
        EXPECT_EQ(a->getPlayDevicesCount(), 1);
        std::string name;
        // The size of 10 does not cut the name: in UTF-8 it takes 12 bytes, nine for "Mikrofon "
        // and three for the last character, and comes back whole.
        EXPECT_EQ(a->getCapDeviceInfo(0, name, 10), 0);
        EXPECT_EQ(name, "Mikrofon \u4e2d");
        EXPECT_EQ(a->getPlayDeviceInfo(0, name, 10), 0);
        EXPECT_EQ(name, "Lautsprecher \u00fc");
        name = "stale";
        EXPECT_NE(a->getCapDeviceInfo(1, name, 256), 0);  // outside the list: the device's error
        EXPECT_EQ(name, "");

        auto format = std::make_shared<WaveFormatExObj>();
        EXPECT_EQ(a->getPlayDataFormat(format), 0);
        // The numbers depend on each other: 1 channel of 16 bits makes a block of 2 bytes, and
        // 16000 blocks a second make 32000 bytes. Tag 1 is plain PCM.
        EXPECT_EQ(std::make_tuple(format->wFormatTag, format->nChannels, format->nSamplesPerSec,
                                  format->nAvgBytesPerSec, format->nBlockAlign, format->wBitsPerSample,
                                  format->cbSize),
                  std::make_tuple(1, 1, 16000u, 32000u, 2, 16, 0));

        const uint64_t source = a->addSource();
        EXPECT_NE(source, 0u);
        EXPECT_EQ(a->sourceIsExist(source), 1);
        EXPECT_EQ(a->setSourceVolume(source, 30), 0);
        int32_t v = -1, mx = -1, mn = -1;
        EXPECT_EQ(a->getSourceVolume(source, &v, &mx, &mn), 0);
        // The order is value, maximum, minimum. Each starts at -1, which is none of the expected
        // numbers, so an unwritten one would show.
        EXPECT_EQ(std::make_tuple(v, mx, mn), std::make_tuple(30, 100, 0));
        EXPECT_EQ(a->removeSource(source), 0);
        EXPECT_EQ(a->sourceIsExist(source), 0);
        // A second removal fails because the source is already gone. The cast makes the code
        // negative, -2147467259, to match a result that keeps its sign.
        EXPECT_EQ(a->removeSource(source), static_cast<int32_t>(0x80004005u));

        int32_t encoderID = 0, rate = 0;
        EXPECT_EQ(a->getEncoderCount(), 8);
        EXPECT_EQ(a->getEncoderInfo(0, &encoderID, &rate, name, 1), 0);
        EXPECT_FALSE(name.empty());
    }
    // Cleared before the release, so the container is not left pointing at a device that may be
    // gone.
    container.m_pAudioDevice = nullptr;
    device->Release();
}

class Tile {
public:
    // Called through the member pointer given to addRender. The list needs no lock because it is
    // filled and read on the main thread.
    void onRender(const RenderNotifyDict& d) {
        EXPECT_TRUE(rl::isMainThread());
        got.push_back(d);
    }
    std::vector<RenderNotifyDict> got;
};

TEST(VideoBridgeOverTheDevice, APreviewDrawsAndNotifiesItsTile) {
    WVideo_Initialize(nullptr, nullptr);
    devtest::VirtualDevices devices({}, platform::capture::VirtualCameraConfig{});
    int result = -1;
    FRAMEWORKSDK::CFrameUnknown* made =
        WAVDevice::CVideoDevice::CreateInstance(nullptr, &devices.factory, &result);
    ASSERT_EQ(result, S_OK);
    // An extra reference for the test itself, given back by NonDelegatingRelease in the last line;
    // the two queried interfaces are released separately.
    made->NonDelegatingAddRef();
    void* out = nullptr;
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IVideoDevice, &out), S_OK);
    auto* camera = static_cast<IVideoDevice*>(out);
    // The same object answers for the preview. The variable out is reused, so the camera pointer
    // had to be taken from it first.
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IVideoRenderManager, &out), S_OK);
    auto* preview = static_cast<IVideoRenderManager*>(out);

    CConfDataContainer container;
    container.m_pVideoDevice[0] = camera;
    container.m_pLocalRenderManager[0] = preview;
    container.m_nVideoDevCount = 1;
    {
        auto device = VideoDeviceAdaptor::create(0, &container);
        ASSERT_TRUE(device);
        std::string name;
        EXPECT_EQ(device->getCapDeviceInfo(0, name, 4), 0);
        EXPECT_EQ(name, "Virtual Camera");

        auto tile = std::make_shared<Tile>();
        // Declared before renders and therefore destroyed after it: the view outlasts the adaptor
        // that was given its handle.
        platform::videoview::RecordingView view(352, 288);
        auto renders = VideoRenderManagerAdaptor::createForLocalRenderManager(5, &container);
        ASSERT_TRUE(renders);
        const uint32_t id = renders->addRender(view.Handle(), tile, &Tile::onRender);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(renders->setRenderPos(id, QVRect{0.9, 0.9, 351.5, 287.5}), 0);
        EXPECT_EQ(renders->show(id, 1), 0);
        // The camera starts from the window's parameters; its preview gets
        // its format and counts its frames.
        auto param = std::make_shared<Video_CapEnc_ParamObj>();
        // The window's object is filled from the device's own defaults through the adaptor's
        // conversion, so the test does not have to spell out a format.
        const Video_CapEnc_Param defaults = WAVDevice::CVideoDevice::DefaultParam();
        VideoDeviceAdaptor::Video_CapEnc_Param_ToVideo_CapEnc_ParamObj(&defaults, param);
        EXPECT_EQ(device->startCapture(param), 0);
        // The loop has to run while waiting, since notifications reach the tile on this thread and
        // a plain sleep would hold them back. Both conditions must be met within 10 seconds, or
        // the paint count is printed.
        EXPECT_TRUE(rl::runUntil([&] { return view.PaintCount() >= 3 && !tile->got.empty(); }, 10s))
            << view.PaintCount();
        // Stops the test here if nothing came, because the next line reads the first element.
        ASSERT_FALSE(tile->got.empty()) << view.PaintCount();
        // The third field is the id that addRender returned, which ties the notification to this
        // render.
        EXPECT_EQ(tile->got[0], (RenderNotifyDict{200, 4097, id, 0}));
        auto state = std::make_shared<VideoRender_StateObj>();
        EXPECT_EQ(renders->getState(id, state), 0);
        EXPECT_GT(state->dwWidth, 0u);
        EXPECT_EQ(renders->removeRender(id), 0);
        EXPECT_EQ(device->stopCapture(), 0);
        // Lets work still queued for the main thread finish while the tile, the view and the
        // adaptors exist.
        rl::runUntilIdle();
    }
    container.m_pVideoDevice[0] = nullptr;
    container.m_pLocalRenderManager[0] = nullptr;
    preview->Release();
    camera->Release();
    made->NonDelegatingRelease();
}

}  // namespace
