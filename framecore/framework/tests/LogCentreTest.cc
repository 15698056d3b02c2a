/*
 * Checks the log centre's files byte for byte: names, time stamps, line ends, rollover, echo and
 * the sharing of loggers. The fixture gives each test its own folder and log centre, sets the time
 * zone to UTC and replaces the log clock with one that the test moves by hand, so that file names
 * and stamps can be written out in full. Tests open loggers through the fixture, print, advance
 * the clock and read the files back. TearDown releases the process-wide frame logger first and
 * then restores the clock and the time zone.
 */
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

#include "framecore/framework/FrameLog.h"
#include "framecore/framework/tests/LogTestFactory.h"
#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WLogFile.h"

namespace {

// The clock that the log centre reads. It is atomic because loggers may ask for the time from
// several threads.
std::atomic<time_t> g_now{0};
time_t FakeNow() {
    return g_now.load();
}

// Binary mode keeps CR LF as written. A file that does not exist reads as empty text, so a wrong
// name shows up as a failed comparison.
std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns each byte into one wide character, which is right for the ASCII paths used here.
std::wstring Wide(std::string const& s) {
    return std::wstring(s.begin(), s.end());
}

// The log centre in a folder of its own, in UTC, on a clock the test sets.
class LogCentreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/logcentretestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        const char* tz = getenv("TZ");
        m_hadTz = tz != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (tz) m_oldTz = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new zone before any stamp is formatted.
        tzset();
        ZARIVUVE::SetLogTimeSource(&FakeNow);
        g_now = 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
        m_factory.m_Log.SetLogPath(Wide(m_dir).c_str());
    }
    void TearDown() override {
        FWReleaseLogger();
        ZARIVUVE::SetLogTimeSource(nullptr);
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ZARIVUVE::WRemoveDirectoryEx(m_dir.c_str());
    }

    // By default the level is 3, which drops messages with a higher number, and the mode is 2, the
    // file. Mode 4 is the console echo, and 6 is both.
    IWLog* Open(wchar_t const* name, int level = 3, int mode = 2) {
        IWLog* log = nullptr;
        EXPECT_EQ(FWInitExLogger(&m_factory, name, level, mode, &log), S_OK);
        return log;
    }
    std::string Day(char const* day = "2023-11-14") { return m_dir + "/log/" + day + "/"; }

    std::string m_dir;
    std::string m_oldTz;
    bool m_hadTz = false;
    LogTestFactory m_factory;
};

TEST_F(LogCentreTest, WritesNamePrefixStampLinesAndCrLfByteExact) {
    IWLog* log = Open(L"QVNet");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->PrintA(3, "Session %d created.\n", 7), S_OK);
    // Has no level to check and adds no line end, so the line stays open for the next message.
    EXPECT_EQ(log->RealPrintA("no end"), S_OK);  // the next prefix follows on the same line
    EXPECT_EQ(log->PrintA(2, "x\n"), S_OK);
    g_now = 1700000001;
    EXPECT_EQ(log->PrintA(4, "too detailed\n"), E_FAIL);  // not even a stamp line
    EXPECT_EQ(log->PrintA(3, nullptr), E_POINTER);
    // The level is tested before the pointer: level 9 is filtered out, so the null text is not
    // noticed.
    EXPECT_EQ(log->PrintA(9, nullptr), E_FAIL);
    EXPECT_EQ(log->RealPrintA(nullptr), E_POINTER);
    EXPECT_EQ(log->PrintW(3, L"wide %ls %d\n", L"text", 5), S_OK);
    g_now = 1700000002;
    // Only an LF at the end of a message becomes CR LF; the one inside stays as it is.
    EXPECT_EQ(log->RealPrintW(L"%s", "mid\nline"), S_OK);
    // A stamp line is written when the second has changed since the last one. The message refused
    // at 22:13:21 wrote none, so that stamp comes with the wide message.
    EXPECT_EQ(ReadFile(Day() + "QVNet-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\n"
              "QVNet  :  Session 7 created.\r\n"
              "QVNet  :  no endQVNet  :  x\r\n"
              "Tue Nov 14 22:13:21 2023\r\n"
              "QVNet  :  wide text 5\r\n"
              "Tue Nov 14 22:13:22 2023\r\n"
              "QVNet  :  mid\nline");
    log->Release();
}

TEST_F(LogCentreTest, AllocSharesOneLoggerPerExactName) {
    const uint32_t references = m_factory.References();
    IWLog* a = Open(L"QVNet", 3, 2);
    IWLog* b = Open(L"QVNet", 5, 4);  // level and mode of the first stay
    IWLog* c = Open(L"qvnet", 1, 2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(b->GetLevel(), 3);
    EXPECT_EQ(b->GetMode(), 2);
    EXPECT_STREQ(c->GetName(), L"qvnet");
    // The allocator interface taken by FWInitExLogger is released again.
    EXPECT_EQ(m_factory.References(), references);

    IWLog* none = nullptr;
    EXPECT_EQ(m_factory.m_Log.Alloc(nullptr, 3, 2, &none), E_POINTER);
    // The call fails for want of an output, yet the logger exists afterwards: the next Open asks
    // for level 1 and finds the 7 given here.
    EXPECT_EQ(m_factory.m_Log.Alloc(L"made anyway", 7, 2, nullptr), E_POINTER);
    IWLog* kept = Open(L"made anyway", 1, 2);
    EXPECT_EQ(kept->GetLevel(), 7);

    // A logger answers IID_IUnknown only, and Release never destroys it.
    void* p = nullptr;
    EXPECT_EQ(a->QueryInterface(IID_IWLog, &p), E_NOINTERFACE);
    EXPECT_EQ(a->QueryInterface(IID_IUnknown, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
    // More releases than there were references. The centre owns its loggers, so the same pointer
    // comes back and still writes.
    for (int i = 0; i < 5; ++i) a->Release();
    EXPECT_EQ(Open(L"QVNet"), a);
    EXPECT_EQ(a->PrintA(3, "still here\n"), S_OK);
    EXPECT_NE(ReadFile(Day() + "QVNet-22-13-20.log").find("QVNet  :  still here\r\n"), std::string::npos);

    EXPECT_EQ(FWInitExLogger(nullptr, L"x", 3, 2, &none), E_FAIL);
    EXPECT_EQ(FWInitExLogger(&m_factory, nullptr, 3, 2, &none), E_FAIL);
    EXPECT_EQ(FWReleaseExLogger(nullptr), S_OK);
}

TEST_F(LogCentreTest, TheFirstFrameLoggerNamesItForTheProcess) {
    // The frame logger is global to the process; one left over from an earlier test would keep its
    // name and spoil this one.
    ASSERT_EQ(g_pFrameLog, nullptr);
    EXPECT_EQ(FWInitLogger(&m_factory, L"FrameCore", 2, 2), S_OK);
    IWLog* frame = g_pFrameLog;
    ASSERT_NE(frame, nullptr);
    // Succeeds without replacing the logger, so the first name, FrameCore, stays.
    EXPECT_EQ(FWInitLogger(&m_factory, L"filemanager", 3, 2), S_OK);
    EXPECT_EQ(g_pFrameLog, frame);
    EXPECT_STREQ(g_pFrameLog->GetName(), L"FrameCore");
    g_pFrameLog->PrintA(2, "InitFrameWork::Framework init success.\n");
    EXPECT_EQ(ReadFile(Day() + "FrameCore-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\nFrameCore  :  InitFrameWork::Framework init success.\r\n");
    EXPECT_EQ(FWReleaseLogger(), S_OK);
    EXPECT_EQ(g_pFrameLog, nullptr);
    EXPECT_EQ(FWReleaseLogger(), S_OK);
}

TEST_F(LogCentreTest, RollsOverAtTheSizeLimitAndAtMidnight) {
    m_factory.m_Log.SetLogFileMaxSize(40);
    IWLog* log = Open(L"QVNet");
    // That makes 48 bytes against a limit of 40. The message is still written whole: the size
    // takes effect on the next message, which opens a new file.
    log->PrintA(3, "0123456789\n");  // 26 + 10 + 12 bytes: over the limit
    g_now = 1700000001;
    log->PrintA(3, "next\n");  // its stamp line goes to a new file
    EXPECT_EQ(ReadFile(Day() + "QVNet-22-13-20.log"), "Tue Nov 14 22:13:20 2023\r\nQVNet  :  0123456789\r\n");
    EXPECT_EQ(ReadFile(Day() + "QVNet-22-13-21.log"), "Tue Nov 14 22:13:21 2023\r\nQVNet  :  next\r\n");

    // Raises the limit again, so the next change of file can come only from the date.
    m_factory.m_Log.SetLogFileMaxSize(ZARIVUVE::kLogFileMaxSize);
    g_now = 1700006399;  // 23:59:59
    log->PrintA(3, "late\n");
    g_now = 1700006400;  // 00:00:00 the next day
    log->PrintA(3, "early\n");
    EXPECT_EQ(ReadFile(Day("2023-11-15") + "QVNet-00-00-00.log"),
              "Wed Nov 15 00:00:00 2023\r\nQVNet  :  early\r\n");
    // A file keeps the name of the second it was opened in, so the message from 23:59:59 is still
    // in the 22:13:21 file.
    EXPECT_EQ(ReadFile(Day() + "QVNet-22-13-21.log"),
              "Tue Nov 14 22:13:21 2023\r\nQVNet  :  next\r\nTue Nov 14 23:59:59 2023\r\nQVNet  :  late\r\n");
    log->Release();
}

TEST_F(LogCentreTest, AFileThatCannotBeOpenedIsReportedAndLoggingGoesOn) {
    ASSERT_EQ(FWInitLogger(&m_factory, L"FrameCore", 2, 2), S_OK);
    // A second centre whose log path is a plain file.
    const std::string blocked = m_dir + "/blocked";
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // logger tries to make a folder of that name.
    std::ofstream(blocked) << "not a folder";
    LogTestFactory other;
    other.m_Log.SetLogPath(Wide(blocked).c_str());
    IWLog* log = nullptr;
    ASSERT_EQ(FWInitExLogger(&other, L"fileMP", 3, 6, &log), S_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(log->PrintA(3, "echoed\n"), S_OK);  // console echo goes on
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tue Nov 14 22:13:20 2023\r\nfileMP  :  echoed\r\n");
    // The failure is reported through the frame logger, which belongs to the fixture's centre and
    // so can still write.
    EXPECT_EQ(ReadFile(Day() + "FrameCore-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\nFrameCore  :  Failed to fopen " + blocked +
                  "/log/2023-11-14/fileMP-22-13-20.log.\r\n");
    FWReleaseLogger();
}

TEST_F(LogCentreTest, ModeSwitchesTheFileAndTheEcho) {
    IWLog* log = Open(L"AVDevice", 3, 2);
    log->PrintA(3, "one\n");
    log->SetMode(0);
    log->PrintA(3, "lost\n");
    // GetMode goes on giving the mode from the logger's creation; SetMode changes what is written
    // but not this value.
    EXPECT_EQ(log->GetMode(), 2);
    log->SetMode(2);
    log->PrintA(3, "two\n");
    testing::internal::CaptureStdout();
    log->SetMode(4);
    log->PrintA(3, "screen\n");
    // No stamp line is echoed: the clock has stood still since "one", and file and echo share the
    // record of the last stamp.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AVDevice  :  screen\r\n");
    EXPECT_EQ(ReadFile(Day() + "AVDevice-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\nAVDevice  :  one\r\nAVDevice  :  two\r\n");
}

TEST_F(LogCentreTest, WideAndLongMessages) {
    IWLog* log = Open(L"whiteboard");
    log->PrintA(3, "%s\n", std::string(5000, 'a').c_str());  // cut to 4,093 characters, LF lost
    g_now = 1700000001;
    log->PrintW(3, L"%ls\n", L"caf\u00e9");  // not in the 8-bit page: written as UTF-8
    // With its LF cut off, the long message leaves the line open and the next stamp follows
    // directly. The accented letter takes two bytes, C3 A9.
    EXPECT_EQ(ReadFile(Day() + "whiteboard-22-13-20.log"),
              "Tue Nov 14 22:13:20 2023\r\nwhiteboard  :  " + std::string(4093, 'a') +
                  "Tue Nov 14 22:13:21 2023\r\nwhiteboard  :  caf\xc3\xa9\r\n");
}

TEST_F(LogCentreTest, MessagesFromManyThreadsStayWhole) {
    IWLog* log = Open(L"QVNet");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log, t] {
            for (int i = 0; i < 200; ++i) log->PrintA(3, "thread %d line %03d\n", t, i);
        });
    for (auto& th : threads) th.join();
    std::istringstream in(ReadFile(Day() + "QVNet-22-13-20.log"));
    std::string line;
    // Skips the stamp line. The clock does not move in this test, so there is only the one.
    std::getline(in, line);
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.rfind("QVNet  :  thread ", 0), 0u) << line;
        // One digit for the thread and three for the line give all messages the same length, so a
        // torn or merged line is caught. The CR remains because getline removes only the LF.
        ASSERT_EQ(line.size(), std::string("QVNet  :  thread 0 line 000\r").size()) << line;
        seen.insert(line);
    }
    // 4 threads times 200 lines. The set drops duplicates, so 800 means that each message arrived
    // intact.
    EXPECT_EQ(seen.size(), 800u);
}

TEST_F(LogCentreTest, SaveDaysStayWithinOneToNinety) {
    // The order matters: 0, 91 and -3 are out of range and leave the 7 in force, then 90 and 1 are
    // taken as the two ends of the range. The call returns S_OK either way.
    struct {
        int days;
        int kept;
    } steps[] = {{0, 7}, {91, 7}, {-3, 7}, {90, 90}, {1, 1}};
    ASSERT_TRUE(m_factory.m_Log.InitAllocator(0));
    EXPECT_EQ(m_factory.m_Log.GetLogSaveDays(), 7);
    for (auto const& s : steps) {
        EXPECT_EQ(m_factory.m_Log.SetLogSaveDays(s.days), S_OK);
        EXPECT_EQ(m_factory.m_Log.GetLogSaveDays(), s.kept) << s.days;
    }
    m_factory.m_Log.ReleaseAllocator();
    ASSERT_TRUE(m_factory.m_Log.InitAllocator(1));
    // A server start keeps logs for 30 days, an ordinary one for 7. The 1 set before the release
    // does not carry over.
    EXPECT_EQ(m_factory.m_Log.GetLogSaveDays(), 30);
    m_factory.m_Log.ReleaseAllocator();
}

}  // namespace
