// The application-sharing tab offscreen with the viewer faked: the view's
// size at each zoom and its centring in the scroll view, the size reports,
// and when the viewer starts and stops.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>

#include "MainFrame/DataArea/QVViewVNCCtrl.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;

class FakeViewer : public QVSharingViewer {
public:
    explicit FakeViewer(std::vector<std::string>* log) : log_(log) {}
    int64_t startView(uint64_t u, const std::shared_ptr<VNCViewConfigObj>& c,
                      const std::weak_ptr<VNCViewDelegate>&) override {
        log_->push_back("start " + std::to_string(u));
        started = c;
        return canStart ? 1 : 0;
    }
    int64_t setConfig(const std::shared_ptr<VNCViewConfigObj>& c) override {
        log_->push_back("config " + std::to_string(int(c->rcView.width)) + "x" +
                        std::to_string(int(c->rcView.height)));
        return 1;
    }
    int64_t getConfig(const std::shared_ptr<VNCViewConfigObj>&) override { return 1; }
    int64_t stopView() override {
        log_->push_back("stop");
        return 0;
    }
    std::shared_ptr<VNCViewConfigObj> started;
    bool canStart = true;

private:
    std::vector<std::string>* log_;
};

class SharingTab : public ::testing::Test {
protected:
    void SetUp() override {
        uit::ensureApplication();
        tab = QVViewVNCCtrl::create(nullptr, std::make_unique<FakeViewer>(&log));
        viewer = static_cast<FakeViewer*>(tab->vncViewMPAdaptor.get());
        // The top strip is 30 high: the scroll view gets 800 x 600.
        tab->view()->resize(800, 630);
        tab->view()->show();
        uit::processEvents();
    }
    void choose(int64_t tag) {
        tab->whenMenuChange(tab->popBtn_Scale->findData(QVariant::fromValue<qlonglong>(tag)));
    }
    QSize vncSize() const { return tab->view_VNC->size(); }

    std::vector<std::string> log;
    std::shared_ptr<QVViewVNCCtrl> tab;
    FakeViewer* viewer = nullptr;
};

TEST_F(SharingTab, ViewSizeAndCentringAtEachZoom) {
    ASSERT_EQ(tab->scrollBounds(), QSize(800, 600));
    tab->OnUserVNCState(1002, 2);
    ASSERT_TRUE(viewer->started);
    EXPECT_EQ(viewer->started->hWndParent, tab->view_VNC);
    EXPECT_FALSE(viewer->started->bSendKeyboardEvent || viewer->started->bSendPointerEvent ||
                 viewer->started->bSendClipboard || viewer->started->bEnableMouseAutoScroll);
    EXPECT_FALSE(tab->popBtn_Scale->isEnabled());
    tab->onVNCCallBack(QVSize{1280, 720});
    EXPECT_TRUE(tab->popBtn_Scale->isEnabled());
    struct Case {
        QVSize remote;
        int64_t zoom;
        QSize view;
        int64_t left, bottom;
        bool hScroll, vScroll;
    };
    const Case cases[] = {
        {{1280, 720}, 50, {640, 360}, 80, 120, false, false},
        {{1280, 720}, 200, {2560, 1440}, 0, 0, true, true},
        {{1280, 720}, 1, {800, 600}, 0, 0, false, false},
        {{1280, 720}, 25, {320, 180}, 240, 210, false, false},
        {{1280, 720}, 150, {1920, 1080}, 0, 0, true, true},
        {{699, 500}, 100, {699, 500}, 50, 50, false, false},  // odd differences halve downwards
        {{1000, 400}, 75, {750, 300}, 25, 150, false, false},
        {{900, 500}, 100, {900, 500}, 0, 50, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.remote.width)) + "@" + std::to_string(c.zoom));
        tab->onVNCCallBack(c.remote);
        choose(c.zoom);
        EXPECT_EQ(vncSize(), c.view);
        EXPECT_EQ(tab->insetLeft, c.left);
        EXPECT_EQ(tab->insetBottom, c.bottom);
        EXPECT_EQ(tab->horizontalScroller, c.hScroll);
        EXPECT_EQ(tab->verticalScroller, c.vScroll);
        EXPECT_EQ(log.back(),
                  "config " + std::to_string(c.view.width()) + "x" + std::to_string(c.view.height()));
    }
    tab->onItemClosed();
    EXPECT_EQ(log.back(), "stop");
}

TEST_F(SharingTab, SizeReportsApplyTheLastChosenZoom) {
    choose(50);  // no size yet: only stored
    EXPECT_EQ(tab->int_Scale, 50);
    tab->OnUserVNCState(1002, 2);
    tab->onVNCCallBack(QVSize{0, 0});  // other notifications change nothing
    EXPECT_FALSE(tab->popBtn_Scale->isEnabled());
    tab->onVNCCallBack(QVSize{1280, 720});
    EXPECT_EQ(vncSize(), QSize(640, 360));
    log.clear();
    tab->onVNCCallBack(QVSize{1280, 720});  // the same size: no resize
    EXPECT_TRUE(log.empty());
    tab->onVNCCallBack(QVSize{1024, 768});  // a new size keeps the zoom
    EXPECT_EQ(vncSize(), QSize(512, 384));
}

TEST_F(SharingTab, OnlyTheWatchedUsersStopStopsTheViewer) {
    tab->OnUserVNCState(1002, 2);
    tab->onVNCCallBack(QVSize{1280, 720});
    tab->OnUserVNCState(1003, 0);
    tab->OnUserVNCState(1002, 1);
    EXPECT_EQ(log.back(), "config 800x600");
    EXPECT_EQ(tab->sharingUser(), 1002u);
    tab->OnUserVNCState(1002, 0);
    EXPECT_EQ(log.back(), "stop");
    EXPECT_EQ(tab->sharingUser(), 0u);
    EXPECT_FALSE(tab->popBtn_Scale->isEnabled());
    log.clear();
    tab->onItemClosed();  // nobody watched: nothing to stop
    EXPECT_TRUE(log.empty());
}

TEST_F(SharingTab, ARestartSizesTheViewAgainForTheSameScreen) {
    tab->OnUserVNCState(1002, 2);
    tab->onVNCCallBack(QVSize{1280, 720});
    tab->OnUserVNCState(1003, 2);  // another sharer: the viewer restarts
    EXPECT_FALSE(tab->popBtn_Scale->isEnabled());
    EXPECT_EQ(log.back(), "start 1003");
    tab->onVNCCallBack(QVSize{1280, 720});
    EXPECT_TRUE(tab->popBtn_Scale->isEnabled());
    EXPECT_EQ(log.back(), "config 800x600");
}

TEST_F(SharingTab, FittedViewFollowsTheScrollViewsSize) {
    tab->OnUserVNCState(1002, 2);
    tab->onVNCCallBack(QVSize{1280, 720});
    tab->view()->resize(600, 430);
    uit::processEvents();
    tab->viewDidResize();
    EXPECT_EQ(vncSize(), QSize(600, 400));
}

// Until the screen shows, the tab says what goes on: waiting, or why the
// screen cannot be watched; the viewer is let go after a failure, and the
// user stays the one watched, so the end of the sharing state still stops.
TEST_F(SharingTab, SaysWhyNoScreenShows) {
    auto line = [&] { return tab->lab_State->isVisible() ? tab->lab_State->text().toStdString() : ""; };
    tab->OnUserVNCState(1002, 2);
    EXPECT_EQ(tab->stateKey(), "vncView_msg_Waiting");
    EXPECT_FALSE(line().empty());
    tab->onVNCCallBack(QVSize{640, 480});
    EXPECT_EQ(line(), "");
    struct Case {
        uint32_t reason;
        const char* key;
    } cases[] = {
        {VNCViewFailedRefused, "vncView_msg_Refused"},
        {VNCViewFailedNotSharing, "vncView_msg_NotSharing"},
        {VNCViewFailedNotAllowed, "vncView_msg_NotAllowed"},
        {VNCViewFailedNoSession, "vncView_msg_NoSession"},
        {77, "vncView_msg_Refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        tab->OnUserVNCState(1002, 2);
        log.clear();
        tab->onVNCNotify(VNCViewNotifyFailed, QVSize{0, 0}, QVSize{0, 0});
        tab->onVNCFailed(c.reason);
        EXPECT_EQ(tab->stateKey(), c.key);
        EXPECT_NE(line(), "");
        EXPECT_EQ(log, std::vector<std::string>{"stop"});
        EXPECT_EQ(tab->sharingUser(), 1002u);
        EXPECT_FALSE(tab->popBtn_Scale->isEnabled());
    }
    // A view that closes says so; the sharing state's end clears the line.
    tab->OnUserVNCState(1002, 2);
    tab->onVNCCallBack(QVSize{640, 480});
    tab->onVNCNotify(VNCViewNotifyClosed, QVSize{0, 0}, QVSize{0, 0});
    EXPECT_EQ(tab->stateKey(), "vncView_msg_Closed");
    tab->OnUserVNCState(1002, 0);
    EXPECT_EQ(tab->stateKey(), "");
    EXPECT_EQ(line(), "");
    // A client that may not watch says so at once.
    viewer->canStart = false;
    tab->OnUserVNCState(1003, 2);
    EXPECT_EQ(tab->stateKey(), "vncView_msg_CannotWatch");
}

}  // namespace
}  // namespace mainframe
