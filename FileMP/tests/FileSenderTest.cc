// Uploads against the in-memory session manager: the server's side is
// played by the test from the wire tables.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileMP/FileMsgDefs.h"
#include "FileMP/FileSender.h"
#include "FileMP/testing/TransferTestSupport.h"

namespace fs = std::filesystem;
using namespace qvtest;

namespace {

// One upload and the server's side of it.
class Upload {
public:
    explicit Upload(TransferHarness& h) : h(h) {}
    ~Upload() { sender.Stop(); }

    // Starts the upload, plays the sign-in and waits until the first
    // sub-file is offered.
    bool Begin(fs::path const& path, std::wstring const& main = L"", uint8_t compress = 0,
               std::function<void()> beforeLogin = {}) {
        if (!sender.Init(&h.sessions, &h.allocator)) return false;
        if (sender.Start(FileGuid(), 1, 77, 88, 41, "TCP:127.0.0.1:1", compress, path.wstring().c_str(),
                         main.empty() ? nullptr : main.c_str(), h.notify) != S_OK)
            return false;
        control = h.WaitNewSession(0);
        if (!control) return false;
        h.Event(control, SESSION_EVENT_CREATED);
        if (!h.WaitSent(control, 0x1400)) return false;
        if (beforeLogin) beforeLogin();
        h.Inject(control, SendLoginRep(0, "server-name"));
        return true;
    }

    // The index of the n-th SendReq (from 1), waiting for it.
    int Offered(size_t n) {
        if (!h.WaitSent(control, 0x1404, n)) return -1;
        return Get16(h.Sent(control, 0x1404)[n - 1], 2);
    }

    // Answers the n-th SendReq with a channel and returns the channel's
    // session once SendStart came on it (a parked session or a new one).
    uint16_t Accept(size_t n, uint32_t channel) {
        const int index = Offered(n);
        if (index < 0) return 0;
        const size_t before = h.sessions.Created().size();
        h.Inject(control, SendRep(0, static_cast<uint16_t>(index), channel, channel + 1000));
        return h.ChannelSession(0x1420, channel, before);
    }

    // What the channel sent as FileData, joined in order of sending.
    std::string DataOf(uint16_t session, uint32_t channel) {
        std::string bytes;
        for (Bytes const& b : h.Sent(session, 0x1425))
            if (Get32(b, 2) == channel) bytes.append(b.begin() + 14, b.end());
        return bytes;
    }

    // Plays the whole channel: FileSeek(0), then RecvOK once SendOK came.
    void Complete(uint16_t session, uint32_t channel, size_t sendOKsBefore = 0) {
        h.Inject(session, FileSeek(channel, 0));
        h.Pump([&] { return CountSendOK(session, channel) > sendOKsBefore; });
        h.Inject(session, ChannelOnly(0x1424, channel));
    }
    size_t CountSendOK(uint16_t session, uint32_t channel) {
        size_t n = 0;
        for (Bytes const& b : h.Sent(session, 0x1423)) n += Get32(b, 2) == channel;
        return n;
    }

    TransferHarness& h;
    CFileSender sender;
    uint16_t control = 0;
};

TEST(FileSender, StreamsBlocksHoldsOneWhileTheSessionIsFullAndEndsOnRecvOK) {
    TempDir dir("qv-send");
    const std::string bytes = Pattern(2 * kBlock + 10000, 1);
    WriteFile(dir.path / "report.bin", bytes);
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "report.bin"));
    // The sign-in named the file's one sub-file and the total.
    Bytes login = h.Sent(up.control, 0x1400)[0];
    EXPECT_EQ(Get32(login, 28), bytes.size());
    EXPECT_EQ(Get16(login, 32), 1);
    EXPECT_EQ(std::string(login.begin() + 36, login.end() - 1), "report.bin");
    const uint16_t channel = up.Accept(1, 5);
    ASSERT_NE(channel, 0);
    // The second block meets a full session buffer.
    h.sessions.ScriptSendResults({S_OK, E_SEND_BUFFER_FULL});
    h.Inject(channel, FileSeek(5, 0));
    ASSERT_TRUE(h.WaitSent(channel, 0x1425, 2));
    h.Pump([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(h.Sent(channel, 0x1425).size(), 2u) << "nothing more until the session can take it";
    h.Event(channel, SESSION_EVENT_WRITABLE);
    ASSERT_TRUE(h.WaitSent(channel, 0x1423));
    std::vector<uint32_t> offsets;
    for (Bytes const& b : h.Sent(channel, 0x1425)) offsets.push_back(Get32(b, 6));
    // The held block goes first, with its own offset.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 49152, 49152, 98304}));
    auto blocks = h.Sent(channel, 0x1425);
    std::string sent;
    for (size_t i : {0, 2, 3}) sent.append(blocks[i].begin() + 14, blocks[i].end());
    EXPECT_TRUE(sent == bytes);
    EXPECT_FALSE(h.Saw(4099)) << "SendOK alone does not end the channel";
    h.Inject(channel, ChannelOnly(0x1424, 5));
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4100, 4099, 4098}));
    wchar_t url[64] = {};
    EXPECT_TRUE(up.sender.GetFileUrl(url, 64));
    EXPECT_EQ(std::wstring(url), L"server-name");
    uint32_t total = 0, done = 0;
    up.sender.GetProgress(&total, &done);
    EXPECT_EQ(total, bytes.size());
    EXPECT_EQ(done, bytes.size());
}

// A seek past the end, and a source that shrank after it was announced,
// fail the channel; the sub-file is offered again, and after a few failed
// channels in a row the upload gives up with a clear error.
TEST(FileSender, BadSeeksAndShrunkFilesFailTheChannelAndTheUploadGivesUpAfterAFew) {
    TempDir dir("qv-send");
    WriteFile(dir.path / "a.bin", Pattern(100000, 2));
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "a.bin"));
    uint16_t channel = up.Accept(1, 10);
    h.Inject(channel, FileSeek(10, 100001));
    EXPECT_EQ(up.Offered(2), 0) << "offered again after the seek past the end";
    fs::resize_file(dir.path / "a.bin", 60000);
    channel = up.Accept(2, 11);
    h.Inject(channel, FileSeek(11, 0));
    EXPECT_EQ(up.Offered(3), 0) << "offered again after the file ended early";
    for (uint32_t n = 3; n <= CFileSender::kMaxChannelFailures; ++n) {
        channel = up.Accept(n, 10 + n);
        h.Inject(channel, FileSeek(10 + n, 100001));
    }
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
    EXPECT_EQ(up.sender.GetErrorCode(), uint32_t{CFileChannel::kErrSeek});
    h.Pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(h.Sent(up.control, 0x1404).size(), CFileSender::kMaxChannelFailures);
}

// An empty file is sent as an empty sub-file (straight from FileSeek to
// SendOK); a file is only ever opened for reading.
TEST(FileSender, FoldersKeepTheirCaseAndEmptyFilesAreSentToo) {
    TempDir dir("qv-send");
    WriteFile(dir.path / "up" / "Sub Dir" / "Notes.TXT", "hello");
    WriteFile(dir.path / "up" / "empty", "");
    WriteFile(dir.path / "up" / "b.doc", Pattern(3000, 3));
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, (dir.path / "up" / "b.doc").c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "up", L"B.DOC"));
    Bytes login = h.Sent(up.control, 0x1400)[0];
    EXPECT_EQ(Get16(login, 32), 3);
    EXPECT_EQ(Get32(login, 28), 3005u);
    EXPECT_EQ(std::string(login.begin() + 36, login.end() - 1), "b.doc")
        << "the flagged main file names the upload";
    struct Want {
        std::string name;
        uint32_t size;
        uint8_t main;
    } const want[] = {{"b.doc", 3000, 1}, {"empty", 0, 0}, {"Sub Dir/Notes.TXT", 5, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].name);
        const uint16_t channel = up.Accept(i + 1, 20 + static_cast<uint32_t>(i));
        Bytes req = h.Sent(up.control, 0x1404)[i];
        EXPECT_EQ(Get16(req, 2), i);
        EXPECT_EQ(Get32(req, 4), want[i].size);
        EXPECT_EQ(req[9], want[i].main);
        EXPECT_EQ(std::string(req.begin() + 12, req.end() - 1), want[i].name);
        up.Complete(channel, 20 + static_cast<uint32_t>(i),
                    up.CountSendOK(channel, 20 + static_cast<uint32_t>(i)));
        EXPECT_EQ(up.DataOf(channel, 20 + static_cast<uint32_t>(i)).size(), want[i].size);
    }
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    EXPECT_EQ(h.Codes(), (std::vector<uint32_t>{4100, 4099, 4099, 4099, 4098}));
    char events[4096];
    const ssize_t n = read(watch, events, sizeof events);
    ASSERT_GT(n, 0);
    bool wrote = false, read = false;
    for (char* p = events; p < events + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        wrote = wrote || (e->mask & IN_CLOSE_WRITE);
        read = read || (e->mask & IN_CLOSE_NOWRITE);
        p += sizeof(inotify_event) + e->len;
    }
    close(watch);
    EXPECT_TRUE(read);
    EXPECT_FALSE(wrote) << "the source was opened for writing";
}

// A channel id of 0, or the id of a channel still running, would mark the
// wrong sub-file sent: the upload fails instead.
TEST(FileSender, AChannelIdThatIsNotFreeFailsTheUpload) {
    struct Case {
        char const* name;
        uint32_t channel;
    } const cases[] = {{"NoChannel", 0}, {"TheRunningChannelsId", 30}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qv-send");
        WriteFile(dir.path / "up" / "a.bin", Pattern(3 * kBlock, 4));
        WriteFile(dir.path / "up" / "b.bin", Pattern(10, 5));
        TransferHarness h;
        Upload up(h);
        ASSERT_TRUE(up.Begin(dir.path / "up"));
        ASSERT_NE(up.Accept(1, 30), 0);
        const int second = up.Offered(2);
        ASSERT_GE(second, 0);
        h.Inject(up.control, SendRep(0, static_cast<uint16_t>(second), c.channel, 1030));
        ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
        EXPECT_EQ(up.sender.GetErrorCode(), 12u);
        EXPECT_FALSE(h.Saw(4099)) << "no sub-file counts as sent";
    }
}

// A transfer service that takes the control session and never answers the
// sign-in fails the transfer after a while; an answer in time holds.
TEST(FileSender, AnUnansweredSignInFailsTheTransfer) {
    CFileTransfer::SetSignInWaitForTesting(150);
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "silent");
        TempDir dir("qv-send");
        WriteFile(dir.path / "a.bin", Pattern(100, 6));
        TransferHarness h;
        Upload up(h);
        ASSERT_TRUE(up.sender.Init(&h.sessions, &h.allocator));
        ASSERT_EQ(up.sender.Start(FileGuid(), 1, 77, 88, 41, "TCP:127.0.0.1:1", 0,
                                  (dir.path / "a.bin").wstring().c_str(), nullptr, h.notify),
                  S_OK);
        up.control = h.WaitNewSession(0);
        ASSERT_NE(up.control, 0);
        h.Event(up.control, SESSION_EVENT_CREATED);
        ASSERT_TRUE(h.WaitSent(up.control, 0x1400));
        if (answered) {
            h.Inject(up.control, SendLoginRep(0, "server-name"));
            ASSERT_EQ(up.Offered(1), 0);
            h.Pump([] { return false; }, std::chrono::milliseconds(400));
            EXPECT_FALSE(h.Saw(4097));
        } else {
            ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
            EXPECT_EQ(up.sender.GetErrorCode(), 12u);
            EXPECT_TRUE(h.Sent(up.control, 0x1404).empty());
        }
    }
    CFileTransfer::SetSignInWaitForTesting(0);
}

// A sign-in the transfer service refuses ends the upload at once with the
// refusal's own error (8193: 13, 4100: 12), well before the sign-in wait of
// 30 s runs out; nothing is offered.
TEST(FileSender, ARefusedSignInFailsAtOnceWithItsError) {
    const struct {
        uint16_t result;
        uint32_t error;
    } rows[] = {{8193, 13}, {4100, 12}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.result);
        TempDir dir("qv-send");
        WriteFile(dir.path / "a.bin", Pattern(100, 6));
        TransferHarness h;
        Upload up(h);
        ASSERT_TRUE(up.sender.Init(&h.sessions, &h.allocator));
        ASSERT_EQ(up.sender.Start(FileGuid(), 1, 77, 88, 41, "TCP:127.0.0.1:1", 0,
                                  (dir.path / "a.bin").wstring().c_str(), nullptr, h.notify),
                  S_OK);
        up.control = h.WaitNewSession(0);
        ASSERT_NE(up.control, 0);
        h.Event(up.control, SESSION_EVENT_CREATED);
        ASSERT_TRUE(h.WaitSent(up.control, 0x1400));
        Bytes refusal;
        Put16(refusal, 0x1410);
        Put16(refusal, row.result);
        PutName(refusal, "");
        h.Inject(up.control, refusal);
        ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
        EXPECT_EQ(up.sender.GetErrorCode(), row.error);
        EXPECT_TRUE(h.Sent(up.control, 0x1404).empty());
    }
}

// While a transfer runs, its progress is told on a tick of a second, never
// faster.
TEST(FileSender, ProgressComesAtMostOnceASecond) {
    TempDir dir("qv-send");
    WriteFile(dir.path / "a.bin", Pattern(100, 7));
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "a.bin"));
    ASSERT_NE(up.Accept(1, 40), 0);
    auto ticks = [&] {
        size_t n = 0;
        for (Note const& note : h.Notes()) n += note.code == 4101;
        return n;
    };
    ASSERT_TRUE(h.Pump([&] { return ticks() > 0; }));
    const size_t first = ticks();
    h.Pump([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_LE(ticks() - first, 3u);
}

// A request for sub-file 7 of 10 (window 2) while 0 and 1 are being sent:
// both give way, then 7, 8, 6, 9, 5 go first as places free up, and the
// rest follow from the start of the list.
TEST(FileSender, ARequestedSubFileAndItsNeighboursGoFirst) {
    TempDir dir("qv-send");
    for (int i = 0; i < 10; ++i) WriteFile(dir.path / "pages" / ("p" + std::to_string(i)), Pattern(10, i));
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "pages"));
    std::vector<std::pair<uint16_t, uint32_t>> open;
    open.emplace_back(up.Accept(1, 100), 100);
    open.emplace_back(up.Accept(2, 101), 101);
    up.sender.TransferSubFile(7, 2, 0);
    size_t offers = 2;
    uint32_t nextChannel = 200;
    open.clear();
    while (offers < 12 || !open.empty()) {
        // Fill both places, then finish the older channel.
        while (open.size() < 2 && offers < 12 && h.WaitSent(up.control, 0x1404, offers + 1)) {
            ++offers;
            open.emplace_back(up.Accept(offers, nextChannel), nextChannel);
            ++nextChannel;
        }
        if (open.empty()) break;
        auto [session, channel] = open.front();
        open.erase(open.begin());
        up.Complete(session, channel, up.CountSendOK(session, channel));
    }
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    std::vector<int> order;
    for (Bytes const& b : h.Sent(up.control, 0x1404)) order.push_back(Get16(b, 2));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 7, 8, 6, 9, 5, 0, 1, 2, 3, 4}));
}

TEST(FileSender, WithTheLimitOnlyTheWindowIsServed) {
    TempDir dir("qv-send");
    for (int i = 0; i < 6; ++i) WriteFile(dir.path / "pages" / ("p" + std::to_string(i)), "x");
    TransferHarness h;
    Upload up(h);
    // The request comes before the sign-in's answer.
    ASSERT_TRUE(up.Begin(dir.path / "pages", L"", 0, [&] { up.sender.TransferSubFile(3, 1, 1); }));
    std::vector<int> order;
    for (uint32_t channel = 30; order.size() < 6; ++channel) {
        const size_t n = order.size() + 1;
        if (!h.Pump([&] { return h.Sent(up.control, 0x1404).size() >= n; }, std::chrono::milliseconds(300)))
            break;
        order.push_back(up.Offered(n));
        up.Complete(up.Accept(n, channel), channel);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 4, 2}));
    EXPECT_FALSE(h.Saw(4098));
}

// The document types go up compressed: the offered size is the gzip copy's
// and what the channel sends unpacks (with GNU gzip) to the source.
TEST(FileSender, CompressedSubFilesAreOfferedOnceTheirCopyExists) {
    TempDir dir("qv-send");
    // The compressed copy's work folder goes below this test's own folder, so
    // that the work folders of tests running at the same time are not seen.
    const fs::path tmp = dir.path / "tmp";
    fs::create_directory(tmp);
    struct TmpDirFor {
        explicit TmpDirFor(fs::path const& p) {
            const char* old = std::getenv("TMPDIR");
            if (old) saved = old;
            had = old != nullptr;
            setenv("TMPDIR", p.c_str(), 1);
        }
        ~TmpDirFor() {
            if (had)
                setenv("TMPDIR", saved.c_str(), 1);
            else
                unsetenv("TMPDIR");
        }
        std::string saved;
        bool had = false;
    } tmpDir(tmp);
    const std::string text(200000, 'a');
    WriteFile(dir.path / "minutes.txt", text);
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "minutes.txt", L"", 1));
    const uint16_t channel = up.Accept(1, 40);
    Bytes req = h.Sent(up.control, 0x1404)[0];
    EXPECT_EQ(req[8], 1);
    const uint32_t size = Get32(req, 4);
    EXPECT_LT(size, text.size() / 10);
    up.Complete(channel, 40);
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4098); }));
    const std::string gz = up.DataOf(channel, 40);
    EXPECT_EQ(gz.size(), size);
    WriteFile(dir.path / "sent.gz", gz);
    EXPECT_EQ(std::system(("gzip -dc '" + (dir.path / "sent.gz").string() + "' | cmp -s - '" +
                           (dir.path / "minutes.txt").string() + "'")
                              .c_str()),
              0);
    uint32_t total = 0;
    up.sender.GetProgress(&total, nullptr);
    EXPECT_EQ(total, size) << "the total follows the compressed sizes";
    up.sender.Stop();
    // Nothing of the compressed copy is left behind.
    for (auto const& e : fs::directory_iterator(tmp))
        EXPECT_EQ(e.path().filename().string().rfind("qvf-send-", 0) == 0 && fs::is_empty(e.path()) == false,
                  false);
}

TEST(FileSender, AnEmptyFolderFailsWithError4AndARefusedControlSessionWith12) {
    TempDir dir("qv-send");
    fs::create_directories(dir.path / "nothing");
    {
        TransferHarness h;
        CFileSender s;
        ASSERT_TRUE(s.Init(&h.sessions, &h.allocator));
        ASSERT_EQ(s.Start(FileGuid(), 1, 1, 1, 41, "TCP:127.0.0.1:1", 0,
                          (dir.path / "nothing").wstring().c_str(), nullptr, h.notify),
                  S_OK);
        ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
        EXPECT_EQ(s.GetErrorCode(), 4u);
        s.Stop();
    }
    TransferHarness h;
    h.sessions.FailCreate(true);
    WriteFile(dir.path / "f", "x");
    CFileSender s;
    ASSERT_TRUE(s.Init(&h.sessions, &h.allocator));
    ASSERT_EQ(s.Start(FileGuid(), 1, 1, 1, 41, "TCP:127.0.0.1:1", 0, (dir.path / "f").wstring().c_str(),
                      nullptr, h.notify),
              S_OK);
    ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
    EXPECT_EQ(s.GetErrorCode(), 12u);
    // It never ticks.
    h.Pump([] { return false; }, std::chrono::milliseconds(1300));
    EXPECT_EQ(h.Notes().size(), 1u);
    s.Stop();
}

// Stop says goodbye and closes every session; nothing of the transfer is
// heard afterwards, and a session that belongs to nothing is closed.
TEST(FileSender, StopSaysByeAndIsSilentAfterwards) {
    TempDir dir("qv-send");
    WriteFile(dir.path / "a.bin", Pattern(200000, 4));
    TransferHarness h;
    Upload up(h);
    ASSERT_TRUE(up.Begin(dir.path / "a.bin"));
    const uint16_t channel = up.Accept(1, 50);
    h.sessions.AddSession(999, h.sessions.Created()[0].notify);
    h.Event(999, SESSION_EVENT_RECONNECTED);
    ASSERT_TRUE(h.Pump([&] { return !h.sessions.IsOpen(999); }));
    const size_t notes = h.Notes().size();
    up.sender.Stop();
    EXPECT_EQ(h.Sent(up.control, 0x1402).size(), 1u);
    EXPECT_FALSE(h.sessions.IsOpen(up.control));
    EXPECT_FALSE(h.sessions.IsOpen(channel));
    h.Event(up.control, SESSION_EVENT_CLOSED);
    h.Pump([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(h.Notes().size(), notes);
}

// The wire carries 32-bit sizes: a file, or a folder's total, of 4 GiB or
// more is refused before anything is offered, never announced short.
TEST(FileSender, FilesOfFourGigabytesOrMoreAreRefusedWhole) {
    TempDir dir("qv-send");
    const fs::path big = dir.path / "big" / "huge.bin";
    WriteFile(big, "");
    fs::resize_file(big, (uint64_t{4} << 30) + 1);  // sparse: no disk is used
    WriteFile(dir.path / "pair" / "a.bin", "");
    WriteFile(dir.path / "pair" / "b.bin", "");
    fs::resize_file(dir.path / "pair" / "a.bin", uint64_t{5} << 29);
    fs::resize_file(dir.path / "pair" / "b.bin", uint64_t{5} << 29);
    for (fs::path const& path : {big, dir.path / "pair"}) {
        SCOPED_TRACE(path);
        TransferHarness h;
        CFileSender s;
        ASSERT_TRUE(s.Init(&h.sessions, &h.allocator));
        ASSERT_EQ(
            s.Start(FileGuid(), 1, 1, 1, 41, "TCP:127.0.0.1:1", 0, path.wstring().c_str(), nullptr, h.notify),
            S_OK);
        ASSERT_TRUE(h.Pump([&] { return h.Saw(4097); }));
        EXPECT_EQ(s.GetErrorCode(), 12u);
        const uint16_t control = h.sessions.Created().at(0).id;
        h.Event(control, SESSION_EVENT_CREATED);
        h.Pump([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(h.Sent(control, 0x1400).empty()) << "nothing is announced";
        s.Stop();
    }
}

}  // namespace
