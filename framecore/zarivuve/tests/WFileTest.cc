/*
 * Tests the folder functions of WFile on real directories, and the loading of shared libraries
 * with WDynamicLibrary. The file tests run on a fixture that makes a fresh folder its HOME and
 * working directory, so relative paths in them land there and vanish with it. HOME and the working
 * directory belong to the whole process, which is why the fixture puts both back after each test.
 * The removal tests build trees with links, files and great depth, then look at what is left on
 * both sides of a link.
 */
#include "framecore/zarivuve/WFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framecore/zarivuve/WDynamicLibrary.h"

using namespace ZARIVUVE;

namespace {

bool isDir(std::string const& p) {
    struct stat st;
    // lstat does not follow links, so a link to a folder is not taken for a folder.
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(std::string const& p) {
    struct stat st;
    // A link counts as existing even when its target is gone, which lets a test tell whether the
    // link itself was removed.
    return lstat(p.c_str(), &st) == 0;
}

void touch(std::string const& p) {
    std::ofstream(p) << "x";
}

// A temporary HOME, also the working folder, removed afterwards.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qv-home-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        char const* old = std::getenv("HOME");
        hadHome_ = old != nullptr;
        if (old) oldHome_ = old;
        setenv("HOME", home_.c_str(), 1);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        oldCwd_ = cwd;
        ASSERT_EQ(chdir(home_.c_str()), 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp gave up early; oldCwd_ is empty if the old folder was
        // never read.
        if (!oldCwd_.empty()) {
            EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
        }
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
        std::string cmd = "rm -rf '" + home_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string home_, oldHome_, oldCwd_;
    bool hadHome_ = false;
};

}  // namespace

TEST_F(TempHome, DataFolderIsDocumentsInHome) {
    std::string path = GetModulePath(nullptr);
    EXPECT_EQ(path, home_ + "/Documents/");
    EXPECT_TRUE(isDir(path));
}

TEST_F(TempHome, DataFolderOfAnOverLongHomeIsRefused) {
    std::string longHome = home_ + "/" + std::string(PATH_MAX, 'h');
    setenv("HOME", longHome.c_str(), 1);
    // The refusal is an empty text, not a null pointer.
    EXPECT_STREQ(GetModulePath(nullptr), "");
}

TEST_F(TempHome, CreatesEveryFolderOfAPath) {
    struct Case {
        char const* path;
        char const* made;  // the deepest folder that must exist afterwards
    } const cases[] = {
        {"a\\b\\c", "a/b/c"},     {"d/e/f", "d/e/f"}, {"g/h/", "g/h"}, {"d/e/f", "d/e/f"},  // already there
        {"a\\b/c\\x", "a/b/c/x"},
    };
    for (auto const& k : cases) {
        // Success means the folder is there afterwards, so a path that already exists also returns
        // true.
        EXPECT_TRUE(WCreateDirectoryEx(k.path)) << k.path;
        EXPECT_TRUE(isDir(k.made)) << k.path;
    }
    EXPECT_TRUE(isDir("a")) << "parents are made too";
    EXPECT_TRUE(isDir("a/b"));
    std::string absolute = home_ + "/abs/one/two";
    EXPECT_TRUE(WCreateDirectoryEx(absolute.c_str()));
    EXPECT_TRUE(isDir(absolute));
}

TEST_F(TempHome, RefusesWhatCannotBeAFolder) {
    touch("file");
    EXPECT_FALSE(WCreateDirectoryEx("file")) << "a file is no folder";
    EXPECT_FALSE(WCreateDirectoryEx("file/sub"));
    EXPECT_FALSE(WCreateDirectoryEx(nullptr));
    EXPECT_FALSE(WCreateDirectoryEx(""));
}

TEST_F(TempHome, LongPathsAreMadeWholeOrNotAtAll) {
    // Past the old 255-byte limit, nothing may be cut.
    std::string deep = home_;
    // Each level adds a slash and 60 letters, so six add 366 bytes while each name stays well
    // within the usual limit for one name.
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_GT(deep.size(), 300u);
    EXPECT_TRUE(WCreateDirectoryEx(deep.c_str()));
    EXPECT_TRUE(isDir(deep));

    // Names of 200 bytes are allowed one by one, so only the total length, grown by 201 until it
    // reaches PATH_MAX, can cause the refusal.
    std::string tooLong = home_ + "/z";
    while (tooLong.size() < PATH_MAX) tooLong += "/" + std::string(200, 'z');
    EXPECT_FALSE(WCreateDirectoryEx(tooLong.c_str()));
    EXPECT_FALSE(exists(home_ + "/z")) << "nothing of an over-long path is made";
    EXPECT_FALSE(WRemoveDirectoryEx(tooLong.c_str()));
}

TEST_F(TempHome, RemovesATreeWithoutFollowingLinks) {
    ASSERT_TRUE(WCreateDirectoryEx("tree/sub/deeper"));
    ASSERT_TRUE(WCreateDirectoryEx("outside/keep"));
    touch("tree/file");
    touch("tree/sub/file");
    touch("tree/sub/deeper/file");
    touch("outside/keep/precious");
    ASSERT_EQ(symlink((home_ + "/outside").c_str(), "tree/sub/link"), 0);
    ASSERT_EQ(symlink((home_ + "/outside/keep/precious").c_str(), "tree/filelink"), 0);

    EXPECT_TRUE(WRemoveDirectoryEx("tree/"));
    EXPECT_FALSE(exists("tree"));
    EXPECT_TRUE(exists("outside/keep/precious")) << "a link's target is never touched";

    // A path that is itself a link to a folder is refused, target intact.
    ASSERT_EQ(symlink((home_ + "/outside").c_str(), "alias"), 0);
    EXPECT_FALSE(WRemoveDirectoryEx("alias"));
    // A trailing slash makes path lookup follow the link, so this form needs its own check.
    EXPECT_FALSE(WRemoveDirectoryEx("alias/"));
    EXPECT_TRUE(exists("outside/keep/precious"));
    EXPECT_TRUE(exists("alias"));

    EXPECT_TRUE(WRemoveDirectoryEx(nullptr));
    EXPECT_TRUE(WRemoveDirectoryEx(""));
    // A missing folder is a failure, whereas a null path counts as done.
    EXPECT_FALSE(WRemoveDirectoryEx("no-such-folder"));
    touch("plain");
    EXPECT_FALSE(WRemoveDirectoryEx("plain"));
    EXPECT_TRUE(exists("plain"));
}

TEST_F(TempHome, RemovesATreeDeeperThanAnyPathCanName) {
    ASSERT_TRUE(WCreateDirectoryEx("deep"));
    int fd = open("deep", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string name(200, 'd');
    // Going down by descriptor keeps each call to one short name; 30 levels of 201 bytes make
    // 6,030, more than PATH_MAX allows in one path.
    for (int i = 0; i < 30; ++i) {  // about 6,000 bytes of path
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    int f = openat(fd, "file", O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(f, 0);
    close(f);
    close(fd);
    EXPECT_TRUE(WRemoveDirectoryEx("deep"));
    EXPECT_FALSE(exists("deep"));
}

TEST(WDynamicLibrary, LoadsLooksUpAndFrees) {
    WDynamicLibrary lib;
    EXPECT_EQ(lib.GetFunction("cos"), nullptr) << "nothing loaded yet";
    ASSERT_TRUE(lib.LoadLibrary("libm.so.6"));
    auto cosine = reinterpret_cast<double (*)(double)>(lib.GetFunction("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.GetFunction("no_such_symbol_here"), nullptr);
    // dlerror reports a failure once and then returns null, so null here means the wrapper already
    // took the message.
    EXPECT_EQ(dlerror(), nullptr) << "the loader's error is cleared";
    EXPECT_EQ(lib.GetFunction(nullptr), nullptr);
    lib.FreeLibrary();
    EXPECT_EQ(lib.GetFunction("cos"), nullptr);

    EXPECT_FALSE(lib.LoadLibrary("/no/such/library.so"));
    EXPECT_EQ(dlerror(), nullptr);
    EXPECT_FALSE(lib.LoadLibrary(nullptr)) << "never the main program's handle";
    EXPECT_FALSE(lib.LoadLibrary(std::string(PATH_MAX + 10, 'l').c_str()));
}
