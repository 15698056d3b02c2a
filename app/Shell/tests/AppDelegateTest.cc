// The application delegate's command line and data folder: the two
// switches read byte for byte, the settings file deleted before the data
// folder is opened.
#include "app/Shell/AppDelegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "platform/ui/Workspace.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

// The pointers lead into the strings of `args`, taken by value, so they stay valid until
// readSwitches returns. No null pointer closes the array, so argc is the reader's only bound.
Switches Read(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return readSwitches(static_cast<int>(argv.size()), argv.data());
}

// The case with "-resetConfigData" as the sole argument puts the switch in the program path's
// place, where it counts too. Repeats and order make no difference, while another letter case, a
// second dash or an added "=1" matches nothing.
TEST(Switches, AreComparedByteForByte) {
    struct Case {
        std::vector<std::string> args;
        bool open, reset;
    } cases[] = {
        {{"Quorvane"}, false, false},
        {{"Quorvane", "-openConfigDataPath"}, true, false},
        {{"Quorvane", "-resetConfigData", "-resetConfigData"}, false, true},
        {{"Quorvane", "-resetConfigData", "-openConfigDataPath"}, true, true},
        {{"Quorvane", "-ResetConfigData", "-openconfigdatapath"}, false, false},
        {{"-resetConfigData"}, false, true},
        {{"Quorvane", "--resetConfigData", "-resetConfigData=1"}, false, false},
    };
    for (const auto& c : cases) {
        const Switches s = Read(c.args);
        EXPECT_EQ(s.isOpenConfigDataPath, c.open) << c.args.back();
        EXPECT_EQ(s.isResetConfig, c.reset) << c.args.back();
    }
}

TEST(DataFolder, ResetDeletesTheSettingsBeforeTheFolderOpens) {
    platform::ui::testing::ensureApplication();
    const fs::path home = fs::temp_directory_path() / ("qv-shell-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // delegate looks for it.
    std::ofstream(home / "Documents/configData.xml") << "<x/>";
    ::setenv("HOME", home.c_str(), 1);
    // Starts as true so that the check below also fails when the handler is never called.
    bool existedWhenOpened = true;
    std::string opened;
    platform::ui::setOpenHandler([&](const std::string& url) {
        opened = url;
        existedWhenOpened = fs::exists(home / "Documents/configData.xml");
        return true;
    });
    // Both switches are set, open first and reset second, because the order of the two effects is
    // what is tested.
    AppDelegate delegate({true, true}, nullptr);
    EXPECT_TRUE(delegate.initLocalDir());
    EXPECT_EQ(ConfDataContainerAdaptor::getInstance()->str_localDirPath, (home / "Documents").string() + "/");
    EXPECT_FALSE(fs::exists(home / "Documents/configData.xml"));
    EXPECT_FALSE(existedWhenOpened);
    // Looks for the path inside the opened text, so a scheme in front of it does no harm.
    EXPECT_NE(opened.find((home / "Documents").string()), std::string::npos) << opened;
    // Without the switches nothing is deleted or opened.
    std::ofstream(home / "Documents/configData.xml") << "<x/>";
    // Drops what the first delegate opened; otherwise the last check would see the old value.
    opened.clear();
    AppDelegate plain({}, nullptr);
    EXPECT_TRUE(plain.initLocalDir());
    EXPECT_TRUE(fs::exists(home / "Documents/configData.xml"));
    EXPECT_TRUE(opened.empty());
    // The handler holds references to this test's locals and must not outlive them.
    platform::ui::setOpenHandler(nullptr);
    fs::remove_all(home);
}

}  // namespace
}  // namespace app::shell
