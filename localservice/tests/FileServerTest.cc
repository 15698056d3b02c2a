// The file server and its transfer service, driven with command texts and
// transfer messages written here from the wire tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

namespace fs = std::filesystem;

// The same GUID travels in two forms: as this text in commands, and through Msg::Guid as 16 bytes
// in transfer messages. The text, braces included, is also the name of the file's folder on the
// server's disk.
constexpr char kFile[] = "{0123abcd-0001-0002-0304-05060708090a}";
constexpr char kFolder[] = "{fedcba98-7654-3210-0f1e-2d3c4b5a6978}";
constexpr char kFolder2[] = "{11111111-2222-3333-4444-555555555555}";

// The value goes in unescaped, so a quote, an ampersand or an angle bracket in it would break the
// command text; callers pass values without them.
std::string F(char const* name, std::string const& value) {
    return std::string("<") + name + " val=\"" + value + "\"/>";
}

std::string Login(std::string const& name, std::string const& password, uint32_t room = 1001,
                  std::string const& roomPassword = "") {
    return "<cmd id=\"8700\" ver=\"0\">" + F("RoomNodeID", "100") + F("RoomID", std::to_string(room)) +
           F("LoginNameType", "1") + F("UserNodeID", "100") + F("UserName", name) +
           F("UserPassword", password) + F("RoomPassword", roomPassword) + "</cmd>";
}

// Binary messages, little-endian.
struct Msg {
    std::string b;
    // Each writer returns the message itself, so a chain of calls reads as the wire layout from
    // first byte to last.
    Msg& U8(uint8_t v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first: 0x1400 goes out as 00 then 14. U32 builds on this, low half first.
    Msg& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Msg& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // The first three fields go out little-endian, the last eight bytes as they stand. For kFile
    // that is cd ab 23 01, then 01 00, then 02 00, then 03 04 up to 0a.
    Msg& Guid(std::string const& text) {
        GUID g{};
        ZARIVUVE::GUIDFromString(text.c_str(), &g);
        U32(g.Data1).U16(g.Data2).U16(g.Data3);
        for (uint8_t x : g.Data4) U8(x);
        return *this;
    }
    // The length counts the closing zero: "x" becomes 02 00 78 00, and an empty name is 01 00 00,
    // so n is at least 1. Zeros inside the text are sent too, as the std::string is appended
    // whole.
    Msg& Name(std::string const& text) {
        U16(static_cast<uint16_t>(text.size() + 1));
        b += text;
        return U8(0);
    }
    // No length is written here. The caller puts it in the message itself, which lets a test
    // announce five bytes and send four.
    Msg& Bytes(std::string const& data) {
        b += data;
        return *this;
    }
};

// The casts through uint8_t keep bytes from 0x80 up from being sign-extended where char is signed.
// Indexing is unchecked, so the message must hold at least two bytes.
uint16_t Id(std::string const& m) {
    return static_cast<uint16_t>(static_cast<uint8_t>(m[0]) | (static_cast<uint8_t>(m[1]) << 8));
}
// A reply that is too short makes at() throw, which fails the test instead of reading past the
// end.
uint16_t U16At(std::string const& m, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(m.at(at)) | (static_cast<uint8_t>(m.at(at + 1)) << 8));
}
uint32_t U32At(std::string const& m, size_t at) {
    return U16At(m, at) | (static_cast<uint32_t>(U16At(m, at + 2)) << 16);
}

// Each test starts with alice and bob in room 1001 and signed in to the file server on application
// 40. Transfers run over further connections on application 41 at the same port. Mind that 1001 is
// both the room's number and alice's user ID in the transfer messages; bob is 1002.
class FileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entering the room has to come before the file sign-in, which answers 4099 to a user who
        // is not in the room.
        alice = h.EnterRoom("alice", "alice-pw", 1001);
        bob = h.EnterRoom("bob", "bob-pw", 1001);
        aliceFiles = SignIn("alice", "alice-pw");
        bobFiles = SignIn("bob", "bob-pw");
    }
    uint32_t SignIn(std::string const& name, std::string const& password) {
        const uint32_t c = h.Connect(40, Harness::kFilePort);
        h.Feed(c, Login(name, password));
        // The sign-in answer is dropped here, so that a test's first Take holds nothing but the
        // effects of its own commands.
        h.Take(c);
        return c;
    }
    uint32_t Transfer() { return h.Connect(41, Harness::kFilePort); }
    void Send(uint32_t conn, Msg const& m) { h.FeedPayload(conn, m.b); }
    // The binary messages received since the last call.
    std::vector<std::string> Raw(uint32_t conn) {
        // The endpoint keeps all its messages; rawTaken remembers how many were handed out for
        // each connection. A connection seen for the first time starts at 0, because the map
        // creates a missing entry as zero.
        FakeEndpoint& ep = h.Endpoint(conn);
        std::vector<std::string> out(ep.raw.begin() + static_cast<long>(rawTaken[conn]), ep.raw.end());
        rawTaken[conn] = ep.raw.size();
        return out;
    }
    // SendFile by alice; the check code the server gave.
    uint32_t StartUpload(std::string const& guid = kFile) {
        // The check code in the answer is what links the command session to the transfers: the
        // transfer sign-ins 0x1400 and 0x1401 and the commands 8703 and 8713 all carry it.
        h.Feed(aliceFiles, "<cmd id=\"8702\">" + F("Guid", guid) + F("SaveInServer", "1") + "</cmd>");
        auto got = h.Take(aliceFiles);
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(ValueOf(got.at(0), "Result"), "0");
        EXPECT_EQ(ValueOf(got.at(0), "SrvAppID"), "41");
        return static_cast<uint32_t>(std::stoul(ValueOf(got.at(0), "CheckCode")));
    }
    // Uploads the sub-files of `parts` (name, bytes) over one control and
    // one channel session; returns the control connection.
    uint32_t Upload(uint32_t check, std::vector<std::pair<std::string, std::string>> const& parts,
                    std::string const& guid = kFile) {
        const uint32_t control = Transfer();
        // The sign-in has to announce the size of all sub-files together before any of them is
        // sent.
        uint32_t total = 0;
        for (auto const& p : parts) total += static_cast<uint32_t>(p.second.size());
        Send(control, Msg()
                          .U16(0x1400)
                          .U8(0)
                          .U8(0)
                          .U32(1001)
                          .U32(check)
                          .Guid(guid)
                          .U32(total)
                          .U16(static_cast<uint16_t>(parts.size()))
                          .Name("main"));
        auto rep = Raw(control);
        EXPECT_EQ(rep.size(), 1u);
        EXPECT_EQ(U16At(rep.at(0), 2), 0) << "sign-in result";
        const uint32_t channelSession = Transfer();
        for (size_t i = 0; i < parts.size(); ++i) {
            Send(control, Msg()
                              .U16(0x1404)
                              .U16(static_cast<uint16_t>(i))
                              .U32(static_cast<uint32_t>(parts[i].second.size()))
                              .U8(0)
                              .U8(i == 0)
                              .Name(parts[i].first));
            auto sendRep = Raw(control);
            EXPECT_EQ(U16At(sendRep.at(0), 2), 0) << "SendRep result";
            // The reply holds its ID at 0, the result at 2, the channel at 6 and the tag at 10.
            // Both numbers are needed to bind the channel on the other connection.
            const uint32_t channel = U32At(sendRep[0], 6), tag = U32At(sendRep[0], 10);
            Send(channelSession, Msg().U16(0x1420).U8(1).U8(0).U32(channel).U32(tag));
            auto seek = Raw(channelSession);
            EXPECT_EQ(Id(seek.at(0)), 0x1422);
            // Sending starts at the offset the server asks for, not at a fixed 0. From 0, a part
            // of 120000 bytes goes as blocks of 49152, 49152 and 21696. An empty part sends no
            // block and goes straight to 0x1423.
            for (size_t at = U32At(seek[0], 6); at < parts[i].second.size(); at += 49152) {
                std::string block = parts[i].second.substr(at, 49152);
                Send(channelSession, Msg()
                                         .U16(0x1425)
                                         .U32(channel)
                                         .U32(static_cast<uint32_t>(at))
                                         .U32(static_cast<uint32_t>(block.size()))
                                         .Bytes(block));
            }
            Send(channelSession, Msg().U16(0x1423).U32(channel));
            auto ok = Raw(channelSession);
            // Blocks that arrive in order draw no answer of their own, so the confirmation is the
            // one message to be read here.
            EXPECT_EQ(ok.size(), 1u);
            EXPECT_EQ(Id(ok.at(0)), 0x1424) << "RecvOK";
        }
        return control;
    }
    // Registers the upload as a file of the room. The answer is left unread, since callers expect
    // different results. Without a parent the GuidParent element is left out altogether.
    void AddFile(uint32_t check, std::string const& guid = kFile, std::string const& parent = "") {
        h.Feed(aliceFiles, "<cmd id=\"8703\">" + F("Guid", guid) +
                               (parent.empty() ? "" : F("GuidParent", parent)) +
                               F("FileDisplayName", "Plan") + F("FileName", "plan") + F("FileExName", "DOC") +
                               F("CheckCode", std::to_string(check)) + "</cmd>");
    }

    Harness h;
    uint32_t alice = 0, bob = 0, aliceFiles = 0, bobFiles = 0;
    std::map<uint32_t, size_t> rawTaken;
};

// Carol's password is the one she later enters the room with, so 4099 shows that being in the room
// is checked as well as the password.
TEST_F(FileServerTest, OnlyUsersInTheRoomWithTheirPasswordsSignIn) {
    struct Case {
        std::string login;
        std::string result;
    } const cases[] = {
        {Login("carol", "carol-pw"), "4099"},        // not in the room
        {Login("alice", "not-her-pw"), "8193"},      // wrong password
        {Login("alice", "alice-pw", 1099), "4099"},  // no such room
    };
    for (auto const& c : cases) {
        // Each case gets its own connection, so an earlier refusal cannot influence the next
        // result.
        const uint32_t conn = h.Connect(40, Harness::kFilePort);
        h.Feed(conn, c.login);
        auto got = h.Take(conn);
        ASSERT_EQ(got.size(), 1u) << c.login;
        EXPECT_EQ(ValueOf(got[0], "Result"), c.result) << c.login;
    }
    // Neither a right nor a wrong password may reach the log. The lines are not cleared first, so
    // those logged for the sign-ins in SetUp are searched too.
    for (auto const& line : h.logLines) {
        EXPECT_EQ(line.find("alice-pw"), std::string::npos) << line;
        EXPECT_EQ(line.find("not-her-pw"), std::string::npos) << line;
    }
    // The file server's application is served on its own port only.
    EXPECT_EQ(h.Connect(40, Harness::kRoomPort), 0u);
    // A second sign-in of alice replaces her first.
    const uint32_t again = h.Connect(40, Harness::kFilePort);
    h.Feed(again, Login("alice", "alice-pw"));
    EXPECT_EQ(ValueOf(h.Take(again).at(0), "Result"), "0");
    // The old connection is closed by the server, not just ignored, which leaves alice with one
    // file session.
    EXPECT_TRUE(h.Endpoint(aliceFiles).closed);
}

TEST_F(FileServerTest, FoldersAndFilesReachEveryMemberAndOnlyTheirCreatorOrTheChairChangesThem) {
    h.Feed(bobFiles, "<cmd id=\"8707\">" + F("Guid", kFolder) + F("FileDisplayName", "Minutes") + "</cmd>");
    auto toBob = h.Take(bobFiles);
    // The creator gets the answer to his command first and then the same 8808 notice as the other
    // members. Alice, who sent nothing, gets the notice alone.
    ASSERT_EQ(toBob.size(), 2u);
    EXPECT_EQ(ValueOf(toBob[0], "Result"), "0");
    EXPECT_NE(toBob[1].find("<cmd id=\"8808\"><FileDir><Guid val=\"" + std::string(kFolder)),
              std::string::npos);
    auto toAlice = h.Take(aliceFiles);
    ASSERT_EQ(toAlice.size(), 1u);
    EXPECT_EQ(ValueOf(toAlice[0], "CreatorID"), "1002");
    // A nested folder, renamed by bob and moved by the chair.
    h.Feed(bobFiles, "<cmd id=\"8707\">" + F("Guid", kFolder2) + F("GuidParent", kFolder) +
                         F("FileDisplayName", "Old") + "</cmd>");
    // Both queues are emptied after each step, because the checks below read the first message
    // waiting.
    h.Take(bobFiles);
    h.Take(aliceFiles);
    h.Feed(bobFiles,
           "<cmd id=\"8711\">" + F("Guid", kFolder2) + F("FileDisplayName", "Caf\xC3\xA9") + "</cmd>");
    // The name is UTF-8 and has to reach the other member with its bytes unchanged.
    EXPECT_EQ(ValueOf(h.Take(aliceFiles).at(0), "FileDisplayName"), "Caf\xC3\xA9");
    h.Take(bobFiles);
    // An all-zero parent GUID stands for the top level. Alice did not create this folder; her move
    // is accepted because she is the chair.
    h.Feed(aliceFiles, "<cmd id=\"8712\">" + F("Guid", kFolder2) +
                           F("ParentGuid", std::string("{00000000-0000-0000-0000-000000000000}")) + "</cmd>");
    // Bob sent no command here, so the Result he reads comes from the notice of alice's move.
    EXPECT_EQ(ValueOf(h.Take(bobFiles).at(0), "Result"), "0");
    h.Take(aliceFiles);
    // A folder cannot go into itself.
    h.Feed(bobFiles, "<cmd id=\"8712\">" + F("Guid", kFolder) + F("ParentGuid", kFolder) + "</cmd>");
    // A refusal goes to the sender alone; the other members must not hear of a change that did not
    // happen.
    EXPECT_EQ(ValueOf(h.Take(bobFiles).at(0), "Result"), "4103");
    EXPECT_TRUE(h.Take(aliceFiles).empty());
    // Carol comes in and signs in: she sees the folders, each after its parent.
    const uint32_t carol = h.EnterRoom("carol", "carol-pw", 1001);
    (void)carol;
    const uint32_t carolFiles = h.Connect(40, Harness::kFilePort);
    h.Feed(carolFiles, Login("carol", "carol-pw"));
    auto list = h.Take(carolFiles);
    // Both folders come in a single message after the answer, hence two messages and not three.
    ASSERT_EQ(list.size(), 2u) << "the sign-in answer and the folders";
    EXPECT_EQ(ValueOf(list[0], "Right"), "2");
    // She may not delete bob's folder; bob may, with everything in it.
    h.Feed(carolFiles, "<cmd id=\"8709\">" + F("Guid", kFolder) + "</cmd>");
    // Carol is neither the folder's creator nor the chair, so she gets 8452 although she can see
    // the folder.
    EXPECT_EQ(ValueOf(h.Take(carolFiles).at(0), "Result"), "8452");
    h.Feed(bobFiles, "<cmd id=\"8709\">" + F("Guid", kFolder) + "</cmd>");
    auto removed = h.Take(aliceFiles);
    // One notice is enough, because kFolder2 no longer lies inside kFolder. The count also shows
    // that carol's sign-in and her refused delete sent alice nothing.
    ASSERT_EQ(removed.size(), 1u) << "the nested folder moved to the top before";
    EXPECT_NE(removed[0].find("8810"), std::string::npos);
}

// An upload that is complete and the uploader's own is registered; the
// other member downloads it byte for byte.
TEST_F(FileServerTest, AnUploadIsRegisteredWhenCompleteAndDownloadedByAnotherMember) {
    // Registration is tried three times: before any data (4103), with a wrong check code (8452),
    // and correctly. The last one succeeding shows that a refused try does not spoil the upload.
    const uint32_t check = StartUpload();
    AddFile(check);
    EXPECT_EQ(ValueOf(h.Take(aliceFiles).at(0), "Result"), "4103") << "nothing uploaded yet";
    std::string big(120000, '\0');
    // The values run 0, 7, 14 and wrap at 256. As 7 is odd, every byte value occurs, zeros
    // included, so data treated as a C string would come out short.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    // The parts cover a file of several blocks, a name with a subfolder, a space and a non-ASCII
    // letter, and a file with no bytes.
    Upload(check, {{"Plan.doc", big}, {"pages/p 1 \xC3\xA9.txt", "second"}, {"empty", ""}});
    AddFile(check + 1);
    EXPECT_EQ(ValueOf(h.Take(aliceFiles).at(0), "Result"), "8452") << "the check code must be the upload's";
    AddFile(check);
    EXPECT_EQ(ValueOf(h.Take(aliceFiles).at(0), "Result"), "0");
    auto toBob = h.Take(bobFiles);
    // Bob hears of the successful registration and not of the two refused ones.
    ASSERT_EQ(toBob.size(), 1u);
    // The size is the sum over the sub-files: 120000 + 6 + 0 = 120006.
    EXPECT_EQ(ValueOf(toBob[0], "FileSize"), std::to_string(big.size() + 6));
    EXPECT_EQ(ValueOf(toBob[0], "SubFileCount"), "3");
    EXPECT_EQ(ValueOf(toBob[0], "CreatorID"), "1001");
    // The bytes are kept in the room's own folder, under no client's name.
    const fs::path folder = fs::path(h.service.FilesDir()) / "room-1001" / kFile;
    // On disk a sub-file is named by its index, so "Plan.doc" is stored as "0".
    EXPECT_EQ(fs::file_size(folder / "0"), big.size());
    // Bob downloads.
    h.Feed(bobFiles,
           "<cmd id=\"8713\">" + F("Guid", kFile) + F("CheckCode", std::to_string(check)) + "</cmd>");
    EXPECT_EQ(ValueOf(h.Take(bobFiles).at(0), "Result"), "0");
    const uint32_t control = Transfer();
    // The download sign-in carries no size or count. The server supplies them in its reply: the
    // total at byte 4 and the number of sub-files at byte 8.
    Send(control, Msg().U16(0x1401).U8(0).U8(0).U32(1002).U32(check).Guid(kFile));
    auto login = Raw(control);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(U16At(login[0], 2), 0);
    EXPECT_EQ(U32At(login[0], 4), big.size() + 6);
    EXPECT_EQ(U16At(login[0], 8), 3);
    Send(control, Msg().U16(0x1405).U16(1));
    auto rep = Raw(control);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(U16At(rep[0], 2), 0);
    // The sub-file's name starts at byte 22 and runs to the end of the reply, closing zero
    // included.
    EXPECT_EQ(rep[0].substr(22), std::string("pages/p 1 \xC3\xA9.txt") + '\0');
    const uint32_t channel = U32At(rep[0], 6), tag = U32At(rep[0], 10);
    const uint32_t data = Transfer();
    // For a download the roles turn round: the client binds with 0x1421 and then itself sends
    // 0x1422 with the offset to start from; the server answers with the blocks.
    Send(data, Msg().U16(0x1421).U8(1).U8(0).U32(channel).U32(tag));
    Send(data, Msg().U16(0x1422).U32(channel).U32(0));
    auto blocks = Raw(data);
    ASSERT_EQ(blocks.size(), 2u);
    // A block's data follows 14 bytes of header: ID 2, channel 4, offset 4, length 4.
    EXPECT_EQ(blocks[0].substr(14), "second");
    EXPECT_EQ(Id(blocks[1]), 0x1423);
    // The big one, while the session holds back: the blocks wait, then go.
    Send(control, Msg().U16(0x1405).U16(0));
    rep = Raw(control);
    const uint32_t channel0 = U32At(rep.at(0), 6);
    Send(data, Msg().U16(0x1421).U8(1).U8(0).U32(channel0).U32(U32At(rep[0], 10)));
    // While held is not zero the server must queue nothing on this connection. Once it is zero
    // again, the test calls OnWritable itself to make the server go on.
    h.Endpoint(data).held = 100;
    Send(data, Msg().U16(0x1422).U32(channel0).U32(0));
    EXPECT_TRUE(Raw(data).empty());
    h.Endpoint(data).held = 0;
    h.service.OnWritable(data);
    std::string got;
    // The closing 0x1423 carries no data and is passed over; the blocks are joined in the order
    // they arrived.
    for (auto const& m : Raw(data))
        if (Id(m) == 0x1425) got += m.substr(14);
    // Compared with == inside EXPECT_TRUE so that a failure does not print two strings of 120000
    // bytes.
    EXPECT_TRUE(got == big);
}

// What a client cannot be trusted with: a sub-file name that leaves its
// folder, an index past the count, data past the size or at a gap, and a
// download of a file not in the room.
TEST_F(FileServerTest, TransfersCheckEverythingTheyAreGiven) {
    const uint32_t check = StartUpload();
    // All the sign-ins below use this one connection, so they also show that a refused sign-in
    // leaves the session able to try again.
    const uint32_t control = Transfer();
    Send(control, Msg().U16(0x1400).U8(0).U8(0).U32(1002).U32(check).Guid(kFile).U32(10).U16(2).Name("x"));
    EXPECT_EQ(U16At(Raw(control).at(0), 2), 8193) << "bob's sign-in to alice's upload";
    Send(control,
         Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check + 1).Guid(kFile).U32(10).U16(2).Name("x"));
    EXPECT_EQ(U16At(Raw(control).at(0), 2), 4100);
    Send(control, Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check).Guid(kFile).U32(10).U16(0).Name("x"));
    EXPECT_EQ(U16At(Raw(control).at(0), 2), 4102) << "no sub-file";
    // The accepted sign-in announces 10 bytes in 2 sub-files, which makes 0 and 1 the valid
    // indexes below.
    Send(control, Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check).Guid(kFile).U32(10).U16(2).Name("x"));
    EXPECT_EQ(U16At(Raw(control).at(0), 2), 0);
    // "a/../b" is refused although it would end inside the folder: any step upwards is enough. A
    // plain forward slash is allowed, as "pages/..." in the upload test shows.
    for (std::string bad : {"../x", "/etc/x", "a/../b", "a\\b", ""}) {
        Send(control, Msg().U16(0x1404).U16(0).U32(5).U8(0).U8(0).Name(bad));
        EXPECT_EQ(U16At(Raw(control).at(0), 2), 8197) << bad;
    }
    Send(control, Msg().U16(0x1404).U16(2).U32(5).U8(0).U8(0).Name("ok"));
    EXPECT_EQ(U16At(Raw(control).at(0), 2), 4104) << "index past the count";
    Send(control, Msg().U16(0x1404).U16(0).U32(5).U8(0).U8(0).Name("ok"));
    auto rep = Raw(control).at(0);
    const uint32_t channel = U32At(rep, 6), tag = U32At(rep, 10);
    const uint32_t data = Transfer();
    // The wrong tag gets no answer at all, and the connection stays usable: the right tag binds on
    // it next.
    Send(data, Msg().U16(0x1420).U8(1).U8(0).U32(channel).U32(tag + 1));
    EXPECT_TRUE(Raw(data).empty()) << "a wrong tag binds nothing";
    Send(data, Msg().U16(0x1420).U8(1).U8(0).U32(channel).U32(tag));
    Raw(data);
    // The server holds nothing yet, so a block at offset 2 leaves bytes 0 and 1 missing. It
    // answers with the offset it expects.
    Send(data, Msg().U16(0x1425).U32(channel).U32(2).U32(3).Bytes("cde"));
    auto seek = Raw(data);
    ASSERT_EQ(seek.size(), 1u);
    EXPECT_EQ(U32At(seek[0], 6), 0u) << "a gap asks for the offset expected";
    // A sender may have several blocks under way when a gap appears. If each drew a request, it
    // would be sent back to the same offset again and again.
    Send(data, Msg().U16(0x1425).U32(channel).U32(2).U32(3).Bytes("cde"));
    EXPECT_TRUE(Raw(data).empty()) << "asked once per gap";
    // Six bytes exceed the announced five, and the next block claims five but carries four.
    // Neither may complete the sub-file, so the 0x1423 after them is not confirmed.
    Send(data, Msg().U16(0x1425).U32(channel).U32(0).U32(6).Bytes("abcdef"));
    Send(data, Msg().U16(0x1425).U32(channel).U32(0).U32(5).Bytes("abcd"));
    Send(data, Msg().U16(0x1423).U32(channel));
    EXPECT_EQ(Id(Raw(data).at(0)), 0x1422) << "SendOK with bytes missing asks again";
    // The same offset 0 with the right length is still accepted, so the bad blocks did not move
    // the server's position.
    Send(data, Msg().U16(0x1425).U32(channel).U32(0).U32(5).Bytes("abcde"));
    Send(data, Msg().U16(0x1423).U32(channel));
    EXPECT_EQ(Id(Raw(data).at(0)), 0x1424);
    // Sub-file 1 is not in yet: a download asks and hears "not yet".
    h.Feed(bobFiles,
           "<cmd id=\"8713\">" + F("Guid", kFile) + F("CheckCode", std::to_string(check)) + "</cmd>");
    const uint32_t down = Transfer();
    Send(down, Msg().U16(0x1401).U8(0).U8(0).U32(1002).U32(check).Guid(kFile));
    Raw(down);
    Send(down, Msg().U16(0x1405).U16(1));
    rep = Raw(down).at(0);
    EXPECT_EQ(U16At(rep, 2), 8199);
    // A reply without a channel still has its full header of 22 bytes plus the single zero of an
    // empty name.
    EXPECT_EQ(rep.size(), 23u);
    // Someone who is not signed in to the room's files gets nothing.
    const uint32_t stranger = Transfer();
    // The check code is right; the refusal rests on user 1003 having no sign-in to the room's
    // files.
    Send(stranger, Msg().U16(0x1401).U8(0).U8(0).U32(1003).U32(check).Guid(kFile));
    EXPECT_EQ(U16At(Raw(stranger).at(0), 2), 8193);
}

// A refused sign-in still names the file as the transfer readers want it
// ("exactly 6 + n" and "12 + n", n at least 1), or a client that keeps to
// the wire tables drops the refusal and waits. And a name with a zero in it
// is logged whole, escaped, with the result of its request.
TEST_F(FileServerTest, RefusalsCarryANameAndOddNamesAreLoggedWhole) {
    const uint32_t check = StartUpload();
    // The readers' length checks, as the tables give them.
    auto sendLoginRepTaken = [](std::string const& m) {
        return m.size() >= 6 && Id(m) == 0x1410 && U16At(m, 4) >= 1 && m.size() == 6u + U16At(m, 4) &&
               m.back() == '\0';
    };
    // Here the total size (4) and the sub-file count (2) stand before the name length, which moves
    // it to byte 10 and the fixed part to 12 bytes.
    auto recvLoginRepTaken = [](std::string const& m) {
        return m.size() >= 12 && Id(m) == 0x1411 && U16At(m, 10) >= 1 && m.size() == 12u + U16At(m, 10) &&
               m.back() == '\0';
    };
    struct Case {
        char const* what;
        Msg login;
        uint16_t result;
        // Chooses which of the two reply layouts the answer is checked against.
        bool upload;
    } cases[] = {
        {"another user's upload",
         Msg().U16(0x1400).U8(0).U8(0).U32(1002).U32(check).Guid(kFile).U32(10).U16(1).Name("x"), 8193, true},
        {"a wrong check code",
         Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check ^ 1).Guid(kFile).U32(10).U16(1).Name("x"), 4100,
         true},
        {"a download with a wrong check code",
         Msg().U16(0x1401).U8(0).U8(0).U32(1002).U32(check ^ 1).Guid(kFile), 4100, false},
        {"a download by someone not signed in",
         Msg().U16(0x1401).U8(0).U8(0).U32(1003).U32(check).Guid(kFile), 8193, false},
    };
    for (auto const& c : cases) {
        const uint32_t control = Transfer();
        Send(control, c.login);
        auto rep = Raw(control);
        ASSERT_EQ(rep.size(), 1u) << c.what;
        EXPECT_EQ(U16At(rep[0], 2), c.result) << c.what;
        EXPECT_TRUE(c.upload ? sendLoginRepTaken(rep[0]) : recvLoginRepTaken(rep[0]))
            << c.what << ": " << rep[0].size() << " bytes";
    }

    const uint32_t control = Transfer();
    Send(control, Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check).Guid(kFile).U32(10).U16(1).Name("x"));
    // An accepted sign-in has to pass the same length check as the refused ones.
    ASSERT_TRUE(sendLoginRepTaken(Raw(control).at(0)));
    // Cleared so that the search below can find no line from an earlier request.
    h.logLines.clear();
    // The length 5 is given because a bare literal would end at the zero and send just "a".
    Send(control, Msg().U16(0x1404).U16(0).U32(5).U8(0).U8(0).Name(std::string("a\0b\nc", 5)));
    EXPECT_EQ(U16At(Raw(control).at(0), 2), 8197);
    // If no line matches, this stays empty. The check for zeros then passes, but the searches
    // after it fail, so a missing log line is still noticed.
    std::string line;
    for (auto const& l : h.logLines)
        if (l.find("SendReq sub-file 0") != std::string::npos) line = l;
    // Every sink that writes C strings keeps what it is given up to a zero.
    EXPECT_EQ(std::string(line.c_str()), line) << "a zero in the line";
    // The zero and the line feed each appear as a backslash, an x and two hex digits, which keeps
    // the entry on one line.
    EXPECT_NE(line.find("\"a\\x00b\\x0ac\""), std::string::npos) << line;
    EXPECT_NE(line.find("result 8197"), std::string::npos) << line;
}

// A channel that comes back after its connection broke goes on from the
// bytes the server holds.
TEST_F(FileServerTest, AnUploadChannelResumesAtTheBytesHeld) {
    const uint32_t check = StartUpload();
    const uint32_t control = Transfer();
    // The upload is a single sub-file of 8 bytes, of which the first connection delivers 3 before
    // it breaks.
    Send(control, Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check).Guid(kFile).U32(8).U16(1).Name("x"));
    Raw(control);
    Send(control, Msg().U16(0x1404).U16(0).U32(8).U8(0).U8(1).Name("x.bin"));
    auto rep = Raw(control).at(0);
    uint32_t data = Transfer();
    Send(data, Msg().U16(0x1420).U8(1).U8(0).U32(U32At(rep, 6)).U32(U32At(rep, 10)));
    Raw(data);
    Send(data, Msg().U16(0x1425).U32(U32At(rep, 6)).U32(0).U32(3).Bytes("123"));
    // Just the data connection goes; the control session stays signed in and can ask for the same
    // sub-file again.
    h.PeerClosed(data);
    Send(control, Msg().U16(0x1404).U16(0).U32(8).U8(0).U8(1).Name("x.bin"));
    // The channel and tag are taken from the new reply, as the old pair belonged to the broken
    // connection.
    rep = Raw(control).at(0);
    data = Transfer();
    Send(data, Msg().U16(0x1420).U8(1).U8(0).U32(U32At(rep, 6)).U32(U32At(rep, 10)));
    // The offset is 3 because "123" was kept. A client then sends bytes 3 to 7, as the loop in
    // Upload would.
    EXPECT_EQ(U32At(Raw(data).at(0), 6), 3u);
}

// The fault knobs of the file server: a refused sign-in and a sub-file
// that is "not yet" the first time it is asked for.
TEST(FileServerFaults, ARefusedSignInAndABusyAnswer) {
    // The faults are passed to the harness when it is built, and each acts on the first occasion.
    // FileServerTest would not do here: its SetUp signs alice in and would use up the refusal.
    Harness h(TestConfig(), {"result:8800:8193@1", "busy@1"});
    h.EnterRoom("alice", "alice-pw", 1001);
    uint32_t files = h.Connect(40, Harness::kFilePort);
    h.Feed(files, Login("alice", "alice-pw"));
    EXPECT_EQ(ValueOf(h.Take(files).at(0), "Result"), "8193");
    // The same name and password pass on the second try, so the first refusal came from the fault
    // and not from the login.
    files = h.Connect(40, Harness::kFilePort);
    h.Feed(files, Login("alice", "alice-pw"));
    EXPECT_EQ(ValueOf(h.Take(files).at(0), "Result"), "0");
    h.Feed(files, "<cmd id=\"8702\">" + F("Guid", kFile) + F("SaveInServer", "1") + "</cmd>");
    const uint32_t check = static_cast<uint32_t>(std::stoul(ValueOf(h.Take(files).at(0), "CheckCode")));
    const uint32_t up = h.Connect(41, Harness::kFilePort);
    // Returns a copy of the newest message, so a reply saved from one request is not changed by
    // later ones. At least one message must have arrived.
    auto raw = [&](uint32_t conn) { return h.Endpoint(conn).raw.back(); };
    h.FeedPayload(up,
                  Msg().U16(0x1400).U8(0).U8(0).U32(1001).U32(check).Guid(kFile).U32(1).U16(1).Name("x").b);
    h.FeedPayload(up, Msg().U16(0x1404).U16(0).U32(1).U8(0).U8(1).Name("x").b);
    const std::string rep = raw(up);
    const uint32_t data = h.Connect(41, Harness::kFilePort);
    h.FeedPayload(data, Msg().U16(0x1420).U8(1).U8(0).U32(U32At(rep, 6)).U32(U32At(rep, 10)).b);
    h.FeedPayload(data, Msg().U16(0x1425).U32(U32At(rep, 6)).U32(0).U32(1).Bytes("z").b);
    // The one-byte sub-file is completed first; otherwise 8199 could simply mean that its data is
    // still missing.
    h.FeedPayload(data, Msg().U16(0x1423).U32(U32At(rep, 6)).b);
    const uint32_t down = h.Connect(41, Harness::kFilePort);
    // No 8703 has been sent: for this download it is enough that the upload is complete.
    h.FeedPayload(down, Msg().U16(0x1401).U8(0).U8(0).U32(1001).U32(check).Guid(kFile).b);
    h.FeedPayload(down, Msg().U16(0x1405).U16(0).b);
    EXPECT_EQ(U16At(raw(down), 2), 8199) << "held back by the fault";
    // The identical request is repeated on the same session and now succeeds, so a client may
    // simply ask again after 8199.
    h.FeedPayload(down, Msg().U16(0x1405).U16(0).b);
    EXPECT_EQ(U16At(raw(down), 2), 0);
}

}  // namespace
}  // namespace LOCALSERVICE::test
