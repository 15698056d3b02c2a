/*
 * Shows the layouts as picture buttons and keeps the one in force marked. One table ties each item
 * to its outlet, mode, split, picture and label, and the setup loops run over it. A click travels
 * from the item through its delegate to updateItemChangeArea, which hands the host a changed copy
 * of the window state. setWndState works the other way: it marks the item that fits a given state
 * without telling the host. Both rely on item_Changed, which names the marked item or is null.
 */
#include "MainFrame/LayoutSet/QVWndLayoutSetCtrl.h"

#include <QLabel>

#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/UiLoader.h"

namespace mainframe {

namespace {

platform::ui::WidgetRegistrar<QVViewLayoutItemArea> registrar("QVViewLayoutItemArea");

// `item` is a pointer to member, so this->*(s.item) reaches the controller's own field. `keyed`
// decides whether the item can be found by its split in dic_Items.
struct ItemSpec {
    QVViewLayoutItemArea* QVWndLayoutSetCtrl::*item;
    const char* outlet;
    uint64_t mode, split;
    bool keyed;
    const char* image;
    const char* labelKey;
};

// Train and PInP both carry split 3, but only PInP is keyed, so they do not overwrite each other
// in the map. Keep split values unique among the keyed rows.
const ItemSpec kItems[] = {
    {&QVWndLayoutSetCtrl::item_Standard, "item_Standard", 1, 0, false, "img-layout-itembtn-standard",
     "mainmenu_MenuItem_Layout_Standard"},
    {&QVWndLayoutSetCtrl::item_Train, "item_Train", 2, 3, false, "img-layout-itembtn-train",
     "mainmenu_MenuItem_Layout_Train"},
    {&QVWndLayoutSetCtrl::item_1, "item_1", 3, 1, true, "img-layout-itembtn-1",
     "mainmenu_MenuItem_Layout_Split1"},
    {&QVWndLayoutSetCtrl::item_2, "item_2", 3, 2, true, "img-layout-itembtn-2",
     "mainmenu_MenuItem_Layout_Split2"},
    {&QVWndLayoutSetCtrl::item_4, "item_4", 3, 4, true, "img-layout-itembtn-4",
     "mainmenu_MenuItem_Layout_Split4"},
    {&QVWndLayoutSetCtrl::item_6, "item_6", 3, 6, true, "img-layout-itembtn-6",
     "mainmenu_MenuItem_Layout_Split6"},
    {&QVWndLayoutSetCtrl::item_9, "item_9", 3, 9, true, "img-layout-itembtn-9",
     "mainmenu_MenuItem_Layout_Split9"},
    {&QVWndLayoutSetCtrl::item_12, "item_12", 3, 12, true, "img-layout-itembtn-12",
     "mainmenu_MenuItem_Layout_Split12"},
    {&QVWndLayoutSetCtrl::item_16, "item_16", 3, 16, true, "img-layout-itembtn-16",
     "mainmenu_MenuItem_Layout_Split16"},
    {&QVWndLayoutSetCtrl::item_25, "item_25", 3, 25, true, "img-layout-itembtn-25",
     "mainmenu_MenuItem_Layout_Split25"},
    {&QVWndLayoutSetCtrl::item_36, "item_36", 3, 36, true, "img-layout-itembtn-36",
     "mainmenu_MenuItem_Layout_Split36"},
    {&QVWndLayoutSetCtrl::item_49, "item_49", 3, 49, true, "img-layout-itembtn-49",
     "mainmenu_MenuItem_Layout_Split49"},
    {&QVWndLayoutSetCtrl::item_64, "item_64", 3, 64, true, "img-layout-itembtn-64",
     "mainmenu_MenuItem_Layout_Split64"},
    {&QVWndLayoutSetCtrl::item_PInP, "item_PInP", 3, 3, true, "img-layout-itembtn-pinp",
     "mainmenu_MenuItem_Layout_SplitPInP"},
};

}  // namespace

// ---------------------------------------------------------------- items

QVViewLayoutItemArea::QVViewLayoutItemArea(QWidget* parent) : QWidget(parent) {
    // Made before the button and the label, so the frame lies beneath them. Its visibility is also
    // the item's "current" flag, which btnAction reads.
    imgView = new QLabel(this);
    imgView->setObjectName("imgView");
    imgView->setStyleSheet(
        "border: 2px solid rgb(16, 126, 211); border-radius: 6px; background: rgba(16, 126, 211, 30);");
    imgView->hide();
    imgBtn = new app::uiwidget::QVImageStateButton(this);
    imgBtn->setObjectName("imgBtn");
    imgBtn->setStateButtonType(1);
    imgBtn->setCursor(Qt::PointingHandCursor);
    QObject::connect(imgBtn, &QAbstractButton::clicked, this, [this] { btnAction(); });
    label = new QLabel(this);
    label->setObjectName("label");
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setStyleSheet("color: rgb(58, 69, 84); font-size: 11px;");
}

void QVViewLayoutItemArea::resizeEvent(QResizeEvent*) {
    // In an item 100 wide the button sits at x 15. The label starts at 70, 4 below the button's
    // lower edge at 66, and ends 2 above the item's bottom.
    const int w = width(), h = height();
    imgView->setGeometry(2, 2, w - 4, h - 4);
    imgBtn->setGeometry((w - 70) / 2, 8, 70, 58);
    label->setGeometry(4, 70, w - 8, h - 72);
}

void QVViewLayoutItemArea::bandLayout(uint64_t m, uint64_t s) {
    mode = m;
    split = s;
}

void QVViewLayoutItemArea::setIsChanged(bool changed) {
    b_IsChanged = changed;
    imgView->setVisible(changed);
    imgBtn->raise();
    update();
}

// The item does not mark itself: the delegate decides whether the choice counts and then calls
// setIsChanged.
void QVViewLayoutItemArea::btnAction() {
    if (!imgView->isHidden()) return;  // the current item
    if (itemChangeDelegate) itemChangeDelegate->itemChange(this);
}

// ---------------------------------------------------------------- the window

QVWndLayoutSetCtrl::QVWndLayoutSetCtrl() : QVWindowController("QVWndLayoutSet") {
    // The outlets must be filled before windowDidLoad, which sets up the items through these
    // fields.
    for (const ItemSpec& s : kItems) this->*(s.item) = outlet<QVViewLayoutItemArea>(s.outlet);
    windowDidLoad();
}

// Follows the table's order and keeps null entries, so callers must check each pointer.
std::vector<QVViewLayoutItemArea*> QVWndLayoutSetCtrl::items() const {
    std::vector<QVViewLayoutItemArea*> out;
    for (const ItemSpec& s : kItems) out.push_back(this->*(s.item));
    return out;
}

void QVWndLayoutSetCtrl::windowDidLoad() {
    int_maxSplitNumber = 0;
    item_Changed = nullptr;
    dic_Items.clear();
    initItems();
}

// Can run more than once, as onBeforShowWindow repeats it while no maximum is known. Map entries
// are simply assigned again, and a picture is added only to a button that has none.
void QVWndLayoutSetCtrl::initItems() {
    for (const ItemSpec& s : kItems) {
        QVViewLayoutItemArea* item = this->*(s.item);
        if (!item) continue;
        if (s.keyed) dic_Items[int64_t(s.split)] = item;
        if (item->imgBtn->imgs().empty()) item->imgBtn->addStateImage(platform::ui::imageNamed(s.image));
    }
    initItemAction();
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    // Without a host, data, a configuration or a successful read, the maximum stays as it was, 0
    // after loading. rebuildUI takes 0 as no limit, and the next showing tries again.
    auto client = std::make_shared<ClientConfigObj>();
    if (data && data->config && data->config->ReadClientConfig(client))
        int_maxSplitNumber = client->nMaxVideoSplitCount;
    rebuildUI();
}

void QVWndLayoutSetCtrl::initItemAction() {
    for (const ItemSpec& s : kItems)
        if (QVViewLayoutItemArea* item = this->*(s.item)) {
            item->itemChangeDelegate = this;
            item->bandLayout(s.mode, s.split);
        }
}

// A maximum of 16 changes the window itself: the four larger splits vanish, PInP takes the place
// of item_25, and the window loses one item's height. Other maxima only disable buttons: 9 leaves
// 1, 2, 4, 6 and 9 enabled and disables 12 to 64.
void QVWndLayoutSetCtrl::rebuildUI() {
    if (int_maxSplitNumber == 16) {
        // The new height is taken from the present one, so a second pass would shrink the window
        // again.
        if (rebuilt_) return;
        rebuilt_ = true;
        for (auto* item : {item_25, item_36, item_49, item_64})
            if (item) item->hide();
        if (item_PInP && item_25) item_PInP->setGeometry(item_25->geometry());
        if (window() && item_1) window()->resize(window()->width(), window()->height() - item_1->height());
        return;
    }
    // Splits the product does not offer cannot be chosen.
    for (const auto& [split, item] : dic_Items)
        if (item && item != item_PInP)
            item->imgBtn->setEnabled(int_maxSplitNumber <= 0 || split <= int_maxSplitNumber);
}

void QVWndLayoutSetCtrl::onBeforShowWindow() {
    if (int_maxSplitNumber == 0) initItems();
}

// Matters only while nothing is marked: a null item makes updateItemChangeArea fetch the host's
// state, and an item already marked returns at once.
void QVWndLayoutSetCtrl::onAfterShowWindow() {
    updateItemChangeArea(item_Changed);
}

void QVWndLayoutSetCtrl::languageChanged() {
    QVWindowController::languageChanged();
    if (window())
        window()->setWindowTitle(
            QString::fromStdString(app::QVCommonString::getCommonStringByKey("systemLayoutSetWnd_Title")));
    for (const ItemSpec& s : kItems)
        if (QVViewLayoutItemArea* item = this->*(s.item))
            item->label->setText(
                QString::fromStdString(app::QVCommonString::getCommonStringByKey(s.labelKey)));
}

void QVWndLayoutSetCtrl::itemChange(QVViewLayoutItemArea* item) {
    updateItemChangeArea(item);
}

void QVWndLayoutSetCtrl::updateItemChangeArea(QVViewLayoutItemArea* item) {
    QV_ASSERT_MAIN_THREAD();
    QVMainFrameHost* host = QVMainFrameHost::instance();
    if (!host) return;
    if (!item) {
        if (!item_Changed) setWndState(host->MainframeWndState());
        return;
    }
    if (item == item_Changed) return;
    if (!item->imgBtn->isEnabled()) return;  // a split above the product's maximum
    QVViewLayoutItemArea* previous = item_Changed;
    // Set before the host is told, so that a setWndState made during that call already starts from
    // the new item. `previous` is kept because its frame is removed only afterwards.
    item_Changed = item;
    auto current = host->MainframeWndState();
    auto state = std::make_shared<RoomWndStateObj>();
    if (current) current->copyTo(state);
    state->bMode = uint8_t(item->mode);
    // A change of mode ends full screen: going from Train (mode 2) to item_4 (mode 3) resets
    // bFull, while item_4 to item_9 stays in mode 3 and keeps it.
    if (!current || state->bMode != current->bMode) state->bFull = FullScreen::kNone;
    state->bVideoRelayID = uint8_t(item->split);
    host->meetingRoomWndStateChanged(state);
    if (previous) previous->setIsChanged(false);
    item->setIsChanged(true);
}

// Only moves the mark, so the host can pass on a state without getting it back as a new choice. A
// null state leaves the present mark alone.
void QVWndLayoutSetCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state) {
    if (!state) return;
    if (item_Changed) item_Changed->setIsChanged(false);
    QVViewLayoutItemArea* item = nullptr;
    if (state->bMode == LayoutMode::kStandard) {
        item = item_Standard;
    } else if (state->bMode == LayoutMode::kTrain && state->bVideoRelayID == VideoSplit::kPictureInPicture) {
        item = item_Train;
    } else {
        // What is neither Standard nor Train with its own split is looked up by split alone,
        // whatever its mode. Split 4 marks item_4; split 5 has no entry, so nothing is marked and
        // item_Changed becomes null.
        auto it = dic_Items.find(state->bVideoRelayID);
        item = it == dic_Items.end() ? nullptr : it->second;
    }
    item_Changed = item;
    if (item) item->setIsChanged(true);
}

}  // namespace mainframe
