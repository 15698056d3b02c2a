/*
 * Builds and runs the meeting room's window: a tool bar on top, a status bar below and, between
 * them, a meeting area whose panels move between two centre layouts. One shared controller is made
 * on the first call of instance(); its constructor builds the widgets and panels, and the event
 * filter follows once a shared pointer owns it. Login code drives it through hooks: entering makes
 * a room adaptor, shows the window and starts the room, while quitting tears the panels down
 * before the exit request. Tool bar, menu and sheet actions turn into requests on that adaptor,
 * and changed user rights come back as images, texts and enabled states.
 */
#include "MainFrame/QVWndMainFrameCtrl.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QWindowStateChangeEvent>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/CenterArea/CentreViews.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLCRCtrl.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLRCtrl.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/MainframeRules.h"
#include "MainFrame/QVWndMainFrameParts.h"
#include "app/Login/MeetingWindowHooks.h"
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
using parts::container;
using parts::q;
using parts::text;
using platform::ui::bounds;
using platform::ui::frame;

namespace {

// Never destroyed at exit: windows must not outlive the application object.
std::shared_ptr<QVWndMainFrameCtrl>& shared() {
    static auto* s = new std::shared_ptr<QVWndMainFrameCtrl>;
    return *s;
}

constexpr QRgb kToolBarColour = qRgb(16, 126, 211);
// Shared by the placeholders and by placePanels, so a filled place and an unfilled one have the
// same background.
constexpr QRgb kPanelColour = qRgb(237, 237, 242);

// An unfilled place: a plain panel of the panels' colour, so that the
// window's geometry shows where the panel will stand.
template <class Place>
class EmptyPlace : public Place {
public:
    // The widget belongs to its Qt parent; this object keeps a plain pointer and never deletes it.
    // The panel may later be adopted by a layout column, which then becomes the parent.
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
    // A plain pointer is enough here because the controller owns this filter through eventFilter_
    // and takes it off the window in its destructor.
    explicit MainFrameEvents(QVWndMainFrameCtrl* ctrl) : ctrl_(ctrl) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != ctrl_->window()) return false;
        switch (e->type()) {
            case QEvent::WindowStateChange: {
                // Old and new state are compared because this event also comes for minimising and
                // maximising. Going from maximised to full screen gives full true and wasFull
                // false, so the entry is announced; minimising a normal window gives false for
                // both, and nothing is posted.
                const bool full = ctrl_->window()->windowState() & Qt::WindowFullScreen;
                const bool wasFull =
                    static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowFullScreen;
                if (full != wasFull) {
                    // After the event, as the window system tells of the end of
                    // its transition.
                    std::weak_ptr<QVWndMainFrameCtrl> weak = ctrl_->weak_from_this();
                    // The controller may be destroyed before the posted task runs, so the task
                    // holds a weak reference and does nothing when lock() fails. The new state is
                    // captured by value, so a later change cannot alter what this task reports.
                    platform::runloop::post([weak, full] {
                        if (auto c = weak.lock())
                            full ? c->windowDidEnterFullScreen() : c->windowDidExitFullScreen();
                    });
                }
                break;
            }
            case QEvent::KeyPress: {
                auto* k = static_cast<QKeyEvent*>(e);
                // Escape is consumed only in full screen. In a normal window it falls through to
                // the final return false and keeps its usual meaning for the widgets.
                if (k->key() == Qt::Key_Escape && ctrl_->isMainframeFullScreen()) {
                    ctrl_->willEnterOrExitFullScteen();
                    // The video area's own full-screen button, title and image are shown again
                    // here, since leaving by key bypasses that button. Each of them may be null.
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
                // Qt sends no separate event for the end of a drag, so each Resize counts both as
                // a step and as the end. Dragging an edge therefore runs both handlers many times,
                // and they must cope with being repeated.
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

// Panel factories are read while the controller is being constructed, so they have to be filled in
// before the first call of instance(). A maker set later takes effect only when a new main window
// is built.
MeetingPanelMakers& meetingPanelMakers() {
    static auto* m = new MeetingPanelMakers;
    return *m;
}

// ---- the shared instance ----

std::shared_ptr<QVWndMainFrameCtrl> QVWndMainFrameCtrl::instance() {
    QV_ASSERT_MAIN_THREAD();
    // The pointer is still null while the constructor runs, so code called from there must not use
    // instance(): it would start building a second controller.
    if (!shared()) {
        shared().reset(new QVWndMainFrameCtrl);
        // This has to follow the reset: weak_from_this() yields an empty pointer until a
        // shared_ptr owns the object, so the tool bar items would get no delegate if the
        // constructor did this.
        shared()->installEventFilter();
    }
    return shared();
}

// Lets callers ask about the window without creating it, which instance() would do.
bool QVWndMainFrameCtrl::exists() {
    return shared() != nullptr;
}

// Closes the window and gives up the shared reference. Because the pointer is moved out, exists()
// is false as soon as this returns, and a following instance() builds a fresh controller even
// though the old one may not have been destroyed yet.
void QVWndMainFrameCtrl::destroyMainFrame() {
    QV_ASSERT_MAIN_THREAD();
    if (!shared()) return;
    shared()->close();
    // Widgets of the window may be on the stack (a menu item, a button).
    auto gone = std::move(shared());
    // The empty task exists for its capture: it keeps a reference until the run loop has handled
    // it, so the callers still on the stack finish before the controller can die.
    platform::runloop::post([gone] {});
}

// The hooks look the controller up each time they are called instead of capturing it, so they
// remain valid after the window has been destroyed and made again.
void QVWndMainFrameCtrl::installHooks() {
    auto& hooks = app::login::meetingWindowHooks();
    hooks.enterMeetingRoom = [] {
        auto w = instance();
        // The adaptor must exist before the room is started through it, and the window is shown in
        // between, so that it is already up when the room starts.
        w->initAction();
        w->showQVWindow();
        if (w->meetingRoomActionAdaptor_) w->meetingRoomActionAdaptor_->startMeetingRoom();
    };
    hooks.quitMeetingRoom = [] {
        // Without this check instance() would build a whole window merely to quit it.
        if (!exists()) return;
        instance()->quitMeetingRoom();
        destroyMainFrame();
    };
    // Removes the window without going through quitMeetingRoom, so no exit request is sent from
    // here.
    hooks.dropMeetingWindow = [] {
        if (exists()) destroyMainFrame();
    };
    hooks.window = []() -> QWidget* { return exists() ? instance()->window() : nullptr; };
    hooks.languageChanged = [] {
        if (exists()) instance()->languageChanged();
    };
}

// awakeFromNib finds or makes the places and fills them with panels; windowDidLoad then adds the
// tool bar items, button actions and menu bar, for which the tool bar must already exist.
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
    // The items get a weak reference, so the tool bar does not keep the controller alive. They
    // come from windowDidLoad, which has run by the time instance() calls this.
    std::weak_ptr<app::uiwidget::QVWidgetToolBarItemDelegate> me = weak_from_this();
    for (auto* item : {toolbarItem_Speak, toolbarItem_Main, toolbarItem_Chat, toolbarItem_WndLayout})
        if (item) item->setToolBarItemDelegate(me);
}

// ---- loading ----

void QVWndMainFrameCtrl::awakeFromNib() {
    // Each step uses the one before it. The places must exist before they are laid out, the panels
    // are created inside view_MeetingArea, and the centre layouts are sized before placePanels
    // reads the bounds of their columns.
    findOutlets();
    isWorkingToFullScreen = isMaxSizeOnFullScreen = isListener = isEnableWndLayout = false;
    tempQueueWndState.clear();
    wndState_ = std::make_shared<RoomWndStateObj>();
    layoutWindow();
    makePanels();
    toolBar_Main->setBackgroundColor(QColor(kToolBarColour));
    placeCentreLayouts();
    placePanels();
}

// Looks widgets up by their names in the interface file. Any of the labels, buttons and sheets may
// come back null, which is why later code tests them before use. The four places handled at the
// end are always filled in, because the rest of the class uses them without a test.
void QVWndMainFrameCtrl::findOutlets() {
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
    // view_MainFrameArea is settled first because it is the parent of this place and the next one.
    if (!view_MeetingArea) view_MeetingArea = new QWidget(view_MainFrameArea);
    if (!view_StatusBar) view_StatusBar = new QWidget(view_MainFrameArea);
    if (!toolBar_Main) toolBar_Main = new app::uiwidget::QVWidgetToolBar(window());
}

// Collects the current panel views for the centre layouts. A panel that does not exist yet is
// reported as null, and the video title height then falls back to 0.
QVCentreChildren QVWndMainFrameCtrl::centreChildren() {
    QVCentreChildren c;
    c.meetingUser = viewCtrl_MeetingUser ? viewCtrl_MeetingUser->view() : nullptr;
    c.chat = viewCtrl_Chat ? viewCtrl_Chat->view() : nullptr;
    c.dataArea = viewCtrl_MeetingDataArea ? viewCtrl_MeetingDataArea->view() : nullptr;
    c.videoArea = viewCtrl_VideoArea ? viewCtrl_VideoArea->view() : nullptr;
    c.videoWidgetArea = viewCtrl_VideoArea ? viewCtrl_VideoArea->view_VideoWidgetArea : nullptr;
    c.videoTitleHeight = viewCtrl_VideoArea ? viewCtrl_VideoArea->titleHeight : 0;
    c.productType = productType_;
    // Resizing the video panel from a layout goes past its controller, so the layout gets this
    // callback to tell it.
    c.videoAreaDidResize = [this] {
        if (viewCtrl_VideoArea) viewCtrl_VideoArea->viewDidResize();
    };
    return c;
}

void QVWndMainFrameCtrl::makePanels() {
    auto& makers = meetingPanelMakers();
    // The layouts are built before the panels they arrange, so they receive a function and not a
    // finished list. Each call reads the members afresh and sees the panels made since, as well as
    // the current productType_.
    auto children = [this] { return centreChildren(); };
    viewCtrl_LayoutForLR = std::make_shared<QVViewMeetingLayoutForLRCtrl>(children, view_MeetingArea);
    viewCtrl_LayoutForLCR = std::make_shared<QVViewMeetingLayoutForLCRCtrl>(children, view_MeetingArea);
    // A missing maker and a maker that returns null are treated alike: a placeholder takes the
    // place. After this method the panel and settings-window controllers are therefore never null,
    // and languageChanged and destroy rely on that by calling them unchecked.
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
    // The video area has no maker and no placeholder; it is always the real controller, tied to
    // this window.
    viewCtrl_VideoArea = std::make_shared<QVViewVideoAreaCtrl>(this, view_MeetingArea);
    viewCtrl_StatusBar = makers.statusBar ? makers.statusBar(view_StatusBar) : nullptr;
    if (!viewCtrl_StatusBar)
        viewCtrl_StatusBar =
            std::make_shared<EmptyPlace<QVStatusBarPlace>>(view_StatusBar, "view_StatusBarPlace");
    wndCtrl_LayoutSet = makers.layoutSet ? makers.layoutSet() : nullptr;
    if (!wndCtrl_LayoutSet) wndCtrl_LayoutSet = std::make_shared<QVWindowPlace>();
    wndCtrl_SystemSet = makers.systemSet ? makers.systemSet() : nullptr;
    if (!wndCtrl_SystemSet) wndCtrl_SystemSet = std::make_shared<QVWindowPlace>();
}

// Both layouts fill the whole meeting area and follow its size, but only one is to be visible at a
// time. The LCR layout starts visible, matching placePanels, which puts the panels into its
// columns.
void QVWndMainFrameCtrl::placeCentreLayouts() {
    QWidget* lcr = viewCtrl_LayoutForLCR->view();
    QWidget* lr = viewCtrl_LayoutForLR->view();
    for (QWidget* c : {lcr, lr}) {
        if (!c) continue;
        c->setParent(view_MeetingArea);
        platform::ui::setFrame(c, bounds(view_MeetingArea));
        platform::ui::setAutoresizingMask(c, platform::ui::kViewAllSizable);
        // Qt hides a widget when it is given a new parent, so it has to be shown explicitly
        // afterwards.
        c->show();
    }
    if (lr) lr->hide();
}

// Moves the panels into the columns of the LCR layout. A column or view that is null is skipped.
void QVWndMainFrameCtrl::placePanels() {
    auto panel = [](QWidget* v) {
        if (!v) return;
        v->setAutoFillBackground(true);
        QPalette p = v->palette();
        p.setColor(QPalette::Window, QColor(kPanelColour));
        v->setPalette(p);
    };
    if (viewCtrl_LayoutForLCR->view_Left) {
        // Chat and users share the left column. The user list starts where the chat ends: with a
        // chat view 200 high its y is 200, and without a chat view it is 0. Both keep their own
        // width and height.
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

// Frames count y from the bottom of the window. In a 1100 by 720 window with no menu bar, the tool
// bar stands at y 662 with height 58, the main area takes the 662 below it, the status bar takes
// the lowest 32 and the meeting area gets the remaining 630.
void QVWndMainFrameCtrl::layoutWindow() {
    // Tool bar along the top, the status bar along the bottom, the meeting
    // area between them; all follow the window's size.
    QWidget* w = window();
    // Only the width is tested. A window narrower than 400 gets a full default size; any other
    // size is kept.
    if (w->width() < 400) w->resize(1100, 720);
    const double W = w->width();
    // The desktop has no menu bar of its own: the menus stand above the
    // tool bar.
    const double menuHeight = menuBar && !menuBar->isHidden() ? menuBar->sizeHint().height() : 0;
    // A visible menu bar takes its height off the top before anything else is placed. With a bar
    // 24 high in a 720 window, H is 696, the menus start at y 696 and the tool bar moves down to
    // 638.
    const double H = w->height() - menuHeight;
    if (menuHeight > 0) {
        platform::ui::setFrame(menuBar, {0, H, W, menuHeight});
        platform::ui::setAutoresizingMask(menuBar,
                                          platform::ui::kViewWidthSizable | platform::ui::kViewMinYMargin);
    }
    toolBar_Main->setFrame({0, H - 58, W, 58});
    // The free margin is the one below, so when the window grows taller the bar keeps its 58 and
    // stays attached to the top edge.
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

// Image names are put together from the family and the state: "chat" gives
// img-toolbar-chat-normal, -hot, -press and -disable. A new family needs images under all four
// names.
void QVWndMainFrameCtrl::setItemImages(QVWidgetToolBarItem* item, const std::string& family) {
    if (!item) return;
    const std::string base = "img-toolbar-" + family + "-";
    item->setItemImages(platform::ui::imageNamed(base + "normal"), platform::ui::imageNamed(base + "hot"),
                        platform::ui::imageNamed(base + "press"), platform::ui::imageNamed(base + "disable"));
}

// Runs once from the constructor, after the outlets are known. Items are added in the order they
// stand in the bar, with a flexible space on each side of the chat item.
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
    // The chat item starts hidden because its click handler does something only in full screen.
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
    // The message sheet's button takes each sheet's own action, ending the
    // sheet when it has none.
    if (btn_SheetOK)
        QObject::connect(btn_SheetOK, &QPushButton::clicked, window(), [this] {
            // The action is copied before it runs because it may call sheetMsg, which assigns
            // sheetMsgAction_; without the copy the function would be replaced while executing. An
            // action that is set must end the sheet itself.
            auto action = sheetMsgAction_;
            if (action)
                action();
            else
                endSheetMsg();
        });
    if (btn_AlertOK)
        QObject::connect(btn_AlertOK, &QPushButton::clicked, window(), [this] {
            // Copied for the same reason: the action may raise another alert or clear the member.
            auto action = alertMsgAction_;
            if (action) action();
        });
    menuBar = new QMenuBar(window());
    menuBar->setObjectName("menuBar");
    // Stays hidden until onAfterShowWindow, so the layout made before that reserves no height for
    // it.
    menuBar->hide();
    enableMainMenu();
}

// Connects the application's shared menus to this window. The menu controller may be absent, and
// then nothing is wired.
void QVWndMainFrameCtrl::enableMainMenu() {
    auto* menu = app::QVMainMenuController::instance();
    if (!menu) return;
    menu->attachTo(menuBar);
    menu->setEnabledMeetingMenu(true);
    menu->setEnabledLayoutMenu(true);
    auto rewire = [this](QAction* a, std::function<void()> f) {
        if (!a) return;
        // The menu actions are shared and can still carry another handler, so all receivers of
        // triggered are dropped first; otherwise one click would run several handlers. With
        // window() as context, Qt removes the new connection when that widget is destroyed.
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
    // Lets quitMeetingRoom work again for the new stay in the room; it returns at once while left_
    // is true.
    left_ = false;
    // An adaptor from an earlier room is reset before it is replaced. The new one gets a weak
    // reference, so the adaptor, which this class owns, does not form a cycle with it.
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->resetMeetingRoom();
    meetingRoomActionAdaptor_ = std::make_shared<MeetingRoomStateAdaptor>(weak_from_this());
}

// Returns false when there is no user manager or it does not find the local user. Callers that
// ignore the result go on with the object as they created it.
bool QVWndMainFrameCtrl::localUser(const RoomUserInfoObjPtr& into) const {
    auto mgr = container()->userMgr;
    return mgr && mgr->getLocalUser(into);
}

uint64_t QVWndMainFrameCtrl::localUserID() const {
    auto mgr = container()->userMgr;
    return mgr ? mgr->getLocalUserID() : 0;
}

// Returns a reference, so the test for a camera can be replaced. The default treats a missing
// capture backend, a failed listing and an empty list alike as no camera; an empty function makes
// onAfterShowWindow skip the test.
std::function<bool()>& QVWndMainFrameCtrl::cameraProbe() {
    static auto* probe = new std::function<bool()>([] {
        std::vector<platform::capture::CameraInfo> cameras;
        auto backend = platform::capture::CurrentBackend();
        return backend && backend->ListCameras(cameras) && !cameras.empty();
    });
    return *probe;
}

// Matches the shown window to the local user and the client configuration: it settles the video
// channel, brings up the menus and chooses the first layout. The enter notice goes to the user
// list after the channel is removed, so the list receives the corrected user.
void QVWndMainFrameCtrl::onAfterShowWindow() {
    auto me = std::make_shared<RoomUserInfoObj>();
    localUser(me);
    // Without a camera the local user has no first video channel to offer.
    if (cameraProbe() && !cameraProbe()() && me->vclMgr && container()->userMgr) {
        // The removal is made on the local object and then handed to the user manager with
        // modifyUser, so that other readers of the user see it too.
        me->vclMgr->rmvChannel(0);
        container()->userMgr->modifyUser(localUserID(), me);
    }
    if (auto* menu = app::QVMainMenuController::instance()) {
        menu->attachTo(menuBar);
        // The bar is shown before the layout runs, because layoutWindow gives a hidden menu bar no
        // height.
        menuBar->show();
        layoutWindow();
    }
    viewCtrl_MeetingUser->OnUserEnter(me);
    auto client = std::make_shared<ClientConfigObj>();
    if (container()->config && container()->config->ReadClientConfig(client)) {
        auto s = MainframeWndState();
        // With video on, standard and video modes give product type 0 and a free choice of layout;
        // an active data area then gives relay 0, an inactive one 4. Any other mode gives type 1
        // with picture-in-picture. With video off, the type is 2 and the layout is a fixed
        // standard one with a column split. productType_ is set before the state is applied
        // because centreChildren passes it to the layouts.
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
        // Listeners may not choose a layout, and neither may anyone when the mode above left
        // isEnableWndLayout false. Both the tool bar item and the layout menu follow this one
        // condition, so a change to it has to reach both.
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
    // An unknown or empty room name leaves the bare product title, without a trailing dash.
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
    // The speak and main items get their texts here and not below, because these depend on the
    // local user's current rights and states as well as on the language.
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

// Leaves the room once. The flag is set before the teardown, so a nested or later call, for
// instance from the quit hook after the user has confirmed, returns at once. It does not end the
// application.
void QVWndMainFrameCtrl::quitMeetingRoom() {
    if (left_) return;
    left_ = true;
    destroy();
    if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->exitMeetingRoom();
}

// Goes further than quitMeetingRoom: the data container is released and then the whole application
// ends.
void QVWndMainFrameCtrl::terminateMeetingRoom() {
    container()->releaseDataContainer();
    platform::ui::Application::terminate(0);
}

// Empties the panels and closes every secondary window, sheet and alert before the main window
// itself, since they stand on it. The controller stays alive; destroyMainFrame is what lets go of
// it.
void QVWndMainFrameCtrl::destroy() {
    viewCtrl_MeetingUser->destroy();
    viewCtrl_Chat->destroy();
    viewCtrl_VideoArea->destroy();
    viewCtrl_StatusBar->destroy();
    isWorkingToFullScreen = false;
    // Window states queued during a full-screen transition belong to the room being left and are
    // discarded, so they cannot be applied afterwards.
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

// Refuses the close and asks the user instead. The window goes away only through onQuitOk, after
// the question has been confirmed.
bool QVWndMainFrameCtrl::windowShouldClose() {
    onQuit();
    return false;
}

// Only y is changed, to the lower edge of the tool bar, which makes the sheet hang from there. In
// a 720 high window without menus that is 662.
app::uiwidget::Rect QVWndMainFrameCtrl::willPositionSheet(const app::uiwidget::Rect& proposed) const {
    app::uiwidget::Rect r = proposed;
    r.y = frame(toolBar_Main).y;
    return r;
}

void QVWndMainFrameCtrl::beginWindowSheet(QWidget* sheet) {
    // A sheet that already has a parent is on show, and beginning it again is ignored. The
    // completion handler below is empty because the sheets' buttons carry the results.
    if (!sheet || platform::ui::sheetParent(sheet)) return;
    beginSheet(sheet, [](int) {});
}

// Does nothing for a null sheet or one that is not up, so callers such as destroy may end sheets
// without knowing which are open.
void QVWndMainFrameCtrl::endWindowSheet(QWidget* sheet) {
    if (sheet && platform::ui::sheetParent(sheet)) platform::ui::endSheet(sheet);
}

// ---- rights and requests ----

void QVWndMainFrameCtrl::updateUserRightData() {
    auto me = std::make_shared<RoomUserInfoObj>();
    localUser(me);
    viewCtrl_StatusBar->OnUserUpdateInfo(me);
    // A user without an audio channel is given state 0, so the rules need no case of their own for
    // it.
    const uint8_t audio = me->audioChannel ? me->audioChannel->bState : 0;
    const auto r = rules::toolbarRights(me->bUserRight, audio, me->bDataState);
    if (r.changeImages) {
        setItemImages(toolbarItem_Speak, r.speakFamily);
        setItemImages(toolbarItem_Main, r.mainFamily);
    }
    // This only disables. When the rules allow the items, their enabled state is left as it was.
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
        // Outside full screen a click on the chat item has no effect. Inside it, the unread count
        // goes back to 0 on either click, whether the pop-up opens or closes.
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

// Works as a toggle: from kNone it asks for the data right, and from any other state, whether
// still asking or already granted, it goes back to kNone. Nothing is shown as changed here; only
// the request is made.
void QVWndMainFrameCtrl::onApplyMain() {
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!localUser(me) || !meetingRoomActionAdaptor_) return;
    meetingRoomActionAdaptor_->UserDataState(
        me->dwUserID, me->bDataState == DataState::kNone ? DataState::kAsking : DataState::kNone);
}

// The same toggle for speech, starting from kOff. It needs the local user's audio channel, because
// the request names the channel's ID as well as the user's.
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
    // A chair gives the right up at once, with 0 and no password. Anyone else must first get
    // through the password sheet, which ends in onChairPsdOk.
    if (me->bUserRight == UserRight::kChair) {
        if (meetingRoomActionAdaptor_) meetingRoomActionAdaptor_->ReqChairRight(0, "");
        return;
    }
    // The field and the error text are cleared before the sheet opens, so nothing of an earlier
    // attempt is seen.
    if (edit_Psd) edit_Psd->clear();
    if (lab_PsdErrorMsg) lab_PsdErrorMsg->hide();
    beginWindowSheet(wnd_ChairPsd);
}

// An empty or overlong password shows its message and returns with the sheet still open and the
// text still in the field, so the user can correct it. Only an accepted length leads to the
// request.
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
    // The field is wiped as soon as the sheet is gone; the request below uses pwd, which was
    // copied out beforehand.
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

// The sheet is ended before the window it hangs from is closed, and the room is left before the
// data container is released, since leaving still works through the room's adaptor.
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
    // An open message is ended first, because beginWindowSheet ignores a sheet that is already up.
    // An empty button text falls back to the standard one, and an empty action makes the button
    // simply end the sheet.
    endSheetMsg();
    if (Lab_SheetMsg) Lab_SheetMsg->setText(q(msg));
    if (btn_SheetOK) btn_SheetOK->setText(q(btnString.empty() ? text("mainframeWnd_btn_IKnow") : btnString));
    sheetMsgAction_ = std::move(action);
    beginWindowSheet(wnd_SheetMsg);
}

void QVWndMainFrameCtrl::endSheetMsg() {
    endWindowSheet(wnd_SheetMsg);
}

// Shows a message in a modal window of its own, and not as a sheet. It returns before the message
// appears. The action is required: without one the posted task gives up and no window is shown. If
// two alerts come in quick succession, text and action are those of the second.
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
        // The alive test has to come first: when the controller is gone, reading any member would
        // touch freed memory, and the short circuit prevents it. The visible test keeps a second
        // posted task from starting another modal loop on the same window, and a cleared action
        // cancels an alert that was still waiting.
        if (alive.expired() || !wnd_AlertMsg || wnd_AlertMsg->isVisible() || !alertMsgAction_) return;
        // The message stands over the meeting window.
        if (QWidget* w = window(); w && w->isVisible())
            wnd_AlertMsg->move(w->frameGeometry().center() -
                               QPoint(wnd_AlertMsg->width() / 2, wnd_AlertMsg->height() / 2));
        // Stays in this call until the modal loop is stopped, for example by endAlertMsg. The
        // window was centred just before: over a centre of (800, 500), an alert of 400 by 200 has
        // its corner at (600, 400).
        platform::ui::runModalForWindow(wnd_AlertMsg);
    });
}

// The loop is stopped only when the alert is the current modal window; otherwise this would end
// some other dialog's loop.
void QVWndMainFrameCtrl::endAlertMsg() {
    if (wnd_AlertMsg && wnd_AlertMsg->isVisible() && platform::ui::modalWindow() == wnd_AlertMsg)
        platform::ui::stopModalWithCode(0);
}

void QVWndMainFrameCtrl::kickedFunction() {
    // Clearing the action first means that an alert already posted finds nothing to do and does
    // not open while the application is ending.
    alertMsgAction_ = nullptr;
    // Stops whichever modal loop is running, without the check in endAlertMsg, because the
    // application ends in any case.
    platform::ui::stopModalWithCode(0);
    // Loggers and transfers are flushed before the application ends.
    container()->releaseDataContainer();
    platform::ui::Application::terminate(0);
}

}  // namespace mainframe
