#include "MainFrame/QVWndMainFrameCtrl.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/CenterArea/CentreViews.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLCRCtrl.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLRCtrl.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/MainframeRules.h"
#include "app/Login/MeetingWindowHooks.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/QVMainMenuController.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/KeyButtons.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

using app::uiwidget::QVWidgetToolBarItem;
using platform::ui::bounds;
using platform::ui::frame;

namespace {

std::string text(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Never destroyed at exit: windows must not outlive the application object.
std::shared_ptr<QVWndMainFrameCtrl>& shared() {
    static auto* s = new std::shared_ptr<QVWndMainFrameCtrl>;
    return *s;
}

ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

constexpr QRgb kToolBarColour = qRgb(16, 126, 211);
constexpr QRgb kPanelColour = qRgb(237, 237, 242);

// An unfilled place: a plain panel of the panels' colour, so that the
// window's geometry shows where the panel will stand.
template <class Place>
class EmptyPlace : public Place {
public:
    explicit EmptyPlace(QWidget* parent, const char* name) : view_(new QWidget(parent)) {
        view_->setObjectName(name);
        view_->setAutoFillBackground(true);
        QPalette p = view_->palette();
        p.setColor(QPalette::Window, QColor(kPanelColour));
        view_->setPalette(p);
    }
    QWidget* view() override { return view_; }

private:
    QWidget* view_;
};

// The window's events that stand in for the window system's delegate calls:
// the state change that ends a full-screen transition, Escape and F11, the
// end of a resize.
class MainFrameEvents : public QObject {
public:
    explicit MainFrameEvents(QVWndMainFrameCtrl* ctrl) : ctrl_(ctrl) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != ctrl_->window()) return false;
        switch (e->type()) {
            case QEvent::WindowStateChange: {
                const bool full = ctrl_->window()->windowState() & Qt::WindowFullScreen;
                const bool wasFull =
                    static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowFullScreen;
                if (full != wasFull) {
                    // After the event, as the window system tells of the end of
                    // its transition.
                    std::weak_ptr<QVWndMainFrameCtrl> weak = ctrl_->weak_from_this();
                    platform::runloop::post([weak, full] {
                        if (auto c = weak.lock())
                            full ? c->windowDidEnterFullScreen() : c->windowDidExitFullScreen();
                    });
                }
                break;
            }
            case QEvent::KeyPress: {
                auto* k = static_cast<QKeyEvent*>(e);
                if (k->key() == Qt::Key_Escape && ctrl_->isMainframeFullScreen()) {
                    ctrl_->willEnterOrExitFullScteen();
                    if (auto& v = ctrl_->viewCtrl_VideoArea) {
                        if (v->imgBtn_FullScreen) v->imgBtn_FullScreen->show();
                        if (v->lab_Title) v->lab_Title->show();
                        if (v->view_Imageview) v->view_Imageview->show();
                    }
                    return true;
                }
                if (k->key() == Qt::Key_F11) {
                    ctrl_->willEnterOrExitFullScteen();
                    return true;
                }
                break;
            }
            case QEvent::Resize:
                ctrl_->windowDidResize();
                ctrl_->windowDidEndLiveResize();
                break;
            default:
                break;
        }
        return false;
    }

private:
    QVWndMainFrameCtrl* ctrl_;
};

}  // namespace

MeetingPanelMakers& meetingPanelMakers() {
    static auto* m = new MeetingPanelMakers;
    return *m;
}

// ---- the shared instance ----

std::shared_ptr<QVWndMainFrameCtrl> QVWndMainFrameCtrl::instance() {
    QV_ASSERT_MAIN_THREAD();
    if (!shared()) {
        shared().reset(new QVWndMainFrameCtrl);
        shared()->installEventFilter();
    }
    return shared();
}

bool QVWndMainFrameCtrl::exists() {
    return shared() != nullptr;
}

void QVWndMainFrameCtrl::destroyMainFrame() {
    QV_ASSERT_MAIN_THREAD();
    if (!shared()) return;
    shared()->close();
    // Widgets of the window may be on the stack (a menu item, a button).
    auto gone = std::move(shared());
    platform::runloop::post([gone] {});
}

void QVWndMainFrameCtrl::installHooks() {
    auto& hooks = app::login::meetingWindowHooks();
    hooks.enterMeetingRoom = [] {
        auto w = instance();
        w->initAction();
        w->showQVWindow();
        if (w->meetingRoomActionAdaptor_) w->meetingRoomActionAdaptor_->startMeetingRoom();
    };
    hooks.quitMeetingRoom = [] {
        if (!exists()) return;
        instance()->quitMeetingRoom();
        destroyMainFrame();
    };
    hooks.dropMeetingWindow = [] {
        if (exists()) destroyMainFrame();
    };
    hooks.window = []() -> QWidget* { return exists() ? instance()->window() : nullptr; };
    hooks.languageChanged = [] {
        if (exists()) instance()->languageChanged();
    };
}

QVWndMainFrameCtrl::QVWndMainFrameCtrl() : QVWindowController("QVWndMainFrame") {
    awakeFromNib();
    windowDidLoad();
}

QVWndMainFrameCtrl::~QVWndMainFrameCtrl() {
    if (eventFilter_ && window()) window()->removeEventFilter(eventFilter_.get());
}

void QVWndMainFrameCtrl::installEventFilter() {
    eventFilter_ = std::make_unique<MainFrameEvents>(this);
    window()->installEventFilter(eventFilter_.get());
    std::weak_ptr<app::uiwidget::QVWidgetToolBarItemDelegate> me = weak_from_this();
    for (auto* item : {toolbarItem_Speak, toolbarItem_Main, toolbarItem_Chat, toolbarItem_WndLayout})
        if (item) item->setToolBarItemDelegate(me);
}

// ---- loading ----

void QVWndMainFrameCtrl::awakeFromNib() {
    toolBar_Main = outlet<app::uiwidget::QVWidgetToolBar>("toolBar_Main");
    view_MainFrameArea = outlet<QWidget>("view_MainFrameArea");
    view_MeetingArea = outlet<QWidget>("view_MeetingArea");
    view_StatusBar = outlet<QWidget>("view_StatusBar");
    wnd_ChairPsd = outlet<QWidget>("wnd_ChairPsd");
    lab_PsdMsg = outlet<QLabel>("lab_PsdMsg");
    lab_Psd = outlet<QLabel>("lab_Psd");
    lab_PsdErrorMsg = outlet<QLabel>("lab_PsdErrorMsg");
    edit_Psd = outlet<QLineEdit>("edit_Psd");
    btn_OK = outlet<QPushButton>("btn_OK");
    btn_Cancel = outlet<QPushButton>("btn_Cancel");
    wnd_Quit = outlet<QWidget>("wnd_Quit");
    lab_QuitMsg = outlet<QLabel>("lab_QuitMsg");
    btn_Quit = outlet<QPushButton>("btn_Quit");
    btn_NotQuit = outlet<QPushButton>("btn_NotQuit");
    wnd_SheetMsg = outlet<QWidget>("wnd_SheetMsg");
    Lab_SheetMsg = outlet<QLabel>("Lab_SheetMsg");
    btn_SheetOK = outlet<QPushButton>("btn_SheetOK");
    wnd_AlertMsg = outlet<QWidget>("wnd_AlertMsg");
    lab_AlertMsg = outlet<QLabel>("lab_AlertMsg");
    btn_AlertOK = outlet<QPushButton>("btn_AlertOK");
    wnd_ChatPopWindow = outlet<QWidget>("wnd_ChatPopWindow");
    // Without the interface file the window still has its places.
    if (!view_MainFrameArea) view_MainFrameArea = new QWidget(window());
    if (!view_MeetingArea) view_MeetingArea = new QWidget(view_MainFrameArea);
    if (!view_StatusBar) view_StatusBar = new QWidget(view_MainFrameArea);
    if (!toolBar_Main) toolBar_Main = new app::uiwidget::QVWidgetToolBar(window());

    isWorkingToFullScreen = isMaxSizeOnFullScreen = isListener = isEnableWndLayout = false;
    tempQueueWndState.clear();
    wndState_ = std::make_shared<RoomWndStateObj>();
    layoutWindow();

    auto& makers = meetingPanelMakers();
    auto children = [this] {
        QVCentreChildren c;
        c.meetingUser = viewCtrl_MeetingUser ? viewCtrl_MeetingUser->view() : nullptr;
        c.chat = viewCtrl_Chat ? viewCtrl_Chat->view() : nullptr;
        c.dataArea = viewCtrl_MeetingDataArea ? viewCtrl_MeetingDataArea->view() : nullptr;
        c.videoArea = viewCtrl_VideoArea ? viewCtrl_VideoArea->view() : nullptr;
        c.videoWidgetArea = viewCtrl_VideoArea ? viewCtrl_VideoArea->view_VideoWidgetArea : nullptr;
        c.videoTitleHeight = viewCtrl_VideoArea ? viewCtrl_VideoArea->titleHeight : 0;
        c.productType = productType_;
        c.videoAreaDidResize = [this] {
            if (viewCtrl_VideoArea) viewCtrl_VideoArea->viewDidResize();
        };
        return c;
    };
    viewCtrl_LayoutForLR = std::make_shared<QVViewMeetingLayoutForLRCtrl>(children, view_MeetingArea);
    viewCtrl_LayoutForLCR = std::make_shared<QVViewMeetingLayoutForLCRCtrl>(children, view_MeetingArea);
    viewCtrl_MeetingUser = makers.meetingUser ? makers.meetingUser(view_MeetingArea) : nullptr;
    if (!viewCtrl_MeetingUser)
        viewCtrl_MeetingUser =
            std::make_shared<EmptyPlace<QVMeetingUserPlace>>(view_MeetingArea, "view_MeetingUser");
    viewCtrl_Chat = makers.chat ? makers.chat(view_MeetingArea) : nullptr;
    if (!viewCtrl_Chat)
        viewCtrl_Chat = std::make_shared<EmptyPlace<QVChatPlace>>(view_MeetingArea, "view_Chat");
    viewCtrl_MeetingDataArea = makers.dataArea ? makers.dataArea(view_MeetingArea) : nullptr;
    if (!viewCtrl_MeetingDataArea)
        viewCtrl_MeetingDataArea =
            std::make_shared<EmptyPlace<QVDataAreaPlace>>(view_MeetingArea, "view_MeetingDataArea");
    viewCtrl_VideoArea = std::make_shared<QVViewVideoAreaCtrl>(this, view_MeetingArea);
    viewCtrl_StatusBar = makers.statusBar ? makers.statusBar(view_StatusBar) : nullptr;
    if (!viewCtrl_StatusBar)
        viewCtrl_StatusBar =
            std::make_shared<EmptyPlace<QVStatusBarPlace>>(view_StatusBar, "view_StatusBarPlace");
    wndCtrl_LayoutSet = makers.layoutSet ? makers.layoutSet() : nullptr;
    if (!wndCtrl_LayoutSet) wndCtrl_LayoutSet = std::make_shared<QVWindowPlace>();
    wndCtrl_SystemSet = makers.systemSet ? makers.systemSet() : nullptr;
    if (!wndCtrl_SystemSet) wndCtrl_SystemSet = std::make_shared<QVWindowPlace>();

    toolBar_Main->setBackgroundColor(QColor(kToolBarColour));

    QWidget* lcr = viewCtrl_LayoutForLCR->view();
    QWidget* lr = viewCtrl_LayoutForLR->view();
    for (QWidget* c : {lcr, lr}) {
        if (!c) continue;
        c->setParent(view_MeetingArea);
        platform::ui::setFrame(c, bounds(view_MeetingArea));
        platform::ui::setAutoresizingMask(c, platform::ui::kViewAllSizable);
        c->show();
    }
    if (lr) lr->hide();
    auto panel = [](QWidget* v) {
        if (!v) return;
        v->setAutoFillBackground(true);
        QPalette p = v->palette();
        p.setColor(QPalette::Window, QColor(kPanelColour));
        v->setPalette(p);
    };
    if (viewCtrl_LayoutForLCR->view_Left) {
        QWidget* chat = viewCtrl_Chat->view();
        QWidget* users = viewCtrl_MeetingUser->view();
        if (chat)
            centre::adopt(chat, viewCtrl_LayoutForLCR->view_Left,
                          {1, 0, frame(chat).width, frame(chat).height});
        if (users)
            centre::adopt(users, viewCtrl_LayoutForLCR->view_Left,
                          {0, chat ? frame(chat).height : 0, frame(users).width, frame(users).height});
        panel(chat);
        panel(users);
    }
    if (viewCtrl_LayoutForLCR->view_Center && viewCtrl_MeetingDataArea->view())
        centre::adopt(viewCtrl_MeetingDataArea->view(), viewCtrl_LayoutForLCR->view_Center,
                      bounds(viewCtrl_LayoutForLCR->view_Center));
    if (viewCtrl_LayoutForLCR->view_Right && viewCtrl_VideoArea->view())
        centre::adopt(viewCtrl_VideoArea->view(), viewCtrl_LayoutForLCR->view_Right,
                      bounds(viewCtrl_LayoutForLCR->view_Right));
    if (QWidget* sb = viewCtrl_StatusBar->view()) {
        sb->setParent(view_StatusBar);
        platform::ui::setFrame(sb, bounds(view_StatusBar));
        platform::ui::setAutoresizingMask(sb, platform::ui::kViewAllSizable);
        sb->show();
    }
}

void QVWndMainFrameCtrl::layoutWindow() {
    // Tool bar along the top, the status bar along the bottom, the meeting
    // area between them; all follow the window's size.
    QWidget* w = window();
    if (w->width() < 400) w->resize(1100, 720);
    const double W = w->width();
    // The desktop has no menu bar of its own: the menus stand above the
    // tool bar.
    const double menuHeight = menuBar && !menuBar->isHidden() ? menuBar->sizeHint().height() : 0;
    const double H = w->height() - menuHeight;
    if (menuHeight > 0) {
        platform::ui::setFrame(menuBar, {0, H, W, menuHeight});
        platform::ui::setAutoresizingMask(menuBar,
                                          platform::ui::kViewWidthSizable | platform::ui::kViewMinYMargin);
    }
    toolBar_Main->setFrame({0, H - 58, W, 58});
    platform::ui::setAutoresizingMask(toolBar_Main,
                                      platform::ui::kViewWidthSizable | platform::ui::kViewMinYMargin);
    platform::ui::setFrame(view_MainFrameArea, {0, 0, W, H - 58});
    platform::ui::setAutoresizingMask(view_MainFrameArea,
                                      platform::ui::kViewWidthSizable | platform::ui::kViewHeightSizable);
    if (view_StatusBar->parentWidget() != view_MainFrameArea) view_StatusBar->setParent(view_MainFrameArea);
    if (view_MeetingArea->parentWidget() != view_MainFrameArea)
        view_MeetingArea->setParent(view_MainFrameArea);
    platform::ui::setFrame(view_StatusBar, {0, 0, W, 32});
    platform::ui::setAutoresizingMask(view_StatusBar, platform::ui::kViewWidthSizable);
    platform::ui::setFrame(view_MeetingArea, {0, 32, W, H - 58 - 32});
    platform::ui::setAutoresizingMask(view_MeetingArea,
                                      platform::ui::kViewWidthSizable | platform::ui::kViewHeightSizable);
}

void QVWndMainFrameCtrl::setItemImages(QVWidgetToolBarItem* item, const std::string& family) {
    if (!item) return;
    const std::string base = "img-toolbar-" + family + "-";
    item->setItemImages(platform::ui::imageNamed(base + "normal"), platform::ui::imageNamed(base + "hot"),
                        platform::ui::imageNamed(base + "press"), platform::ui::imageNamed(base + "disable"));
}

void QVWndMainFrameCtrl::windowDidLoad() {
    auto addItem = [this](const std::string& family) {
        auto* item = toolBar_Main->addToolBarItem(70, 58);
        setItemImages(item, family);
        return item;
    };
    toolbarItem_Speak = addItem("applyspeak");
    toolbarItem_Main = addItem("applymain");
    toolBar_Main->addToolBarItemOfFliexSpace(110, 58);
    toolbarItem_Chat = addItem("chat");
    toolbarItem_Chat->setImg_Notice(platform::ui::imageNamed("img-toolbar-chat-notice"));
    toolbarItem_Chat->hide();
    toolBar_Main->addToolBarItemOfFliexSpace(110, 58);
    toolbarItem_WndLayout = addItem("wndlayout");
    toolBar_Main->setFrame(frame(toolBar_Main));
    toolBar_Main->update();
    if (btn_OK) btn_OK->setDefault(true);
    if (btn_Quit) btn_Quit->setDefault(true);
    if (btn_SheetOK) btn_SheetOK->setDefault(true);
    platform::ui::setDefaultButton(wnd_ChairPsd, btn_OK);
    platform::ui::setCancelButton(wnd_ChairPsd, btn_Cancel);
    platform::ui::setDefaultButton(wnd_Quit, btn_Quit);
    platform::ui::setCancelButton(wnd_Quit, btn_NotQuit);
    platform::ui::setDefaultButton(wnd_SheetMsg, btn_SheetOK);
    addAction("onChairPsdOk:", [this](QObject*) { onChairPsdOk(); });
    addAction("onChairPsdCancel:", [this](QObject*) { onChairPsdCancel(); });
    addAction("onQuitOk:", [this](QObject*) { onQuitOk(); });
    addAction("onQuitCancel:", [this](QObject*) { onQuitCancel(); });
    addAction("onIKnow:", [this](QObject*) { endSheetMsg(); });
    if (btn_SheetOK)
        QObject::connect(btn_SheetOK, &QPushButton::clicked, window(), [this] {
            auto action = sheetMsgAction_;
            if (action)
                action();
            else
                endSheetMsg();
        });
    if (btn_AlertOK)
        QObject::connect(btn_AlertOK, &QPushButton::clicked, window(), [this] {
            auto action = alertMsgAction_;
            if (action) action();
        });
    menuBar = new QMenuBar(window());
    menuBar->setObjectName("menuBar");
    menuBar->hide();
    enableMainMenu();
}

void QVWndMainFrameCtrl::enableMainMenu() {
    auto* menu = app::QVMainMenuController::instance();
    if (!menu) return;
    menu->attachTo(menuBar);
    menu->setEnabledMeetingMenu(true);
    menu->setEnabledLayoutMenu(true);
    auto rewire = [this](QAction* a, std::function<void()> f) {
        if (!a) return;
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QObject::connect(a, &QAction::triggered, window(), [f = std::move(f)] { f(); });
    };
    rewire(menu->menuItem_SystemSet, [this] { onSystemSet(); });
    rewire(menu->menuItem_Quit, [this] { onQuit(); });
    rewire(menu->menuItem_ApplyChair, [this] { onApplyChair(); });
    rewire(menu->menuItem_ApplyMain, [this] { onApplyMain(); });
    rewire(menu->menuItem_ApplySpeak, [this] { onApplySpeak(); });
    menu->setSplitScreenMenuAction([this](long tag) { onSplitScreenMenu(tag); });
    menu->setStandardLayoutMenuAction([this] { onStandardLayoutMenu(); });
    menu->setTrainLayoutMenuAction([this] { onTrainLayoutMenu(); });
}

// ---- life in the room ----

void QVWndMainFrameCtrl::initAction() {
    QV_ASSERT_MAIN_THREAD();
    left_ = false;
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->resetMeetingRoom();
    meetingRoomActionAdaptor_ = std::make_shared<MeetingRoomStateAdaptor>(weak_from_this());
}

bool QVWndMainFrameCtrl::localUser(const RoomUserInfoObjPtr& into) const {
    auto mgr = container()->userMgr;
    return mgr && mgr->getLocalUser(into);
}

uint64_t QVWndMainFrameCtrl::localUserID() const {
    auto mgr = container()->userMgr;
    return mgr ? mgr->getLocalUserID() : 0;
}

std::function<bool()>& QVWndMainFrameCtrl::cameraProbe() {
    static auto* probe = new std::function<bool()>([] {
        std::vector<platform::capture::CameraInfo> cameras;
        auto backend = platform::capture::CurrentBackend();
        return backend && backend->ListCameras(cameras) && !cameras.empty();
    });
    return *probe;
}

void QVWndMainFrameCtrl::onAfterShowWindow() {
    auto me = std::make_shared<RoomUserInfoObj>();
    localUser(me);
    // Without a camera the local user has no first video channel to offer.
    if (cameraProbe() && !cameraProbe()() && me->vclMgr && container()->userMgr) {
        me->vclMgr->rmvChannel(0);
        container()->userMgr->modifyUser(localUserID(), me);
    }
    if (auto* menu = app::QVMainMenuController::instance()) {
        menu->attachTo(menuBar);
        menuBar->show();
        layoutWindow();
    }
    viewCtrl_MeetingUser->OnUserEnter(me);
    auto client = std::make_shared<ClientConfigObj>();
    if (container()->config && container()->config->ReadClientConfig(client)) {
        auto s = MainframeWndState();
        if (client->config->bEnableVideo) {
            s->bMode = static_cast<uint8_t>(client->nInitWndMode);
            s->bDataActive = static_cast<uint8_t>(client->nInitWndDataActive);
            if (client->nInitWndMode == LayoutMode::kStandard || client->nInitWndMode == LayoutMode::kVideo) {
                productType_ = 0;
                isEnableWndLayout = true;
                s->bVideoRelayID = s->bDataActive != 0 ? 0 : 4;
            } else {
                productType_ = 1;
                s->bVideoRelayID = VideoSplit::kPictureInPicture;
            }
        } else {
            productType_ = 2;
            s->bMode = LayoutMode::kStandard;
            s->bDataActive = 0;
            s->bVideoRelayID = VideoSplit::kColumn;
        }
        isListener = me->bUserRight == UserRight::kListener;
        if (isListener || !isEnableWndLayout) {
            toolbarItem_WndLayout->setEnable(false);
            toolbarItem_WndLayout->hide();
        }
        if (auto* menu = app::QVMainMenuController::instance())
            menu->setEnabledLayoutMenu(!isListener && isEnableWndLayout);
        meetingRoomWndStateChanged(s);
    } else {
        // No configuration: four tiles in the video area.
        auto s = MainframeWndState();
        s->bMode = LayoutMode::kVideo;
        s->bVideoRelayID = 4;
        meetingRoomWndStateChanged(s);
    }
    viewCtrl_StatusBar->initStatusBar();
}

void QVWndMainFrameCtrl::languageChanged() {
    // The room's name beside the product's title tells this window from the
    // login window on a desktop's task list.
    auto room = std::make_shared<RoomInfoObj>();
    const bool known = container()->getCurrentRoomInfo(room) && !room->strRoomName.empty();
    window()->setWindowTitle(q(text("MainTitle") + (known ? " — " + room->strRoomName : std::string())));
    if (lab_QuitMsg)
        lab_QuitMsg->setText(
            q(app::QVCommonString::formatStringByKey("mainframeWnd_lab_QuitMsg", {text("ProductName")})));
    if (btn_Quit) btn_Quit->setText(q(text("mainframeWnd_btn_Quit")));
    if (btn_NotQuit) btn_NotQuit->setText(q(text("mainframeWnd_btn_NotQuit")));
    if (wnd_Quit) wnd_Quit->setWindowTitle(q(text("mainframeWnd_btn_Quit")));
    if (lab_PsdMsg) lab_PsdMsg->setText(q(text("mainframeWnd_lab_PsdMsg")));
    if (lab_Psd) lab_Psd->setText(q(text("mainframeWnd_lab_Psd")));
    if (btn_OK) btn_OK->setText(q(text("mainframeWnd_btn_Ok")));
    if (btn_Cancel) btn_Cancel->setText(q(text("mainframeWnd_btn_Cancel")));
    if (btn_SheetOK) btn_SheetOK->setText(q(text("mainframeWnd_btn_IKnow")));
    if (wnd_ChatPopWindow) wnd_ChatPopWindow->setWindowTitle(q(text("mainframeWnd_ChatWnd_Title")));
    if (wnd_AlertMsg) wnd_AlertMsg->setWindowTitle(q(text("MainTitle")));
    updateUserRightData();
    toolbarItem_Chat->setText(text("mainframeWnd_toolbarItem_Chat"));
    toolbarItem_WndLayout->setText(text("mainframeWnd_toolbarItem_WndLayout"));
    if (auto* menu = app::QVMainMenuController::instance()) menu->languageChanged();
    viewCtrl_MeetingUser->languageChanged();
    viewCtrl_Chat->languageChanged();
    viewCtrl_MeetingDataArea->languageChanged();
    viewCtrl_VideoArea->languageChanged();
    viewCtrl_StatusBar->languageChanged();
    wndCtrl_LayoutSet->languageChanged();
    wndCtrl_SystemSet->languageChanged();
}

void QVWndMainFrameCtrl::quitMeetingRoom() {
    if (left_) return;
    left_ = true;
    destroy();
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->exitMeetingRoom();
}

void QVWndMainFrameCtrl::terminateMeetingRoom() {
    container()->releaseDataContainer();
    platform::ui::Application::terminate(0);
}

void QVWndMainFrameCtrl::destroy() {
    viewCtrl_MeetingUser->destroy();
    viewCtrl_Chat->destroy();
    viewCtrl_VideoArea->destroy();
    viewCtrl_StatusBar->destroy();
    isWorkingToFullScreen = false;
    tempQueueWndState.clear();
    if (wnd_ChatPopWindow && wnd_ChatPopWindow->isVisible()) wnd_ChatPopWindow->hide();
    if (wndCtrl_SystemSet->isVisible()) wndCtrl_SystemSet->close();
    if (wndCtrl_LayoutSet->isVisible()) wndCtrl_LayoutSet->close();
    endWindowSheet(wnd_ChairPsd);
    endWindowSheet(wnd_Quit);
    endSheetMsg();
    endAlertMsg();
    close();
}

bool QVWndMainFrameCtrl::windowShouldClose() {
    onQuit();
    return false;
}

app::uiwidget::Rect QVWndMainFrameCtrl::willPositionSheet(const app::uiwidget::Rect& proposed) const {
    app::uiwidget::Rect r = proposed;
    r.y = frame(toolBar_Main).y;
    return r;
}

void QVWndMainFrameCtrl::beginWindowSheet(QWidget* sheet) {
    if (!sheet || platform::ui::sheetParent(sheet)) return;
    beginSheet(sheet, [](int) {});
}

void QVWndMainFrameCtrl::endWindowSheet(QWidget* sheet) {
    if (sheet && platform::ui::sheetParent(sheet)) platform::ui::endSheet(sheet);
}

// ---- rights and requests ----

void QVWndMainFrameCtrl::updateUserRightData() {
    auto me = std::make_shared<RoomUserInfoObj>();
    localUser(me);
    viewCtrl_StatusBar->OnUserUpdateInfo(me);
    const uint8_t audio = me->audioChannel ? me->audioChannel->bState : 0;
    const auto r = rules::toolbarRights(me->bUserRight, audio, me->bDataState);
    if (r.changeImages) {
        setItemImages(toolbarItem_Speak, r.speakFamily);
        setItemImages(toolbarItem_Main, r.mainFamily);
    }
    if (!r.enabled) {
        toolbarItem_Main->setEnable(false);
        toolbarItem_Speak->setEnable(false);
    }
    toolbarItem_Speak->setText(text(r.speakTextKey));
    toolbarItem_Main->setText(text(r.mainTextKey));
    toolbarItem_Speak->update();
    toolbarItem_Main->update();
    if (auto* menu = app::QVMainMenuController::instance()) {
        const auto m = rules::menuRights(me->bUserRight, audio, me->bDataState);
        menu->updateChairMenuItem(m.chairEnabled, m.chairState);
        menu->updateMainMenuItem(m.mainEnabled, m.mainState);
        menu->updateSpeakerMenuItem(m.speakEnabled, m.speakState);
    }
}

bool QVWndMainFrameCtrl::onToolBarItemChange(QVWidgetToolBarItem* item) {
    if (item == toolbarItem_Main) {
        onApplyMain();
    } else if (item == toolbarItem_Speak) {
        onApplySpeak();
    } else if (item == toolbarItem_Chat) {
        if (isMainframeFullScreen()) {
            toolbarItem_Chat->setInt_Notice(0);
            toolbarItem_Chat->update();
            // The item toggles the pop-up: a second click puts it away.
            if (wnd_ChatPopWindow && wnd_ChatPopWindow->isVisible())
                wnd_ChatPopWindow->hide();
            else
                showChatWindow();
        }
    } else if (item == toolbarItem_WndLayout) {
        wndCtrl_LayoutSet->showQVWindow();
    }
    return false;
}

void QVWndMainFrameCtrl::onApplyMain() {
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me) || !meetingRoomActionAdaptor_) return;
    meetingRoomActionAdaptor_->UserDataState(
        me->dwUserID, me->bDataState == DataState::kNone ? DataState::kAsking : DataState::kNone);
}

void QVWndMainFrameCtrl::onApplySpeak() {
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me) || !meetingRoomActionAdaptor_ || !me->audioChannel) return;
    meetingRoomActionAdaptor_->UserAudioState(
        me->dwUserID, me->audioChannel->bID,
        me->audioChannel->bState == AudioState::kOff ? AudioState::kAsking : AudioState::kOff);
}

void QVWndMainFrameCtrl::onApplyChair() {
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me)) return;
    if (me->bUserRight == UserRight::kChair) {
        if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->ReqChairRight(0, "");
        return;
    }
    if (edit_Psd) edit_Psd->clear();
    if (lab_PsdErrorMsg) lab_PsdErrorMsg->hide();
    beginWindowSheet(wnd_ChairPsd);
}

void QVWndMainFrameCtrl::onChairPsdOk() {
    const std::string pwd = edit_Psd ? edit_Psd->text().toStdString() : std::string();
    switch (rules::checkChairPassword(pwd)) {
        case rules::ChairPasswordCheck::Empty:
            if (lab_PsdErrorMsg)
                lab_PsdErrorMsg->setText(q(text("mainframeWnd_Msg_ChairPsdIsEmpty"))),
                    lab_PsdErrorMsg->show();
            return;
        case rules::ChairPasswordCheck::TooLong:
            if (lab_PsdErrorMsg)
                lab_PsdErrorMsg->setText(q(text("mainframeWnd_Msg_ChairPsdIsTooLong"))),
                    lab_PsdErrorMsg->show();
            return;
        case rules::ChairPasswordCheck::Ok:
            break;
    }
    endWindowSheet(wnd_ChairPsd);
    if (edit_Psd) edit_Psd->clear();
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->ReqChairRight(1, pwd);
}

void QVWndMainFrameCtrl::onChairPsdCancel() {
    endWindowSheet(wnd_ChairPsd);
    if (edit_Psd) edit_Psd->clear();
}

void QVWndMainFrameCtrl::onQuit() {
    if (wnd_Quit && wnd_Quit->isVisible()) return;
    beginWindowSheet(wnd_Quit);
}

void QVWndMainFrameCtrl::onQuitOk() {
    endWindowSheet(wnd_Quit);
    quitMeetingRoom();
    terminateMeetingRoom();
}

void QVWndMainFrameCtrl::onQuitCancel() {
    endWindowSheet(wnd_Quit);
}

void QVWndMainFrameCtrl::onSystemSet() {
    wndCtrl_SystemSet->showQVWindow();
}

// ---- messages ----

void QVWndMainFrameCtrl::sheetMsg(const std::string& msg, const std::string& btnString,
                                  std::function<void()> action) {
    endSheetMsg();
    if (Lab_SheetMsg) Lab_SheetMsg->setText(q(msg));
    if (btn_SheetOK) btn_SheetOK->setText(q(btnString.empty() ? text("mainframeWnd_btn_IKnow") : btnString));
    sheetMsgAction_ = std::move(action);
    beginWindowSheet(wnd_SheetMsg);
}

void QVWndMainFrameCtrl::endSheetMsg() {
    endWindowSheet(wnd_SheetMsg);
}

void QVWndMainFrameCtrl::alertMsg(const std::string& msg, const std::string& btnString,
                                  std::function<void()> action) {
    endAlertMsg();
    if (lab_AlertMsg) lab_AlertMsg->setText(q(msg));
    if (btn_AlertOK) btn_AlertOK->setText(q(btnString));
    alertMsgAction_ = std::move(action);
    QVLogAdaptor::LogWithFormat("message: %s", msg.c_str());
    if (!wnd_AlertMsg) return;
    // The modal loop runs once the core's callback that asked for it has
    // returned: the message's action may release the core, which must not
    // happen under a dispatch still on the stack.
    platform::runloop::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !wnd_AlertMsg || wnd_AlertMsg->isVisible() || !alertMsgAction_) return;
        // The message stands over the meeting window.
        if (QWidget* w = window(); w && w->isVisible())
            wnd_AlertMsg->move(w->frameGeometry().center() -
                               QPoint(wnd_AlertMsg->width() / 2, wnd_AlertMsg->height() / 2));
        platform::ui::runModalForWindow(wnd_AlertMsg);
    });
}

void QVWndMainFrameCtrl::endAlertMsg() {
    if (wnd_AlertMsg && wnd_AlertMsg->isVisible() && platform::ui::modalWindow() == wnd_AlertMsg)
        platform::ui::stopModalWithCode(0);
}

void QVWndMainFrameCtrl::kickedFunction() {
    alertMsgAction_ = nullptr;
    platform::ui::stopModalWithCode(0);
    // Loggers and transfers are flushed before the application ends.
    container()->releaseDataContainer();
    platform::ui::Application::terminate(0);
}

// ---- window state ----

std::shared_ptr<RoomWndStateObj> QVWndMainFrameCtrl::MainframeWndState() {
    auto copy = std::make_shared<RoomWndStateObj>();
    wndState_->copyTo(copy);
    return copy;
}

bool QVWndMainFrameCtrl::wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& s) {
    return s && s->bMode != wndState_->bMode;
}

void QVWndMainFrameCtrl::OnWndState(const std::shared_ptr<RoomWndStateObj>& state,
                                    std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                                    BOOL bValidFullMode) {
    receiveWndState(state, lsVideoPos, bValidFullMode != 0);
}

void QVWndMainFrameCtrl::receiveWndState(
    const std::shared_ptr<RoomWndStateObj>& in,
    const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos, bool bValidFullMode) {
    ++receivedWndStates;
    QVLogAdaptor::LogWithFormat("------------wndstate:%ld---------", static_cast<long>(receivedWndStates));
    if (!in) return;
    if (!rules::isAcceptableWndState(*in, viewCtrl_VideoArea->maxVideoSplitCount)) {
        QVLogAdaptor::Trace("window state dropped: mode %d, full %d, split %d", in->bMode, in->bFull,
                            in->bVideoRelayID);
        return;
    }
    if (isWorkingToFullScreen) {
        tempQueueWndState.push_back({in, lsVideoPos, bValidFullMode});
        return;
    }
    auto s = std::make_shared<RoomWndStateObj>();
    in->copyTo(s);
    rules::normaliseReceived(*s, bValidFullMode, wndState_->bFull);
    setMeetingRoomWndState(s, &lsVideoPos, bValidFullMode);
    wndCtrl_LayoutSet->setWndState(s);
    onWndStateChanged(s);
}

void QVWndMainFrameCtrl::RestoreNotWorking() {
    isWorkingToFullScreen = false;
    if (tempQueueWndState.empty()) return;
    QueuedWndState last = std::move(tempQueueWndState.back());
    tempQueueWndState.clear();
    receiveWndState(last.state, last.lsVideoPos, last.bValidFullMode);
}

void QVWndMainFrameCtrl::meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) {
    setMeetingRoomWndState(s, nullptr, false);
    onWndStateChanged(s);
}

void QVWndMainFrameCtrl::setMeetingRoomWndState(const std::shared_ptr<RoomWndStateObj>& s,
                                                const std::vector<std::shared_ptr<RecordVideoItemPosObj>>* ls,
                                                bool bValidFullMode) {
    if (!s) return;
    if (ls) viewCtrl_VideoArea->setVideoPositionList(*ls);
    if (s->isEqualTo(wndState_)) {
        viewCtrl_MeetingDataArea->setWndState(s);
        return;
    }
    // Moving the columns between the layouts takes the keyboard focus from
    // them: a line typed in the chat before the chair changed the layout
    // would stay there and Return would go nowhere. The focus goes back to
    // where it was when that is still shown.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (auto* menu = app::QVMainMenuController::instance())
        menu->setWndState(s->bMode, s->bVideoRelayID, productType_);
    viewCtrl_MeetingUser->setWndState(s);
    viewCtrl_Chat->setWndState(s);
    viewCtrl_MeetingDataArea->setWndState(s);
    viewCtrl_VideoArea->setWndState(s);
    viewCtrl_StatusBar->setWndState(s);
    setCenterAreaLayout(s);
    setFullScreenWndState(s, bValidFullMode);
    if (focus && focus->window() == window() && focus->isVisible() && QApplication::focusWidget() != focus)
        focus->setFocus(Qt::OtherFocusReason);
}

void QVWndMainFrameCtrl::setCenterAreaLayout(const std::shared_ptr<RoomWndStateObj>& s) {
    QWidget* lcr = viewCtrl_LayoutForLCR->view();
    QWidget* lr = viewCtrl_LayoutForLR->view();
    if (s->fullVideoMedia && s->fullVideoMedia->dwUserID != 0) {
        lcr->hide();
        lr->hide();
        return;
    }
    if (s->bMode == LayoutMode::kStandard && productType_ == 0) {
        lr->hide();
        lcr->show();
        viewCtrl_LayoutForLCR->setWndState(s);
        platform::ui::setFrame(lcr, bounds(view_MeetingArea));
        viewCtrl_LayoutForLCR->viewDidResize(frame(lcr));
        viewCtrl_VideoArea->viewDidResize();
        return;
    }
    lcr->hide();
    lr->show();
    platform::ui::setFrame(lr, bounds(view_MeetingArea));
    viewCtrl_LayoutForLR->setWndState(s);
}

void QVWndMainFrameCtrl::setFullScreenWndState(const std::shared_ptr<RoomWndStateObj>& s, bool) {
    const bool fullVideo = s->fullVideoMedia && s->fullVideoMedia->dwUserID != 0;
    auto& video = viewCtrl_VideoArea;
    if (s->bFull == FullScreen::kNone && !fullVideo) {
        toolbarItem_Chat->hide();
        restoreChatWindow();
        viewCtrl_MeetingDataArea->viewDidResize();
        if (!isMaxSizeOnFullScreen) leaveMainframeFullScreen();
    } else {
        if (s->bMode == LayoutMode::kVideo || fullVideo || s->bFull == FullScreen::kVideo) {
            QWidget* area = video->view_VideoWidgetArea;
            area->setParent(window());
            platform::ui::setFrame(area, frame(view_MainFrameArea));
            platform::ui::setAutoresizingMask(
                area, platform::ui::kViewWidthSizable | platform::ui::kViewHeightSizable);
            area->show();
            area->raise();
            if (video->imgBtn_FullScreen) video->imgBtn_FullScreen->hide();
            if (video->lab_Title) video->lab_Title->hide();
            if (video->view_Imageview) video->view_Imageview->hide();
        } else if (s->bMode == LayoutMode::kTrain || s->bFull == FullScreen::kData ||
                   (s->bFull == FullScreen::kPanelsAside && productType_ == 2)) {
            if (QWidget* data = viewCtrl_MeetingDataArea->view()) {
                data->setParent(window());
                platform::ui::setFrame(data, frame(view_MainFrameArea));
                data->show();
                data->raise();
            }
        }
        makePopupChatWindow();
        if (isMainframeFullScreen()) {
            video->viewDidResize();
            viewCtrl_MeetingDataArea->viewDidResize();
            if (isMaxSizeOnFullScreen) toolbarItem_Chat->show();
        } else {
            enterMainframeFullScreen();
        }
    }
    if (!viewCtrl_Chat->haveUnreadMessages()) toolbarItem_Chat->setInt_Notice(0);
}

void QVWndMainFrameCtrl::onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) {
    if (!s) return;
    QVLogAdaptor::LogWithFormat("===========onWndStateChanged :%d ", s->bDataActive);
    s->copyTo(wndState_);
    rules::normaliseStored(*wndState_);
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me) || me->bDataState != DataState::kMain) return;
    auto old = MainframeWndState();
    rules::toOldClientForm(*old);
    if (wndStateSender)
        wndStateSender(MainframeWndState(), old, viewCtrl_VideoArea->getVideoList());
    else if (meetingRoomActionAdaptor_)
        meetingRoomActionAdaptor_->WndStateEx(MainframeWndState(), old, viewCtrl_VideoArea->getVideoList(),
                                              1);
}

void QVWndMainFrameCtrl::onSplitScreenMenu(long tag) {
    auto s = MainframeWndState();
    if (s->bMode != LayoutMode::kVideo) {
        s->bMode = s->bMode == LayoutMode::kOldStandard ? LayoutMode::kOldStandard : LayoutMode::kVideo;
        s->bFull = FullScreen::kNone;
    }
    s->bVideoRelayID = static_cast<uint8_t>(tag);
    *s->fullVideoMedia = RecordMediaItemObj{};
    meetingRoomWndStateChanged(s);
    wndCtrl_LayoutSet->itemChangeForSplit(tag);
}

void QVWndMainFrameCtrl::onStandardLayoutMenu() {
    wndCtrl_LayoutSet->itemChangeStandard();
}

void QVWndMainFrameCtrl::onTrainLayoutMenu() {
    wndCtrl_LayoutSet->itemChangeTrain();
}

// ---- full screen ----

bool QVWndMainFrameCtrl::isMainframeFullScreen() const {
    return window() && (window()->windowState() & Qt::WindowFullScreen);
}

void QVWndMainFrameCtrl::enterMainframeFullScreen() {
    if (isMainframeFullScreen()) return;
    windowWillEnterFullScreen();
    window()->setWindowState(window()->windowState() | Qt::WindowFullScreen);
}

void QVWndMainFrameCtrl::leaveMainframeFullScreen() {
    if (!isMainframeFullScreen()) return;
    windowWillExitFullScreen();
    window()->setWindowState(window()->windowState() & ~Qt::WindowFullScreen);
}

void QVWndMainFrameCtrl::willEnterOrExitFullScteen() {
    isMaxSizeOnFullScreen = !isMainframeFullScreen();
    if (isMainframeFullScreen())
        leaveMainframeFullScreen();
    else
        enterMainframeFullScreen();
}

void QVWndMainFrameCtrl::windowWillEnterFullScreen() {
    isWorkingToFullScreen = true;
}

void QVWndMainFrameCtrl::windowDidEnterFullScreen() {
    window()->setFocus();
    viewCtrl_VideoArea->viewDidResize();
    if (!viewCtrl_Chat->haveUnreadMessages()) toolbarItem_Chat->setInt_Notice(0);
    if (wndState_->bFull != FullScreen::kNone ||
        (wndState_->fullVideoMedia && wndState_->fullVideoMedia->dwUserID != 0))
        toolbarItem_Chat->show();
    if (wndCtrl_LayoutSet->isVisible()) {
        wndCtrl_LayoutSet->close();
        wndCtrl_LayoutSet->showQVWindow();
    }
    RestoreNotWorking();
}

void QVWndMainFrameCtrl::windowWillExitFullScreen() {
    isWorkingToFullScreen = true;
    window()->setFocus();
}

void QVWndMainFrameCtrl::windowDidExitFullScreen() {
    isWorkingToFullScreen = false;
    toolbarItem_Chat->hide();
    auto& video = viewCtrl_VideoArea;
    if (video->imgBtn_FullScreen) video->imgBtn_FullScreen->show();
    if (video->lab_Title) video->lab_Title->show();
    if (video->view_Imageview) video->view_Imageview->show();
    auto s = MainframeWndState();
    if (s->bMode == LayoutMode::kStandard && s->bFull == FullScreen::kVideo)
        s->bVideoRelayID = VideoSplit::kColumn;
    s->bFull = FullScreen::kNone;
    *s->fullVideoMedia = RecordMediaItemObj{};
    viewCtrl_Chat->setHaveUnreadMessages(true);
    meetingRoomWndStateChanged(s);
    viewCtrl_Chat->scrollToEnd();
    std::weak_ptr<QVWndMainFrameCtrl> weak = weak_from_this();
    platform::runloop::post([weak] {
        if (auto c = weak.lock()) c->RestoreNotWorking();
    });
}

void QVWndMainFrameCtrl::makePopupChatWindow() {
    QWidget* area = viewCtrl_Chat->chatArea();
    if (!area || !wnd_ChatPopWindow || area->window() == wnd_ChatPopWindow) return;
    area->setParent(wnd_ChatPopWindow);
    // The window manager's bar is the pop-up's title strip, outside the
    // window's content: the chat area fills all of the content.
    platform::ui::setFrame(area, {0, 0, static_cast<double>(wnd_ChatPopWindow->width()),
                                  static_cast<double>(wnd_ChatPopWindow->height())});
    platform::ui::setAutoresizingMask(area, platform::ui::kViewAllSizable);
    area->show();
}

void QVWndMainFrameCtrl::restoreChatWindow() {
    QWidget* area = viewCtrl_Chat->chatArea();
    if (!area || !wnd_ChatPopWindow || area->window() != wnd_ChatPopWindow) return;
    if (wnd_ChatPopWindow->isVisible()) wnd_ChatPopWindow->hide();
    viewCtrl_Chat->restoreFromPopWindow();
}

void QVWndMainFrameCtrl::showChatWindow() {
    if (!wnd_ChatPopWindow || wnd_ChatPopWindow->isVisible()) return;
    wnd_ChatPopWindow->setParent(window(), Qt::Tool);
    // The window covers the screen now: left to the window manager the
    // pop-up would land in the screen's corner, over the menu bar. It hangs
    // below the tool bar's chat item instead, inside the window.
    const QRect inside = window()->geometry();
    const QSize size = wnd_ChatPopWindow->size();
    QPoint at(inside.right() - size.width() - 16, inside.top() + 80);
    if (toolbarItem_Chat && toolbarItem_Chat->isVisible()) {
        const QPoint below =
            toolbarItem_Chat->mapToGlobal(QPoint(toolbarItem_Chat->width() / 2, toolbarItem_Chat->height()));
        at = QPoint(below.x() - size.width() / 2, below.y() + 4);
    }
    at.setX(std::clamp(at.x(), inside.left(), std::max(inside.left(), inside.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), inside.top(), std::max(inside.top(), inside.bottom() + 1 - size.height())));
    wnd_ChatPopWindow->move(at);
    wnd_ChatPopWindow->show();
    wnd_ChatPopWindow->raise();
}

void QVWndMainFrameCtrl::windowDidResize() {
    // The video area or the data area lifted over the window for full
    // screen follows the window, once the window's own views have taken the
    // new size.
    for (bool dataArea : {false, true}) {
        auto lifted = [dataArea](QVWndMainFrameCtrl& c) -> QWidget* {
            QWidget* v =
                dataArea ? c.viewCtrl_MeetingDataArea->view() : c.viewCtrl_VideoArea->view_VideoWidgetArea;
            return v && v->parentWidget() == c.window() ? v : nullptr;
        };
        if (!lifted(*this)) continue;
        std::weak_ptr<QVWndMainFrameCtrl> weak = weak_from_this();
        platform::runloop::post([weak, lifted, dataArea] {
            auto c = weak.lock();
            QWidget* a = c ? lifted(*c) : nullptr;
            if (!a) return;
            platform::ui::setFrame(a, frame(c->view_MainFrameArea));
            if (dataArea)
                c->viewCtrl_MeetingDataArea->viewDidResize();
            else
                c->viewCtrl_VideoArea->viewDidResize();
        });
    }
    if (viewCtrl_VideoArea->data_SplitScreenModel.splitType <= 16) viewCtrl_VideoArea->viewDidResize();
    viewCtrl_MeetingDataArea->viewDidResize();
}

void QVWndMainFrameCtrl::windowDidEndLiveResize() {
    // Resizes here arrive whole (no live-resize steps): large splits are laid
    // out once per resize.
    if (viewCtrl_VideoArea->data_SplitScreenModel.splitType >= 17) viewCtrl_VideoArea->viewDidResize();
}

// ---- the room event hub ----

void QVWndMainFrameCtrl::OnUserOnline(const RoomUserInfoObjPtr& user) {
    viewCtrl_MeetingUser->OnUserEnter(user);
    viewCtrl_Chat->OnUserOnline(user);
    viewCtrl_StatusBar->updateInlineCount();
}

void QVWndMainFrameCtrl::OnUserEnter(const RoomUserInfoObjPtr& user) {
    viewCtrl_MeetingUser->OnUserEnter(user);
    viewCtrl_Chat->OnUserEnter(user);
    viewCtrl_StatusBar->updateInlineCount();
    if (!user) return;
    if (user->bVNCState == 2) viewCtrl_MeetingDataArea->OnUserVNCState(user->dwUserID, 2);
    if (user->bAudioShareID != 0 || user->bVideoShareID != 0)
        viewCtrl_MeetingDataArea->OnUserMediaShare(user->dwUserID, user->bAudioShareID, user->bVideoShareID);
    if (!user->vclMgr) return;
    for (const auto& [id, ch] : user->vclMgr->getChannelMap())
        if (ch && ch->bState == VideoState::kBroadcast)
            viewCtrl_VideoArea->addUserVideo(user->dwUserID, ch->bID);
}

void QVWndMainFrameCtrl::OnUserLeave(uint64_t userID) {
    viewCtrl_VideoArea->OnUserLeave(userID);
    viewCtrl_MeetingUser->OnUserLeave(userID);
    viewCtrl_Chat->OnUserLeave(userID);
    viewCtrl_StatusBar->updateInlineCount();
}

void QVWndMainFrameCtrl::OnSyncOver(BOOL over) {
    viewCtrl_Chat->OnSyncOver(over);
}

void QVWndMainFrameCtrl::OnUserAVInfoState(uint64_t userID) {
    viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserAudioState(uint64_t userID, uint8_t, uint8_t bAudioState) {
    if (userID == localUserID()) {
        updateUserRightData();
        if (bAudioState != AudioState::kAsking) viewCtrl_Chat->OnUserAudioState(userID, bAudioState);
    }
    viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserDataState(uint64_t userID, uint8_t bDataState) {
    if (bDataState == DataState::kMain) {
        auto me = std::make_shared<RoomUserInfoObj>();
        if (localUser(me) && me->bUserRight != UserRight::kChair)
            viewCtrl_VideoArea->removeRecvVideoWhenHaveMain();
    }
    if (userID == localUserID()) {
        updateUserRightData();
        viewCtrl_MeetingDataArea->OnUserDataState(userID, bDataState);
        if (bDataState == DataState::kMain) {
            viewCtrl_VideoArea->makeUserVideoToFirst(userID, 0);
            onWndStateChanged(MainframeWndState());
        }
        if (bDataState != DataState::kAsking) viewCtrl_Chat->OnUserDataState(userID, bDataState);
    }
    viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) {
    if (viewCtrl_VideoArea->onUserVideoState(userID, bState, bID))
        viewCtrl_MeetingUser->OnUserUpdateByUserID(userID);
}

void QVWndMainFrameCtrl::OnUserVNCState(uint64_t userID, uint8_t bVNCState) {
    viewCtrl_MeetingDataArea->OnUserVNCState(userID, bVNCState);
}

void QVWndMainFrameCtrl::OnUserMediaShare(uint64_t userID, uint8_t a, uint8_t v) {
    viewCtrl_MeetingDataArea->OnUserMediaShare(userID, a, v);
}

void QVWndMainFrameCtrl::OnUserUpdateInfo(const RoomUserInfoObjPtr& user) {
    viewCtrl_MeetingUser->UpdateUserInfo(user);
    viewCtrl_Chat->OnUserUpdateInfo(user);
    viewCtrl_VideoArea->OnUserUpdateInfo(user);
    viewCtrl_StatusBar->OnUserUpdateInfo(user);
}

void QVWndMainFrameCtrl::OnUserWBMarkState(uint64_t userID, uint8_t state) {
    viewCtrl_Chat->OnUserWBMarkState(userID, state);
}

void QVWndMainFrameCtrl::OnChatMsg(uint64_t src, uint64_t dst, uint64_t colour, const QVText& szText,
                                   const std::shared_ptr<QVFontObj>& font) {
    if (isMainframeFullScreen()) {
        const bool popupShown = wnd_ChatPopWindow && wnd_ChatPopWindow->isVisible();
        toolbarItem_Chat->setInt_Notice(popupShown ? 0 : toolbarItem_Chat->int_Notice() + 1);
        toolbarItem_Chat->update();
    }
    viewCtrl_Chat->OnChatMsg(src, dst, colour, szText, font);
}

void QVWndMainFrameCtrl::OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) {
    viewCtrl_StatusBar->OnSetAudioParam(param);
}

void QVWndMainFrameCtrl::OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) {
    wndCtrl_SystemSet->OnSetVideoParam(param);
    viewCtrl_VideoArea->resetLocalVideoItem();
}

void QVWndMainFrameCtrl::OnSysMsg(int64_t type, const QVText& szMsg) {
    if (type == 1) viewCtrl_Chat->OnSysMsg(szMsg);
}

void QVWndMainFrameCtrl::OnUserRight(uint64_t userID, uint8_t bUserRight) {
    if (userID == localUserID()) {
        updateUserRightData();
        sheetMsg(text(bUserRight == UserRight::kChair ? "mainframeWnd_lab_ApplyMsg_BecomeChair"
                                                      : "mainframeWnd_lab_ApplyMsg_BecomeAttender"),
                 text("mainframeWnd_btn_IKnow"));
        if (auto* menu = app::QVMainMenuController::instance())
            menu->updateChairMenuItem(bUserRight != UserRight::kNone, bUserRight == UserRight::kChair);
    }
    auto user = std::make_shared<RoomUserInfoObj>();
    if (container()->userMgr && container()->userMgr->getUser(userID, user))
        viewCtrl_MeetingUser->updateUserState(user);
}

void QVWndMainFrameCtrl::OnReqChairRightRet(uint8_t right, int64_t nResult) {
    if (right != 0 && nResult != 0)
        sheetMsg(app::QVCommonString::getErrorMsgStringByErrorCode(false, nResult),
                 text("mainframeWnd_btn_IKnow"));
}

void QVWndMainFrameCtrl::OnRoomEnableChat(BOOL enable) {
    viewCtrl_Chat->OnRoomEnableChat(enable);
}

void QVWndMainFrameCtrl::OnRoomEnableP2PChat(BOOL enable) {
    viewCtrl_MeetingUser->hideMenu(localUserID());
    viewCtrl_Chat->OnRoomEnableP2PChat(enable);
}

void QVWndMainFrameCtrl::OnRoomEnablePubChat(BOOL enable) {
    viewCtrl_Chat->OnRoomEnablePubChat(enable);
}

void QVWndMainFrameCtrl::OnUserEnableChat(uint64_t userID, BOOL enable) {
    viewCtrl_Chat->OnUserEnableChat(userID, enable);
}

void QVWndMainFrameCtrl::OnUserGroupStateMsg(uint64_t userID, uint8_t bState) {
    viewCtrl_Chat->OnUserGroupStateMsg(userID, bState);
}

void QVWndMainFrameCtrl::OnUserKicked(uint64_t userID) {
    // The core has closed the sessions already: the message always comes,
    // with the name when the user is known.
    left_ = true;
    // The sessions the core closed must not bring the lost-connection alert
    // over this message.
    viewCtrl_StatusBar->destroy();
    endSheetMsg();
    auto user = std::make_shared<RoomUserInfoObj>();
    std::string msg;
    if (container()->userMgr && container()->userMgr->getUser(userID, user))
        msg = app::QVCommonString::formatStringByKey("mainframeWnd_roomMsg_beKicked", {user->strNickName});
    else
        msg = text("mainframeWnd_roomMsg_beRemoved");
    alertMsg(msg, text("Common_String_Ok"), [this] { kickedFunction(); });
}

void QVWndMainFrameCtrl::OnCloseRoom(int64_t) {
    left_ = true;
    viewCtrl_VideoArea->destroy();
    viewCtrl_StatusBar->destroy();
    endSheetMsg();
    alertMsg(text("mainframeWnd_roomMsg_beClosed"), text("Common_String_Ok"), [this] { kickedFunction(); });
}

void QVWndMainFrameCtrl::OnSessionClosed(uint64_t) {
    destroy();
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->reconnectMeetingRoom();
    auto startup = app::login::QVWndStartupRoomCtrl::instance();
    startup->initAction();
    startup->setIsReconnectModel(true);
    if (startup->startupRoomActionAdaptor) startup->startupRoomActionAdaptor->StartupMeetingRoom();
    startup->showQVWindow();
}

}  // namespace mainframe
