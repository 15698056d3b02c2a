// The whiteboard frames against byte vectors written from the wire tables,
// both ways; compressed bodies are inflated with zlib here, not through the
// packer.
#include "MultiWhiteBoard/MultiWBMsgProcessor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/zarivuve/WBaseDefs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, so 0x1510 goes out as 10 15. The frame builders write their ids and lengths
// through this.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low byte first as well: 0xdeadbeef becomes ef be ad de.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A string is a 16-bit length that counts the closing zero, then the bytes with that zero. Null is
// the length 0 with nothing after it, while "" is the length 1 and one zero byte, so absent and
// empty stay distinct on the wire.
void PutStr(Bytes& b, char const* s) {
    if (!s) {
        Put16(b, 0);
        return;
    }
    const size_t n = std::strlen(s) + 1;
    Put16(b, static_cast<uint16_t>(n));
    b.insert(b.end(), s, s + n);
}
// Puts the packing flag before the body. The vector starts zero-filled and the copy begins at
// index 1, so byte 0 stays 0, which means not compressed.
Bytes Plain(Bytes const& body) {
    Bytes b(body.size() + 1, 0);
    std::copy(body.begin(), body.end(), b.begin() + 1);
    return b;
}
// What a received payload held before packing.
Bytes Body(Bytes const& payload) {
    // An empty payload has no flag byte to look at. It gives an empty body, the same answer as one
    // that does not inflate.
    if (payload.empty()) return {};
    if (payload[0] == 0) return Bytes(payload.begin() + 1, payload.end());
    // Inflated bodies must fit this buffer. Written frames stop at 65,000 bytes, so 65,536 is
    // enough for them.
    Bytes out(65536);
    uLongf n = out.size();
    // n goes in as the room available and comes back as the number of bytes produced, which the
    // resize below then uses.
    if (uncompress(out.data(), &n, payload.data() + 1, payload.size() - 1) != Z_OK) return {};
    out.resize(n);
    return out;
}
// Comparing hex text instead of raw vectors lets a failed expectation print both frames in
// readable form.
std::string Hex(Bytes const& b) {
    static char const* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}
// Callbacks receive null for an absent string, and building a std::string from null is undefined,
// so null becomes a visible marker.
std::string S(char const* p) {
    return p ? std::string(p) : std::string("(null)");
}

// Turns each callback into one line of text in the order received, so a test can compare whole
// call sequences. Each callback answers true, so a false from ProcessMsg in these tests does not
// come from the reader.
struct Reader : IXMLDocMsgReaderCallback {
    std::vector<std::string> calls;
    bool OnLoginRep(uint16_t r) override {
        calls.push_back("login " + std::to_string(r));
        return true;
    }
    bool OnBye() override {
        calls.push_back("bye");
        return true;
    }
    // Reads doc[size] too, so the processor must hand over a buffer of size + 1 bytes with a zero
    // at the end. A missing zero shows up as a suffix in the recorded call.
    bool OnGetDocRep(char* doc, uint32_t size) override {
        calls.push_back("doc " + std::to_string(size) + " " + std::string(doc, size) +
                        (doc[size] == 0 ? "" : " UNTERMINATED"));
        return true;
    }
    bool OnClearDoc() override {
        calls.push_back("clear");
        return true;
    }
    bool OnInsertDocNode(uint8_t a, uint8_t b, char* path, char* name, char* xml) override {
        calls.push_back("insert " + std::to_string(a) + "," + std::to_string(b) + " " + S(path) + " " +
                        S(name) + " " + S(xml));
        return true;
    }
    bool OnModifyDocNode(char* path, char* xml) override {
        calls.push_back("modify " + S(path) + " " + S(xml));
        return true;
    }
    bool OnDelDocNode(char* path) override {
        calls.push_back("delete " + S(path));
        return true;
    }
};

// Members are destroyed in reverse order, so proc, declared last, goes before the allocator,
// session manager and reader whose addresses Init gave it.
class Frames : public ::testing::Test {
protected:
    // The reference taken here has no matching release: the allocator is a member and goes away
    // with the fixture.
    Frames() : allocator(nullptr, nullptr) {
        allocator.AddRef();
        WBASE_NOTIFY n{};
        // Session 7 is added before Init names the same id as the one to write to.
        sessions.AddSession(7, n);
        EXPECT_TRUE(proc.Init(&reader, &sessions, &allocator, 7));
    }
    // Feeds a login reply with result 0, after which the other writers are allowed to send. The
    // recorded "login 0" is cleared so that tests see just their own calls. A failed ASSERT here
    // leaves this helper, not the test that called it.
    void LogIn() {
        Bytes b;
        Put16(b, 0x1510);
        Put16(b, 0);
        Put16(b, 0);
        ASSERT_TRUE(Feed(b));
        reader.calls.clear();
    }
    // Wraps the body as an uncompressed payload. The copy p lives until ProcessMsg has returned.
    bool Feed(Bytes const& body) {
        Bytes p = Plain(body);
        return proc.ProcessMsg(p.data(), static_cast<uint32_t>(p.size()));
    }
    // Unpacks everything sent since the fixture was made, not since the last call. Tests therefore
    // remember an earlier count or look at back().
    std::vector<Bytes> SentBodies() {
        std::vector<Bytes> out;
        for (auto const& s : sessions.SentData()) out.push_back(Body(s.data));
        return out;
    }

    CMemoryAllocator allocator;
    qvtest::FakeSessionManager sessions;
    Reader reader;
    CMultiWBMsgProcessor proc;
};

// The reader is given in both calls, so each refusal comes from the one null argument.
TEST_F(Frames, InitNeedsSessionManagerAndAllocator) {
    CMultiWBMsgProcessor p;
    EXPECT_FALSE(p.Init(&reader, nullptr, &allocator, 1));
    EXPECT_FALSE(p.Init(&reader, &sessions, nullptr, 1));
}

// Before a login reply the six other writers must return false and leave no trace in the session,
// so the single frame found afterwards is the login.
TEST_F(Frames, WritersBeforeTheLoginReplySendOnlyTheLogin) {
    EXPECT_FALSE(proc.WriteBye());
    EXPECT_FALSE(proc.WriteGetDocReq());
    EXPECT_FALSE(proc.WriteClearDoc());
    EXPECT_FALSE(proc.WriteInsertDocNode(2, 0, "", nullptr, "<a/>"));
    EXPECT_FALSE(proc.WriteModifyDocNode("WBSel", "<WBSel Sel=\"1\"/>"));
    EXPECT_FALSE(proc.WriteDelDocNode("WBItem ID=1"));
    // Each part of the GUID has different digits, so a swapped or misplaced field would show in
    // the hex below.
    GUID g{0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};
    EXPECT_TRUE(proc.WriteLoginReq(1001, 0xdeadbeef, g));
    auto sent = SentBodies();
    ASSERT_EQ(sent.size(), 1u);
    // 28 bytes: the id 0x1500 and two zero bytes, 1001 (0x3e9), 0xdeadbeef, then the GUID. Its
    // first three fields go low byte first and its last eight bytes go as they stand.
    EXPECT_EQ(Hex(sent[0]),
              "00150000"
              "e9030000"
              "efbeadde"
              "44332211"
              "6655"
              "8877"
              "99aabbccddeeff01");
}

// Frames this client writes, byte by byte (bodies before packing).
TEST_F(Frames, WrittenFramesMatchTheWireTable) {
    LogIn();
    // write is a plain function pointer, so the lambdas in the table cannot capture anything. That
    // is why their strings are spelled out again instead of shared with the expected bodies.
    struct Case {
        char const* what;
        bool (*write)(CMultiWBMsgProcessor&);
        Bytes body;
    };
    // The path "" becomes 01 00 00 and the null name 00 00, so this row fails if the writer treats
    // empty and absent alike.
    auto ins = [] {
        Bytes b;
        Put16(b, 0x1505);
        b.push_back(2);
        b.push_back(1);
        PutStr(b, "");
        PutStr(b, nullptr);
        PutStr(b, "<WBSel Sel=\"5\"/>");
        return b;
    }();
    auto mod = [] {
        Bytes b;
        Put16(b, 0x1506);
        PutStr(b, "WBItem ID=-2/Tool");
        PutStr(b, "<Tool Sel=\"1\" Zoom=\"100\"/>");
        return b;
    }();
    auto del = [] {
        Bytes b;
        Put16(b, 0x1507);
        PutStr(b, "WBItem ID=12/Doc/Page Id=3/Obj ID=40");
        return b;
    }();
    // Id, the bytes 2 and 0, then three zero lengths: 10 bytes, the shortest insert frame there
    // is.
    Bytes empty{0x05, 0x15, 2, 0, 0, 0, 0, 0, 0, 0};
    std::vector<Case> cases = {
        {"bye", [](CMultiWBMsgProcessor& p) { return p.WriteBye(); }, {0x01, 0x15, 0, 0}},
        {"getdoc", [](CMultiWBMsgProcessor& p) { return p.WriteGetDocReq(); }, {0x03, 0x15, 0, 0}},
        {"clear", [](CMultiWBMsgProcessor& p) { return p.WriteClearDoc(); }, {0x04, 0x15, 0, 0}},
        {"insert",
         [](CMultiWBMsgProcessor& p) {
             return p.WriteInsertDocNode(2, 1, "", nullptr, "<WBSel Sel=\"5\"/>");
         },
         ins},
        {"insert, all absent",
         [](CMultiWBMsgProcessor& p) { return p.WriteInsertDocNode(2, 0, nullptr, nullptr, nullptr); },
         empty},
        {"modify",
         [](CMultiWBMsgProcessor& p) {
             return p.WriteModifyDocNode("WBItem ID=-2/Tool", "<Tool Sel=\"1\" Zoom=\"100\"/>");
         },
         mod},
        {"delete",
         [](CMultiWBMsgProcessor& p) { return p.WriteDelDocNode("WBItem ID=12/Doc/Page Id=3/Obj ID=40"); },
         del},
    };
    // The rows share one processor and one session, so each is checked by the growth of the sent
    // list by one and by its last entry.
    for (auto const& c : cases) {
        const size_t before = sessions.SentData().size();
        EXPECT_TRUE(c.write(proc)) << c.what;
        auto sent = SentBodies();
        ASSERT_EQ(sent.size(), before + 1) << c.what;
        EXPECT_EQ(Hex(sent.back()), Hex(c.body)) << c.what;
        // SentBodies has already removed the flag, so it is read from the raw payload.
        EXPECT_EQ(sessions.SentData().back().data[0], 0) << c.what << ": short frames go plain";
    }
}

TEST_F(Frames, PackingFlagTurnsAt257BytesAndFramesStopAt65000) {
    LogIn();
    // A delete frame is 4 + L bytes: L = 252 gives 256, L = 253 gives 257.
    for (auto [pathLength, flag] : std::vector<std::pair<size_t, int>>{{251, 0}, {252, 1}}) {
        // With its closing zero a path of 251 characters has L = 252, which gives a 256-byte body
        // and flag 0. One character more gives 257 bytes and flag 1.
        std::string path(pathLength, 'a');
        ASSERT_TRUE(proc.WriteDelDocNode(path.c_str()));
        // Copied out of the session's record, so that the flag and the body below are read from
        // the same payload.
        const Bytes raw = sessions.SentData().back().data;
        EXPECT_EQ(raw[0], flag) << "body of " << 4 + pathLength + 1 << " bytes";
        Bytes body = Body(raw);
        // The unpacked size must be right for both flags, so this also checks the round trip
        // through zlib.
        EXPECT_EQ(body.size(), 4 + pathLength + 1);
    }
    // 10 + path(1) + xml(L): the largest frame is 65,000 bytes.
    std::string xml(65000 - 10 - 1 - 1, 'x');
    // 64,988 characters and their zero make 64,989 bytes. With the 10 fixed bytes and 1 for the
    // empty path the frame is exactly 65,000.
    EXPECT_TRUE(proc.WriteInsertDocNode(2, 0, "", nullptr, xml.c_str()));
    xml.push_back('x');
    // 65,001 bytes: the writer refuses the frame instead of cutting it.
    EXPECT_FALSE(proc.WriteInsertDocNode(2, 0, "", nullptr, xml.c_str()));
}

// Frames read from the server: which are taken, and what the reader hears.
TEST_F(Frames, ReceivedFramesTable) {
    LogIn();
    struct Case {
        char const* what;
        Bytes body;
        std::string call;  // empty: ignored
    };
    // head goes between the id and the strings. It carries the two extra bytes of an insert frame
    // and stays empty for modify and delete.
    auto frame = [](uint16_t id, std::initializer_list<char const*> strings, Bytes head = {}) {
        Bytes b;
        Put16(b, id);
        b.insert(b.end(), head.begin(), head.end());
        for (char const* s : strings) PutStr(b, s);
        return b;
    };
    // The length 4 covers a, b, c, d with no zero at the end. The reader puts its zero over the
    // last counted byte, so "abc" is what arrives.
    Bytes unterminated;
    Put16(unterminated, 0x1507);
    Put16(unterminated, 4);
    unterminated.insert(unterminated.end(), {'a', 'b', 'c', 'd'});
    // Announces 200 bytes but carries two, so the frame must be refused before the string is read.
    Bytes overlong;
    Put16(overlong, 0x1506);
    Put16(overlong, 200);
    overlong.insert(overlong.end(), {'a', 0});
    // Path and name are complete, but the frame ends where the length of the xml should begin.
    Bytes insertCut = frame(0x1505, {"p", "n"}, {2, 0});
    std::vector<Case> cases = {
        {"bye", {0x01, 0x15, 0, 0}, "bye"},
        {"bye of 5 bytes", {0x01, 0x15, 0, 0, 0}, ""},
        {"clear", {0x04, 0x15, 0, 0}, "clear"},
        {"insert with all strings absent",
         {0x05, 0x15, 2, 0, 0, 0, 0, 0, 0, 0},
         "insert 2,0 (null) (null) (null)"},
        {"insert", frame(0x1505, {"WBItem ID=3/Doc/Page Id=1", nullptr, "<Obj ID=\"9\"/>"}, {2, 0}),
         "insert 2,0 WBItem ID=3/Doc/Page Id=1 (null) <Obj ID=\"9\"/>"},
        {"insert with a name and bytes after it",
         [&] {
             // An extra byte after the xml is tolerated in an insert frame.
             Bytes b = frame(0x1505, {"", "nm", "<x/>"}, {7, 9});
             b.push_back(0x55);
             return b;
         }(),
         "insert 7,9  nm <x/>"},
        {"insert missing its xml length", insertCut, ""},
        {"modify", frame(0x1506, {"WBSel", "<WBSel Sel=\"1\"/>"}), "modify WBSel <WBSel Sel=\"1\"/>"},
        {"modify whose length runs past the end", overlong, ""},
        {"delete", frame(0x1507, {"WBItem ID=4"}), "delete WBItem ID=4"},
        {"delete without a path", {0x07, 0x15, 0, 0}, "delete (null)"},
        {"delete with a byte too many",
         [&] {
             // The same kind of extra byte makes a delete frame invalid: its length must match
             // exactly.
             Bytes b = frame(0x1507, {"WBItem ID=4"});
             b.push_back(0);
             return b;
         }(),
         ""},
        {"string without its zero is cut by one byte", unterminated, "delete abc"},
        {"login reply of 7 bytes", {0x10, 0x15, 0, 0, 0, 0, 0}, ""},
        {"unknown id", {0x02, 0x15, 0, 0}, ""},
        {"a request id from the server", {0x03, 0x15, 0, 0}, ""},
    };
    for (auto const& c : cases) {
        // The reader is shared by the rows, so calls of the previous one must not count here.
        reader.calls.clear();
        const bool took = Feed(c.body);
        // A refused frame must both return false and leave the reader untouched. Checking one
        // alone would miss a callback made before the frame was rejected.
        if (c.call.empty()) {
            EXPECT_FALSE(took) << c.what;
            EXPECT_TRUE(reader.calls.empty()) << c.what;
        } else {
            EXPECT_TRUE(took) << c.what;
            ASSERT_EQ(reader.calls.size(), 1u) << c.what;
            EXPECT_EQ(reader.calls[0], c.call) << c.what;
        }
    }
}

TEST_F(Frames, PayloadsThatDoNotUnpackAreIgnored) {
    LogIn();
    // Byte 0 may be 0 for plain or 1 for compressed; 2 is neither.
    Bytes badFlag{2, 0x01, 0x15, 0, 0};
    // Starts with a usual zlib header, but what follows is not a complete stream.
    Bytes badZlib{1, 0x78, 0x9c, 0x01, 0x02, 0x03};
    // One body byte after the flag, too few for the 16-bit id.
    Bytes tooShort{0, 0x01};
    for (Bytes const& b : {badFlag, badZlib, tooShort})
        EXPECT_FALSE(proc.ProcessMsg(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_FALSE(proc.ProcessMsg(nullptr, 10));
    EXPECT_TRUE(reader.calls.empty());
    // A compressed frame from the server is read like a plain one.
    Bytes body;
    Put16(body, 0x1507);
    PutStr(body, std::string(400, 'q').c_str());
    // compressBound gives the largest size compress can need, and the extra byte is for the flag
    // in front.
    Bytes z(compressBound(body.size()) + 1);
    // The capacity handed to compress leaves out the flag byte, because the output starts at index
    // 1.
    uLongf zn = z.size() - 1;
    ASSERT_EQ(compress(z.data() + 1, &zn, body.data(), body.size()), Z_OK);
    z[0] = 1;
    // zn now holds the compressed length. Without this cut the unused end of the buffer would be
    // sent as part of the payload.
    z.resize(zn + 1);
    EXPECT_TRUE(proc.ProcessMsg(z.data(), static_cast<uint32_t>(z.size())));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0], "delete " + std::string(400, 'q'));
}

// A refusal is still a frame that was taken: ProcessMsg returns true and the reader hears the
// result, while IsLoggedIn is false. A refusal after a good login takes the logged-in state away
// again.
TEST_F(Frames, LoginReplySetsAndClearsTheLoggedInState) {
    Bytes refused;
    Put16(refused, 0x1510);
    Put16(refused, 5);
    Put16(refused, 0);
    EXPECT_TRUE(Feed(refused));
    EXPECT_FALSE(proc.IsLoggedIn());
    EXPECT_EQ(reader.calls, std::vector<std::string>{"login 5"});
    LogIn();
    EXPECT_TRUE(proc.IsLoggedIn());
    EXPECT_TRUE(Feed(refused));
    EXPECT_FALSE(proc.IsLoggedIn());
}

// One piece of a document: the size of the whole document, the number of this piece, then the
// length of its text and the text. A first piece has number 0.
Bytes Chunk(uint32_t docSize, uint16_t seq, std::string const& text) {
    Bytes b;
    Put16(b, 0x1513);
    Put32(b, docSize);
    Put16(b, seq);
    Put16(b, static_cast<uint16_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Sequences of document chunks and what the reader gets.
TEST_F(Frames, DocumentChunksTable) {
    const std::string a60(60, 'a'), b40(40, 'b');
    // taken is the expected answer of ProcessMsg for this one chunk; the calls in Case are checked
    // after the last step.
    struct Step {
        Bytes frame;
        bool taken;
    };
    struct Case {
        char const* what;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    };
    // The length field says 3 but four bytes follow.
    Bytes lengthMismatch = Chunk(10, 0, "abc");
    lengthMismatch.push_back('d');
    // A failed step also discards what was collected before it. After 60 bytes of 100, another 60
    // would make 120, so the document is dropped. The 40 that follow are then refused too,
    // although 60 + 40 would have fitted.
    std::vector<Case> cases = {
        {"one chunk", {{Chunk(5, 0, "<a/>x"), true}}, {"doc 5 <a/>x"}},
        {"60 then 40", {{Chunk(100, 0, a60), true}, {Chunk(100, 1, b40), true}}, {"doc 100 " + a60 + b40}},
        {"chunk numbers after the first only need to be non-zero",
         {{Chunk(100, 0, a60), true}, {Chunk(100, 9, b40), true}},
         {"doc 100 " + a60 + b40}},
        {"a first chunk with number 1 is ignored", {{Chunk(5, 1, "<a/>x"), false}}, {}},
        {"a second first chunk drops the partial document",
         {{Chunk(100, 0, a60), true},
          {Chunk(100, 0, a60), false},
          {Chunk(100, 1, b40), false},
          {Chunk(3, 0, "xyz"), true}},
         {"doc 3 xyz"}},
        {"more than the announced size drops it",
         {{Chunk(100, 0, a60), true}, {Chunk(100, 1, a60), false}, {Chunk(100, 1, b40), false}},
         {}},
        {"a first chunk longer than the document", {{Chunk(3, 0, "abcd"), false}}, {}},
        {"an empty chunk", {{Chunk(0, 0, ""), false}}, {}},
        {"a length that is not the frame's", {{lengthMismatch, false}}, {}},
        {"a size beyond the bound is refused before anything is kept",
         {{Chunk(WBFrame::kMaxDocSize + 1, 0, "a"), false}, {Chunk(0xFFFFFFFFu, 0, "a"), false}},
         {}},
        {"a continuation that names another size",
         {{Chunk(100, 0, a60), true}, {Chunk(101, 1, b40), false}},
         {}},
    };
    for (auto const& c : cases) {
        // A fresh processor and reader per row, so that half a document from one row cannot reach
        // the next. No login reply is fed: chunks are taken without one.
        CMultiWBMsgProcessor p;
        Reader r;
        ASSERT_TRUE(p.Init(&r, &sessions, &allocator, 7));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Bytes payload = Plain(c.steps[i].frame);
            EXPECT_EQ(p.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size())), c.steps[i].taken)
                << c.what << ", step " << i;
        }
        EXPECT_EQ(r.calls, c.calls) << c.what;
    }
}

// A busy session keeps frames in order; they leave when it can take more.
TEST_F(Frames, FramesRefusedByABusySessionWaitAndLeaveInOrder) {
    LogIn();
    // Two busy answers: the first meets the write of "a", the second the first Flush.
    sessions.ScriptSendResults({E_SEND_BUFFER_FULL, E_SEND_BUFFER_FULL});
    EXPECT_TRUE(proc.WriteDelDocNode("a"));
    // Because "a" is already waiting, "b" joins the queue without being tried, otherwise it could
    // overtake. Both writes return true, since a waiting frame counts as accepted.
    EXPECT_TRUE(proc.WriteDelDocNode("b"));
    EXPECT_EQ(proc.QueuedFrames(), 2u);
    ASSERT_TRUE(proc.Flush());  // the first try answers busy again
    EXPECT_EQ(proc.QueuedFrames(), 2u);
    ASSERT_TRUE(proc.Flush());
    EXPECT_EQ(proc.QueuedFrames(), 0u);
    std::vector<std::string> order;
    for (auto const& s : sessions.SentData()) {
        // Skips the id and the string length, 4 bytes, and drops the closing zero, which leaves
        // the path.
        Bytes b = Body(s.data);
        order.push_back(std::string(b.begin() + 4, b.end() - 1));
    }
    // Every try is recorded: a, a (busy), then a and b.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a", "a", "b"}));
    // Another failure is a failure, and nothing stays.
    sessions.SetSendResult(E_FAIL);
    // Busy is the one answer here that queues a frame. E_FAIL is reported to the caller at once
    // and the frame is not kept for another try.
    EXPECT_FALSE(proc.WriteDelDocNode("c"));
    EXPECT_EQ(proc.QueuedFrames(), 0u);
}

}  // namespace
