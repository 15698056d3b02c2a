// Byte-exact tables for the three QoS units, both directions.
#include "AVCore/avqostransfer/AVQosMsgParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;
using Bytes = std::vector<uint8_t>;

namespace {

// One unit as the writer handed it over. The bytes are copied, so they can be compared after the
// writer call has returned.
struct Sent {
    int kind;  // 0 qos data, 1 data unit
    int mediaType;
    Bytes unit;
    uint32_t p1, p2;
};

// Stands in for the network: stores units in sending order, so a test can check their number,
// order and bytes.
class Wire : public IAVQosMsgCallback {
public:
    void OnQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) override {
        // State and window units both arrive here; the first byte of the unit tells them apart.
        // They come without a media type, so 0 is stored.
        sent.push_back({0, 0, Bytes(data, data + len), p1, p2});
    }
    void OnDataUnit(int mediaType, uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) override {
        sent.push_back({1, mediaType, Bytes(data, data + len), p1, p2});
    }
    std::vector<Sent> sent;
};

// One call made by the reader. Only the fields of the call named in what are set; the rest keep
// their zero defaults.
struct Read {
    std::string what;
    int K = 0, R = 0;
    uint16_t seq = 0;
    // Points into the parsed unit and is not a copy, so that unit has to outlive this record.
    uint8_t* frames = nullptr;
    int count = 0;
    uint32_t frameLen = 0;
    AVQosState state{};
    uint16_t w = 0, h = 0;
    uint32_t p1 = 0, p2 = 0;
};

class Recorder : public IAVQosMsgProcessor {
public:
    int8_t OnDataUnit(int K, int R, uint16_t seq, uint8_t* frames, int n, uint32_t frameLen, uint32_t p1,
                      uint32_t p2) override {
        Read r;
        r.what = "data";
        r.K = K, r.R = R, r.seq = seq, r.frames = frames, r.count = n, r.frameLen = frameLen, r.p1 = p1,
        r.p2 = p2;
        got.push_back(r);
        // Tests change answer to see whether Parse passes the processor's result through.
        return answer;
    }
    void OnState(AVQosState& s, uint16_t seq, uint32_t p1, uint32_t p2) override {
        Read r;
        r.what = "state";
        r.state = s, r.seq = seq, r.p1 = p1, r.p2 = p2;
        got.push_back(r);
    }
    void OnVideoWndWidth(uint16_t w, uint16_t h, uint32_t p1, uint32_t p2) override {
        Read r;
        r.what = "wnd";
        r.w = w, r.h = h, r.p1 = p1, r.p2 = p2;
        got.push_back(r);
    }
    std::vector<Read> got;
    int8_t answer = 1;
};

}  // namespace

// The first byte holds the frame count in its high nibble and kind 1 in its low one. The second
// holds R - 1 above K - 1, so K 8, R 6 gives 0x57. The sequence number follows with its low byte
// first: 0x1234 travels as 34 12.
TEST(QosUnits, DataUnitWriter) {
    struct Row {
        int K, R, count;
        uint32_t frameLen;
        uint16_t seq;
        Bytes head;  // expected first four bytes; empty when nothing may be sent
        // Four header bytes plus count * frameLen: two frames of 62 bytes give 4 + 124 = 128.
        size_t total;
    } rows[] = {
        {1, 0, 1, 2, 0x1234, {0x11, 0x00, 0x34, 0x12}, 6},  // K - 1 and R - 1 written as 0
        {16, 16, 2, 10, 0xFFFF, {0x21, 0xFF, 0xFF, 0xFF}, 24},
        {8, 6, 1, 62, 0, {0x11, 0x57, 0x00, 0x00}, 66},      // first audio unit at K 8, R 6
        {8, 2, 1, 1002, 0, {0x11, 0x17, 0x00, 0x00}, 1006},  // first video unit at K 8, R 2
        {4, 2, 2, 62, 7, {0x21, 0x13, 0x07, 0x00}, 128},
        {4, 2, 1, 1399, 1, {0x11, 0x13, 0x01, 0x00}, 1403},  // largest payload
        {4, 2, 1, 1400, 1, {}, 0},                           // one byte too many
        {4, 2, 15, 93, 1, {0xF1, 0x13, 0x01, 0x00}, 1399},
        {4, 2, 16, 10, 1, {}, 0},  // count does not fit the header
        {4, 2, 0, 10, 1, {}, 0},
        {17, 18, 1, 4, 9, {0x11, 0x10, 0x09, 0x00}, 8},  // out-of-range K, R keep their low nibbles
    };
    for (const auto& r : rows) {
        qostest::LogCapture log;
        CAVQosMsgParser parser;
        Wire wire;
        parser.SetCallback(&wire);
        // A count of 0 still gets a one-byte buffer, so the writer is given a real pointer and the
        // count alone is at fault.
        Bytes frames = qostest::Bytes(r.count > 0 ? r.count * r.frameLen : 1, r.frameLen);
        parser.WriteDataUnit(2, r.K, r.R, r.seq, frames.data(), r.count, r.frameLen, 11, 22);
        SCOPED_TRACE("K " + std::to_string(r.K) + " count " + std::to_string(r.count) + " len " +
                     std::to_string(r.frameLen));
        if (r.head.empty()) {
            EXPECT_TRUE(wire.sent.empty());
            // The log text is checked just for the count of 16; the other refused rows are checked
            // only for sending nothing.
            if (r.count == 16) {
                EXPECT_TRUE(log.Contains("Fuck,frames too big,frames = 16.\n"));
            }
            continue;
        }
        ASSERT_EQ(wire.sent.size(), 1u);
        const Sent& s = wire.sent[0];
        EXPECT_EQ(s.kind, 1);
        EXPECT_EQ(s.mediaType, 2);
        EXPECT_EQ(s.p1, 11u);
        EXPECT_EQ(s.p2, 22u);
        ASSERT_EQ(s.unit.size(), r.total);
        EXPECT_EQ(Bytes(s.unit.begin(), s.unit.begin() + 4), r.head);
        // The payload has to follow the header byte for byte, with nothing between the frames.
        EXPECT_EQ(Bytes(s.unit.begin() + 4, s.unit.end()),
                  Bytes(frames.begin(), frames.begin() + (r.total - 4)));
    }
}

// A state unit is 14 bytes: kind 2, seven one-byte rates, then bc, bitrate and the sequence number
// as 16-bit values with the low byte first. A window unit is 7 bytes: 0x13, its own length, width
// and height, also low byte first.
TEST(QosUnits, StateAndWindowWriters) {
    CAVQosMsgParser parser;
    Wire wire;
    parser.SetCallback(&wire);
    AVQosState s{};
    s.plr = 5, s.pld = 2, s.bitrate = 240;
    parser.WriteState(s, 3, 1, 2);
    AVQosState big{};
    // 0x1FF does not fit one byte and travels as 0xFF. The other rates all differ, so two swapped
    // fields would show up in the expected bytes.
    big.plr = 0x1FF, big.pld = 1, big.fplr = 2, big.bovr = 3, big.bplr = 4, big.bpld = 5, big.bfplr = 6;
    // 0x10002 does not fit 16 bits and travels as 2.
    big.bc = 0x10002, big.bitrate = 70000, big.overload = 1;
    parser.WriteState(big, 0xABCD, 1, 2);
    parser.WriteVideoWndWidth(640, 480, 5, 6);
    ASSERT_EQ(wire.sent.size(), 3u);
    EXPECT_EQ(wire.sent[0].unit, (Bytes{0x02, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x00, 0x03, 0x00}));
    // Fields carry their low bits: 70,000 kbit/s travels as 4,464; overload is not carried.
    EXPECT_EQ(wire.sent[1].unit, (Bytes{0x02, 0xFF, 1, 2, 3, 4, 5, 6, 0x02, 0x00, 0x70, 0x11, 0xCD, 0xAB}));
    // The length field says 7, the size of the whole unit; 640 is 0x0280 and 480 is 0x01E0.
    EXPECT_EQ(wire.sent[2].unit, (Bytes{0x13, 0x07, 0x00, 0x80, 0x02, 0xE0, 0x01}));
    EXPECT_EQ(wire.sent[2].p1, 5u);
}

// The writers build each unit and hand it to the callback stored at the
// time; with none stored (from the start, or after it was taken away) the
// unit is dropped and nothing reaches the last callback.
TEST(QosUnits, WritersWithoutCallbackSendNothing) {
    CAVQosMsgParser parser;
    uint8_t f[4] = {};
    AVQosState s{};
    // One unit of each kind, so a round that gets through adds exactly three entries.
    auto writeAll = [&] {
        parser.WriteDataUnit(1, 4, 2, 0, f, 1, 4, 0, 0);
        parser.WriteState(s, 0, 0, 0);
        parser.WriteVideoWndWidth(1, 1, 0, 0);
    };
    writeAll();  // nothing stored yet
    Wire wire;
    parser.SetCallback(&wire);
    writeAll();
    ASSERT_EQ(wire.sent.size(), 3u);
    // The sizes identify the units: 4 + 1 * 4 = 8 for data, 14 for state, 7 for window.
    EXPECT_EQ(wire.sent[0].unit.size(), 8u);
    EXPECT_EQ(wire.sent[1].unit.size(), 14u);
    EXPECT_EQ(wire.sent[2].unit.size(), 7u);
    parser.SetCallback(nullptr);
    writeAll();
    // Still the three units of the second round, so the third round did not reach the old
    // callback.
    EXPECT_EQ(wire.sent.size(), 3u);
}

// A unit of a known kind returns 1 even when it is malformed and dropped; an unknown kind returns
// 0. The result therefore does not tell whether the processor was called, which is why the
// recorder is checked as well.
TEST(QosUnits, Reader) {
    struct Row {
        std::string name;
        Bytes unit;
        // A window unit's length field has to match the size passed in: 8 bytes that claim 7 are
        // dropped, while 8 bytes that claim 8 are read and the extra byte is ignored.
        int8_t result;
        std::string what;  // "" when nothing may be called
    } rows[] = {
        {"4-byte data unit", {0x11, 0x00, 0x00, 0x00}, 1, ""},
        {"frame count 0", {0x01, 0x00, 0x00, 0x00, 0xAA}, 1, ""},
        {"state of 13 bytes", Bytes(13, 0x02), 1, ""},
        {"state of 15 bytes", Bytes(15, 0x02), 1, ""},
        {"window 8 bytes, length 7", {0x13, 0x07, 0x00, 1, 0, 2, 0, 9}, 1, ""},
        {"window version 0", {0x03, 0x07, 0x00, 1, 0, 2, 0}, 1, ""},
        {"window shorter than 7", {0x13, 0x06, 0x00, 1, 0, 2}, 1, ""},
        {"window 8 bytes, length 8", {0x13, 0x08, 0x00, 0x80, 0x02, 0xE0, 0x01, 9}, 1, "wnd"},
        {"unknown kind", {0x04, 1, 2, 3, 4, 5}, 0, ""},
        {"kind 0", {0x00}, 0, ""},
        {"state", {0x02, 10, 3, 1, 50, 5, 2, 1, 0x02, 0x00, 0x70, 0x11, 0x03, 0x00}, 1, "state"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CAVQosMsgParser parser;
        Recorder rec;
        ASSERT_TRUE(parser.Init(&rec));
        // Parse takes a writable pointer and the rows are const here, so each row is parsed from a
        // copy.
        Bytes u = r.unit;
        EXPECT_EQ(parser.Parse(u.data(), static_cast<uint32_t>(u.size()), 7, 8), r.result);
        if (r.what.empty()) {
            EXPECT_TRUE(rec.got.empty());
            continue;
        }
        ASSERT_EQ(rec.got.size(), 1u);
        EXPECT_EQ(rec.got[0].what, r.what);
        EXPECT_EQ(rec.got[0].p1, 7u);
        EXPECT_EQ(rec.got[0].p2, 8u);
        if (r.what == "wnd") {
            EXPECT_EQ(rec.got[0].w, 640);
            EXPECT_EQ(rec.got[0].h, 480);
        } else {
            const AVQosState& s = rec.got[0].state;
            EXPECT_EQ(s.plr, 10u);
            EXPECT_EQ(s.pld, 3u);
            EXPECT_EQ(s.fplr, 1u);
            EXPECT_EQ(s.bovr, 50u);
            EXPECT_EQ(s.bplr, 5u);
            EXPECT_EQ(s.bpld, 2u);
            EXPECT_EQ(s.bfplr, 1u);
            EXPECT_EQ(s.bc, 2u);
            // Bytes 0x70 0x11 with the low byte first are 0x1170, which is 4464.
            EXPECT_EQ(s.bitrate, 4464u);
            // The unit has no room for overload, so the reader reports 0.
            EXPECT_EQ(s.overload, 0);
            EXPECT_EQ(rec.got[0].seq, 3);
        }
    }
}

// The frame length is not sent but computed as (unit length - 4) / frame count, rounded down: (306
// - 4) / 3 = 100 with 2 bytes left over, and (6 - 4) / 3 = 0.
TEST(QosUnits, DataUnitReaderSplitsFramesAndReadsNibbles) {
    struct Row {
        uint8_t b0, b1;
        size_t len;
        int frames, K, R;
        uint32_t frameLen;
    } rows[] = {
        {0x31, 0x00, 306, 3, 1, 1, 100},  // last 2 bytes ignored; K=1,R=0 read back as R=1
        {0x11, 0xFF, 1403, 1, 16, 16, 1399}, {0x21, 0x57, 128, 2, 8, 6, 62}, {0xF1, 0x13, 19, 15, 4, 2, 1},
        {0x31, 0x13, 6, 3, 4, 2, 0},  // frame length 0 is left to the processors to refuse
    };
    for (const auto& r : rows) {
        CAVQosMsgParser parser;
        Recorder rec;
        // Differs from the 1 that Parse returns for dropped units, so a 42 can only have come from
        // the processor.
        rec.answer = 42;
        parser.Init(&rec);
        Bytes u(r.len, 0);
        u[0] = r.b0, u[1] = r.b1, u[2] = 0x34, u[3] = 0x12;
        EXPECT_EQ(parser.Parse(u.data(), static_cast<uint32_t>(u.size()), 1, 2), 42);
        ASSERT_EQ(rec.got.size(), 1u);
        const Read& g = rec.got[0];
        EXPECT_EQ(g.count, r.frames);
        EXPECT_EQ(g.K, r.K);
        EXPECT_EQ(g.R, r.R);
        EXPECT_EQ(g.frameLen, r.frameLen);
        EXPECT_EQ(g.seq, 0x1234);
        // The frames are passed in place, right after the header, without a copy.
        EXPECT_EQ(g.frames, u.data() + 4);
    }
}

TEST(QosUnits, ReaderWithoutProcessorOrData) {
    CAVQosMsgParser parser;
    EXPECT_FALSE(parser.Init(nullptr));
    // A state unit of the right size and kind, so the missing processor is the only reason for the
    // first 0.
    Bytes state(14, 0);
    state[0] = 2;
    EXPECT_EQ(parser.Parse(state.data(), 14, 0, 0), 0);
    Recorder rec;
    parser.Init(&rec);
    // With a processor set, a null pointer or a length of 0 also returns 0 and calls nothing.
    EXPECT_EQ(parser.Parse(nullptr, 14, 0, 0), 0);
    EXPECT_EQ(parser.Parse(state.data(), 0, 0, 0), 0);
    EXPECT_TRUE(rec.got.empty());
}

// Called directly, ParseExData does not compare the length field: 0x9999 is accepted in a 7-byte
// unit. Parse does compare it, as the Reader rows show.
TEST(QosUnits, ExtendedWindowReaderChecksOnlyLengthAndVersion) {
    CAVQosMsgParser parser;
    Recorder rec;
    parser.Init(&rec);
    Bytes any_len = {0x13, 0x99, 0x99, 0x10, 0x00, 0x20, 0x00};
    parser.ParseExData(any_len.data(), 7, 0, 0);
    Bytes v0 = {0x03, 0x07, 0x00, 0x10, 0x00, 0x20, 0x00};
    parser.ParseExData(v0.data(), 7, 0, 0);
    parser.ParseExData(any_len.data(), 6, 0, 0);
    // Only the first call gets through; the second has version 0 in the high nibble of its first
    // byte, and the third passes 6 bytes.
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].w, 16);
    EXPECT_EQ(rec.got[0].h, 32);
}

// Units written by one parser are read back by another unchanged.
TEST(QosUnits, RoundTrip) {
    // The directions are set up separately: the writer needs just a callback, the reader just a
    // processor.
    CAVQosMsgParser writer, reader;
    Wire wire;
    Recorder rec;
    writer.SetCallback(&wire);
    reader.Init(&rec);
    Bytes frames = qostest::Bytes(2 * 300, 1);
    writer.WriteDataUnit(1, 12, 9, 65535, frames.data(), 2, 300, 0, 0);
    AVQosState s{};
    // These values sit at or below the largest their fields can carry, so nothing is cut off on
    // the way.
    s.plr = 100, s.pld = 255, s.fplr = 9, s.bitrate = 65535;
    writer.WriteState(s, 65535, 0, 0);
    writer.WriteVideoWndWidth(65535, 1, 0, 0);
    // The recorded frames pointer refers to wire.sent, which must not change until the checks
    // below are done.
    for (auto& w : wire.sent) reader.Parse(w.unit.data(), static_cast<uint32_t>(w.unit.size()), 3, 4);
    ASSERT_EQ(rec.got.size(), 3u);
    EXPECT_EQ(rec.got[0].K, 12);
    EXPECT_EQ(rec.got[0].R, 9);
    EXPECT_EQ(rec.got[0].seq, 65535);
    EXPECT_EQ(Bytes(rec.got[0].frames, rec.got[0].frames + 600), frames);
    EXPECT_EQ(rec.got[1].state.plr, 100u);
    EXPECT_EQ(rec.got[1].state.pld, 255u);
    EXPECT_EQ(rec.got[1].state.bitrate, 65535u);
    EXPECT_EQ(rec.got[2].w, 65535);
}
