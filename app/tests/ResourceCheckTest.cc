// Checks the built bundle: every image and text key the windows name is
// there, every table reads cleanly, and the property lists and interface
// files pass the tools made for them (xmllint, uic).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/QVCommonString.h"
#include "platform/paths/Paths.h"
#include "platform/ui/PropertyList.h"
#include "platform/ui/StringsFile.h"
#include "platform/ui/testing/UiTesting.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Blank lines and lines starting with '#' are skipped. A file that cannot be opened gives an empty
// list, not an error.
std::vector<std::string> readList(const std::string& name) {
    std::ifstream in(std::string(std::getenv("QV_SOURCE_DIR")) + "/app/tests/data/" + name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

std::string resources() {
    // The application has to exist before the resource folder is asked for.
    platform::ui::testing::ensureApplication();  // and with it the bundle of this build
    return platform::paths::resourceFolder();
}

// The language folders "LanguageData" of the English table offers.
std::vector<std::string> offeredLanguages() {
    auto en = platform::ui::readStringsFile(resources() + "/en.lproj/QVCommonString.strings");
    std::map<std::int64_t, LanguageEntry> langs;
    // A missing table or a missing "LanguageData" entry ends in an empty list, so callers that
    // need languages must check the size. The codes come in ascending order of id, the order of
    // the map.
    if (en) QVCommonString::parseLanguageData(en->entries["LanguageData"], langs);
    std::vector<std::string> codes;
    for (const auto& [id, e] : langs) codes.push_back(e.lanCodeString);
    return codes;
}

TEST(ResourceCheck, EveryNamedImageIsAPictureInTheBundle) {
    const auto names = readList("named-images.txt");
    // Without this check a missing or empty list would let the loop below pass with nothing
    // tested.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const std::string path = resources() + "/" + name + ".png";
        QImage image;
        // load decodes the file, so a damaged picture fails as well as a missing one.
        EXPECT_TRUE(image.load(QString::fromStdString(path))) << path;
        EXPECT_GT(image.width(), 0) << path;
    }
}

TEST(ResourceCheck, EveryNamedKeyIsInEveryOfferedLanguage) {
    const auto keys = readList("named-keys.txt");
    const auto languages = offeredLanguages();
    // The loop proves something only if languages were found; this also catches an English table
    // that could not be read.
    ASSERT_GE(languages.size(), 2u);
    for (const std::string& code : languages) {
        auto table =
            platform::ui::readStringsFile(resources() + "/" + code + ".lproj/QVCommonString.strings");
        ASSERT_TRUE(table) << code;
        // A table can come back with an error text beside its entries, so having a table is not
        // enough.
        EXPECT_EQ(table->error, "") << code;
        for (const std::string& key : keys) EXPECT_EQ(table->entries.count(key), 1u) << code << ": " << key;
    }
}

// The first table that has keys becomes the reference and later ones must match it in both
// directions: a key too many fails like a key too few. A mismatch is reported under the later
// language's code, even if the reference is the table at fault.
TEST(ResourceCheck, LanguagesHaveTheSameKeys) {
    const auto languages = offeredLanguages();
    std::set<std::string> reference;
    for (const std::string& code : languages) {
        auto table =
            platform::ui::readStringsFile(resources() + "/" + code + ".lproj/QVCommonString.strings");
        ASSERT_TRUE(table);
        std::set<std::string> keys;
        for (const auto& [k, v] : table->entries) keys.insert(k);
        if (reference.empty())
            reference = keys;
        else
            EXPECT_EQ(keys, reference) << code;
    }
}

TEST(ResourceCheck, TextsWithValuesUseOnlySafeSpecifiers) {
    // A translation may only use what the safe formatter fills.
    for (const std::string& code : offeredLanguages()) {
        auto table =
            platform::ui::readStringsFile(resources() + "/" + code + ".lproj/QVCommonString.strings");
        ASSERT_TRUE(table);
        for (const auto& [key, value] : table->entries) {
            // Stepping by two passes over the character after the percent sign, so "%%d" counts as
            // an escaped percent followed by a plain "d", not as "%d".
            for (std::size_t i = value.find('%'); i != std::string::npos; i = value.find('%', i + 2)) {
                // Three characters are enough for the longest accepted form, "%ld". The shorter
                // forms are compared as prefixes, because the third character is then ordinary
                // text.
                const std::string spec = value.substr(i, 3);
                // A percent sign of its own ("100%") is shown as it is.
                const bool plain = i + 1 == value.size() || value[i + 1] == ' ';
                EXPECT_TRUE(plain || spec.rfind("%@", 0) == 0 || spec == "%ld" || spec.rfind("%d", 0) == 0 ||
                            spec.rfind("%%", 0) == 0)
                    << code << ": " << key << " has " << spec;
            }
        }
    }
}

// Returns the status from std::system, which is 0 only if the command ran and succeeded. A tool
// that is not installed therefore fails the check. Callers put paths in single quotes because a
// shell reads the command.
int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The application and its login item name each other: "Kindler" in the main list must equal the
// helper's bundle identifier, and "appID" in the helper's configuration must equal the
// application's. Changing one identifier means changing the entry that refers to it.
TEST(ResourceCheck, PropertyListsAreWellFormedAndAgree) {
    // Contents/ is the parent of Contents/Resources.
    const std::string contents = fs::path(resources()).parent_path().string();
    const std::string kindler = contents + "/Library/LoginItems/Kindler.app/Contents";
    for (const std::string& plist :
         {contents + "/Info.plist", kindler + "/Info.plist", kindler + "/Resources/KindlerCfg.plist"}) {
        EXPECT_EQ(run("xmllint --noout '" + plist + "'"), 0) << plist;
    }
    auto info = platform::ui::readPropertyList(contents + "/Info.plist");
    auto kindlerInfo = platform::ui::readPropertyList(kindler + "/Info.plist");
    auto cfg = platform::ui::readPropertyList(kindler + "/Resources/KindlerCfg.plist");
    // Stops here if a list could not be read, since the lines below dereference all three.
    ASSERT_TRUE(info && kindlerInfo && cfg);
    EXPECT_EQ(info->stringFor("Kindler"), kindlerInfo->stringFor("CFBundleIdentifier"));
    EXPECT_EQ(cfg->stringFor("appID"), info->stringFor("CFBundleIdentifier"));
    EXPECT_EQ(cfg->stringFor("appName"), "Quorvane");
    const auto* types = info->find("CFBundleURLTypes");
    // find gives a pointer that may be null, and the first element is used next, so both are
    // checked.
    ASSERT_TRUE(types && !types->array.empty());
    const auto* schemes = types->array[0].find("CFBundleURLSchemes");
    ASSERT_TRUE(schemes && !schemes->array.empty());
}

TEST(ResourceCheck, InterfaceFilesCompileWithUic) {
    const char* uic = "/usr/lib/qt6/libexec/uic";
    // The path is fixed, so the test fails on a machine where Qt 6 keeps uic elsewhere.
    ASSERT_TRUE(fs::exists(uic));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(resources())) {
        if (entry.path().extension() != ".ui") continue;
        ++files;
        EXPECT_EQ(run(std::string(uic) + " '" + entry.path().string() + "'"), 0) << entry.path();
    }
    // Guards against a resource folder without interface files, where the loop would check
    // nothing.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace app
