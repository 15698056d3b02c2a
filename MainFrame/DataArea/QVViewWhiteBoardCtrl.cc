/*
 * Every pop-up item carries a number as its item data, and selections are made and read by that
 * number, not by position. A choice travels from the combo box's activated signal to a handler and
 * on to the bridge, addressed by int_UserData, which InitView sets to the board's ID. Values
 * arriving through InitView, SetCurPage and OnUpdateViewBkColor only move selections; since Qt
 * emits activated for user choices alone, they are not echoed to the bridge. The bridge is held
 * weakly and locked for each call, so choices are dropped once it is gone.
 */
#include "MainFrame/DataArea/QVViewWhiteBoardCtrl.h"

#include <QComboBox>
#include <QIcon>
#include <array>

#include "MainFrame/DataArea/DataAreaTabParts.h"
#include "app/QVCommonString.h"
#include "platform/ui/Bundle.h"

namespace mainframe {

namespace {

// The tags -1 and -2 are fitted modes, not percentages, and go to the bridge unchanged.
// viewDidResize tests for these two values, so they must change together.
constexpr std::array<ZoomItem, 9> kZoomItems{{{400, "whiteBoardView_ScaleMenu_400"},
                                              {200, "whiteBoardView_ScaleMenu_200"},
                                              {150, "whiteBoardView_ScaleMenu_150"},
                                              {100, "whiteBoardView_ScaleMenu_100"},
                                              {75, "whiteBoardView_ScaleMenu_75"},
                                              {50, "whiteBoardView_ScaleMenu_50"},
                                              {25, "whiteBoardView_ScaleMenu_25"},
                                              {-1, "whiteBoardView_ScaleMenu_AutoWidth"},
                                              {-2, "whiteBoardView_ScaleMenu_AutoSize"}}};
constexpr int kColours = 6;

// Index -1, Qt's "no selection", gives 0, which is no item's tag in these menus.
int tagAt(const QComboBox* b, int index) {
    return index < 0 ? 0 : b->itemData(index).toInt();
}

// A tag that no item carries leaves the selection as it was.
void selectTag(QComboBox* b, int tag) {
    const int i = b->findData(tag);
    if (i >= 0) b->setCurrentIndex(i);
}

}  // namespace

std::shared_ptr<QVViewWhiteBoardCtrl> QVViewWhiteBoardCtrl::create(QWidget* parent,
                                                                   std::weak_ptr<DataAreaBoards> boards) {
    return makeLoadedView<QVViewWhiteBoardCtrl>(parent, "QVViewWhiteBoard", std::move(boards));
}

QVViewWhiteBoardCtrl::QVViewWhiteBoardCtrl(QWidget* view, std::weak_ptr<DataAreaBoards> boards)
    : QVViewMeetingDataItemCtrl(view), adaptor_MultiWhiteBoard(std::move(boards)) {
    initData();
    const DataAreaTabFrame frame = makeTabFrame(view);
    view_TopArea = frame.top;
    view_BottomArea = frame.bottom;
    popBtn_Page = addStripPopUp(frame, "popBtn_Page");
    popBtn_Page->setMinimumWidth(90);
    popBtn_Scale = addStripPopUp(frame, "popBtn_Scale");
    popBtn_Scale->setMinimumWidth(110);
    popBtn_BackgroundColor = addStripPopUp(frame, "popBtn_BackgroundColor");
    popBtn_BackgroundColor->setIconSize(QSize(40, 16));
}

void QVViewWhiteBoardCtrl::initData() {
    itemType = 0;
    int_Scale = 100;
    int_BackgroundColor = 1;
}

void QVViewWhiteBoardCtrl::viewDidLoad() {
    initPopBtnMenu();
    // view() is the context object, so these connections end when that widget is destroyed.
    QObject::connect(popBtn_Scale, QOverload<int>::of(&QComboBox::activated), view(),
                     [this](int i) { whenScaleMenuChanged(i); });
    QObject::connect(popBtn_BackgroundColor, QOverload<int>::of(&QComboBox::activated), view(),
                     [this](int i) { whenBackGroundColorMenuChanged(i); });
    QObject::connect(popBtn_Page, QOverload<int>::of(&QComboBox::activated), view(),
                     [this](int i) { whenPageMenuChanged(i); });
}

void QVViewWhiteBoardCtrl::initPopBtnMenu() {
    popBtn_Page->setEnabled(true);
    popBtn_Scale->setEnabled(true);
    popBtn_BackgroundColor->setEnabled(true);
    popBtn_Scale->clear();
    fillZoomMenu<int>(popBtn_Scale, kZoomItems);
    selectTag(popBtn_Scale, int(int_Scale));
    popBtn_BackgroundColor->clear();
    for (int t = 1; t <= kColours; ++t)
        popBtn_BackgroundColor->addItem(
            QIcon(platform::ui::imageNamed("img-whiteboard-bgmenuitem-" + std::to_string(t))), QString(), t);
    selectTag(popBtn_BackgroundColor, int(int_BackgroundColor));
}

void QVViewWhiteBoardCtrl::SetCurPage(int page) {
    selectTag(popBtn_Page, std::max(page, 1));
}

// Colours count from 0 on the board but from 1 in the menu: colour 5 selects tag 6. A negative
// colour changes nothing.
void QVViewWhiteBoardCtrl::OnUpdateViewBkColor(int colour) {
    if (colour < 0) return;
    int_BackgroundColor = uint64_t(colour) + 1;
    selectTag(popBtn_BackgroundColor, int(int_BackgroundColor));
}

void QVViewWhiteBoardCtrl::InitView(uint64_t boardID, int totalPages, int page, int, int&, int&,
                                    const std::string&, int, int colour) {
    int_UserData = boardID;
    OnUpdateViewBkColor(colour);
    // Items are rebuilt only when the page count changes. Adding to an empty combo box makes the
    // first item current, here the last page, so the selection after this block is needed: with 3
    // pages and page 0 it moves from 3 to 1.
    if (totalPages != popBtn_Page->count()) {
        popBtn_Page->clear();
        for (int n = totalPages; n >= 1; --n)
            popBtn_Page->addItem(QString::fromStdString(app::QVCommonString::formatStringByKey(
                                     "whiteBoardView_PageMenu", {platform::ui::FormatArg(int64_t(n))})),
                                 n);
    }
    selectTag(popBtn_Page, std::max(page, 1));
}

void QVViewWhiteBoardCtrl::languageChanged() {
    retitleZoomMenu<int>(popBtn_Scale, kZoomItems);
}

// A fitted zoom depends on the tab's size, so it is sent again after a resize; a percentage does
// not and is not.
void QVViewWhiteBoardCtrl::viewDidResize() {
    const int tag = tagAt(popBtn_Scale, popBtn_Scale->currentIndex());
    if (tag == -1 || tag == -2)
        if (auto b = adaptor_MultiWhiteBoard.lock()) b->setCurZoom(int_UserData, tag);
}

void QVViewWhiteBoardCtrl::onItemClosed() {
    view()->hide();
    if (auto b = adaptor_MultiWhiteBoard.lock()) b->close(int_UserData);
}

void QVViewWhiteBoardCtrl::whenScaleMenuChanged(int index) {
    if (index < 0) return;
    if (auto b = adaptor_MultiWhiteBoard.lock()) b->setCurZoom(int_UserData, tagAt(popBtn_Scale, index));
}

// Turns the menu tag back into the board's colour: index 2 holds tag 3 and sends 2. Index -1
// yields tag 0 and is stopped by the check.
void QVViewWhiteBoardCtrl::whenBackGroundColorMenuChanged(int index) {
    const int t = tagAt(popBtn_BackgroundColor, index);
    if (t > 0 && t - 1 < popBtn_BackgroundColor->count())
        if (auto b = adaptor_MultiWhiteBoard.lock()) b->setViewBkColor(int_UserData, t - 1);
}

// Pages are listed last first, so the page is read from the item's data: index 0 of four pages
// sends 4.
void QVViewWhiteBoardCtrl::whenPageMenuChanged(int index) {
    if (index < 0) return;
    if (auto b = adaptor_MultiWhiteBoard.lock()) b->setCurPage(int_UserData, tagAt(popBtn_Page, index));
}

}  // namespace mainframe
