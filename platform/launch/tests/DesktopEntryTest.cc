// Desktop and autostart entries: Exec arguments quoted as the Desktop Entry
// Specification asks, and the entries themselves accepted by
// desktop-file-validate.
#include "platform/launch/DesktopEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::launch {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// desktop-file-validate's verdict: "" when clean, else what it said.
std::string validate(const fs::path& file) {
    // std::system returns only a status, so the tool's words are collected in a file beside the
    // entry.
    const fs::path out = file.string() + ".validate";
    const std::string cmd = "desktop-file-validate '" + file.string() + "' >'" + out.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string said = readFile(out);
    // Output with status 0 still counts as a complaint, and a silent failure is turned into text,
    // so that "" stands for success alone.
    return rc == 0 && said.empty() ? "" : said.empty() ? "exit status " + std::to_string(rc) : said;
}

// Points XDG_CONFIG_HOME at a temporary folder for one test, so that entries are written there and
// not into the real configuration.
class ConfigHome : public ::testing::Test {
protected:
    ConfigHome() {
        // The process id keeps test processes running side by side apart; the removal below clears
        // what an earlier process with the same id left.
        dir = fs::temp_directory_path() / ("qv-desktop-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() override {
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir);
    }
    fs::path dir;
};

// A backslash grows to four: quoting makes it two, and the escaping of string values in the entry
// doubles each. For the same reason $, " and ` get two backslashes. A percent sign is doubled,
// since a single one starts a field code, but needs no quotes by itself.
TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped) {
    struct Case {
        const char* argument;
        const char* written;
    } cases[] = {
        {"/opt/q/Kindler", "/opt/q/Kindler"},
        {"/opt/a;b", R"("/opt/a;b")"},
        {"/opt/my apps/K", R"("/opt/my apps/K")"},
        {"/opt/$HOME/K", R"("/opt/\\$HOME/K")"},
        {"/opt/a\"b", R"("/opt/a\\"b")"},
        {"/opt/a`b", R"("/opt/a\\`b")"},
        {"/opt/a\\b", R"("/opt/a\\\\b")"},
        {"/opt/100%u", "/opt/100%%u"},
        {"/opt/a\nb", R"("/opt/a b")"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteExecArgument(c.argument), c.written) << c.argument;
}

TEST_F(ConfigHome, AutostartEntryIsWrittenAndRemovedAsAsked) {
    // The space and the $ make the Exec line need both quoting and escaping.
    const std::string program =
        "/opt/Quorvane $1/Quorvane.app/Contents/Library/LoginItems/Kindler.app/Contents/MacOS/Kindler";
    EXPECT_FALSE(hasAutostartEntry("org.test.kindler"));
    ASSERT_TRUE(setAutostartEntry("org.test.kindler", true, "Quorvane", program));
    const fs::path entry = dir / "autostart/org.test.kindler.desktop";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_TRUE(hasAutostartEntry("org.test.kindler"));
    struct stat st {};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    // Neither the group nor others have any permission on the entry.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(validate(entry), "");
    const std::string text = readFile(entry);
    EXPECT_NE(text.find("Exec=" + quoteExecArgument(program) + "\n"), std::string::npos) << text;
    // Writing again replaces; switching off removes, twice is still fine.
    ASSERT_TRUE(setAutostartEntry("org.test.kindler", true, "Quorvane", program));
    ASSERT_TRUE(setAutostartEntry("org.test.kindler", false, "", ""));
    EXPECT_FALSE(fs::exists(entry));
    // Removing an entry that is not there counts as success.
    EXPECT_TRUE(setAutostartEntry("org.test.kindler", false, "", ""));
    // Only absolute programs and plain ids.
    EXPECT_FALSE(setAutostartEntry("org.test.kindler", true, "Q", "Kindler"));
    // An id is used as a file name, so one with a path in it would lead out of the autostart
    // folder.
    EXPECT_FALSE(setAutostartEntry("../evil", true, "Q", "/bin/true"));
}

TEST_F(ConfigHome, SchemeHandlerEntryPassesTheValidator) {
    DesktopEntryFields f;
    f.name = "Quorvane";
    f.comment = "Video meetings";
    f.exec = {"/opt/my apps/Quorvane.app/Contents/MacOS/Quorvane"};
    // The field code is kept apart from exec: quoteExecArgument would turn it into %%u, a literal
    // percent sign.
    f.fieldCode = "%u";
    f.mimeTypes = {"x-scheme-handler/quorvane"};
    f.categories = "Network;VideoConference;";
    const fs::path file = dir / "org.test.client.desktop";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // validator reads it.
    std::ofstream(file) << desktopEntryText(f);
    EXPECT_EQ(validate(file), "");
}

}  // namespace
}  // namespace platform::launch
