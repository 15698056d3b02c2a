// The settings window offscreen over a room of the test's own: the
// resolution rows by room width, what saving stores and applies, the
// language change, the kept devices and the run-at-login box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "MainFrame/Host/tests/PanelTestWorld.h"
#include "MainFrame/SystemSet/QVWndSystemSetCtrl.h"
#include "app/QVCommonString.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;
using paneltest::PanelWorld;
using Strings = std::vector<std::string>;

// The key is looked up at the moment of the call, so an expectation evaluated after a switch to
// German compares with the German text.
std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// Each test gets a room of its own with local user 1001, one camera channel and English strings.
// The stored configuration sits in `world` and can be changed before or after a window opens. What
// a window would apply lands in the vectors below.
class SystemSet : public ::testing::Test {
protected:
    SystemSet() {
        // The source is replaced before languageChanged(), the order used at every language switch
        // here.
        app::QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
        app::QVCommonString::instance().languageChanged();
        RoomUserInfo ann = PanelWorld::User(1001, "Ann", 3);
        VideoChannel cam;
        cam.bID = 0;
        cam.strName = "Test camera";
        ann.vclMgr.AddChannel(cam);
        world.put(ann);
        world.setLocal(1001);
        world.facade.str_appLanCodeString = "en";
        // 640 is the room's video width, which offers rows 0 and 1, 352*288 and 640*480. The frame
        // rate of 15 enters the bit rate expected after a save.
        world.config.client.config.dwVideoWidth = 640;
        world.config.client.config.dwVideoFrameRate = 15;
        // devices() is static and shared by all windows. The functions put in here capture this
        // fixture, so they must not outlive it; the destructor empties them.
        auto& dev = QVWndSystemSetCtrl::devices();
        dev.hasCamera = [this] { return camera; };
        dev.captureDevices = [] { return Strings{"Built-in microphone", "Headset microphone"}; };
        dev.playbackDevices = [] { return Strings{"Speakers", "Headset"}; };
        dev.restartPreview = [this](uint64_t user, int64_t media) {
            previews.push_back(std::to_string(user) + ":" + std::to_string(media));
        };
        posts = platform::ui::ScopedObservation(
            "AppLanguageChanged",
            [this](const std::string&, const platform::ui::NotificationInfo&) { ++posted; });
    }
    // The strings' language is global too, and the facade's code is the sign that a test changed
    // it. A test that switches the strings without a save must therefore set str_appLanCodeString
    // itself, or the next test would start in German.
    ~SystemSet() override {
        QVWndSystemSetCtrl::devices() = {};
        if (world.facade.str_appLanCodeString != "en") {
            app::QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
            app::QVCommonString::instance().languageChanged();
        }
    }
    // The recorders are installed before the window is shown. They only record: a save through
    // them leaves world.config.audio and world.config.video as they were, so tests set stored
    // devices by hand. The login answer is read at each call, so a test can change it between two
    // saves.
    std::unique_ptr<QVWndSystemSetCtrl> open() {
        auto w = std::make_unique<QVWndSystemSetCtrl>();
        w->applyAudio = [this](const std::shared_ptr<AudioParamObj>& p) { audio.push_back(*p); };
        w->applyVideo = [this](const std::shared_ptr<VideoParamObj>& p) { video.push_back(*p); };
        w->kindler = [this](bool on) {
            kindlerCalls.push_back(on);
            return kindlerAnswer;
        };
        w->showQVWindow();
        return w;
    }
    Strings items(QComboBox* box) {
        Strings out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }
    // Counts the logged calls that begin with "WriteSysParam"; rfind with position 0 matches only
    // at the start. The log accumulates, so a test clears it before the save it wants to measure.
    size_t sysWrites() {
        size_t n = 0;
        for (const auto& c : world.config.log.Calls())
            if (c.rfind("WriteSysParam", 0) == 0) ++n;
        return n;
    }

    PanelWorld world;
    bool camera = true;
    Strings previews;
    std::vector<AudioParamObj> audio;
    std::vector<VideoParamObj> video;
    std::vector<bool> kindlerCalls;
    app::LoginItemResult kindlerAnswer{true, ""};
    platform::ui::ScopedObservation posts;
    int posted = 0;
};

// Each threshold is tried one below and exactly on it: 351 gives no row and 352 the first, 639
// still one and 640 two, 1279 still two and 1280 all three. 4096 shows that a larger width adds
// nothing.
TEST(VideoSizeRows, FollowTheRoomsVideoWidth) {
    struct Case {
        uint64_t width;
        std::vector<int> rows;
    };
    const Case cases[] = {{0, {}},       {351, {}},      {352, {0}},        {639, {0}},
                          {640, {0, 1}}, {1279, {0, 1}}, {1280, {0, 1, 2}}, {4096, {0, 1, 2}}};
    for (const Case& c : cases) EXPECT_EQ(resolutionRowsForWidth(c.width), c.rows) << c.width;
}

TEST_F(SystemSet, ShowingFillsTheListsAndSelectsTheStoredSettings) {
    // The stored values are set before open(), because showing the window reads them. Each differs
    // from the default choice: language 2 rather than 1, the second microphone, the second size.
    world.config.sys.wLanguage = 2;
    world.config.sys.bAutoRun = 1;
    world.config.audio.nCapDevIndex = 1;
    world.config.video[0].nWidth = 640;
    world.config.video[0].nHeigth = 480;
    auto w = open();
    EXPECT_EQ(items(w->popBtn_Resolution), (Strings{"352*288", "640*480"}));
    EXPECT_EQ(w->popBtn_Resolution->currentText().toStdString(), "640*480");
    EXPECT_EQ(items(w->popBtn_Micro), (Strings{"Built-in microphone", "Headset microphone"}));
    EXPECT_EQ(w->popBtn_Micro->currentIndex(), 1);
    EXPECT_EQ(w->popBtn_Volume->currentIndex(), 0);
    EXPECT_EQ(w->popBtn_Lan->currentData().toLongLong(), 2);
    EXPECT_TRUE(w->btn_RunWithSystem->isChecked());
    // User 1001 and media 0, the id of the camera channel added in the fixture; one restart for
    // one showing.
    EXPECT_EQ(previews, Strings{"1001:0"});
    uit::saveArtefact(w->window(), "settings-en");
    w->close();
    // A stored language id that no item has: the current language's item.
    world.config.sys.wLanguage = 0;
    auto again = open();
    EXPECT_EQ(again->popBtn_Lan->currentData().toLongLong(), 1);
}

TEST_F(SystemSet, SavingStoresTheChosenSizeWithItsBitRate) {
    auto w = open();
    w->popBtn_Resolution->setCurrentIndex(1);
    // Opening already started the preview once. Without this the entry from the showing would be
    // counted with the one from the save.
    previews.clear();
    EXPECT_TRUE(w->saveSystemSet());
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].nWidth, 640);
    EXPECT_EQ(video[0].nHeigth, 480);
    EXPECT_EQ(video[0].nFrameRate, 15);
    // The room's frame rate times the factor of the chosen row: 15 * 76800 = 1152000.
    EXPECT_EQ(video[0].nBitrate, 15 * 76800);
    EXPECT_EQ(video[0].bAutoAdjust, 1);
    EXPECT_EQ(previews, Strings{"1001:0"});  // the stored size was another
    // The devices: chosen ones are stored, an empty choice keeps the stored one.
    ASSERT_EQ(audio.size(), 1u);
    // Playback is given index -1, no selection, so the 1 expected below can come only from this
    // stored value, while the microphone's 1 comes from its list.
    world.config.audio.nPlayDevIndex = 1;
    w->popBtn_Micro->setCurrentIndex(1);
    w->popBtn_Volume->setCurrentIndex(-1);
    w->saveSystemSet();
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[1].nCapDevIndex, 1);
    EXPECT_EQ(audio[1].nPlayDevIndex, 1);
}

TEST_F(SystemSet, WithoutACameraTheStoredVideoSizeStays) {
    camera = false;
    auto w = open();
    EXPECT_FALSE(w->popBtn_Resolution->isEnabled());
    EXPECT_FALSE(w->popBtn_Camera->isEnabled());
    EXPECT_EQ(items(w->popBtn_Camera), Strings{T("systemSetWnd_msg_NoCamera")});
    // The preview stays, with its tile's picture of no video.
    EXPECT_FALSE(w->view_Video->isHidden());
    EXPECT_TRUE(previews.empty());
    w->saveSystemSet();
    EXPECT_TRUE(video.empty());
    // A room narrower than the smallest size offers none either.
    camera = true;
    // 320 is below 352, so no row fits. With the camera back, the width alone must disable the
    // list, and `video` must still be empty after saves from both windows.
    world.config.client.config.dwVideoWidth = 320;
    auto narrow = open();
    EXPECT_EQ(items(narrow->popBtn_Resolution), Strings{T("systemSetWnd_msg_NoResolution")});
    EXPECT_FALSE(narrow->popBtn_Resolution->isEnabled());
    narrow->saveSystemSet();
    EXPECT_TRUE(video.empty());
}

// Without a sound server or a camera each list says what it lacks, in the
// language shown, and saving keeps the devices stored; without a sound
// settings program the button says so.
TEST_F(SystemSet, WithoutDevicesTheListsSaySoAndTheStoredDevicesStay) {
    camera = false;
    auto& dev = QVWndSystemSetCtrl::devices();
    dev.captureDevices = [] { return Strings{}; };
    dev.playbackDevices = [] { return Strings{}; };
    dev.soundSettingsProgram = [] { return std::string(); };
    // Both indexes differ from 0, the place of the single message item in each list. A save that
    // took the list's index would store 0 and fail the checks below.
    world.config.audio.nCapDevIndex = 2;
    world.config.audio.nPlayDevIndex = 1;
    auto w = open();
    const struct {
        QComboBox* box;
        const char* key;
    } lists[] = {{w->popBtn_Micro, "systemSetWnd_msg_NoMicro"},
                 {w->popBtn_Volume, "systemSetWnd_msg_NoSpeaker"},
                 {w->popBtn_Camera, "systemSetWnd_msg_NoCamera"},
                 {w->popBtn_Resolution, "systemSetWnd_msg_NoResolution"}};
    for (const auto& l : lists) {
        EXPECT_EQ(items(l.box), Strings{T(l.key)}) << l.key;
        EXPECT_FALSE(l.box->isEnabled()) << l.key;
    }
    w->onSoundSet();
    EXPECT_EQ(w->lastMessage, T("systemSetWnd_msg_NoSoundSet"));
    uit::saveArtefact(w->window(), "settings-no-devices-en");
    w->saveSystemSet();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].nCapDevIndex, 2);
    EXPECT_EQ(audio[0].nPlayDevIndex, 1);
    app::QVCommonString::setLanguageCodeSource([] { return std::string("de"); });
    app::QVCommonString::instance().languageChanged();
    // Nothing is saved in German here, so the facade's code is set by hand; the destructor also
    // relies on it to restore English.
    world.facade.str_appLanCodeString = "de";
    w->languageChanged();
    for (const auto& l : lists) EXPECT_EQ(items(l.box), Strings{T(l.key)}) << l.key;
    // Guards the loop above: had the strings stayed English, both sides would still agree and the
    // loop would prove nothing.
    EXPECT_NE(T("systemSetWnd_msg_NoMicro"), "No microphone found");
    uit::saveArtefact(w->window(), "settings-no-devices-de");
    w->close();
    // Devices that come later fill the lists at the next showing.
    dev.captureDevices = [] { return Strings{"Headset microphone"}; };
    w->showQVWindow();
    EXPECT_EQ(items(w->popBtn_Micro), Strings{"Headset microphone"});
    EXPECT_TRUE(w->popBtn_Micro->isEnabled());
}

TEST_F(SystemSet, ALanguageChangeIsStoredAndPostedOnce) {
    auto w = open();
    // Drops the writes logged while opening. A save with the language unchanged then writes the
    // system parameters once and posts nothing; one with a new language writes them twice and
    // posts once.
    world.config.log.Clear();
    w->saveSystemSet();
    EXPECT_EQ(sysWrites(), 1u);
    EXPECT_EQ(posted, 0);
    // Chosen by the item's data, the language id, so the test doesn't depend on the order of the
    // list.
    w->popBtn_Lan->setCurrentIndex(w->popBtn_Lan->findData(2));
    world.config.log.Clear();
    w->saveSystemSet();
    EXPECT_EQ(sysWrites(), 2u);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(world.facade.str_appLanCodeString, "de");
    EXPECT_EQ(world.config.sys.wLanguage, 2);
    // The save has set the facade's code, but the fixture's string source still answers "en". The
    // test switches it before the window retitles itself.
    app::QVCommonString::setLanguageCodeSource([] { return std::string("de"); });
    app::QVCommonString::instance().languageChanged();
    w->languageChanged();
    EXPECT_EQ(w->window()->windowTitle().toStdString(), T("systemSetWnd_Title"));
    EXPECT_EQ(w->lab_Resolution->text().toStdString(), T("systemSetWnd_lab_Resolution"));
    uit::saveArtefact(w->window(), "settings-de");
}

TEST_F(SystemSet, TheRunAtLoginBoxIsStoredOnlyWhenTheEntryWasWritten) {
    auto w = open();
    w->btn_RunWithSystem->setChecked(true);
    // A failed answer carries the key of a message, which the window shows as translated text.
    kindlerAnswer = {false, "systempSetWnd_msg_LaunchHelperNotFound"};
    w->saveSystemSet();
    EXPECT_EQ(kindlerCalls, std::vector<bool>{true});
    EXPECT_EQ(world.config.sys.bAutoRun, 0);
    EXPECT_FALSE(w->btn_RunWithSystem->isChecked());
    EXPECT_EQ(w->lastMessage, T("systempSetWnd_msg_LaunchHelperNotFound"));
    kindlerAnswer = {true, ""};
    // The failed save cleared the box, so it has to be ticked again before the second attempt.
    w->btn_RunWithSystem->setChecked(true);
    w->saveSystemSet();
    EXPECT_EQ(world.config.sys.bAutoRun, 1);
    // Unchanged: the launcher is not asked again.
    w->saveSystemSet();
    // Two calls so far, the refused one and the accepted one; the third save found the box equal
    // to the stored value.
    EXPECT_EQ(kindlerCalls.size(), 2u);
    w->btn_RunWithSystem->setChecked(false);
    w->saveSystemSet();
    EXPECT_EQ(kindlerCalls.back(), false);
    EXPECT_EQ(world.config.sys.bAutoRun, 0);
}

}  // namespace
}  // namespace mainframe
