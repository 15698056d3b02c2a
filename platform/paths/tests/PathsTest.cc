/*
 * Checks the path functions against a temporary home folder and against the bundle overrides. The
 * functions read the environment on each call, so a test can change a variable and ask again. The
 * environment is shared by the whole process, so the tests here restore or unset what could
 * mislead the next one.
 */
#include "platform/paths/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace platform::paths;

namespace {

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/qvpathsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", dir_.c_str(), 1);
        // A value from the caller's own environment would move the config folder out of dir_.
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        // A HOME that was unset comes back empty, which the path functions treat as unset.
        setenv("HOME", oldHome_.c_str(), 1);
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::string oldHome_;
};

}  // namespace

TEST_F(TempHome, DocumentsFolderIsCreatedUnderHome) {
    std::string docs = documentsFolder();
    EXPECT_EQ(docs, dir_ + "/Documents");
    EXPECT_TRUE(fs::is_directory(docs));
}

TEST_F(TempHome, ConfigFolderFollowsXdgAndIsPrivate) {
    std::string cfg = configFolder();
    EXPECT_EQ(cfg, dir_ + "/.config/Quorvane");
    struct stat st;
    ASSERT_EQ(stat(cfg.c_str(), &st), 0);
    // The exact mode is compared, so the default 0755 of makeFolders would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
    EXPECT_EQ(configFolder(), dir_ + "/xdg/Quorvane");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(configFolder(), dir_ + "/.config/Quorvane");
}

// An empty piece brings no slash with it: "" and "b" give "b".
TEST(Paths, JoinPutsExactlyOneSlash) {
    struct Case {
        const char* a;
        const char* b;
        const char* out;
    } cases[] = {
        {"a", "b", "a/b"},   {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
        {"a/", "/b", "a/b"}, {"", "b", "b"},     {"a", "", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(join(c.a, c.b), c.out) << c.a << " + " << c.b;
}

TEST(Paths, ResourceFolderHonoursOverrideAndLanguageFolders) {
    setenv("QV_BUNDLE_RESOURCES", "/opt/qv/Resources", 1);
    EXPECT_EQ(resourceFolder(), "/opt/qv/Resources");
    EXPECT_EQ(languageResourceFolder("en"), "/opt/qv/Resources/en.lproj");
    // resourceFolder() asks for this variable first, so it must go before the contents override
    // can show.
    unsetenv("QV_BUNDLE_RESOURCES");
    setenv("QV_BUNDLE_CONTENTS", "/opt/qv/Contents", 1);
    EXPECT_EQ(resourceFolder(), "/opt/qv/Contents/Resources");
    unsetenv("QV_BUNDLE_CONTENTS");
}
