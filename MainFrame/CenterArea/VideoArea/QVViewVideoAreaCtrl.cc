/*
 * Runs the video tiles: it places them by split layout, assigns users' videos to them, and handles
 * single-video mode, dragging and the context menus. A window state enters through setWndState,
 * which applies the split and then shows either the tiles or one large tile; user actions go the
 * other way, as a changed copy of the host's state. The tile list, sorted by index, is shared by
 * nearly everything here, and a tile with userID 0 counts as free. changeVideoItem remembers the
 * tile that the menu or the large view refers to.
 */
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/CenterArea/VideoArea/QVVideoAreaHost.h"
#include "MainFrame/CenterArea/VideoArea/VideoAreaRules.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

using platform::ui::bounds;
using platform::ui::frame;
using platform::ui::Rect;

namespace {

ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

// A missing user manager gives the same false as an unknown user, so callers have one result to
// test.
bool findUser(uint64_t id, const std::shared_ptr<RoomUserInfoObj>& into) {
    auto mgr = container()->userMgr;
    return mgr && mgr->getUser(id, into);
}

bool localUser(const std::shared_ptr<RoomUserInfoObj>& into) {
    auto mgr = container()->userMgr;
    return mgr && mgr->getLocalUser(into);
}

std::shared_ptr<VideoChannelObj> channelOf(const std::shared_ptr<RoomUserInfoObj>& user, uint64_t mediaID) {
    if (!user || !user->vclMgr) return nullptr;
    auto map = user->vclMgr->getChannelMap();
    auto it = map.find(static_cast<int64_t>(mediaID));
    return it == map.end() ? nullptr : it->second;
}

std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// In menu order, with picture in picture (3) placed last. The values are split types, which the
// menu handler writes into the window state.
const int64_t kSplitMenuTags[] = {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3};

}  // namespace

QVViewVideoAreaCtrl::QVViewVideoAreaCtrl(QVVideoAreaHost* host, QWidget* parent)
    : QVViewController("QVViewVideoArea", parent), host_(host) {
    lab_Title = outlet<QLabel>("lab_Title");
    imgBtn_FullScreen = outlet<app::uiwidget::QVImageStateButton>("imgBtn_FullScreen");
    view_VideoWidgetContainer = outlet<QWidget>("view_VideoWidgetContainer");
    view_VideoWidgetArea = outlet<QWidget>("view_VideoWidgetArea");
    view_Imageview = outlet<QWidget>("view_Imageview");
    viewDidLoad();
}

QVViewVideoAreaCtrl::~QVViewVideoAreaCtrl() = default;

// The 10x10 frame is a placeholder until viewDidResize gives the real one. The caller must put the
// tile into the list at position index, since index and list position are expected to agree.
QVViewVideoItem* QVViewVideoAreaCtrl::newTile(int64_t index) {
    auto* tile = new QVViewVideoItem({0, 0, 10, 10}, view_MultiVideoWidget);
    tile->index = index;
    tile->viewDelegate = this;
    tile->show();
    return tile;
}

// Gives 0 without a user manager. Free tiles carry userID 0 as well, so a comparison with this
// result needs a separate check for 0.
uint64_t QVViewVideoAreaCtrl::localUserID() const {
    auto mgr = container()->userMgr;
    return mgr ? mgr->getLocalUserID() : 0;
}

void QVViewVideoAreaCtrl::viewDidLoad() {
    {
        using namespace platform::ui;
        if (view_Imageview) setAutoresizingMask(view_Imageview, kViewWidthSizable | kViewMinYMargin);
        if (lab_Title) setAutoresizingMask(lab_Title, kViewMinYMargin);
        if (imgBtn_FullScreen) setAutoresizingMask(imgBtn_FullScreen, kViewMinXMargin | kViewMinYMargin);
        if (view_VideoWidgetContainer)
            setAutoresizingMask(view_VideoWidgetContainer, kViewWidthSizable | kViewHeightSizable);
        if (view_VideoWidgetArea)
            setAutoresizingMask(view_VideoWidgetArea, kViewWidthSizable | kViewHeightSizable);
    }
    if (!view_VideoWidgetArea) {
        // A missing interface file: the area is the whole view.
        view_VideoWidgetArea = new QWidget(view());
        platform::ui::setFrame(view_VideoWidgetArea, bounds(view()));
        platform::ui::setAutoresizingMask(view_VideoWidgetArea, platform::ui::kViewAllSizable);
    }
    auto client = std::make_shared<ClientConfigObj>();
    if (container()->config) container()->config->ReadClientConfig(client);
    // A negative limit becomes 0, and then no tiles are built in advance. The limit must be known
    // before initMenu, which hides the larger splits by it.
    maxVideoSplitCount = std::max<int64_t>(0, client->nMaxVideoSplitCount);
    titleHeight = 32;
    view_MultiVideoWidget = new QWidget(view_VideoWidgetArea);
    view_MultiVideoWidget->setObjectName("view_MultiVideoWidget");
    platform::ui::setFrame(view_MultiVideoWidget, bounds(view_VideoWidgetArea));
    // The large tile is kept out of the tile list and lies beside the tiles' widget, so loops over
    // the list do not reach it and must treat it separately.
    view_SinglVideoWidget = new QVViewVideoItem(bounds(view_VideoWidgetArea), view_VideoWidgetArea);
    view_SinglVideoWidget->isShowFunctionArea = true;
    view_SinglVideoWidget->viewDelegate = this;
    platform::ui::setAutoresizingMask(view_SinglVideoWidget, platform::ui::kViewAllSizable);
    view_SinglVideoWidget->hide();
    if (imgBtn_FullScreen) {
        imgBtn_FullScreen->setEnabled(true);
        imgBtn_FullScreen->setStateButtonType(1);
        imgBtn_FullScreen->addStateImage(platform::ui::imageNamed("img-video-fullscreen"));
        QObject::connect(imgBtn_FullScreen, &QAbstractButton::clicked, view(),
                         [this] { onVideoAreaFullScreen(); });
    }
    initMenu();
    splitDataDictionary = splitScreenLayoutTable();
    // These are built in advance; resetVideoItems adds more when a layout has more places than the
    // list.
    for (int64_t i = 0; i < maxVideoSplitCount; ++i) viewContainer_VideoItems.push_back(newTile(i));
}

void QVViewVideoAreaCtrl::languageChanged() {
    if (lab_Title) lab_Title->setText(QString::fromStdString(T("mainframeWnd_lab_VideoTitle")));
    if (imgBtn_FullScreen)
        imgBtn_FullScreen->setToolTip(QString::fromStdString(T("mainframeWnd_btn_FullScreen")));
    if (menu_More) {
        const char* keys[] = {"videoAreaView_menu_RecvVideo",    "videoAreaView_menu_BroadAudio",
                              "videoAreaView_menu_BroadVideo",   "videoAreaView_menu_BroadAudioAndVideo",
                              "videoAreaView_menu_ShowUserInfo", "videoAreaView_menu_ShowVideoInfo",
                              "videoAreaView_menu_SplitScreen",  "videoAreaView_menu_FullScreen"};
        for (QAction* a : menu_More->actions()) {
            // The tags 1 to 8 index the key table from 0. Separators carry no tag, read as 0, and
            // are skipped.
            const int tag = a->data().toInt();
            if (tag < 1 || tag > 8) continue;
            std::string key = keys[tag - 1];
            if (tag == 8 && isSingleVideoFullScreen) key += "_Exit";
            a->setText(QString::fromStdString(T(key)));
        }
    }
    if (menu_SplitScreen)
        for (QAction* a : menu_SplitScreen->actions()) {
            const int tag = a->data().toInt();
            a->setText(
                QString::fromStdString(T(tag == 3 ? std::string("mainframeWnd_menuItem_SplitPInP")
                                                  : "mainframeWnd_menuItem_Split" + std::to_string(tag))));
        }
}

// ---- the window state and the layout ----

void QVViewVideoAreaCtrl::setSplit(int32_t splitType, const std::shared_ptr<RoomWndStateObj>& state) {
    // An unchanged split returns here, so repeated states do not disturb a drag or lay the tiles
    // out again.
    if (data_SplitScreenModel.splitType == splitType) return;
    bDragging = false;
    auto it = splitDataDictionary.find(splitType);
    if (it == splitDataDictionary.end()) return;
    data_SplitScreenModel.setSplitScreenData(splitType, it->second);
    // The model keeps its old type when the layout string does not parse, which is how failure
    // shows here.
    if (data_SplitScreenModel.splitType != splitType) return;
    QVLogAdaptor::Trace("video area: split %d, %llu tiles", splitType,
                        static_cast<unsigned long long>(data_SplitScreenModel.getSplitScreenCount()));
    // When the mode changes along with the split and the local user is the main one, the user's
    // own tile is moved to the first place.
    if (host_ && host_->wndStateModelChanged(state)) {
        auto me = std::make_shared<RoomUserInfoObj>();
        if (localUser(me) && me->bDataState == DataState::kMain) {
            // Loops over a copy, because updateVideoItemOrder sorts the list inside the loop and
            // would upset iteration over the original.
            for (auto* tile : std::vector<QVViewVideoItem*>(viewContainer_VideoItems))
                if (static_cast<uint64_t>(tile->userID) == me->dwUserID && tile->index != 0) {
                    swapVideoItemOnDrag(tile->index, 0);
                    updateVideoItemOrder();
                }
        }
    }
    resetVideoItems();
}

// Where the first tiles stand in the window (windowed tests read their
// pictures there), whenever that changes: after a layout and after the
// window or the area around the tiles is resized.
void QVViewVideoAreaCtrl::logTilePlaces() {
    std::vector<std::string> lines;
    for (size_t p = 0;
         p < viewContainer_VideoItems.size() && p < 16 && p < data_SplitScreenModel.getSplitScreenCount();
         ++p) {
        QVViewVideoItem* t = viewContainer_VideoItems[p];
        const QPoint at = t->mapTo(t->window(), QPoint(0, 0));
        lines.push_back("video area: tile " + std::to_string(p) + " at " + std::to_string(at.x()) + "," +
                        std::to_string(at.y()) + " " + std::to_string(t->width()) + "x" +
                        std::to_string(t->height()));
    }
    // Layouts run far more often than places change; comparing with the last lines keeps the log
    // from filling with repeats.
    if (lines == loggedTilePlaces) return;
    loggedTilePlaces = lines;
    for (auto const& l : lines) QVLogAdaptor::Trace("%s", l.c_str());
}

void QVViewVideoAreaCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& s) {
    if (!s) return;
    // Done before the visibility test, so that a hidden area already has the right split when it
    // is shown again.
    setSplit(s->bVideoRelayID, s);
    const uint64_t fullUser = s->fullVideoMedia ? s->fullVideoMedia->dwUserID : 0;
    const bool visible = rules::videoAreaVisible(*s);
    if (!visible) {
        view()->hide();
        // Hidden separately from the view, because the train layout may have moved this widget
        // into another container, where hiding the view would not reach it.
        view_VideoWidgetArea->hide();
        return;
    }
    view()->show();
    view_VideoWidgetArea->show();
    if (fullUser != 0) {
        isSingleVideoFullScreen = true;
        enterSinglVideoOnly(fullUser, s->fullVideoMedia->bMediaID);
        return;
    }
    isSingleVideoFullScreen = false;
    // In train mode with picture in picture the tiles' widget stays where the left/right container
    // put it. In the other modes it is brought home to its own container, unless it is there
    // already.
    if (!(s->bMode == LayoutMode::kTrain && s->bVideoRelayID == VideoSplit::kPictureInPicture) &&
        view_VideoWidgetContainer && view_VideoWidgetArea->parentWidget() != view_VideoWidgetContainer) {
        view_VideoWidgetArea->setParent(view_VideoWidgetContainer);
        platform::ui::setFrame(view_VideoWidgetArea, bounds(view_VideoWidgetContainer));
        platform::ui::setAutoresizingMask(view_VideoWidgetArea, platform::ui::kViewAllSizable);
        // Changing the parent of a Qt widget hides it, so it must be shown again.
        view_VideoWidgetArea->show();
    }
    enterVideoAreaOnly();
}

// Brings the tiles in line with the layout in a fixed order: make sure there is a tile for each
// place, give them frames, adjust the function areas that depend on those widths, then hide and
// pause the surplus.
void QVViewVideoAreaCtrl::resetVideoItems() {
    const uint64_t S = data_SplitScreenModel.getSplitScreenCount();
    const uint64_t U = localUserID();
    for (uint64_t p = 0; p < S; ++p) {
        if (p < viewContainer_VideoItems.size()) {
            auto* tile = viewContainer_VideoItems[p];
            const bool local = tile->userID != 0 && static_cast<uint64_t>(tile->userID) == U;
            // The same call that disableExcessiveness makes on a loading or playing tile, here
            // made on a paused remote tile that has a place in the layout again. The local user's
            // tile is left out, and is started below if it was stopped.
            if (!local && tile->userID != 0 && tile->state == QVViewVideoItem::Paused) tile->pauseVideo();
            if (local && tile->state == QVViewVideoItem::Stopped) tile->startVideo();
            tile->show();
        } else {
            viewContainer_VideoItems.push_back(newTile(static_cast<int64_t>(p)));
        }
    }
    // Must come before the width calculations below, which read the new frames.
    viewDidResize();
    if (data_SplitScreenModel.splitType == 3) {
        for (auto* tile : viewContainer_VideoItems) tile->raise();
        resetVideoPInP();
    } else if (S > 0) {
        // The list cannot be empty here: with S above 0 the loop has already created the missing
        // tiles.
        auto* first = viewContainer_VideoItems[0];
        first->resizeFunctionWidth(static_cast<int64_t>(frame(first).width));
    }
    disableExcessiveness(S);
}

// The small tile is shown only while it has a user. The big tile's function area then gives up the
// width the small one covers: with frames 900 and 300 wide it gets 600, and the full 900 once the
// small tile is hidden.
void QVViewVideoAreaCtrl::resetVideoPInP() {
    if (data_SplitScreenModel.splitType != 3 || viewContainer_VideoItems.size() < 2) return;
    auto* big = viewContainer_VideoItems[0];
    auto* small = viewContainer_VideoItems[1];
    if (small->userID == 0) {
        small->hide();
        big->resizeFunctionWidth(static_cast<int64_t>(frame(big).width));
    } else {
        small->show();
        small->raise();
        big->resizeFunctionWidth(static_cast<int64_t>(frame(big).width - frame(small).width));
        small->resizeFunctionWidth(static_cast<int64_t>(frame(small).width));
    }
}

// The smaller of layout size and configured limit counts: a split of 16 with a limit of 9 hides
// the tiles from position 9 on. Those still loading or playing are paused as well, so that they do
// not keep receiving unseen.
void QVViewVideoAreaCtrl::disableExcessiveness(uint64_t count) {
    const uint64_t m =
        std::min<uint64_t>(count, static_cast<uint64_t>(std::max<int64_t>(0, maxVideoSplitCount)));
    for (uint64_t p = m; p < viewContainer_VideoItems.size(); ++p) {
        auto* tile = viewContainer_VideoItems[p];
        tile->hide();
        if (tile->state == QVViewVideoItem::Loading || tile->state == QVViewVideoItem::Playing)
            tile->pauseVideo();
    }
}

void QVViewVideoAreaCtrl::viewDidResize() {
    if (!view_VideoWidgetArea || !view_MultiVideoWidget) return;
    const Rect area = frame(view_VideoWidgetArea);
    // The two-tile split may get a box that differs from the full area; the rest fill it.
    if (data_SplitScreenModel.splitType == 2)
        platform::ui::setFrame(view_MultiVideoWidget, rules::twoTileBox(area));
    else
        platform::ui::setFrame(view_MultiVideoWidget, bounds(view_VideoWidgetArea));
    // The model computes from this rectangle, so it must be current before the loop asks for the
    // tiles' places.
    data_SplitScreenModel.splitScreenRect = bounds(view_MultiVideoWidget);
    const uint64_t S = data_SplitScreenModel.getSplitScreenCount();
    for (uint64_t p = 0; p < S && p < viewContainer_VideoItems.size(); ++p)
        viewContainer_VideoItems[p]->setFrame(
            data_SplitScreenModel.getVideoItemRect(static_cast<int64_t>(p)));
    view_SinglVideoWidget->setFrame({0, 0, area.width, area.height});
    logTilePlaces();
}

// Takes the videos out and resets drag, menu and single-video state. The tiles and menus
// themselves stay, so the area can be filled again afterwards.
void QVViewVideoAreaCtrl::destroy() {
    for (auto* tile : viewContainer_VideoItems)
        if (tile->userID != 0) tile->removeVideo();
    if (view_SinglVideoWidget->userID != 0) view_SinglVideoWidget->removeVideo();
    isSingleVideoFullScreen = false;
    bDragging = false;
    int_BeginDragIndex = int_EndDragIndex = -1;
    changeVideoItem = nullptr;
    videoPosList.clear();
    menu_UserID = 0;
}

// ---- tiles ----

bool QVViewVideoAreaCtrl::swapVideoItemOnDrag(int64_t from, int64_t to) {
    // Equal or out-of-range positions are refused, among them the -1 that a drag leaves when it
    // ends on no tile. The list itself is not reordered here; callers follow up with
    // updateVideoItemOrder.
    const auto n = static_cast<int64_t>(viewContainer_VideoItems.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n) return false;
    viewContainer_VideoItems[static_cast<size_t>(from)]->swapWithOther(
        viewContainer_VideoItems[static_cast<size_t>(to)]);
    return true;
}

// Sorts by index, which the code changing the order must have set, and then raises the tiles in
// that order so that later ones lie above earlier ones. The stable sort keeps tiles with equal
// indexes in their old order. The layout is applied last, to the sorted list.
void QVViewVideoAreaCtrl::updateVideoItemOrder() {
    std::stable_sort(viewContainer_VideoItems.begin(), viewContainer_VideoItems.end(),
                     [](const QVViewVideoItem* a, const QVViewVideoItem* b) { return a->index < b->index; });
    for (auto* tile : viewContainer_VideoItems) tile->raise();
    resetVideoItems();
}

int64_t QVViewVideoAreaCtrl::searchFirstFreeVideoItemFromIndex(int64_t index) const {
    // Zero and below search from the start, while a positive index searches after itself: 3 begins
    // at position 4. Gives -1 when no tile is free.
    const size_t start = index <= 0 ? 0 : static_cast<size_t>(index) + 1;
    for (size_t p = start; p < viewContainer_VideoItems.size(); ++p)
        if (viewContainer_VideoItems[p]->userID == 0) return static_cast<int64_t>(p);
    return -1;
}

// User 0 never matches, since free tiles carry that id. The result is a position in the list, not
// the tile's index field.
int64_t QVViewVideoAreaCtrl::searchItem(uint64_t userID, uint64_t mediaID) const {
    for (size_t p = 0; p < viewContainer_VideoItems.size(); ++p) {
        const auto* t = viewContainer_VideoItems[p];
        if (static_cast<uint64_t>(t->userID) == userID && static_cast<uint64_t>(t->mediaID) == mediaID &&
            userID != 0)
            return static_cast<int64_t>(p);
    }
    return -1;
}

// ---- videos ----

void QVViewVideoAreaCtrl::addUserVideo(uint64_t userID, uint64_t mediaID) {
    auto room = std::make_shared<RoomInfoObj>();
    const uint64_t U = localUserID();
    // With room mode 1 the videos of other users are not added.
    if (container()->getCurrentRoomInfo(room) && room->bRoomMode == 1 && userID != U) return;
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!(userID == U ? localUser(user) : findUser(userID, user))) return;
    auto ch = channelOf(user, mediaID);
    // A channel already marked as received is left alone. removeUserVideo clears the mark, which
    // is what lets the same video be added again later.
    if (!ch || ch->bRecvVideo) return;
    const int64_t shown = searchItem(userID, mediaID);
    // A video that still has a tile is started in place; adding it once more would take up a
    // second tile.
    if (shown >= 0) {
        viewContainer_VideoItems[static_cast<size_t>(shown)]->startVideo();
        return;
    }
    addUserVideoInfoAtIndex(user, mediaID, -1);
    // In picture in picture the new video may be the one that makes the small tile appear.
    resetVideoPInP();
}

// Puts a video into the wanted position by moving a free place there. For target 1 with the first
// free tile at 4, the pairs 4-3, 3-2 and 2-1 are swapped and the video goes into 1. A target of -1
// becomes the last position, which is not below the free one, so the free tile is used directly.
void QVViewVideoAreaCtrl::addUserVideoInfoAtIndex(const std::shared_ptr<RoomUserInfoObj>& user,
                                                  uint64_t mediaID, int64_t target) {
    bDragging = false;
    const int64_t f = searchFirstFreeVideoItemFromIndex(target);
    // With no free tile the video is not shown and the host is not told of a change.
    if (f < 0) return;
    const auto S = static_cast<int64_t>(data_SplitScreenModel.getSplitScreenCount());
    const auto n = static_cast<int64_t>(viewContainer_VideoItems.size());
    if (target < 0 || target >= S) target = n - 1;
    int64_t use = f;
    if (target < f) {
        for (int64_t k = f; k > target; --k) swapVideoItemOnDrag(k, k - 1);
        updateVideoItemOrder();
        use = target;
    }
    auto* tile = viewContainer_VideoItems[static_cast<size_t>(use)];
    tile->setUserVideo(static_cast<int64_t>(user->dwUserID), static_cast<int64_t>(mediaID));
    tile->setUserName(user->strNickName, user->vclMgr ? user->vclMgr->getChannelCount() : 0);
    // A tile does not know the area's setting for names, so it has to be passed on with each new
    // video.
    tile->setHiddenUserName(bHideUserName);
    tile->startVideo();
    if (host_) host_->onWndStateChanged(host_->MainframeWndState());
}

// Returns false when the user or the channel is unknown, and true once the change has been
// handled, including for states that are neither off nor broadcast.
bool QVViewVideoAreaCtrl::onUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) {
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!findUser(userID, user) || !user->vclMgr) return false;
    // An open menu for this user was built from the previous state, so it is closed first.
    hideMenu(userID);
    auto ch = channelOf(user, bID);
    if (!ch) return false;
    if (bState == VideoState::kOff) {
        ch->bRecvVideo = 0;
        removeUserVideo(userID, bID);
    } else if (bState == VideoState::kBroadcast) {
        // Room is made under the receive limit before the new video starts, not after.
        checkCount(userID, bID);
        ch->bRecvVideo = 1;
        if (searchItem(userID, bID) >= 0)
            enableUserVideo(userID, bID, true);
        else
            addUserVideo(userID, bID);
    }
    // Written back from the record read at the start, as the tiles' own
    // writes are meant to be overridden by this event's outcome.
    user->vclMgr->motifyChannel(bID, ch);
    container()->userMgr->modifyUser(userID, user);
    return true;
}

void QVViewVideoAreaCtrl::enableUserVideo(uint64_t userID, uint64_t mediaID, bool enable) {
    for (auto* tile : viewContainer_VideoItems) {
        if (static_cast<uint64_t>(tile->userID) != userID || static_cast<uint64_t>(tile->mediaID) != mediaID)
            continue;
        if (enable) {
            tile->startVideo();
            tile->setHiddenUserName(bHideUserName);
        } else {
            tile->removeVideo();
        }
    }
}

// Applies the limit on received videos, which differs for the chair and for others. The rules get
// one record per tile and answer with the positions to stop, so the return value is true whatever
// was stopped.
bool QVViewVideoAreaCtrl::checkCount(uint64_t userID, uint64_t) {
    auto client = std::make_shared<ClientConfigObj>();
    if (container()->config) container()->config->ReadClientConfig(client);
    auto me = std::make_shared<RoomUserInfoObj>();
    localUser(me);
    const uint64_t L = me->bUserRight == UserRight::kChair ? client->config->dwVideoRcvCountChair
                                                           : client->config->dwVideoRcvCountAttender;
    std::vector<rules::TileFacts> facts;
    // One entry is added for each tile, including free ones, because the positions in the answer
    // are used directly on the tile list.
    for (auto* tile : viewContainer_VideoItems) {
        rules::TileFacts f;
        f.own = tile->userID != 0 && static_cast<uint64_t>(tile->userID) == me->dwUserID;
        auto u = std::make_shared<RoomUserInfoObj>();
        if (!f.own && findUser(static_cast<uint64_t>(tile->userID), u)) {
            f.userRight = u->bUserRight;
            f.dataState = u->bDataState;
            auto ch = std::make_shared<VideoChannelObj>();
            f.published = u->vclMgr && u->vclMgr->getChannel(static_cast<uint8_t>(tile->mediaID), ch) &&
                          ch->bState == VideoState::kBroadcast;
        }
        facts.push_back(f);
    }
    const auto stops = rules::receiveLimitStops(L, userID == me->dwUserID, facts);
    for (size_t p : stops) viewContainer_VideoItems[p]->stopVideo();
    return true;
}

// The tile is cleared before the user is looked up, so it is freed even if the user's record is
// already gone.
void QVViewVideoAreaCtrl::removeUserVideo(uint64_t userID, uint64_t mediaID) {
    const int64_t p = searchItem(userID, mediaID);
    if (p < 0) return;
    viewContainer_VideoItems[static_cast<size_t>(p)]->removeVideo();
    resetVideoPInP();
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!findUser(userID, user)) return;
    auto ch = channelOf(user, mediaID);
    if (!ch) return;
    ch->bRecvVideo = 0;
    user->vclMgr->motifyChannel(static_cast<uint8_t>(mediaID), ch);
    // The record was changed on what findUser filled in, so it is handed back to the user manager
    // explicitly.
    container()->userMgr->modifyUser(userID, user);
}

// Moves the shown videos to the positions in the list. Entries whose video has no tile are
// skipped, and videos missing from the list stay unless another one needs their place.
void QVViewVideoAreaCtrl::setVideoPositionList(
    const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& list) {
    if (list.empty()) return;
    bDragging = false;
    bool allMatch = true;
    for (auto* tile : viewContainer_VideoItems) {
        if (tile->userID == 0) continue;
        // Tests whether the tiles in use already stand where the list says. If they all do,
        // nothing is moved, which avoids a needless layout. Listed videos without a tile do not
        // count as a difference.
        const bool match = std::any_of(list.begin(), list.end(), [&](const auto& e) {
            return e && e->bPos == tile->index && e->dwUserID == static_cast<uint64_t>(tile->userID) &&
                   e->bMediaID == tile->mediaID;
        });
        if (!match) allMatch = false;
    }
    if (allMatch) return;
    hideMenu(localUserID());
    const uint64_t S = data_SplitScreenModel.getSplitScreenCount();
    for (const auto& e : list) {
        if (!e) continue;
        // Ends the loop, so entries after the first position outside the layout are not looked at
        // either.
        if (e->bPos >= S || e->bPos >= viewContainer_VideoItems.size()) break;
        const int64_t j = searchItem(e->dwUserID, e->bMediaID);
        if (j < 0) continue;
        auto* tile = viewContainer_VideoItems[static_cast<size_t>(j)];
        // A video at position 3 that is listed for 1 trades places with the tile at 1. Both the
        // index fields and the list entries are exchanged at once, because the next round's
        // searchItem must find the positions as they now are.
        if (e->bPos != j) {
            auto* other = viewContainer_VideoItems[e->bPos];
            tile->swapWithOther(other);
            tile->index = e->bPos;
            other->index = j;
            std::swap(viewContainer_VideoItems[static_cast<size_t>(j)], viewContainer_VideoItems[e->bPos]);
        } else {
            tile->index = e->bPos;
        }
    }
    updateVideoItemOrder();
}

// Lists the videos in the layout's places. The result refers to a member that the next call
// clears, so a caller who needs it longer must copy it. Positions stop at 255 because bPos holds
// one byte.
const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& QVViewVideoAreaCtrl::getVideoList() {
    videoPosList.clear();
    const uint64_t S = data_SplitScreenModel.getSplitScreenCount();
    for (uint64_t p = 0; p < S && p < viewContainer_VideoItems.size() && p <= 255; ++p) {
        auto* tile = viewContainer_VideoItems[p];
        if (tile->userID == 0 || !tile->isHaveVideoData()) continue;
        auto e = std::make_shared<RecordVideoItemPosObj>();
        e->dwUserID = static_cast<uint64_t>(tile->userID);
        e->bMediaID = static_cast<uint8_t>(tile->mediaID);
        e->bPos = static_cast<uint8_t>(p);
        videoPosList.push_back(e);
    }
    return videoPosList;
}

bool QVViewVideoAreaCtrl::makeUserVideoToFirst(uint64_t userID, uint64_t mediaID) {
    const int64_t i = searchItem(userID, mediaID);
    // Covers both a video without a tile (-1) and one that is already first (0).
    if (i <= 0) return false;
    std::vector<std::shared_ptr<RecordVideoItemPosObj>> list;
    auto first = std::make_shared<RecordVideoItemPosObj>();
    first->dwUserID = userID;
    first->bMediaID = static_cast<uint8_t>(mediaID);
    first->bPos = 0;
    list.push_back(first);
    const int64_t f = searchFirstFreeVideoItemFromIndex(0);
    // The tiles before the old place move up by one. With A, B, C in places 0 to 2, making C first
    // lists C at 0, A at 1 and B at 2. A free tile on the way absorbs the shift: with A, free, C
    // only A moves, into the gap.
    offsetPositionListFromIndex(f >= 0 && f < i ? f : i, list);
    setVideoPositionList(list);
    return true;
}

void QVViewVideoAreaCtrl::offsetPositionListFromIndex(
    int64_t k, std::vector<std::shared_ptr<RecordVideoItemPosObj>>& ls) {
    const auto n = static_cast<int64_t>(viewContainer_VideoItems.size());
    for (int64_t p = 0; p < std::min(n, k); ++p) {
        auto* tile = viewContainer_VideoItems[static_cast<size_t>(p)];
        if (tile->userID == 0) continue;
        auto e = std::make_shared<RecordVideoItemPosObj>();
        e->dwUserID = static_cast<uint64_t>(tile->userID);
        e->bMediaID = static_cast<uint8_t>(tile->mediaID);
        // Limited to 255 so that the cast to a byte cannot wrap round to a low position.
        e->bPos = static_cast<uint8_t>(std::min<int64_t>(255, tile->index + 1));
        ls.push_back(e);
    }
}

void QVViewVideoAreaCtrl::OnUserLeave(uint64_t userID) {
    hideMenu(userID);
    // The large tile lets go of the video without a stop request; the tile in the list that has
    // the same video is handled by the loop below.
    if (static_cast<uint64_t>(view_SinglVideoWidget->userID) == userID && userID != 0)
        view_SinglVideoWidget->removeVideoWithOutStopRecvMedia();
    for (auto* tile : viewContainer_VideoItems) {
        if (static_cast<uint64_t>(tile->userID) != userID || userID == 0) continue;
        // The states 1 to 3 take the ordinary removal, which includes stopping reception, while
        // the others just let go of the video.
        if (tile->state >= 1 && tile->state <= 3)
            tile->removeVideo();
        else
            tile->removeVideoWithOutStopRecvMedia();
    }
}

void QVViewVideoAreaCtrl::OnUserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user) {
    if (!user) return;
    for (auto* tile : viewContainer_VideoItems)
        if (static_cast<uint64_t>(tile->userID) == user->dwUserID && user->dwUserID != 0)
            tile->setUserName(user->strNickName, user->vclMgr ? user->vclMgr->getChannelCount() : 0);
}

// Clears remote tiles whose channel is recorded as off. Tiles of users or channels that cannot be
// found are left as they are.
void QVViewVideoAreaCtrl::removeRecvVideoWhenHaveMain() {
    const uint64_t U = localUserID();
    for (auto* tile : viewContainer_VideoItems) {
        if (tile->userID == 0 || static_cast<uint64_t>(tile->userID) == U) continue;
        auto user = std::make_shared<RoomUserInfoObj>();
        if (!findUser(static_cast<uint64_t>(tile->userID), user)) continue;
        auto ch = std::make_shared<VideoChannelObj>();
        if (user->vclMgr && user->vclMgr->getChannel(static_cast<uint8_t>(tile->mediaID), ch) &&
            ch->bState == VideoState::kOff)
            tile->removeVideo();
    }
}

void QVViewVideoAreaCtrl::resetLocalVideoItem() {
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me)) return;
    auto restart = [](QVViewVideoItem* tile) {
        // Saved before the restart and set again afterwards, so that the user's choice to hide the
        // video information survives it.
        const bool hideInfo = tile->isHideVideoInfo;
        tile->stopVideo();
        tile->startVideo();
        tile->setHiddenVideoInfo(hideInfo);
    };
    // While the large tile shows the local video, that one is restarted and the tile in the list
    // is left untouched.
    if (static_cast<uint64_t>(view_SinglVideoWidget->userID) == me->dwUserID && me->dwUserID != 0) {
        restart(view_SinglVideoWidget);
        return;
    }
    for (auto* tile : viewContainer_VideoItems)
        if (static_cast<uint64_t>(tile->userID) == me->dwUserID && me->dwUserID != 0) restart(tile);
}

// ---- single-video mode and full screen ----

void QVViewVideoAreaCtrl::onDoubleClicked(QVViewVideoItem* item) {
    // The large tile is never stored here: leaving single-video mode and the menu both need the
    // tile from the list.
    if (item != view_SinglVideoWidget) changeVideoItem = item;
    modifyStateWhenEnterOrExitFullScreen();
}

// Flips the flag and sends the matching state to the host, whose setWndState call then does the
// actual switching. Without a remembered tile the full-screen media is cleared, which asks for the
// tile view.
void QVViewVideoAreaCtrl::modifyStateWhenEnterOrExitFullScreen() {
    if (!host_) return;
    isSingleVideoFullScreen = !isSingleVideoFullScreen;
    auto s = host_->MainframeWndState();
    if (isSingleVideoFullScreen && changeVideoItem) {
        s->fullVideoMedia->dwUserID = static_cast<uint64_t>(changeVideoItem->userID);
        s->fullVideoMedia->bMediaID = static_cast<uint8_t>(changeVideoItem->mediaID);
    } else {
        *s->fullVideoMedia = RecordMediaItemObj{};
    }
    host_->meetingRoomWndStateChanged(s);
}

// Shows one video in the large tile by borrowing the video view of its tile, so reception is not
// requested a second time. An empty large tile takes the video directly; one that already shows
// another video first gives that back to its tile.
void QVViewVideoAreaCtrl::enterSinglVideoOnly(uint64_t userID, uint64_t mediaID) {
    bDragging = false;
    auto* single = view_SinglVideoWidget;
    auto user = std::make_shared<RoomUserInfoObj>();
    if (single->userID == 0) {
        const int64_t p = searchItem(userID, mediaID);
        // If the video has no tile, the last remembered one is used, and without any the large
        // tile stays empty.
        if (p >= 0) changeVideoItem = viewContainer_VideoItems[static_cast<size_t>(p)];
        view_MultiVideoWidget->hide();
        single->show();
        single->raise();
        if (!changeVideoItem) return;
        single->setVideoViewWithOther(changeVideoItem);
        single->startVideoWithOutRecvMedia();
        if (findUser(static_cast<uint64_t>(changeVideoItem->userID), user)) {
            single->setUserName(user->strNickName, user->vclMgr ? user->vclMgr->getChannelCount() : 0);
            single->setVideoInfoCallBackFromOther(changeVideoItem);
            changeVideoItem->updateViewArea();
            single->setFrame(frame(single));
        }
        return;
    }
    // The same state may arrive repeatedly; exchanging a video with itself would disturb the
    // picture for nothing.
    if (static_cast<uint64_t>(single->userID) == userID && static_cast<uint64_t>(single->mediaID) == mediaID)
        return;
    const int64_t a =
        searchItem(static_cast<uint64_t>(single->userID), static_cast<uint64_t>(single->mediaID));
    const int64_t b = searchItem(userID, mediaID);
    // Both tiles are needed before anything is moved: one to take the old video back and one to
    // lend the new one.
    if (a < 0 || b < 0) return;
    auto* A = viewContainer_VideoItems[static_cast<size_t>(a)];
    auto* B = viewContainer_VideoItems[static_cast<size_t>(b)];
    // The old view goes back to its tile first, since the large tile is about to take B's view in
    // its place.
    A->setVideoViewWithOther(single);
    A->setVideoInfoCallBackFromOther(A);
    A->updateViewArea();
    if (findUser(userID, user)) {
        single->setVideoViewWithOther(B);
        single->setVideoInfoCallBackFromOther(B);
        single->setUserName(user->strNickName, user->vclMgr ? user->vclMgr->getChannelCount() : 0);
        single->startVideoWithOutRecvMedia();
        single->setFrame(frame(single));
        changeVideoItem = B;
    }
}

// Returns from the large tile to the tiles and gives a borrowed video view back to the tile it
// belongs to. If that tile no longer has the video, the large one simply drops it.
void QVViewVideoAreaCtrl::enterVideoAreaOnly() {
    view_MultiVideoWidget->show();
    auto* single = view_SinglVideoWidget;
    single->hide();
    if (single->userID != 0) {
        const int64_t p =
            searchItem(static_cast<uint64_t>(single->userID), static_cast<uint64_t>(single->mediaID));
        if (p >= 0) {
            auto* tile = viewContainer_VideoItems[static_cast<size_t>(p)];
            tile->setVideoViewWithOther(single);
            tile->setVideoInfoCallBackFromOther(tile);
            tile->updateViewArea();
            tile->setFrame(frame(tile));
        }
    }
    // Reception is not stopped, because the tile in the list goes on showing the same video.
    single->removeVideoWithOutStopRecvMedia();
}

void QVViewVideoAreaCtrl::onVideoAreaFullScreen() {
    if (!host_) return;
    auto s = host_->MainframeWndState();
    // The column split is replaced by type 4, the 2x2 layout, when the video area takes the full
    // screen.
    if (s->bVideoRelayID == VideoSplit::kColumn) s->bVideoRelayID = 4;
    // The full-screen media is cleared along with this, so that setWndState shows the tiles and
    // not a single video.
    s->bFull = FullScreen::kVideo;
    *s->fullVideoMedia = RecordMediaItemObj{};
    host_->meetingRoomWndStateChanged(s);
}

// ---- dragging ----

void QVViewVideoAreaCtrl::onVideoItemBeginDrag(QVViewVideoItem* item, QPoint pt) {
    const QPoint local = view_MultiVideoWidget->mapFrom(view_MultiVideoWidget->window(), pt);
    QVLogAdaptor::LogWithFormat("begin:{%d, %d}", local.x(), local.y());
    // Cleared before the checks, so a refused drag leaves -1 and not the start of an earlier one.
    int_BeginDragIndex = -1;
    if (isSingleVideoFullScreen || !item) return;
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me) || !rules::mayDrag(me->bUserRight, me->bDataState)) return;
    // An empty tile cannot be dragged, though it can be the place where a drag ends.
    if (item->state != QVViewVideoItem::Empty) int_BeginDragIndex = item->index;
    if (int_BeginDragIndex != -1) {
        bDragging = true;
        QApplication::setOverrideCursor(Qt::OpenHandCursor);
    }
}

void QVViewVideoAreaCtrl::onVideoItemDragIng(QPoint) {
    // Puts the hand cursor back if the override was lost during the drag, without stacking a
    // second one.
    if (bDragging && QApplication::overrideCursor() == nullptr)
        QApplication::setOverrideCursor(Qt::OpenHandCursor);
}

void QVViewVideoAreaCtrl::onVideoItemEndDrag(QVViewVideoItem*, QPoint pt) {
    // Covers a drag that was refused at the start and one cancelled midway by a new split, a new
    // video or a position list.
    if (!bDragging) {
        int_BeginDragIndex = int_EndDragIndex = -1;
        return;
    }
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    int_EndDragIndex = -1;
    const QPoint top = view_MultiVideoWidget->mapFrom(view_MultiVideoWidget->window(), pt);
    // Qt counts y from the top while tile frames count from the bottom: in a widget 600 high, a
    // point 100 below the top becomes 500.
    const double y = frame(view_MultiVideoWidget).height - top.y();
    QVLogAdaptor::LogWithFormat("end:{%d, %.0f}", top.x(), y);
    const uint64_t S = data_SplitScreenModel.getSplitScreenCount();
    // Runs backwards because later tiles are raised above earlier ones: in picture in picture a
    // point on the small tile also lies within the big one, and the small one must win.
    for (int64_t p = static_cast<int64_t>(std::min<uint64_t>(S, viewContainer_VideoItems.size())) - 1; p >= 0;
         --p) {
        auto* tile = viewContainer_VideoItems[static_cast<size_t>(p)];
        if (frame(tile).contains({static_cast<double>(top.x()), y})) {
            int_EndDragIndex = tile->index;
            break;
        }
    }
    // Dropping a tile on itself or outside the tiles ends the drag with nothing changed or sent.
    if (!swapVideoItemOnDrag(int_BeginDragIndex, int_EndDragIndex)) {
        bDragging = false;
        return;
    }
    updateVideoItemOrder();
    resetVideoPInP();
    if (host_) host_->onWndStateChanged(host_->MainframeWndState());
    bDragging = false;
}

// ---- menus ----

void QVViewVideoAreaCtrl::initMenu() {
    if (!menu_More) {
        menu_More = new QMenu(view());
        menu_More->setTitle("Video_item_menu");
        for (int tag = 1; tag <= 8; ++tag) {
            if (tag == 5) menu_More->addSeparator();
            QAction* a = menu_More->addAction(QString::number(tag));
            a->setData(tag);
            // Item 7 opens the split menu and 8 changes its text instead of its tick, so neither
            // can be checked.
            a->setCheckable(tag != 7 && tag != 8);
            QObject::connect(a, &QAction::triggered, view(), [this, tag] { onTileMenuItem(tag); });
        }
    }
    if (!menu_SplitScreen) {
        menu_SplitScreen = new QMenu(view());
        menu_SplitScreen->setTitle("Video menu");
        for (int64_t tag : kSplitMenuTags) {
            QAction* a = menu_SplitScreen->addAction("item");
            a->setData(static_cast<int>(tag));
            a->setCheckable(true);
            // With a limit of 9 the types 1, 2, 4, 6, 9 and 3 are offered; larger ones stay in the
            // menu but hidden.
            a->setVisible(tag <= maxVideoSplitCount);
            QObject::connect(a, &QAction::triggered, view(), [this, tag] {
                if (!host_) return;
                auto s = host_->MainframeWndState();
                // Choosing a split switches to video mode, except from the old standard mode,
                // which is kept.
                s->bMode =
                    s->bMode == LayoutMode::kOldStandard ? LayoutMode::kOldStandard : LayoutMode::kVideo;
                s->bVideoRelayID = static_cast<uint8_t>(tag);
                *s->fullVideoMedia = RecordMediaItemObj{};
                host_->meetingRoomWndStateChanged(s);
            });
        }
    }
    // Done last, when both menus exist.
    for (QAction* a : menu_More->actions())
        if (a->data().toInt() == 7) a->setMenu(menu_SplitScreen);
}

void QVViewVideoAreaCtrl::onTileMenuItem(int tag) {
    if (!changeVideoItem || changeVideoItem->state == QVViewVideoItem::Empty) return;
    // In single-video mode the commands go to the large tile, which is the one on screen;
    // otherwise to the tile the menu was opened on.
    QVViewVideoItem* tile = isSingleVideoFullScreen ? view_SinglVideoWidget : changeVideoItem.data();
    switch (tag) {
        case 1:
            // Any result other than 0 or 1 leaves the video alone.
            if (tile->isRecvVideo() == 1)
                tile->removeVideo();
            else if (tile->isRecvVideo() == 0)
                tile->startVideo();
            return;
        case 5:
            bHideUserName = !bHideUserName;
            for (auto* t : viewContainer_VideoItems) t->setHiddenUserName(bHideUserName);
            return;
        case 6:
            tile->setHiddenVideoInfo(!tile->isHideVideoInfo);
            return;
        case 8:
            modifyStateWhenEnterOrExitFullScreen();
            return;
        default:
            break;
    }
    // The remaining commands act on the room and not on this tile: they become requests to the
    // adaptor, and the display changes only when the resulting state comes back.
    auto adaptor = host_ ? host_->meetingRoomActionAdaptor() : nullptr;
    if (!adaptor) return;
    const auto user = static_cast<uint64_t>(tile->userID);
    for (const auto& r : rules::tileMenuRequests(tag, tile->isHaveVideoData(), tile->isHaveAudioData())) {
        if (r.channel == rules::TileRequest::Audio)
            adaptor->UserAudioState(user, static_cast<uint8_t>(tile->audioID), r.state);
        else
            adaptor->UserVideoState(user, static_cast<uint8_t>(tile->mediaID), r.state);
    }
}

void QVViewVideoAreaCtrl::buildTileMenu(QVViewVideoItem* item) {
    // Emptied before the lookups, because onMenuPopup takes an empty list as the sign that no menu
    // could be built.
    lastMenu.clear();
    lastSplitMenu.clear();
    auto client = std::make_shared<ClientConfigObj>();
    auto user = std::make_shared<RoomUserInfoObj>();
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!container()->config || !container()->config->ReadClientConfig(client)) return;
    if (!findUser(static_cast<uint64_t>(item->userID), user) || !localUser(me)) return;
    // Lets hideMenu close the menu when this user's state changes or the user leaves.
    menu_UserID = user->dwUserID;
    rules::TileMenuFacts f;
    f.audioEnabled = client->config->bEnableAudio != 0;
    f.videoEnabled = client->config->bEnableVideo != 0;
    auto ch = std::make_shared<VideoChannelObj>();
    const bool haveChannel =
        user->vclMgr && user->vclMgr->getChannel(static_cast<uint8_t>(item->mediaID), ch);
    // Without a channel record the video counts as neither on nor received.
    f.videoOn = haveChannel && ch->bState != VideoState::kOff;
    f.received = haveChannel && ch->bRecvVideo != 0;
    f.tileUserHasAudio = user->audioChannel && user->audioChannel->bHasAudio != 0;
    f.audioOn = f.tileUserHasAudio && user->audioChannel->bState == AudioState::kSpeaking;
    f.tileUserListener = user->bUserRight == UserRight::kListener;
    f.own = user->dwUserID == me->dwUserID;
    f.localRight = me->bUserRight;
    f.localMain = me->bDataState == DataState::kMain;
    f.someoneMain = container()->userMgr->hasDataUser() != 0;
    f.namesShown = !bHideUserName;
    f.infoShown = !item->isHideVideoInfo;
    f.tileState = item->state;
    const auto items = rules::tileMenuItems(f);
    for (QAction* a : menu_More->actions()) {
        const int tag = a->data().toInt();
        if (tag < 1 || tag > 8) continue;
        const auto& r = items[static_cast<size_t>(tag - 1)];
        a->setEnabled(r.enabled);
        if (a->isCheckable()) a->setChecked(r.checked);
        if (tag == 8)
            a->setText(QString::fromStdString(T(isSingleVideoFullScreen ? "videoAreaView_menu_FullScreen_Exit"
                                                                        : "videoAreaView_menu_FullScreen")));
        lastMenu.push_back({a->text().toStdString(), a->isEnabled(), a->isChecked(), a->isVisible(), tag});
    }
    // Outside video mode no split is ticked, even though a split is in force.
    const bool tickSplit = host_ && host_->MainframeWndState()->bMode == LayoutMode::kVideo;
    for (QAction* a : menu_SplitScreen->actions()) {
        a->setChecked(tickSplit && a->data().toInt() == data_SplitScreenModel.splitType);
        lastSplitMenu.push_back(
            {a->text().toStdString(), a->isEnabled(), a->isChecked(), a->isVisible(), a->data().toInt()});
    }
}

void QVViewVideoAreaCtrl::onMenuPopup(QVViewVideoItem* item, QPoint origin) {
    if (!item) return;
    // A click on the large tile keeps the remembered tile, so the menu is still built for a tile
    // from the list.
    if (item != view_SinglVideoWidget) changeVideoItem = item;
    if (!changeVideoItem) return;
    buildTileMenu(changeVideoItem);
    if (lastMenu.empty()) return;
    if (host_ && host_->productType() == 1)
        for (QAction* a : menu_More->actions())
            if (a->data().toInt() == 7) a->setVisible(false);
    // The menu's contents are prepared even when the window is not visible; just the popup is left
    // out. The origin is in window coordinates.
    if (view()->window()->isVisible()) menu_More->popup(view()->window()->mapToGlobal(origin));
}

// Closes the menu for the user it was built for and also for the local user, whose rights and role
// decide which items are enabled.
void QVViewVideoAreaCtrl::hideMenu(uint64_t userID) {
    if (userID != menu_UserID && userID != localUserID()) return;
    if (menu_SplitScreen) menu_SplitScreen->close();
    if (menu_More) menu_More->close();
}

}  // namespace mainframe
