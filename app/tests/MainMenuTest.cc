// The main menu: split items hidden above the product's maximum, the tick
// of the layout in force, the request items' titles and states, and the
// one shared instance.
#include "app/QVMainMenuController.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "app/QVCommonString.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/UiTesting.h"

namespace app {
namespace {

// Expected titles come from the string table in the current language, so rewording a string does
// not break the tests that use this.
std::string T(const std::string& key) {
    return QVCommonString::getCommonStringByKey(key);
}

// Returns tags in menu order, which is why 3 stands last in the expected lists. Layout items that
// are not splits carry no positive tag and are skipped: with maximum 0 the list is empty although
// the standard layout stays visible.
std::vector<long> VisibleSplitTags(const QVMainMenuController& m) {
    std::vector<long> tags;
    for (QAction* a : m.menu(2)->actions())
        if (platform::ui::itemTag(a) > 0 && !platform::ui::isItemHidden(a))
            tags.push_back(platform::ui::itemTag(a));
    return tags;
}

class MainMenu : public ::testing::Test {
protected:
    MainMenu() {
        platform::ui::testing::ensureApplication();
        // The source is shared by all tests and outlives each of them, so it is set anew here.
        // languageChanged has to follow it for the strings to be read in that language.
        QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
        QVCommonString::instance().languageChanged();
    }
};

TEST_F(MainMenu, SplitItemsFollowTheProductMaximum) {
    struct Case {
        int32_t max;
        std::vector<long> visible;
    } cases[] = {
        {16, {1, 2, 4, 6, 9, 12, 16, 3}},
        {0, {}},
        {2, {1, 2}},
        {3, {1, 2, 3}},
        {64, {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3}},
    };
    for (const auto& c : cases) {
        QVMainMenuController m;
        m.initSplitScreenMenu(c.max);
        m.languageChanged();
        EXPECT_EQ(VisibleSplitTags(m), c.visible) << c.max;
        EXPECT_FALSE(platform::ui::isItemHidden(m.menuItem_StandardLayout));
        // Item 16 is looked up in all cases, even for maximum 0: a split above the maximum is
        // hidden, not removed, and still gets its title.
        EXPECT_EQ(platform::ui::itemWithTag(m.menu(2), 16)->text().toStdString(),
                  T("mainmenu_MenuItem_Layout_Split16"));
        // Actions reach the visible items only.
        std::vector<long> fired;
        // The loop below triggers hidden items too. With maximum 2 it also triggers 3, 4 and the
        // larger ones, yet just 1 and 2 may reach the callback.
        m.setSplitScreenMenuAction([&](long tag) { fired.push_back(tag); });
        for (QAction* a : m.menu(2)->actions())
            if (platform::ui::itemTag(a) > 0) a->trigger();
        EXPECT_EQ(fired, c.visible) << c.max;
    }
}

TEST_F(MainMenu, WindowStateTicksTheLayoutInForce) {
    QVMainMenuController m;
    m.initSplitScreenMenu(64);
    struct Case {
        uint8_t mode, split;
        QAction* QVMainMenuController::*item;  // nullptr: the split item of `split`
    } cases[] = {
        {1, 0, &QVMainMenuController::menuItem_StandardLayout},
        {2, 3, &QVMainMenuController::menuItem_TrainLayout},
        {2, 4, nullptr},
        {6, 6, nullptr},
    };
    for (const auto& c : cases) {
        m.setWndState(c.mode, c.split);
        QAction* want = c.item ? m.*(c.item) : platform::ui::itemWithTag(m.menu(2), c.split);
        // The controller is reused between cases, so checking all actions also shows that the tick
        // of the case before was cleared.
        for (QAction* a : m.menu(2)->actions())
            EXPECT_EQ(platform::ui::itemState(a), a == want)
                << int(c.mode) << "/" << int(c.split) << " " << a->text().toStdString();
    }
    // Comes last because the menu has no items left to check afterwards.
    m.setWndState(2, 4, 1);
    EXPECT_TRUE(m.menu(2)->actions().isEmpty()) << "another product type empties the layout menu";
}

TEST_F(MainMenu, RequestItemsShowTheirState) {
    QVMainMenuController m;
    m.initSplitScreenMenu(16);
    // The first argument enables the item. With false, the 1 must neither tick it nor change its
    // title from the Apply text.
    m.updateMainMenuItem(false, 1);
    EXPECT_FALSE(m.menuItem_ApplyMain->isEnabled());
    EXPECT_FALSE(platform::ui::itemState(m.menuItem_ApplyMain));
    EXPECT_EQ(m.menuItem_ApplyMain->text().toStdString(), T("mainframeWnd_toolbarItem_ApplyMaining"));
    m.updateMainMenuItem(true, 2);
    EXPECT_TRUE(platform::ui::itemState(m.menuItem_ApplyMain));
    EXPECT_EQ(m.menuItem_ApplyMain->text().toStdString(), T("mainmenu_MenuItem_GiveupMain"));
    // With 0 the item offers to apply although it is enabled; the chair item below, given 1,
    // already shows its give-up title.
    m.updateSpeakerMenuItem(true, 0);
    EXPECT_EQ(m.menuItem_ApplySpeak->text().toStdString(), T("mainmenu_MenuItem_ApplySpeak"));
    m.updateChairMenuItem(true, 1);
    EXPECT_EQ(m.menuItem_ApplyChair->text().toStdString(), T("mainmenu_MenuItem_GiveupChair"));
    // A pending request shows the Apply text after a language change.
    m.updateSpeakerMenuItem(true, 1);
    m.languageChanged();
    EXPECT_EQ(m.menuItem_ApplySpeak->text().toStdString(), T("mainmenu_MenuItem_ApplySpeak"));
    m.setEnabledMeetingMenu(false);
    for (QAction* a : m.menu(1)->actions()) EXPECT_FALSE(a->isEnabled());
}

// Each title names the product once, where the language puts it.
TEST_F(MainMenu, TitlesNameTheProductOnce) {
    struct Case {
        std::string language;
        std::string about, hide, quit, help;
    } cases[] = {
        {"en", "About Quorvane", "Hide Quorvane", "Quit Quorvane", "Quorvane Help"},
        {"de", "Über Quorvane", "Quorvane ausblenden", "Quorvane beenden", "Quorvane-Hilfe"},
    };
    for (const auto& c : cases) {
        // The lambda keeps a reference to the loop's case, so it may be called just while that
        // case exists. The reset after the loop has to replace it before the language is read
        // again.
        QVCommonString::setLanguageCodeSource([&] { return c.language; });
        QVCommonString::instance().languageChanged();
        QVMainMenuController m;
        m.languageChanged();
        EXPECT_EQ(m.menuItem_About->text().toStdString(), c.about);
        EXPECT_EQ(m.menuItem_Hide->text().toStdString(), c.hide);
        EXPECT_EQ(m.menuItem_Quit->text().toStdString(), c.quit);
        EXPECT_EQ(m.menuItem_QVHelp->text().toStdString(), c.help);
    }
    QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
    QVCommonString::instance().languageChanged();
}

TEST_F(MainMenu, AboutShowsTheConfiguredVersion) {
    QVMainMenuController m;
    // The version is set before languageChanged, and the label is read after both: it joins the
    // translated word with the number exactly as given, leading zeros included.
    m.setClientVersion("03.09.00.01");
    m.languageChanged();
    EXPECT_EQ(m.lab_ProgramVersion->text().toStdString(), "Version 03.09.00.01");
    EXPECT_EQ(m.lab_ProgramName->text().toStdString(), "Quorvane");
}

TEST_F(MainMenu, FirstControllerStaysTheSharedOne) {
    QVMainMenuController a, b;
    a.initInstance();
    // The second call must be ignored rather than take over, so the shared pointer still leads to
    // the first controller.
    b.initInstance();
    EXPECT_EQ(QVMainMenuController::instance(), &a);
}

// Without a manual the help menu has no item: it is not shown at all,
// rather than dropping down empty. The others keep theirs.
TEST_F(MainMenu, EmptyManualHidesHelp) {
    // The test rests on this setting: if the strings named a manual, the help item would have
    // something to open and the checks below would not apply, so it stops here.
    ASSERT_TRUE(T("ManualFile").empty());
    QVMainMenuController m;
    m.initAction();
    EXPECT_TRUE(platform::ui::isItemHidden(m.menuItem_QVHelp));
    // A menu's entry in the bar is its menuAction; hiding the item inside would leave that entry
    // in place. Menu 4 is the help menu, and 0 to 3 must stay visible.
    EXPECT_FALSE(m.menu(4)->menuAction()->isVisible());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(m.menu(i)->menuAction()->isVisible()) << i;
}

}  // namespace
}  // namespace app
