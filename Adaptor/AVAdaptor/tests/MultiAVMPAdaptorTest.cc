// The media-transport wrapper over a recording fake: every message with
// its arguments cut, the mirrors filled, the transport pointer itself, and
// the media-data sink that copies each sample to the main thread and stops
// delivering when its owner or receiver went.
#include "Adaptor/AVAdaptor/MultiAVMPAdaptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Adaptor/AVAdaptor/testing/FakeMultiAVMP.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

namespace {

namespace rl = platform::runloop;
using avtest::FakeMultiAVMP;

// Each test drives a MultiAVMPAdaptor over a FakeMultiAVMP that fails with this code unless told
// otherwise, so a forwarded answer differs from the 0 of a missing transport. Samples take the
// opposite way: Deliver calls the sink that setDataSink registered, which copies the bytes and
// queues them for the main thread, where the receiver gets them. A test therefore has to run the
// loop before it looks at what was received.
constexpr int64_t kFail = -2147467259;

class Transport : public ::testing::Test {
protected:
    Transport() {
        // Set before create, which gives null when the container has no transport.
        container.m_pMultiAVMP = &fake;
        fake.result = static_cast<HRESULT>(0x80004005u);
        adaptor = MultiAVMPAdaptor::create(&container);
    }
    ~Transport() override {
        // Queued samples are worked off while the fixture's members still exist; only then is the
        // transport taken from the container, before the adaptor is destroyed.
        rl::runUntilIdle();
        container.m_pMultiAVMP = nullptr;
    }
    CConfDataContainer container;
    FakeMultiAVMP fake;
    std::shared_ptr<MultiAVMPAdaptor> adaptor;
};

// The participant list: keeps what reaches it and answers its callback's
// sink.
class Receiver : public IMediaDataSinkAdaptor {
public:
    // Keeps only a reference, so getMediaDataSink may be called only while the callback object
    // lives.
    explicit Receiver(SpeakerAudioDataCallBack& cb) : callback(cb) {}
    int64_t OnMediaData(uint8_t type, uint8_t id, uint8_t* data, uint64_t len, uint64_t user,
                        uint64_t userData) override {
        EXPECT_TRUE(rl::isMainThread());
        // The bytes are copied into the record, and the 64-bit length and user are narrowed to the
        // 32 bits it holds.
        got.push_back({type, id, std::vector<uint8_t>(data, data + len), static_cast<uint32_t>(len),
                       static_cast<uint32_t>(user)});
        lastUserData = userData;
        return 0;
    }
    // setDataSink is handed the receiver and gets from here the sink that the transport stores, so
    // samples pass through the callback object's sink first.
    void* getMediaDataSink() override { return callback.audioDataSink(); }
    SpeakerAudioDataCallBack& callback;
    std::vector<MediaDataDict> got;
    // Starts at a value no sample carries, so the 0 checked later must have been delivered.
    uint64_t lastUserData = 99;
};

struct Row {
    const char* name;
    std::function<int64_t(MultiAVMPAdaptor&)> send;
    std::string call;
    int64_t result;
};

TEST_F(Transport, EveryMessageReachesItsOperation) {
    ASSERT_TRUE(adaptor);
    int source = 0;
    // Ids and flags are cut on the way: user 0x100000003 arrives as 3, 0x200000007 as 7,
    // 0x100000000 as 0, and a flag of 5 as true.
    const Row table[] = {
        {"addSource", [&](auto& a) { return a.addSource(1, 0, &source); }, "AddSource(1,0,ptr)", kFail},
        {"removeSource", [](auto& a) { return a.removeSource(2, 3); }, "RemoveSource(2,3)", kFail},
        {"removeAllSource", [](auto& a) { return a.removeAllSource(); }, "RemoveAllSource()", kFail},
        {"enableAutoAdjust", [](auto& a) { return a.enableAutoAdjust(2, 1, 5); },
         "EnableAutoAdjust(2,1,true)", kFail},
        {"enableSend", [](auto& a) { return a.enableSend(1, 0, 0); }, "EnableSend(1,0,false)", kFail},
        {"startRecvMedia cut", [](auto& a) { return a.startRecvMedia(0x100000003ull, 2, 1, 0x200000007ull); },
         "StartRecvMedia(3,2,1,7)", kFail},
        {"stopRecvMedia", [](auto& a) { return a.stopRecvMedia(1002, 1, 0); }, "StopRecvMedia(1002,1,0)",
         kFail},
        {"pauseRecvMedia", [](auto& a) { return a.pauseRecvMedia(1002, 2, 0, 1); },
         "PauseRecvMedia(1002,2,0,true)", kFail},
        {"setDataSink none",
         [](auto& a) { return a.setDataSink(0x100000000ull, 0x1FFFFFFFFull, 1, 0, nullptr); },
         "SetDataSink(0,4294967295,1,0,null)", kFail},
        {"enableReuseUdpPort", [](auto& a) { return a.enableReuseUdpPort(1); }, "EnableReuseUdpPort(true)",
         kFail},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.send(*adaptor), row.result);
        EXPECT_EQ(fake.Last(), row.call);
    }
    // The transport itself, never the address of a member of the adaptor.
    EXPECT_EQ(adaptor->getMultiAVMPPtr(), static_cast<IMultiAVMP*>(&fake));
}

TEST_F(Transport, MirrorsAndOutValues) {
    auto bounds = std::make_shared<VideoMaxParamObj>();
    *bounds = VideoMaxParamObj{1280, 720, 25, -1};
    EXPECT_EQ(adaptor->setVideoSource(1, bounds), kFail);
    // The bounds are signed in the window's object and unsigned in the transport's, so a bitrate
    // of -1 arrives as 0xFFFFFFFF.
    EXPECT_EQ(std::make_tuple(fake.bounds.nMaxWidth, fake.bounds.nMaxHeight, fake.bounds.nMaxFrameRate,
                              fake.bounds.nMaxBitrate),
              std::make_tuple(1280u, 720u, 25u, 0xFFFFFFFFu));
    EXPECT_EQ(adaptor->setVideoSource(1, nullptr), kFail);  // nil: zeros
    // The width fell from 1280 to 0, so a zeroed struct was passed. With a null pointer the fake
    // would have kept the old bounds.
    EXPECT_EQ(fake.bounds.nMaxWidth, 0u);

    auto qos = std::make_shared<MultiavQosStateObj>();
    EXPECT_EQ(adaptor->getQosState(qos), kFail);
    // All six rates are copied despite the failing result, and -1 keeps its sign.
    EXPECT_EQ(std::make_tuple(qos->nUpMaxLostRate, qos->nUpMinLostRate, qos->nUpAvgLostRate,
                              qos->nDownMaxLostRate, qos->nDownMinLostRate, qos->nDownAvgLostRate),
              std::make_tuple(9, 1, 5, 30, -1, 12));

    uint64_t mixer = 0xABCD000000000005ull;
    EXPECT_EQ(adaptor->getMixerUserID(&mixer), 0x80004005ll);
    EXPECT_EQ(fake.Last(), "GetMixerUserID(5)");
    // Only the low half, 5, went in, and the id comes back without sign: 0xFFFFFFFE, with the old
    // high half cleared.
    EXPECT_EQ(mixer, 0xFFFFFFFEull);
}

TEST_F(Transport, SamplesReachTheReceiverAsCopiesOnTheMainThread) {
    fake.result = 0;
    auto callback = std::make_unique<SpeakerAudioDataCallBack>();
    auto receiver = std::make_shared<Receiver>(*callback);
    // The callback does not keep the receiver alive; it has to be set before samples are due,
    // since one that finds no receiver is dropped.
    callback->setObj_Ui(receiver);
    EXPECT_EQ(adaptor->setDataSink(0, 0, 1, 0, receiver.get()), 0);
    EXPECT_EQ(fake.Last(), "SetDataSink(0,0,1,0,ptr)");

    std::vector<uint8_t> sample = {1, 2, 3, 4, 5, 6, 9, 9};
    std::thread channel([&] {
        // The sink answers 0 once the sample is taken, before the receiver has seen it, so the
        // channel learns nothing of what the receiver returns.
        EXPECT_EQ(fake.Deliver(1, 0, sample.data(), 8, 1002, 77), 0);
        EXPECT_EQ(fake.Deliver(1, 0, sample.data(), 0, 1003, 0), 0);  // an empty sample crosses too
    });
    // Both deliveries are over before the buffer is overwritten, so a wrong byte later can only
    // mean that no copy was made.
    channel.join();
    sample.assign(8, 0);  // the component's buffer is reused: the copy stands
    // Nothing may arrive until the main loop runs, even though both deliveries have already
    // returned.
    EXPECT_TRUE(receiver->got.empty());
    rl::runUntilIdle();
    // The samples keep their order, so element 0 is the full one; the assertion guards the
    // indexing below.
    ASSERT_EQ(receiver->got.size(), 2u);
    EXPECT_EQ(receiver->got[0].pbData, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 9, 9}));
    EXPECT_EQ(std::make_tuple(receiver->got[0].bMediaType, receiver->got[0].bMediaID,
                              receiver->got[0].dwDataLen, receiver->got[0].dwUserID),
              std::make_tuple(uint8_t{1}, uint8_t{0}, 8u, 1002u));
    EXPECT_EQ(receiver->lastUserData, 0u);  // user data is not carried
    EXPECT_TRUE(receiver->got[1].pbData.empty());
    EXPECT_EQ(receiver->got[1].dwDataLen, 0u);

    // A receiver that goes hears nothing more, also of samples queued.
    fake.Deliver(1, 0, sample.data(), 8, 1002, 0);
    auto gone = receiver->got.size();
    // The sample was queued while the receiver was still set, so the receiver must be looked up
    // when the queued work runs, not when the sample is taken.
    callback->setObj_Ui(std::weak_ptr<IMediaDataSinkAdaptor>());
    rl::runUntilIdle();
    EXPECT_EQ(receiver->got.size(), gone);

    // The callback object goes while the transport keeps its sink: later
    // samples are dropped, nothing is called.
    callback->setObj_Ui(receiver);
    fake.Deliver(1, 0, sample.data(), 8, 1002, 0);
    // One sample is still queued here and the transport holds the sink, so the sink must outlive
    // the callback object. Both this sample and the next are dropped, and the count stays at 2.
    callback.reset();
    EXPECT_EQ(fake.Deliver(1, 0, sample.data(), 8, 1002, 0), 0);
    rl::runUntilIdle();
    EXPECT_EQ(receiver->got.size(), gone);
}

TEST_F(Transport, AMissingOrReleasedTransportAnswersZero) {
    CConfDataContainer empty;
    EXPECT_EQ(MultiAVMPAdaptor::create(&empty), nullptr);
    container.m_pMultiAVMP = nullptr;
    auto qos = std::make_shared<MultiavQosStateObj>();
    // A value the fake never writes: finding it again shows that the object was left alone and not
    // filled or zeroed.
    qos->nUpMaxLostRate = -7;
    EXPECT_EQ(adaptor->startRecvMedia(1002, 2, 0, 1), 0);
    EXPECT_EQ(adaptor->getQosState(qos), 0);
    // The pointer is checked against the container as well, so a caller cannot get hold of a
    // transport that was let go.
    EXPECT_EQ(adaptor->getMultiAVMPPtr(), nullptr);
    EXPECT_EQ(qos->nUpMaxLostRate, -7);
    EXPECT_TRUE(fake.Calls().empty());
}

}  // namespace
