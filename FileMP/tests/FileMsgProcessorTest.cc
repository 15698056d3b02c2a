/*
 * Checks the transfer messages in both directions, with the in-memory session manager in place of
 * a connection. For the writers, the bytes handed to the session are turned into hex text and
 * compared with the expected layout. For the readers, raw payloads go through ProcessMsg, and
 * Recorder turns each resulting callback into a line of text. The fixture connects the session
 * manager, the recorder and the processor afresh for each test, so recorded calls and sent
 * messages never carry over.
 */
#include "FileMP/FileMsgProcessor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

// The largest FileData block: 49,152 bytes.
constexpr uint32_t kBlock = 49152;

// Keeps only the hex digits and joins them in pairs, so spacing is free: "02 14" gives 0x02, 0x14.
// A digit left without a partner at the end is dropped.
std::vector<uint8_t> Bytes(std::string const& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    // The cast matters because isxdigit is undefined for a negative char.
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lowercase pairs with one blank between them and none at the end; 0xc3 splits into 12 and
// 3 and becomes "c3".
std::string Hex(std::vector<uint8_t> const& bytes) {
    static char const* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Passing expected text through Bytes and Hex gives it the same form as LastSent, so case and
// spacing cannot cause a mismatch.
std::string Normal(std::string const& hex) {
    return Hex(Bytes(hex));
}

GUID TestGuid() {
    GUID g{};
    // EXPECT is used because a failing ASSERT returns without a value, which a function returning
    // a GUID cannot do.
    EXPECT_EQ(ZARIVUVE::GUIDFromString("{0123abcd-0001-0002-0304-05060708090a}", &g), S_OK);
    return g;
}
// The same GUID in memory order.
constexpr char kGuidBytes[] = "cd ab 23 01 01 00 02 00 03 04 05 06 07 08 09 0a";

std::string Utf8(wchar_t const* w) {
    std::string out;
    ZARIVUVE::WideToUtf8(w, out);
    return out;
}

// Every delivered message as one line.
class Recorder : public CFileControlMsgReader, public CFileDataMsgReader {
public:
    // The second id comes first: ProcessMsg(0x11, 0x22, ..., 7) is recorded as Bye(34,17,7). The
    // other callbacks leave these ids and the session out of their lines, so this is the one case
    // that checks them.
    bool OnBye(uint32_t v2, uint32_t v1, uint16_t s) override {
        return Note("Bye(" + N(v2) + "," + N(v1) + "," + N(s) + ")");
    }
    bool OnSendLoginRep(uint32_t, uint32_t, uint16_t result, wchar_t* name, uint16_t) override {
        return Note("SendLoginRep(" + N(result) + "," + Utf8(name) + ")");
    }
    // The callback has the total before the result, while the wire has the result first. A refusal
    // with result bytes 04 10 and total 0 therefore reads RecvLoginRep(0,4100,0,).
    bool OnRecvLoginRep(uint32_t, uint32_t, uint32_t total, uint16_t result, uint16_t count, wchar_t* name,
                        uint16_t) override {
        return Note("RecvLoginRep(" + N(total) + "," + N(result) + "," + N(count) + "," + Utf8(name) + ")");
    }
    bool OnSendRep(uint32_t, uint32_t, uint32_t channel, uint32_t tag, uint16_t index, uint16_t result,
                   uint16_t) override {
        return Note("SendRep(" + N(channel) + "," + N(tag) + "," + N(index) + "," + N(result) + ")");
    }
    // The result is recorded last although it directly follows the message id on the wire.
    bool OnRecvRep(uint32_t, uint32_t, uint32_t channel, uint32_t tag, SubFileItem& item, uint16_t result,
                   uint16_t) override {
        return Note("RecvRep(" + N(channel) + "," + N(tag) + "," + N(item.dwIndex) + "," + N(item.dwSize) +
                    "," + N(item.bCompress) + "," + N(item.bMainFile) + "," + Utf8(item.strName.c_str()) +
                    "," + N(result) + ")");
    }
    bool OnSendOK(uint32_t channel, uint16_t) override { return Note("SendOK(" + N(channel) + ")"); }
    bool OnRecvOK(uint32_t channel, uint16_t) override { return Note("RecvOK(" + N(channel) + ")"); }
    bool OnSeek(uint32_t channel, uint32_t offset, uint16_t) override {
        return Note("Seek(" + N(channel) + "," + N(offset) + ")");
    }
    // Turns the block into text during the call, so the recorded line does not depend on the
    // payload buffer afterwards.
    bool OnFileData(uint32_t channel, uint32_t offset, uint8_t* data, uint32_t length, uint16_t) override {
        return Note("FileData(" + N(channel) + "," + N(offset) + "," +
                    Hex(std::vector<uint8_t>(data, data + length)) + ")");
    }

    template <typename T>
    static std::string N(T v) {
        return std::to_string(v);
    }
    // Answers true for every message, so a false from ProcessMsg cannot have come from the reader.
    bool Note(std::string line) {
        calls.push_back(std::move(line));
        return true;
    }
    std::vector<std::string> calls;
};

class FileMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASE_NOTIFY n{};
        session = sessions.CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_RELIABLE, 41, &n);
        // The recorder implements both reader interfaces and is passed once for each. A failed
        // ASSERT here keeps the test body from running with an unbound processor.
        ASSERT_TRUE(processor.Init(static_cast<ISessionManager*>(&sessions), &recorder, &recorder));
    }
    // The placeholder can never equal hex text, so a comparison fails readably when nothing was
    // sent at all.
    std::string LastSent() {
        auto sent = sessions.SentData();
        return sent.empty() ? "<nothing>" : Hex(sent.back().data);
    }
    // The processor is given pointers to the two members above it; declared after them, it is
    // destroyed first.
    qvtest::FakeSessionManager sessions;
    Recorder recorder;
    CFileMsgProcessor processor;
    uint16_t session = 0;
};

// Every message the client sends, byte for byte as the wire tables lay it
// out.
TEST_F(FileMsgTest, WritersLayOutEveryMessageLittleEndian) {
    const GUID g = TestGuid();
    SubFileItem item;
    item.dwIndex = 0x0102;
    item.dwSize = 0x0a0b0c0d;
    item.bCompress = 1;
    item.bMainFile = 0;
    item.strName = L"d/\u00e9.txt";
    const std::vector<uint8_t> block{0xde, 0xad, 0xbe};
    // The same block behind room for the head, with bytes there that the head must replace.
    std::vector<uint8_t> inPlace(FileMsg::kFileDataHeadSize, 0x77);
    inPlace.insert(inPlace.end(), block.begin(), block.end());
    // Each writer is wrapped in a lambda and runs only when the loop reaches it, so LastSent is
    // read right after its own call. Name lengths include the terminator: "a.doc" is sent as
    // length 6, while a null name is length 0 with no bytes after it.
    struct Case {
        char const* name;
        std::function<HRESULT()> write;
        std::string hex;
    } cases[] = {
        {"SendLoginReq",
         [&] { return processor.WriteSendLoginReq(0x11223344, 0x55667788, g, 100000, 3, L"a.doc", session); },
         std::string("00 14 00 00 44 33 22 11 88 77 66 55 ") + kGuidBytes +
             " a0 86 01 00 03 00 06 00 61 2e 64 6f 63 00"},
        {"SendLoginReqWithoutName",
         [&] { return processor.WriteSendLoginReq(1, 2, g, 0, 0, nullptr, session); },
         std::string("00 14 00 00 01 00 00 00 02 00 00 00 ") + kGuidBytes + " 00 00 00 00 00 00 00 00"},
        {"RecvLoginReq", [&] { return processor.WriteRecvLoginReq(0x11223344, 7, g, session); },
         std::string("01 14 00 00 44 33 22 11 07 00 00 00 ") + kGuidBytes},
        {"Bye", [&] { return processor.WriteBye(session); }, "02 14 00 00"},
        {"SendReq", [&] { return processor.WriteSendReq(item, session); },
         "04 14 02 01 0d 0c 0b 0a 01 00 09 00 64 2f c3 a9 2e 74 78 74 00"},
        {"RecvReq", [&] { return processor.WriteRecvReq(0x0304, session); }, "05 14 04 03"},
        {"SendStart", [&] { return processor.WriteSendStart(0x01020304, 1, 0xa1b2c3d4, session); },
         "20 14 01 00 04 03 02 01 d4 c3 b2 a1"},
        {"RecvStart", [&] { return processor.WriteRecvStart(9, 1, 10, session); },
         "21 14 01 00 09 00 00 00 0a 00 00 00"},
        {"FileSeek", [&] { return processor.WriteFileSeek(9, 0x00c00000, session); },
         "22 14 09 00 00 00 00 00 c0 00"},
        {"SendOK", [&] { return processor.WriteSendOK(9, session); }, "23 14 09 00 00 00"},
        {"RecvOK", [&] { return processor.WriteRecvOK(9, session); }, "24 14 09 00 00 00"},
        {"FileData", [&] { return processor.WriteFileData(9, 0xc000, block.data(), 3, session); },
         "25 14 09 00 00 00 00 c0 00 00 03 00 00 00 de ad be"},
        {"FileDataInPlace",
         [&] { return processor.WriteFileDataInPlace(9, 0xc000, inPlace.data(), 3, session); },
         "25 14 09 00 00 00 00 c0 00 00 03 00 00 00 de ad be"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), S_OK);
        EXPECT_EQ(LastSent(), Normal(c.hex));
    }
}

TEST_F(FileMsgTest, WritersRefuseWhatDoesNotFit) {
    const std::vector<uint8_t> big(kBlock + 1, 1);
    EXPECT_EQ(processor.WriteFileData(9, 0, big.data(), 0, session), E_INVALIDARG);
    EXPECT_EQ(processor.WriteFileData(9, 0, nullptr, 3, session), E_INVALIDARG);
    EXPECT_EQ(processor.WriteFileData(9, 0, big.data(), static_cast<uint32_t>(big.size()), session),
              E_INVALIDARG);
    // The buffer really holds one byte more than a full block behind the head, so the refusal
    // below rests on the length alone.
    std::vector<uint8_t> room(FileMsg::kFileDataHeadSize + kBlock + 1, 1);
    EXPECT_EQ(processor.WriteFileDataInPlace(9, 0, room.data(), 0, session), E_INVALIDARG);
    EXPECT_EQ(processor.WriteFileDataInPlace(9, 0, nullptr, 3, session), E_INVALIDARG);
    EXPECT_EQ(processor.WriteFileDataInPlace(9, 0, room.data(), kBlock + 1, session), E_INVALIDARG);
    SubFileItem item;
    // A sub-file name that is too long is refused outright, unlike the main file's name further
    // down, which is shortened and sent.
    item.strName = std::wstring(600, L'x');
    EXPECT_EQ(processor.WriteSendReq(item, session), E_INVALIDARG);
    // Must come before the first accepted write: it shows that none of the refused calls sent
    // anything.
    EXPECT_TRUE(sessions.SentData().empty());
    // A full block is the largest message and fits.
    EXPECT_EQ(processor.WriteFileData(9, 0, big.data(), kBlock, session), S_OK);
    // The head is 14 bytes: a 2-byte id, then channel, offset and length of 4 bytes each. A full
    // block thus makes a message of 49,166 bytes.
    EXPECT_EQ(sessions.SentData().back().data.size(), 14u + kBlock);
    // The main file's name is cut at a character, never past its field.
    EXPECT_EQ(
        processor.WriteSendLoginReq(1, 2, TestGuid(), 0, 1, std::wstring(300, L'\u00e9').c_str(), session),
        S_OK);
    auto sent = sessions.SentData().back().data;
    // The name length sits at offset 34, after the id and padding (4), two ids (8), the GUID (16),
    // the total (4) and the count (2). Of the 300 two-byte characters 255 are kept, which is 510
    // bytes and a terminator; one more would need 513.
    EXPECT_EQ(sent[34] | (sent[35] << 8), 511);
    EXPECT_EQ(sent.size(), 36u + 511u);
    EXPECT_EQ(sent.back(), 0);
}

TEST_F(FileMsgTest, TheSendResultIsPassedBack) {
    // The writer must hand back the session manager's own code, not replace it with a general
    // failure.
    sessions.SetSendResult(static_cast<HRESULT>(0x8000000Au));
    const uint8_t one = 1;
    EXPECT_EQ(processor.WriteFileData(9, 0, &one, 1, session), static_cast<HRESULT>(0x8000000Au));
    // The session is valid here, so E_FAIL comes from the processor never having been given a
    // session manager.
    CFileMsgProcessor unbound;
    EXPECT_EQ(unbound.WriteBye(session), E_FAIL);
    EXPECT_FALSE(unbound.Init(nullptr, &recorder, &recorder));
}

struct ReadCase {
    char const* name;
    std::string hex;
    std::string call;  // empty: nothing delivered
};

// GoogleTest finds this overload by argument type, so it has to stay in ReadCase's namespace.
// Failures then show the case name and not a dump of the struct.
void PrintTo(ReadCase const& c, std::ostream* os) {
    *os << c.name;
}

// Each parameter gets a fresh fixture, so the recorder holds only what its own payload caused.
class Reads : public FileMsgTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, DeliverExactlyWhatTheLengthRulesAllow) {
    std::vector<uint8_t> payload = Bytes(GetParam().hex);
    const bool delivered =
        processor.ProcessMsg(0x11, 0x22, payload.data(), static_cast<uint32_t>(payload.size()), 7);
    EXPECT_EQ(delivered, !GetParam().call.empty());
    // Comparing the whole list catches a message delivered twice as well as one that was lost or
    // wrongly let through.
    EXPECT_EQ(recorder.calls, GetParam().call.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{GetParam().call});
}

// Payload sizes must match exactly: SendLoginRep is 6 bytes plus the name length, RecvLoginRep 12,
// RecvRep 22, and FileData 14 plus the data length. "10 14 00 00 04 00" needs 4 more bytes, so 3
// deliver nothing. In FileDataLengthOverflow, 14 + 0xffffffff would wrap to 13 in 32 bits, less
// than the 16 bytes present, so a check on the wrapped sum could let it pass. Messages that only
// the client sends are dropped even when well formed.
INSTANTIATE_TEST_SUITE_P(
    FileMsg, Reads,
    ::testing::Values(
        ReadCase{"Bye", "02 14 00 00", "Bye(34,17,7)"}, ReadCase{"ByeTooLong", "02 14 00 00 00", ""},
        ReadCase{"SendLoginRep", "10 14 00 00 04 00 61 62 63 00", "SendLoginRep(0,abc)"},
        ReadCase{"SendLoginRepTerminatorForced", "10 14 05 00 04 00 61 62 63 64", "SendLoginRep(5,abc)"},
        // An empty name means "no name": the transfer goes on.
        ReadCase{"SendLoginRepWithoutName", "10 14 00 00 00 00", "SendLoginRep(0,)"},
        ReadCase{"SendLoginRepShortByOne", "10 14 00 00 04 00 61 62 63", ""},
        // Refusals as the service sends them: an empty name with its terminator.
        ReadCase{"SendLoginRepRefusal", "10 14 01 20 01 00 00", "SendLoginRep(8193,)"},
        ReadCase{"RecvLoginRepRefusal", "11 14 04 10 00 00 00 00 00 00 01 00 00", "RecvLoginRep(0,4100,0,)"},
        ReadCase{"RecvLoginRep", "11 14 00 00 40 42 0f 00 02 00 02 00 7a 00", "RecvLoginRep(1000000,0,2,z)"},
        ReadCase{"RecvLoginRepWithoutName", "11 14 00 00 00 00 00 00 01 00 00 00", "RecvLoginRep(0,0,1,)"},
        ReadCase{"RecvLoginRepLongByOne", "11 14 00 00 00 00 00 00 01 00 01 00 00 00", ""},
        ReadCase{"SendRep", "14 14 00 00 03 00 04 03 02 01 08 07 06 05", "SendRep(16909060,84281096,3,0)"},
        ReadCase{"SendRepShort", "14 14 00 00 03 00 04 03 02 01 08 07 06", ""},
        ReadCase{"RecvRep", "15 14 07 20 02 00 05 00 00 00 06 00 00 00 00 00 01 00 01 01 04 00 61 2f 62 00",
                 "RecvRep(5,6,2,65536,1,1,a/b,8199)"},
        // 22 bytes: a sub-file whose name length is 0 is delivered unnamed.
        ReadCase{"RecvRepWithoutName", "15 14 00 00 02 00 05 00 00 00 06 00 00 00 00 00 00 00 00 00 00 00",
                 "RecvRep(5,6,2,0,0,0,,0)"},
        ReadCase{"RecvRepBrokenUtf8IsUnnamed",
                 "15 14 00 00 02 00 05 00 00 00 06 00 00 00 00 00 00 00 00 00 03 00 c3 28 00",
                 "RecvRep(5,6,2,0,0,0,,0)"},
        ReadCase{"RecvRepShortByOne",
                 "15 14 00 00 02 00 05 00 00 00 06 00 00 00 00 00 00 00 00 00 03 00 61 00", ""},
        ReadCase{"FileSeek", "22 14 09 00 00 00 00 00 01 00", "Seek(9,65536)"},
        ReadCase{"SendOK", "23 14 09 00 00 00", "SendOK(9)"},
        ReadCase{"RecvOK", "24 14 09 00 00 00", "RecvOK(9)"}, ReadCase{"RecvOKShort", "24 14 09 00 00", ""},
        ReadCase{"FileData", "25 14 09 00 00 00 00 c0 00 00 02 00 00 00 ab cd", "FileData(9,49152,ab cd)"},
        ReadCase{"FileDataLengthOffByOne", "25 14 09 00 00 00 00 c0 00 00 03 00 00 00 ab cd", ""},
        ReadCase{"FileDataLengthOverflow", "25 14 09 00 00 00 00 00 00 00 ff ff ff ff ab cd", ""},
        ReadCase{"OwnRequestIsDropped",
                 "01 14 00 00 44 33 22 11 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                 "00 00 00",
                 ""},
        ReadCase{"SendStartIsDropped", "20 14 01 00 04 03 02 01 d4 c3 b2 a1", ""},
        ReadCase{"UnknownIdIsDropped", "99 14 00 00", ""}, ReadCase{"OneByteIsDropped", "02", ""}));

TEST_F(FileMsgTest, NothingIsDeliveredToAMissingReader) {
    CFileMsgProcessor controlOnly;
    // Init accepts a null data reader; only the messages meant for that reader go undelivered.
    ASSERT_TRUE(controlOnly.Init(static_cast<ISessionManager*>(&sessions), &recorder, nullptr));
    // The same bytes as the FileSeek case above, which are delivered there, so the false result
    // here is due to the absent reader.
    auto seek = Bytes("22 14 09 00 00 00 00 00 01 00");
    EXPECT_FALSE(controlOnly.ProcessMsg(0, 0, seek.data(), static_cast<uint32_t>(seek.size()), 1));
    // The control reader is no fallback, even though this recorder also implements OnSeek.
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
