#include "MainFrame/DataArea/QVViewWhiteBoardCtrl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>
#include <array>

#include "app/QVCommonString.h"
#include "platform/ui/Bundle.h"

namespace mainframe {

namespace {

struct ZoomItem {
    int tag;
    const char* key;
};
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

QString T(const char* key) {
    return QString::fromStdString(app::QVCommonString::getCommonStringByKey(key));
}

int tagAt(const QComboBox* b, int index) {
    return index < 0 ? 0 : b->itemData(index).toInt();
}

void selectTag(QComboBox* b, int tag) {
    const int i = b->findData(tag);
    if (i >= 0) b->setCurrentIndex(i);
}

}  // namespace

std::shared_ptr<QVViewWhiteBoardCtrl> QVViewWhiteBoardCtrl::create(QWidget* parent,
                                                                   std::weak_ptr<DataAreaBoards> boards) {
    auto* view = new QWidget(parent);
    view->setObjectName("QVViewWhiteBoard");
    auto tab = std::make_shared<QVViewWhiteBoardCtrl>(view, std::move(boards));
    tab->viewDidLoad();
    return tab;
}

QVViewWhiteBoardCtrl::QVViewWhiteBoardCtrl(QWidget* view, std::weak_ptr<DataAreaBoards> boards)
    : QVViewMeetingDataItemCtrl(view), adaptor_MultiWhiteBoard(std::move(boards)) {
    initData();
    view->resize(800, 600);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_TopArea = new QWidget(view);
    view_TopArea->setObjectName("view_TopArea");
    view_TopArea->setFixedHeight(30);
    auto* strip = new QHBoxLayout(view_TopArea);
    strip->setContentsMargins(8, 3, 8, 3);
    popBtn_Page = new QComboBox(view_TopArea);
    popBtn_Page->setObjectName("popBtn_Page");
    popBtn_Page->setMinimumWidth(90);
    popBtn_Scale = new QComboBox(view_TopArea);
    popBtn_Scale->setObjectName("popBtn_Scale");
    popBtn_Scale->setMinimumWidth(110);
    popBtn_BackgroundColor = new QComboBox(view_TopArea);
    popBtn_BackgroundColor->setObjectName("popBtn_BackgroundColor");
    popBtn_BackgroundColor->setIconSize(QSize(40, 16));
    strip->addWidget(popBtn_Page);
    strip->addWidget(popBtn_Scale);
    strip->addWidget(popBtn_BackgroundColor);
    strip->addStretch(1);
    view_BottomArea = new QWidget(view);
    view_BottomArea->setObjectName("view_BottomArea");
    column->addWidget(view_TopArea);
    column->addWidget(view_BottomArea, 1);
}

void QVViewWhiteBoardCtrl::initData() {
    itemType = 0;
    int_Scale = 100;
    int_BackgroundColor = 1;
}

void QVViewWhiteBoardCtrl::viewDidLoad() {
    initPopBtnMenu();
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
    for (const ZoomItem& z : kZoomItems) popBtn_Scale->addItem(T(z.key), z.tag);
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

void QVViewWhiteBoardCtrl::OnUpdateViewBkColor(int colour) {
    if (colour < 0) return;
    int_BackgroundColor = uint64_t(colour) + 1;
    selectTag(popBtn_BackgroundColor, int(int_BackgroundColor));
}

void QVViewWhiteBoardCtrl::InitView(uint64_t boardID, int totalPages, int page, int, int&, int&,
                                    const std::string&, int, int colour) {
    int_UserData = boardID;
    OnUpdateViewBkColor(colour);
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
    for (const ZoomItem& z : kZoomItems) {
        const int i = popBtn_Scale->findData(z.tag);
        if (i >= 0) popBtn_Scale->setItemText(i, T(z.key));
    }
}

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

void QVViewWhiteBoardCtrl::whenBackGroundColorMenuChanged(int index) {
    const int t = tagAt(popBtn_BackgroundColor, index);
    if (t > 0 && t - 1 < popBtn_BackgroundColor->count())
        if (auto b = adaptor_MultiWhiteBoard.lock()) b->setViewBkColor(int_UserData, t - 1);
}

void QVViewWhiteBoardCtrl::whenPageMenuChanged(int index) {
    if (index < 0) return;
    if (auto b = adaptor_MultiWhiteBoard.lock()) b->setCurPage(int_UserData, tagAt(popBtn_Page, index));
}

}  // namespace mainframe
