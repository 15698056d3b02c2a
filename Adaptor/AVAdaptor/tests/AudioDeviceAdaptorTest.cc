// The audio wrapper over a recording fake of the device: every message
// reaches its operation with the arguments cut as the device takes them,
// results come back widened, device names are converted whatever the
// caller's size, a missing or released device answers 0, and the data sink
// forwards on the device's thread to a target that may go.
#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Adaptor/AVAdaptor/testing/FakeMediaDevices.h"
#include "meetingcore/container/ConfDataContainer.h"

namespace {

using avtest::FakeAudioDevice;

// The fixture puts a FakeAudioDevice into a container and makes an AudioDeviceAdaptor over it; a
// test calls the adaptor and then looks at the device's last recorded call. The fake fails with
// this code by default, so an answer that came from the device differs from the 0 of an adaptor
// whose device is gone. A table covers plain forwarding, and further tests cover value widths,
// names and a released device. Data sinks are added through the adaptor and withdraw themselves
// from the device when destroyed.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

class AudioBridge : public ::testing::Test {
protected:
    AudioBridge() {
        // Must come before create, which returns null for a container without a device.
        container.m_pAudioDevice = &device;
        device.result = kFail;
        adaptor = AudioDeviceAdaptor::create(&container);
    }
    // Runs before the members are destroyed, so the adaptor goes while the container names no
    // device, and the container never holds a pointer to a destroyed fake.
    ~AudioBridge() override { container.m_pAudioDevice = nullptr; }

    CConfDataContainer container;
    FakeAudioDevice device;
    std::shared_ptr<AudioDeviceAdaptor> adaptor;
};

// One forwarding case: send makes the call, call is the text the device should have recorded, and
// result is what the adaptor should answer, widened to 64 bits.
struct Row {
    const char* name;
    std::function<int64_t(AudioDeviceAdaptor&)> send;
    std::string call;  // the device's last call
    int64_t result;
};

TEST_F(AudioBridge, EveryMessageReachesItsOperation) {
    ASSERT_TRUE(adaptor);
    int32_t i1, i2, i3;
    // Shared by three rows, so their order matters: getCapMute passes true and gets 0 back,
    // getPlayLocal passes false and gets 1, getPlaySoftMute passes true and gets 0. The check
    // after the loop relies on this.
    BOOL flag = 1;
    uint8_t bytes[4] = {};
    // As a signed 32-bit number 0x80004005 is -2147467259. Widened without sign it would be
    // 2147500037, which is what the addSource row expects.
    const int64_t fail = -2147467259;  // the code widened with its sign
    // Arguments wider than 32 bits show the cut: 0x100000003 arrives as 3, 0x1FFFFFFFF as
    // 4294967295 and 0x100000010 as 16. A BOOL of 2 counts as true, and a null flag pointer is
    // passed on as false. The capture and play getters for energy and volume put a 0 in front that
    // their caller does not give. sourceIsExist turns the device's non-zero code into 1 instead of
    // widening it.
    const Row table[] = {
        {"startCapture", [](auto& a) { return a.startCapture(2); }, "StartCapture(2)", fail},
        {"stopCapture", [](auto& a) { return a.stopCapture(); }, "StopCapture()", fail},
        {"startPlay", [](auto& a) { return a.startPlay(-1); }, "StartPlay(-1)", fail},
        {"stopPlay", [](auto& a) { return a.stopPlay(); }, "StopPlay()", fail},
        {"setParam", [&](auto& a) { return a.setParam(4097, bytes, 4); }, "SetParam(4097,ptr,4)", fail},
        {"getParam", [&](auto& a) { return a.getParam(4104, bytes, 1); }, "GetParam(4104,ptr,1)", fail},
        {"setSyncTime none", [](auto& a) { return a.setSyncTime(0x100000003ull, nullptr); },
         "SetSyncTime(3,null)", fail},
        {"removeSource", [](auto& a) { return a.removeSource(0x1FFFFFFFFull); }, "RemoveSource(4294967295)",
         fail},
        {"writeSource", [&](auto& a) { return a.writeSource(5, bytes, 0x100000010ull); },
         "WriteSource(5,ptr,16)", fail},
        {"setSourceVolume", [](auto& a) { return a.setSourceVolume(6, 70); }, "SetSourceVolume(6,70)", fail},
        {"getSourceVolume", [&](auto& a) { return a.getSourceVolume(6, &i1, &i2, &i3); },
         "GetSourceVolume(6,ptr,ptr,ptr)", fail},
        {"getSourceEnergy", [&](auto& a) { return a.getSourceEnergy(6, &i1, nullptr, nullptr); },
         "GetSourceEnergy(6,ptr,null,null)", fail},
        {"getCapEnergy", [&](auto& a) { return a.getCapEnergy(&i1, &i2, &i3); },
         "GetCapEnergy(0,ptr,ptr,ptr)", fail},
        {"getPlayEnergy", [&](auto& a) { return a.getPlayEnergy(&i1, &i2, &i3); },
         "GetPlayEnergy(0,ptr,ptr,ptr)", fail},
        {"setCapVolume", [](auto& a) { return a.setCapVolume(55); }, "SetCapVolume(55)", fail},
        {"getCapVolume", [&](auto& a) { return a.getCapVolume(&i1, &i2, &i3); },
         "GetCapVolume(0,ptr,ptr,ptr)", fail},
        {"setPlayVolume", [](auto& a) { return a.setPlayVolume(100); }, "SetPlayVolume(100)", fail},
        {"getPlayVolume", [&](auto& a) { return a.getPlayVolume(&i1, &i2, &i3); },
         "GetPlayVolume(0,ptr,ptr,ptr)", fail},
        {"setCapMute a byte that is not 1", [](auto& a) { return a.setCapMute(2); }, "SetCapMute(true)",
         fail},
        {"setPlayMute NO", [](auto& a) { return a.setPlayMute(0); }, "SetPlayMute(false)", fail},
        {"getCapMute", [&](auto& a) { return a.getCapMute(&flag); }, "GetCapMute(true)", fail},
        {"getPlayMute null", [](auto& a) { return a.getPlayMute(nullptr); }, "GetPlayMute(false)", fail},
        {"setCapInputType", [](auto& a) { return a.setCapInputType(0xABCD00000002ull); },
         "SetCapInputType(2)", fail},
        {"setPlayLocal", [](auto& a) { return a.setPlayLocal(1); }, "SetPlayLocal(true)", fail},
        {"getPlayLocal", [&](auto& a) { return a.getPlayLocal(&flag); }, "GetPlayLocal(false)", fail},
        {"setPlaySoftMute", [](auto& a) { return a.setPlaySoftMute(1); }, "SetPlaySoftMute(true)", fail},
        {"getPlaySoftMute", [&](auto& a) { return a.getPlaySoftMute(&flag); }, "GetPlaySoftMute(true)", fail},
        {"setAudioEngine", [](auto& a) { return a.setAudioEngine(3); }, "SetAudioEngine(3)", fail},
        {"startAudioDevice", [](auto& a) { return a.startAudioDevice(1, 0); }, "StartAudioDevice(1,0)", fail},
        {"stopAudioDevice", [](auto& a) { return a.stopAudioDevice(); }, "StopAudioDevice()", fail},
        {"sourceIsExist", [](auto& a) { return a.sourceIsExist(0x200000009ull); }, "SourceIsExist(9)", 1},
        {"addSource widened without sign", [](auto& a) { return static_cast<int64_t>(a.addSource()); },
         "AddSource()", 0x80004005ll},
        {"getCapDevicesCount", [](auto& a) { return a.getCapDevicesCount(); }, "GetCapDevicesCount()", fail},
        {"getPlayDevicesCount", [](auto& a) { return a.getPlayDevicesCount(); }, "GetPlayDevicesCount()",
         fail},
        {"getEncoderCount", [](auto& a) { return a.getEncoderCount(); }, "GetEncoderCount()", fail},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The call has to come first: Last() then names this row's call and not the one before.
        EXPECT_EQ(row.send(*adaptor), row.result);
        EXPECT_EQ(device.Last(), row.call);
    }
    // The getters' flags came back from the device (which flips them).
    EXPECT_EQ(flag, 0);
}

TEST_F(AudioBridge, OutValuesComeBackAtTheCallersWidth) {
    device.result = 0;
    int32_t v = -1, mx = -1, mn = -1;
    EXPECT_EQ(adaptor->getCapVolume(&v, &mx, &mn), 0);
    // Success is set for this call only; the later ones in this test fail again and still deliver
    // their values.
    EXPECT_EQ(std::tie(v, mx, mn), std::make_tuple(40, 100, 0));

    // The input type goes in as its low 32 bits and comes back without sign.
    uint64_t type = 0xFFFFFFFF00000005ull;
    device.result = kFail;
    EXPECT_EQ(adaptor->getCapInputType(&type), 0x80004005ll);
    EXPECT_EQ(device.Last(), "GetCapInputType(5)");
    // The high half of the old value is gone. Because 0xC0000001 has its top bit set, widening
    // with sign would have given 0xFFFFFFFFC0000001.
    EXPECT_EQ(type, 0xC0000001ull);

    auto format = std::make_shared<WaveFormatExObj>();
    // The fields are copied although the call fails. The fake's values run from 1 to 7 in field
    // order, so two swapped fields would be noticed.
    EXPECT_EQ(adaptor->getPlayDataFormat(format), -2147467259);
    EXPECT_EQ(
        std::make_tuple(format->wFormatTag, format->nChannels, format->nSamplesPerSec,
                        format->nAvgBytesPerSec, format->nBlockAlign, format->wBitsPerSample, format->cbSize),
        std::make_tuple(1, 2, 3u, 4u, 5, 6, 7));
    EXPECT_EQ(adaptor->getPlayDataFormat(nullptr), -2147467259);  // still asked

    int32_t id = 0, rate = 0;
    std::string name = "old";
    device.name = L"G.722.1 24k";
    EXPECT_EQ(adaptor->getEncoderInfo(1, &id, &rate, name, 3), -2147467259);
    // The name has 11 characters and is complete although the caller gave a size of 3; the id and
    // the rate are written despite the failure too.
    EXPECT_EQ(std::make_tuple(id, rate, name), std::make_tuple(7, 24000, std::string("G.722.1 24k")));
}

struct NameCase {
    const char* name;
    std::wstring written;  // what the device writes
    std::string expected;
};

TEST_F(AudioBridge, DeviceNamesAreConvertedWhateverTheSizeAndResult) {
    // The rows cover the edges of a 256-unit buffer. Of 300 letters 255 remain, which leaves room
    // for the terminator. A lone surrogate becomes U+FFFD and the character after it survives.
    const NameCase table[] = {
        {"plain", L"Desk Microphone", "Desk Microphone"},
        {"non-ASCII", L"Mikrofon \u00fc\u4e2d\U0001F3A4", "Mikrofon \u00fc\u4e2d\U0001F3A4"},
        {"nothing written: empty", L"", ""},
        {"255 ASCII fill the buffer", std::wstring(300, L'a'), std::string(255, 'a')},
        {"a two-byte character is not split at the end",
         std::wstring(127, L'a') + std::wstring(80, L'\u00e9'),
         std::string(127, 'a') +
             [] {
                 // 64 characters of two bytes make 128, and with the 127 letters before them 255.
                 // A 65th would end at byte 257, so the other 16 of the 80 are dropped.
                 std::string s;
                 for (int i = 0; i < 64; ++i) s += "\u00e9";
                 return s;
             }()},
        {"a unit that is no code point", std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\uFFFDx"},
    };
    for (const NameCase& c : table) {
        SCOPED_TRACE(c.name);
        device.name = c.written;
        std::string cap = "stale", play = "stale";
        // The caller's sizes, 10 here and 0 below, never reach the device, which is asked for 256
        // both times. The index 9 is passed on unchecked, and the failing result does not stop the
        // conversion.
        EXPECT_EQ(adaptor->getCapDeviceInfo(9, cap, 10), -2147467259);
        EXPECT_EQ(device.Last(), "GetCapDeviceInfo(9,256)");
        EXPECT_EQ(adaptor->getPlayDeviceInfo(0, play, 0), -2147467259);
        EXPECT_EQ(device.Last(), "GetPlayDeviceInfo(0,256)");
        // Both strings began as "stale", so the row with nothing written proves that an empty name
        // replaces the old text.
        EXPECT_EQ(cap, c.expected);
        EXPECT_EQ(play, c.expected);
    }
}

TEST_F(AudioBridge, AMissingOrReleasedDeviceAnswersZeroAndIsNotCalled) {
    CConfDataContainer empty;
    // With nothing to wrap there is no adaptor at all, so callers have to check for null.
    EXPECT_EQ(AudioDeviceAdaptor::create(&empty), nullptr);

    // Room exit: the container lets the device go while a window still
    // holds its adaptor.
    container.m_pAudioDevice = nullptr;
    std::string name = "kept";
    BOOL flag = 1;
    // The fake would have answered with its failure code, so 0 means it was not asked. Zero is
    // also the success code: a caller cannot tell the two apart by the result.
    EXPECT_EQ(adaptor->setCapVolume(10), 0);
    EXPECT_EQ(adaptor->getCapDeviceInfo(0, name, 256), 0);
    EXPECT_EQ(adaptor->getCapMute(&flag), 0);
    EXPECT_EQ(adaptor->addSource(), 0u);
    EXPECT_EQ(adaptor->sourceIsExist(1), 0);
    EXPECT_EQ(adaptor->getCapDevicesCount(), 0);
    // Out values stay as they were, unlike after a call that fails in the device, which replaces
    // the name.
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(device.Calls().empty());

    // Another device in its place is not the one the adaptor was made over.
    FakeAudioDevice other;
    container.m_pAudioDevice = &other;
    // The adaptor has to compare the container's current device with the one it was made over; a
    // check for null alone would send this call to the other device.
    EXPECT_EQ(adaptor->setCapVolume(10), 0);
    EXPECT_TRUE(other.Calls().empty());
}

// Stores what it is given without a lock, so a test must join the delivering thread before it
// reads the fields.
class Target final : public IAudioDataSinkAdaptor {
public:
    int64_t onAudioData(uint8_t* data, uint32_t len, uint32_t user) override {
        // Copies the bytes, so the test can compare them after the call without depending on the
        // device's buffer.
        got.assign(data, data + len);
        this->user = user;
        thread = std::this_thread::get_id();
        // Has a bit above the low 32, so the cut on the way back to the device shows: 0x100000002
        // becomes 2.
        return 0x100000002ll;
    }
    std::vector<uint8_t> got;
    uint32_t user = 0;
    std::thread::id thread;
};

TEST_F(AudioBridge, TheDataSinkForwardsOnTheDevicesThreadWhileItsTargetLives) {
    device.result = 0;
    auto sink = std::make_unique<AudioDataSinkAdaptor>();
    auto target = std::make_shared<Target>();
    // The sink does not keep the target alive, which is why resetting the test's pointer below is
    // enough to end the forwarding.
    sink->setIAudioDataSinkAdaptor(target);
    // This value crosses with all its 64 bits, unlike source ids: 0x1234500000009 is
    // 320254236426249, while its low half alone would be 9.
    EXPECT_EQ(adaptor->addCapDataSink(sink.get(), 0x1234500000009ull), 0);
    EXPECT_EQ(device.Last(), "AddCapDataSink(ptr,320254236426249)");
    EXPECT_EQ(adaptor->addPlayDataSink(sink.get(), 1), 0);

    uint8_t packet[] = {1, 2, 3, 4, 5, 6, 7};
    std::thread worker([&] { device.Deliver(false, packet, sizeof packet, 9); });
    // The join makes the worker's writes visible here, so the target's fields can be read without
    // a lock.
    worker.join();
    EXPECT_EQ(target->got, std::vector<uint8_t>(packet, packet + 7));
    EXPECT_EQ(target->user, 9u);
    // The call came straight through on the worker and was not moved to the main thread, so a
    // target has to cope with running there.
    EXPECT_NE(target->thread, std::this_thread::get_id());
    EXPECT_EQ(device.lastAnswer, 2);  // the low 32 bits of the answer

    // A target that went: the sink answers 0 and calls nothing.
    target.reset();
    device.Deliver(true, packet, 3, 1);
    // The answer changed from 2 to 0, so the sink itself was still called and found its target
    // gone.
    EXPECT_EQ(device.lastAnswer, 0);

    // The adaptor that goes takes its sink back from the device.
    EXPECT_EQ(adaptor->removePlayDataSink(sink.get()), 0);
    EXPECT_EQ(device.SinkCount(false), 1u);
    // Destroying the sink is what calls RemoveCapDataSink; without that the device would keep a
    // pointer to freed memory.
    sink.reset();
    EXPECT_EQ(device.SinkCount(false), 0u);
    EXPECT_EQ(device.SinkCount(true), 0u);
    EXPECT_EQ(device.Last(), "RemoveCapDataSink(ptr)");
}

TEST_F(AudioBridge, ASinkWhoseDeviceWentIsNotTakenBackFromIt) {
    device.result = 0;
    auto sink = std::make_unique<AudioDataSinkAdaptor>();
    adaptor->addCapDataSink(sink.get(), 0);
    // Cleared before the sink goes, so the sink must look at the container again and not trust the
    // device it was added to.
    container.m_pAudioDevice = nullptr;  // the device went with the room
    // Drops the line recorded by addCapDataSink, so the empty list below speaks only of the sink's
    // destruction. The fake is still alive, and a wrong call would be recorded.
    device.Clear();
    sink.reset();
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(AudioBridge, NullSinksAndClocksPassAsNone) {
    // The failure code shows that the device was asked: a null sink is passed on and not turned
    // away by the adaptor.
    EXPECT_EQ(adaptor->addCapDataSink(nullptr, 1), -2147467259);
    EXPECT_EQ(device.Last(), "AddCapDataSink(null,1)");
    EXPECT_EQ(adaptor->removeCapDataSink(nullptr), -2147467259);
    EXPECT_EQ(device.Last(), "RemoveCapDataSink(null)");
}

}  // namespace
