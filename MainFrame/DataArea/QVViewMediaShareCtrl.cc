/*
 * Receives one media share at a time and decides what the tab shows for it. OnUserMediaShare stops
 * the old share, records the new ids and starts again; onItemClosed and the destructor stop too.
 * Start and stop share the four int_ ids: stopRecvMedia reads from them what was started, so they
 * are cleared after the stopping. Audio and video run behind two small interfaces, whose bridge
 * versions are used when create gets null.
 */
#include "MainFrame/DataArea/QVViewMediaShareCtrl.h"

#include <QEvent>
#include <QLabel>

#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/MultiAVMPAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/DataArea/DataAreaTabParts.h"
#include "MainFrame/DataArea/OnResize.h"
#include "app/UIWidget/QVViewVideoItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

namespace {

constexpr int32_t kAudio = 1;

class BridgeAudio : public QVMediaShareAudio {
public:
    // The adaptor is kept in device_, so that removeSource later goes to the one that gave the
    // source. Without a device the answer is 0, which startRecvMedia takes as no audio.
    uint64_t addSource() override {
        device_ = AudioDeviceAdaptor::create();
        return device_ ? device_->addSource() : 0;
    }
    void removeSource(uint64_t id) override {
        if (!device_) device_ = AudioDeviceAdaptor::create();
        if (device_) device_->removeSource(id);
    }
    // Straight to the media transport, with the media type: the tiles'
    // backend receives video only.
    void startRecvMedia(uint64_t user, int32_t type, int64_t media, uint64_t render) override {
        if (auto m = MultiAVMPAdaptor::create())
            m->startRecvMedia(user, uint8_t(type), uint8_t(media), render);
    }
    void stopRecvMedia(uint64_t user, int32_t type, int64_t media) override {
        if (auto m = MultiAVMPAdaptor::create()) m->stopRecvMedia(user, uint8_t(type), uint8_t(media));
    }

private:
    std::shared_ptr<AudioDeviceAdaptor> device_;
};

class Tile : public QVMediaShareVideo {
public:
    // The item starts hidden at the parent's present size; startRecvMedia shows it, and the resize
    // hook in initVideoView keeps it filling the tab.
    explicit Tile(QWidget* parent) {
        const QRect r = parent->rect();
        item_ = new QVViewVideoItem(platform::ui::Rect{0, 0, double(r.width()), double(r.height())}, parent);
        item_->isMediaoShareVideo = true;
        item_->isModifyRecvFlag = false;
        item_->isShowFunctionArea = false;
        item_->setHiddenFunctionArea(true);
        item_->isHideUserName = true;
        item_->isHideVideoInfo = true;
        item_->setHiddenUserNameAndVideoInfo(true, true);
        item_->hide();
    }
    QWidget* widget() override { return item_; }
    void setUserVideo(int64_t u, int64_t m) override { item_->setUserVideo(u, m); }
    void startVideo() override { item_->startVideo(); }
    void stopVideo() override { item_->stopVideo(); }

private:
    QVViewVideoItem* item_;
};

}  // namespace

std::shared_ptr<QVMediaShareAudio> makeBridgeMediaShareAudio() {
    return std::make_shared<BridgeAudio>();
}

std::unique_ptr<QVMediaShareVideo> makeMediaShareTile(QWidget* parent) {
    return std::make_unique<Tile>(parent);
}

std::shared_ptr<QVViewMediaShareCtrl> QVViewMediaShareCtrl::create(QWidget* parent,
                                                                   std::shared_ptr<QVMediaShareAudio> audio,
                                                                   VideoMaker video) {
    return makeLoadedView<QVViewMediaShareCtrl>(parent, "QVViewMediaShare",
                                                audio ? std::move(audio) : makeBridgeMediaShareAudio(),
                                                video ? std::move(video) : VideoMaker(makeMediaShareTile));
}

QVViewMediaShareCtrl::QVViewMediaShareCtrl(QWidget* view, std::shared_ptr<QVMediaShareAudio> audio,
                                           VideoMaker video)
    : QVViewMeetingDataItemCtrl(view), audio_(std::move(audio)), videoMaker_(std::move(video)) {
    // In a constructor the virtual call runs this class's own initData, which also sets the
    // itemType of 2 by which the data area finds the tab.
    initData();
    view->resize(800, 600);
    view->setAttribute(Qt::WA_StyledBackground, true);
    view->setStyleSheet("QWidget#QVViewMediaShare { background: rgb(36, 40, 48); }");
    // Has to exist before viewDidLoad, because initVideoView and setBackground use the label
    // without a check.
    imgView_Bg = new QLabel(view);
    imgView_Bg->setObjectName("imgView_Bg");
    imgView_Bg->setAlignment(Qt::AlignCenter);
}

QVViewMediaShareCtrl::~QVViewMediaShareCtrl() {
    // A user id of 0 means that the share was stopped already, for instance by onItemClosed, so
    // the stop does not run twice.
    if (int_ShareUserID != 0) stopRecvMedia();
}

void QVViewMediaShareCtrl::initData() {
    itemType = 2;
    int_UserData = 0;
    int_ShareUserID = int_ShareAudioID = int_ShareVideoID = int_AudioSourceID = 0;
}

void QVViewMediaShareCtrl::viewDidLoad() {
    initVideoView();
}

void QVViewMediaShareCtrl::initVideoView() {
    // The tile is made before the resize hook is set and before the first background, so it is
    // there for each later step. A maker may return null; the tab then still plays audio.
    if (videoMaker_) view_Video = videoMaker_(view());
    imgView_Bg->setGeometry(view()->rect());
    onResize(view(), [this] {
        imgView_Bg->setGeometry(view()->rect());
        if (view_Video && view_Video->widget())
            platform::ui::setFrame(view_Video->widget(), platform::ui::Rect{0, 0, double(view()->width()),
                                                                            double(view()->height())});
        logTilePlace();
    });
    if (view_Video && view_Video->widget()) view_Video->widget()->hide();
    setBackground("img-mediashare-default");
}

// Where the shown video stands in the window (windowed tests read its
// picture there), whenever that changes.
void QVViewMediaShareCtrl::logTilePlace() {
    QWidget* tile = view_Video ? view_Video->widget() : nullptr;
    std::string line;
    // The line stays empty while no video shows. isVisibleTo asks only about the widgets below the
    // tab's view, so a tile in a tab that is itself hidden still counts as shown.
    if (tile && tile->isVisibleTo(view()) && int_ShareVideoID != 0) {
        const QPoint at = tile->mapTo(tile->window(), QPoint(0, 0));
        line = "media share: tile at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
               std::to_string(tile->width()) + "x" + std::to_string(tile->height());
    }
    // An unchanged place is not logged again. The empty line is remembered too, so a tile that
    // goes and comes back to the same place is logged anew.
    if (line == loggedTilePlace) return;
    loggedTilePlace = line;
    if (!line.empty()) QVLogAdaptor::Trace("%s", line.c_str());
}

void QVViewMediaShareCtrl::setBackground(const std::string& name) {
    backgroundName = name;
    imgView_Bg->setPixmap(platform::ui::imageNamed(name));
}

void QVViewMediaShareCtrl::OnUserMediaShare(uint64_t userID, uint8_t audioID, uint8_t videoID) {
    // Another user's end of a share is not the end of the one played.
    if (userID != 0 && audioID == 0 && videoID == 0 && userID != int_ShareUserID) return;
    // The stop must come before the ids are replaced, since it works from them. With user 7
    // playing, (9, 0, 0) has returned above, (7, 0, 0) stops the share, and (0, 0, 0) stops it as
    // well.
    if (int_ShareUserID != 0) stopRecvMedia();
    int_ShareUserID = userID;
    int_ShareAudioID = audioID;
    int_ShareVideoID = videoID;
    // After an end both media ids are 0, so neither branch of startRecvMedia runs and the tab just
    // keeps its background.
    startRecvMedia();
}

void QVViewMediaShareCtrl::onItemClosed() {
    // Nothing keeps playing once the tab is gone.
    if (int_ShareUserID != 0) stopRecvMedia();
}

void QVViewMediaShareCtrl::startRecvMedia() {
    if (int_ShareUserID != 0 && int_ShareAudioID != 0 && audio_) {
        // The mixer source comes first because its id is the render target of the reception. If
        // the mixer gives 0, no audio is requested and the picture stays as it was.
        int_AudioSourceID = audio_->addSource();
        if (int_AudioSourceID != 0) {
            audio_->startRecvMedia(int_ShareUserID, kAudio, int64_t(int_ShareAudioID), int_AudioSourceID);
            setBackground("img-mediashare-audio");
            imgView_Bg->show();
        }
    }
    // Runs after the audio part, so that a share with both ends with the background hidden and the
    // tile raised, although the audio part has just shown its picture.
    if (int_ShareUserID != 0 && int_ShareVideoID != 0 && view_Video) {
        view_Video->setUserVideo(int64_t(int_ShareUserID), int64_t(int_ShareVideoID));
        view_Video->startVideo();
        imgView_Bg->hide();
        if (view_Video->widget()) {
            view_Video->widget()->show();
            view_Video->widget()->raise();
        }
    }
    if (int_AudioSourceID != 0 || (int_ShareUserID != 0 && int_ShareVideoID != 0 && view_Video))
        QVLogAdaptor::Trace("media share: receiving user %llu, audio %llu (mixer source %llu), video %llu",
                            (unsigned long long)int_ShareUserID, (unsigned long long)int_ShareAudioID,
                            (unsigned long long)int_AudioSourceID, (unsigned long long)int_ShareVideoID);
    logTilePlace();
}

void QVViewMediaShareCtrl::stopRecvMedia() {
    // Worked out from the ids before they are cleared, so a stop with nothing running logs
    // nothing.
    const bool playing =
        int_AudioSourceID != 0 || (int_ShareUserID != 0 && int_ShareVideoID != 0 && view_Video);
    if (int_ShareUserID != 0 && int_ShareVideoID != 0 && view_Video) {
        view_Video->stopVideo();
        if (view_Video->widget()) view_Video->widget()->hide();
        setBackground("img-mediashare-default");
        imgView_Bg->show();
    }
    // A source id of 0 means that startRecvMedia never asked for the audio, so there is neither a
    // source to remove nor a reception to stop.
    if (int_ShareUserID != 0 && int_ShareAudioID != 0 && int_AudioSourceID != 0 && audio_) {
        audio_->removeSource(int_AudioSourceID);
        audio_->stopRecvMedia(int_ShareUserID, kAudio, int64_t(int_ShareAudioID));
    }
    if (playing)
        QVLogAdaptor::Trace(
            "media share: stopped user %llu, audio %llu (mixer source %llu removed), video %llu",
            (unsigned long long)int_ShareUserID, (unsigned long long)int_ShareAudioID,
            (unsigned long long)int_AudioSourceID, (unsigned long long)int_ShareVideoID);
    // Cleared last, since the steps and the log line above read the ids. From here a second stop
    // does nothing, and logTilePlace sees the video as gone.
    int_ShareUserID = int_ShareAudioID = int_ShareVideoID = int_AudioSourceID = 0;
    logTilePlace();
}

}  // namespace mainframe
