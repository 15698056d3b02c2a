// The whiteboard's files: folders stored with their separator, path
// lengths at their bound, transfers refused in a local set, one upload at a
// time, downloads into "temp/<guid>/" with the first page asked for at
// once, notifications routed and uploads published, and what removal may
// delete.
#include "MultiWhiteBoard/WBFileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MultiWhiteBoard/tests/WBSessionDoubles.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/zarivuve/WFile.h"
#include "platform/runloop/RunLoop.h"

namespace {

namespace fs = std::filesystem;

// Records the notifications as short strings in the order they arrive, so a test can compare the
// whole sequence at once. Progress is left out, so the number of progress calls does not affect
// such a comparison.
struct Notes : IWMultiFileNotify {
    std::vector<std::string> calls;
    void OnGetSubFile(uint32_t wb, GUID const&, uint32_t index, WSUBFILEITEM*) override {
        calls.push_back("subfile " + std::to_string(wb) + " " + std::to_string(index));
    }
    void OnFileError(uint32_t wb, GUID const&, int8_t up) override {
        // to_string takes the int8_t as an integer, so the flag appears as the digit 0 or 1;
        // streaming it would give a raw character.
        calls.push_back("error " + std::to_string(wb) + " " + std::to_string(up));
    }
    void OnFileFinished(uint32_t wb, GUID const&, int8_t up) override {
        calls.push_back("finished " + std::to_string(wb) + " " + std::to_string(up));
    }
    void OnFileProgress(uint32_t, GUID const&, int8_t, uint32_t, uint32_t) override {}
    void OnSendFileRep(uint32_t wb, GUID const&, uint32_t, uint16_t, char const*) override {
        calls.push_back("published " + std::to_string(wb));
    }
};

// Distinct n give distinct GUIDs, and the fixed rest makes the folder name predictable: G(5) is
// written {00000005-0001-0002-0304-05060708090a}.
GUID G(uint32_t n) {
    return GUID{n, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
}

// Gives each test a home directory of its own and a manager wired to doubles. Members are
// destroyed in reverse order, so files, declared last, goes before the sessions, notes and factory
// it was given.
class WBFiles : public ::testing::Test {
protected:
    WBFiles() : allocator(nullptr, nullptr), factory(&allocator) {
        allocator.AddRef();
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        home = fs::temp_directory_path() / ("wbfiles-" + std::to_string(::getpid()));
        fs::create_directories(home / "Documents");
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer getenv returned.
        if (char const* old = std::getenv("HOME")) oldHome = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~WBFiles() override {
        // The manager lets go of its files before the folder holding them is deleted.
        files.Release();
        std::error_code ec;
        // The error_code overload does not throw on a file system error; an exception leaving a
        // destructor would end the process.
        fs::remove_all(home, ec);
        setenv("HOME", oldHome.c_str(), 1);
    }
    // The first argument 0 makes a shared set, which needs the factory, sessions and file transfer
    // doubles. The local set in the first test passes 1 and gets along with the notification sink
    // alone.
    bool Shared() { return files.Init(0, &notes, &factory, &sessions, &fm, nullptr, nullptr); }
    std::string Temp() { return WBMacAndIosFileHelper::getTempDirectory() + "/temp/"; }

    CMemoryAllocator allocator;
    wbtest::Factory factory;
    qvtest::FakeSessionManager sessions;
    wbtest::Files fm;
    Notes notes;
    fs::path home;
    std::string oldHome;
    CWBFileManager files;
};

TEST_F(WBFiles, FoldersKeepOneSeparatorAndPathsStopAtTheirBound) {
    ASSERT_TRUE(files.Init(1, &notes, nullptr, nullptr, nullptr, nullptr, nullptr));
    struct Case {
        bool main;
        char const* folder;
        char const* stored;
    };
    const std::vector<Case> cases = {{true, "/a/b", "/a/b/"},
                                     {true, "/a/c/", "/a/c/"},
                                     {false, "/x/y", "/x/y/"},
                                     {false, "/x/z/", "/x/z/"}};
    // Numbering starts at 1, so G(1) is the item stored under "/a/b/" that the checks after the
    // loop rely on.
    uint32_t n = 1;
    for (auto const& c : cases) {
        const GUID g = G(n++);
        ASSERT_TRUE(c.main ? files.AddLocalMainFile(1, g, 0, 1, c.folder, "p.jpg", "doc", "jpg")
                           : files.AddLocalFile(1, g, 0, c.folder, "p.jpg"));
        WBFILEITEM item{};
        ASSERT_TRUE(files.GetFileItem(g, item));
        EXPECT_STREQ(item.szFolder, c.stored);
    }
    EXPECT_FALSE(files.AddLocalFile(1, G(1), 0, "/again", "x")) << "a GUID already listed";
    EXPECT_FALSE(files.AddLocalFile(1, G(99), 0, nullptr, "x"));
    // "/a/b/" + "p.jpg" is 10 bytes: 10 does not hold its terminator, 11 does.
    char out[32];
    EXPECT_FALSE(files.GetFilePathName(G(1), "p.jpg", out, 10));
    EXPECT_TRUE(files.GetFilePathName(G(1), "p.jpg", out, 11));
    EXPECT_STREQ(out, "/a/b/p.jpg");
    // Names read from the shared document stay in their folder.
    for (char const* bad : {"../up.jpg", "/etc/passwd", "a\\b", "", "x/../../y"}) {
        // The refused names climb out of the folder at the start or in the middle, are absolute,
        // contain a backslash or are empty. LoadStream applies the same rule and answers with an
        // empty string.
        EXPECT_FALSE(files.GetFilePathName(G(1), bad, out, sizeof out)) << bad;
        EXPECT_EQ(files.LoadStream(G(1), bad, 0, 0), "") << bad;
    }
    // A plain subfolder is accepted, so a slash by itself is no reason for refusal.
    EXPECT_EQ(files.LoadStream(G(1), "sub/p.jpg", 0, 0), "/a/b/sub/p.jpg");
    // A local set moves nothing and makes no folder.
    EXPECT_FALSE(files.RecvFile(1, G(50), 1, 1, "TCP:h:1", 41, 9));
    // G(1) is listed, so it is the local set and not a missing item that refuses the upload.
    EXPECT_FALSE(files.SendFile(G(1)));
    EXPECT_FALSE(fs::exists(Temp()));
}

TEST_F(WBFiles, DownloadsGoIntoTheirOwnFolderAndAreAskedForAtOnce) {
    ASSERT_TRUE(Shared());
    ASSERT_TRUE(files.RecvFile(7, G(5), 1, 1, "TCP:h:1", 41, 9));
    // An ASSERT, because recvs[0] is read below and would be out of range if no transfer had
    // started.
    ASSERT_EQ(fm.recvs.size(), 1u);
    const std::string folder = Temp() + "{00000005-0001-0002-0304-05060708090a}/";
    // The folder must exist by the time RecvFile returns, since the transfer has already been told
    // to write there.
    EXPECT_TRUE(fs::is_directory(folder));
    std::string wide;
    // Narrowing one character at a time keeps the value only for ASCII, which is enough for a path
    // like this one.
    for (wchar_t c : fm.recvs[0].folder) wide.push_back(static_cast<char>(c));
    EXPECT_EQ(wide, folder);
    EXPECT_EQ(fm.subFiles, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    EXPECT_FALSE(files.RecvFile(7, G(5), 1, 1, "TCP:h:1", 41, 9)) << "a file named twice is fetched once";
    // Notifications are routed to the board; a download's finish is told.
    files.OnFileNotify(4098, 1, 0);
    files.OnFileNotify(4098, 77, 0);  // no such item
    // The notification carried only the item number 1; the 7 is the board given to RecvFile,
    // looked up from the item. The trailing 0 marks a download, and number 77 left no entry.
    EXPECT_EQ(notes.calls, std::vector<std::string>{"finished 7 0"});
}

TEST_F(WBFiles, RemovalDeletesOnlyWhatTheWhiteboardMade) {
    ASSERT_TRUE(Shared());
    // A downloaded picture (not the main file): its folder goes.
    ASSERT_TRUE(files.RecvFile(7, G(6), 0, 1, "TCP:h:1", 41, 9));
    const std::string picture = Temp() + "{00000006-0001-0002-0304-05060708090a}/";
    // With a file inside, the folder goes away only if its contents are deleted too.
    std::ofstream(picture + "a.jpg") << "x";
    // A downloaded main file stays.
    ASSERT_TRUE(files.RecvFile(7, G(8), 1, 1, "TCP:h:1", 41, 9));
    const std::string main = Temp() + "{00000008-0001-0002-0304-05060708090a}/";
    std::ofstream(main + "m.jpg") << "x";
    // A temporary local folder outside the whiteboard's: untouched.
    const fs::path mine = home / "mine";
    fs::create_directories(mine);
    std::ofstream(mine / "keep.jpg") << "x";
    // The main file is added without a file name, and its folder was made by the test rather than
    // by the manager.
    ASSERT_TRUE(files.AddLocalMainFile(7, G(9), 1, 2, mine.c_str(), nullptr, "album", "jpg"));
    // This overload takes a board id and drops the items of board 7 together, the picture, the
    // main file and the local album.
    files.RemoveFile(7u);
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_TRUE(fs::exists(main + "m.jpg"));
    EXPECT_TRUE(fs::exists(mine / "keep.jpg"));
    // The list is emptied even for items whose files stay on disk.
    EXPECT_EQ(files.ItemCount(), 0u);
}

}  // namespace
