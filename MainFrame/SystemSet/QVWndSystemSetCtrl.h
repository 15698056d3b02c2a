// The settings window of the meeting window: the interface language,
// starting at login, the microphone and the speaker, the camera with its
// preview and the capture resolution. Saving stores and applies the
// settings; a new language is posted as "AppLanguageChanged" so that every
// window retitles itself.
//
// Saving keeps the stored devices when a list has no selection and the
// stored video size when no resolution can be chosen; the run-at-login box
// registers or removes the launcher's autostart entry and is stored only
// when that worked. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "app/QVLoginItem.h"

class ConfDataContainerAdaptor;
#include "app/UIWidget/QVWindowController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace app::uiwidget {
class QVViewVideoItem;
}

namespace mainframe {

using app::uiwidget::QVViewVideoItem;

// One row of the resolution list.
struct VideoSizeRow {
    int32_t width, height;
    const char* title;
    int32_t bitrateFactor;
};
extern const VideoSizeRow g_VideoSize[3];
// The rows offered for a room video width: 0 up to the largest that fits
// (none below 352).
std::vector<int> resolutionRowsForWidth(uint64_t roomVideoWidth);

// What the window asks of the room's audio device (through the bridge), of
// the cameras (the capture layer) and of the local preview (none yet); tests
// install their own.
struct SystemSetDevices {
    std::function<std::vector<std::string>()> captureDevices;
    std::function<std::vector<std::string>()> playbackDevices;
    std::function<bool()> hasCamera;
    // Tests replace the window's own preview: stopVideo, the local user's
    // camera `mediaID`, startVideo; and removeVideo.
    std::function<void(uint64_t userID, int64_t mediaID)> restartPreview;
    std::function<void()> removePreview;
    // The path of the desktop's sound settings program, "" when there is
    // none.
    std::function<std::string()> soundSettingsProgram;
};

class QVWndSystemSetCtrl : public app::uiwidget::QVWindowController {
public:
    QVWndSystemSetCtrl();

    void languageChanged() override;
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;
    void OnSetVideoParam(const std::shared_ptr<VideoParamObj>& param);
    void destroy();
    bool setKindler(bool flag);
    bool saveSystemSet();

    bool windowShouldClose() override;
    void onCancel();
    void onSure();
    void onOk();
    void onSoundSet();
    void onCameraChange();

    void initLan();
    void initVideo();
    void initAudio();
    // The sound settings program the button opens (none found: the button
    // says so).
    void initSoundSet();
    void loadConfig();
    void loadVideoConfig();

    QLabel* lab_Normal = nullptr;
    QCheckBox* btn_RunWithSystem = nullptr;
    QLabel* lab_Lan = nullptr;
    QComboBox* popBtn_Lan = nullptr;
    QPushButton* btn_Sound = nullptr;
    QLabel* lab_Audio = nullptr;
    QLabel* lab_Micro = nullptr;
    QComboBox* popBtn_Micro = nullptr;
    QLabel* lab_Volume = nullptr;
    QComboBox* popBtn_Volume = nullptr;
    QLabel* lab_Video = nullptr;
    QWidget* view_Video = nullptr;
    // The preview tile inside view_Video.
    QVViewVideoItem* videoItem = nullptr;
    QLabel* lab_Camera = nullptr;
    QComboBox* popBtn_Camera = nullptr;
    QLabel* lab_Resolution = nullptr;
    QComboBox* popBtn_Resolution = nullptr;
    QPushButton *btn_Cancel = nullptr, *btn_Sure = nullptr, *btn_Save = nullptr;
    int64_t selectCameraID = 0;

    // The devices (tests install their own).
    static SystemSetDevices& devices();
    // Registers the launcher (app::setKindler unless a test sets another).
    std::function<app::LoginItemResult(bool)> kindler;
    // Apply and store the settings (the data container's unless a test
    // records them).
    std::function<void(const std::shared_ptr<AudioParamObj>&)> applyAudio;
    std::function<void(const std::shared_ptr<VideoParamObj>&)> applyVideo;
    // The last message shown (tests read it).
    std::string lastMessage;

private:
    void windowDidLoad() override;
    void showMsg(const std::string& text);
    bool readLocalUser(const std::shared_ptr<RoomUserInfoObj>& user) const;
    ConfDataContainerAdaptor* data() const;
    std::string soundProgram_;
};

}  // namespace mainframe
