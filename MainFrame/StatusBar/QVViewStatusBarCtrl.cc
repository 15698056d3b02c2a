/*
 * Ties the status bar's widgets to the meeting's data container, the room's audio device and the
 * system mixer behind Sonivar. The constructor binds the outlets and actions; initStatusBar then
 * reads the room, the local user and the devices, and sets the flags that the later button and
 * slider handlers consult. A click or slider move goes to the room device first, then to the
 * system mixer, and a finished slider move also to the stored configuration. Code that sets a
 * slider blocks its signals, so the change does not come back as user input. The network poll
 * begins in languageChanged and ends in destroy.
 */
#include "MainFrame/StatusBar/QVViewStatusBarCtrl.h"

#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <cmath>

#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "MainFrame/StatusBar/Sonivar.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Workspace.h"

namespace mainframe {

namespace {

std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The room's audio device through the bridge.
class RoomAudioDevice : public StatusBarAudioDevice {
public:
    // The adaptor must not be null, as the forwarding methods use it unchecked; audioFactory wraps
    // only one that was really created.
    explicit RoomAudioDevice(std::shared_ptr<AudioDeviceAdaptor> d) : d_(std::move(d)) {}
    void setCapVolume(int32_t v) override { d_->setCapVolume(v); }
    void setPlayVolume(int32_t v) override { d_->setPlayVolume(v); }
    void setCapMute(bool m) override { d_->setCapMute(m); }
    void setPlayMute(bool m) override { d_->setPlayMute(m); }
    int32_t captureDeviceCount() override { return d_->getCapDevicesCount(); }
    int32_t playbackDeviceCount() override { return d_->getPlayDevicesCount(); }

private:
    std::shared_ptr<AudioDeviceAdaptor> d_;
};

// Holds the replaceable source of the audio device. The function object is allocated once and not
// freed, so it is still valid for calls during program exit. The default asks for an adaptor at
// each call and yields null when there is none.
std::function<std::shared_ptr<StatusBarAudioDevice>()>& audioFactory() {
    static auto* f = new std::function<std::shared_ptr<StatusBarAudioDevice>()>(
        []() -> std::shared_ptr<StatusBarAudioDevice> {
            auto d = AudioDeviceAdaptor::create();
            return d ? std::make_shared<RoomAudioDevice>(d) : nullptr;
        });
    return *f;
}

// A missing backend, a failed listing and an empty list all count as no camera, which makes
// initStatusBar hide the camera button.
bool probeCamera() {
    std::vector<platform::capture::CameraInfo> cameras;
    auto backend = platform::capture::CurrentBackend();
    return backend && backend->ListCameras(cameras) && !cameras.empty();
}

std::function<bool()>& cameraProbe() {
    static auto* p = new std::function<bool()>(probeCamera);
    return *p;
}

// Null while no host exists; callers test the result, and its userMgr or config, before use.
ConfDataContainerAdaptor* data() {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    return host ? host->dataContainer() : nullptr;
}

// Image order matters: the click handlers read state 1 as on and state 2 as off or muted, and the
// plain image is added before the "-none" one.
void setupButton(app::uiwidget::QVImageStateButton* b, const std::string& name) {
    if (!b) return;
    b->setStateButtonType(2);
    b->setDisableImage(platform::ui::imageNamed("img-statusbar-" + name + "-disable"));
    b->addStateImage(platform::ui::imageNamed("img-statusbar-" + name));
    b->addStateImage(platform::ui::imageNamed("img-statusbar-" + name + "-none"));
    b->setCursor(Qt::PointingHandCursor);
}

// Turns a mixer level of 0..1 into slider units: 0.75 gives 75 and 0.756 gives 75 as well.
int levelOf(float level) {
    return int(level * 100);  // truncated, as the slider shows it
}

}  // namespace

void QVViewStatusBarCtrl::setAudioDeviceFactory(
    std::function<std::shared_ptr<StatusBarAudioDevice>()> factory) {
    // An empty function is stored as it is, and audioDevice then returns null instead of calling
    // it.
    audioFactory() = std::move(factory);
}

// Unlike the audio factory, an empty probe brings back the built-in one, because initStatusBar
// calls the stored function without testing it.
void QVViewStatusBarCtrl::setCameraProbe(std::function<bool()> probe) {
    cameraProbe() = probe ? std::move(probe) : std::function<bool()>(probeCamera);
}

// Runs the factory at each use and keeps no result, so callers test for null every time.
std::shared_ptr<StatusBarAudioDevice> QVViewStatusBarCtrl::audioDevice() const {
    return audioFactory() ? audioFactory()() : nullptr;
}

// Outlets come first, since viewDidLoad at the end configures the buttons, sliders and window
// found here. That call runs this class's version even for a derived object, as it is made during
// construction.
QVViewStatusBarCtrl::QVViewStatusBarCtrl(QWidget* parent) : QVViewController("QVViewStatusBar", parent) {
    imgBtn_Camera = outlet<app::uiwidget::QVImageStateButton>("imgBtn_Camera");
    imgBtn_Micro = outlet<app::uiwidget::QVImageStateButton>("imgBtn_Micro");
    slider_Micro = outlet<QSlider>("slider_Micro");
    imgBtn_Volume = outlet<app::uiwidget::QVImageStateButton>("imgBtn_Volume");
    slider_Volume = outlet<QSlider>("slider_Volume");
    btn_RoomInfo = outlet<app::uiwidget::QV4StateButton>("btn_RoomInfo");
    imgView_TellPhone = outlet<QLabel>("imgView_TellPhone");
    lab_TellPhone = outlet<QLabel>("lab_TellPhone");
    btn_TellPhone = outlet<app::uiwidget::QV4StateButton>("btn_TellPhone");
    imgView_NetState = outlet<QLabel>("imgView_NetState");
    lab_DeviceState = outlet<QLabel>("lab_DeviceState");
    if (QWidget* w = outlet<QWidget>("wnd_RoomInfo"))
        wndCtrl_RoomInfo = std::make_unique<app::uiwidget::QVWindowController>(w);
    lab_RoomName = outlet<QLabel>("lab_RoomName");
    lab_RoomNameData = outlet<QLabel>("lab_RoomNameData");
    lab_RoomID = outlet<QLabel>("lab_RoomID");
    lab_RoomIDData = outlet<QLabel>("lab_RoomIDData");
    lab_OnlineCount = outlet<QLabel>("lab_OnlineCount");
    lab_OnlineCountData = outlet<QLabel>("lab_OnlineCountData");
    lab_Role = outlet<QLabel>("lab_Role");
    lab_RoleData = outlet<QLabel>("lab_RoleData");
    addAction("onCameraBtn:", [this](QObject*) { onCameraBtn(); });
    addAction("onMicroBtn:", [this](QObject*) { onMicroBtn(); });
    addAction("onVolumeBtn:", [this](QObject*) { onVolumeBtn(); });
    addAction("onShowRoomInfo:", [this](QObject*) { onShowRoomInfo(); });
    addAction("onOnlineHelp:", [this](QObject*) { onOnlineHelp(); });
    viewDidLoad();
}

QVViewStatusBarCtrl::~QVViewStatusBarCtrl() = default;

void QVViewStatusBarCtrl::viewDidLoad() {
    // -1 stands for "not polled yet". It differs from every level that has an image, so the first
    // poll draws the icon even when it reads 0.
    int_NetState = -1;
    if (wndCtrl_RoomInfo) wndCtrl_RoomInfo->close();
    setupButton(imgBtn_Camera, "camera");
    setupButton(imgBtn_Micro, "micro");
    setupButton(imgBtn_Volume, "volume");
    if (btn_RoomInfo) {
        btn_RoomInfo->setTitleColor(QColor(58, 69, 85), QColor());
        btn_RoomInfo->setCursor(Qt::PointingHandCursor);
    }
    for (QSlider* s : {slider_Micro, slider_Volume}) {
        if (!s) continue;
        // The range matches the stored levels of 0..100. It is set before the signals are
        // connected, so a value adjusted by it does not reach onSliderChange.
        s->setRange(0, 100);
        // A keyboard or wheel step arrives with the handle not held down and is final at once.
        // During a drag the changes are not final, and the release connected below supplies the
        // final call.
        QObject::connect(s, &QSlider::valueChanged, s, [this, s] { onSliderChange(s, !s->isSliderDown()); });
        QObject::connect(s, &QSlider::sliderReleased, s, [this, s] { onSliderChange(s, true); });
    }
    QVViewController::viewDidLoad();
}

// Fills the bar for a meeting; main thread only. The user's rights are applied before the device
// checks, because setLocalUserInfo enables the audio buttons and the loop below must be able to
// disable those without a device.
void QVViewStatusBarCtrl::initStatusBar() {
    QV_ASSERT_MAIN_THREAD();
    tagOEMInfoObj oem;
    app::QVCommonString::readOemInfo(oem);
    if (oem.sHotLine.empty()) {
        if (btn_TellPhone) btn_TellPhone->hide();
        if (imgView_TellPhone) imgView_TellPhone->hide();
    }
    ConfDataContainerAdaptor* d = data();
    // Created up front, so the setters get a valid object with default values even when there is
    // no data container. The local user below is handled the same way.
    auto room = std::make_shared<RoomInfoObj>();
    if (d) d->getCurrentRoomInfo(room);
    setRoomInfo(room);
    auto local = std::make_shared<RoomUserInfoObj>();
    if (d && d->userMgr) d->userMgr->getLocalUser(local);
    setLocalUserInfo(local);
    OnUserUpdateInfo(local);
    noCamera_ = !cameraProbe()();
    if (imgBtn_Camera && noCamera_) imgBtn_Camera->hide();
    systemMicro_ = Sonivar::hasDefaultInputDevice();
    systemSpeaker_ = Sonivar::hasDefaultOutputDevice();
    // Cleared before the early return: without a room device nothing is known about its
    // microphones and speakers, so neither is reported missing.
    noMicro_ = noSpeaker_ = false;
    auto device = audioDevice();
    if (!device) {
        updateDeviceState();
        return;
    }
    // Only a count of 0 means missing. The -1 of a device that cannot tell leaves the side usable.
    noMicro_ = device->captureDeviceCount() == 0;
    noSpeaker_ = device->playbackDeviceCount() == 0;
    // One row for each side, so that microphone and speaker pass through the same steps with their
    // own Sonivar readers, button and slider.
    const struct {
        bool system, missing;
        int (*muted)();
        float (*level)();
        app::uiwidget::QVImageStateButton* button;
        QSlider* slider;
    } sides[] = {{systemMicro_, noMicro_, &Sonivar::isDefautMicphoneMute, &Sonivar::systemMicphone,
                  imgBtn_Micro, slider_Micro},
                 {systemSpeaker_, noSpeaker_, &Sonivar::isDefautVolumeMute, &Sonivar::systemVolume,
                  imgBtn_Volume, slider_Volume}};
    for (const auto& s : sides) {
        if (!s.slider || !s.button) continue;
        // Without the blocker, setValue would run onSliderChange as a final move, which would set
        // the devices and overwrite the stored level.
        const QSignalBlocker quiet(s.slider);
        if (s.missing) {
            // Nothing to mute or level.
            s.button->setEnabled(false);
            s.slider->setValue(0);
            s.slider->setEnabled(false);
            continue;
        }
        // An earlier run may have disabled the slider for a missing device.
        s.slider->setEnabled(true);
        if (!s.system) {
            // No system mixer: the slider shows the room device's own level.
            const int32_t v = storedLevel(s.slider == slider_Micro);
            // storedLevel answers -1 when nothing can be read; the range test then leaves the
            // slider where it was.
            if (v >= 0 && v <= 100) s.slider->setValue(v);
        } else if (s.muted() == 1) {
            // Reached only when the mixer clearly reports muted. An unreadable mute state is -1
            // and takes the branch below, which shows the level.
            s.button->setButtonState(2);
            s.slider->setValue(0);
        } else {
            const int v = levelOf(s.level());
            if (v >= 0 && v <= 100) s.slider->setValue(v);
        }
    }
    updateDeviceState();
}

// Gives -1 when the container, its config or the read fails. Callers must check for 0..100 before
// they show the value.
int32_t QVViewStatusBarCtrl::storedLevel(bool micro) const {
    ConfDataContainerAdaptor* d = data();
    auto param = std::make_shared<AudioParamObj>();
    if (!d || !d->config || !d->config->ReadAudioParam(param)) return -1;
    return micro ? param->nCapVolume : param->nPlayVolume;
}

// Builds the text from the three flags each time, so languageChanged can call it again to
// translate the names.
void QVViewStatusBarCtrl::updateDeviceState() {
    if (!lab_DeviceState) return;
    std::string missing;
    const std::pair<bool, const char*> devices[] = {{noMicro_, "statusbarView_device_Micro"},
                                                    {noSpeaker_, "statusbarView_device_Speaker"},
                                                    {noCamera_, "statusbarView_device_Camera"}};
    // The separator goes in only after a first name: with microphone and camera missing, the two
    // names are joined by ", " in table order and put into one message.
    for (auto [lacking, key] : devices)
        if (lacking) missing += (missing.empty() ? "" : ", ") + T(key);
    lab_DeviceState->setText(
        missing.empty() ? QString()
                        : q(app::QVCommonString::formatStringByKey("statusbarView_msg_NotFound", {missing})));
    lab_DeviceState->setVisible(!missing.empty());
}

void QVViewStatusBarCtrl::setRoomInfo(const std::shared_ptr<RoomInfoObj>& room) {
    if (!room) return;
    if (btn_RoomInfo) btn_RoomInfo->setTitle(room->strRoomName);
    setRoomInfoWndData(room);
}

// Needs a non-null room; setRoomInfo checks that before it calls here.
void QVViewStatusBarCtrl::setRoomInfoWndData(const std::shared_ptr<RoomInfoObj>& room) {
    if (lab_RoomNameData) lab_RoomNameData->setText(q(room->strRoomName));
    if (lab_RoomIDData) lab_RoomIDData->setText(QString::number(room->dwRoomID));
    // Shows one more than the stored count, so 4 reads as 5. updateInlineCount writes the same
    // label from getOnlineCount with nothing added.
    if (lab_OnlineCountData) lab_OnlineCountData->setText(QString::number(room->dwCurUserCount + 1));
}

// The camera button needs at least one video channel. The microphone and speaker buttons both
// follow the single bHasAudio flag, so they are enabled or disabled together.
void QVViewStatusBarCtrl::setLocalUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    if (imgBtn_Camera) imgBtn_Camera->setEnabled(user->vclMgr && user->vclMgr->getChannelCount() > 0);
    const bool audio = user->audioChannel && user->audioChannel->bHasAudio;
    if (imgBtn_Micro) imgBtn_Micro->setEnabled(audio);
    if (imgBtn_Volume) imgBtn_Volume->setEnabled(audio);
}

// Sets the translated texts again and also starts the network poll, so the poll depends on this
// being called once for a meeting.
void QVViewStatusBarCtrl::languageChanged() {
    QVViewController::languageChanged();
    tagOEMInfoObj oem;
    app::QVCommonString::readOemInfo(oem);
    if (!oem.sHotLine.empty() && lab_TellPhone) lab_TellPhone->setText(q(T("HotLine")));
    if (wndCtrl_RoomInfo && wndCtrl_RoomInfo->window())
        wndCtrl_RoomInfo->window()->setWindowTitle(q(T("statusbarView_RoomInfo_Title")));
    const std::pair<QLabel*, const char*> captions[] = {{lab_RoomName, "statusbarView_lab_RoomName"},
                                                        {lab_RoomID, "statusbarView_lab_RoomID"},
                                                        {lab_OnlineCount, "statusbarView_lab_OnlineCount"},
                                                        {lab_Role, "statusbarView_lab_Role"}};
    for (auto [label, key] : captions)
        if (label) label->setText(q(T(key)));
    // Null is fine here, since the method ignores its argument and reads the local user itself.
    OnUserUpdateInfo(nullptr);
    updateDeviceState();
    startUpdateNetState();
    // Once a timer is set, startUpdateNetState returns early, so the tooltip has to be translated
    // by this separate call. Before the first poll there is no level to describe.
    if (int_NetState != -1) updateNetUIState();
}

// Hides the bar in any full-screen mode, and also while a user with a non-zero id has full video;
// otherwise it is shown again.
void QVViewStatusBarCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state) {
    if (!state || !view()) return;
    const bool hide =
        state->bFull != FullScreen::kNone || (state->fullVideoMedia && state->fullVideoMedia->dwUserID != 0);
    view()->setVisible(!hide);
}

void QVViewStatusBarCtrl::updateInlineCount() {
    ConfDataContainerAdaptor* d = data();
    if (lab_OnlineCountData && d && d->userMgr)
        lab_OnlineCountData->setText(QString::number(d->userMgr->getOnlineCount()));
}

// Reads the local user from the container whichever user was updated. A right that is neither
// attender nor chair is shown as listener, and a failed read leaves the old text.
void QVViewStatusBarCtrl::OnUserUpdateInfo(const RoomUserInfoObjPtr&) {
    ConfDataContainerAdaptor* d = data();
    auto local = std::make_shared<RoomUserInfoObj>();
    if (!d || !d->userMgr || !d->userMgr->getLocalUser(local)) return;
    const char* key = local->bUserRight == UserRight::kAttender ? "statusbarView_role_Attender"
                      : local->bUserRight == UserRight::kChair  ? "statusbarView_role_Chair"
                                                                : "statusbarView_role_Listener";
    if (lab_RoleData) lab_RoleData->setText(q(T(key)));
}

// Ends what belongs to one meeting while the controller itself stays usable for the next.
void QVViewStatusBarCtrl::destroy() {
    stopUpdateNetState();
    // Unset, so that the next meeting on this controller polls again.
    timer_NetState.reset();
    // The move empties netAlert_ before the sheet is ended, so anything that runs from endSheet
    // already finds no alert, while the local pointer keeps the object alive until the call is
    // done.
    if (auto alert = std::move(netAlert_); alert && alert->dialog()) platform::ui::endSheet(alert->dialog());
    if (wndCtrl_RoomInfo && wndCtrl_RoomInfo->window() && wndCtrl_RoomInfo->window()->isVisible())
        wndCtrl_RoomInfo->close();
}

// ---------------------------------------------------------------- the network level

void QVViewStatusBarCtrl::startUpdateNetState() {
    // A timer that is set, even a stopped one, means polling has been started, so repeated calls
    // do not add a second timer.
    if (timer_NetState) return;
    timer_NetState = platform::ui::timerFactory().createTimer();
    timer_NetState->start(std::chrono::milliseconds(5000), true, [this] { updateNetState(); });
    // Polls at once, so the icon does not stay blank for the first 5 seconds.
    updateNetState();
}

// Leaves the timer object in place. After this call alone startUpdateNetState does nothing; only
// destroy makes a new start possible.
void QVViewStatusBarCtrl::stopUpdateNetState() {
    if (timer_NetState) timer_NetState->stop();
}

// Takes one reading, redraws on a change and raises the alert at level 0. The alert test runs on
// every poll, not just on a change, so after Stay a later poll that still reads 0 asks again.
void QVViewStatusBarCtrl::updateNetState() {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    int64_t level = 0;
    // An installed netLevel wins over the room adaptor. With neither, the level stays 0 and is
    // handled like a lost network.
    if (netLevel)
        level = netLevel();
    else if (auto room = host ? host->meetingRoomActionAdaptor() : nullptr)
        level = room->checkNetState();
    if (level != int_NetState) {
        int_NetState = level;
        updateNetUIState();
    }
    // A modal message (the removal, the room's end) is answered first.
    if (level != 0 || netAlert_ || !host || !host->mainWindow() || platform::ui::isRunningModal()) return;
    // One alert at a time; the user may stay and wait for the network.
    netAlert_ = std::make_shared<platform::ui::Alert>();
    netAlert_->setAlertStyle(platform::ui::Alert::Style::Warning);
    netAlert_->setMessageText(T("systembarView_netState_Error"));
    // Staying is the default: a Return pressed by chance does not end the
    // meeting.
    netAlert_->addButtonWithTitle(T("statusbarView_netState_Stay"));
    netAlert_->addButtonWithTitle(T("statusbarView_netState_Leave"));
    app::uiwidget::beginAlertSheet(netAlert_, host->mainWindow(), [this](int code) { alertDidEnd(code); });
}

void QVViewStatusBarCtrl::updateNetUIState() {
    // Images and tips are used for levels 0 to 5. Any other level is remembered in int_NetState
    // but leaves the icon and tooltip as they were.
    if (int_NetState < 0 || int_NetState > 5) return;
    // Level 3 gives "img-statusbar-netstate-3". The name is kept before the label is tested, so
    // netStateImage() reports it even without a label.
    netStateImage_ = "img-statusbar-netstate-" + std::to_string(int_NetState);
    if (!imgView_NetState) return;
    imgView_NetState->setPixmap(platform::ui::imageNamed(netStateImage_));
    imgView_NetState->setToolTip(
        q(T("statusbarView_netState_Head") + T("statusbarView_netState_Tip" + std::to_string(int_NetState))));
}

void QVViewStatusBarCtrl::alertDidEnd(int returnCode) {
    // Cleared for either answer, because updateNetState raises no new alert while this pointer is
    // set.
    netAlert_.reset();
    if (returnCode != 1001) return;  // the second button, Leave
    if (QVMainFrameHost* host = QVMainFrameHost::instance()) {
        host->quitMeetingRoom();
        host->terminateMeetingRoom();
    }
}

// ---------------------------------------------------------------- devices

void QVViewStatusBarCtrl::onCameraBtn() {
    if (!imgBtn_Camera) return;
    // The state before the click: 1 means the camera is on and is now switched off, 2 the reverse.
    // Other states are ignored.
    const int64_t s = imgBtn_Camera->buttonState();
    if (s != 1 && s != 2) return;
    ConfDataContainerAdaptor* d = data();
    if (d) d->enableVideoDevices(s == 2);
    QVMainFrameHost* host = QVMainFrameHost::instance();
    if (host && host->viewCtrl_Chat())
        host->viewCtrl_Chat()->OnSysMsg(
            T(s == 1 ? "statusbarView_disable_Camera" : "statusbarView_enable_Camera"));
    // From state 2 this passes 3; no wrap back to 1 is done here.
    imgBtn_Camera->setButtonState(s + 1);
}

// Toggles the mute on the room device and, if there is one, on the system's default microphone,
// then moves the slider to match.
void QVViewStatusBarCtrl::onMicroBtn() {
    if (!imgBtn_Micro) return;
    const int64_t s = imgBtn_Micro->buttonState();
    if (s != 1 && s != 2) return;
    imgBtn_Micro->setButtonState(s + 1);
    const bool mute = s == 1;
    auto device = audioDevice();
    if (device) device->setCapMute(mute);
    if (systemMicro_) Sonivar::applyMuteForMicphone(mute);
    if (slider_Micro) {
        const QSignalBlocker quiet(slider_Micro);
        // Muting writes only the mute property of the mixer, so its level can still be read. With
        // a level of 0.75 the slider drops to 0 on mute and returns to 75 on unmute. Without a
        // system microphone the stored level takes that part.
        const int level = systemMicro_ ? levelOf(Sonivar::systemMicphone()) : storedLevel(true);
        if (level >= 0 && level <= 100) slider_Micro->setValue(mute ? 0 : level);
    }
}

// The playback counterpart of onMicroBtn: same state rules, with the speaker's mute, level and
// slider. A change to one of the two usually belongs in the other.
void QVViewStatusBarCtrl::onVolumeBtn() {
    if (!imgBtn_Volume) return;
    const int64_t s = imgBtn_Volume->buttonState();
    if (s != 1 && s != 2) return;
    imgBtn_Volume->setButtonState(s + 1);
    const bool mute = s == 1;
    auto device = audioDevice();
    if (device) device->setPlayMute(mute);
    if (systemSpeaker_) Sonivar::applyMuteForVolume(mute);
    if (slider_Volume) {
        const QSignalBlocker quiet(slider_Volume);
        const int level = systemSpeaker_ ? levelOf(Sonivar::systemVolume()) : storedLevel(false);
        if (level >= 0 && level <= 100) slider_Volume->setValue(mute ? 0 : level);
    }
}

// Applies a slider value to the room device, the button and the system mixer, and stores it when
// final. Without a room device it returns before any of these, so the mixer and the stored level
// stay unchanged too.
void QVViewStatusBarCtrl::onSliderChange(QSlider* sender, bool final) {
    const bool micro = sender == slider_Micro;
    if (!sender || (!micro && sender != slider_Volume)) return;
    if (micro ? noMicro_ : noSpeaker_) return;  // nothing to level
    auto device = audioDevice();
    if (!device) return;
    const int v = sender->value();
    app::uiwidget::QVImageStateButton* button = micro ? imgBtn_Micro : imgBtn_Volume;
    if (micro)
        device->setCapVolume(v);
    else
        device->setPlayVolume(v);
    const bool system = micro ? systemMicro_ : systemSpeaker_;
    // Any value above 0 also unmutes: the button goes to state 1 and the mixer's mute is cleared
    // before its level is set. A value of 40 is sent as 0.4.
    if (v != 0) {
        if (button) button->setButtonState(1);
        if (micro && system) {
            Sonivar::applyMuteForMicphone(false);
            Sonivar::setSystemMicphone(float(v) / 100.0f);
        } else if (system) {
            Sonivar::applyMuteForVolume(false);
            Sonivar::setSystemVolume(float(v) / 100.0f);
        }
    } else {
        // At 0 the mixer is muted and its level is not written, so the system keeps the earlier
        // level for a later unmute.
        if (button) button->setButtonState(2);
        if (micro && system)
            Sonivar::applyMuteForMicphone(true);
        else if (system)
            Sonivar::applyMuteForVolume(true);
    }
    if (!final) return;
    ConfDataContainerAdaptor* d = data();
    if (!d || !d->config) return;
    auto param = std::make_shared<AudioParamObj>();
    // Both levels live in one record. Reading it first keeps the other side's level when the
    // record is written back.
    d->config->ReadAudioParam(param);
    (micro ? param->nCapVolume : param->nPlayVolume) = v;
    d->config->WriteAudioParam(param);
}

// Shows levels that arrive from outside the bar. It sets the sliders, buttons and system mixer but
// does not call the room device or write the configuration.
void QVViewStatusBarCtrl::OnSetAudioParam(const std::shared_ptr<AudioParamObj>& param) {
    if (!param) return;
    const struct {
        int32_t level;
        QSlider* slider;
        app::uiwidget::QVImageStateButton* button;
        void (*setSystem)(float);
        bool system;
    } sides[] = {
        {param->nCapVolume, slider_Micro, imgBtn_Micro, &Sonivar::setSystemMicphone, systemMicro_},
        {param->nPlayVolume, slider_Volume, imgBtn_Volume, &Sonivar::setSystemVolume, systemSpeaker_}};
    for (const auto& s : sides) {
        // initStatusBar disables the slider of a side whose device is missing; that side is
        // skipped as a whole.
        if (s.slider && !s.slider->isEnabled()) continue;  // no such device
        if (s.slider) {
            // Keeps a received level from passing through onSliderChange and being stored again as
            // if the user had set it.
            const QSignalBlocker quiet(s.slider);
            s.slider->setValue(s.level);
        }
        // A remote 0 only looks muted: the system's device is not muted.
        if (s.level != 0 && s.system) s.setSystem(float(s.level) / 100.0f);
        if (s.button) s.button->setButtonState(s.level != 0 ? 1 : 2);
    }
}

// ---------------------------------------------------------------- room information and help

void QVViewStatusBarCtrl::onShowRoomInfo() {
    if (!wndCtrl_RoomInfo || !wndCtrl_RoomInfo->window()) return;
    QWidget* w = wndCtrl_RoomInfo->window();
    if (!w->isVisible()) {
        if (view() && view()->window()) {
            // setParent hides a widget, so it is done only while the window is not visible and
            // before it is shown. The Tool flag keeps it a window of its own above the meeting
            // window instead of a child inside it.
            w->setParent(view()->window(), w->windowFlags() | Qt::Tool);
        }
        wndCtrl_RoomInfo->showQVWindow();
    }
    // Also runs for a window that is already open, so a second click brings it back to the centre.
    wndCtrl_RoomInfo->center();
}

void QVViewStatusBarCtrl::onOnlineHelp() {
    tagOEMInfoObj oem;
    app::QVCommonString::readOemInfo(oem);
    // Without a service link the click does nothing.
    if (!oem.sServiceLink.empty()) platform::ui::openURL(oem.sServiceLink);
}

}  // namespace mainframe
