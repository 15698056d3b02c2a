/*
 * Runs QVCommonString against a small bundle written to a temporary folder, so the expected texts
 * do not depend on the product's tables. The environment builds that bundle once, before the first
 * test. The fixture then reloads the "en" table for each test, because all of them share one
 * singleton. Parameterised suites cover the pure functions for error keys and language data. The
 * remaining tests drive the singleton through language switches, lookups, formatting and a real
 * modal dialog.
 */
#include "app/QVCommonString.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/testing/UiTesting.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A bundle of its own, so that every rule can be shown with a few keys.
class FixtureBundle : public ::testing::Environment {
public:
    // Runs once for the whole program. QV_SOURCE_DIR has to name the source root, since the
    // interface file is copied from there.
    void SetUp() override {
        root = fs::temp_directory_path() / ("qv-strings-" + std::to_string(::getpid()));
        fs::create_directories(root);
        write("en", R"("LanguageData" = "English|en|1;Deutsch|de|2;";
"Greeting" = "Hello";
"Kicked" = "%@ removed you %s %n";
"Common_String_Ok" = "OK";
"ProductName" = "Quorvane";
"MainTitle" = "";
)");
        // The raw string hands the \U escape to the table reader unchanged. Id 3 has four fields
        // on purpose, to show that it and the correct id 4 after it are dropped.
        write("de", R"("LanguageData" = "Deutsch|de|2;Englisch|en-GB|1;Fran\U00e7ais|fr|3|x;Espanol|es|4";
"Greeting" = "Hallo";
"Common_String_Ok" = "OK";
)");
        // The only table here with a "DefaultLanguage" entry, which the DefaultLanguage cases
        // need.
        write("xx", R"("DefaultLanguage" = "de";
"LanguageData" = "Deutsch|de|2";
)");
        fs::create_directories(root / "zz.lproj");  // a folder without its table
        fs::copy_file(fs::path(std::getenv("QV_SOURCE_DIR")) / "app/QVCommonString.ui",
                      root / "QVCommonString.ui");
        // The variable is set and the files are complete before the caches are reset, so the next
        // lookup finds this folder and not an earlier one.
        setenv("QV_BUNDLE_RESOURCES", root.c_str(), 1);
        platform::ui::resetBundleCaches();
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& code, const std::string& text) {
        fs::create_directories(root / (code + ".lproj"));
        std::ofstream(root / (code + ".lproj") / "QVCommonString.strings") << text;
    }
    fs::path root;
};

// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. googletest takes
// ownership of the object, so it is not deleted here.
const auto* env = ::testing::AddGlobalTestEnvironment(new FixtureBundle);

class QVCommonStringTest : public ::testing::Test {
protected:
    // Loading "en" puts ids 1 and 2 back to English and Deutsch, whatever table an earlier test
    // left in the singleton.
    void SetUp() override {
        platform::ui::testing::ensureApplication();
        strings().onLanguage("en");
    }
    // The preferred languages and the code source outlive a test, so both are cleared or they
    // would steer the next one.
    void TearDown() override {
        platform::ui::setPreferredLanguages({});
        QVCommonString::setLanguageCodeSource(nullptr);
    }
    static QVCommonString& strings() { return QVCommonString::instance(); }
};

struct ErrorCase {
    bool custom;
    std::int64_t code;
    const char* key;
};

class ErrorKeys : public ::testing::TestWithParam<ErrorCase> {};

// The values sit on both sides of each border: above 4096 is Protocol, 256 to 4096 Client, 1 to
// 255 File, and 0 or less "Exeption", whose spelling is part of the key. With custom set the range
// no longer matters: 5000 gives Custom_Error_5000, not Protocol_Error_5000.
TEST_P(ErrorKeys, RangeOfTheCodeChoosesTheFamily) {
    EXPECT_EQ(QVCommonString::errorKey(GetParam().custom, GetParam().code), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorKeys,
    ::testing::Values(ErrorCase{false, 4097, "Protocol_Error_4097"},
                      ErrorCase{false, 4096, "Client_Error_4096"}, ErrorCase{false, 256, "Client_Error_256"},
                      ErrorCase{false, 255, "File_Error_255"}, ErrorCase{false, 1, "File_Error_1"},
                      ErrorCase{false, 0, "Exeption_Error_0"}, ErrorCase{false, -5, "Exeption_Error_-5"},
                      ErrorCase{true, 2, "Custom_Error_2"}, ErrorCase{true, 5000, "Custom_Error_5000"}));

struct LanguageDataCase {
    const char* what;
    const char* text;
    std::map<std::int64_t, LanguageEntry> expected;
};

class LanguageDataParsing : public ::testing::TestWithParam<LanguageDataCase> {};

// An entry is name|code|id and is stored under its id. Reading stops at a malformed entry but
// keeps what came before: in "English|en|1;Odd|xx|3|y;Deutsch|de|2" only id 1 survives, although
// the last entry is well formed.
TEST_P(LanguageDataParsing, StoresCompleteEntriesUpToTheFirstBadOne) {
    std::map<std::int64_t, LanguageEntry> got;
    QVCommonString::parseLanguageData(GetParam().text, got);
    EXPECT_EQ(got, GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageDataParsing,
    ::testing::Values(
        LanguageDataCase{
            "a trailing ';'", "English|en|1;Deutsch|de|2;", {{1, {"en", "English"}}, {2, {"de", "Deutsch"}}}},
        LanguageDataCase{
            "a later duplicate id wins", "English|en|1;British|en-GB|1", {{1, {"en-GB", "British"}}}},
        LanguageDataCase{
            "four fields end the reading", "English|en|1;Odd|xx|3|y;Deutsch|de|2", {{1, {"en", "English"}}}},
        LanguageDataCase{"two fields end it too", "English|en;Deutsch|de|2", {}},
        LanguageDataCase{"empty", "", {}}));

// A language switch merges the new table into the dictionary and does not clear it. The "de" table
// reuses id 1 with other values, so that entry is overwritten.
TEST_F(QVCommonStringTest, TheDictionaryKeepsEntriesOfEarlierTables) {
    EXPECT_EQ(strings().languageDictionary().at(1), (LanguageEntry{"en", "English"}));
    // languageChanged takes the new language from this source, so the source has to be set first.
    QVCommonString::setLanguageCodeSource([] { return std::string("de"); });
    strings().languageChanged();
    EXPECT_EQ(QVCommonString::getCommonStringByKey("Greeting"), "Hallo");
    const auto& d = strings().languageDictionary();
    EXPECT_EQ(d.at(1), (LanguageEntry{"en-GB", "Englisch"}));  // replaced
    EXPECT_EQ(d.at(2), (LanguageEntry{"de", "Deutsch"}));
    EXPECT_EQ(d.count(3), 0u);  // the malformed entry and everything after it
    EXPECT_EQ(d.count(4), 0u);
}

struct DefaultCase {
    const char* loaded;
    std::vector<std::string> preferred;
    const char* expected;
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second ::testing::Test base.
class DefaultLanguage : public QVCommonStringTest, public ::testing::WithParamInterface<DefaultCase> {};

// The order is the loaded table's own "DefaultLanguage", then a preferred language that is
// offered, then "en". For "de-DE" the full code is not offered, so its part before the hyphen,
// "de", is matched.
TEST_P(DefaultLanguage, IsChosenInOrder) {
    strings().onLanguage(GetParam().loaded);
    platform::ui::setPreferredLanguages(GetParam().preferred);
    EXPECT_EQ(strings().getDefaultLanguage(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultLanguage,
                         ::testing::Values(DefaultCase{"xx", {"fr-FR"}, "de"},  // the product's choice wins
                                           DefaultCase{"en", {"de"}, "de"},
                                           DefaultCase{"en", {"de-DE", "en"}, "de"},  // its language part
                                           DefaultCase{"en", {"fr-FR"}, "en"},        // not offered
                                           DefaultCase{"en", {"en-US"}, "en"}));

// Three outcomes are kept apart: a key absent from a loaded table gives the key itself, a language
// without a folder gives an empty string, and a folder without its table ("zz") gives the key
// again.
TEST_F(QVCommonStringTest, MissingKeysShowTheirNameAndAMissingFolderShowsNothing) {
    EXPECT_EQ(QVCommonString::getCommonStringByKey("Greeting"), "Hello");
    EXPECT_EQ(QVCommonString::getCommonStringByKey("No_Such_Key"), "No_Such_Key");
    EXPECT_EQ(QVCommonString::getErrorMsgStringByErrorCode(false, 4097), "Protocol_Error_4097");
    strings().onLanguage("nope");
    EXPECT_EQ(strings().bundle_Language(), "");
    EXPECT_EQ(QVCommonString::getCommonStringByKey("Greeting"), "");
    strings().onLanguage("zz");
    EXPECT_EQ(QVCommonString::getCommonStringByKey("Greeting"), "Greeting");
    strings().onLanguage("../en");  // never a path
    EXPECT_EQ(strings().bundle_Language(), "");
}

// The inserted value is not scanned again: its "%@" stays as text, and the "%s" and "%n" of the
// table's own text are left alone, with no argument read for them.
TEST_F(QVCommonStringTest, ValuesNeverActAsFormats) {
    EXPECT_EQ(QVCommonString::formatStringByKey("Kicked", {std::string("%n%@")}), "%n%@ removed you %s %n");
}

// The type is local to this file, so readOemInfo has to work with a struct that its caller
// defines.
struct OEM {
    std::string sProductName, sCopyRight, sCopyRightURL, sMainTitle, sHotLine, sServiceLink, sManualFile,
        sVersion, sAboutInfo;
};

// An absent entry and an empty one differ: "HotLine" is not in the table and yields its key, while
// "MainTitle" is there with an empty value, which is kept.
TEST_F(QVCommonStringTest, ProductTextsFallBackToTheirKeyAndKeepEmptyValues) {
    OEM info;
    QVCommonString::readOemInfo(info);
    EXPECT_EQ(info.sProductName, "Quorvane");
    EXPECT_EQ(info.sMainTitle, "");  // empty: not offered
    EXPECT_EQ(info.sHotLine, "HotLine");
}

TEST_F(QVCommonStringTest, ModalAlertReturnsZeroWhenClosed) {
    // alertModalMsg blocks until the dialog closes, so the click is queued beforehand and runs
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* ok = QVCommonString::instance().outlet<QPushButton>("_btn_Ok");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), "OK");
        ok->click();
    });
    EXPECT_EQ(QVCommonString::alertModalMsg("The meeting has ended."), 0);
    auto* label = strings().outlet<QLabel>("_lab_Msg");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "The meeting has ended.");
    // The window fits the label with equal margins left and right: a label at x = 20 that is 300
    // wide needs a window 340 wide.
    EXPECT_EQ(strings().window()->width(), label->width() + 2 * label->x());
    EXPECT_FALSE(strings().window()->isVisible());
}

}  // namespace
}  // namespace app
