// The sharing frame protocol: frames byte for byte, fragmentation, the send
// queue behind a busy session, and reassembly that drops broken sequences.
#include "appshare/WVncMP/VncMPMsgProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "appshare/WVncMP/testing/FakeVncSession.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Call {
    std::string what;
    GUID guid{};
    uint32_t a = 0, b = 0, c = 0;
    Bytes data;
};

class RecordingReader : public IVncMPMsgReader {
public:
    bool OnViewRep(GUID const& g, uint32_t a, uint32_t b, uint16_t result) override {
        calls.push_back({"ViewRep", g, a, b, result, {}});
        return true;
    }
    bool OnViewBye(GUID const& g, uint32_t a, uint32_t b) override {
        calls.push_back({"ViewBye", g, a, b, 0, {}});
        return true;
    }
    bool OnData(uint8_t* data, uint32_t length) override {
        calls.push_back({"Data", {}, length, 0, 0, Bytes(data, data + length)});
        return true;
    }
    std::vector<Call> calls;
};

const GUID kRelay = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

Bytes Hex(const char* hex) {
    Bytes out;
    for (const char* p = hex; p[0] && p[1];) {
        if (*p == ' ') {
            p++;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

Bytes Pattern(size_t n, int seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// One VncData frame.
Bytes DataFrame(uint16_t seq, uint8_t count, uint8_t index, const Bytes& payload) {
    Bytes f = {0x04, 0x13, static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), count, index};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

class FrameProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(proc.Init(&session, &allocator, &reader, 7, kVncViewerReassemblySize));
    }

    bool Feed(const Bytes& frame) {
        Bytes copy = frame;
        return proc.ProcessMsg(copy.data(), static_cast<uint32_t>(copy.size()));
    }

    vnctest::FakeVncSession session;
    vnctest::TestAllocator allocator;
    RecordingReader reader;
    CVncMPMsgProcessor proc;
};

TEST_F(FrameProcessorTest, InitRefusesMissingBindings) {
    CVncMPMsgProcessor p;
    EXPECT_FALSE(p.Init(nullptr, &allocator, &reader, 1, 0));
    EXPECT_FALSE(p.Init(&session, nullptr, &reader, 1, 0));
    EXPECT_FALSE(p.Init(&session, &allocator, nullptr, 1, 0));
    EXPECT_FALSE(p.Init(&session, &allocator, &reader, 0, 0));
    EXPECT_TRUE(p.Init(&session, &allocator, &reader, 1, 0));
}

TEST_F(FrameProcessorTest, ControlFramesAreWrittenByteForByte) {
    struct Case {
        const char* name;
        HRESULT (*write)(CVncMPMsgProcessor&);
        const char* bytes;
    };
    const Case cases[] = {
        {"ViewReq", [](CVncMPMsgProcessor& p) { return p.WriteViewReq(kRelay, 7, 9, 0xDEADBEEF); },
         "02130000 78563412 BC9AF0DE 0102030405060708 07000000 09000000 EFBEADDE"},
        {"ViewBye", [](CVncMPMsgProcessor& p) { return p.WriteViewBye(kRelay, 7, 9); },
         "03130000 78563412 BC9AF0DE 0102030405060708 07000000 09000000"},
        {"ViewRep", [](CVncMPMsgProcessor& p) { return p.WriteViewRep(kRelay, 7, 9, 5); },
         "12130000 0500 78563412 BC9AF0DE 0102030405060708 07000000 09000000"},
        {"HostReq", [](CVncMPMsgProcessor& p) { return p.WriteHostReq(kRelay, 1, 2); },
         "00130000 78563412 BC9AF0DE 0102030405060708 01000000 02000000"},
        {"HostRep", [](CVncMPMsgProcessor& p) { return p.WriteHostRep(kRelay, 3, 4); },
         "10130000 0400 78563412 BC9AF0DE 0102030405060708 03000000"},
        {"HostBye", [](CVncMPMsgProcessor& p) { return p.WriteHostBye(kRelay, 3); },
         "01130000 78563412 BC9AF0DE 0102030405060708 03000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.sent.clear();
        EXPECT_EQ(c.write(proc), S_OK);
        ASSERT_EQ(session.sent.size(), 1u);
        EXPECT_EQ(session.sent[0].data, Hex(c.bytes));
        EXPECT_EQ(session.lastSessionId, 7);
    }
}

TEST_F(FrameProcessorTest, RefusedControlFramesAreLostNotQueued) {
    session.sendResults = {E_SEND_BUFFER_FULL};
    EXPECT_EQ(proc.WriteViewBye(kRelay, 1, 2), E_SEND_BUFFER_FULL);
    EXPECT_EQ(proc.GetSendingDataLength(), 0u);
    proc.SendData();
    EXPECT_EQ(session.sent.size(), 1u);
}

TEST_F(FrameProcessorTest, MessagesAreCutIntoFragmentsOfAtMost64512Bytes) {
    struct Case {
        uint32_t length;
        std::vector<uint32_t> fragments;
    };
    const Case cases[] = {
        {1, {1}},
        {64512, {64512}},
        {64513, {64512, 1}},
        {3 * 64512 + 5, {64512, 64512, 64512, 5}},
    };
    uint16_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        session.sent.clear();
        Bytes message = Pattern(c.length, static_cast<int>(c.length));
        proc.WriteData(message.data(), c.length);
        ASSERT_EQ(session.sent.size(), c.fragments.size());
        Bytes joined;
        for (size_t i = 0; i < c.fragments.size(); i++) {
            const Bytes& f = session.sent[i].data;
            ASSERT_EQ(f.size(), c.fragments[i] + 6);
            EXPECT_EQ(f[0] | (f[1] << 8), 0x1304);
            EXPECT_EQ(f[2] | (f[3] << 8), seq);
            EXPECT_EQ(f[4], c.fragments.size());
            EXPECT_EQ(f[5], i);
            joined.insert(joined.end(), f.begin() + 6, f.end());
        }
        EXPECT_EQ(joined, message);
        seq++;
    }
}

TEST_F(FrameProcessorTest, MessageSizeLimitsAndEmptyMessages) {
    // 255 fragments is the most a message can have.
    Bytes big(255u * 64512u);
    proc.WriteData(big.data(), 255u * 64512u - 1);
    EXPECT_EQ(session.sent.size(), 255u);
    session.sent.clear();
    proc.WriteData(big.data(), 255u * 64512u);
    EXPECT_TRUE(session.sent.empty());
    // The refused message took no sequence number; an empty one does.
    proc.WriteData(big.data(), 0);
    EXPECT_TRUE(session.sent.empty());
    proc.WriteData(big.data(), 1);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].data[2], 2);
}

TEST_F(FrameProcessorTest, BusySessionQueuesTheRestInOrderUntilWritable) {
    Bytes first = Pattern(3 * 64512, 1), second = Pattern(10, 2);
    // The second of three fragments is refused: it, the third and the whole
    // next message wait, in order.
    session.sendResults = {S_OK, E_SEND_BUFFER_FULL};
    proc.WriteData(first.data(), static_cast<uint32_t>(first.size()));
    proc.WriteData(second.data(), static_cast<uint32_t>(second.size()));
    EXPECT_EQ(session.sent.size(), 2u);
    EXPECT_EQ(proc.GetSendingDataLength(), 2u * (64512 + 6) + 16);

    // Still busy: the head stays.
    session.sendResults = {E_SEND_BUFFER_FULL};
    proc.SendData();
    EXPECT_EQ(proc.GetSendingDataLength(), 2u * (64512 + 6) + 16);

    proc.SendData();
    EXPECT_EQ(proc.GetSendingDataLength(), 0u);
    auto out = session.accepted();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], DataFrame(0, 3, 0, Bytes(first.begin(), first.begin() + 64512)));
    EXPECT_EQ(out[1], DataFrame(0, 3, 1, Bytes(first.begin() + 64512, first.begin() + 2 * 64512)));
    EXPECT_EQ(out[2], DataFrame(0, 3, 2, Bytes(first.begin() + 2 * 64512, first.end())));
    EXPECT_EQ(out[3], DataFrame(1, 1, 0, second));
}

TEST_F(FrameProcessorTest, SendFailuresDropTheRestButAdvanceTheSequence) {
    Bytes m = Pattern(2 * 64512);
    struct Case {
        const char* name;
        HRESULT result;
        int refuseAllocs;
        size_t sent;
    };
    // A hard failure on the first fragment; a busy session with no buffer
    // for the queued copy.
    const Case cases[] = {{"failure", E_FAIL, 0, 1}, {"no buffer", E_SEND_BUFFER_FULL, 1, 1}};
    uint16_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.sent.clear();
        session.sendResults = {c.result};
        allocator.refuseNext = c.refuseAllocs;
        proc.WriteData(m.data(), static_cast<uint32_t>(m.size()));
        EXPECT_EQ(session.sent.size(), c.sent);
        EXPECT_EQ(proc.GetSendingDataLength(), 0u);
        seq++;
        session.sent.clear();
        proc.WriteData(m.data(), 1);
        ASSERT_EQ(session.sent.size(), 1u);
        EXPECT_EQ(session.sent[0].data[2], seq);
        seq++;
    }
}

TEST_F(FrameProcessorTest, ReleaseReturnsBuffersAndResetsTheSequence) {
    Bytes m = Pattern(100);
    session.sendResults = {E_SEND_BUFFER_FULL};
    proc.WriteData(m.data(), 100);
    EXPECT_GT(proc.GetSendingDataLength(), 0u);
    proc.Release();
    EXPECT_EQ(proc.GetSendingDataLength(), 0u);
    session.sent.clear();
    proc.WriteData(m.data(), 100);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].data[2], 0);
}

TEST_F(FrameProcessorTest, ControlFramesOfExactLengthReachTheReader) {
    Bytes viewRep = Hex("12130000 0000 78563412 BC9AF0DE 0102030405060708 07000000 09000000");
    Bytes viewBye = Hex("03130000 78563412 BC9AF0DE 0102030405060708 07000000 09000000");
    EXPECT_TRUE(Feed(viewRep));
    EXPECT_TRUE(Feed(viewBye));
    ASSERT_EQ(reader.calls.size(), 2u);
    EXPECT_EQ(reader.calls[0].what, "ViewRep");
    EXPECT_EQ(reader.calls[0].guid, kRelay);
    EXPECT_EQ(reader.calls[0].a, 7u);
    EXPECT_EQ(reader.calls[0].b, 9u);
    EXPECT_EQ(reader.calls[0].c, 0u);
    EXPECT_EQ(reader.calls[1].what, "ViewBye");

    // The result comes from offset 4.
    viewRep[4] = 5;
    Feed(viewRep);
    EXPECT_EQ(reader.calls.back().c, 5u);

    // Host frames and ViewReq go to the reader's defaults, which answer false.
    EXPECT_FALSE(Feed(Hex("00130000 78563412 BC9AF0DE 0102030405060708 01000000 02000000")));
    EXPECT_EQ(reader.calls.size(), 3u);
}

TEST_F(FrameProcessorTest, FramesOfWrongLengthOrUnknownTypeAreIgnored) {
    Bytes viewRep = Hex("12130000 0000 78563412 BC9AF0DE 0102030405060708 07000000 09000000");
    Bytes shorter(viewRep.begin(), viewRep.end() - 1), longer = viewRep;
    longer.push_back(0);
    const Bytes cases[] = {
        shorter,
        longer,
        Hex("0413 0000 01 00"),            // VncData without payload
        DataFrame(0, 1, 0, Bytes(64513)),  // one byte too long
        Hex("0513 0000 0000"),             // 0x1305
        Hex("1113 0000 0000"),             // 0x1311
        Hex("FF12 0000 0000"),             // below 0x1300
        Hex("04 13"),                      // shorter than 3 bytes
    };
    for (const Bytes& frame : cases) EXPECT_FALSE(Feed(frame));
    EXPECT_TRUE(reader.calls.empty());
    EXPECT_FALSE(proc.ProcessMsg(nullptr, 10));
}

TEST_F(FrameProcessorTest, FragmentsReassembleIntoOneMessage) {
    Bytes m = Pattern(2 * 64512 + 100);
    Feed(DataFrame(0, 3, 0, Bytes(m.begin(), m.begin() + 64512)));
    Feed(DataFrame(0, 3, 1, Bytes(m.begin() + 64512, m.begin() + 2 * 64512)));
    EXPECT_TRUE(reader.calls.empty());
    EXPECT_TRUE(Feed(DataFrame(0, 3, 2, Bytes(m.begin() + 2 * 64512, m.end()))));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].data, m);
    // A single fragment is handed up as it is, whatever its index.
    EXPECT_TRUE(Feed(DataFrame(1, 1, 0, Bytes{1, 2, 3})));
    EXPECT_EQ(reader.calls.back().data, (Bytes{1, 2, 3}));
}

TEST_F(FrameProcessorTest, BrokenSequencesAreDroppedWhole) {
    const Bytes a(10, 0xA), b(10, 0xB), c(10, 0xC), d(10, 0xD);
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        std::vector<Bytes> delivered;
    };
    const Case cases[] = {
        {"a missing middle fragment drops the message and its tail",
         {DataFrame(0, 4, 0, a), DataFrame(0, 4, 2, c), DataFrame(0, 4, 3, d)},
         {}},
        {"a fragment of another count breaks the message",
         {DataFrame(0, 3, 0, a), DataFrame(0, 2, 1, b), DataFrame(0, 3, 2, c)},
         {}},
        {"a first fragment again starts the message afresh",
         {DataFrame(0, 2, 0, a), DataFrame(0, 2, 0, b), DataFrame(0, 2, 1, c)},
         {[&] {
             Bytes m = b;
             m.insert(m.end(), c.begin(), c.end());
             return m;
         }()}},
        {"a new sequence must start at index 0; the old one goes on",
         {DataFrame(0, 2, 0, a), DataFrame(1, 2, 1, b), DataFrame(0, 2, 1, c)},
         {[&] {
             Bytes m = a;
             m.insert(m.end(), c.begin(), c.end());
             return m;
         }()}},
        {"an index beyond the count or a count of 0 is refused",
         {DataFrame(0, 2, 2, a), DataFrame(0, 0, 0, a), DataFrame(1, 1, 0, d)},
         {d}},
        {"after a lost sequence the next one is read", {DataFrame(0, 2, 0, a), DataFrame(5, 1, 0, d)}, {d}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RecordingReader r;
        CVncMPMsgProcessor p;
        ASSERT_TRUE(p.Init(&session, &allocator, &r, 7, kVncViewerReassemblySize));
        for (Bytes f : k.frames) p.ProcessMsg(f.data(), static_cast<uint32_t>(f.size()));
        ASSERT_EQ(r.calls.size(), k.delivered.size());
        for (size_t i = 0; i < k.delivered.size(); i++) EXPECT_EQ(r.calls[i].data, k.delivered[i]);
    }
}

TEST_F(FrameProcessorTest, ReassemblyIsBoundedByItsBuffer) {
    CVncMPMsgProcessor p;
    RecordingReader r;
    ASSERT_TRUE(p.Init(&session, &allocator, &r, 7, 100));
    Bytes f0 = DataFrame(0, 2, 0, Bytes(60, 1)), f1 = DataFrame(0, 2, 1, Bytes(41, 2));
    p.ProcessMsg(f0.data(), static_cast<uint32_t>(f0.size()));
    p.ProcessMsg(f1.data(), static_cast<uint32_t>(f1.size()));
    EXPECT_TRUE(r.calls.empty());
    f1 = DataFrame(1, 2, 1, Bytes(40, 2));
    f0 = DataFrame(1, 2, 0, Bytes(60, 1));
    p.ProcessMsg(f0.data(), static_cast<uint32_t>(f0.size()));
    p.ProcessMsg(f1.data(), static_cast<uint32_t>(f1.size()));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].data.size(), 100u);

    // Without a buffer only single fragments get through.
    CVncMPMsgProcessor none;
    RecordingReader r2;
    ASSERT_TRUE(none.Init(&session, &allocator, &r2, 7, 0));
    f0 = DataFrame(0, 2, 0, Bytes(1, 1));
    f1 = DataFrame(0, 2, 1, Bytes(1, 2));
    none.ProcessMsg(f0.data(), 7);
    none.ProcessMsg(f1.data(), 7);
    EXPECT_TRUE(r2.calls.empty());
}

TEST(FrameProcessorDeathTest, ViewerThreadEntriesCheckTheirThread) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vnctest::FakeVncSession session;
    vnctest::TestAllocator allocator;
    RecordingReader reader;
    CVncMPMsgProcessor proc;
    ASSERT_TRUE(proc.Init(&session, &allocator, &reader, 7, 1000));
    // The first receive binds the viewer thread; a send from another one is
    // caught. Control frames may go out from any thread.
    Bytes f = DataFrame(0, 1, 0, Bytes{1});
    proc.ProcessMsg(f.data(), static_cast<uint32_t>(f.size()));
    std::thread([&] { EXPECT_EQ(proc.WriteViewBye(kRelay, 1, 2), S_OK); }).join();
    EXPECT_DEATH(std::thread([&] { proc.WriteData(f.data(), 1); }).join(), "check failed");
}

TEST_F(FrameProcessorTest, ReaderExceptionsPassThrough) {
    struct Throwing : RecordingReader {
        bool OnData(uint8_t*, uint32_t) override { throw std::runtime_error("reader"); }
    } throwing;
    CVncMPMsgProcessor p;
    ASSERT_TRUE(p.Init(&session, &allocator, &throwing, 7, 1000));
    Bytes f = DataFrame(0, 1, 0, Bytes{1});
    EXPECT_THROW(p.ProcessMsg(f.data(), static_cast<uint32_t>(f.size())), std::runtime_error);
}

}  // namespace
