#include "FileMP/FileTaskThread.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FileMP/testing/TransferTestSupport.h"
#include "framecore/zarivuve/testing/DebianPython.h"
#include "tests/support/ThreadState.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qvtest::TempDir;

namespace {

std::string ReadAll(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(fs::path const& p, std::string const& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Bytes 0 to 999 are
// text, 1000 to 1999 noise, and so on in turn; a size of 1000 or less is therefore pure text.
std::string Random(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // Half text, half noise: something to compress and something not.
    for (size_t i = 0; i < n; ++i) s[i] = (i / 1000) % 2 ? static_cast<char>(gen()) : "abcdefgh "[gen() % 9];
    return s;
}

// std::system returns a wait status and not the plain exit code, so the tests compare it with 0
// and nothing else.
int Shell(std::string const& command) {
    return std::system(command.c_str());
}

// Runs tasks by noting their ids; the first one can be held until released.
class NotingThread : public CFileTaskThread {
public:
    // The worker calls the overridden ExcuteTask and uses the members below. They are destroyed
    // before the base class destructor runs, so the thread has to be stopped here.
    ~NotingThread() override { Stop(); }
    bool ExcuteTask(FileTask& task) override {
        {
            std::unique_lock<std::mutex> lock(m);
            order.push_back(task.dwID);
            running = true;
            cv.notify_all();
            // Waiting gives up the mutex, which lets WaitRunning and Release get in while the task
            // is held. The 5 second limit ends a held task even if a failing test never releases
            // it.
            cv.wait_for(lock, 5s, [&] { return !hold; });
            running = false;
        }
        // A source named "fail" makes the task fail, which the tests see as a 1 in the middle of
        // the report.
        return task.strSource != L"fail";
    }
    // Once this returns in time, the worker has already picked its task, so later priority changes
    // cannot alter which one runs first.
    void WaitRunning() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, 5s, [&] { return running; });
    }
    // The flag stays down afterwards, so the tasks that follow run straight through.
    void Release() {
        std::lock_guard<std::mutex> lock(m);
        hold = false;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> order;
    // Tests raise this before Start, while no worker exists to read it, and so without the mutex.
    bool hold = false;
    bool running = false;
};

struct Queue {
    ZARIVUVE::WElementAllocator<CMsgMpNode> pool{10};
    ZARIVUVE::WMsgQueue<CMsgMpNode> queue{1000};
    // The next report, as "message:wParam:lParam".
    std::string Next(uint32_t ms = 5000) {
        CMsgMpNode* n = queue.PopMsg(ms, nullptr);
        if (!n) return "none";
        std::string s =
            std::to_string(n->message) + ":" + std::to_string(n->wParam) + ":" + std::to_string(n->lParam);
        // The text is built first because the node's fields may not be read once the pool has it
        // back.
        pool.Free(n);
        return s;
    }
};

TEST(FileTaskThread, EqualPrioritiesRunInTheOrderAddedAndARaisedTaskRunsNext) {
    NotingThread t;
    Queue q;
    t.SetQueue(&q.pool, &q.queue, nullptr);
    t.hold = true;
    t.AddTask(0, L"a", L"x", -1);
    t.AddTask(1, L"b", L"x", -1);
    t.AddTask(2, L"c", L"x", -1);
    ASSERT_TRUE(t.Start(WBASE_NOTIFY{}));
    t.WaitRunning();
    // Task 0 runs and still counts.
    EXPECT_EQ(t.GetTaskCount(), 3u);
    // Task 2 jumps ahead of task 1 but cannot displace task 0, which is already running: the order
    // becomes 0, 2, 1. Setting the same priority again still succeeds, while the unknown id 7 is
    // refused.
    EXPECT_TRUE(t.SetTaskPriority(2, 100));
    EXPECT_TRUE(t.SetTaskPriority(2, 100));
    EXPECT_FALSE(t.SetTaskPriority(7, 1));
    t.Release();
    EXPECT_EQ(q.Next(), "203:0:0");
    EXPECT_EQ(q.Next(), "203:0:2");
    EXPECT_EQ(q.Next(), "203:0:1");
    EXPECT_EQ(t.order, (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(t.GetTaskCount(), 0u);
}

TEST(FileTaskThread, AddingAnIdAgainReplacesTheTaskAndFailuresAreReported) {
    NotingThread t;
    Queue q;
    t.SetQueue(&q.pool, &q.queue, nullptr);
    t.AddTask(4, L"ok", L"x", 5);
    t.AddTask(5, L"ok", L"x", 1);
    // The new entry takes over the priority as well as the paths. Task 4 drops from 5 to 0, so
    // task 5 with priority 1 runs first; had the old 5 been kept, task 4 would lead.
    t.AddTask(4, L"fail", L"x", 0);
    EXPECT_EQ(t.GetTaskCount(), 2u);
    ASSERT_TRUE(t.Start(WBASE_NOTIFY{}));
    EXPECT_EQ(q.Next(), "203:0:5");
    EXPECT_EQ(q.Next(), "203:1:4");
    // A further report here would mean that the replaced entry had run too.
    EXPECT_EQ(q.Next(300), "none");
}

TEST(FileTaskThread, ARunningTaskMovedByPriorityIsRemovedWhenItEnds) {
    NotingThread t;
    Queue q;
    t.SetQueue(&q.pool, &q.queue, nullptr);
    t.hold = true;
    // Task 1 starts first, with 10 against 5. Lowering it to 0 while it runs puts it below task 2.
    t.AddTask(1, L"a", L"x", 10);
    t.AddTask(2, L"b", L"x", 5);
    ASSERT_TRUE(t.Start(WBASE_NOTIFY{}));
    t.WaitRunning();
    // The running task goes behind task 2 in the list...
    EXPECT_TRUE(t.SetTaskPriority(1, 0));
    t.Release();
    // ...and is still removed by its id once it ends: it does not run twice.
    EXPECT_EQ(q.Next(), "203:0:1");
    EXPECT_EQ(q.Next(), "203:0:2");
    EXPECT_EQ(q.Next(300), "none");
    EXPECT_EQ(t.order, (std::vector<uint32_t>{1, 2}));
}

TEST(FileTaskThread, StoppingDropsQueuedTasksWithoutReports) {
    NotingThread t;
    Queue q;
    t.SetQueue(&q.pool, &q.queue, nullptr);
    t.hold = true;
    t.AddTask(1, L"a", L"x", 0);
    t.AddTask(2, L"b", L"x", 0);
    ASSERT_TRUE(t.Start(WBASE_NOTIFY{}));
    t.WaitRunning();
    // Released while Stop already waits.
    const std::atomic<pid_t> stopper{gettid()};
    // The helper waits until the test thread sleeps inside Stop. Releasing earlier could let task
    // 1 end normally and task 2 start before the stop was requested.
    std::thread release([&] {
        EXPECT_TRUE(qvtest::Asleep(stopper));
        t.Release();
    });
    t.Stop();
    release.join();
    EXPECT_EQ(t.GetTaskCount(), 0u);
    // Task 1 did run to its end, yet it gives no report either, because the stop came first.
    EXPECT_EQ(q.Next(100), "none");
}

std::wstring W(fs::path const& p) {
    return p.wstring();
}

// The compressed copy is a complete gzip stream: GNU gzip (its own inflate)
// accepts it and Python's gzip module unpacks exactly the source.
TEST(FileCompression, CompressedCopiesAreGzipStreamsThatOtherReadersUnpack) {
    TempDir dir;
    std::atomic<int8_t> stop{0};
    // The sizes cover an empty file, a single byte, both sides of 32 KiB and a longer input.
    for (size_t size : {size_t{0}, size_t{1}, size_t{32768}, size_t{32769}, size_t{200000}}) {
        SCOPED_TRACE(size);
        const fs::path src = dir.path / ("src-" + std::to_string(size));
        // Nothing in the test creates "sub", so EncryptFile has to make the target's directory
        // itself.
        const fs::path gz = dir.path / "sub" / ("out-" + std::to_string(size) + ".gz");
        const std::string bytes = Random(size, static_cast<unsigned>(size));
        WriteAll(src, bytes);
        // The result is the number of source bytes, not the packed size. Zero is thus a success
        // for the empty file, and failure is -1.
        EXPECT_EQ(CFileEncryptThread::EncryptFile(W(src).c_str(), W(gz).c_str(), 1, stop),
                  static_cast<int64_t>(size));
        EXPECT_EQ(Shell("gzip -t '" + gz.string() + "'"), 0);
        const fs::path back = dir.path / "back";
        ASSERT_EQ(Shell(std::string(qvtest::kDebianPython) +
                        " -c \"import gzip,sys; "
                        "open(sys.argv[2],'wb').write(gzip.open(sys.argv[1]).read())\" '" +
                        gz.string() + "' '" + back.string() + "'"),
                  0);
        EXPECT_TRUE(ReadAll(back) == bytes);
        // Level 1: the stream's header says "fastest" (XFL 4).
        const std::string head = ReadAll(gz).substr(0, 10);
        // XFL is byte 8 counted from zero, after two magic bytes, the method, the flags and a
        // four-byte time.
        EXPECT_EQ(static_cast<unsigned char>(head[8]), 4);
    }
}

TEST(FileCompression, FailuresAreFailures) {
    TempDir dir;
    std::atomic<int8_t> stop{0};
    const fs::path src = dir.path / "src";
    WriteAll(src, Random(100000, 1));
    // A missing source, a target that cannot be written, a stop request.
    EXPECT_EQ(CFileEncryptThread::EncryptFile(W(dir.path / "missing").c_str(), W(dir.path / "a.gz").c_str(),
                                              1, stop),
              -1);
    EXPECT_EQ(CFileEncryptThread::EncryptFile(W(src).c_str(), L"/proc/qv-no/x.gz", 1, stop), -1);
    stop = 1;
    EXPECT_EQ(CFileEncryptThread::EncryptFile(W(src).c_str(), W(dir.path / "b.gz").c_str(), 1, stop), -1);
    EXPECT_FALSE(fs::exists(dir.path / "b.gz"));
    // A full disk: /dev/full takes nothing (reached through a link, which
    // is all that goes when the failed copy is removed).
    stop = 0;
    // The stop flag has been cleared first; otherwise the call would fail for that reason and not
    // for the full device.
    fs::create_symlink("/dev/full", dir.path / "full");
    EXPECT_EQ(CFileEncryptThread::EncryptFile(W(src).c_str(), W(dir.path / "full").c_str(), 1, stop), -1);
}

TEST(FileDecompression, UnpacksWhatGzipMadeAndCopiesAPlainFile) {
    TempDir dir;
    std::atomic<int8_t> stop{0};
    const std::string bytes = Random(150000, 7);
    WriteAll(dir.path / "doc", bytes);
    ASSERT_EQ(Shell("gzip -1 -k -c '" + (dir.path / "doc").string() + "' > '" +
                    (dir.path / "doc.gz").string() + "'"),
              0);
    EXPECT_EQ(
        CFileDecryptThread::DecryptFile(W(dir.path / "doc.gz").c_str(), W(dir.path / "out").c_str(), 1, stop),
        150000);
    EXPECT_TRUE(ReadAll(dir.path / "out") == bytes);
    // Transparent: a file that is no gzip stream is copied.
    EXPECT_EQ(
        CFileDecryptThread::DecryptFile(W(dir.path / "doc").c_str(), W(dir.path / "copy").c_str(), 1, stop),
        150000);
    EXPECT_TRUE(ReadAll(dir.path / "copy") == bytes);
    // An empty file compressed is an empty file again.
    WriteAll(dir.path / "empty", "");
    ASSERT_EQ(Shell("gzip -1 -k '" + (dir.path / "empty").string() + "'"), 0);
    EXPECT_EQ(
        CFileDecryptThread::DecryptFile(W(dir.path / "empty.gz").c_str(), W(dir.path / "e").c_str(), 1, stop),
        0);
    // A result of 0 alone would not show that the empty target was created.
    EXPECT_TRUE(fs::exists(dir.path / "e"));
}

// A stream cut short, or one that unpacks to more than its trailer says,
// fails, and the file already at the target is left as it was.
TEST(FileDecompression, TruncatedOrOversizedStreamsFailAndLeaveTheTarget) {
    TempDir dir;
    std::atomic<int8_t> stop{0};
    WriteAll(dir.path / "doc", Random(300000, 9));
    ASSERT_EQ(Shell("gzip -1 -k '" + (dir.path / "doc").string() + "'"), 0);
    const std::string gz = ReadAll(dir.path / "doc.gz");
    WriteAll(dir.path / "cut.gz", gz.substr(0, gz.size() / 2));
    std::string lying = gz;
    // The trailer claims 1,000 bytes.
    lying[lying.size() - 4] = static_cast<char>(0xe8);
    // The length is stored low byte first: 0xe8 is 232 and 3 * 256 is 768, together 1000, against
    // 300000 real bytes.
    lying[lying.size() - 3] = 3;
    lying[lying.size() - 2] = 0;
    lying[lying.size() - 1] = 0;
    WriteAll(dir.path / "lying.gz", lying);
    for (char const* name : {"cut.gz", "lying.gz"}) {
        SCOPED_TRACE(name);
        // The target is written afresh for each case, so damage done by the first cannot hide in
        // the second.
        WriteAll(dir.path / "target", "keep me");
        EXPECT_EQ(CFileDecryptThread::DecryptFile(W(dir.path / name).c_str(), W(dir.path / "target").c_str(),
                                                  1, stop),
                  -1);
        EXPECT_EQ(ReadAll(dir.path / "target"), "keep me");
    }
    // Nothing is left beside the target.
    size_t files = 0;
    // Searching from position 0 can match only at the start of the name, which makes this a prefix
    // test; each match adds 1.
    for (auto const& e : fs::directory_iterator(dir.path))
        files += e.path().filename().string().rfind(".qvpart", 0) == 0;
    EXPECT_EQ(files, 0u);
}

TEST(FileDecompression, TheTaskThreadReportsThroughTheQueue) {
    TempDir dir;
    WriteAll(dir.path / "doc", Random(5000, 3));
    ASSERT_EQ(Shell("gzip -1 -k '" + (dir.path / "doc").string() + "'"), 0);
    Queue q;
    CFileDecryptThread t;
    t.SetQueue(&q.pool, &q.queue, nullptr);
    t.AddTask(3, W(dir.path / "doc.gz").c_str(), W(dir.path / "out").c_str(), -1);
    t.AddTask(4, W(dir.path / "missing.gz").c_str(), W(dir.path / "out2").c_str(), -1);
    ASSERT_TRUE(t.Start(WBASE_NOTIFY{}));
    EXPECT_EQ(q.Next(), "203:0:3");
    EXPECT_EQ(q.Next(), "203:1:4");
    // The output is read after the report for task 3 has arrived, when the unpacked file is
    // complete.
    EXPECT_EQ(ReadAll(dir.path / "out"), ReadAll(dir.path / "doc"));
}

}  // namespace
