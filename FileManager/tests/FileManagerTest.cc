// The file manager against the in-memory session manager, with the real
// transfer engine beneath it; the file server's side is played by the test.
#include "FileManager/FileManager.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FileMP/FileMP.h"
#include "FileMP/testing/TransferTestSupport.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "framecore/zarivuve/WUtf8.h"

namespace fs = std::filesystem;
using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// The result is the text form used both inside the XML replies and in the expected event lines, so
// one GUID can be followed from a reply to the event it causes. The buffer starts zeroed, so a
// conversion that writes nothing gives an empty string.
std::string Text(GUID const& g) {
    char buf[40] = {};
    ZARIVUVE::StringFromGUID2(g, buf, 40);
    return buf;
}

// The conference core's side: every list event as one line.
class ListRecorder : public IFileListNotify {
public:
    int OnAddFile(WFILELISTITEM const* i) override { return Note("AddFile " + Text(i->guidFile)); }
    int OnDelFile(GUID const* g) override { return Note("DelFile " + Text(*g)); }
    int OnAddDir(WFILELISTITEM const* i) override { return Note("AddDir " + Text(i->guidFile)); }
    int OnDelDir(GUID const* g) override { return Note("DelDir " + Text(*g)); }
    // Only the GUID and the result go into the line; the new name is dropped, so a test on this
    // line says nothing about the name.
    int OnRenameRep(GUID const& g, wchar_t const*, uint16_t r) override {
        return Note("Rename " + Text(g) + " " + std::to_string(r));
    }
    // As with renames, part of the event is left out: the new parent is not in the line.
    int OnMoveFileRep(GUID const& g, GUID const&, uint16_t r) override {
        return Note("Move " + Text(g) + " " + std::to_string(r));
    }
    int OnLoginResult(uint32_t user, uint8_t right, int8_t save, uint32_t error) override {
        return Note("Login " + std::to_string(user) + " " + std::to_string(right) + " " +
                    std::to_string(save) + " " + std::to_string(error));
    }
    // Events may be added while a test thread reads, so the list is appended under the lock.
    // Returning 0 lets each event method end with this call.
    int Note(std::string line) {
        std::lock_guard<std::mutex> hold(m);
        lines.push_back(std::move(line));
        return 0;
    }
    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(m);
        return lines;
    }
    std::mutex m;
    std::vector<std::string> lines;
};

// GUIDs differ in Data1 alone: G(1) has 0x1001 and G(9) has 0x1009, with all other fields zero.
// Items in one test need different numbers, because the server's replies name an item by its GUID.
GUID G(int n) {
    GUID g{};
    g.Data1 = 0x1000 + n;
    return g;
}

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array, not a string literal.
        char tmpl[] = "/tmp/qv-fmgr-XXXXXX";
        dir = mkdtemp(tmpl);
        // Code that looks up HOME from here on gets this test's own directory, which TearDown
        // deletes.
        setenv("HOME", dir.c_str(), 1);
        int result = 0;
        auto* object = CFileManager::CreateInstance(nullptr, &factory, &result);
        ASSERT_EQ(result, S_OK);
        // The reference obtained here is the one TearDown releases.
        object->NonDelegatingQueryInterface(IID_IFileManager, reinterpret_cast<void**>(&manager));
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->Initialize(static_cast<ISessionManager2*>(&h.sessions), nullptr, nullptr), S_OK);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the pointer may still be
        // null. Releasing here, before the fixture's members are destroyed, means the manager goes
        // while the sessions, the factory and the list receiver still exist.
        if (manager) manager->Release();
        fs::remove_all(dir);
    }

    // Signs in and answers the login with `result`.
    void SignIn(int result = 0, int enableSave = 1) {
        ASSERT_EQ(manager->Login(40, "TCP:127.0.0.1:1093", "room-node", 1001, 1, "user-node", L"Alice", "pw",
                                 "", &list),
                  S_OK);
        // Login has just asked for this session, so it is the newest one. Commands and Reply both
        // work on the stored id, so it must be set before either is used; a second sign-in moves
        // them to the new session.
        fileSession = h.sessions.Created().back().id;
        h.Event(fileSession, SESSION_EVENT_CREATED);
        // A failed assertion here leaves only SignIn, not the test that called it.
        ASSERT_TRUE(WaitCommand(8700));
        Reply("<cmd id=\"8800\"><Result val=\"" + std::to_string(result) +
              "\"/><UserID val=\"7\"/><Right val=\"2\"/>"
              "<EnableSaveFile val=\"" +
              std::to_string(enableSave) + "\"/></cmd>");
        // The wait ends as soon as the list holds a line, so a test that signs in twice must clear
        // the list in between, or the second call would not wait for its own result.
        h.Pump([&] { return !list.Lines().empty(); });
    }
    // The XML commands sent on the file server's session.
    std::vector<std::string> Commands() {
        // The session manager records what was sent on every session, the transfers' included, so
        // the file server's traffic is picked out by session id.
        std::vector<std::string> out;
        for (auto const& s : h.sessions.SentData())
            if (s.sessionId == fileSession) out.push_back(payloadText(s.data));
        return out;
    }
    // Gives the last command with this id, or an empty string when there is none. The match must
    // start at the first character and includes the closing quote, so 870 does not match a command
    // 8700.
    std::string Command(uint16_t id) {
        std::string found;
        for (std::string const& c : Commands())
            if (c.find("<cmd id=\"" + std::to_string(id) + "\"") == 0) found = c;
        return found;
    }
    // Returns at once when a command with this id was sent earlier on the session; it does not
    // wait for a further one.
    bool WaitCommand(uint16_t id) {
        return h.Pump([&] { return !Command(id).empty(); });
    }
    void Reply(std::string const& xml) {
        // The payload is one zero byte followed by the XML. The byte needs the counted
        // constructor, since a literal of "\0" would be taken as an empty string. Callers pump
        // before they look for the effect.
        h.sessions.InjectEvent(fileSession, SESSION_EVENT_DATA, std::string(1, '\0') + xml);
    }
    // The values 55, 41 and port 1094 come back in later checks of the item and of its AddFile
    // record. Without the link the element is left out altogether, which the reader receives as a
    // null address.
    std::string SendFileRep(GUID const& g, int result, bool link = true) {
        return "<cmd id=\"8802\"><Guid val=\"" + Text(g) + "\"/><Result val=\"" + std::to_string(result) +
               "\"/><CheckCode val=\"55\"/><SrvAppID val=\"41\"/>" +
               (link ? "<SrvAddrLink val=\"TCP:127.0.0.1:1094\"/>" : "") + "</cmd>";
    }
    uint32_t ErrorOf(uint32_t item) { return manager->GetErrorCode(item); }

    // The harness is declared before the factory, which takes the address of its allocator;
    // members are destroyed in reverse order, so the allocator outlives the factory.
    TransferHarness h;
    EngineFactory factory{&h.allocator};
    ListRecorder list;
    IFileManager* manager = nullptr;
    uint16_t fileSession = 0;
    fs::path dir;
};

TEST_F(FileManagerTest, SignsInWithTheStoredDataAndReportsTheResult) {
    SignIn();
    const std::string login = Command(8700);
    // Both sides are cut at 120 characters. The expected text has 129, so the comparison ends
    // after "user" in the user node's value, and the user name and passwords that the login also
    // takes are not checked here.
    EXPECT_EQ(login.substr(0, 120),
              std::string("<cmd id=\"8700\" ver=\"0\"><RoomNodeID val=\"room-node\" /><RoomID val=\"1001\" />"
                          "<LoginNameType val=\"1\" /><UserNodeID val=\"user-node\" />")
                  .substr(0, 120));
    // The numbers are user id 7, right 2, saving enabled 1 and local error 0, the first three as
    // SignIn's reply gave them.
    EXPECT_EQ(list.Lines(), std::vector<std::string>{"Login 7 2 1 0"});
    EXPECT_EQ(manager->EnableSaveFileInServer(), 1);
    // The list events go to the core as they come.
    Reply("<cmd id=\"8808\"><FileDir><Guid val=\"" + Text(G(1)) + "\"/></FileDir></cmd>");
    Reply("<cmd id=\"8806\"><Guid val=\"" + Text(G(2)) + "\"/></cmd>");
    Reply("<cmd id=\"8811\"><Guid val=\"" + Text(G(3)) +
          "\"/><Result val=\"0\"/><FileDisplayName val=\"x\"/></cmd>");
    // Four lines are the sign-in plus one event for each of the three replies.
    h.Pump([&] { return list.Lines().size() >= 4; });
    EXPECT_EQ(list.Lines(),
              (std::vector<std::string>{"Login 7 2 1 0", "AddDir " + Text(G(1)), "DelFile " + Text(G(2)),
                                        "Rename " + Text(G(3)) + " 0"}));
}

TEST_F(FileManagerTest, ARefusedSignInClosesTheSessionAndAClosedOneIsReported) {
    SignIn(8193);
    // The refusal 8193 arrives as local error 13, while the user id, right and save flag are still
    // passed on from the reply.
    EXPECT_EQ(list.Lines(), std::vector<std::string>{"Login 7 2 1 13"});
    EXPECT_FALSE(h.sessions.IsOpen(fileSession));
    EXPECT_EQ(manager->Refresh(), E_FAIL);
    // SignIn waits for a non-empty list, so the refused login's line has to go first.
    list.lines.clear();
    SignIn();
    GUID g = G(1);
    fs::create_directories(dir / "d");
    WriteFile(dir / "d" / "a.bin", "abc");
    WBASE_NOTIFY n = h.notify;
    const uint32_t item = manager->StartSendFile(&g, (dir / "d" / "a.bin").wstring().c_str(), nullptr, &n);
    ASSERT_NE(item, 0u);
    h.Event(fileSession, SESSION_EVENT_CLOSED);
    ASSERT_TRUE(h.Pump([&] { return list.Lines().size() >= 2; }));
    // A closed session is reported through OnLoginResult too, with local error 3 and the values of
    // the sign-in that had succeeded.
    EXPECT_EQ(list.Lines().back(), "Login 7 2 1 3");
    // The item stays.
    EXPECT_EQ(ErrorOf(item), 0u);
    EXPECT_EQ(manager->Refresh(), E_FAIL);
}

// File-server results map to local numbers, all from one table.
TEST_F(FileManagerTest, RefusedUploadsCarryTheMappedLocalError) {
    SignIn();
    WriteFile(dir / "d" / "a.bin", "abc");
    // Several results share one local number: 4099 and 8197 both give 9, 8449 and 8460 both give
    // 10. Every local number is non-zero, which the wait in the loop relies on.
    const std::map<int, uint32_t> table = {{8198, 7},  {4103, 8},  {4099, 9},  {8197, 9},
                                           {8449, 10}, {8460, 10}, {4101, 11}, {8193, 13},
                                           {8453, 1},  {8454, 1},  {8457, 1},  {1, 1}};
    int n = 10;
    for (auto const& [result, local] : table) {
        SCOPED_TRACE(result);
        // Each round starts a new item while the earlier ones still exist, so it takes a new GUID,
        // the first being G(11); the reply is matched by that GUID.
        GUID g = G(++n);
        WBASE_NOTIFY rec = h.notify;
        const uint32_t item =
            manager->StartSendFile(&g, (dir / "d" / "a.bin").wstring().c_str(), nullptr, &rec);
        ASSERT_NE(item, 0u);
        Reply(SendFileRep(g, result));
        ASSERT_TRUE(h.Pump([&] { return ErrorOf(item) != 0; }));
        EXPECT_EQ(ErrorOf(item), local);
    }
}

TEST_F(FileManagerTest, AFileTheServerHoldsAlreadyIsDoneWithoutATransfer) {
    SignIn();
    WriteFile(dir / "d" / "a.bin", "abc");
    GUID g = G(1);
    WBASE_NOTIFY rec = h.notify;
    const uint32_t item = manager->StartSendFile(&g, (dir / "d" / "a.bin").wstring().c_str(), nullptr, &rec);
    // Counted before the reply, so that an equal count afterwards shows no transfer session was
    // opened.
    const size_t sessions = h.sessions.Created().size();
    // Result 0x2008 is not zero, yet it ends the item as a success, with the check code, server id
    // and address of the reply kept for GetFileSrvInfo.
    Reply(SendFileRep(g, 0x2008));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4112, 4098}));
    EXPECT_EQ(h.sessions.Created().size(), sessions);
    uint32_t check = 0;
    uint16_t app = 0;
    char link[64] = {};
    // The address has 18 characters and the buffer 64, so it is copied.
    ASSERT_EQ(manager->GetFileSrvInfo(item, &check, &app, link, sizeof link), S_OK);
    EXPECT_EQ(check, 55u);
    EXPECT_EQ(app, 41);
    EXPECT_STREQ(link, "TCP:127.0.0.1:1094");
    // A size of 4 does not exceed the 18 characters of the address, so nothing is written, not
    // even a shortened text.
    char small[4] = "old";
    manager->GetFileSrvInfo(item, nullptr, nullptr, small, sizeof small);
    EXPECT_STREQ(small, "old") << "a buffer too small is left as it was";
    // A reply without the transfer server's address fails the item.
    GUID g2 = G(2);
    const uint32_t second =
        manager->StartSendFile(&g2, (dir / "d" / "a.bin").wstring().c_str(), nullptr, &rec);
    // The result is 0, so the missing address alone makes the item fail.
    Reply(SendFileRep(g2, 0, false));
    ASSERT_TRUE(h.Pump([&] { return ErrorOf(second) != 0; }));
    EXPECT_EQ(ErrorOf(second), WFILE_ERR_NOT_STARTED);
}

TEST_F(FileManagerTest, UploadsThatCannotStartFailAtOnce) {
    // Saving is switched off at sign-in; of the calls below, only StartSendFile2 depends on that.
    SignIn(0, 0);
    WriteFile(dir / "d" / "empty", "");
    WriteFile(dir / "d" / "a.bin", "abc");
    GUID g = G(1);
    WBASE_NOTIFY rec = h.notify;
    EXPECT_EQ(manager->StartSendFile(&g, (dir / "d" / "empty").wstring().c_str(), nullptr, &rec), 0u);
    // A bare file name without a folder is refused as well.
    EXPECT_EQ(manager->StartSendFile(&g, L"a.bin", nullptr, &rec), 0u);
    EXPECT_EQ(manager->StartSendFile(&g, (dir / "d").wstring().c_str(), nullptr, &rec), 0u)
        << "a folder needs its main file";
    EXPECT_EQ(manager->StartSendFile(&g, (dir / "d" / "a.bin").wstring().c_str(), nullptr, nullptr), 0u);
    WFILELISTITEM record{};
    record.guidFile = g;
    EXPECT_EQ(manager->StartSendFile2(&record, (dir / "d" / "a.bin").wstring().c_str(), nullptr, &rec), 0u)
        << "the server does not keep files";
    // No SendFile command went out, so each of these failures was found before the server was
    // asked.
    EXPECT_EQ(Command(8702), "");
}

// Plays the transfer server for one upload started by a SendFile reply:
// the sign-in, then every offered sub-file through its own channel, in the
// order offered. Returns the offered indices.
std::vector<int> PlayUpload(TransferHarness& h, size_t sessionsBefore, size_t subFiles) {
    std::vector<int> order;
    // The caller must count the sessions before it injects the reply that starts the transfer; a
    // later count could already include the control session, and the wait would then look for one
    // more.
    const uint16_t control = h.WaitNewSession(sessionsBefore);
    // An early return gives a short or empty list, which fails the caller's comparison of the
    // order.
    if (!control) return order;
    h.Event(control, SESSION_EVENT_CREATED);
    if (!h.WaitSent(control, 0x1400)) return order;
    // This name is what a saved upload later reports as its FileUrl.
    h.Inject(control, SendLoginRep(0, "url-name"));
    for (size_t n = 1; n <= subFiles; ++n) {
        // Waits for the n-th offer in total, so each round handles a new one and not the offer it
        // has already answered.
        if (!h.WaitSent(control, 0x1404, n)) break;
        const uint16_t index = Get16(h.Sent(control, 0x1404)[n - 1], 2);
        order.push_back(index);
        // Channels are 501, 502 and so on, one for each sub-file, so their messages can be told
        // apart.
        const uint32_t channel = 500 + static_cast<uint32_t>(n);
        // Counted before the answer below, because that answer can make the client open a session
        // for the channel.
        const size_t before = h.sessions.Created().size();
        h.Inject(control, SendRep(0, index, channel, 1));
        const uint16_t session = h.ChannelSession(0x1420, channel, before);
        h.Inject(session, FileSeek(channel, 0));
        // The sub-file is acknowledged only after the client's 0x1423 message for this very
        // channel; one for another channel on the same session does not end the wait.
        h.Pump([&] {
            for (Bytes const& b : h.Sent(session, 0x1423))
                if (Get32(b, 2) == channel) return true;
            return false;
        });
        h.Inject(session, ChannelOnly(0x1424, channel));
    }
    return order;
}

// The record of a saved upload: the name split at its extension, a JPEG
// picture's size (the picture made by cjpeg), and what the transfer
// learned; the caller hears the end only with the AddFile answer.
TEST_F(FileManagerTest, ASavedUploadIsRegisteredWithItsRecordAndEndsWithTheAnswer) {
    SignIn();
    // A binary PPM: the header gives 64 by 48 pixels with a maximum of 255, followed by 64 * 48 *
    // 3 = 9216 bytes of one grey.
    std::string ppm = "P6\n64 48\n255\n" + std::string(64 * 48 * 3, '\x80');
    WriteFile(dir / "p.ppm", ppm);
    // cjpeg does not create directories, so the output folder must exist first.
    fs::create_directories(dir / "d");
    ASSERT_EQ(std::system(("cjpeg -outfile '" + (dir / "d" / "Photo.Small.jpg").string() + "' '" +
                           (dir / "p.ppm").string() + "'")
                              .c_str()),
              0);
    const auto size = static_cast<uint32_t>(fs::file_size(dir / "d" / "Photo.Small.jpg"));
    WFILELISTITEM record{};
    record.guidFile = G(1);
    record.guidParent = G(9);
    WBASE_NOTIFY rec = h.notify;
    const uint32_t item =
        manager->StartSendFile2(&record, (dir / "d" / "Photo.Small.jpg").wstring().c_str(), nullptr, &rec);
    ASSERT_NE(item, 0u);
    // There is no pump before this check, so the command has been sent by the time StartSendFile2
    // returns.
    EXPECT_NE(Command(8702).find("<SaveInServer val=\"1\" />"), std::string::npos);
    const size_t before = h.sessions.Created().size();
    Reply(SendFileRep(G(1), 0));
    EXPECT_EQ(PlayUpload(h, before, 1), std::vector<int>{0});
    ASSERT_TRUE(WaitCommand(8703));
    EXPECT_FALSE(h.Saw(4098)) << "the end comes with the server's answer";
    TiXmlDocument doc;
    doc.Parse(Command(8703).c_str());
    TiXmlElement* cmd = doc.RootElement();
    ASSERT_NE(cmd, nullptr);
    auto field = [&](char const* name) {
        TiXmlElement* e = cmd->FirstChildElement(name);
        return e && e->Attribute("val") ? std::string(e->Attribute("val")) : std::string("<none>");
    };
    EXPECT_EQ(field("Guid"), Text(G(1)));
    EXPECT_EQ(field("GuidParent"), Text(G(9)));
    // The name has two dots and is split at the last one, so "Small" stays in the name and only
    // "jpg" becomes the extension, in upper case.
    EXPECT_EQ(field("FileName"), "Photo.Small");
    EXPECT_EQ(field("FileDisplayName"), "Photo.Small");
    EXPECT_EQ(field("FileExName"), "JPG");
    EXPECT_EQ(field("FileWidth"), "64");
    EXPECT_EQ(field("FileHeight"), "48");
    EXPECT_EQ(field("FileSize"), std::to_string(size));
    EXPECT_EQ(field("SubFileCount"), "1");
    // From here the values come from the servers' answers: the name from the transfer's sign-in,
    // the check code, server id and address from the SendFile reply, and the creator from the file
    // server's login reply.
    EXPECT_EQ(field("FileUrl"), "url-name");
    EXPECT_EQ(field("CheckCode"), "55");
    EXPECT_EQ(field("ServerAppID"), "41");
    EXPECT_EQ(field("ServerAddrLink"), "TCP:127.0.0.1:1094");
    EXPECT_EQ(field("CreatorID"), "7");
    Reply("<cmd id=\"8803\"><Guid val=\"" + Text(G(1)) + "\"/><Result val=\"0\"/></cmd>");
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    // 4098 is last and appears only once the AddFile reply is in, although all bytes were sent
    // before it.
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4112, 4100, 4099, 4098}));
    uint32_t total = 0, done = 0;
    // A finished item is not freed by its end, so its progress can still be read.
    EXPECT_EQ(manager->GetProgress(item, &total, &done), S_OK);
    EXPECT_EQ(total, size);
}

TEST_F(FileManagerTest, AnAddFileRefusalFailsTheItemAndLargePicturesKeepNoSize) {
    SignIn();
    // The file has a .jpg name but 10000001 bytes of the letter j; the upload runs to its end all
    // the same, and the record carries zero for both dimensions.
    WriteFile(dir / "d" / "big.jpg", std::string(10000001, 'j'));
    WFILELISTITEM record{};
    record.guidFile = G(2);
    WBASE_NOTIFY rec = h.notify;
    const uint32_t item =
        manager->StartSendFile2(&record, (dir / "d" / "big.jpg").wstring().c_str(), nullptr, &rec);
    ASSERT_NE(item, 0u);
    const size_t before = h.sessions.Created().size();
    Reply(SendFileRep(G(2), 0));
    PlayUpload(h, before, 1);
    ASSERT_TRUE(WaitCommand(8703));
    EXPECT_NE(Command(8703).find("<FileWidth val=\"0\" /><FileHeight val=\"0\" />"), std::string::npos);
    // The bytes are already on the server at this point, but the item still ends with 4097 and not
    // 4098, because a saved upload counts as done only when its registration is accepted.
    Reply("<cmd id=\"8803\"><Guid val=\"" + Text(G(2)) + "\"/><Result val=\"4103\"/></cmd>");
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
    EXPECT_EQ(ErrorOf(item), WFILE_ERR_4103);
}

// A sub-file request before the server answered is kept (a later one
// replaces it) and applied when the transfer starts.
TEST_F(FileManagerTest, AnEarlySubFileRequestTakesEffectWhenTheTransferStarts) {
    SignIn();
    for (int i = 0; i < 4; ++i) WriteFile(dir / "pages" / ("p" + std::to_string(i) + ".txt"), "page");
    GUID g = G(3);
    WBASE_NOTIFY rec = h.notify;
    const uint32_t item = manager->StartSendFile(&g, (dir / "pages").wstring().c_str(), L"p0.txt", &rec);
    ASSERT_NE(item, 0u);
    // E_FAIL does not mean the request is lost: the item is known but has no transfer yet, so the
    // index is kept.
    EXPECT_EQ(manager->TransferSubFile(item, 3, 0, 0), E_FAIL);
    EXPECT_EQ(manager->TransferSubFile(item, 2, 0, 0), E_FAIL);
    // No item has the id 99, so this E_FAIL keeps nothing and leaves the request for index 2 in
    // place.
    EXPECT_EQ(manager->TransferSubFile(99, 2, 0, 0), E_FAIL);
    const size_t before = h.sessions.Created().size();
    Reply(SendFileRep(g, 0));
    // Index 2 comes first and the others follow in their own order. Had the first request been the
    // one kept, the list would begin with 3.
    EXPECT_EQ(PlayUpload(h, before, 4), (std::vector<int>{2, 0, 1, 3}));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
}

// Deleting a file that is being uploaded stops its transfer, frees the item
// and still tells the server.
TEST_F(FileManagerTest, DeletingAnUploadingFileStopsItsTransfer) {
    SignIn();
    WriteFile(dir / "d" / "a.bin", Pattern(500000, 1));
    GUID g = G(4);
    WBASE_NOTIFY rec = h.notify;
    const uint32_t item = manager->StartSendFile(&g, (dir / "d" / "a.bin").wstring().c_str(), nullptr, &rec);
    const size_t before = h.sessions.Created().size();
    Reply(SendFileRep(g, 0));
    // The control session is left unanswered, so the upload is still under way when the file is
    // deleted.
    const uint16_t control = h.WaitNewSession(before);
    ASSERT_NE(control, 0);
    ASSERT_EQ(manager->DeleteFile(&g), S_OK);
    EXPECT_FALSE(h.sessions.IsOpen(control));
    EXPECT_EQ(ErrorOf(item), static_cast<uint32_t>(E_FAIL)) << "the item is gone";
    // The delete command goes to the file server's session, which stays open; only the transfer's
    // session was closed.
    EXPECT_EQ(Command(8705), "<cmd id=\"8705\"><Guid val=\"" + Text(g) + "\" /></cmd>");
    EXPECT_EQ(manager->DeleteFile(nullptr), E_POINTER);
}

TEST(FileManagerModule, EntryTableAndCreation) {
    EXPECT_EQ(QVDll_FileManager2(nullptr), E_POINTER);
    ComponentDll table{};
    // The caller states the table's size in cbSize, and a size other than the expected one is
    // refused before the table is used.
    table.cbSize = 64;
    EXPECT_EQ(QVDll_FileManager2(&table), E_FAIL);
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(QVDll_FileManager2(&table), S_OK);
    ComponentTemplate* templates = nullptr;
    uint32_t count = 0;
    table.GetComponentObject(&templates, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(templates[0].m_Name, "FileManager2");
    int result = 0;
    // Creation needs a component factory; without one the result is set to E_FAIL and no object is
    // returned.
    EXPECT_EQ(CFileManager::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    TransferHarness h;
    EngineFactory factory{&h.allocator};
    IFileManager* manager = nullptr;
    ASSERT_EQ(table.CreateComponent(CLSID_FileManager2, IID_IFileManager, nullptr, &factory,
                                    reinterpret_cast<void**>(&manager)),
              S_OK);
    // The arguments are valid here, so the error comes from the missing Initialize alone. Checking
    // a null link needs an initialised manager, which is why that call follows later.
    EXPECT_EQ(manager->Login(40, "TCP:x:1", "n", 1, 0, "u", L"a", nullptr, nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(manager->Initialize(nullptr, nullptr, nullptr), E_POINTER);
    ASSERT_EQ(manager->Initialize(static_cast<ISessionManager2*>(&h.sessions), nullptr, nullptr), S_OK);
    EXPECT_EQ(manager->Login(40, nullptr, "n", 1, 0, "u", L"a", nullptr, nullptr, nullptr), E_POINTER);
    // From here session creation fails, so Login gets past its argument checks and returns E_FAIL.
    h.sessions.FailCreate(true);
    EXPECT_EQ(manager->Login(40, "TCP:x:1", "n", 1, 0, "u", L"a", nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(manager->Logout(), S_OK);
    // A count of 0 shows that this was the last reference and that the failed logins left none
    // behind.
    EXPECT_EQ(manager->Release(), 0u);
}

}  // namespace
