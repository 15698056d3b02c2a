/*
 * Drives the file manager's message processor in both directions without a network. Commands are
 * written into a fake session manager, and the text that went out is compared with exact XML.
 * Replies are built as XML, fed to ProcessMsg, and compared with the callbacks that a recording
 * reader turned into one-line strings. The fixture wires the fake, the reader and the processor
 * together before each test, so every test starts with no recorded calls and no sent data.
 */
#include "FileManager/FileMgrMsgProcessor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

// Lower-case digits and braces matter: the reply cases compare Text() output directly with these
// constants, and the command cases repeat them literally inside the expected XML. Change both
// places together.
constexpr char kG1[] = "{0123abcd-0001-0002-0304-05060708090a}";
constexpr char kG2[] = "{fedcba98-7654-3210-0f1e-2d3c4b5a6978}";

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. A text that does not parse marks the test failed and the test carries on.
GUID Guid(char const* text) {
    GUID g{};
    EXPECT_EQ(ZARIVUVE::GUIDFromString(text, &g), S_OK);
    return g;
}

// The braced text takes 38 characters (32 digits, 4 hyphens, 2 braces), so 40 bytes leave room for
// the terminator. The zeroed buffer yields an empty string if nothing is written.
std::string Text(GUID const& g) {
    char buf[40] = {};
    ZARIVUVE::StringFromGUID2(g, buf, sizeof buf);
    return buf;
}

// A null pointer becomes an empty string, so a recorded line cannot tell a null name from an empty
// one.
std::string Utf8(wchar_t const* w) {
    std::string out;
    ZARIVUVE::WideToUtf8(w ? std::wstring(w) : std::wstring(), out);
    return out;
}

// The array size is deduced from the field, so the copy stops at N - 1 characters and the last
// element stays zero. For N = 4, "Budget" is stored as "Bud" plus the terminator.
template <size_t N>
void SetWide(wchar_t (&field)[N], std::wstring const& text) {
    std::fill(field, field + N, 0);
    std::copy_n(text.data(), std::min(text.size(), N - 1), field);
}

// Every reply as one line: the operation and its arguments.
class RecordingReader : public IFileMgrMsgReader {
public:
    bool OnLoginRep(uint32_t user, uint16_t result, uint8_t right, int8_t save) override {
        return Note("Login(" + N(user) + "," + N(result) + "," + N(right) + "," + N(save) + ")");
    }
    // A null link is recorded as the word "null", which keeps a reply without a link distinct from
    // one with an empty link.
    bool OnSendFileRep(GUID const& g, uint16_t r, uint32_t check, uint16_t app, char const* link) override {
        return Note("SendFileRep(" + Text(g) + "," + N(r) + "," + N(check) + "," + N(app) + "," +
                    (link ? link : "null") + ")");
    }
    bool OnRecvFileRep(GUID const& g, uint16_t r, uint32_t check, uint16_t app, char const* link) override {
        return Note("RecvFileRep(" + Text(g) + "," + N(r) + "," + N(check) + "," + N(app) + "," +
                    (link ? link : "null") + ")");
    }
    bool OnAddFileRep(GUID const& g, uint16_t r) override {
        return Note("AddFileRep(" + Text(g) + "," + N(r) + ")");
    }
    bool OnDelFileRep(GUID const& g, uint16_t r) override {
        return Note("DelFileRep(" + Text(g) + "," + N(r) + ")");
    }
    bool OnAddDirRep(GUID const& g, uint16_t r) override {
        return Note("AddDirRep(" + Text(g) + "," + N(r) + ")");
    }
    bool OnDelDirRep(GUID const& g, uint16_t r) override {
        return Note("DelDirRep(" + Text(g) + "," + N(r) + ")");
    }
    bool OnDelFile(GUID const& g) override { return Note("DelFile(" + Text(g) + ")"); }
    bool OnDelDir(GUID const& g) override { return Note("DelDir(" + Text(g) + ")"); }
    bool OnAddFile(WFILELISTITEM const& i) override { return Note("AddFile(" + Record(i) + ")"); }
    bool OnAddDir(WFILELISTITEM const& i) override { return Note("AddDir(" + Record(i) + ")"); }
    bool OnRenameRep(GUID const& g, wchar_t const* name, uint16_t r) override {
        return Note("RenameRep(" + Text(g) + "," + Utf8(name) + "," + N(r) + ")");
    }
    bool OnMoveFileRep(GUID const& g, GUID const& parent, uint16_t r) override {
        return Note("MoveRep(" + Text(g) + "," + Text(parent) + "," + N(r) + ")");
    }

    // This order is what the expected AddFile and AddDir lines spell out, and it differs from the
    // order on the wire, where CheckCode follows SubFileCount. An empty text shows as two adjacent
    // commas.
    static std::string Record(WFILELISTITEM const& i) {
        return Text(i.guidFile) + "," + Text(i.guidParent) + "," + Utf8(i.FileDisplayName) + "," +
               Utf8(i.FileName) + "," + Utf8(i.FileExName) + "," + N(i.FileSize) + "," + N(i.CheckCode) +
               "," + N(i.CreatorID) + "," + N(i.FileType) + "," + N(i.FileWidth) + "," + N(i.FileHeight) +
               "," + N(i.SubFileCount) + "," + Utf8(i.FileUrl) + "," + N(i.ServerAppID) + "," +
               i.ServerAddrLink;
    }
    // std::to_string promotes the narrow integer types to int, so an int8_t or uint8_t of 3 is
    // recorded as "3" and not as the character with that code.
    template <typename T>
    static std::string N(T v) {
        return std::to_string(v);
    }
    // Appends in the order the callbacks arrive, so comparing the whole vector checks order and
    // number as well as content. The true returned here becomes the result of each callback.
    bool Note(std::string line) {
        calls.push_back(std::move(line));
        return true;
    }
    std::vector<std::string> calls;
};

class FileMgrMsgProcessorTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // processor whose Init failed.
    void SetUp() override {
        WBASE_NOTIFY n{};
        session = sessions.CreateSession("TCP:10.1.2.3:4000", SESSIONTYPE_RELIABLE, 40, &n);
        ASSERT_TRUE(processor.Init(&sessions, &reader));
    }
    // Looks at the newest message alone, so call it straight after the write under test. The
    // placeholder text makes a write that sent nothing fail as a readable mismatch instead of
    // reading from an empty list. The text comes back readable for compressed messages too, which
    // the long-command test relies on.
    std::string LastSent() {
        auto sent = sessions.SentData();
        if (sent.empty()) return "<nothing sent>";
        EXPECT_EQ(sent.back().sessionId, session);
        return qvtest::payloadText(sent.back().data);
    }
    // A reply as the server packs it: flag 0 and the text.
    bool Feed(std::string const& xml) {
        // Parentheses give one byte of value 0; braces would give two bytes. No terminator is
        // added, so a 6-character text makes a 7-byte payload.
        std::vector<uint8_t> payload(1, 0);
        payload.insert(payload.end(), xml.begin(), xml.end());
        return processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()));
    }

    // The processor is handed pointers to the two members above it. Members are destroyed in
    // reverse order, so declaring it after them lets both outlive it.
    qvtest::FakeSessionManager sessions;
    RecordingReader reader;
    CFileMgrMsgProcessor processor;
    uint16_t session = 0;
};

WFILELISTITEM SampleRecord() {
    WFILELISTITEM item{};
    item.guidFile = Guid(kG1);
    item.guidParent = Guid(kG2);
    SetWide(item.FileDisplayName, L"Budget plan");
    SetWide(item.FileName, L"budget \u00e9t\u00e9");
    SetWide(item.FileExName, L"PDF");
    // Above 2147483647, so formatting the size as a signed 32-bit number would show up as a
    // negative value in the expected XML.
    item.FileSize = 3000000000u;
    item.CheckCode = 77;
    item.CreatorID = 5;
    // Goes out as 65535, the unsigned 16-bit form of -1, as kRecordFields expects.
    item.FileType = -1;
    item.FileWidth = 640;
    item.FileHeight = 480;
    item.SubFileCount = 3;
    SetWide(item.FileUrl, L"{url}");
    item.ServerAppID = 41;
    std::snprintf(item.ServerAddrLink, sizeof item.ServerAddrLink, "TCP:127.0.0.1:1093");
    return item;
}

// The fields in the order the writer must emit them, matching SampleRecord value by value. The
// add-file and add-folder commands share this text, so both are expected to carry the full set,
// and a changed sample value needs the same change here.
constexpr char kRecordFields[] =
    "<Guid val=\"{0123abcd-0001-0002-0304-05060708090a}\" />"
    "<GuidParent val=\"{fedcba98-7654-3210-0f1e-2d3c4b5a6978}\" />"
    "<FileDisplayName val=\"Budget plan\" /><FileName val=\"budget \xC3\xA9t\xC3\xA9\" />"
    "<FileExName val=\"PDF\" /><FileSize val=\"3000000000\" /><CreatorID val=\"5\" />"
    "<FileType val=\"65535\" /><FileWidth val=\"640\" /><FileHeight val=\"480\" />"
    "<SubFileCount val=\"3\" /><CheckCode val=\"77\" /><FileUrl val=\"{url}\" />"
    "<ServerAppID val=\"41\" /><ServerAddrLink val=\"TCP:127.0.0.1:1093\" />";

// Every command the client writes, field by field in the order written.
TEST_F(FileMgrMsgProcessorTest, WritersEmitEveryFieldInOrder) {
    // The login command reports the session's remote end as LoginServerAddr, so the fake needs one
    // first. inet_addr returns the address in network byte order, while the port is passed as the
    // plain number.
    sessions.SetRemote(session, inet_addr("10.1.2.3"), 4000);
    const GUID g1 = Guid(kG1), g2 = Guid(kG2);
    const WFILELISTITEM record = SampleRecord();
    // Each write is wrapped in a function so that it runs inside the loop, directly before its
    // text is read back. The rename case also covers escaping: "<", ">" and "&" must arrive as
    // entities.
    struct Case {
        char const* name;
        std::function<HRESULT()> write;
        std::string want;
    } cases[] = {
        {"Login",
         [&] {
             return processor.WriteLoginReq("room-node", 1001, 2, "user-node", L"Al\u00efce", "pw", "rpw",
                                            session);
         },
         "<cmd id=\"8700\" ver=\"0\"><RoomNodeID val=\"room-node\" /><RoomID val=\"1001\" />"
         "<LoginNameType val=\"2\" /><UserNodeID val=\"user-node\" /><UserName val=\"Al\xC3\xAF"
         "ce\" /><UserPassword val=\"pw\" /><RoomPassword val=\"rpw\" />"
         "<LoginServerAddr val=\"10.1.2.3:4000\" /></cmd>"},
        {"Logout", [&] { return processor.WriteLogoutReq(session); }, "<cmd id=\"8701\" />"},
        {"SendFile", [&] { return processor.WriteSendFileReq(g1, 1, session); },
         "<cmd id=\"8702\"><Guid val=\"{0123abcd-0001-0002-0304-05060708090a}\" /><SaveInServer val=\"1\" />"
         "</cmd>"},
        {"AddFile", [&] { return processor.WriteAddFileReq(record, session); },
         std::string("<cmd id=\"8703\">") + kRecordFields + "</cmd>"},
        {"Refresh", [&] { return processor.WriteRefreshReq(session); }, "<cmd id=\"8704\" />"},
        {"DelFile", [&] { return processor.WriteDelFileReq(g1, session); },
         "<cmd id=\"8705\"><Guid val=\"{0123abcd-0001-0002-0304-05060708090a}\" /></cmd>"},
        {"AddDir", [&] { return processor.WriteAddDirReq(record, session); },
         std::string("<cmd id=\"8707\">") + kRecordFields + "</cmd>"},
        {"DelDir", [&] { return processor.WriteDelDirReq(g2, session); },
         "<cmd id=\"8709\"><Guid val=\"{fedcba98-7654-3210-0f1e-2d3c4b5a6978}\" /></cmd>"},
        {"Rename", [&] { return processor.WriteRenameReq(g1, L"New <name> & more", session); },
         "<cmd id=\"8711\"><Guid val=\"{0123abcd-0001-0002-0304-05060708090a}\" />"
         "<FileDisplayName val=\"New &lt;name&gt; &amp; more\" /></cmd>"},
        {"Move", [&] { return processor.WriteMoveReq(g1, g2, session); },
         "<cmd id=\"8712\"><Guid val=\"{0123abcd-0001-0002-0304-05060708090a}\" />"
         "<ParentGuid val=\"{fedcba98-7654-3210-0f1e-2d3c4b5a6978}\" /></cmd>"},
        {"RecvFile",
         [&] { return processor.WriteRecvFileReq(g1, 4294967295u, 41, "TCP:127.0.0.1:1093", session); },
         "<cmd id=\"8713\"><Guid val=\"{0123abcd-0001-0002-0304-05060708090a}\" />"
         "<CheckCode val=\"4294967295\" /><SrvAppID val=\"41\" /><SrvAddrLink val=\"TCP:127.0.0.1:1093\" />"
         "</cmd>"},
    };
    // The cases share the same two expectations, so the trace is what names the failing command.
    // The write has to come first, since LastSent reads the newest message.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), S_OK);
        EXPECT_EQ(LastSent(), c.want);
    }
}

// Without session information the address element is left out altogether, so RoomPassword is
// directly followed by the closing tag. Empty passwords, by contrast, are still written as empty
// values.
TEST_F(FileMgrMsgProcessorTest, LoginWithoutSessionInformationCarriesNoServerAddress) {
    sessions.FailSessionInfo(true);
    processor.WriteLoginReq("n", 1, 0, "u", L"x", "", "", session);
    EXPECT_EQ(LastSent().find("LoginServerAddr"), std::string::npos) << LastSent();
    EXPECT_NE(LastSent().find("<RoomPassword val=\"\" /></cmd>"), std::string::npos) << LastSent();
}

// Long commands go compressed (flag 1, a zlib stream), and xmllint finds the
// text well formed.
TEST_F(FileMgrMsgProcessorTest, LongCommandsAreCompressedAndWellFormed) {
    // The full sample record is what makes this command long. Trimming SampleRecord could leave
    // the text uncompressed and fail the flag check below.
    processor.WriteAddFileReq(SampleRecord(), session);
    auto sent = sessions.SentData();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().data[0], 1);
    // mkstemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/qv-fmgr-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = LastSent();
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // The result is 0 only if the shell ran and xmllint accepted the file. A machine without
    // xmllint on its path fails here as well.
    EXPECT_EQ(std::system(("xmllint --noout " + std::string(path)).c_str()), 0);
    std::remove(path);
}

// Covers three states: never initialised, Init refused for a null session manager, and released
// after a good Init. The final check proves that the failed writes left nothing in the fake.
TEST_F(FileMgrMsgProcessorTest, NothingIsSentBeforeInitOrAfterRelease) {
    CFileMgrMsgProcessor fresh;
    EXPECT_EQ(fresh.WriteRefreshReq(session), E_FAIL);
    EXPECT_FALSE(fresh.Init(nullptr, &reader));
    processor.Release();
    EXPECT_EQ(processor.WriteRefreshReq(session), E_FAIL);
    EXPECT_TRUE(sessions.SentData().empty());
}

// The fields go in as ready markup without escaping, so callers can nest <File> or <FileDir>
// entries.
std::string Reply(int id, std::string const& fields) {
    return "<cmd id=\"" + std::to_string(id) + "\">" + fields + "</cmd>";
}

// The value is not escaped, so it must not contain quotes, "&" or "<". There is no space before
// the slash, unlike in the written commands; replies are parsed, so the spacing makes no
// difference.
std::string F(char const* name, std::string const& value) {
    return std::string("<") + name + " val=\"" + value + "\"/>";
}

// One reply and the callbacks it must cause, in order. An empty list means the reply must be
// dropped without a callback.
struct ReplyCase {
    char const* name;
    std::string xml;
    std::vector<std::string> calls;
};

// GoogleTest finds this through the type's namespace, so it has to stay beside ReplyCase. Failures
// then show the case name instead of the raw bytes of the struct.
void PrintTo(ReplyCase const& c, std::ostream* os) {
    *os << c.name;
}

class Replies : public FileMgrMsgProcessorTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, BecomeTheirCalls) {
    // The return value is left unchecked: a dropped reply is judged by the absence of callbacks
    // alone.
    Feed(GetParam().xml);
    EXPECT_EQ(reader.calls, GetParam().calls);
}

// These strings are initialised from top to bottom, and kFileFields is built from G1, G2 and
// kAddr, so it has to stay below them.
const std::string G1 = kG1, G2 = kG2;
const std::string kAddr = "TCP:127.0.0.1:1093";
// CheckCode sits after FileSize here but after SubFileCount in the written commands, so reading
// must go by name and not by position. The numbers all differ, which makes two swapped fields
// visible. The folder case reuses this full set to show that sizes, file names, the URL and the
// server fields are ignored for folders.
const std::string kFileFields = F("Guid", G1) + F("GuidParent", G2) + F("FileDisplayName", "Plan") +
                                F("FileName", "plan") + F("FileExName", "DOC") + F("FileSize", "4294967295") +
                                F("CheckCode", "9") + F("CreatorID", "3") + F("FileType", "1") +
                                F("FileWidth", "10") + F("FileHeight", "20") + F("SubFileCount", "2") +
                                F("FileUrl", "u") + F("ServerAppID", "41") + F("ServerAddrLink", kAddr);
// What a record or callback shows for a GUID field the reply did not carry.
const std::string kZero = "{00000000-0000-0000-0000-000000000000}";

// Replies use the matching command's number plus 100: login 8700 is answered by 8800, receive 8713
// by 8813. A missing Result reads as 65535, so it cannot pass for success, while other missing
// numbers read as 0. Numbers 8799 and 8814 pin both ends of the range, and 8801 lies inside it yet
// causes no callback. A list entry without a GUID is skipped and the entries after it are still
// delivered.
INSTANTIATE_TEST_SUITE_P(
    FileMgr, Replies,
    ::testing::Values(
        ReplyCase{"Login",
                  Reply(8800, F("Result", "0") + F("UserID", "3000000000") + F("Right", "3") +
                                  F("EnableSaveFile", "1")),
                  {"Login(3000000000,0,3,1)"}},
        ReplyCase{"LoginWithoutResultIs65535", Reply(8800, F("UserID", "7")), {"Login(7,65535,0,0)"}},
        ReplyCase{"SendFile",
                  Reply(8802, F("Guid", G1) + F("Result", "0") + F("CheckCode", "12") + F("SrvAppID", "41") +
                                  F("SrvAddrLink", kAddr)),
                  {"SendFileRep(" + G1 + ",0,12,41," + kAddr + ")"}},
        ReplyCase{"SendFileWithoutLink",
                  Reply(8802, F("Guid", G1) + F("Result", "8200")),
                  {"SendFileRep(" + G1 + ",8200,0,0,null)"}},
        ReplyCase{"RecvFile",
                  Reply(8813, F("Guid", G1) + F("Result", "4099")),
                  {"RecvFileRep(" + G1 + ",4099,0,0,null)"}},
        ReplyCase{"AddFileRep", Reply(8803, F("Guid", G1) + F("Result", "0")), {"AddFileRep(" + G1 + ",0)"}},
        ReplyCase{"DelFileRep", Reply(8805, F("Guid", G1) + F("Result", "1")), {"DelFileRep(" + G1 + ",1)"}},
        ReplyCase{"FileRemoved", Reply(8806, F("Guid", G2)), {"DelFile(" + G2 + ")"}},
        ReplyCase{"AddDirRep", Reply(8807, F("Guid", G1)), {"AddDirRep(" + G1 + ",65535)"}},
        ReplyCase{"DelDirRep", Reply(8809, F("Guid", G1) + F("Result", "0")), {"DelDirRep(" + G1 + ",0)"}},
        ReplyCase{"DirRemoved", Reply(8810, F("Guid", G1)), {"DelDir(" + G1 + ")"}},
        ReplyCase{"Rename",
                  Reply(8811, F("Guid", G1) + F("Result", "0") + F("FileDisplayName", "N\xC3\xA9w")),
                  {"RenameRep(" + G1 + ",N\xC3\xA9w,0)"}},
        ReplyCase{"Move",
                  Reply(8812, F("Guid", G1) + F("ParentGuid", G2) + F("Result", "0")),
                  {"MoveRep(" + G1 + "," + G2 + ",0)"}},
        ReplyCase{"MoveWithoutParentIsDropped", Reply(8812, F("Guid", G1) + F("Result", "0")), {}},
        ReplyCase{"ReplyWithoutGuidIsDropped", Reply(8802, F("Result", "0")), {}},
        ReplyCase{"ReplyWithBrokenGuidIsDropped", Reply(8805, F("Guid", "{123}") + F("Result", "0")), {}},
        ReplyCase{"LogoutReplyIsDropped", Reply(8801, F("Result", "0")), {}},
        ReplyCase{"BelowTheRangeIsDropped", Reply(8799, F("Guid", G1) + F("Result", "0")), {}},
        ReplyCase{"AboveTheRangeIsDropped", Reply(8814, F("Guid", G1) + F("Result", "0")), {}},
        ReplyCase{"NotXmlIsDropped", "<cmd id=\"8800\"><Result val=\"0\"", {}},
        ReplyCase{"NoIdIsDropped", "<cmd><Result val=\"0\"/></cmd>", {}},
        ReplyCase{
            "FileListSkipsAnEntryWithoutGuid",
            Reply(8804, "<File>" + kFileFields + "</File><File>" + F("FileDisplayName", "lost") +
                            "</File><File>" + F("Guid", G2) + F("FileDisplayName", "second") + "</File>"),
            {"AddFile(" + G1 + "," + G2 + ",Plan,plan,DOC,4294967295,9,3,1,10,20,2,u,41," + kAddr + ")",
             "AddFile(" + G2 + "," + kZero + ",second,,,0,0,0,0,0,0,0,,0,)"}},
        ReplyCase{"FolderListTakesOnlyTheFolderFields",
                  Reply(8808, "<FileDir>" + kFileFields + "</FileDir><FileDir>" + F("Guid", G2) +
                                  F("GuidParent", G1) + F("FileDisplayName", "Sub") + "</FileDir>"),
                  {"AddDir(" + G1 + "," + G2 + ",Plan,,,0,0,3,1,0,0,0,,0,)",
                   "AddDir(" + G2 + "," + G1 + ",Sub,,,0,0,0,0,0,0,0,,0,)"}}));

// Texts longer than their record fields are cut, never overflowing.
TEST_F(FileMgrMsgProcessorTest, OverlongListTextsAreCutToTheirFields) {
    // Both lengths exceed the largest field they go into: 300 against 255 characters for the URL,
    // 700 against 511 for the link.
    const std::string longName(300, 'n'), longLink(700, 'l');
    Feed(Reply(8804, "<File>" + F("Guid", G1) + F("FileDisplayName", longName) + F("FileName", longName) +
                         F("FileExName", longName) + F("FileUrl", longName) + F("ServerAddrLink", longLink) +
                         "</File>"));
    ASSERT_EQ(reader.calls.size(), 1u);
    // The kept lengths 63, 15, 255 and 511 are each one below a power of two, the last element
    // holding the terminator. The seven zeros are the numeric fields the entry leaves out.
    EXPECT_EQ(reader.calls[0], "AddFile(" + G1 + "," + kZero + "," + std::string(63, 'n') + "," +
                                   std::string(63, 'n') + "," + std::string(15, 'n') + ",0,0,0,0,0,0,0," +
                                   std::string(255, 'n') + ",0," + std::string(511, 'l') + ")");
}

// A compressed reply (flag 1) reads the same as a plain one.
TEST_F(FileMgrMsgProcessorTest, CompressedRepliesAreRead) {
    std::string xml = Reply(8804, "<File>" + kFileFields + "</File>");
    // n is first the capacity, an upper bound for the compressed size, and compress replaces it
    // with the real size. The extra byte is for the flag in front of the stream.
    uLongf n = compressBound(xml.size());
    std::vector<uint8_t> payload(n + 1);
    payload[0] = 1;
    ASSERT_EQ(compress(payload.data() + 1, &n, reinterpret_cast<Bytef const*>(xml.data()), xml.size()), Z_OK);
    // Cuts the unused tail, so the length given to ProcessMsg covers the flag and the real stream
    // and no padding.
    payload.resize(n + 1);
    EXPECT_TRUE(processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size())));
    ASSERT_EQ(reader.calls.size(), 1u);
    // Nine characters reach just past the opening brace of the GUID, which shows that the entry
    // was unpacked and parsed as a file.
    EXPECT_EQ(reader.calls[0].substr(0, 9), "AddFile({");
}

}  // namespace
