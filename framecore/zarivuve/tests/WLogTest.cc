/*
 * Checks the exact bytes WLog writes, the names and folders of its files, and when it changes from
 * one file to the next. The fixture replaces the logger's clock with g_now and sets the time zone
 * to UTC, so stamps and file names are known in advance. Tests move g_now between messages to
 * cause a new stamp line, a new day or a new file name. Most read the result back from a temporary
 * folder that TearDown removes.
 */
#include "framecore/zarivuve/WLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framecore/zarivuve/WFile.h"

using ZARIVUVE::WLog;

namespace {

// Atomic because the logger reads the clock on whichever thread prints, as the test with many
// threads does.
std::atomic<time_t> g_now{0};
time_t FakeNow() {
    return g_now.load();
}

std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::wstring Wide(std::string const& s) {
    // Widens byte by byte, which is right only for ASCII text such as the temporary path.
    return std::wstring(s.begin(), s.end());
}

// Runs every logger in UTC on a clock the test sets, in a folder of its own.
class WLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/wlogtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        const char* tz = getenv("TZ");
        m_hadTz = tz != nullptr;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        if (tz) m_oldTz = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; the same call in TearDown puts the restored zone into
        // effect.
        tzset();
        ZARIVUVE::SetLogTimeSource(&FakeNow);
        // Tue Nov 14 22:13:20 2023 UTC
        g_now = 1700000000;
    }
    void TearDown() override {
        ZARIVUVE::SetLogTimeSource(nullptr);
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ZARIVUVE::WRemoveDirectoryEx(m_dir.c_str());
    }

    std::string m_dir;
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_F(WLogTest, WritesStampLinesAndCrLfByteExact) {
    {
        // The inner scope destroys the logger, so its file is closed before it is read back.
        WLog log(2, 2, "Network", 0, Wide(m_dir).c_str());
        log.Print("a=%d\n", 1);
        log.Print("no end");  // the next message follows on the same line
        log.Print("%s\n", "tail");
        g_now = 1700000001;
        // The level 3 is above the logger's 2. The stamp for second 21 therefore appears only with
        // the next message that is kept.
        log.Print2(3, "too detailed\n");  // nothing, not even a stamp line
        log.Print2(2, "kept\n");
        g_now = 1700000002;
        log.Print("mid\nline");  // only a final LF becomes CR LF
    }
    const std::string path = m_dir + "/log/2023-11-14/Network-22-13-20.log";
    EXPECT_EQ(ReadFile(path),
              "Tue Nov 14 22:13:20 2023\r\n"
              "a=1\r\n"
              "no endtail\r\n"
              "Tue Nov 14 22:13:21 2023\r\n"
              "kept\r\n"
              "Tue Nov 14 22:13:22 2023\r\n"
              "mid\nline");
}

TEST_F(WLogTest, StampLinePadsSingleDigitDays) {
    // The day is padded with a space to two columns in the stamp, while the folder name pads it
    // with a zero: 2023-11-05.
    g_now = 1699185600;  // Sun Nov  5 12:00:00 2023 UTC
    {
        WLog log(2, 2, "AVQuality", 0, Wide(m_dir).c_str());
        log.Print("x\n");
    }
    EXPECT_EQ(ReadFile(m_dir + "/log/2023-11-05/AVQuality-12-00-00.log"),
              "Sun Nov  5 12:00:00 2023\r\nx\r\n");
}

TEST_F(WLogTest, FirstMessageAfterMidnightOpensTheNewDaysFolder) {
    g_now = 1700006399;  // 23:59:59
    WLog log(2, 2, "Network", 0, Wide(m_dir).c_str());
    log.Print("late\n");
    g_now = 1700006400;  // 00:00:00 the next day
    log.Print("early\n");
    // Read while the logger is still alive, so the text must reach the file without waiting for a
    // close.
    EXPECT_EQ(ReadFile(m_dir + "/log/2023-11-14/Network-23-59-59.log"),
              "Tue Nov 14 23:59:59 2023\r\nlate\r\n");
    EXPECT_EQ(ReadFile(m_dir + "/log/2023-11-15/Network-00-00-00.log"),
              "Wed Nov 15 00:00:00 2023\r\nearly\r\n");
    EXPECT_EQ(log.GetFilePath(), m_dir + "/log/2023-11-15/Network-00-00-00.log");
}

TEST_F(WLogTest, RollsOverOnceTheFileHoldsTheLimit) {
    WLog log(2, 2, "Network", 0, Wide(m_dir).c_str());
    // The size is checked after a write, so a message is not split: 26 + 12 = 38 passes 30 and the
    // file change waits for the next message. The count then starts from zero even when the same
    // name is reopened, which is why "same file" counts as 11 bytes only.
    log.SetLogFileMaxSize(30);
    log.Print("0123456789\n");           // 26 + 12 bytes: over the limit after this message
    log.Print("same file\n");            // rolls over within the same second: 11 bytes
    log.Print("0123456789abcdefghi\n");  // 11 + 21: over the limit again
    g_now = 1700000001;
    log.Print("abc\n");  // the stamp line rolls over into this second's file
    const std::string day = m_dir + "/log/2023-11-14/";
    // Reopened within the same second: the file of that second's name again.
    EXPECT_EQ(ReadFile(day + "Network-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\n0123456789\r\nsame file\r\n0123456789abcdefghi\r\n");
    EXPECT_EQ(ReadFile(day + "Network-22-13-21.log"), "Tue Nov 14 22:13:21 2023\r\nabc\r\n");
}

TEST_F(WLogTest, FixedPathKeepsOnePreviousGeneration) {
    const std::string path = m_dir + "/fixed.log";
    // The temporary stream is closed at the end of this statement, so "first" is on disk before
    // the logger opens the path.
    std::ofstream(path) << "first";
    {
        // A full path with a null folder selects the fixed file. Opening it moves the existing
        // content to .bak, and the second logger below replaces that backup, so "first" is gone by
        // then.
        WLog log(2, 2, path.c_str(), 0, nullptr);
        log.Print("second\n");
    }
    EXPECT_EQ(ReadFile(path + ".bak"), "first");
    {
        WLog log(2, 2, path.c_str(), 0, nullptr);
        log.Print("third\n");
        g_now = 1700006400;  // a fixed file does not follow the day
        log.Print("next day\n");
    }
    EXPECT_EQ(ReadFile(path + ".bak"), "Tue Nov 14 22:13:20 2023\r\nsecond\r\n");
    EXPECT_EQ(ReadFile(path),
              "Tue Nov 14 22:13:20 2023\r\nthird\r\nWed Nov 15 00:00:00 2023\r\nnext day\r\n");
    EXPECT_FALSE(Exists(m_dir + "/log"));
}

TEST_F(WLogTest, CutsLongMessagesAndHonoursModes) {
    WLog log(2, 2, "Network", 0, Wide(m_dir).c_str());
    // 2001 characters are cut to kMaxMessage. As the LF is lost, the next stamp follows the last x
    // directly on the same line.
    log.Print("%s\n", std::string(2000, 'x').c_str());  // the cut also drops the LF
    log.SetMode(0);                                     // closes the file
    log.Print("while off\n");
    EXPECT_EQ(log.GetFilePath(), "");
    log.SetMode(2);
    // Turning the mode back on does not open a file by itself here; the name is set again, and
    // since the clock has not moved the path is the same and the text is appended.
    log.SetFile("Network");  // reopens the same file of this second
    g_now = 1700000001;
    log.Print("back\n");
    EXPECT_EQ(ReadFile(m_dir + "/log/2023-11-14/Network-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\n" + std::string(WLog::kMaxMessage, 'x') +
                  "Tue Nov 14 22:13:21 2023\r\nback\r\n");
}

TEST_F(WLogTest, ConsoleEchoWritesEveryPieceUnchanged) {
    // Capturing starts before the logger exists, so the stamp line is caught as well.
    testing::internal::CaptureStdout();
    {
        WLog log(4, 2, "Network", 0, Wide(m_dir).c_str());  // console only
        log.Print("echo %d\n", 7);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tue Nov 14 22:13:20 2023\r\necho 7\r\n");
    EXPECT_FALSE(Exists(m_dir + "/log"));
}

TEST_F(WLogTest, RefusesNamesThatWouldBeCut) {
    // The name of 300 characters is refused as a whole instead of being shortened, so no file is
    // open and the path stays empty.
    WLog log(2, 2, std::string(300, 'n').c_str(), 0, Wide(m_dir).c_str());
    log.Print("dropped\n");
    EXPECT_EQ(log.GetFilePath(), "");
}

TEST_F(WLogTest, MessagesFromManyThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    {
        WLog log(2, 2, "Network", 0, Wide(m_dir).c_str());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                // One digit for the thread and three for the line give every message the same
                // length, so a mixed or torn line shows up by its size.
                for (int i = 0; i < kLines; ++i) log.Print("thread %d line %03d of many\n", t, i);
            });
        for (auto& th : threads) th.join();
    }
    std::istringstream in(ReadFile(m_dir + "/log/2023-11-14/Network-22-13-20.log"));
    std::string line;
    // The clock stands still during this test, so one stamp line is expected and all the others
    // are messages.
    std::getline(in, line);
    EXPECT_EQ(line, "Tue Nov 14 22:13:20 2023\r");
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.size(), std::string("thread 0 line 000 of many\r").size()) << line;
        seen.insert(line);
    }
    // Each of the 4 * 200 = 800 texts is different, so a lost message leaves the set too small.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
