// Each component wrapper made, used and dropped 200 times while the
// component's own threads keep delivering: audio packets into a data sink
// of the real audio device, render notifications and file notifications
// from worker threads, file notifications that wait for the main thread.
// Nothing may reach a wrapper or target that went, nothing may hang, and
// under the sanitizers nothing may race or leak.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/MultiAVMPAdaptor.h"
#include "Adaptor/AVAdaptor/VideoRenderManagerAdaptor.h"
#include "Adaptor/AVAdaptor/testing/FakeMediaDevices.h"
#include "Adaptor/AVAdaptor/testing/FakeMultiAVMP.h"
#include "Adaptor/FileManagerAdaptor/FileManagerAdaptor.h"
#include "Adaptor/FileManagerAdaptor/testing/FakeFileManager.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/RunLoop.h"

namespace {

using namespace std::chrono_literals;
namespace rl = platform::runloop;

constexpr int kRounds = 200;

// Counts what reaches it; the soak checks that nothing reaches a target
// that went (its count stays where it was).
class Counter : public IAudioDataSinkAdaptor {
public:
    int64_t onAudioData(uint8_t*, uint32_t, uint32_t) override {
        ++audio;
        return 0;
    }
    void onRender(const RenderNotifyDict&) { ++renders; }
    void onFile(const FileNotifyArray&) { ++files; }
    std::atomic<int> audio{0}, renders{0}, files{0};
};

// A thread that calls `step` until stopped.
class Pump {
public:
    explicit Pump(std::function<void()> step)
        : thread_([this, step = std::move(step)] {
              while (!stop_.load()) {
                  step();
                  std::this_thread::sleep_for(50us);
              }
          }) {}
    ~Pump() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(BridgeSoak, TheAudioDeviceAndItsDataSink) {
    devtest::VirtualDevices devices;
    int result = -1;
    FRAMEWORKSDK::CFrameUnknown* inner =
        WAVDevice::CAudioDevice::CreateInstance(nullptr, &devices.factory, &result);
    ASSERT_EQ(result, S_OK);
    void* out = nullptr;
    ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out), S_OK);
    auto* device = static_cast<IAudioDevice*>(out);
    CConfDataContainer container;
    container.m_pAudioDevice = device;
    int delivered = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto adaptor = AudioDeviceAdaptor::create(&container);
        ASSERT_TRUE(adaptor);
        auto counter = std::make_shared<Counter>();
        auto sink = std::make_unique<AudioDataSinkAdaptor>();
        sink->setIAudioDataSinkAdaptor(counter);
        adaptor->addCapDataSink(sink.get(), round);
        adaptor->addPlayDataSink(sink.get(), round);
        if (round % 20 == 0) {
            // Now and then a real start, so that packets flow.
            ASSERT_EQ(adaptor->startAudioDevice(0, 0), 0);
            rl::runUntil([&] { return counter->audio.load() > 0; }, 5s);
            delivered += counter->audio.load() > 0;
            adaptor->stopAudioDevice();
        } else {
            adaptor->setCapVolume(round % 100);
            const uint64_t source = adaptor->addSource();
            adaptor->removeSource(source);
        }
        if (round % 2) counter.reset();  // the target goes first, or the sink does
        sink.reset();
        adaptor.reset();
    }
    EXPECT_EQ(delivered, kRounds / 20);
    container.m_pAudioDevice = nullptr;
    device->Release();
}

TEST(BridgeSoak, RenderNotificationsWhileTilesComeAndGo) {
    CConfDataContainer container;
    avtest::FakeRenderManager manager;
    manager.result = 1;
    container.m_pRemoteRenderManager = &manager;
    std::atomic<size_t> next{0};
    Pump render([&] {
        const auto records = manager.Records();
        if (records.empty()) return;
        const WBASE_NOTIFY& n = records[next++ % records.size()];
        n.pNotifyProc(n.dwNotifyMsg, 4097, 1, 0, n.dwUserData);
    });
    for (int round = 0; round < kRounds; ++round) {
        auto adaptor = VideoRenderManagerAdaptor::createForRemoteRenderManager(&container);
        auto tile = std::make_shared<Counter>();
        adaptor->addRender(nullptr, tile, &Counter::onRender);
        rl::runFor(1ms);
        if (round % 3 == 0) adaptor->setTarget(std::make_shared<Counter>());
        const int before = tile->renders.load();
        adaptor->removeRender(1);
        adaptor.reset();
        rl::runUntilIdle();
        EXPECT_EQ(tile->renders.load(), before) << "a tile heard its adaptor after it went";
    }
    container.m_pRemoteRenderManager = nullptr;
}

TEST(BridgeSoak, WaitingFileNotificationsWhileTransfersComeAndGo) {
    CConfDataContainer container;
    filetest::FakeFileManager manager;
    manager.result = 1;
    container.m_pFileManager = &manager;
    std::atomic<size_t> next{0};
    std::atomic<int> answered{0};
    Pump files([&] {
        const auto records = manager.Records();
        if (records.empty()) return;
        const WBASE_NOTIFY& n = records[next++ % records.size()];
        answered += n.pNotifyProc(n.dwNotifyMsg, 4101, 1, 0, n.dwUserData);
    });
    for (int round = 0; round < kRounds; ++round) {
        auto adaptor = FileManagerAdaptor::create(&container);
        auto target = std::make_shared<Counter>();
        adaptor->StartSendFile("1,2,3,4,5,6,7,8,9,a,b", "/tmp/x", "", target,
                               bridge::MemberAction(&Counter::onFile));
        rl::runFor(1ms);
        // The adaptor goes while the worker may be waiting for the main
        // thread: it is released, never left hanging.
        adaptor.reset();
        const int before = target->files.load();
        rl::runUntilIdle();
        EXPECT_EQ(target->files.load(), before);
    }
    EXPECT_GT(answered.load(), 0);
    container.m_pFileManager = nullptr;
}

// The participant list's media receiver.
class Listener : public IMediaDataSinkAdaptor {
public:
    explicit Listener(SpeakerAudioDataCallBack& cb) : callback(cb) {}
    int64_t OnMediaData(uint8_t, uint8_t, uint8_t*, uint64_t, uint64_t, uint64_t) override {
        ++samples;
        return 0;
    }
    void* getMediaDataSink() override { return callback.audioDataSink(); }
    SpeakerAudioDataCallBack& callback;
    int samples = 0;
};

TEST(BridgeSoak, MediaSamplesWhileReceiversComeAndGo) {
    CConfDataContainer container;
    avtest::FakeMultiAVMP transport;
    container.m_pMultiAVMP = &transport;
    uint8_t sample[64] = {1, 2, 3};
    Pump channel([&] { transport.Deliver(1, 0, sample, sizeof sample, 1002, 0); });
    int heard = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto adaptor = MultiAVMPAdaptor::create(&container);
        auto callback = std::make_unique<SpeakerAudioDataCallBack>();
        auto listener = std::make_shared<Listener>(*callback);
        callback->setObj_Ui(listener);
        adaptor->setDataSink(0, 0, 1, 0, listener.get());
        rl::runFor(1ms);
        heard += listener->samples > 0;
        // The receiver goes while the transport still holds its sink.
        const int before = listener->samples;
        callback.reset();
        rl::runUntilIdle();
        EXPECT_EQ(listener->samples, before);
        adaptor.reset();
    }
    EXPECT_GT(heard, 0);
    container.m_pMultiAVMP = nullptr;
}

}  // namespace
