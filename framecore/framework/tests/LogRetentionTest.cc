#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framecore/framework/FrameLog.h"
#include "framecore/framework/tests/LogTestFactory.h"
#include "framecore/zarivuve/WFile.h"

namespace {

constexpr time_t kDay = 86400;

std::wstring Wide(std::string const& s) {
    return std::wstring(s.begin(), s.end());
}

bool Exists(std::string const& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A log folder with day folders (and impostors) of chosen ages.
class LogRetentionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/logretentiontestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_log = m_dir + "/log/";
        ASSERT_EQ(mkdir(m_log.c_str(), 0777), 0);
        m_now = time(nullptr);
        m_factory.m_Log.SetLogPath(Wide(m_dir).c_str());
    }
    void TearDown() override {
        FWReleaseLogger();
        m_factory.m_Log.ReleaseAllocator();
        ZARIVUVE::WRemoveDirectoryEx(m_dir.c_str());
    }

    // Sets the modification time of `path` itself (not of a link's target)
    // to `age` seconds before the test's now.
    void Age(std::string const& path, time_t age) {
        struct timespec times[2];
        times[0].tv_sec = m_now - age;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    std::string Folder(std::string const& name, time_t age) {
        std::string path = m_log + name;
        EXPECT_EQ(mkdir(path.c_str(), 0777), 0) << path;
        std::ofstream(path + "/QVNet-09-45-00.log") << "x";
        Age(path, age);
        return path;
    }

    std::string m_dir;
    std::string m_log;
    time_t m_now = 0;
    LogTestFactory m_factory;
};

TEST_F(LogRetentionTest, RemovesOnlyAgedDayFoldersAndNeverFollowsLinks) {
    ASSERT_TRUE(m_factory.m_Log.InitAllocator(0));  // 7 days
    m_factory.m_Log.ReleaseAllocator();             // the test runs the check itself

    // Outside the log folder: must survive whatever points at it.
    const std::string outside = m_dir + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    std::ofstream(outside + "/keep.txt") << "keep";
    Age(outside, 100 * kDay);

    struct Case {
        std::string name;
        time_t age;
        bool removed;
    } cases[] = {
        {"2024-01-05", 8 * kDay, true},
        {"2024-1-5", 8 * kDay, true},            // short numbers are day folders too
        {"2024-01-06", 7 * kDay, true},          // exactly the days kept
        {"2024-01-07", 7 * kDay - 8640, false},  // 6.9 days
        {"2024-01-08", 0, false},
        {"logs", 30 * kDay, false},
        {"2024-01-05 notes", 30 * kDay, false},  // scanned as a date, but more follows
        {" 2024-01-05", 30 * kDay, false},
        {"+2024-01-05", 30 * kDay, false},
        {"2024-01-05-1", 30 * kDay, false},
        {"20240-01-05", 30 * kDay, false},
        {"2024-001-05", 30 * kDay, false},
    };
    for (auto const& c : cases) Folder(c.name, c.age);
    // An aged day folder holding a link to the outside folder: the link goes,
    // what it points at stays.
    const std::string holder = Folder("2024-02-01", 9 * kDay);
    ASSERT_EQ(symlink(outside.c_str(), (holder + "/link").c_str()), 0);
    Age(holder, 9 * kDay);
    // A link named like a day folder, itself aged: neither it nor its target
    // is touched.
    const std::string dayLink = m_log + "2024-02-02";
    ASSERT_EQ(symlink(outside.c_str(), dayLink.c_str()), 0);
    Age(dayLink, 50 * kDay);
    // A plain file named like a day folder.
    const std::string dayFile = m_log + "2024-02-03";
    std::ofstream(dayFile) << "file";
    Age(dayFile, 50 * kDay);

    m_factory.m_Log.CheckLogSaveDays(m_now);

    for (auto const& c : cases) EXPECT_EQ(!Exists(m_log + c.name), c.removed) << "\"" << c.name << "\"";
    EXPECT_FALSE(Exists(holder));
    EXPECT_TRUE(Exists(dayLink));
    EXPECT_TRUE(Exists(dayFile));
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
}

TEST_F(LogRetentionTest, ServerKeepsThirtyDaysAndChangedDaysApplyAtTheNextCheck) {
    ASSERT_TRUE(m_factory.m_Log.InitAllocator(1));
    m_factory.m_Log.ReleaseAllocator();
    const std::string young = Folder("2024-03-01", 29 * kDay);
    const std::string old = Folder("2024-03-02", 30 * kDay);
    m_factory.m_Log.CheckLogSaveDays(m_now);
    EXPECT_TRUE(Exists(young));
    EXPECT_FALSE(Exists(old));
    m_factory.m_Log.SetLogSaveDays(91);  // ignored
    m_factory.m_Log.CheckLogSaveDays(m_now);
    EXPECT_TRUE(Exists(young));
    m_factory.m_Log.SetLogSaveDays(20);
    m_factory.m_Log.CheckLogSaveDays(m_now);
    EXPECT_FALSE(Exists(young));
}

TEST_F(LogRetentionTest, TheThreadChecksAtStartAndEachCheckLogsWhatItDoes) {
    const std::string old = Folder("2023-12-24", 10 * kDay);
    // As the framework starts: centre, path, then the framework logger.
    ASSERT_TRUE(m_factory.m_Log.InitAllocator(0));
    m_factory.m_Log.SetLogPath(Wide(m_dir).c_str());
    ASSERT_EQ(FWInitLogger(&m_factory, L"FrameCore", 2, 2), S_OK);
    const std::string path = static_cast<WLogger*>(g_pFrameLog)->GetFilePath();
    const auto start = std::chrono::steady_clock::now();
    while (Exists(old) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Exists(old));
    m_factory.m_Log.ReleaseAllocator();

    // The first check may run before the framework logger is open; with it
    // open a check logs every step.
    Folder("2023-12-25", 10 * kDay);
    m_factory.m_Log.CheckLogSaveDays(m_now);
    const std::string again = ReadFile(path);
    EXPECT_NE(again.find("FrameCore  :  CheckLogSaveDays,LogSaveDays = 7.\r\n"), std::string::npos);
    EXPECT_NE(again.find("FrameCore  :  Directory " + m_log + "2023-12-25 diffdays = 10.\r\n"),
              std::string::npos)
        << again;
    EXPECT_NE(again.find("FrameCore  :  Remove log directory: " + m_log + "2023-12-25.\r\n"),
              std::string::npos);
}

}  // namespace
