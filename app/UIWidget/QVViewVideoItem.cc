/*
 * Shows one participant's video in a tile and runs it through the states Empty, Loading, Playing,
 * Paused and Stopped. A caller sets the ids with setUserVideo, then startVideo takes a render from
 * the installed backend and enters Loading; the render's notification, or a timer for the local
 * camera, moves on to Playing. updateViewArea turns the state into visible parts and must follow a
 * state change. The stop and remove methods undo the start, with variants that leave the stream
 * running for a tile that takes the picture over. Mouse input goes to viewDelegate, and user
 * records come from the shared ConfDataContainerAdaptor.
 */
#include "app/UIWidget/QVViewVideoItem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/UIText.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ViewGeometry.h"

namespace app::uiwidget {

using platform::ui::Rect;
using platform::ui::setAutoresizingMask;
using platform::ui::setFrame;

namespace {

std::shared_ptr<QVVideoItemMedia>& media() {
    // Held on the heap and not deleted, so the backend is not released while statics are destroyed
    // at exit.
    static auto* m = new std::shared_ptr<QVVideoItemMedia>;
    return *m;
}

struct TileImages {
    QPixmap username, video, novideo, more, functionArea, noBg, noLogo, loading, pauseBg, pauseLogo;
};

// Loaded once, shared by every tile.
const TileImages& images() {
    // Not deleted, so that no pixmap is destroyed after the application object is gone.
    static const TileImages* i = [] {
        auto* t = new TileImages;
        t->username = platform::ui::imageNamed("img-video-item-username");
        t->video = platform::ui::imageNamed("img-video-item-video");
        t->novideo = platform::ui::imageNamed("img-video-item-novideo");
        t->more = platform::ui::imageNamed("img-video-item-more");
        t->functionArea = platform::ui::imageNamed("img-video-item-functionArea");
        t->noBg = platform::ui::imageNamed("img-video-item-novedio-bg");
        t->noLogo = platform::ui::imageNamed("img-video-item-novedio-logo");
        t->loading = platform::ui::imageNamed("img-video-item-novedio-loading");
        t->pauseBg = platform::ui::imageNamed("img-video-item-pausevedio-bg");
        t->pauseLogo = platform::ui::imageNamed("img-video-item-pausevedio-logo");
        return t;
    }();
    return *i;
}

QLabel* imageView(QWidget* parent, const QPixmap& image, const Rect& frame, uint32_t mask) {
    auto* v = new QLabel(parent);
    v->setPixmap(image);
    v->setScaledContents(true);
    // Presses pass through the decoration to the tile, which handles dragging and menus.
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrame(v, frame);
    setAutoresizingMask(v, mask);
    return v;
}

QWidget* group(QWidget* parent, const Rect& frame) {
    auto* v = new QWidget(parent);
    // The attribute covers the group's children as well, so a widget that a render puts into the
    // video surface takes no presses from the tile.
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrame(v, frame);
    setAutoresizingMask(v, platform::ui::kViewAllSizable);
    return v;
}

QLabel* overlayLabel(QWidget* parent, const Rect& frame) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    l->setStyleSheet("color: white; background: transparent;");
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrame(l, frame);
    setAutoresizingMask(l, 0x0C);
    return l;
}

void sizeToFit(QLabel* l) {
    const Rect f = platform::ui::frame(l);
    // Keeps origin and height and sets the width to the text's plus 4: text 60 wide gives 64. Must
    // run after each change of text, because the info background is sized from these frames.
    const int w = l->fontMetrics().horizontalAdvance(l->text()) + 4;
    setFrame(l, {f.x, f.y, static_cast<double>(w), f.height});
}

// The strip's buttons: the icon at its own size in the middle of the button
// (the strip stretches, the icons must not).
class TileButton : public QVImageButton {
public:
    using QVImageButton::QVImageButton;
    // The tool tip's string-table key, read when the tip shows, so that it
    // is in the language shown then.
    void setToolTipKey(std::string key) { tipKey_ = std::move(key); }

protected:
    // The text is set before the base class handles the event, since that is where the tip is
    // displayed.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip && !tipKey_.empty())
            setToolTip(QString::fromStdString(localizedText(tipKey_)));
        return QVImageButton::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        const QPixmap& img = shownImage();
        // Without an image the hover highlight is skipped too.
        if (img.isNull()) return;
        QPainter p(this);
        if (state() == Hot || state() == Press)
            p.fillRect(rect(), QColor(255, 255, 255, state() == Press ? 60 : 30));
        // The size in points, not pixels: a 40-pixel image with ratio 2 counts as 20, so in a
        // button 100 wide it starts at x = 40.
        const QSize s = img.deviceIndependentSize().toSize();
        p.drawPixmap((width() - s.width()) / 2, (height() - s.height()) / 2, img);
    }

private:
    std::string tipKey_;
};

ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

bool findUser(int64_t id, const std::shared_ptr<RoomUserInfoObj>& into) {
    auto mgr = container()->userMgr;
    // `into` must be allocated by the caller. Id 0 means "no user" in this file and is refused
    // without a lookup.
    return mgr && id != 0 && mgr->getUser(static_cast<uint64_t>(id), into);
}

uint64_t localUserID() {
    auto mgr = container()->userMgr;
    return mgr ? mgr->getLocalUserID() : 0;
}

}  // namespace

std::shared_ptr<QVVideoItemMedia> videoItemMedia() {
    return media();
}

void setVideoItemMedia(std::shared_ptr<QVVideoItemMedia> m) {
    // Affects later starts. A tile already running keeps the render manager it holds in
    // videoRender.
    media() = std::move(m);
}

QVViewVideoItem::QVViewVideoItem(const Rect& frame, QWidget* parent) : QWidget(parent) {
    const auto& img = images();
    // Qualified because inside this class a bare setFrame means the member, which also talks to
    // the render.
    platform::ui::setFrame(this, frame);
    // With tracking off, move events come only while a button is held, which is what
    // mouseMoveEvent takes for a drag.
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover);
    const double W = frame.width, H = frame.height;
    // Children created later lie above earlier ones, so the creation order from here to the
    // buttons is also the first stacking order.
    view_NoVideo = group(this, {0, 0, W, H});
    imgView_NoVideo_Bg = imageView(view_NoVideo, img.noBg, {0, 0, W, H}, 0x3F);
    // Centred: in a 320 x 180 tile the 36-point logo starts at (142, 72).
    imgView_NoVideo_Logo = imageView(view_NoVideo, img.noLogo, {(W - 36) / 2, (H - 36) / 2, 36, 36}, 0x2D);
    imgView_NoVideo_Loading =
        imageView(view_NoVideo, img.loading, {(W - 40) / 2, (H - 40) / 2, 40, 40}, 0x2D);
    imgView_NoVideo_Loading->hide();
    view_PauseVideo = group(this, {0, 0, W, H});
    imgView_PauseVideo_Bg = imageView(view_PauseVideo, img.pauseBg, {0, 0, W, H}, 0x3F);
    imgView_PauseVideo_Logo =
        imageView(view_PauseVideo, img.pauseLogo, {(W - 46) / 2, (H - 46) / 2, 46, 46}, 0x2D);
    view_VideoData = group(this, {0, 0, W, H});
    view_VideoData->hide();
    view_VideoParent = group(view_VideoData, {0, 0, W, H});
    view_VideoParent->hide();
    // A starting frame; updateItemInfoArea fits it to the labels that are shown.
    imgView_InfoBg = imageView(this, img.username, {4, H - 22, 44, 28}, 0x0C);
    imgView_InfoBg->hide();
    lab_UserName = overlayLabel(this, {6, H - 20, 40, 12});
    lab_UserName->hide();
    lab_VideoInfo = overlayLabel(this, {6, H - 32, 120, 12});
    lab_VideoInfo->hide();
    imgView_FunctionArea = imageView(this, img.functionArea, {0, 0, W, 24}, 0x27);
    auto* open = new TileButton(this);
    // The crossed camera reads as "camera off"; the tip says what a click
    // does: the video leaves this tile, the camera stays on.
    open->setToolTipKey("videoAreaView_tip_CloseVideo");
    btn_OpenVideo = open;
    btn_OpenVideo->setImage(img.novideo, img.novideo, img.novideo, img.novideo);
    // Both halves are rounded down. With W = 321 each button is 160 wide and the last point shows
    // just the strip's background.
    platform::ui::setFrame(btn_OpenVideo, {0, 0, std::floor(W / 2), 24});
    setAutoresizingMask(btn_OpenVideo, 0x27);
    btn_OpenVideo->setAction([this] { onOpenOrClosedVideo(); });
    auto* more = new TileButton(this);
    more->setToolTipKey("videoAreaView_tip_More");
    btn_More = more;
    btn_More->setImage(img.more, img.more, img.more, img.more);
    platform::ui::setFrame(btn_More, {std::floor(W / 2), 0, std::floor(W / 2), 24});
    setAutoresizingMask(btn_More, 0x27);
    btn_More->setAction([this] { onMoreMenu(); });
    setHiddenFunctionArea(true);
    updateViewArea();
}

QVViewVideoItem::~QVViewVideoItem() = default;

bool QVViewVideoItem::isLocal() const {
    // localUserID() is 0 without a user manager, so the test for 0 keeps an empty tile from
    // passing as the local one.
    return userID != 0 && static_cast<uint64_t>(userID) == localUserID();
}

std::function<void()> QVViewVideoItem::notifyTarget() {
    // The render manager may keep the callback longer than the tile lives; the QPointer then makes
    // it do nothing.
    QPointer<QVViewVideoItem> self(this);
    return [self] {
        if (self) self->videoDataCallback();
    };
}

void QVViewVideoItem::setFrame(const Rect& frame) {
    platform::ui::setFrame(this, frame);
    // The render's rectangle is relative to its surface, hence the origin 0,0. Moving the tile
    // through platform::ui::setFrame alone would leave a running render at its old size.
    if (userID != 0 && userRenderID != 0 && videoRender)
        videoRender->setRenderPos(userRenderID, {0, 0, frame.width, frame.height});
}

bool QVViewVideoItem::setUserVideo(int64_t user, int64_t media) {
    auto info = std::make_shared<RoomUserInfoObj>();
    if (!findUser(user, info)) {
        // An unknown user clears the ids but not the state; the next updateViewArea turns the tile
        // Empty because userID is 0.
        audioID = mediaID = userID = 0;
        return false;
    }
    // 0 stands for a user without an audio channel.
    audioID = info->audioChannel ? info->audioChannel->bID : 0;
    mediaID = media;
    userID = user;
    return true;
}

void QVViewVideoItem::setUserName(const std::string& name, uint64_t videoCount) {
    if (videoCount == 0) return;
    std::string text = name;
    // Media ids count from 0 and the label from 1: with two videos, mediaID 1 gives "name [2]".
    // The id must therefore be set before the name.
    if (videoCount > 1) text += " [" + std::to_string(mediaID + 1) + "]";
    lab_UserName->setText(QString::fromStdString(text));
    sizeToFit(lab_UserName);
    const Rect nameFrame = platform::ui::frame(lab_UserName);
    if (nameFrame.width > platform::ui::frame(lab_VideoInfo).width) {
        const Rect bg = platform::ui::frame(imgView_InfoBg);
        platform::ui::setFrame(imgView_InfoBg, {bg.x, bg.y, nameFrame.width + 4, bg.height});
    }
    updateItemInfoArea();
}

void QVViewVideoItem::setHiddenUserName(bool hide) {
    isHideUserName = hide;
    updateItemInfoArea();
}

void QVViewVideoItem::setHiddenVideoInfo(bool hide) {
    isHideVideoInfo = hide;
    updateItemInfoArea();
    // Fills in the local text at once instead of waiting for a notification. The callback also
    // ends Loading, so a local tile may turn to Playing here.
    if (isLocal()) videoDataCallback();
}

void QVViewVideoItem::setHiddenUserNameAndVideoInfo(bool hideName, bool hideInfo) {
    // Both flags are stored, so a later setter for one of them works with the value last given for
    // the other.
    isHideUserName = hideName;
    isHideVideoInfo = hideInfo;
    updateItemInfoArea();
}

void QVViewVideoItem::setHiddenFunctionArea(bool hide) {
    // A momentary switch for hovering: nothing is stored, and the next updateViewArea decides
    // again from isShowFunctionArea and the state.
    imgView_FunctionArea->setVisible(!hide);
    btn_OpenVideo->setVisible(!hide);
    btn_More->setVisible(!hide);
}

void QVViewVideoItem::setHiddenLoading(bool hide) {
    // Logo and loading picture share the middle of the tile, so exactly one of them is switched
    // on.
    imgView_NoVideo_Logo->setVisible(hide);
    imgView_NoVideo_Loading->setVisible(!hide);
}

void QVViewVideoItem::resizeFunctionWidth(int64_t width) {
    const Rect strip = platform::ui::frame(imgView_FunctionArea);
    platform::ui::setFrame(imgView_FunctionArea, {0, 0, static_cast<double>(width), strip.height});
    // A width of 301 gives two buttons of 150, side by side from the left edge.
    const double half = std::floor(static_cast<double>(width) / 2);
    platform::ui::setFrame(btn_OpenVideo, {0, 0, half, strip.height});
    platform::ui::setFrame(btn_More, {half, 0, half, strip.height});
}

void QVViewVideoItem::updateViewArea() {
    // A tile without a user is Empty whatever was set before.
    if (userID == 0) state = Empty;
    // Relies on the order of the enumeration: Loading to Stopped must stay one unbroken run.
    const bool active = state >= Loading && state <= Stopped;
    setHiddenLoading(state != Loading);
    // The results are written back into the two flags, so what an inactive state hides stays
    // hidden until a setter shows it again. A stopped tile can keep its name but not its video
    // figures.
    setHiddenUserNameAndVideoInfo(isHideUserName || !active, isHideVideoInfo || state == Stopped || !active);
    setHiddenFunctionArea(!isShowFunctionArea || !active);
    view_VideoData->setVisible(state == Playing);
    view_VideoParent->setVisible(state == Playing);
    // Stays visible in Paused as well, underneath view_PauseVideo.
    view_NoVideo->setVisible(state != Playing);
    view_PauseVideo->setVisible(state == Paused);
    updatePauseBtn();
}

void QVViewVideoItem::updateItemInfoArea() {
    if (userID == 0) isHideUserName = isHideVideoInfo = true;
    lab_UserName->setVisible(!isHideUserName);
    lab_VideoInfo->setVisible(!isHideVideoInfo);
    if (isHideUserName && isHideVideoInfo) {
        imgView_InfoBg->hide();
        return;
    }
    const Rect name = platform::ui::frame(lab_UserName);
    const Rect info = platform::ui::frame(lab_VideoInfo);
    Rect bg = platform::ui::frame(imgView_InfoBg);
    // With both lines shown in a tile 180 high, the info label starts at y 148 and the name at
    // 160, each 12 high. The background then runs from 146 to 174, 2 points beyond the text at
    // either end.
    if (!isHideUserName && !isHideVideoInfo) {
        bg.y = info.y - 2;
        bg.height = info.height * 2 + 4;
    } else {
        bg.y = name.y - 2;
        bg.height = info.height + 4;
    }
    // The background starts 2 points left of the labels, so 4 extra points leave 2 on each side of
    // the wider line.
    bg.width = (!isHideVideoInfo && info.width > name.width) ? info.width + 4 : name.width + 4;
    platform::ui::setFrame(imgView_InfoBg, bg);
    imgView_InfoBg->show();
    // lower() sends a widget to the very bottom, so the last call ends up lowest: no-video view,
    // pause view, video, info background, then the labels and the strip.
    imgView_InfoBg->lower();
    if (view_VideoData) view_VideoData->lower();
    view_PauseVideo->lower();
    view_NoVideo->lower();
}

void QVViewVideoItem::updatePauseBtn() {
    const auto& img = images();
    // The plain camera marks a tile whose video can be resumed; the crossed one is used in the
    // other states.
    const QPixmap& p = (state == Paused || state == Stopped) ? img.video : img.novideo;
    btn_OpenVideo->setImage(p, p, p, p);
}

bool QVViewVideoItem::startVideo() {
    if (state == Playing) return true;
    // A tile that is loading, paused or stopped first gives up its old render and request, so two
    // renders never share the surface.
    if (state != Empty) stopVideo();
    const bool local = isLocal();
    auto m = videoItemMedia();
    videoRender = m ? (local ? m->localRender(mediaID) : m->remoteRender()) : nullptr;
    // On this and the next failure no receive request has been made and the state is not moved to
    // Loading.
    if (!videoRender) return false;
    userRenderID = videoRender->addRender(view_VideoParent, notifyTarget());
    if (userRenderID == 0) return false;
    auto av = std::make_shared<AVParamObj>();
    auto config = container()->config;
    // The configuration is written only when the stored mode differs, not at each start.
    if (config && config->ReadAVParam(av) && av->nVideoDispMode != 3) {
        av->nVideoDispMode = 3;
        config->WriteAVParam(av);
    }
    videoRender->setDisplayMode(userRenderID, 3);
    // The render needs its rectangle now, since setFrame forwards just later changes.
    videoRender->setRenderPos(userRenderID, platform::ui::bounds(this));
    // Must come before updateViewArea, which shows the loading picture only once the state is
    // Loading.
    startLoadingVideo(local);
    updateViewArea();
    modifyUserVideoRecvFlag(true);
    return true;
}

bool QVViewVideoItem::startVideoWithOutRecvMedia() {
    // Goes straight to Playing: no render is added and no stream requested, so the picture must
    // already be supplied.
    state = Playing;
    updateViewArea();
    modifyUserVideoRecvFlag(true);
    return true;
}

void QVViewVideoItem::startLoadingVideo(bool local) {
    if (local) {
        // The local camera needs no receive request. The timer moves the tile on after 2 seconds
        // if no notification did so earlier, and the test keeps a second call from adding another
        // timer.
        if (!timer_LocalVideoShow) {
            timer_LocalVideoShow = new QTimer(this);
            timer_LocalVideoShow->setInterval(2000);
            QObject::connect(timer_LocalVideoShow, &QTimer::timeout, this, [this] { onVideoTimeOut(); });
            timer_LocalVideoShow->start();
        }
    } else if (state != Loading && state != Playing) {
        // Asked for only when neither Loading nor Playing, which is why the state is assigned
        // after this. Without a media processor the tile still enters Loading.
        if (auto m = videoItemMedia(); m && m->hasMediaProcessor())
            m->startRecvMedia(static_cast<uint64_t>(userID), 2, mediaID, userRenderID);
    }
    state = Loading;
}

void QVViewVideoItem::completeLoadingVideo() {
    state = Playing;
    updateViewArea();
}

void QVViewVideoItem::onVideoTimeOut() {
    // A notification may have completed the loading already; the timer then just goes away.
    if (state == Loading) completeLoadingVideo();
    if (timer_LocalVideoShow) {
        timer_LocalVideoShow->stop();
        // This runs inside the timer's own signal, where a direct delete would destroy the sender.
        // The null pointer lets the next local start create a new one.
        timer_LocalVideoShow->deleteLater();
        timer_LocalVideoShow = nullptr;
    }
}

bool QVViewVideoItem::pauseVideo() {
    // Works as a toggle. A remote stream is paused and resumed with its render kept, while the
    // local preview is stopped and started again. Calls in Loading or Empty change nothing but
    // refresh the view.
    if (!isLocal()) {
        if (state == Playing || state == Paused) {
            // The pause argument is true when Playing, so it must be read before the next
            // statement flips the state.
            if (auto m = videoItemMedia(); m && m->hasMediaProcessor())
                m->pauseRecvMedia(static_cast<uint64_t>(userID), 2, mediaID, state == Playing);
            state = state == Playing ? Paused : Playing;
        } else if (state == Stopped) {
            startVideo();
        }
    } else {
        if (state == Playing) {
            stopVideo();
        } else if (state == Stopped) {
            // A restarted local preview shows camera 0.
            userID = static_cast<int64_t>(localUserID());
            mediaID = 0;
            startVideo();
        }
    }
    view_VideoParent->setVisible(state == Playing);
    updateViewArea();
    return true;
}

bool QVViewVideoItem::stopVideo() {
    // findChildren returns its own list, so detaching inside the loop is allowed. Detaching
    // empties the surface at once, though the widgets are deleted later; setVideoViewWithOther
    // looks at these children to see whether there is a picture.
    for (QWidget* child : view_VideoParent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setParent(nullptr), child->deleteLater();
    if (videoRender && userRenderID != 0) {
        videoRender->removeRender(userRenderID);
        // With id 0, setFrame stops sending positions and a second stop removes nothing.
        userRenderID = 0;
    }
    // Tests the state from before the stop, so it must precede the assignment below. A tile
    // already Stopped or Empty sends no second request.
    if (!isLocal() && (state == Loading || state == Playing || state == Paused)) {
        if (auto m = videoItemMedia(); m && m->hasMediaProcessor())
            m->stopRecvMedia(static_cast<uint64_t>(userID), 2, mediaID);
    }
    state = Stopped;
    updateViewArea();
    modifyUserVideoRecvFlag(false);
    return true;
}

bool QVViewVideoItem::stopVideoWithOutStopRecvMedia() {
    // The render, its id and the user's receive flag stay as they are.
    state = Stopped;
    updateViewArea();
    return true;
}

bool QVViewVideoItem::removeVideo() {
    // Must run before the ids are cleared: the stop request and the receive flag are addressed by
    // userID and mediaID.
    stopVideo();
    userID = mediaID = audioID = 0;
    state = Empty;
    updateViewArea();
    return true;
}

bool QVViewVideoItem::removeVideoWithOutStopRecvMedia() {
    // Meant for a tile whose picture went to another one: clearing it neither removes the render
    // nor ends the stream.
    stopVideoWithOutStopRecvMedia();
    userID = mediaID = audioID = 0;
    state = Empty;
    updateViewArea();
    return true;
}

void QVViewVideoItem::modifyUserVideoRecvFlag(bool recv) {
    // With the flag off, starting and stopping leave the user's record alone.
    if (!isModifyRecvFlag) return;
    auto info = std::make_shared<RoomUserInfoObj>();
    if (!findUser(userID, info) || !info->vclMgr) return;
    auto map = info->vclMgr->getChannelMap();
    auto it = map.find(mediaID);
    if (it == map.end() || !it->second) return;
    // The changed channel is handed to its channel manager first, then the user record that holds
    // this manager to the user manager.
    it->second->bRecvVideo = recv ? 1 : 0;
    info->vclMgr->motifyChannel(static_cast<uint8_t>(mediaID), it->second);
    container()->userMgr->modifyUser(static_cast<uint64_t>(userID), info);
}

int8_t QVViewVideoItem::isRecvVideo() const {
    auto info = std::make_shared<RoomUserInfoObj>();
    // Three answers: -1 for an unknown user, 0 when the channel is absent or not received, 1 when
    // received.
    if (!findUser(userID, info)) return -1;
    auto map = info->vclMgr ? info->vclMgr->getChannelMap() : VideoChannelDict{};
    auto it = map.find(mediaID);
    return (it != map.end() && it->second) ? static_cast<int8_t>(it->second->bRecvVideo != 0) : 0;
}

bool QVViewVideoItem::isHaveVideoData() const {
    auto info = std::make_shared<RoomUserInfoObj>();
    if (!findUser(userID, info)) return false;
    auto map = info->vclMgr ? info->vclMgr->getChannelMap() : VideoChannelDict{};
    auto it = map.find(mediaID);
    // Tells whether the user's channel is on, not whether this tile shows it.
    return it != map.end() && it->second && it->second->bState != VideoState::kOff;
}

int8_t QVViewVideoItem::isHaveAudioData() const {
    auto info = std::make_shared<RoomUserInfoObj>();
    // -1 means no audio at all (unknown user, no channel or no audio device flag); 0 is a channel
    // that is off, 1 one that is on.
    if (!findUser(userID, info) || !info->audioChannel || info->audioChannel->bHasAudio == 0) return -1;
    return info->audioChannel->bState != AudioState::kOff ? 1 : 0;
}

bool QVViewVideoItem::isFunctionHidden() const {
    // isHidden reads the strip's own setting, so the answer holds even while the tile or its
    // window is not on screen.
    return imgView_FunctionArea->isHidden();
}

bool QVViewVideoItem::isInFunctionArea(QPoint p) const {
    // The point is in the tile's own top-down coordinates, the same as geometry().
    return imgView_FunctionArea->geometry().contains(p);
}

void QVViewVideoItem::videoDataCallback() {
    // A shared media video shows no figures; the notification serves just to end Loading.
    if (isMediaoShareVideo) {
        if (state == Loading) completeLoadingVideo();
        return;
    }
    char text[96] = {};
    if (isLocal()) {
        auto param = std::make_shared<VideoParamObj>();
        auto config = container()->config;
        // Local figures are the configured ones, not measured. A bit rate of 512000 at 15 frames
        // and 640 x 480 reads "512K 15F 640 * 480".
        if (config) config->ReadVideoParam(param, static_cast<uint8_t>(mediaID));
        std::snprintf(text, sizeof text, "%dK %dF %d * %d", param->nBitrate / 1000, param->nFrameRate,
                      param->nWidth, param->nHeigth);
    } else {
        // Until a size is known no remote picture has been decoded, so the return leaves the tile
        // in Loading. The first notification with a size completes it.
        QVRenderState s;
        if (!videoRender || !videoRender->getState(userRenderID, s) || s.dwWidth == 0 || s.dwHeight == 0)
            return;
        std::snprintf(text, sizeof text, "%dK %dF %lld * %lld", s.nBitrate / 1000, s.nFrameRate,
                      static_cast<long long>(s.dwWidth), static_cast<long long>(s.dwHeight));
    }
    if (state == Loading) completeLoadingVideo();
    if (!isHideVideoInfo) {
        lab_VideoInfo->setText(QString::fromUtf8(text));
        sizeToFit(lab_VideoInfo);
        updateItemInfoArea();
    }
}

void QVViewVideoItem::setVideoViewWithOther(QVViewVideoItem* other) {
    if (!other || other == this) return;
    // Without a widget in the other surface there is no running picture to take, and both tiles
    // stay unchanged.
    if (other->view_VideoParent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    userID = other->userID;
    mediaID = other->mediaID;
    audioID = other->audioID;
    state = other->state;
    isHideUserName = other->isHideUserName;
    isHideVideoInfo = other->isHideVideoInfo;
    isShowFunctionArea = other->isShowFunctionArea;
    std::swap(viewDelegate, other->viewDelegate);
    // Both tiles now name the same render. Clear the other with removeVideoWithOutStopRecvMedia,
    // because stopVideo there would remove the render shown here.
    videoRender = other->videoRender;
    userRenderID = other->userRenderID;
    QWidget* mine = view_VideoParent;
    QWidget* theirs = other->view_VideoParent;
    // The surfaces change places together with the render's widget inside, so the picture goes on
    // without a new render. Notifications still reach the earlier target until
    // setVideoInfoCallBackFromOther redirects them.
    theirs->setParent(view_VideoData);
    platform::ui::setFrame(theirs, platform::ui::bounds(view_VideoData));
    setAutoresizingMask(theirs, platform::ui::kViewAllSizable);
    mine->setParent(other->view_VideoData);
    platform::ui::setFrame(mine, platform::ui::bounds(other->view_VideoData));
    setAutoresizingMask(mine, platform::ui::kViewAllSizable);
    view_VideoParent = theirs;
    other->view_VideoParent = mine;
    // setParent hid both surfaces, so each is shown again according to its own tile's state.
    theirs->setVisible(state == Playing);
    mine->setVisible(other->state == Playing);
}

void QVViewVideoItem::setVideoInfoCallBackFromOther(QVViewVideoItem* other) {
    // The target belongs to the manager, so notifications of its other renders come to this tile
    // as well.
    if (other && other->videoRender) other->videoRender->setTarget(notifyTarget());
}

void QVViewVideoItem::swapWithOther(QVViewVideoItem* other) {
    if (!other || other == this) return;
    // Exchanges the tiles' places, meaning index, cover list and frame; the users and their videos
    // stay with their tiles.
    std::swap(index, other->index);
    std::swap(array_CoverItem, other->array_CoverItem);
    // A swapped list may name its new owner. If the other tile listed this one, this tile now
    // holds itself, and the entry must point to the other instead.
    for (auto& c : array_CoverItem)
        if (c == this) c = other;
    for (auto& c : other->array_CoverItem)
        if (c == other) c = this;
    const Rect mine = platform::ui::frame(this);
    const Rect theirs = platform::ui::frame(other);
    if (index < other->index) {
        // The member setFrame is used so that running renders learn their new size.
        setFrame(theirs);
        other->setFrame(mine);
    } else {
        other->setFrame(mine);
        setFrame(theirs);
    }
    setHiddenFunctionArea(true);
    updateViewArea();
    other->setHiddenFunctionArea(false);
    other->updateViewArea();
}

void QVViewVideoItem::onOpenOrClosedVideo() {
    auto mgr = container()->userMgr;
    auto me = std::make_shared<RoomUserInfoObj>();
    // Listeners may not change the layout, and without a local user record nothing happens.
    if (!mgr || !mgr->getLocalUser(me) || me->bUserRight == UserRight::kListener) return;
    // The chair, the main data user and the video's own user may remove it, and so may others
    // while there is no data user. An ordinary participant clicking someone else's tile during a
    // data user's session gets no effect.
    if (me->bUserRight == UserRight::kChair || me->bDataState == DataState::kMain ||
        static_cast<uint64_t>(userID) == me->dwUserID || !mgr->hasDataUser())
        removeVideo();
}

void QVViewVideoItem::onMoreMenu() {
    if (viewDelegate)
        viewDelegate->onMenuPopup(this, btn_More->mapTo(window(), QPoint(0, btn_More->height())));
}

void QVViewVideoItem::updateFuctionAreaForCoverItem(bool hide) {
    // With hide false the strip still stays away on an Empty tile or one that does not allow it.
    setHiddenFunctionArea(hide || !isShowFunctionArea || state == Empty);
}

void QVViewVideoItem::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (state != Empty && isShowFunctionArea) setHiddenFunctionArea(false);
    // While the pointer is on this tile, the strips of the tiles in its cover list are hidden;
    // leaveEvent brings them back.
    for (auto& c : array_CoverItem)
        if (c && c->state != Empty) c->updateFuctionAreaForCoverItem(true);
}

void QVViewVideoItem::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (state != Empty && isShowFunctionArea) setHiddenFunctionArea(true);
    for (auto& c : array_CoverItem)
        if (c && c->state != Empty) c->updateFuctionAreaForCoverItem(false);
}

void QVViewVideoItem::mousePressEvent(QMouseEvent* e) {
    // The delegate gets window coordinates, so it can compare points across tiles. The base class
    // is not called: it would pass the press on to the parent, where a QVTitlebarWindowBase starts
    // moving the window.
    const QPoint pt = mapTo(window(), e->position().toPoint());
    const bool context = e->button() == Qt::RightButton || (e->modifiers() & Qt::ControlModifier);
    // Control with the left button counts as a context click, and such a press also reaches the
    // drag call below.
    if (context && userID != 0 && isShowFunctionArea && viewDelegate) viewDelegate->onMenuPopup(this, pt);
    if (e->button() == Qt::LeftButton && viewDelegate) viewDelegate->onVideoItemBeginDrag(this, pt);
}

void QVViewVideoItem::mouseMoveEvent(QMouseEvent* e) {
    if (viewDelegate) viewDelegate->onVideoItemDragIng(mapTo(window(), e->position().toPoint()));
}

void QVViewVideoItem::mouseDoubleClickEvent(QMouseEvent* e) {
    // The release that follows is the click-count-2 mouse-up.
    doubleClickPending_ = e->button() == Qt::LeftButton;
}

void QVViewVideoItem::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint local = e->position().toPoint();
    if (doubleClickPending_) {
        // Cleared before any return, so the next plain release is not taken for a double click.
        doubleClickPending_ = false;
        if (state == Loading || state == Playing) {
            // Quick clicks on the strip are not a double click on the video. These returns skip
            // the end of a drag, as the second press began none; in the remaining states the
            // release goes on to onVideoItemEndDrag.
            if (isInFunctionArea(local)) return;
            if (viewDelegate) viewDelegate->onDoubleClicked(this);
            return;
        }
    }
    if (e->button() == Qt::LeftButton && viewDelegate)
        viewDelegate->onVideoItemEndDrag(this, mapTo(window(), local));
}

}  // namespace app::uiwidget
