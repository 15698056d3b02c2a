// Feeds arbitrary unit streams to a receiving client and to a relay endpoint with two receivers,
// the way the media channels do. Input: records of [u8 target][u16 length][bytes]; target bit 0
// picks the client or the relay, bit 1 marks a receiver's QoS unit for the relay, bit 2 a timer tick.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AVCore/avqostransfer/AVQosClientR.h"
#include "AVCore/avqostransfer/AVQosServer.h"
#include "AVCore/avqostransfer/QosClock.h"

using namespace AVQOS_TRANSFER;

namespace {

uint32_t g_now = 1;
uint32_t Tick() {
    return g_now;
}

class Sink : public IAVQosMsgCallback, public IAVQosSampleCallback {
public:
    void OnQosData(uint8_t* d, uint32_t len, uint32_t, uint32_t) override { Touch(d, len); }
    void OnDataUnit(int, uint8_t* d, uint32_t len, uint32_t, uint32_t) override { Touch(d, len); }
    void OnAudioSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override { Touch(d, len); }
    void OnVideoSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override { Touch(d, len); }
    // Reads every byte handed out, so a bad pointer or length shows up under the sanitizers.
    void Touch(const uint8_t* d, uint32_t len) {
        for (uint32_t i = 0; i < len; i++) sum += d[i];
    }
    uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QosSetTickSource(&Tick);
    Sink sink;
    const int media = size > 0 && (data[0] & 0x80) ? QOS_MEDIA_AUDIO : QOS_MEDIA_VIDEO;
    CAVQosClientR client(media, 1, 2);
    client.SetCallback(&sink, &sink);
    CAVQosServer relay(media);
    relay.SetCallback(&sink);
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    size_t off = 0;
    while (off + 3 <= size) {
        const uint8_t target = data[off];
        size_t len = data[off + 1] | (data[off + 2] << 8);
        off += 3;
        if (len > size - off) len = size - off;
        // A private copy exactly as long as the unit, so any over-read is caught.
        std::vector<uint8_t> unit(data + off, data + off + len);
        uint8_t* p = unit.empty() ? nullptr : unit.data();
        const uint32_t n = static_cast<uint32_t>(unit.size());
        if (target & 4) {
            g_now += 1000u * (1 + (target >> 4));
            client.OnTimer();
            relay.OnTimer();
        }
        if (target & 1) {
            if (target & 2)
                relay.WriteQosData(p, n, 10 + ((target >> 3) & 1), 0);
            else if (p)
                relay.WriteDataUnit(p, n, 1, 2);
        } else {
            client.WriteDataUnit(p, n);
        }
        off += len;
    }
    QosSetTickSource(nullptr);
    return sink.sum == 0xFFFFFFFFu ? 1 : 0;
}
