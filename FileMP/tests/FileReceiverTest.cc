// Downloads against the in-memory session manager, the server's side played
// by the test from the wire tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileMP/FileMsgDefs.h"
#include "FileMP/FileReceiver.h"
#include "FileMP/testing/TransferTestSupport.h"

namespace fs = std::filesystem;
using namespace qvtest;
using namespace std::chrono_literals;

namespace {

class Download {
public:
    explicit Download(TransferHarness& h) : h(h) {}
    ~Download() { receiver.Stop(); }

    // Starts, plays the sign-in with `count` sub-files.
    bool Begin(fs::path const& folder, uint16_t count, uint32_t total, std::wstring const& fileName = L"",
               int8_t reuse = 0) {
        if (!receiver.Init(&h.sessions, &h.allocator)) return false;
        receiver.SetDirectory(folder.parent_path().wstring().c_str());
        if (receiver.Start(FileGuid(), 2, 77, 88, 41, "TCP:127.0.0.1:1", folder.wstring().c_str(),
                           fileName.empty() ? nullptr : fileName.c_str(), reuse, h.notify) != S_OK)
            return false;
        control = h.WaitNewSession(0);
        if (!control) return false;
        h.Event(control, SESSION_EVENT_CREATED);
        if (!h.WaitSent(control, 0x1401)) return false;
        h.Inject(control, RecvLoginRep(0, total, count, "server-name"));
        return true;
    }

    // The index of the n-th RecvReq, waiting for it.
    int Asked(size_t n) {
        if (!h.WaitSent(control, 0x1405, n)) return -1;
        return Get16(h.Sent(control, 0x1405)[n - 1], 2);
    }

    // Answers the pending request for `index` and returns the channel's
    // session (once RecvStart and FileSeek went out).
    uint16_t Describe(uint16_t index, uint32_t channel, std::string const& name, uint32_t size,
                      uint8_t compressed = 0) {
        const size_t before = h.sessions.Created().size();
        h.Inject(control, RecvRep(0, index, channel, channel + 7, size, compressed, name));
        const uint16_t session = h.ChannelSession(0x1421, channel, before);
        if (session) h.WaitSent(session, 0x1422);
        return session;
    }
    // Sends the bytes in blocks from offset 0.
    void Serve(uint16_t session, uint32_t channel, std::string const& bytes) {
        for (size_t at = 0; at < bytes.size(); at += kBlock)
            h.Inject(session, FileData(channel, static_cast<uint32_t>(at), bytes.substr(at, kBlock)));
    }
    size_t RecvOKs(uint16_t session, uint32_t channel) {
        size_t n = 0;
        for (Bytes const& b : h.Sent(session, 0x1424)) n += Get32(b, 2) == channel;
        return n;
    }

    TransferHarness& h;
    CFileReceiver receiver;
    uint16_t control = 0;
};

// Only files of the folder are there, no leftovers of unfinished copies.
std::vector<std::string> FilesBelow(fs::path const& dir) {
    std::vector<std::string> out;
    for (auto const& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileReceiver, WritesBlocksAsTheyComeAndAsksAgainFromTheRightOffset) {
    TempDir dir("qv-recv");
    const std::string bytes = Pattern(2 * kBlock + 21696, 5);
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(down.Asked(1), 0);
    const uint16_t s = down.Describe(0, 9, "sub/doc.bin", static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(s, 0);
    EXPECT_EQ(Get32(h.Sent(s, 0x1422)[0], 6), 0u) << "a new channel asks from offset 0";
    h.Inject(s, FileData(9, 0, bytes.substr(0, 49152)));
    // A block that skips ahead is not written; the channel asks for the
    // expected offset once, also when more blocks of the gap follow.
    h.Inject(s, FileData(9, 98304, bytes.substr(98304)));
    h.Inject(s, FileData(9, 98304, bytes.substr(98304)));
    ASSERT_TRUE(h.WaitSent(s, 0x1422, 2));
    h.Pump([] { return false; }, 50ms);
    ASSERT_EQ(h.Sent(s, 0x1422).size(), 2u);
    EXPECT_EQ(Get32(h.Sent(s, 0x1422)[1], 6), 49152u);
    // A block reaching past the size is refused.
    h.Inject(s, FileData(9, 49152, bytes.substr(49152) + "x"));
    h.Inject(s, FileData(9, 49152, bytes.substr(49152, 49152)));
    h.Inject(s, FileData(9, 98304, bytes.substr(98304)));
    ASSERT_TRUE(h.WaitSent(s, 0x1424));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4100, 4099, 4098}));
    EXPECT_TRUE(ReadFile(dir.path / "into" / "sub" / "doc.bin") == bytes);
    EXPECT_EQ(FilesBelow(dir.path / "into"), std::vector<std::string>{"sub/doc.bin"});
    WSUBFILEITEM info{};
    ASSERT_EQ(down.receiver.GetSubFileInfo(0, &info), S_OK);
    EXPECT_EQ(std::wstring(info.wszFilePath), (dir.path / "into" / "sub" / "doc.bin").wstring());
    EXPECT_EQ(info.dwTransferedSize, bytes.size());
    EXPECT_EQ(down.receiver.GetSubFileInfo(1, &info), E_INVALIDARG);
}

// Names from the server that could leave the transfer folder are refused,
// and nothing is created outside it.
TEST(FileReceiver, NamesThatCouldLeaveTheFolderAreRefused) {
    for (std::string name :
         {"../escape.txt", "/tmp/qv-abs", "a/../../b", "a//b", "", "x\\y", "ok/..", ".", "a\x01"}) {
        SCOPED_TRACE(name);
        TempDir dir("qv-recv");
        TransferHarness h;
        Download down(h);
        ASSERT_TRUE(down.Begin(dir.path / "into", 1, 5));
        ASSERT_EQ(down.Asked(1), 0);
        h.Inject(down.control, RecvRep(0, 0, 9, 1, 5, 0, name));
        ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
        EXPECT_EQ(down.receiver.GetErrorCode(), 12u);
        EXPECT_EQ(FilesBelow(dir.path), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists("/tmp/qv-abs"));
        EXPECT_EQ(h.sessions.Created().size(), 1u) << "no channel was opened";
    }
}

// A folder link inside the download folder is not followed.
TEST(FileReceiver, ALinkInTheWayIsNotFollowed) {
    TempDir dir("qv-recv"), elsewhere("qv-recv");
    fs::create_directories(dir.path / "into");
    fs::create_directory_symlink(elsewhere.path, dir.path / "into" / "link");
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, 5));
    ASSERT_EQ(down.Asked(1), 0);
    h.Inject(down.control, RecvRep(0, 0, 9, 1, 5, 0, "link/x"));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
    EXPECT_EQ(down.receiver.GetErrorCode(), 4u);
    EXPECT_TRUE(fs::is_empty(elsewhere.path));
}

// Sub-files of 0 bytes complete (RecvOK right after RecvStart and FileSeek)
// and the download ends.
TEST(FileReceiver, EmptySubFilesComplete) {
    TempDir dir("qv-recv");
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 2, 3));
    ASSERT_EQ(down.Asked(1), 0);
    uint16_t s = down.Describe(0, 9, "empty", 0);
    ASSERT_TRUE(h.WaitSent(s, 0x1424));
    EXPECT_EQ(down.Asked(2), 1);
    s = down.Describe(1, 10, "abc", 3);
    h.Inject(s, FileData(10, 0, "abc"));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4100, 4099, 4099, 4098}));
    EXPECT_TRUE(fs::exists(dir.path / "into" / "empty"));
    EXPECT_EQ(fs::file_size(dir.path / "into" / "empty"), 0u);
    EXPECT_EQ(h.Sent(down.control, 0x1405).size(), 2u) << "nothing is asked for twice";
}

TEST(FileReceiver, ABusyServerIsAskedAgainLaterWhileTheMainThreadGoesOn) {
    CFileReceiver::SetBusyWaitForTesting(300);
    TempDir dir("qv-recv");
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, 1));
    ASSERT_EQ(down.Asked(1), 0);
    h.Inject(down.control, RecvRep(FileMsg::kResultBusy, 0, 0, 0, 0, 0, ""));
    bool ran = false;
    platform::runloop::post([&] { ran = true; });
    h.Pump([] { return false; }, 100ms);
    EXPECT_TRUE(ran) << "the main thread was held up";
    EXPECT_EQ(h.Sent(down.control, 0x1405).size(), 1u);
    EXPECT_EQ(down.Asked(2), 0);
    CFileReceiver::SetBusyWaitForTesting(0);
}

// A RecvRep for another sub-file than the one asked for records its
// channel; that sub-file is later received without asking again.
TEST(FileReceiver, AChannelDescribedEarlierIsUsedWithoutAskingAgain) {
    TempDir dir("qv-recv");
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 2, 6));
    ASSERT_EQ(down.Asked(1), 0);
    h.Inject(down.control, RecvRep(0, 1, 21, 5, 3, 0, "two"));
    uint16_t s = down.Describe(0, 20, "one", 3);
    h.Inject(s, FileData(20, 0, "111"));
    const uint16_t second = h.ChannelSession(0x1421, 21, h.sessions.Created().size());
    ASSERT_NE(second, 0);
    h.WaitSent(second, 0x1422);
    h.Inject(second, FileData(21, 0, "222"));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Sent(down.control, 0x1405).size(), 1u);
    EXPECT_EQ(ReadFile(dir.path / "into" / "two"), "222");
    // The finished channel's session was parked and served the next one.
    EXPECT_EQ(second, s);
}

// A local copy is used again only when its size is the announced one;
// otherwise the sub-file is fetched and replaces it.
TEST(FileReceiver, ALocalCopyIsReusedOnlyWhenItsSizeMatches) {
    TempDir dir("qv-recv");
    WriteFile(dir.path / "into" / "same", "12345");
    WriteFile(dir.path / "into" / "other", "1234567");
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 2, 10, L"", 1));
    ASSERT_EQ(down.Asked(1), 0);
    h.Inject(down.control, RecvRep(0, 0, 30, 1, 5, 0, "same"));
    ASSERT_EQ(down.Asked(2), 1);
    EXPECT_EQ(h.sessions.Created().size(), 1u) << "no channel for the copy that fits";
    const uint16_t s = down.Describe(1, 31, "other", 5);
    h.Inject(s, FileData(31, 0, "abcde"));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(ReadFile(dir.path / "into" / "other"), "abcde");
    EXPECT_EQ(ReadFile(dir.path / "into" / "same"), "12345");
}

// A sub-file the server holds compressed is unpacked into place, and only
// then reported; a single sub-file takes the requested name.
TEST(FileReceiver, CompressedSubFilesAreUnpackedBeforeTheyAreReported) {
    TempDir dir("qv-recv");
    const std::string text(100000, 'q');
    WriteFile(dir.path / "src.txt", text);
    ASSERT_EQ(std::system(("gzip -1 -k '" + (dir.path / "src.txt").string() + "'").c_str()), 0);
    const std::string gz = ReadFile(dir.path / "src.txt.gz");
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, static_cast<uint32_t>(gz.size()), L"Minutes.txt"));
    ASSERT_EQ(down.Asked(1), 0);
    const uint16_t s = down.Describe(0, 40, "minutes.txt", static_cast<uint32_t>(gz.size()), 1);
    down.Serve(s, 40, gz);
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4100, 4099, 4098}));
    EXPECT_TRUE(ReadFile(dir.path / "into" / "Minutes.txt") == text);
    EXPECT_EQ(FilesBelow(dir.path / "into"), std::vector<std::string>{"Minutes.txt"});
    down.receiver.Stop();
    // The compressed copy went with the transfer.
    for (auto const& e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().rfind("qvf-recv-", 0), 0u) << e.path();
}

TEST(FileReceiver, ABrokenStreamFailsWithError5AndLeavesTheOldFile) {
    TempDir dir("qv-recv");
    WriteFile(dir.path / "into" / "doc.txt", "old contents");
    const std::string notGzip = "\x1f\x8b\x08\x00garbage-that-is-no-deflate-stream";
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, static_cast<uint32_t>(notGzip.size())));
    ASSERT_EQ(down.Asked(1), 0);
    const uint16_t s = down.Describe(0, 41, "doc.txt", static_cast<uint32_t>(notGzip.size()), 1);
    down.Serve(s, 41, notGzip);
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
    EXPECT_EQ(down.receiver.GetErrorCode(), 5u);
    EXPECT_EQ(ReadFile(dir.path / "into" / "doc.txt"), "old contents");
}

// A channel whose session closes mid-file is retried: the sub-file is asked
// for again and received whole.
TEST(FileReceiver, AChannelThatDiesMidFileIsRetried) {
    TempDir dir("qv-recv");
    const std::string bytes = Pattern(150000, 8);
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(down.Asked(1), 0);
    uint16_t s = down.Describe(0, 50, "big.bin", static_cast<uint32_t>(bytes.size()));
    h.Inject(s, FileData(50, 0, bytes.substr(0, 49152)));
    h.Event(s, SESSION_EVENT_CLOSED);
    ASSERT_EQ(down.Asked(2), 0);
    s = down.Describe(0, 51, "big.bin", static_cast<uint32_t>(bytes.size()));
    down.Serve(s, 51, bytes);
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_FALSE(h.Saw(4097));
    EXPECT_TRUE(ReadFile(dir.path / "into" / "big.bin") == bytes);
    EXPECT_EQ(FilesBelow(dir.path / "into"), std::vector<std::string>{"big.bin"});
}

// A channel id of 0, or the id of a channel still running given to another
// sub-file, would put one sub-file's bytes or end on another: the download
// fails and nothing is put in the folder.
TEST(FileReceiver, AChannelIdThatIsNotFreeFailsTheDownload) {
    struct Case {
        char const* name;
        bool running;  // the first sub-file's channel 60 is under way
        uint16_t index;
        uint32_t channel;
    } const cases[] = {{"NoChannel", false, 0, 0}, {"TheRunningChannelsId", true, 1, 60}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qv-recv");
        TransferHarness h;
        Download down(h);
        ASSERT_TRUE(down.Begin(dir.path / "into", 2, 200000));
        ASSERT_EQ(down.Asked(1), 0);
        if (c.running) {
            const uint16_t s = down.Describe(0, 60, "one", 100000);
            ASSERT_NE(s, 0);
            h.Inject(s, FileData(60, 0, Pattern(49152, 9)));
        }
        h.Inject(down.control, RecvRep(0, c.index, c.channel, 67, 100000, 0, "two"));
        ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
        EXPECT_EQ(down.receiver.GetErrorCode(), 12u);
        EXPECT_FALSE(h.Saw(4099)) << "no sub-file counts as received";
        down.receiver.Stop();
        EXPECT_EQ(FilesBelow(dir.path / "into"), std::vector<std::string>{});
    }
}

// A sign-in reply without a name, and one with a file of no sub-files, do
// not leave the download waiting.
TEST(FileReceiver, ANamelessSignInAndAFileOfNoSubFilesComplete) {
    TempDir dir("qv-recv");
    TransferHarness h;
    CFileReceiver r;
    ASSERT_TRUE(r.Init(&h.sessions, &h.allocator));
    ASSERT_EQ(r.Start(FileGuid(), 3, 1, 1, 41, "TCP:127.0.0.1:1", (dir.path / "x").wstring().c_str(), nullptr,
                      0, h.notify),
              S_OK);
    const uint16_t control = h.WaitNewSession(0);
    h.Event(control, SESSION_EVENT_CREATED);
    ASSERT_TRUE(h.WaitSent(control, 0x1401));
    Bytes rep;
    Put16(rep, 0x1411);
    Put16(rep, 0);
    Put32(rep, 0);
    Put16(rep, 0);
    Put16(rep, 0);
    h.Inject(control, rep);
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), std::vector<uint32_t>{4098});
    r.Stop();
}

// A download stopped from another thread while the main thread works on
// its messages: Stop returns once no handler of it runs any more, and
// nothing of it is heard afterwards.
TEST(FileReceiver, StoppingFromAnotherThreadWhileTheMainThreadWorks) {
    TempDir dir("qv-recv");
    const std::string bytes = Pattern(40 * kBlock, 9);
    TransferHarness h;
    Download down(h);
    ASSERT_TRUE(down.Begin(dir.path / "into", 1, static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(down.Asked(1), 0);
    const uint16_t s = down.Describe(0, 60, "big.bin", static_cast<uint32_t>(bytes.size()));
    down.Serve(s, 60, bytes);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(5ms);
        down.receiver.Stop();
        stopped = true;
    });
    h.Pump([&] { return stopped.load(); });
    stopper.join();
    const size_t notes = h.Notes().size();
    h.Event(s, SESSION_EVENT_CLOSED);
    h.Pump([] { return false; }, 200ms);
    EXPECT_EQ(h.Notes().size(), notes);
    EXPECT_FALSE(h.sessions.IsOpen(down.control));
}

}  // namespace
