// The status bar and the sound levels: the level rules against devices in
// memory, the network poll on a hand-stepped clock, the buttons and sliders
// against a recording audio device, and, against a PulseAudio server of the
// test's own, the system's levels and mutes read back with pactl.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <fstream>
#include <sstream>

#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"
#include "MainFrame/Host/tests/PanelTestWorld.h"
#include "MainFrame/StatusBar/QVViewStatusBarCtrl.h"
#include "MainFrame/StatusBar/Sonivar.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/sound/SystemSound.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Timers.h"
#include "platform/ui/Workspace.h"
#include "platform/ui/testing/UiTesting.h"
#include "tests/support/PrivatePulseServer.h"

namespace mainframe {
namespace {

namespace ps = platform::sound;
namespace uit = platform::ui::testing;
using paneltest::PanelWorld;
using Strings = std::vector<std::string>;

// Looks the key up at the time of the call, so an expectation built with it follows a language
// switch made earlier in the same test.
std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// Both ids must differ from 0, which the tests use for "no default device". Log lines and recorded
// writes print them in hexadecimal, as in "level 0x21 1.000".
constexpr uint32_t kSpeaker = 0x21, kMicrophone = 0x31;

// Puts an in-memory sound layer with one speaker and one microphone in place of the system's for
// as long as the object lives, and collects Sonivar's log lines. The layer and the log sink are
// process-wide, so two of these must not be alive at once.
struct SoundFixture {
    SoundFixture() {
        fake = std::make_shared<ps::FakeSystemSound>();
        fake->devices[kSpeaker] = {};
        fake->devices[kMicrophone] = {};
        fake->defaultOutput = kSpeaker;
        fake->defaultInput = kMicrophone;
        ps::setSystemSound(fake);
        // The sink holds a pointer to this object. The destructor therefore has to clear it, or a
        // later log line would be written into a destroyed vector.
        Sonivar::setLogSink([this](const std::string& line) { logs.push_back(line); });
    }
    ~SoundFixture() {
        ps::setSystemSound(nullptr);
        Sonivar::setLogSink({});
    }
    std::shared_ptr<ps::FakeSystemSound> fake;
    Strings logs;
};

// Each row states one request together with the exact device writes and log lines it may cause, in
// order. A successful set writes the level first and takes the mute off second.
TEST(Sonivar, LevelsAreClampedAndTinyLevelsMute) {
    struct Case {
        const char* name;
        float request;
        // May be left empty, in which case the device keeps its default state. The loop tests it
        // first, because calling an empty std::function throws.
        std::function<void(ps::FakeSystemSound::Device&)> prepare;
        Strings writes;
        Strings logs;
    };
    // A request is clamped first and compared with the mute threshold second: -0.2 becomes 0.0,
    // which is below 0.005, so only the mute is written. The 0.005 row sits on the edge: as a
    // float, 0.005 is slightly smaller than the double 0.005, so the row passes only if the
    // comparison does not treat that rounding as being below the threshold.
    const Case cases[] = {
        {"1.7 is set as 1.0",
         1.7f,
         {},
         {"level 0x21 1.000", "mute 0x21 0"},
         {"Tentative volume ( 1.70) was out of range; reset to  1.00"}},
        {"-0.2 reads as 0.0 and mutes",
         -0.2f,
         {},
         {"mute 0x21 1"},
         {"Tentative volume (-0.20) was out of range; reset to  0.00"}},
        {"0.004 mutes and keeps the level", 0.004f, {}, {"mute 0x21 1"}, {}},
        {"0.005 sets the level and unmutes", 0.005f, {}, {"level 0x21 0.005", "mute 0x21 0"}, {}},
        {"without a mute the level is set and the unmute fails",
         0.5f,
         [](auto& d) { d.hasMute = false; },
         {"level 0x21 0.500"},
         {"Unable to set volume for device 0x21"}},
        {"without a mute a tiny level changes nothing",
         0.001f,
         [](auto& d) { d.hasMute = false; },
         {},
         {"The Volume device 0x21 does not have a volume to set"}},
        {"a read-only level",
         0.5f,
         [](auto& d) { d.levelSettable = false; },
         {},
         {"The volume of device 0x21 cannot be set"}},
        {"a mute that cannot be set",
         0.0f,
         [](auto& d) { d.muteSettable = false; },
         {},
         {"Should mute Volume device 0x21 but did not success", "The volume of device 0x21 cannot be set"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each row starts with empty writes and logs and undoes what the
        // previous row's prepare changed.
        SoundFixture s;
        if (c.prepare) c.prepare(s.fake->devices[kSpeaker]);
        Sonivar::setSystemVolume(c.request);
        EXPECT_EQ(s.fake->writes, c.writes) << c.name;
        EXPECT_EQ(s.logs, c.logs) << c.name;
    }
}

// Covers the readings that cannot be taken literally: a level above 1.0, a microphone that is not
// there, and the two ways the lookup of a default device can fail.
TEST(Sonivar, ReadingGivesClampedLevelsAndUnknownMutes) {
    SoundFixture s;
    s.fake->devices[kSpeaker].level = 1.2f;
    EXPECT_EQ(Sonivar::systemVolume(), 1.0f);
    s.fake->devices[kSpeaker].mute = 1;
    EXPECT_EQ(Sonivar::isDefautVolumeMute(), 1);
    // Id 0 stands for no default microphone. The level then reads 0.0 and the mute -1, and the two
    // reads together leave a single log line.
    s.fake->defaultInput = 0;
    EXPECT_EQ(Sonivar::systemMicphone(), 0.0f);
    EXPECT_EQ(Sonivar::isDefautMicphoneMute(), -1);
    EXPECT_EQ(s.logs, Strings{"Micphone Device unknown"});
    s.logs.clear();
    // The first failure is a system that has no such property at all, the second a property that
    // exists but cannot be read. The property is switched back on before the second, so that the
    // read error is what gets tested. Both give id 0 and one log line.
    s.fake->hasDefaultProperty = false;
    EXPECT_EQ(Sonivar::defaultOutputDevice(), 0u);
    s.fake->hasDefaultProperty = true;
    s.fake->failDefaultRead = true;
    EXPECT_EQ(Sonivar::defaultInputDevice(), 0u);
    EXPECT_EQ(s.logs, (Strings{"Unable to get default Output audio device",
                               "Unable to get output audio input device"}));
    s.fake->failDefaultRead = false;
    s.fake->defaultInput = kMicrophone;
    // The device can be found but refuses writes. applyMuteForMicphone returns nothing, so the log
    // line is the only sign of the failure.
    s.fake->devices[kMicrophone].failWrites = true;
    s.logs.clear();
    Sonivar::applyMuteForMicphone(true);
    EXPECT_EQ(s.logs, Strings{"Cannot change mute status of Micphone device 0x31"});
}

// ---------------------------------------------------------------- the status bar

class RecordingAudioDevice : public StatusBarAudioDevice {
public:
    // Each setter appends one line, so a comparison with this list checks the order and the number
    // of calls as well as their values. Tests clear it before the step they want to look at.
    Strings calls;
    void setCapVolume(int32_t v) override { calls.push_back("cap " + std::to_string(v)); }
    void setPlayVolume(int32_t v) override { calls.push_back("play " + std::to_string(v)); }
    void setCapMute(bool m) override { calls.push_back(std::string("capMute ") + (m ? "1" : "0")); }
    void setPlayMute(bool m) override { calls.push_back(std::string("playMute ") + (m ? "1" : "0")); }
    int32_t captureDeviceCount() override { return microphones; }
    int32_t playbackDeviceCount() override { return speakers; }
    // One device of each kind unless a test changes it; 0 stands for a computer without that kind
    // of device.
    int32_t microphones = 1, speakers = 1;
};

// A status bar in a real window, with its surroundings replaced: the clock is advanced by hand,
// the system mixer is in memory, the audio device records its calls and the network level is a
// plain member. Tests change those members and then look at the bar's widgets.
class StatusBar : public ::testing::Test {
protected:
    // The timer factory, the audio device factory and the camera probe are set before the bar is
    // created, so that whatever the bar asks for finds the replacements.
    StatusBar() {
        timers = std::make_shared<platform::ui::ManualTimerFactory>();
        platform::ui::setTimerFactory(timers);
        // The last argument is the role: the tests expect 3 to be shown as the chair and 2 as an
        // attender.
        RoomUserInfo ann = PanelWorld::User(1001, "Ann", 3);
        ann.audioChannel.bHasAudio = 1;
        VideoChannel cam;
        cam.bID = 0;
        ann.vclMgr.AddChannel(cam);
        world.put(ann);
        world.setLocal(1001);
        world.container.m_CurRoomInfo.strRoomName = "Weekly Review";
        world.container.m_CurRoomInfo.dwRoomID = 1001;
        world.container.m_CurRoomInfo.dwCurUserCount = 2;
        world.config.audio.nCapVolume = 70;
        device = std::make_shared<RecordingAudioDevice>();
        // Returns the same object on each request, so the calls the bar makes can be read back
        // through the device member. The lambda points at this fixture, which is why the
        // destructor takes it out again.
        QVViewStatusBarCtrl::setAudioDeviceFactory([this] { return device; });
        QVViewStatusBarCtrl::setCameraProbe([] { return true; });
        window = new QWidget;
        window->resize(900, 200);
        world.host.window = window;
        chat = QVViewChatCtrl::create();
        world.host.chat = chat.get();
        bar = std::make_unique<QVViewStatusBarCtrl>(window);
        bar->view()->setGeometry(0, 168, 900, 32);
        // Reads the member at each poll, so a test changes the network state just by assigning
        // level.
        bar->netLevel = [this] { return level; };
        window->show();
    }
    // The bar goes before the window that was passed to it. The process-wide hooks are reset last,
    // so the bar can still use them while it is being destroyed.
    ~StatusBar() override {
        bar->destroy();
        bar.reset();
        delete window;
        QVViewStatusBarCtrl::setAudioDeviceFactory({});
        QVViewStatusBarCtrl::setCameraProbe({});
        platform::ui::setTimerFactory(nullptr);
    }
    // Declared first, so the in-memory mixer is in place before the constructor body runs and goes
    // away after the other members.
    SoundFixture sound;
    std::shared_ptr<platform::ui::ManualTimerFactory> timers;
    PanelWorld world;
    std::shared_ptr<RecordingAudioDevice> device;
    QWidget* window = nullptr;
    std::shared_ptr<QVViewChatCtrl> chat;
    std::unique_ptr<QVViewStatusBarCtrl> bar;
    int64_t level = 3;
};

TEST_F(StatusBar, TheNetworkLevelIsPolledAtOnceAndEveryFiveSeconds) {
    int polls = 0;
    // Replaces the fixture's function with one that counts, before the first languageChanged,
    // which is the call that starts the polling.
    bar->netLevel = [&] {
        ++polls;
        return level;
    };
    bar->languageChanged();
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(bar->netStateImage(), "img-statusbar-netstate-3");
    const std::string tip3 = bar->imgView_NetState->toolTip().toStdString();
    EXPECT_EQ(tip3, T("statusbarView_netState_Head") + T("statusbarView_netState_Tip3"));
    // One millisecond short of the interval nothing may happen; the next one completes 5000 and
    // brings the second poll.
    timers->advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(polls, 1);
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(polls, 2);
    // The picture changes only with the next poll, so the clock has to move a full interval before
    // the new level can be seen.
    level = 4;
    timers->advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(bar->netStateImage(), "img-statusbar-netstate-4");
    EXPECT_EQ(bar->imgView_NetState->toolTip().toStdString(),
              T("statusbarView_netState_Head") + T("statusbarView_netState_Tip4"));
    // A second language pass starts no second poll.
    bar->languageChanged();
    EXPECT_EQ(timers->pendingCount(), 1u);
    // After destroy (a reconnect keeps the controller) the poll starts again.
    bar->destroy();
    EXPECT_EQ(timers->pendingCount(), 0u);
    bar->languageChanged();
    EXPECT_EQ(timers->pendingCount(), 1u);
}

TEST_F(StatusBar, ALostNetworkShowsOneAlertThatLetsTheUserStayOrLeave) {
    // Set before polling starts, so the very first poll already finds the network lost and raises
    // the alert.
    level = 0;
    bar->languageChanged();
    ASSERT_NE(bar->netAlert(), nullptr);
    EXPECT_EQ(bar->netAlert()->messageText(), T("systembarView_netState_Error"));
    auto* first = bar->netAlert();
    timers->advance(std::chrono::milliseconds(15000));  // three more ticks at level 0
    // The same pointer after three more polls shows that an open alert is neither replaced nor
    // joined by a second one.
    EXPECT_EQ(bar->netAlert(), first);
    uit::saveArtefact(bar->netAlert()->dialog(), "statusbar-network-alert-en");
    // Stay, the default: nothing ends; the next tick at level 0 asks again.
    EXPECT_EQ(bar->netAlert()->buttons()[0]->text().toStdString(), T("statusbarView_netState_Stay"));
    bar->netAlert()->buttons()[0]->click();
    // Lets the dialog finish closing before the test looks at whether the bar has let go of the
    // alert.
    uit::processEvents();
    EXPECT_EQ(bar->netAlert(), nullptr);
    EXPECT_TRUE(world.host.handed.empty());
    timers->advance(std::chrono::milliseconds(5000));
    ASSERT_NE(bar->netAlert(), nullptr);
    bar->netAlert()->buttons()[1]->click();
    uit::processEvents();
    // The second button leaves the meeting: the host is handed the quit first and the terminate
    // after it.
    EXPECT_EQ(world.host.handed, (Strings{"quit", "terminate"}));
}

TEST_F(StatusBar, InitialisationShowsTheRoomTheRoleAndTheDevices) {
    // A muted microphone must show as slider 0 and button state 2 whatever its level is, while the
    // unmuted speaker shows its level in percent, 0.63 as 63.
    sound.fake->devices[kMicrophone].mute = 1;
    sound.fake->devices[kSpeaker].level = 0.63f;
    bar->initStatusBar();
    bar->languageChanged();
    EXPECT_EQ(bar->btn_RoomInfo->realTitle(), "Weekly Review");
    EXPECT_EQ(bar->lab_RoomIDData->text().toStdString(), "1001");
    // The room information holds a count of 2 and the label shows 3 after initialisation.
    // updateInlineCount below then shows 1, which matches the one user put into the world.
    EXPECT_EQ(bar->lab_OnlineCountData->text().toStdString(), "3");
    EXPECT_EQ(bar->lab_RoleData->text().toStdString(), T("statusbarView_role_Chair"));
    EXPECT_EQ(bar->imgBtn_Micro->buttonState(), 2);
    EXPECT_EQ(bar->slider_Micro->value(), 0);
    EXPECT_EQ(bar->imgBtn_Volume->buttonState(), 1);
    EXPECT_EQ(bar->slider_Volume->value(), 63);
    EXPECT_EQ(bar->imgBtn_Camera->buttonState(), 1);
    bar->updateInlineCount();
    EXPECT_EQ(bar->lab_OnlineCountData->text().toStdString(), "1");
    // Only the local user's role shows, whoever the event names.
    world.put(PanelWorld::User(1001, "Ann", 2));
    bar->OnUserUpdateInfo(world.mirror(4242));
    EXPECT_EQ(bar->lab_RoleData->text().toStdString(), T("statusbarView_role_Attender"));
    uit::saveArtefact(bar->view(), "statusbar-en");
    bar->onShowRoomInfo();
    uit::saveArtefact(bar->wndCtrl_RoomInfo->window(), "statusbar-roominfo-en");
    // Without a camera the button goes.
    QVViewStatusBarCtrl::setCameraProbe([] { return false; });
    // The probe is asked again at each initialisation, so the changed answer takes effect without
    // a new bar.
    bar->initStatusBar();
    EXPECT_TRUE(bar->imgBtn_Camera->isHidden());
}

// Without a sound server, its devices or a camera the bar says so once, in
// the language shown, and prints none of the system mixer's lines; with a
// sound device but no system mixer the sliders show the device's levels.
TEST_F(StatusBar, WithoutDevicesTheBarSaysSoAndTheSystemMixerIsLeftAlone) {
    // There is neither a system default device nor an audio device of the bar's own, and no
    // camera. This is the case in which all three names appear in the message, in the order
    // microphone, speaker, camera.
    sound.fake->defaultInput = 0;
    sound.fake->defaultOutput = 0;
    device->microphones = 0;
    device->speakers = 0;
    QVViewStatusBarCtrl::setCameraProbe([] { return false; });
    bar->initStatusBar();
    bar->languageChanged();
    EXPECT_EQ(bar->lab_DeviceState->text().toStdString(),
              app::QVCommonString::formatStringByKey(
                  "statusbarView_msg_NotFound",
                  {T("statusbarView_device_Micro") + ", " + T("statusbarView_device_Speaker") + ", " +
                   T("statusbarView_device_Camera")}));
    EXPECT_FALSE(bar->lab_DeviceState->isHidden());
    for (QSlider* s : {bar->slider_Micro, bar->slider_Volume}) EXPECT_FALSE(s->isEnabled());
    EXPECT_EQ(bar->imgBtn_Micro->buttonState(), 0);
    // These three steps, a mute click, a slider move and a remote level, would each reach for the
    // system mixer. Without one they must leave button state 0 and write no log line.
    bar->onMicroBtn();
    bar->slider_Volume->setValue(30);
    auto remote = std::make_shared<AudioParamObj>();
    remote->nCapVolume = remote->nPlayVolume = 50;
    bar->OnSetAudioParam(remote);
    EXPECT_EQ(bar->imgBtn_Volume->buttonState(), 0);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(sound.logs.empty()) << sound.logs.front();
    uit::saveArtefact(bar->view(), "statusbar-no-devices-en");
    // The source of the language code changes first, then the string table reloads, and only then
    // is the bar told. In another order the bar would fetch its texts from the old table.
    app::QVCommonString::setLanguageCodeSource([] { return std::string("de"); });
    app::QVCommonString::instance().languageChanged();
    bar->languageChanged();
    EXPECT_EQ(bar->lab_DeviceState->text().toStdString(),
              app::QVCommonString::formatStringByKey(
                  "statusbarView_msg_NotFound",
                  {T("statusbarView_device_Micro") + ", " + T("statusbarView_device_Speaker") + ", " +
                   T("statusbarView_device_Camera")}));
    uit::saveArtefact(bar->view(), "statusbar-no-devices-de");
    // The language is shared by the whole process, so it is put back to English for the tests that
    // follow.
    app::QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
    app::QVCommonString::instance().languageChanged();

    // Sound devices, but no system mixer: the device's own levels, as stored.
    world.config.audio.nCapVolume = 80;
    world.config.audio.nPlayVolume = 65;
    // The system mixer still has no default devices here; only the bar's own audio device reports
    // some. The sliders must therefore take 80 and 65 from the stored configuration.
    device->microphones = device->speakers = 2;
    QVViewStatusBarCtrl::setCameraProbe([] { return true; });
    bar->initStatusBar();
    EXPECT_TRUE(bar->lab_DeviceState->isHidden());
    EXPECT_EQ(bar->slider_Micro->value(), 80);
    EXPECT_EQ(bar->slider_Volume->value(), 65);
    EXPECT_TRUE(bar->slider_Micro->isEnabled());
    device->calls.clear();
    // The first click mutes and shows 0, the second must bring 65 back although there is no system
    // level to read it from.
    bar->onVolumeBtn();
    EXPECT_EQ(bar->slider_Volume->value(), 0);
    bar->onVolumeBtn();
    EXPECT_EQ(bar->slider_Volume->value(), 65);
    EXPECT_EQ(device->calls, (Strings{"playMute 1", "playMute 0"}));
    EXPECT_TRUE(sound.logs.empty()) << sound.logs.front();
}

TEST_F(StatusBar, TheMicrophoneSliderSetsTheDevicesAndStoresTheLevelOnRelease) {
    bar->initStatusBar();
    // Assigned directly to the device, so it is not recorded as a write. The value is there to
    // show further down that muting leaves the level alone.
    sound.fake->devices[kMicrophone].level = 0.7f;
    sound.fake->writes.clear();
    // Dragging: the devices follow, nothing is stored until the slider is let go.
    device->calls.clear();
    sound.fake->writes.clear();
    // Marks the slider as held, which is how Qt tells a drag from a single step; setValue then
    // acts like a movement of the mouse.
    bar->slider_Micro->setSliderDown(true);
    bar->slider_Micro->setValue(0);
    // Zero reaches the audio device as an ordinary level and not as a mute call, while the system
    // device is muted and keeps its 0.7.
    EXPECT_EQ(device->calls, Strings{"cap 0"});
    EXPECT_EQ(bar->imgBtn_Micro->buttonState(), 2);
    EXPECT_EQ(sound.fake->writes, Strings{"mute 0x31 1"});
    EXPECT_EQ(sound.fake->devices[kMicrophone].level, 0.7f);
    EXPECT_EQ(world.config.audio.nCapVolume, 70);
    // Letting go emits the slider's release signal, and only then does the stored level change
    // from 70 to 0.
    bar->slider_Micro->setSliderDown(false);
    EXPECT_EQ(world.config.audio.nCapVolume, 0);
    // A step by key is final at once.
    device->calls.clear();
    sound.fake->writes.clear();
    // The slider is not held now, so the same call counts as a finished change: 40 goes to the
    // device, becomes 0.40 in the system mixer, lifts the mute and is stored at once.
    bar->slider_Micro->setValue(40);
    EXPECT_EQ(device->calls, Strings{"cap 40"});
    EXPECT_EQ(bar->imgBtn_Micro->buttonState(), 1);
    EXPECT_NEAR(sound.fake->devices[kMicrophone].level, 0.40f, 1e-6);
    EXPECT_EQ(sound.fake->devices[kMicrophone].mute, 0u);
    EXPECT_EQ(world.config.audio.nCapVolume, 40);
    // Without an audio device the sliders change nothing and store nothing.
    QVViewStatusBarCtrl::setAudioDeviceFactory({});
    sound.fake->writes.clear();
    bar->slider_Volume->setValue(10);
    EXPECT_TRUE(sound.fake->writes.empty());
    // This test never stored a playback level, so 0 means that the move to 10 was not saved.
    EXPECT_EQ(world.config.audio.nPlayVolume, 0);
}

TEST_F(StatusBar, MuteButtonsToggleBothDevicesAndRemoteLevelsOnlyLook) {
    bar->initStatusBar();
    // Set after the bar was initialised, so the 55 shown once the mute is lifted must have been
    // read from the system device after that.
    sound.fake->devices[kSpeaker].level = 0.55f;
    bar->onVolumeBtn();
    EXPECT_EQ(device->calls, Strings{"playMute 1"});
    EXPECT_EQ(sound.fake->devices[kSpeaker].mute, 1u);
    EXPECT_EQ(bar->slider_Volume->value(), 0);
    EXPECT_EQ(bar->imgBtn_Volume->buttonState(), 2);
    bar->onVolumeBtn();
    EXPECT_EQ(sound.fake->devices[kSpeaker].mute, 0u);
    EXPECT_EQ(bar->slider_Volume->value(), 55);
    EXPECT_EQ(bar->imgBtn_Volume->buttonState(), 1);
    // A remote level of 0 shows the muted look and mutes nothing.
    auto remote = std::make_shared<AudioParamObj>();
    remote->nCapVolume = 0;
    remote->nPlayVolume = 30;
    device->calls.clear();
    // Remote levels are taken over without touching the audio device: a microphone level of 0
    // changes the button's look but not the system mute, and a playback level of 30 moves the
    // slider and the system level to 0.30.
    bar->OnSetAudioParam(remote);
    EXPECT_EQ(bar->imgBtn_Micro->buttonState(), 2);
    EXPECT_EQ(sound.fake->devices[kMicrophone].mute, 0u);
    EXPECT_EQ(bar->slider_Volume->value(), 30);
    EXPECT_NEAR(sound.fake->devices[kSpeaker].level, 0.30f, 1e-6);
    EXPECT_TRUE(device->calls.empty());
    // The camera button says so in the chat.
    bar->onCameraBtn();
    EXPECT_EQ(bar->imgBtn_Camera->buttonState(), 2);
    bar->onCameraBtn();
    EXPECT_EQ(bar->imgBtn_Camera->buttonState(), 1);
}

// A user's click on each button of the bar reaches its action once: the
// interface file names them, and nothing else wires them a second time.
TEST_F(StatusBar, EachButtonsClickReachesItsActionOnce) {
    bar->initStatusBar();
    Strings opened;
    // Catches the address instead of starting a browser. The handler refers to a local list, so it
    // is removed right after the click.
    platform::ui::setOpenHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    bar->btn_TellPhone->click();
    platform::ui::setOpenHandler(nullptr);
    EXPECT_EQ(opened, Strings{app::QVCommonString::getCommonStringByKey("ServiceLink")});
    bar->imgBtn_Camera->click();
    // A toggle shows double wiring by itself: two calls for one click would switch the state to 2
    // and back to 1. The same holds for the microphone and volume buttons below.
    EXPECT_EQ(bar->imgBtn_Camera->buttonState(), 2);
    bar->imgBtn_Micro->click();
    EXPECT_EQ(bar->imgBtn_Micro->buttonState(), 2);
    bar->imgBtn_Volume->click();
    EXPECT_EQ(sound.fake->devices[kSpeaker].mute, 1u);
    // Stops the test here if the room window does not exist, since the next lines dereference it.
    ASSERT_TRUE(bar->wndCtrl_RoomInfo && bar->wndCtrl_RoomInfo->window());
    EXPECT_FALSE(bar->wndCtrl_RoomInfo->window()->isVisible());
    bar->btn_RoomInfo->click();
    EXPECT_TRUE(bar->wndCtrl_RoomInfo->window()->isVisible());
}

// ---------------------------------------------------------------- a real sound server

std::string Output(const audiotest::PrivatePulseServer& server, const std::string& command) {
    const std::string file = server.Folder() + "/out.txt";
    server.Run(command + " > '" + file + "' 2>&1");
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drives the bar and asks pactl, a second client of the same server, what really arrived there. It
// is skipped when no server can be started.
TEST(StatusBarPulse, TheSystemsLevelsAndMutesAreReadBackWithPactl) {
    audiotest::PrivatePulseServer server;
    std::string error;
    if (!server.Start(error)) GTEST_SKIP() << "no PulseAudio server: " << error;
    // A null source serves as the microphone, since no hardware can be assumed. The commands are
    // chained, so a failure in one of them makes the result non-zero and ends the test.
    ASSERT_EQ(server.Run("pactl load-module module-null-source source_name=qvmic >/dev/null && "
                         "pactl set-default-source qvmic && pactl set-default-sink qvtest"),
              0);
    // PulseAudio clients read this variable to find their server. It is set before the sound layer
    // is created, so that the test does not change the levels of the user's own server.
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    ps::setSystemSound(ps::makePulseSystemSound());
    {
        // The inner block makes the bar and its world go away before the sound layer is removed
        // and the variable is unset.
        PanelWorld world;
        RoomUserInfo ann = PanelWorld::User(1001, "Ann", 3);
        ann.audioChannel.bHasAudio = 1;
        world.put(ann);
        world.setLocal(1001);
        auto device = std::make_shared<RecordingAudioDevice>();
        QVViewStatusBarCtrl::setAudioDeviceFactory([device] { return device; });
        QVViewStatusBarCtrl::setCameraProbe([] { return false; });
        QVViewStatusBarCtrl bar;
        bar.netLevel = [] { return int64_t(5); };
        bar.initStatusBar();

        bar.slider_Micro->setValue(40);
        EXPECT_NE(Output(server, "pactl get-source-volume @DEFAULT_SOURCE@").find("40%"), std::string::npos);
        EXPECT_NE(Output(server, "pactl get-source-mute @DEFAULT_SOURCE@").find("no"), std::string::npos);
        bar.onMicroBtn();
        EXPECT_NE(Output(server, "pactl get-source-mute @DEFAULT_SOURCE@").find("yes"), std::string::npos);
        // The mute made through the button is read back through Sonivar too, which checks reading
        // as well as writing.
        EXPECT_EQ(Sonivar::isDefautMicphoneMute(), 1);

        bar.slider_Volume->setValue(65);
        EXPECT_NE(Output(server, "pactl get-sink-volume @DEFAULT_SINK@").find("65%"), std::string::npos);
        EXPECT_NEAR(Sonivar::systemVolume(), 0.65f, 0.01f);
        bar.slider_Volume->setValue(0);
        EXPECT_NE(Output(server, "pactl get-sink-mute @DEFAULT_SINK@").find("yes"), std::string::npos);
        // Muting leaves the level.
        EXPECT_NE(Output(server, "pactl get-sink-volume @DEFAULT_SINK@").find("65%"), std::string::npos);
        // A level set outside reads back.
        server.Run("pactl set-sink-volume @DEFAULT_SINK@ 20%");
        // The level was changed behind the bar's back, so a correct answer here shows that
        // systemVolume asks the server and does not return the last value it set.
        EXPECT_NEAR(Sonivar::systemVolume(), 0.20f, 0.01f);
        bar.destroy();
        QVViewStatusBarCtrl::setAudioDeviceFactory({});
        QVViewStatusBarCtrl::setCameraProbe({});
    }
    ps::setSystemSound(nullptr);
    unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace mainframe
