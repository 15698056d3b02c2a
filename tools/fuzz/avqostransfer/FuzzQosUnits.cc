// Feeds arbitrary unit streams to the unit parser and through it to the FEC decoder and the frame
// unpacker, the way a receiving client does. Input: records of [u16 length][bytes].
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AVQosMsgParser.h"
#include "FrameUnPacket.h"
#include "WFecDecoder.h"

using namespace AVQOS_TRANSFER;

namespace {

class Receiver : public IAVQosMsgProcessor, public IFecDecoderCallback, public IFrameUnPackCallback {
public:
    Receiver() {
        parser.Init(this);
        decoder.SetCallback(this);
        unpack.SetCallback(this);
    }
    int8_t OnDataUnit(int K, int R, uint16_t, uint8_t* frames, int n, uint32_t s, uint32_t, uint32_t) override {
        if (s < 2 || s > 1002) return 0;
        if (!decoder.SetFECParam(K, R, K, static_cast<int>(s) - 2)) return 0;
        for (int i = 0; i < n; i++) decoder.Write(frames + static_cast<size_t>(i) * s, static_cast<int>(s));
        return 1;
    }
    void OnState(AVQosState& state, uint16_t, uint32_t, uint32_t) override { sink ^= state.plr; }
    void OnVideoWndWidth(uint16_t w, uint16_t h, uint32_t, uint32_t) override { sink ^= w ^ h; }
    void OnFrameCallback(uint8_t* payload, uint32_t len, uint16_t, uint8_t) override { unpack.WriteFrame(payload, len); }
    void OnSample(signed char, uint8_t* data, uint32_t len) override {
        if (len) sink ^= data[0] ^ data[len - 1];
    }

    CAVQosMsgParser parser;
    WFecDecoder decoder;
    CFrameUnPacket unpack;
    uint32_t sink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Receiver rx;
    size_t off = 0;
    while (off + 2 <= size) {
        size_t len = data[off] | (data[off + 1] << 8);
        off += 2;
        if (len > size - off) len = size - off;
        // A private copy, exactly as long as the unit, so any over-read is caught.
        std::vector<uint8_t> unit(data + off, data + off + len);
        rx.parser.Parse(unit.empty() ? nullptr : unit.data(), static_cast<uint32_t>(unit.size()), 1, 2);
        off += len;
    }
    uint32_t lost = 0;
    rx.decoder.GetFECPacketLostRate(lost);
    return 0;
}
