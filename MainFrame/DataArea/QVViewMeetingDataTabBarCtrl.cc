/*
 * Builds the tab buttons and the strip that carries them, and stands between the button-array bar
 * and the data area. Changes and closings reported by the bar arrive in the onTabItem methods,
 * which refresh the arrows and pass the news on through delegate_Tabbar. The close right is shared
 * through bDataState: OnUserDataState sets it and then runs operation 1 over the buttons, and each
 * button reads it back through its weak tabBarCtrl. Full screen takes another path, as a changed
 * copy of the room's window state handed to the main frame host. Arrow clicks and bar reports are
 * wired up only in viewDidLoad.
 */
#include "MainFrame/DataArea/QVViewMeetingDataTabBarCtrl.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "MainFrame/DataArea/DataAreaTabParts.h"
#include "MainFrame/DataArea/OnResize.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

using app::uiwidget::QVImageStateButton;
using app::uiwidget::QVWidgetButtonArrayItem;

namespace {

// The tab buttons' four images, loaded once and shared.
struct TabImages {
    QPixmap closedNormal, closedDisable, backgroundNormal, backgroundChanged;
};
const TabImages& tabImages() {
    // The local static is filled on the first call, when a button is being built, and not at
    // program start, because a QPixmap needs the GUI application to exist. The initialisers follow
    // the order of the fields in TabImages, so the two must be reordered together.
    static const TabImages images{platform::ui::imageNamed("img-meetingdata-tabbaritem-closed-normal"),
                                  platform::ui::imageNamed("img-meetingdata-tabbaritem-closed-disable"),
                                  platform::ui::imageNamed("img-meetingdata-tabbaritem-background-normal"),
                                  platform::ui::imageNamed("img-meetingdata-tabbaritem-background-changed")};
    return images;
}

// Sets one image for the disabled look and a single state image for the other, so that callers
// afterwards switch looks with setEnabled alone.
void setUpStateButton(QVImageStateButton* b, const std::string& disabled, const std::string& state) {
    b->setStateButtonType(1);
    b->setDisableImage(platform::ui::imageNamed(disabled));
    b->addStateImage(platform::ui::imageNamed(state));
}

}  // namespace

// ---- the tab button ----

QVTabBarItemButton::QVTabBarItemButton(const std::string& t, double W, double H) : title(t) {
    const TabImages& images = tabImages();
    resize(int(W), int(H));
    // Made before the title and the close button: sibling widgets stack in order of creation, so a
    // background made later would cover both.
    imgView_Background = new QLabel(this);
    imgView_Background->setScaledContents(true);
    imgView_Background->setPixmap(images.backgroundNormal);
    platform::ui::setFrame(imgView_Background, {0, 0, W, H});

    // The title gets what the paddings, the gap and the close button leave over. For a width of
    // 140 that is 140 - 10 - 5 - 16 - 5 = 104, and the close button then starts at 10 + 104 + 5 =
    // 119 and ends at 135, 5 short of the edge.
    const double labelWidth =
        W - double(int_PaddingLeft) - double(int_Space) - size_ImgBtn - double(int_PaddingRight);
    const double labelHeight = double(int_TitleFontHeight + 4);
    // The cast drops the fraction, which keeps the label on a whole pixel. A height of 32 gives
    // (32 - 16) / 2 = 8, and a height of 33 gives 8 as well.
    const double labelY = double(int64_t((H - labelHeight) * 0.5));
    lab_Title = new QLabel(this);
    QFont font = lab_Title->font();
    // Set in pixels, not points, because the label's height is derived from the same number. The
    // elision below measures with this very font, so the cut agrees with what is drawn.
    font.setPixelSize(int(int_TitleFontHeight));
    lab_Title->setFont(font);
    lab_Title->setAlignment(Qt::AlignCenter);
    lab_Title->setStyleSheet("color: black; background: transparent;");
    platform::ui::setFrame(lab_Title, {double(int_PaddingLeft), labelY, labelWidth, labelHeight});
    // Cut at the tail with an ellipsis; the whole title is the tool tip.
    const QString full = QString::fromStdString(t);
    lab_Title->setText(QFontMetrics(font).elidedText(full, Qt::ElideRight, int(labelWidth)));

    imgBtn_Closed = new QVImageStateButton(this);
    setUpStateButton(imgBtn_Closed, "img-meetingdata-tabbaritem-closed-disable",
                     "img-meetingdata-tabbaritem-closed-normal");
    (void)images.closedNormal;
    platform::ui::setFrame(imgBtn_Closed,
                           {double(int_PaddingLeft) + labelWidth + double(int_Space),
                            double(int64_t((H - size_ImgBtn) * 0.5)), size_ImgBtn, size_ImgBtn});
    // A button starts without the right to close; customOperate(1) grants it once the bar is
    // known.
    imgBtn_Closed->setEnabled(false);
    // A close button that cannot close is not shown at all.
    imgBtn_Closed->hide();
    QObject::connect(imgBtn_Closed, &QAbstractButton::clicked, this, [this] { onClosedAction(); });
}

// Tests the item's own enable() as well as the close right, so a click does nothing after
// customOperate has withdrawn that right.
void QVTabBarItemButton::onClosedAction() {
    if (!enable() || !enableClosed) return;
    if (auto* d = delegate_Item()) d->onItemClosed(this);
    hide();
}

// Selects on the press, without waiting for the release. The base class gets the event afterwards
// in either case, also when the button is disabled or another mouse button was used.
void QVTabBarItemButton::mousePressEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) && enable())
        if (auto* d = delegate_Item()) d->onItemClicked(this);
    QVWidgetButtonArrayItem::mousePressEvent(e);
}

void QVTabBarItemButton::onNormalState() {
    imgView_Background->setPixmap(tabImages().backgroundNormal);
}

void QVTabBarItemButton::onChangedState() {
    imgView_Background->setPixmap(tabImages().backgroundChanged);
}

// Operation 1 means "read the close right again"; other numbers are ignored. A button whose bar is
// gone, or was never set, counts as having no right and hides its close button.
void QVTabBarItemButton::customOperate(uint64_t operation) {
    if (operation != 1) return;
    auto bar = tabBarCtrl.lock();
    enableClosed = bar && bar->bDataState;
    imgBtn_Closed->setEnabled(enableClosed);
    imgBtn_Closed->setVisible(enableClosed);
}

// ---- the tab bar ----

std::shared_ptr<QVViewMeetingDataTabBarCtrl> QVViewMeetingDataTabBarCtrl::create(QWidget* parent) {
    return makeLoadedView<QVViewMeetingDataTabBarCtrl>(parent, "QVViewMeetingDataTabBar");
}

QVViewMeetingDataTabBarCtrl::QVViewMeetingDataTabBarCtrl(QWidget* view) : QVViewController(view) {
    view->resize(600, 32);
    imgView_Background = new QLabel(view);
    imgView_Background->setStyleSheet("background: rgb(214, 222, 232);");
    imgView_Background->setGeometry(0, 0, 600, 32);
    // The background lies outside the row layout, so it has to be stretched by hand on each
    // resize. The call is spelled this->view() because the constructor's parameter hides the
    // method of that name and is not captured.
    onResize(view, [this] { imgView_Background->setGeometry(this->view()->rect()); });
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    auto arrow = [view] {
        auto* b = new QVImageStateButton(view);
        b->setFixedSize(20, 20);
        return b;
    };
    imgBtn_GoLeft = arrow();
    buttonArrayBar = new app::uiwidget::QVWidgetButtonArrayBar(view);
    buttonArrayBar->setMinimumHeight(32);
    imgBtn_GoRight = arrow();
    imgBtn_FullScreen = arrow();
    imgBtn_ExitFullScreen = arrow();
    row->addWidget(imgBtn_GoLeft);
    // The stretch of 1 gives the tabs all spare width, while the four buttons keep their fixed 20
    // by 20.
    row->addWidget(buttonArrayBar, 1);
    row->addWidget(imgBtn_GoRight);
    row->addWidget(imgBtn_FullScreen);
    row->addWidget(imgBtn_ExitFullScreen);
    buttonArrayBar->reloadLayout(0, 0, 0, 0, 2);
}

void QVViewMeetingDataTabBarCtrl::viewDidLoad() {
    // Done here and not in the constructor, where no shared_ptr owns the object yet and
    // weak_from_this() would be empty.
    buttonArrayBar->setDelegate_TabBar(weak_from_this());
    setUpStateButton(imgBtn_GoLeft, "img-meetingdata-tabbarbtn-goleft-disable",
                     "img-meetingdata-tabbarbtn-goleft-normal");
    setUpStateButton(imgBtn_GoRight, "img-meetingdata-tabbarbtn-goright-disable",
                     "img-meetingdata-tabbarbtn-goright-normal");
    setUpStateButton(imgBtn_FullScreen, "img-meetingdata-tabbarbtn-fullscreen-disable",
                     "img-meetingdata-tabbarbtn-fullscreen-normal");
    setUpStateButton(imgBtn_ExitFullScreen, "img-meetingdata-tabbarbtn-exitfullscreen-disable",
                     "img-meetingdata-tabbarbtn-exitfullscreen-normal");
    // The view is the context object of these connections, so Qt drops them when the view is
    // destroyed.
    QObject::connect(imgBtn_GoLeft, &QAbstractButton::clicked, view(), [this] { onGoLeft(); });
    QObject::connect(imgBtn_GoRight, &QAbstractButton::clicked, view(), [this] { onGoRight(); });
    QObject::connect(imgBtn_FullScreen, &QAbstractButton::clicked, view(), [this] { onEnterFullScreen(); });
    QObject::connect(imgBtn_ExitFullScreen, &QAbstractButton::clicked, view(),
                     [this] { onExitFullScreen(); });
    // Start state: just one of the full-screen pair is visible, and both arrows are off until
    // there is a neighbour to move to.
    imgBtn_ExitFullScreen->hide();
    imgBtn_GoLeft->setEnabled(false);
    imgBtn_GoRight->setEnabled(false);
    imgBtn_FullScreen->setEnabled(true);
    imgBtn_ExitFullScreen->setEnabled(true);
}

// Common path of both public add methods. Returns the new item's id, or 0 when the title is empty
// or the bar refuses the button; callers must take 0 as "no tab". User data is set only on
// request, so a tab added without it differs from one added with the value 0.
uint64_t QVViewMeetingDataTabBarCtrl::add(const std::string& title, bool withUserData, uint64_t userData) {
    if (title.empty()) return 0;
    auto* b = new QVTabBarItemButton(title, QVTabBarItemButton::kWidth, QVTabBarItemButton::kHeight);
    b->lab_Title->setToolTip(QString::fromStdString(title));
    // Must come before customOperate(1) below, which reads the close right through this pointer.
    b->tabBarCtrl = weak_from_this();
    if (withUserData) b->setUserData(int64_t(userData));
    // The button has no parent until the bar accepts it, so a refused one must be deleted here or
    // it would leak.
    if (!buttonArrayBar->addButtonItem(b)) {
        delete b;
        return 0;
    }
    // A tab added while the local user holds the main right can be closed
    // at once, not only after the next data-state change.
    b->customOperate(1);
    return uint64_t(b->itemID());
}

uint64_t QVViewMeetingDataTabBarCtrl::addBUttonItem(const std::string& title) {
    return add(title, false, 0);
}

uint64_t QVViewMeetingDataTabBarCtrl::addBUttonItemEx(const std::string& title, uint64_t userData) {
    return add(title, true, userData);
}

// After a removal the arrows follow the neighbours left, so that none
// stays lit with nothing beside the selection.
void QVViewMeetingDataTabBarCtrl::removeButtonItem(uint64_t itemID) {
    buttonArrayBar->removeButtonItemByID(int64_t(itemID));
    setArrowsByNeighbours();
}

void QVViewMeetingDataTabBarCtrl::removeButtonItemUserData(uint64_t userData) {
    buttonArrayBar->removeButtonItemByUserData(int64_t(userData));
    setArrowsByNeighbours();
}

void QVViewMeetingDataTabBarCtrl::selectItem(uint64_t itemID) {
    buttonArrayBar->changeButtonItemByID(int64_t(itemID));
}

void QVViewMeetingDataTabBarCtrl::selectItemByUserData(uint64_t userData) {
    buttonArrayBar->changeButtonItemByUserData(userData);
}

int64_t QVViewMeetingDataTabBarCtrl::getSelectedItemID() const {
    auto* s = buttonArrayBar->getSelectItem();
    return s ? s->itemID() : -1;
}

// Leaves an existing selection alone. With none it picks the last tab, and with an empty bar it
// does nothing.
void QVViewMeetingDataTabBarCtrl::autoChangeItem() {
    if (buttonArrayBar->getSelectItem()) return;
    if (auto* last = buttonArrayBar->getLastItem()) buttonArrayBar->changeButtonItemByID(last->itemID());
}

// Searches the items one by one. Returns null for an unknown id, and also for an item that is not
// a QVTabBarItemButton.
QVTabBarItemButton* QVViewMeetingDataTabBarCtrl::button(uint64_t itemID) const {
    for (auto* item : buttonArrayBar->array_Items())
        if (uint64_t(item->itemID()) == itemID) return dynamic_cast<QVTabBarItemButton*>(item);
    return nullptr;
}

// The user id is ignored, so the caller must pass on the local user's state only. Gaining the main
// right lights just the arrows that have a neighbour and makes sure a tab is selected; any other
// state turns both arrows off.
void QVViewMeetingDataTabBarCtrl::OnUserDataState(uint64_t, uint8_t state) {
    if (state != DataState::kMain) {
        imgBtn_GoLeft->setEnabled(false);
        imgBtn_GoRight->setEnabled(false);
        bDataState = false;
    } else {
        if (buttonArrayBar->canChangeLeft()) imgBtn_GoLeft->setEnabled(true);
        if (buttonArrayBar->canChangeRight()) imgBtn_GoRight->setEnabled(true);
        autoChangeItem();
        bDataState = true;
    }
    // Has to follow the assignment of bDataState, since each button reads that flag when it
    // handles operation 1.
    buttonArrayBar->loopOperateItems(1);
}

// A successful step left proves there is a tab on the right, so that arrow is lit without asking
// the bar. With tabs A, B, C and B selected, the step lands on A: right goes on, and left goes off
// because nothing lies before A.
void QVViewMeetingDataTabBarCtrl::onGoLeft() {
    const bool moved = buttonArrayBar->changeLeftItem();
    if (moved) imgBtn_GoRight->setEnabled(true);
    if (!moved || !buttonArrayBar->canChangeLeft()) imgBtn_GoLeft->setEnabled(false);
}

void QVViewMeetingDataTabBarCtrl::onGoRight() {
    const bool moved = buttonArrayBar->changeRightItem();
    if (moved) imgBtn_GoLeft->setEnabled(true);
    if (!moved || !buttonArrayBar->canChangeRight()) imgBtn_GoRight->setEnabled(false);
}

// Posts a copy of the current window state with only bFull changed, so the other fields keep their
// values. Without a host, or when some full-screen mode is already on, neither the state nor the
// buttons change.
void QVViewMeetingDataTabBarCtrl::onEnterFullScreen() {
    auto* host = QVMainFrameHost::instance();
    if (!host) return;
    auto s = std::make_shared<RoomWndStateObj>();
    if (auto cur = host->MainframeWndState()) cur->copyTo(s);
    if (s->bFull != FullScreen::kNone) return;
    s->bFull = FullScreen::kData;
    host->meetingRoomWndStateChanged(s);
    imgBtn_FullScreen->hide();
    imgBtn_ExitFullScreen->show();
}

// Leaves whichever full-screen mode is on, not only the one entered from this strip.
void QVViewMeetingDataTabBarCtrl::onExitFullScreen() {
    auto* host = QVMainFrameHost::instance();
    if (!host) return;
    auto s = std::make_shared<RoomWndStateObj>();
    if (auto cur = host->MainframeWndState()) cur->copyTo(s);
    if (s->bFull == FullScreen::kNone) return;
    s->bFull = FullScreen::kNone;
    host->meetingRoomWndStateChanged(s);
    imgBtn_ExitFullScreen->hide();
    imgBtn_FullScreen->show();
}

void QVViewMeetingDataTabBarCtrl::setArrowsByNeighbours() {
    imgBtn_GoLeft->setEnabled(buttonArrayBar->canChangeLeft() != nullptr);
    imgBtn_GoRight->setEnabled(buttonArrayBar->canChangeRight() != nullptr);
}

bool QVViewMeetingDataTabBarCtrl::onTabItemWillChanged(QVWidgetButtonArrayItem*) {
    return true;
}

// The tab left is told first and the tab entered second, so the data area can put away the old
// view before it shows the new one. Moving from 3 to 5 sends (3, false) and then (5, true);
// selecting 5 again sends only (5, true). The arrows are refreshed even when no data area is
// attached.
void QVViewMeetingDataTabBarCtrl::onTabItemDidChanged(int64_t newID, int64_t previousID) {
    setArrowsByNeighbours();
    auto d = delegate_Tabbar.lock();
    if (!d) return;
    if (newID != previousID) d->onTabBarItemDidChanged(previousID, false);
    d->onTabBarItemDidChanged(newID, true);
}

// The data area decides. Without one the answer is no, and the tab stays.
bool QVViewMeetingDataTabBarCtrl::onTabItemWillClosed(QVWidgetButtonArrayItem* item) {
    auto d = delegate_Tabbar.lock();
    const bool yes = d && d->onTabBarItemWillClosed(item->itemID());
    if (yes) setArrowsByNeighbours();
    return yes;
}

void QVViewMeetingDataTabBarCtrl::onTabItemDidClosed(int64_t) {}

}  // namespace mainframe
