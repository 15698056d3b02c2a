// The status bar of the meeting window: the local camera on and off, the
// microphone's and the speaker's mute and level (on the room's audio device
// and on the system's default devices, Sonivar), the network level polled
// every 5 s, the room's name with a small room-information window, the
// product's hot line and the online help.
//
// A network level of 0 shows one alert at a time that offers to leave the
// meeting or to stay; the poll starts again after destroy (a reconnect uses
// the same controller). Slider moves write the stored levels once, when the
// slider is let go. Main thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "app/UIWidget/QVWindowController.h"
#include "platform/ui/Timers.h"

class QLabel;
class QSlider;
class QWidget;

namespace app::uiwidget {
class QV4StateButton;
class QVImageStateButton;
}  // namespace app::uiwidget

namespace platform::ui {
class Alert;
}

namespace mainframe {

// What the status bar asks of the room's audio device; null while the room
// has none.
class StatusBarAudioDevice {
public:
    virtual ~StatusBarAudioDevice() = default;
    virtual void setCapVolume(int32_t volume) = 0;
    virtual void setPlayVolume(int32_t volume) = 0;
    virtual void setCapMute(bool mute) = 0;
    virtual void setPlayMute(bool mute) = 0;
    // The number of its microphones and speakers; -1 when it cannot tell.
    virtual int32_t captureDeviceCount() { return -1; }
    virtual int32_t playbackDeviceCount() { return -1; }
};

class QVViewStatusBarCtrl : public app::uiwidget::QVViewController {
public:
    explicit QVViewStatusBarCtrl(QWidget* parent = nullptr);
    ~QVViewStatusBarCtrl() override;

    void viewDidLoad() override;
    void initStatusBar();
    void languageChanged() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void updateInlineCount();
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& user);
    void OnSetAudioParam(const std::shared_ptr<AudioParamObj>& param);
    void destroy();

    void setRoomInfo(const std::shared_ptr<RoomInfoObj>& room);
    void setLocalUserInfo(const RoomUserInfoObjPtr& user);
    void setRoomInfoWndData(const std::shared_ptr<RoomInfoObj>& room);
    void startUpdateNetState();
    void stopUpdateNetState();
    void updateNetState();
    void updateNetUIState();
    void alertDidEnd(int returnCode);

    // Actions
    void onCameraBtn();
    void onMicroBtn();
    void onVolumeBtn();
    // While a slider moves only the devices follow; the stored level is
    // written when it is let go (final).
    void onSliderChange(QSlider* sender, bool final = true);
    void onShowRoomInfo();
    void onOnlineHelp();

    // Outlets
    app::uiwidget::QVImageStateButton* imgBtn_Camera = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_Micro = nullptr;
    QSlider* slider_Micro = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_Volume = nullptr;
    QSlider* slider_Volume = nullptr;
    app::uiwidget::QV4StateButton* btn_RoomInfo = nullptr;
    QLabel* imgView_TellPhone = nullptr;
    QLabel* lab_TellPhone = nullptr;
    app::uiwidget::QV4StateButton* btn_TellPhone = nullptr;
    QLabel* imgView_NetState = nullptr;
    // What the computer lacks (no microphone, speaker or camera), hidden
    // when it lacks nothing.
    QLabel* lab_DeviceState = nullptr;
    std::unique_ptr<app::uiwidget::QVWindowController> wndCtrl_RoomInfo;
    QLabel *lab_RoomName = nullptr, *lab_RoomNameData = nullptr, *lab_RoomID = nullptr,
           *lab_RoomIDData = nullptr, *lab_OnlineCount = nullptr, *lab_OnlineCountData = nullptr,
           *lab_Role = nullptr, *lab_RoleData = nullptr;
    std::unique_ptr<platform::ui::Timer> timer_NetState;
    int64_t int_NetState = -1;

    // The room's audio device (the bridge's unless a test installs a
    // recording one; an empty function: no device).
    static void setAudioDeviceFactory(std::function<std::shared_ptr<StatusBarAudioDevice>()> factory);
    // The network level of a poll: the room adaptor's checkNetState unless
    // a test sets it.
    std::function<int64_t()> netLevel;
    // Whether the computer has a camera (tests fix it).
    static void setCameraProbe(std::function<bool()> probe);
    // The network alert on screen, nullptr when none.
    platform::ui::Alert* netAlert() const { return netAlert_.get(); }
    // The image name shown for the network level ("" before the first poll).
    const std::string& netStateImage() const { return netStateImage_; }

private:
    std::shared_ptr<StatusBarAudioDevice> audioDevice() const;
    // The text of lab_DeviceState in the language shown.
    void updateDeviceState();
    // The room device's level as stored (0..100), which the device is set to.
    int32_t storedLevel(bool micro) const;
    // Whether the system's default microphone and speaker exist: only then
    // are their system levels read and set.
    bool systemMicro_ = false, systemSpeaker_ = false;
    bool noMicro_ = false, noSpeaker_ = false, noCamera_ = false;
    std::shared_ptr<platform::ui::Alert> netAlert_;
    std::string netStateImage_;
};

}  // namespace mainframe
