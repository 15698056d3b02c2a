// The video area and its tiles offscreen, over the process-wide container
// with users in the core's user list and a recording media backend: the
// tile's states and the calls it makes, the pool and the layouts, positions,
// moving a video to the first tile, dragging and the split menu.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "MainFrame/CenterArea/VideoArea/QVVideoAreaHost.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/CenterArea/VideoArea/testing/FakeVideoItemMedia.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;

// Drives the video area and single tiles, then reads their public fields and the calls recorded by
// the fake media backend. Users live in the process-wide user manager returned here, so a test
// adds a user before it asks a tile or the area to show that user's video, and TearDown removes
// them. Host takes the area's proposals without applying them; the layout helper changes both
// sides. A started tile is Loading until its render notifies or a timer fires, so tests run the
// event loop before they expect Playing.
CUserManager& users() {
    return CConfDataContainer::getInstance()->m_UserManager;
}

void addUser(uint32_t userID, uint8_t right, int channels, uint8_t dataState = 0) {
    RoomUserInfo u;
    u.dwUserID = userID;
    u.strNickName = "User " + std::to_string(userID);
    u.bUserRight = right;
    u.bDataState = dataState;
    u.audioChannel.bHasAudio = 1;
    for (int i = 0; i < channels; ++i) {
        VideoChannel ch;
        ch.bID = static_cast<uint8_t>(i);
        ch.bState = 2;
        u.vclMgr.AddChannel(ch);
    }
    // The former record goes first, so a second call for the same id replaces the user; one test
    // turns local user 1 into the chair this way.
    users().RemoveUser(userID);
    users().AddUser(u);
}

// Holds the window state the area asks for and records what the area proposes. A proposal does not
// alter state, so a test sees the bare request and not its effects.
struct Host : QVVideoAreaHost {
    std::shared_ptr<RoomWndStateObj> state = std::make_shared<RoomWndStateObj>();
    int sent = 0;
    std::vector<std::string> proposed;
    // Hands out a copy, so changes made to the result do not reach the host's own state.
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override {
        auto c = std::make_shared<RoomWndStateObj>();
        state->copyTo(c);
        return c;
    }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override {
        // Reads as mode/full/split and the full-video user: "3/0/4 full 21" is mode 3, full flag
        // 0, split 4 and user 21.
        proposed.push_back(std::to_string(s->bMode) + "/" + std::to_string(s->bFull) + "/" +
                           std::to_string(s->bVideoRelayID) + " full " +
                           std::to_string(s->fullVideoMedia->dwUserID));
    }
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>&) override { ++sent; }
    bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& s) override {
        return s->bMode != state->bMode;
    }
    int32_t productType() override { return 0; }
    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() override { return nullptr; }
};

struct VideoAreaTiles : ::testing::Test {
    // Created once and never deleted, because the process-wide adaptor still holds a config
    // adaptor built on its address after a test ends.
    static bridgetest::RecordingConfConfig& config() {
        static auto* c = new bridgetest::RecordingConfConfig;
        return *c;
    }
    void SetUp() override {
        uit::ensureApplication();
        auto* adaptor = ConfDataContainerAdaptor::getInstance();
        // The config, the users and the media backend are set before the area is built; the area's
        // tile pool takes its size from this value, 16 here.
        config().client.nMaxVideoSplitCount = 16;
        config().client.config.bEnableVideo = 1;
        config().client.config.bEnableAudio = 1;
        config().client.config.dwVideoRcvCountAttender = 64;
        config().client.config.dwVideoRcvCountChair = 64;
        adaptor->config = std::make_shared<ConfConfigAdaptor>(&config());
        adaptor->userMgr = std::make_shared<UserMgrAdaptor>(&users());
        users().SetLocalUserID(1);
        addUser(1, 2, 2);
        media = testing::FakeVideoItemMedia::install();
        parent = new QWidget;
        parent->resize(800, 600);
        area = std::make_unique<QVViewVideoAreaCtrl>(&host, parent);
        platform::ui::setFrame(area->view(), {0, 0, 800, 600});
        parent->show();
    }
    // The area is taken down while its parent widget still exists. The user manager outlives the
    // test, so users 1 to 39 are removed; a test that used a higher id would leave that user
    // behind for the next one.
    void TearDown() override {
        area->destroy();
        area.reset();
        delete parent;
        for (uint32_t u = 1; u < 40; ++u) users().RemoveUser(u);
    }
    // The host takes over the state last, so during the call wndStateModelChanged can still
    // compare the new mode with the old one.
    void layout(uint8_t mode, uint8_t split) {
        auto s = std::make_shared<RoomWndStateObj>();
        s->bMode = mode;
        s->bVideoRelayID = split;
        area->setWndState(s);
        host.state = s;
    }
    QVViewVideoItem* tile(size_t p) { return area->viewContainer_VideoItems[p]; }
    std::vector<std::string> callsSince(size_t from) {
        return std::vector<std::string>(media->calls.begin() + static_cast<long>(from), media->calls.end());
    }

    Host host;
    std::shared_ptr<testing::FakeVideoItemMedia> media;
    QWidget* parent = nullptr;
    std::unique_ptr<QVViewVideoAreaCtrl> area;
};

TEST_F(VideoAreaTiles, NewTileIsEmptyAndRemoteStartAddsRenderSetsModeThenReceives) {
    // A tile on the stack with a Qt parent: it is destroyed at the end of the test body, before
    // TearDown deletes the parent, which would otherwise delete it as a child. Index -1 marks a
    // tile outside the pool.
    QVViewVideoItem t({0, 0, 320, 240}, parent);
    EXPECT_EQ(t.index, -1);
    EXPECT_EQ(t.state, QVViewVideoItem::Empty);
    EXPECT_TRUE(t.view_VideoData->isHidden());
    EXPECT_TRUE(t.lab_UserName->isHidden());
    EXPECT_TRUE(t.isFunctionHidden());
    addUser(7, 2, 1);
    ASSERT_TRUE(t.setUserVideo(7, 0));
    const size_t from = media->calls.size();
    ASSERT_TRUE(t.startVideo());
    // The render has to exist and have its id before receiving starts, since startRecvMedia takes
    // that id last: user 7, media type 2, media id 0, render 1.
    EXPECT_EQ(callsSince(from), (std::vector<std::string>{"remoteRender", "remote addRender 1",
                                                          "setDisplayMode 1 3", "startRecvMedia 7 2 0 1"}));
    EXPECT_EQ(t.state, QVViewVideoItem::Loading);
    uit::processEvents(20);  // the render's first notification
    EXPECT_EQ(t.state, QVViewVideoItem::Playing);
    EXPECT_EQ(t.lab_VideoInfo->text().toStdString(), "");  // statistics hidden by default
    t.setHiddenVideoInfo(false);
    t.videoDataCallback();
    EXPECT_EQ(t.lab_VideoInfo->text().toStdString(), "512K 15F 640 * 480");
    // Starting a playing tile sends nothing.
    const size_t before = media->calls.size();
    EXPECT_TRUE(t.startVideo());
    EXPECT_EQ(media->calls.size(), before);
    // Pause and resume.
    t.pauseVideo();
    EXPECT_EQ(media->calls.back(), "pauseRecvMedia 7 2 0 YES");
    EXPECT_EQ(t.state, QVViewVideoItem::Paused);
    EXPECT_FALSE(t.view_PauseVideo->isHidden());
    t.pauseVideo();
    EXPECT_EQ(media->calls.back(), "pauseRecvMedia 7 2 0 NO");
    EXPECT_EQ(t.state, QVViewVideoItem::Playing);
    // Stopping a stopped tile asks nothing of the media processor.
    t.stopVideo();
    EXPECT_EQ(media->calls.back(), "stopRecvMedia 7 2 0");
    const size_t stopped = media->calls.size();
    t.stopVideo();
    EXPECT_EQ(media->calls.size(), stopped);
    t.removeVideo();
    EXPECT_EQ(t.state, QVViewVideoItem::Empty);
    EXPECT_EQ(t.userID, 0);
}

// The tile's two buttons say what they do, in the language shown when the
// tip comes up.
TEST_F(VideoAreaTiles, TheTileButtonsNameTheirActions) {
    QVViewVideoItem t({0, 0, 320, 240}, parent);
    // Sends the tooltip event by hand. sendEvent returns after the button has handled it, so the
    // text read next is the one set for the current language.
    auto tip = [](QWidget* w) {
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(w, &e);
        return w->toolTip().toStdString();
    };
    for (const char* language : {"en", "de"}) {
        app::QVCommonString::setLanguageCodeSource([language] { return std::string(language); });
        app::QVCommonString::instance().languageChanged();
        EXPECT_EQ(tip(t.btn_OpenVideo),
                  app::QVCommonString::getCommonStringByKey("videoAreaView_tip_CloseVideo"))
            << language;
        EXPECT_EQ(tip(t.btn_More), app::QVCommonString::getCommonStringByKey("videoAreaView_tip_More"))
            << language;
    }
    // The loop ends in German, so this literal shows that the tip was really translated. The
    // checks above compare the tip with a lookup of the same key and would also pass if both
    // stayed English.
    EXPECT_EQ(tip(t.btn_OpenVideo), "Dieses Video hier nicht mehr zeigen (die Kamera bleibt an)");
    // The language source is shared by the whole process, so English goes back for the tests that
    // follow.
    app::QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
    app::QVCommonString::instance().languageChanged();
}

TEST_F(VideoAreaTiles, TileStateTable) {
    QVViewVideoItem t({0, 0, 320, 240}, parent);
    addUser(7, 2, 1);
    t.setUserVideo(7, 0);
    struct Row {
        int32_t state;
        bool loading, video, paused, name, strip;
    };
    const Row rows[] = {{1, true, false, false, true, true},
                        {2, false, true, false, true, true},
                        {3, false, false, true, true, true},
                        {4, false, false, false, true, true},
                        {0, false, false, false, false, false}};
    for (const auto& r : rows) {
        t.state = r.state;
        t.isHideUserName = false;
        t.updateViewArea();
        EXPECT_EQ(!t.imgView_NoVideo_Loading->isHidden(), r.loading) << r.state;
        // isHidden reads the widget's own flag, not whether it can be seen. The logo therefore
        // counts as shown in state 2 as well, although view_NoVideo is hidden then.
        EXPECT_EQ(!t.imgView_NoVideo_Logo->isHidden(), !r.loading) << r.state;
        EXPECT_EQ(!t.view_VideoData->isHidden(), r.video) << r.state;
        EXPECT_EQ(t.view_NoVideo->isHidden(), r.video) << r.state;
        EXPECT_EQ(!t.view_PauseVideo->isHidden(), r.paused) << r.state;
        EXPECT_EQ(!t.lab_UserName->isHidden(), r.name) << r.state;
        EXPECT_EQ(!t.isFunctionHidden(), r.strip) << r.state;
        EXPECT_TRUE(t.lab_VideoInfo->isHidden()) << r.state;
    }
    // A tile without a user is empty whatever its state says.
    t.userID = 0;
    t.state = 2;
    t.updateViewArea();
    EXPECT_EQ(t.state, 0);
}

TEST_F(VideoAreaTiles, LocalPreviewPlaysTwoSecondsAfterItsStartAndResumesWithCameraZero) {
    // Without the notification after adding, the timer has to end Loading: still loading after
    // 1500 ms, playing after 2300 ms.
    media->notifyOnAdd = false;
    QVViewVideoItem t({0, 0, 320, 240}, parent);
    t.setUserVideo(1, 1);
    ASSERT_TRUE(t.startVideo());
    EXPECT_EQ(t.state, QVViewVideoItem::Loading);
    uit::processEvents(1500);
    EXPECT_EQ(t.state, QVViewVideoItem::Loading);
    uit::processEvents(800);
    EXPECT_EQ(t.state, QVViewVideoItem::Playing);
    t.pauseVideo();  // a local preview stops
    EXPECT_EQ(t.state, QVViewVideoItem::Stopped);
    // Pausing the stopped preview starts it again, now with camera 0 although it was set up with
    // camera 1.
    t.pauseVideo();
    EXPECT_EQ(t.mediaID, 0);
    EXPECT_NE(std::find(media->calls.begin(), media->calls.end(), "localRender 0"), media->calls.end());
    t.removeVideo();
}

TEST_F(VideoAreaTiles, UserNameShowsTheCameraNumberOnlyWithSeveralCameras) {
    QVViewVideoItem t({0, 0, 320, 240}, parent);
    addUser(7, 2, 2);
    // Camera id 1 is shown as number 2. The second argument of setUserName is the number of
    // cameras: 2 adds the camera number, 1 leaves it out and 0 keeps the old label unchanged.
    t.setUserVideo(7, 1);
    t.setUserName("Bob", 2);
    EXPECT_EQ(t.lab_UserName->text().toStdString(), "Bob [2]");
    t.setUserName("Carol", 1);
    EXPECT_EQ(t.lab_UserName->text().toStdString(), "Carol");
    t.setUserName("Dave", 0);
    EXPECT_EQ(t.lab_UserName->text().toStdString(), "Carol");
}

TEST_F(VideoAreaTiles, PoolLayoutsAndTheFifthVideo) {
    ASSERT_EQ(area->viewContainer_VideoItems.size(), 16u);
    for (size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(tile(p)->index, static_cast<int64_t>(p));
        EXPECT_EQ(platform::ui::frame(tile(p)), (platform::ui::Rect{0, 0, 10, 10}));
    }
    layout(3, 4);
    for (size_t p = 0; p < 4; ++p) EXPECT_FALSE(tile(p)->isHidden()) << p;
    for (size_t p = 4; p < 16; ++p) EXPECT_TRUE(tile(p)->isHidden()) << p;
    // Five videos go into a layout of four, so user 15 lands in tile 4, outside the layout; it is
    // received and plays there while hidden.
    for (uint32_t u = 11; u <= 15; ++u) {
        addUser(u, 2, 1);
        area->addUserVideo(u, 0);
    }
    uit::processEvents(20);
    EXPECT_EQ(tile(4)->userID, 15);
    EXPECT_TRUE(tile(4)->isHidden());
    EXPECT_EQ(tile(4)->state, QVViewVideoItem::Playing);
    layout(3, 9);
    EXPECT_FALSE(tile(4)->isHidden());
    // Shrinking the layout pauses the video in tile 4 as it drops out of view, whereas the same
    // video kept playing when it was added to the hidden tile.
    layout(3, 4);
    EXPECT_TRUE(tile(4)->isHidden());
    EXPECT_EQ(tile(4)->state, QVViewVideoItem::Paused);
    EXPECT_EQ(media->calls.back(), "pauseRecvMedia 15 2 0 YES");
    // The same split again changes nothing.
    const size_t calls = media->calls.size();
    layout(3, 4);
    EXPECT_EQ(media->calls.size(), calls);
    // A channel already received is not added twice.
    const int64_t before = area->searchFirstFreeVideoItemFromIndex(0);
    area->addUserVideo(11, 0);
    EXPECT_EQ(area->searchFirstFreeVideoItemFromIndex(0), before);
}

TEST_F(VideoAreaTiles, PositionListsAndTheMainSpeakerFirst) {
    layout(3, 4);
    for (uint32_t u : {21, 22, 23}) {
        addUser(u, 2, 1);
        area->addUserVideo(u, 0);
    }
    auto pos = [](uint64_t user, uint8_t p) {
        auto e = std::make_shared<RecordVideoItemPosObj>();
        e->dwUserID = user;
        e->bPos = p;
        return e;
    };
    // Users 21 and 22 start in tiles 0 and 1 and trade places here; applying the same list again
    // must not swap them back.
    area->setVideoPositionList({pos(21, 1), pos(22, 0)});
    EXPECT_EQ(tile(0)->userID, 22);
    EXPECT_EQ(tile(1)->userID, 21);
    area->setVideoPositionList({pos(21, 1), pos(22, 0)});
    EXPECT_EQ(tile(0)->userID, 22);
    // An entry outside the layout ends the list; the rest is not applied.
    area->setVideoPositionList({pos(21, 9), pos(21, 0)});
    EXPECT_EQ(tile(1)->userID, 21);
    // The video in tile 2 to the front: the others move on by one.
    EXPECT_EQ(tile(2)->userID, 23);
    // The order 22, 21, 23 becomes 23, 22, 21. The second call below returns false because the
    // video is already first.
    EXPECT_TRUE(area->makeUserVideoToFirst(23, 0));
    EXPECT_EQ(tile(0)->userID, 23);
    EXPECT_EQ(tile(1)->userID, 22);
    EXPECT_EQ(tile(2)->userID, 21);
    EXPECT_FALSE(area->makeUserVideoToFirst(23, 0));
    for (size_t p = 0; p < area->viewContainer_VideoItems.size(); ++p)
        EXPECT_EQ(tile(p)->index, static_cast<int64_t>(p));
    // Reported positions: the tiles of the layout with video data.
    const auto& list = area->getVideoList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->dwUserID, 23u);
    EXPECT_EQ(list[0]->bPos, 0);
}

TEST_F(VideoAreaTiles, OnlyTheChairOrTheMainSpeakerDragsAVideoOntoAnotherTile) {
    layout(3, 4);
    for (uint32_t u : {21, 22}) {
        addUser(u, 2, 1);
        area->addUserVideo(u, 0);
    }
    uit::processEvents(20);
    // Points are in window coordinates, and the drop point, the middle of the target tile, decides
    // where the video goes.
    auto drag = [&](size_t from, size_t to) {
        QWidget* win = area->view_MultiVideoWidget->window();
        const QPoint target = tile(to)->mapTo(win, tile(to)->rect().center());
        area->onVideoItemBeginDrag(tile(from), tile(from)->mapTo(win, QPoint(5, 5)));
        area->onVideoItemEndDrag(tile(from), target);
    };
    // Taken before the refused drag, so the later sent + 1 also shows that the refused drag
    // notified nobody.
    const int sent = host.sent;
    drag(0, 1);
    EXPECT_EQ(tile(0)->userID, 21) << "an attendee drags nothing";
    addUser(1, 3, 1);  // the local user becomes the chair
    drag(0, 1);
    EXPECT_EQ(tile(0)->userID, 22);
    EXPECT_EQ(tile(1)->userID, 21);
    EXPECT_EQ(host.sent, sent + 1);
    drag(1, 3);  // onto a free tile: the video moves there
    EXPECT_EQ(tile(3)->userID, 21);
    EXPECT_EQ(tile(1)->userID, 0);
    EXPECT_FALSE(area->bDragging);
}

TEST_F(VideoAreaTiles, DoubleClickAndFullScreenButtonProposeStates) {
    layout(3, 4);
    addUser(21, 2, 1);
    area->addUserVideo(21, 0);
    uit::processEvents(20);
    // A double click on a tile asks to show user 21 in full; one on the single-video widget asks
    // for user 0, which ends that.
    area->onDoubleClicked(tile(0));
    EXPECT_EQ(host.proposed.back(), "3/0/4 full 21");
    area->onDoubleClicked(area->view_SinglVideoWidget);
    EXPECT_EQ(host.proposed.back(), "3/0/4 full 0");
    // The proposal still carries split 4 although the host now says 0, so the area fills in its
    // own current split.
    host.state->bVideoRelayID = 0;
    area->onVideoAreaFullScreen();
    EXPECT_EQ(host.proposed.back(), "3/3/4 full 0");
}

TEST_F(VideoAreaTiles, SplitMenuOffersOnlyLayoutsThePoolFills) {
    // Set before the second area is built, since the menu entries it shows depend on the pool
    // size.
    config().client.nMaxVideoSplitCount = 9;
    QVViewVideoAreaCtrl nine(&host, parent);
    std::vector<int> shown;
    for (QAction* a : nine.menu_SplitScreen->actions())
        if (a->isVisible()) shown.push_back(a->data().toInt());
    // The numbers are layout types in menu order. Type 3 comes last in the menu but needs just two
    // tiles, so a pool of nine fills it; types with more than nine tiles are not offered.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 4, 6, 9, 3}));
    config().client.nMaxVideoSplitCount = 16;
}

}  // namespace
}  // namespace mainframe
