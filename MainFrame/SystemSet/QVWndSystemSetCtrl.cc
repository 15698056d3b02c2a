/*
 * Fills, loads and saves the settings window: language, start at login, audio devices, camera and
 * video size. The constructor binds the widgets and builds the language list and the preview; the
 * device lists are filled just before the window shows, and the stored values are selected just
 * after, since a selection needs its entry to exist. Saving goes the other way, from the widgets
 * to the configuration and the apply hooks. List entries carry their value as a tag, and a tag of
 * -1 stands for nothing to choose or nothing chosen.
 */
#include "MainFrame/SystemSet/QVWndSystemSetCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVViewVideoItem.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

// The row number is the tag used in the resolution list; what gets saved is the width and height.
// The last value is the bitrate for each frame per second. The number of rows is written out as 3
// in the loops and the range check below, so a new row needs those changed too.
const VideoSizeRow g_VideoSize[3] = {
    {352, 288, "352*288", 30720},
    {640, 480, "640*480", 76800},
    {1280, 720, "1280*720", 102400},
};

// Compares widths only and keeps the table's order: 640 gives rows 0 and 1, 1280 or more gives all
// three, and anything under 352 gives an empty list.
std::vector<int> resolutionRowsForWidth(uint64_t w) {
    std::vector<int> rows;
    for (int r = 0; r < 3; ++r)
        if (uint64_t(g_VideoSize[r].width) <= w) rows.push_back(r);
    return rows;
}

namespace {

std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns -1 for a null box, for no selection and for the entry that says there is nothing, so
// callers only need to test for a tag of 0 or more.
int64_t selectedTag(QComboBox* box) {
    if (!box || box->currentIndex() < 0) return -1;
    return box->currentData().toLongLong();
}

// A tag that is not in the list leaves the selection as it was, for instance when a stored device
// index no longer exists.
void selectTag(QComboBox* box, int64_t tag) {
    if (!box) return;
    const int i = box->findData(QVariant::fromValue<qlonglong>(tag));
    if (i >= 0) box->setCurrentIndex(i);
}

// The tag of the entry that says a list has nothing to offer.
constexpr qlonglong kNoneTag = -1;

// Whether a list offers something to choose (the entry saying that there is
// nothing does not count).
bool hasChoices(const QComboBox* box) {
    return box && box->count() > 0 && box->itemData(0).toLongLong() != kNoneTag;
}

// A list with nothing to offer says so in its one entry, titled by `key`
// (kept in the box so that a language change retitles it), and is disabled.
void showNone(QComboBox* box, const char* key) {
    if (!box) return;
    box->clear();
    box->addItem(q(T(key)), QVariant::fromValue<qlonglong>(kNoneTag));
    box->setProperty("qvNoneKey", key);
    box->setCurrentIndex(0);
    // Whoever fills the list again has to enable it, as initAudio and initVideo do. Saving also
    // looks at this state before it takes a video size.
    box->setEnabled(false);
}

void retitleNone(QComboBox* box) {
    // The tag is checked as well as the count, because a list with one real device also has a
    // single entry, with tag 0, and must keep the device's name.
    if (!box || box->count() != 1 || box->itemData(0).toLongLong() != kNoneTag) return;
    box->setItemText(0, q(T(box->property("qvNoneKey").toString().toStdString())));
}

}  // namespace

namespace {

// The room's audio devices by index, as the bridge lists them.
std::vector<std::string> deviceNames(bool capture) {
    std::vector<std::string> names;
    auto d = AudioDeviceAdaptor::create();
    if (!d) return names;
    const int32_t n = capture ? d->getCapDevicesCount() : d->getPlayDevicesCount();
    // Reads at most 64 devices, whatever count the adaptor reports.
    for (int32_t i = 0; i < n && i < 64; ++i) {
        std::string name;
        if (capture)
            d->getCapDeviceInfo(i, name, 256);
        else
            d->getPlayDeviceInfo(i, name, 256);
        // Added even when the name stayed empty: the position in this list becomes the tag and is
        // stored as the device index, so a skipped entry would shift the devices after it.
        names.push_back(name);
    }
    return names;
}

bool hasCamera() {
    std::vector<platform::capture::CameraInfo> cameras;
    auto backend = platform::capture::CurrentBackend();
    // No backend, a failed listing and an empty list all count as no camera. The list is looked at
    // last, because ListCameras fills it.
    return backend && backend->ListCameras(cameras) && !cameras.empty();
}

// The desktop's own mixer, found by name on the user's path.
std::string soundSettingsProgram() {
    // The first program found wins, so the order is the preference. When neither is installed the
    // result is empty, and onSoundSet shows a message instead.
    for (const char* name : {"pavucontrol", "pavucontrol-qt"}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return path.toStdString();
    }
    return "";
}

}  // namespace

SystemSetDevices& QVWndSystemSetCtrl::devices() {
    // Created on first use and never deleted, so references into it stay valid until the process
    // ends. It is shared by all settings windows and can be changed through the returned
    // reference. The values are matched to the fields by position; the two empty ones are the
    // preview hooks, and while they are empty the window drives its own video item.
    static auto* d = new SystemSetDevices{[] { return deviceNames(true); },
                                          [] { return deviceNames(false); },
                                          hasCamera,
                                          {},
                                          {},
                                          soundSettingsProgram};
    return *d;
}

// A widget lookup may give null, and later code checks for it before use. The action names have to
// match those the interface file uses.
QVWndSystemSetCtrl::QVWndSystemSetCtrl() : QVWindowController("QVWndSystemSet") {
    lab_Normal = outlet<QLabel>("lab_Normal");
    btn_RunWithSystem = outlet<QCheckBox>("btn_RunWithSystem");
    lab_Lan = outlet<QLabel>("lab_Lan");
    popBtn_Lan = outlet<QComboBox>("popBtn_Lan");
    btn_Sound = outlet<QPushButton>("btn_Sound");
    lab_Audio = outlet<QLabel>("lab_Audio");
    lab_Micro = outlet<QLabel>("lab_Micro");
    popBtn_Micro = outlet<QComboBox>("popBtn_Micro");
    lab_Volume = outlet<QLabel>("lab_Volume");
    popBtn_Volume = outlet<QComboBox>("popBtn_Volume");
    lab_Video = outlet<QLabel>("lab_Video");
    view_Video = outlet<QWidget>("view_Video");
    lab_Camera = outlet<QLabel>("lab_Camera");
    popBtn_Camera = outlet<QComboBox>("popBtn_Camera");
    lab_Resolution = outlet<QLabel>("lab_Resolution");
    popBtn_Resolution = outlet<QComboBox>("popBtn_Resolution");
    btn_Cancel = outlet<QPushButton>("btn_Cancel");
    btn_Sure = outlet<QPushButton>("btn_Sure");
    btn_Save = outlet<QPushButton>("btn_Save");
    addAction("onCancel:", [this](QObject*) { onCancel(); });
    addAction("onSure:", [this](QObject*) { onSure(); });
    addAction("onOk:", [this](QObject*) { onOk(); });
    addAction("onSoundSet:", [this](QObject*) { onSoundSet(); });
    addAction("onCameraChange:", [this](QObject*) { onCameraChange(); });
    kindler = [](bool on) { return app::setKindler(on); };
    // The data container is looked up when the hook is called and not kept, so the hook follows a
    // container that is replaced or gone.
    applyAudio = [this](const std::shared_ptr<AudioParamObj>& p) {
        if (ConfDataContainerAdaptor* d = data()) d->applyAudioParam(p);
    };
    applyVideo = [this](const std::shared_ptr<VideoParamObj>& p) {
        if (ConfDataContainerAdaptor* d = data()) d->applyVideoParam(p);
    };
    // Has to come last, since it works on the widgets bound above.
    windowDidLoad();
}

// Gives null without a main frame host, and callers check for it on each use instead of keeping
// the pointer.
ConfDataContainerAdaptor* QVWndSystemSetCtrl::data() const {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    return host ? host->dataContainer() : nullptr;
}

// Fills the given object and returns true only if there is a container with a user manager that
// knows the local user.
bool QVWndSystemSetCtrl::readLocalUser(const std::shared_ptr<RoomUserInfoObj>& user) const {
    ConfDataContainerAdaptor* d = data();
    return d && d->userMgr && d->userMgr->getLocalUser(user);
}

void QVWndSystemSetCtrl::windowDidLoad() {
    selectCameraID = 0;
    if (btn_Save) btn_Save->setDefault(true);
    if (view_Video) {
        videoItem = new QVViewVideoItem(platform::ui::bounds(view_Video), view_Video);
        videoItem->isModifyRecvFlag = false;
        videoItem->isShowFunctionArea = false;
        videoItem->isHideUserName = true;
        videoItem->isHideVideoInfo = true;
        videoItem->setHiddenUserNameAndVideoInfo(true, true);
        videoItem->setHiddenFunctionArea(true);
    }
    initLan();
}

// Appends without clearing the list first, so it may run only once for a window; windowDidLoad
// does that.
void QVWndSystemSetCtrl::initLan() {
    if (!popBtn_Lan) return;
    const std::string current = data() ? data()->str_appLanCodeString : std::string();
    for (const auto& [id, entry] : app::QVCommonString::instance().languageDictionary()) {
        // Languages without a display name are left out, so a stored language id may have no entry
        // in the list; loadConfig handles that case.
        if (entry.lanInfoString.empty()) continue;
        popBtn_Lan->addItem(q(T(entry.lanInfoString)), QVariant::fromValue<qlonglong>(id));
        // The entry just added is the last one, hence count minus 1.
        if (entry.lanCodeString == current) popBtn_Lan->setCurrentIndex(popBtn_Lan->count() - 1);
    }
}

void QVWndSystemSetCtrl::initAudio() {
    // The name functions are held by reference and called at each showing, so a replacement put
    // into devices() is used the next time.
    const struct {
        QComboBox* box;
        std::function<std::vector<std::string>()>& names;
        const char* none;
    } lists[] = {{popBtn_Micro, devices().captureDevices, "systemSetWnd_msg_NoMicro"},
                 {popBtn_Volume, devices().playbackDevices, "systemSetWnd_msg_NoSpeaker"}};
    for (const auto& l : lists) {
        // A list that already offers devices is kept as it is. One that only says there is nothing
        // is asked again each time the window is about to show.
        if (!l.box || hasChoices(l.box)) continue;
        const auto names = l.names ? l.names() : std::vector<std::string>{};
        if (names.empty()) {
            showNone(l.box, l.none);
            continue;
        }
        l.box->clear();
        l.box->setEnabled(true);
        for (size_t i = 0; i < names.size(); ++i)
            l.box->addItem(q(names[i]), QVariant::fromValue<qlonglong>(qlonglong(i)));
        // Qt selects the first entry added to an empty box. Taking that back leaves the choice to
        // loadConfig; if no stored device matches, nothing is selected and saving keeps the stored
        // index instead of switching to the first device.
        l.box->setCurrentIndex(-1);
    }
    initSoundSet();
}

void QVWndSystemSetCtrl::initSoundSet() {
    if (!btn_Sound) return;
    // Searched again before each showing, so a mixer installed in the meantime is found.
    // onSoundSet uses this result.
    soundProgram_ = devices().soundSettingsProgram ? devices().soundSettingsProgram() : std::string();
}

void QVWndSystemSetCtrl::initVideo() {
    if (!popBtn_Camera || !popBtn_Resolution) return;
    if (hasChoices(popBtn_Camera) || hasChoices(popBtn_Resolution)) return;
    auto local = std::make_shared<RoomUserInfoObj>();
    // The camera is checked before the user record, and the local user must also have a video
    // channel in the room. If any of this fails, both lists show their entry for nothing to
    // choose.
    const bool camera = devices().hasCamera && devices().hasCamera();
    if (!camera || !readLocalUser(local) || !local->vclMgr || !local->vclMgr->hasVideo()) {
        // The preview keeps its tile's picture of no video.
        showNone(popBtn_Camera, "systemSetWnd_msg_NoCamera");
        showNone(popBtn_Resolution, "systemSetWnd_msg_NoResolution");
        return;
    }
    auto client = std::make_shared<ClientConfigObj>();
    ConfDataContainerAdaptor* d = data();
    if (d && d->config) d->config->ReadClientConfig(client);
    popBtn_Camera->clear();
    popBtn_Resolution->clear();
    // The configured width is the upper limit: with 640 the list offers 352*288 and 640*480.
    for (int r : resolutionRowsForWidth(client->config->dwVideoWidth))
        popBtn_Resolution->addItem(g_VideoSize[r].title, QVariant::fromValue<qlonglong>(r));
    if (popBtn_Resolution->count() == 0)
        showNone(popBtn_Resolution, "systemSetWnd_msg_NoResolution");
    else
        popBtn_Resolution->setEnabled(true);
    // The one camera the window offers is the local user's first.
    popBtn_Camera->setEnabled(true);
    // The tag is the channel's id, the same number that selectCameraID holds. A channel without a
    // name is listed as "Camera".
    for (const auto& [id, ch] : local->vclMgr->getChannelMap())
        popBtn_Camera->addItem(q(ch->strName.empty() ? std::string("Camera") : ch->strName),
                               QVariant::fromValue<qlonglong>(ch->bID));
    selectTag(popBtn_Camera, selectCameraID);
}

// Runs before onAfterShowWindow, which selects stored values and can only select entries that are
// listed by then.
void QVWndSystemSetCtrl::onBeforShowWindow() {
    initAudio();
    initVideo();
}

void QVWndSystemSetCtrl::onAfterShowWindow() {
    // Must come before loadConfig, which narrows the number to 8 bits, where -1 would turn into
    // camera 255.
    if (selectCameraID == -1) selectCameraID = 0;
    loadConfig();
    onCameraChange();
}

// Puts the stored settings into the widgets. It runs at each showing, so edits left over from a
// cancelled window are replaced where a stored value can be selected.
void QVWndSystemSetCtrl::loadConfig() {
    ConfDataContainerAdaptor* d = data();
    if (!d || !d->config) return;
    auto sys = std::make_shared<SysParamObj>();
    d->config->ReadSysParam(sys);
    if (popBtn_Lan) {
        const int i = popBtn_Lan->findData(QVariant::fromValue<qlonglong>(sys->wLanguage));
        if (i >= 0) {
            popBtn_Lan->setCurrentIndex(i);
        } else {
            // The stored id has no entry in the list, so the language the application is running
            // in is selected by its code.
            for (const auto& [id, entry] : app::QVCommonString::instance().languageDictionary())
                if (entry.lanCodeString == d->str_appLanCodeString) selectTag(popBtn_Lan, id);
        }
    }
    if (btn_RunWithSystem) btn_RunWithSystem->setChecked(sys->bAutoRun != 0);
    auto audio = std::make_shared<AudioParamObj>();
    // When nothing can be read, the device lists keep their present selection.
    if (d->config->ReadAudioParam(audio)) {
        selectTag(popBtn_Micro, audio->nCapDevIndex);
        selectTag(popBtn_Volume, audio->nPlayDevIndex);
    }
    loadVideoConfig();
}

// Selects the row whose width and height both equal the stored size. A size outside the table, or
// a row the width limit kept out of the list, leaves the selection unchanged.
void QVWndSystemSetCtrl::loadVideoConfig() {
    ConfDataContainerAdaptor* d = data();
    if (!d || !d->config) return;
    auto video = std::make_shared<VideoParamObj>();
    d->config->ReadVideoParam(video, uint8_t(selectCameraID));
    for (int r = 0; r < 3; ++r)
        if (g_VideoSize[r].width == video->nWidth && g_VideoSize[r].height == video->nHeigth) {
            selectTag(popBtn_Resolution, r);
            break;
        }
}

void QVWndSystemSetCtrl::onCameraChange() {
    ConfDataContainerAdaptor* d = data();
    if (!d || !d->userMgr || !view_Video || !hasChoices(popBtn_Camera)) return;
    const uint64_t local = d->userMgr->getLocalUserID();
    // A hook, when set, takes the place of the window's own video item. Otherwise the running
    // video is stopped before the item gets its user and camera, and then started again.
    if (devices().restartPreview) {
        devices().restartPreview(local, selectCameraID);
    } else if (videoItem) {
        videoItem->stopVideo();
        videoItem->setUserVideo(int64_t(local), selectCameraID);
        videoItem->startVideo();
    }
}

void QVWndSystemSetCtrl::OnSetVideoParam(const std::shared_ptr<VideoParamObj>&) {
    // The parameters passed in are not used; the stored ones are read again. A hidden window can
    // skip this, because it loads them when it is next shown.
    if (window() && window()->isVisible()) loadVideoConfig();
}

void QVWndSystemSetCtrl::destroy() {
    // Goes through onCancel, so that the preview ends along with the window.
    if (window() && window()->isVisible()) onCancel();
}

void QVWndSystemSetCtrl::languageChanged() {
    QVWindowController::languageChanged();
    if (window()) window()->setWindowTitle(q(T("systemSetWnd_Title")));
    const std::pair<QLabel*, const char*> labels[] = {
        {lab_Normal, "systemSetWnd_lab_Normal"}, {lab_Audio, "systemSetWnd_lab_Audio"},
        {lab_Lan, "systemSetWnd_lab_Language"},  {lab_Micro, "systemSetWnd_lab_Micro"},
        {lab_Volume, "systemSetWnd_lab_Volume"}, {lab_Video, "systemSetWnd_lab_Video"},
        {lab_Camera, "systemSetWnd_lab_Camera"}, {lab_Resolution, "systemSetWnd_lab_Resolution"}};
    for (auto [l, key] : labels)
        if (l) l->setText(q(T(key)));
    if (btn_RunWithSystem) btn_RunWithSystem->setText(q(T("systemSetWnd_btn_RunWithSystem")));
    const std::pair<QPushButton*, const char*> buttons[] = {{btn_Sound, "systemSetWnd_btn_SoundSet"},
                                                            {btn_Cancel, "systemSetWnd_btn_Cancel"},
                                                            {btn_Sure, "systemSetWnd_btn_Sure"},
                                                            {btn_Save, "systemSetWnd_btn_Save"}};
    for (auto [b, key] : buttons)
        if (b) b->setText(q(T(key)));
    // Device names are not translated, so only the entries that say there is nothing get a new
    // text.
    for (QComboBox* box : {popBtn_Micro, popBtn_Volume, popBtn_Camera, popBtn_Resolution}) retitleNone(box);
}

// Saves in a fixed order: language, start at login, audio, video, and the language announcement at
// the very end. Without a container there is nothing to save, and that counts as done.
bool QVWndSystemSetCtrl::saveSystemSet() {
    QV_ASSERT_MAIN_THREAD();
    ConfDataContainerAdaptor* d = data();
    if (!d || !d->config) return true;
    auto sys = std::make_shared<SysParamObj>();
    // The record is read first and changed in place, so writing it back keeps the fields this
    // window does not show.
    d->config->ReadSysParam(sys);

    // 1. The language.
    bool languageChanged = false;
    std::string newCode;
    const int64_t t = selectedTag(popBtn_Lan);
    const auto& languages = app::QVCommonString::instance().languageDictionary();
    // Only a listed language whose code is set and differs from the running one counts as a
    // change. The id is stored here, but the running code is switched only at the end.
    if (auto it = languages.find(t); t >= 0 && it != languages.end() && !it->second.lanCodeString.empty() &&
                                     it->second.lanCodeString != d->str_appLanCodeString) {
        sys->wLanguage = uint16_t(t);
        d->config->WriteSysParam(sys);
        newCode = it->second.lanCodeString;
        languageChanged = true;
    }
    // 2. Starting at login: stored only when the autostart entry follows.
    if (btn_RunWithSystem && btn_RunWithSystem->isChecked() != (sys->bAutoRun != 0)) {
        // The system is changed first and the record follows. If the system refuses, setKindler
        // has shown the reason and the box goes back to the stored state, so the box and the
        // record agree.
        if (setKindler(btn_RunWithSystem->isChecked()))
            sys->bAutoRun = btn_RunWithSystem->isChecked() ? 1 : 0;
        else
            btn_RunWithSystem->setChecked(sys->bAutoRun != 0);
    }
    d->config->WriteSysParam(sys);

    // 3. The audio devices; a list without a selection keeps the stored one.
    auto audio = std::make_shared<AudioParamObj>();
    // Starts from the stored values, so the volumes and other fields survive, and so does the
    // index of a list without a selection.
    d->config->ReadAudioParam(audio);
    if (const int64_t mic = selectedTag(popBtn_Micro); mic >= 0) audio->nCapDevIndex = int32_t(mic);
    if (const int64_t spk = selectedTag(popBtn_Volume); spk >= 0) audio->nPlayDevIndex = int32_t(spk);
    if (applyAudio) applyAudio(audio);

    // 4, 5. The video size, only when one can be chosen.
    const int64_t r = selectedTag(popBtn_Resolution);
    // The tag is tested first: it is -1 for a null box, so isEnabled is not reached in that case.
    if (r >= 0 && r < 3 && popBtn_Resolution->isEnabled()) {
        auto video = std::make_shared<VideoParamObj>();
        video->nCapDevIndex =
            hasChoices(popBtn_Camera) ? int32_t(std::max<int64_t>(0, selectedTag(popBtn_Camera))) : 0;
        video->bAutoAdjust = 1;
        video->nWidth = g_VideoSize[r].width;
        video->nHeigth = g_VideoSize[r].height;
        auto client = std::make_shared<ClientConfigObj>();
        d->config->ReadClientConfig(client);
        video->nFrameRate = int32_t(uint32_t(client->config->dwVideoFrameRate));
        // The bitrate grows with the frame rate: 640*480 at 15 frames per second gives 15 * 76800
        // = 1152000.
        video->nBitrate = video->nFrameRate * g_VideoSize[r].bitrateFactor;
        auto stored = std::make_shared<VideoParamObj>();
        // The stored size has to be read before applyVideo runs, because afterwards it could
        // already be the new one and the comparison would find no change. The preview restarts
        // only if the size differs or none could be read.
        const bool read = d->config->ReadVideoParam(stored, uint8_t(video->nCapDevIndex));
        if (applyVideo) applyVideo(video);
        if (!read || stored->nWidth != video->nWidth || stored->nHeigth != video->nHeigth) onCameraChange();
    }
    if (languageChanged) {
        // The new code is set before the announcement, so that listeners which read it already get
        // the new language.
        d->str_appLanCodeString = newCode;
        platform::ui::NotificationCenter::defaultCenter().post("AppLanguageChanged");
    }
    return true;
}

// Shows the reason for a failure itself, so the caller only has to undo its own state when this
// returns false.
bool QVWndSystemSetCtrl::setKindler(bool flag) {
    const app::LoginItemResult r = kindler ? kindler(flag) : app::LoginItemResult{};
    if (!r.ok) showMsg(T(r.messageKey));
    return r.ok;
}

void QVWndSystemSetCtrl::showMsg(const std::string& text) {
    // Kept even when there is no window to show it in, so the last message can still be read.
    lastMessage = text;
    if (window()) app::uiwidget::showMessageSheet(window(), text);
}

// Ends the preview and closes without saving. The edits stay in the widgets until loadConfig runs
// at the next showing.
void QVWndSystemSetCtrl::onCancel() {
    if (devices().removePreview)
        devices().removePreview();
    else if (videoItem)
        videoItem->removeVideo();
    close();
}

bool QVWndSystemSetCtrl::windowShouldClose() {
    // The close box too ends the preview.
    if (devices().removePreview)
        devices().removePreview();
    else if (videoItem)
        videoItem->removeVideo();
    return true;
}

// Saves and leaves the window open, unlike onOk, which also closes it.
void QVWndSystemSetCtrl::onSure() {
    saveSystemSet();
}

void QVWndSystemSetCtrl::onOk() {
    if (saveSystemSet()) close();
}

void QVWndSystemSetCtrl::onSoundSet() {
    // The desktop's own mixer, when one was found; nothing else is run.
    // Without one the button says so rather than doing nothing.
    if (soundProgram_.empty())
        showMsg(T("systemSetWnd_msg_NoSoundSet"));
    else
        QProcess::startDetached(q(soundProgram_), {});
}

}  // namespace mainframe
