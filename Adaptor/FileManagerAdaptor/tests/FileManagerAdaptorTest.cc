// The file manager wrapper over a recording fake: the GUID text parser, the
// record conversions, every message with its arguments cut and converted,
// the text results, and the waiting notification hop (inline on the main
// thread, blocking another thread until the action ran, released when the
// adaptor goes).
#include "Adaptor/FileManagerAdaptor/FileManagerAdaptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Adaptor/FileManagerAdaptor/testing/FakeFileManager.h"
#include "FileManager/IFileManager.h"
#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

namespace {

namespace rl = platform::runloop;
using filetest::FakeFileManager;

// The first two tests call the GUID parser and the record converters directly. The others use the
// Files fixture, which puts a recording fake into a data container, makes an adaptor over it,
// sends messages and compares both the answer and the line the fake recorded. Notifications take
// the opposite way: fake.Notify calls the procedure of a kept record, and the adaptor's hop brings
// the values to Target::onFile on the main thread. Tests set fake.result before the calls that
// depend on it, since one value answers nearly all operations.
std::string Text(const GUID& g) {
    return ZARIVUVE::GuidToString(g);
}

// `guid` is compared for refused texts too, where the zero GUID is expected.
struct GuidCase {
    const char* text;
    bool ok;
    const char* guid;  // braced text form
};

TEST(GuidText, ElevenHexadecimalFieldsAsStrtoulReadsThem) {
    // Each field is read up to its first unfit character and then cut: 12345678abc keeps 45678abc,
    // 0X7fz gives 7f, -1 in a 16-bit field gives ffff, and 1ff in a byte gives ff. Twenty f's
    // overflow strtoul, which answers its maximum, whose low 32 bits are ffffffff. An empty field
    // or g1 counts as 0, so ten bare commas still make eleven fields, while the braced form has no
    // comma and is a single field.
    const GuidCase table[] = {
        {"0,0,0,0,0,0,0,0,0,0,0", true, "{00000000-0000-0000-0000-000000000000}"},
        {"ab,0x12,034, 1,2,3,4,5,6,7,ff", true, "{000000ab-0012-0034-0102-0304050607ff}"},
        {"ab,1ffff,0,0,0,0,0,0,0,0,0", true, "{000000ab-ffff-0000-0000-000000000000}"},
        {"g1,0,0,0,0,0,0,0,0,0,0", true, "{00000000-0000-0000-0000-000000000000}"},
        {"12345678abc,0X7fz,-1,100,0,0,0,0,0,0,1ff", true, "{45678abc-007f-ffff-0000-0000000000ff}"},
        {"ffffffffffffffffffff,0,0,0,0,0,0,0,0,0,0", true, "{ffffffff-0000-0000-0000-000000000000}"},
        {" \t1,,,,,,,,,,", true, "{00000001-0000-0000-0000-000000000000}"},
        {"1,2,3,4,5,6,7,8,9,a,b,c,d", true, "{00000001-0002-0003-0405-060708090a0b}"},
        {"1,2,3,4,5,6,7,8,9,a", false, "{00000000-0000-0000-0000-000000000000}"},
        {"", false, "{00000000-0000-0000-0000-000000000000}"},
        {"{00000001-0002-0003-0405-060708090a0b}", false, "{00000000-0000-0000-0000-000000000000}"},
    };
    for (const GuidCase& c : table) {
        SCOPED_TRACE(c.text);
        GUID g;
        // Filled with a pattern first, so that the zero GUID of a refused text must have been
        // written by the parser.
        std::memset(&g, 0x5A, sizeof g);
        EXPECT_EQ(stringToGuid2(c.text, g), c.ok);
        EXPECT_EQ(Text(g), c.guid);
    }
}

TEST(FileRecords, TheMirrorFillsTheRecordCutAtItsFields) {
    auto m = std::make_shared<WFILELISTITEMObj>();
    m->guidFile = "1,2,3,4,5,6,7,8,9,a,b";
    m->guidParent = "0,0,0,0,0,0,0,0,0,0,0";
    // 100 characters come back as 63: the last place of the field belongs to the NUL.
    m->fileDisplayName = std::string(100, 'd');
    m->fileName = "Bericht \u00fc";
    m->fileExName = std::string(15, 'e') + "\u00e9";  // the 16th character does not fit
    // Above 32 bits on purpose: 0x100000005 keeps its low half, 5. In the same way fileType
    // 0x12345 becomes 0x2345 and fileServerAppID 0x10010 becomes 0x10.
    m->fileSize = 0x100000005ll;
    m->checkCode = -1;
    m->creatorID = 42;
    m->fileType = 0x12345;
    m->fileWidth = -1;
    m->fileHeight = 768;
    m->subFileCount = 3;
    m->fileUrl = "/srv/a";
    m->fileServerAppID = 0x10010;
    // Tells a cut at characters from a cut at bytes: the last character is dropped with both its
    // bytes, leaving 510.
    m->fileServerAddrLink = std::string(510, 'l') + "\u00e9";  // two bytes at 510 and 511
    WFILELISTITEM r;
    ASSERT_TRUE(WFILELISTITEM_OC2CPP(m, r));
    EXPECT_EQ(Text(r.guidFile), "{00000001-0002-0003-0405-060708090a0b}");
    EXPECT_EQ(std::wstring(r.FileDisplayName), std::wstring(63, L'd'));
    EXPECT_EQ(std::wstring(r.FileName), L"Bericht \u00fc");
    EXPECT_EQ(std::wstring(r.FileExName), std::wstring(15, L'e'));
    EXPECT_EQ(std::make_tuple(r.FileSize, r.CheckCode, r.CreatorID), std::make_tuple(5u, 0xFFFFFFFFu, 42u));
    EXPECT_EQ(std::make_tuple(r.FileType, r.FileWidth, r.FileHeight, r.SubFileCount),
              std::make_tuple(int16_t{0x2345}, int16_t{-1}, int16_t{768}, int16_t{3}));
    EXPECT_EQ(std::wstring(r.FileUrl), L"/srv/a");
    EXPECT_EQ(r.ServerAppID, 0x10);
    EXPECT_EQ(std::string(r.ServerAddrLink), std::string(510, 'l'));  // never half a character

    // Only the parent is malformed, and `r` still holds the first conversion with FileSize 5. The
    // 0 expected below shows that a failure clears the whole record and leaves no half-filled one.
    m->guidParent = "1,2";
    EXPECT_FALSE(WFILELISTITEM_OC2CPP(m, r));
    EXPECT_EQ(r.FileSize, 0u);
    EXPECT_FALSE(WFILELISTITEM_OC2CPP(nullptr, r));

    auto s = std::make_shared<WSUBFILEITEMObj>();
    s->wszFilePath = "/home/a/x.doc";
    s->dwFileSize = 9;
    s->dwTransferedSize = 4;
    s->bMainFile = 1;
    WSUBFILEITEM sr;
    WSUBFILEITEM_OC2CPP(s, sr);
    EXPECT_EQ(std::make_tuple(std::wstring(sr.wszFilePath), sr.dwFileSize, sr.dwTransferedSize, sr.bMainFile),
              std::make_tuple(std::wstring(L"/home/a/x.doc"), 9u, 4u, uint8_t{1}));
}

class Target {
public:
    // Appends without a lock because `got` is written and read on the main thread only; worker
    // threads see just the answer of Notify.
    void onFile(const FileNotifyArray& values) {
        EXPECT_TRUE(rl::isMainThread());
        got.push_back(values);
    }
    std::vector<FileNotifyArray> got;
};

class Files : public ::testing::Test {
protected:
    Files() {
        // Must come before create(), which answers null for a container without a manager.
        container.m_pFileManager = &fake;
        // A failure code with its top bit set is the default answer. It shows how each message
        // widens the code: with sign it is -2147467259, without sign 2147500037.
        fake.result = static_cast<HRESULT>(0x80004005u);
        adaptor = FileManagerAdaptor::create(&container);
    }
    ~Files() override {
        // The order matters. The adaptor goes first, which releases a waiting notification; then
        // the loop runs off tasks still queued while target and fake exist. The container's
        // pointer is cleared last, because the container is declared before the fake, is destroyed
        // after it, and would otherwise hold the address of a destroyed object.
        adaptor.reset();
        rl::runUntilIdle();
        container.m_pFileManager = nullptr;
    }
    CConfDataContainer container;
    FakeFileManager fake;
    std::shared_ptr<FileManagerAdaptor> adaptor;
    std::shared_ptr<Target> target = std::make_shared<Target>();
    // Names the member function and not an object, so the same action serves whichever Target is
    // passed with it.
    FileAction action = bridge::MemberAction(&Target::onFile);
};

const char* kGuid = "a,b,c,1,2,3,4,5,6,7,8";
const char* kZero = "0,0,0,0,0,0,0,0,0,0,0";
// 0x80004005 read as a signed 32-bit number: 2147500037 - 4294967296.
constexpr int64_t kFail = -2147467259;

struct Row {
    const char* name;
    // Answers are widened to 64 bits here, so a 32-bit message code keeps its sign and can be
    // compared with the 64-bit ones.
    std::function<int64_t(FileManagerAdaptor&)> send;
    std::string call;
    int64_t result;
};

TEST_F(Files, EveryMessageReachesItsOperation) {
    ASSERT_TRUE(adaptor);
    auto sub = std::make_shared<WSUBFILEITEMObj>();
    const std::string g = "{0000000a-000b-000c-0102-030405060708}";
    const std::string z = "{00000000-0000-0000-0000-000000000000}";
    // The rows depend on their order. The two malformed ones expect the line of the GetSubFileInfo
    // row before them, since a refused message records nothing and Last() still answers the older
    // line. A row put between them changes what they must expect. Their result -2147024809 is
    // E_INVALIDARG, 0x80070057 with sign. Ids and ranges show the cut to 32 bits: 0x100000002
    // arrives as 2, and a range of -1 as 4294967295.
    const Row table[] = {
        {"AddDir", [](auto& a) { return a.AddDir(kGuid, kZero, "Neu \u00fc"); },
         "AddDir(" + g + "," + z + ",\"Neu \u00fc\")", kFail},
        {"DeleteDir", [](auto& a) { return a.DeleteDir(kGuid); }, "DeleteDir(" + g + ")", kFail},
        {"DeleteFile", [](auto& a) { return a.DeleteFile(kGuid); }, "DeleteFile(" + g + ")", kFail},
        {"Rename long name whole", [](auto& a) { return a.Rename(kGuid, std::string(100, 'n')); },
         "Rename(" + g + ",\"" + std::string(100, 'n') + "\")", kFail},
        {"MoveFile", [](auto& a) { return a.MoveFile(kGuid, kZero); }, "MoveFile(" + g + "," + z + ")",
         kFail},
        {"GetSubFileCount without sign", [](auto& a) { return a.GetSubFileCount(0x100000002ll); },
         "GetSubFileCount(2)", 0x80004005ll},
        {"TransferSubFile", [](auto& a) { return a.TransferSubFile(3, 0x100000001ll, -1, 1); },
         "TransferSubFile(3,1,4294967295,1)", kFail},
        {"StopFile", [](auto& a) { return a.StopFile(4); }, "StopFile(4)", kFail},
        {"GetErrorCode without sign", [](auto& a) { return a.GetErrorCode(5); }, "GetErrorCode(5)",
         0x80004005ll},
        {"Refresh", [](auto& a) { return a.Refresh(); }, "Refresh()", kFail},
        {"EnableSaveFileInServer", [](auto& a) { return a.EnableSaveFileInServer(); },
         "EnableSaveFileInServer()", 1},
        {"GetSubFileInfo", [&](auto& a) { return a.GetSubFileInfo(6, 2, sub); }, "GetSubFileInfo(6,2)",
         kFail},
        // A GUID text of fewer than eleven fields never reaches the manager.
        {"DeleteFile malformed", [](auto& a) { return a.DeleteFile("1,2,3"); }, "GetSubFileInfo(6,2)",
         -2147024809},
        {"MoveFile malformed parent", [](auto& a) { return a.MoveFile(kGuid, ""); }, "GetSubFileInfo(6,2)",
         -2147024809},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.send(*adaptor), row.result);
        EXPECT_EQ(fake.Last(), row.call);
    }
}

TEST_F(Files, TransferStartsConvertTheirTextsAndRecords) {
    // For the transfer starts the answer is the item id, so 7 must come back unchanged.
    fake.result = 7;
    EXPECT_EQ(adaptor->StartSendFile(kGuid, "/home/u/Bild \u00e9.png", "", target, action), 7u);
    EXPECT_EQ(fake.Last(),
              "StartSendFile({0000000a-000b-000c-0102-030405060708},\"/home/u/Bild \u00e9.png\",\"\")");
    // The check code is cut to 32 bits, 0x1000000FF to 255, and the application id to 16, 0x10003
    // to 3.
    EXPECT_EQ(adaptor->StartRecvFile(kGuid, 0x1000000FFll, 0x10003, "app://file:1093", "/tmp/in", "a.txt", 1,
                                     target, action),
              7u);
    EXPECT_EQ(fake.Last(),
              "StartRecvFile({0000000a-000b-000c-0102-030405060708},255,3,app://file:1093,\"/tmp/"
              "in\",\"a.txt\",1)");
    auto item = std::make_shared<WFILELISTITEMObj>();
    item->guidFile = kGuid;
    item->guidParent = kZero;
    item->fileDisplayName = "Plan";
    EXPECT_EQ(adaptor->StartSendFile2(item, "/home/u/Plan", "Plan/a.txt", target, action), 7u);
    EXPECT_EQ(std::wstring(fake.record.FileDisplayName), L"Plan");
    // The server keeps no files: the component refuses and nothing starts.
    fake.saveInServer = 0;
    // The fake keeps the notification record before it answers 0, so the loop below checks the
    // record of this refused start as well.
    EXPECT_EQ(adaptor->StartSendFile2(item, "/home/u/Plan", "", target, action), 0u);

    // Every record carries message 200, kind 5 and a number, never the
    // adaptor's address.
    for (const WBASE_NOTIFY& n : fake.Records()) {
        EXPECT_EQ(n.nNotifyType, WBASE_NOTIFY_TYPE_CALLBACK);
        EXPECT_EQ(n.dwNotifyMsg, 200u);
        // A number can be looked up and found missing after the adaptor went; an address would
        // then point at freed memory.
        EXPECT_NE(n.dwUserData, reinterpret_cast<uint64_t>(adaptor.get()));
    }
    // Malformed GUIDs and mirrors start nothing.
    const size_t before = fake.Calls().size();
    EXPECT_EQ(adaptor->StartSendFile("1", "/a", "", target, action), 0u);
    EXPECT_EQ(adaptor->StartRecvFile("", 1, 1, "x", "/a", "", 0, target, action), 0u);
    item->guidParent = "";
    // saveInServer is still 0 here, so the answer 0 alone would not show that the adaptor refused
    // the mirror. The unchanged number of calls does.
    EXPECT_EQ(adaptor->StartSendFile2(item, "/a", "", target, action), 0u);
    EXPECT_EQ(adaptor->StartSendFile2(nullptr, "/a", "", target, action), 0u);
    EXPECT_EQ(fake.Calls().size(), before);
}

TEST_F(Files, TextResultsComeBackIntoTheCallersStrings) {
    fake.result = 0;
    int64_t check = 0;
    int32_t app = 0;
    std::string link = "stale";
    fake.srvLink = "app://file:1093/room";
    EXPECT_EQ(adaptor->GetFileSrvInfo(1, &check, &app, link, 100), 0);
    EXPECT_EQ(fake.Last(), "GetFileSrvInfo(1,100)");
    // Both numbers are widened without sign: 4294967280 and 65534, not -16 and -2.
    EXPECT_EQ(std::make_tuple(check, app, link), std::make_tuple(int64_t{0xFFFFFFF0}, 0xFFFE, fake.srvLink));
    // A caller's size of 1000 gives the manager 256; a link of 300 bytes is
    // then not copied and the string becomes empty.
    fake.srvLink = std::string(300, 'x');
    // The fake leaves its buffer untouched for this link, so the empty string shows that the
    // adaptor does not hand back the old text or unset memory.
    link = "stale";
    EXPECT_EQ(adaptor->GetFileSrvInfo(1, &check, &app, link, 1000), 0);
    EXPECT_EQ(fake.Last(), "GetFileSrvInfo(1,256)");
    EXPECT_EQ(link, "");

    std::string url = "stale";
    fake.url = L"/home/u/Documents/Plan \u00fc.txt";
    EXPECT_EQ(adaptor->GetFileUrl(2, url, 64), 0);
    EXPECT_EQ(fake.Last(), "GetFileUrl(2,64)");
    EXPECT_EQ(url, "/home/u/Documents/Plan \u00fc.txt");
    // Size 0 is raised to 1, which has room for the NUL alone. The fake then copies nothing and
    // the string ends up empty.
    EXPECT_EQ(adaptor->GetFileUrl(2, url, 0), 0);  // at least one character
    EXPECT_EQ(fake.Last(), "GetFileUrl(2,1)");
    EXPECT_EQ(url, "");
    // With a failing manager the string is replaced all the same, so a caller that wants its
    // former text must keep a copy.
    fake.result = static_cast<HRESULT>(0x80004005u);
    url = "stale";
    EXPECT_EQ(adaptor->GetFileUrl(2, url, 1ll << 40), 0x80004005ll);  // a huge size is bounded
    EXPECT_EQ(fake.Last(), "GetFileUrl(2,1)");                        // its low 32 bits are 0
    EXPECT_EQ(url, "");

    fake.result = 0;
    // Starting at -1 also catches a wrong widening: 0xFFFFFFFF taken with sign would leave -1 in
    // `total`, where 4294967295 is expected.
    int64_t total = -1, done = -1;
    EXPECT_EQ(adaptor->GetProgress(0x100000003ll, &total, &done), 0);
    EXPECT_EQ(fake.Last(), "GetProgress(3)");
    EXPECT_EQ(std::make_tuple(total, done), std::make_tuple(int64_t{0xFFFFFFFF}, int64_t{7}));

    // The sub-file's details come back into the object.
    auto sub = std::make_shared<WSUBFILEITEMObj>();
    // The object travels both ways: these values must reach the manager first, and the details it
    // answers then replace them.
    sub->wszFilePath = "given";
    sub->dwFileSize = 1;
    EXPECT_EQ(adaptor->GetSubFileInfo(1, 0, sub), 0);
    EXPECT_EQ(std::wstring(fake.given.wszFilePath), L"given");
    EXPECT_EQ(std::make_tuple(sub->wszFilePath, sub->dwFileSize, sub->dwTransferedSize, sub->bMainFile),
              std::make_tuple(std::string("/tmp/in/a.txt"), 300u, 120u, BOOL{1}));
}

TEST_F(Files, NotificationsRunTheActionAtOnceOnTheMainThread) {
    fake.result = 1;
    ASSERT_EQ(adaptor->StartSendFile(kGuid, "/a", "", target, action), 1u);
    // The file manager calls on the main thread: the action runs inside.
    EXPECT_EQ(fake.Notify(0, 4112, 1, 0), 1);
    // No loop has run since Notify, so the entry can only come from an action run inside the call.
    // ASSERT stops the test before got[0] would read an empty vector.
    ASSERT_EQ(target->got.size(), 1u);
    EXPECT_EQ(target->got[0], (FileNotifyArray{200, 4112, 1, 0}));
    EXPECT_EQ(fake.Notify(0, 4097, 1, 9), 1);
    EXPECT_EQ(target->got[1], (FileNotifyArray{200, 4097, 1, 9}));
    // Another message id: nothing, 0.
    EXPECT_EQ(fake.Notify(0, 4098, 1, 0, 201), 0);
    EXPECT_EQ(target->got.size(), 2u);
    // The next start replaces the target.
    auto other = std::make_shared<Target>();
    adaptor->StartRecvFile(kGuid, 1, 1, "l", "/b", "", 0, other, action);
    // Record 0 belongs to the upload, yet its event now reaches `other`. The adaptor has one
    // target, so a notification of an older transfer goes to the receiver of the latest start.
    EXPECT_EQ(fake.Notify(0, 4098, 1), 1);
    EXPECT_EQ(target->got.size(), 2u);
    EXPECT_EQ(other->got.size(), 1u);
    // No target: 0 and nothing runs.
    other.reset();
    // The adaptor holds its target weakly: `other` was the sole owner, so the target is gone
    // although the adaptor and record 1 remain.
    EXPECT_EQ(fake.Notify(1, 4098, 2), 0);
}

TEST_F(Files, AnotherThreadWaitsUntilTheActionRanOrTheAdaptorWent) {
    fake.result = 1;
    adaptor->StartSendFile(kGuid, "/a", "", target, action);
    // -2 marks "not answered yet"; it differs from the 1 and 0 expected here and from the -1
    // Notify gives for an unknown index.
    std::atomic<int> answer{-2};
    std::thread worker([&] { answer = fake.Notify(0, 4098, 1); });
    // The worker waits for the main thread.
    EXPECT_TRUE(rl::runUntil([&] { return !target->got.empty(); }, std::chrono::seconds(10)));
    // Joined only after the main loop has run the action. Joining earlier would block both
    // threads, the main one on the worker and the worker on the main loop.
    worker.join();
    EXPECT_EQ(answer.load(), 1);

    // The adaptor goes while a worker waits: the worker is released, the
    // action never runs, and later notifications find nothing.
    answer = -2;
    std::thread waiting([&] { answer = fake.Notify(0, 4097, 1); });
    while (rl::mainLoop().pendingTasks() == 0) std::this_thread::yield();
    // Destroyed only once a task is pending, so that the worker is really waiting by then. Without
    // that wait the adaptor might go before the notification arrives, and the release of a waiting
    // thread would not be exercised.
    adaptor.reset();
    // The main loop has not run since the reset, so the worker can return only because the
    // destructor released it.
    waiting.join();
    EXPECT_EQ(answer.load(), 0);
    // Runs whatever the released notification left in the queue; the count staying at 1 shows that
    // it no longer calls the target.
    rl::runUntilIdle();
    EXPECT_EQ(target->got.size(), 1u);
    // The fake still holds the record, but its number no longer leads to an adaptor, so the answer
    // is 0.
    EXPECT_EQ(fake.Notify(0, 4097, 1), 0);
}

TEST_F(Files, AMissingOrReleasedManagerAnswersZero) {
    CConfDataContainer empty;
    EXPECT_EQ(FileManagerAdaptor::create(&empty), nullptr);
    // Taken away after the adaptor was made: the adaptor has to ask the container at each message
    // and not rely on the pointer it was created with.
    container.m_pFileManager = nullptr;
    std::string url = "kept";
    EXPECT_EQ(adaptor->AddDir(kGuid, kZero, "x"), 0);
    EXPECT_EQ(adaptor->StartSendFile(kGuid, "/a", "", target, action), 0u);
    // Unlike a call that fails in the manager, this one leaves the caller's string alone, as the
    // check of "kept" below shows.
    EXPECT_EQ(adaptor->GetFileUrl(1, url, 10), 0);
    EXPECT_EQ(adaptor->EnableSaveFileInServer(), 0);
    EXPECT_EQ(url, "kept");
    // The fake would have answered the fixture's failure code, or 1 for EnableSaveFileInServer, so
    // the zeros above are the adaptor's own; the empty list confirms it.
    EXPECT_TRUE(fake.Calls().empty());
}

}  // namespace
