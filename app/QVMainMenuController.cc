/*
 * Builds five drop-down menus and an About window with placeholder titles, then fills in titles,
 * ticks and enabled states as the application calls in. The constructor makes the fixed items;
 * initSplitScreenMenu() adds the split items, and only after it can setSplitScreenMenuAction(),
 * setWndState() and languageChanged() find them by tag. The menus are addressed by their position
 * in menus_, from 0 for the application to 4 for help, so changing that order means changing each
 * method that uses an index. What the layout in force is shows only in the items' ticks, not in a
 * field.
 */
#include "app/QVMainMenuController.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"
#include "app/QVCommonString.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Menu.h"

namespace app {

namespace {

// Returns a reference to the pointer itself, so that initInstance() and the destructor can assign
// it. The pointer owns nothing.
QVMainMenuController*& shared() {
    static QVMainMenuController* s = nullptr;
    return s;
}

QString t(const std::string& key) {
    return QString::fromStdString(QVCommonString::getCommonStringByKey(key));
}

// Each tag in splitTags() needs a case here, because languageChanged() titles the items through
// this function: 12 gives the "Split12" key, while 3 is no pane count but picture in picture. An
// unknown tag gives an empty key.
const char* splitKey(long tag) {
    switch (tag) {
        case 1:
            return "mainmenu_MenuItem_Layout_Split1";
        case 2:
            return "mainmenu_MenuItem_Layout_Split2";
        case 4:
            return "mainmenu_MenuItem_Layout_Split4";
        case 6:
            return "mainmenu_MenuItem_Layout_Split6";
        case 9:
            return "mainmenu_MenuItem_Layout_Split9";
        case 12:
            return "mainmenu_MenuItem_Layout_Split12";
        case 16:
            return "mainmenu_MenuItem_Layout_Split16";
        case 25:
            return "mainmenu_MenuItem_Layout_Split25";
        case 36:
            return "mainmenu_MenuItem_Layout_Split36";
        case 49:
            return "mainmenu_MenuItem_Layout_Split49";
        case 64:
            return "mainmenu_MenuItem_Layout_Split64";
        case 3:
            return "mainmenu_MenuItem_Layout_SplitPInP";
        default:
            return "";
    }
}

QWidget* activeWindow() {
    return QApplication::activeWindow();
}

// An item's title with the product name in it: where the text places it
// ("%@", for languages that put the name first), else after the text, or
// before it for the help item.
QString withProduct(const std::string& key, const QString& product, bool productFirst = false) {
    const QString text = t(key);
    // The raw text is read first only to see whether it has a placeholder; if so, the text is
    // looked up again and filled through the formatter.
    if (text.contains("%@"))
        return QString::fromStdString(QVCommonString::formatStringByKey(key, {product.toStdString()}));
    // With the product "P", a text "Quit" becomes "Quit P", and with productFirst a text "Help"
    // becomes "P Help".
    return productFirst ? product + " " + text : text + " " + product;
}

}  // namespace

const std::vector<long>& QVMainMenuController::splitTags() {
    // This is also the order of the items in the menu, which is why 3, the picture-in-picture
    // item, stands last and not between 2 and 4.
    static const std::vector<long> tags = {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3};
    return tags;
}

// The English titles are placeholders until the first languageChanged(). Items without a handler
// here get theirs later, from initAction(), the setters or the owner of the public item pointers.
QVMainMenuController::QVMainMenuController() {
    QV_ASSERT_MAIN_THREAD();
    // The menus have no parent, and a menu bar does not take ownership of a menu added to it, so
    // the destructor deletes them.
    for (int i = 0; i < 5; ++i) menus_.push_back(new QMenu);
    using platform::ui::addMenuItem;
    using platform::ui::addSeparatorItem;
    QMenu* appMenu = menus_[0];
    menuItem_About = addMenuItem(appMenu, "About", 0);
    addSeparatorItem(appMenu);
    menuItem_SystemSet = addMenuItem(appMenu, "Settings", 0);
    menuItem_Services = addMenuItem(appMenu, "Services", 0);
    addSeparatorItem(appMenu);
    menuItem_Hide = addMenuItem(appMenu, "Hide", 0, [] {
        // There is no active window while another application has the focus, and then nothing
        // happens.
        if (QWidget* w = activeWindow()) w->showMinimized();
    });
    menuItem_HideOther = addMenuItem(appMenu, "Hide Others", 0);
    menuItem_ShowAll = addMenuItem(appMenu, "Show All", 0);
    addSeparatorItem(appMenu);
    menuItem_Quit = addMenuItem(appMenu, "Quit", 0);
    menuItem_Quit->setShortcut(QKeySequence::Quit);
    // Nothing on this desktop answers these three.
    for (QAction* a : {menuItem_Services, menuItem_HideOther, menuItem_ShowAll})
        platform::ui::setItemHidden(a, true);
    menuItem_ApplyChair = addMenuItem(menus_[1], "Chair", 0);
    menuItem_ApplyMain = addMenuItem(menus_[1], "Main", 0);
    menuItem_ApplySpeak = addMenuItem(menus_[1], "Speak", 0);
    // Qt flips the tick of a checkable item on each click, before any answer to the request; the
    // update methods below set it to the real state.
    for (QAction* a : {menuItem_ApplyChair, menuItem_ApplyMain, menuItem_ApplySpeak}) a->setCheckable(true);
    menuItem_StandardLayout = addMenuItem(menus_[2], "Standard", 0);
    menuItem_TrainLayout = addMenuItem(menus_[2], "Train", 0);
    menuItem_Min = addMenuItem(menus_[3], "Minimise", 0, [] {
        if (QWidget* w = activeWindow()) w->showMinimized();
    });
    menuItem_Zoom = addMenuItem(menus_[3], "Zoom", 0, [] {
        // Works as a toggle: a maximised window goes back to its normal size, any other is
        // maximised.
        if (QWidget* w = activeWindow()) w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
    menuItem_Bring = addMenuItem(menus_[3], "Bring All to Front", 0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->raise();
    });
    menuItem_QVHelp = addMenuItem(menus_[4], "Help", 0);
    buildAbout();
}

QVMainMenuController::~QVMainMenuController() {
    // An instance that never became the shared one must not clear the pointer to the one that did.
    if (shared() == this) shared() = nullptr;
    for (QMenu* m : menus_) delete m;
    // The About window has no parent and so needs its own delete; its labels are its children and
    // go with it.
    delete wnd_About;
}

QVMainMenuController* QVMainMenuController::instance() {
    return shared();
}

void QVMainMenuController::initInstance() {
    // The first caller wins; a later instance leaves the shared one in place.
    if (!shared()) shared() = this;
}

// Call this once the language is loaded, since whether there is a manual is read from the string
// table, and call it once only: each call would connect the About item again.
void QVMainMenuController::initAction() {
    QObject::connect(menuItem_About, &QAction::triggered, menuItem_About, [this] { onAbout(); });
    struct Oem {
        std::string sProductName, sCopyRight, sCopyRightURL, sMainTitle, sHotLine, sServiceLink, sManualFile,
            sVersion, sAboutInfo;
    } oem;
    QVCommonString::readOemInfo(oem);
    // The help item is the only one in its menu, so hiding it makes hideEmptyMenus() take the
    // whole help menu away.
    if (oem.sManualFile.empty()) platform::ui::setItemHidden(menuItem_QVHelp, true);
    hideEmptyMenus();
}

void QVMainMenuController::hideEmptyMenus() {
    // A menu whose items are all hidden would drop down as an empty box.
    for (QMenu* m : menus_) {
        bool any = false;
        // Separators do not count as content: a menu left with nothing but separators is hidden
        // too.
        for (QAction* a : m->actions()) any = any || (!a->isSeparator() && a->isVisible());
        m->menuAction()->setVisible(any);
    }
}

void QVMainMenuController::setClientVersion(const std::string& version) {
    // Only stores the number. The About window takes it up at the next languageChanged(), so set
    // it before that call; while it is empty, the "Version" text stands alone.
    clientVersion_ = version;
}

void QVMainMenuController::initSplitScreenMenu(std::int32_t maxVideoSplitCount) {
    QMenu* layout = menus_[2];
    // Tag 0 marks the items that are no split, here the standard and train layouts, so the limit
    // below and setSplitScreenMenuAction() pass them over.
    for (QAction* a : layout->actions()) platform::ui::setItemTag(a, 0);
    for (long tag : splitTags()) {
        QAction* item = platform::ui::addMenuItem(layout, "item", tag);
        item->setCheckable(true);
    }
    // The tag is compared as a plain number: a limit of 16 keeps 1, 2, 4, 6, 9, 12, 16 and 3, and
    // hides 25 to 64. Picture in picture, as 3, needs a limit of at least 3.
    for (QAction* a : layout->actions())
        if (platform::ui::itemTag(a) > maxVideoSplitCount) platform::ui::setItemHidden(a, true);
    menuItem_StandardLayout->setCheckable(true);
    menuItem_TrainLayout->setCheckable(true);
}

// Connects only items that exist and are shown at the time of the call, so initSplitScreenMenu()
// has to come first.
void QVMainMenuController::setSplitScreenMenuAction(std::function<void(long)> action) {
    splitAction_ = std::move(action);
    for (QAction* a : menus_[2]->actions()) {
        const long tag = platform::ui::itemTag(a);
        if (tag <= 0 || platform::ui::isItemHidden(a)) continue;
        // Drops the receivers of an earlier call; otherwise one click would run the action twice.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        // The handler holds the tag but reads splitAction_ at the click, so an empty action makes
        // the item do nothing.
        QObject::connect(a, &QAction::triggered, a, [this, tag] {
            if (splitAction_) splitAction_(tag);
        });
    }
}

void QVMainMenuController::setStandardLayoutMenuAction(std::function<void()> action) {
    // A new action replaces the earlier one instead of running beside it.
    QObject::disconnect(menuItem_StandardLayout, &QAction::triggered, nullptr, nullptr);
    QObject::connect(menuItem_StandardLayout, &QAction::triggered, menuItem_StandardLayout,
                     std::move(action));
}

void QVMainMenuController::setTrainLayoutMenuAction(std::function<void()> action) {
    QObject::disconnect(menuItem_TrainLayout, &QAction::triggered, nullptr, nullptr);
    QObject::connect(menuItem_TrainLayout, &QAction::triggered, menuItem_TrainLayout, std::move(action));
}

void QVMainMenuController::setWndState(std::uint8_t bMode, std::uint8_t bVideoRelayID,
                                       std::int32_t productType) {
    QMenu* layout = menus_[2];
    if (productType != 0) {
        // removeAction() takes an item out of the menu without deleting it, so the item pointers
        // stay valid for a later languageChanged().
        for (QAction* a : layout->actions()) layout->removeAction(a);
        return;
    }
    // All ticks go first, so at most one layout is ticked afterwards.
    for (QAction* a : layout->actions()) platform::ui::setItemState(a, false);
    // The order of the tests matters: standard mode wins whatever the split is, and train mode
    // counts as the train layout only with picture in picture. In other cases the split is looked
    // up as a tag, so 9 ticks the nine-pane item, and a split without an item leaves no tick.
    if (bMode == LayoutMode::kStandard) {
        platform::ui::setItemState(menuItem_StandardLayout, true);
    } else if (bMode == LayoutMode::kTrain && bVideoRelayID == VideoSplit::kPictureInPicture) {
        platform::ui::setItemState(menuItem_TrainLayout, true);
    } else if (QAction* a = platform::ui::itemWithTag(layout, bVideoRelayID)) {
        platform::ui::setItemState(a, true);
    }
}

// The chair has two states: any state but 0 ticks the item and turns its text into giving the
// chair up.
void QVMainMenuController::updateChairMenuItem(bool enabled, std::int64_t state) {
    menuItem_ApplyChair->setEnabled(enabled);
    platform::ui::setItemState(menuItem_ApplyChair, state != 0);
    menuItem_ApplyChair->setText(
        t(state != 0 ? "mainmenu_MenuItem_GiveupChair" : "mainmenu_MenuItem_ApplyChair"));
}

void QVMainMenuController::updateMainMenuItem(bool enabled, std::int64_t state) {
    menuItem_ApplyMain->setEnabled(enabled);
    // There are three cases: none offers to apply, main is ticked and offers to give up, and any
    // other state counts as a request under way, with its own text and no tick.
    platform::ui::setItemState(menuItem_ApplyMain, state == DataState::kMain);
    menuItem_ApplyMain->setText(t(state == DataState::kNone   ? "mainmenu_MenuItem_ApplyMain"
                                  : state == DataState::kMain ? "mainmenu_MenuItem_GiveupMain"
                                                              : "mainframeWnd_toolbarItem_ApplyMaining"));
}

void QVMainMenuController::updateSpeakerMenuItem(bool enabled, std::int64_t state) {
    menuItem_ApplySpeak->setEnabled(enabled);
    // Follows the pattern of the main video item: only speaking is ticked, and a state that is
    // neither off nor speaking shows the text of a request under way.
    platform::ui::setItemState(menuItem_ApplySpeak, state == AudioState::kSpeaking);
    menuItem_ApplySpeak->setText(t(state == AudioState::kOff ? "mainmenu_MenuItem_ApplySpeak"
                                   : state == AudioState::kSpeaking
                                       ? "mainmenu_MenuItem_GiveupSpeak"
                                       : "mainframeWnd_toolbarItem_ApplySpeaking"));
}

void QVMainMenuController::setEnabledMeetingMenu(bool enabled) {
    // Sets every item of the menu, overriding what the update methods chose for single items;
    // whichever call comes last decides.
    for (QAction* a : menus_[1]->actions()) a->setEnabled(enabled);
}

void QVMainMenuController::setEnabledLayoutMenu(bool enabled) {
    for (QAction* a : menus_[2]->actions()) a->setEnabled(enabled);
}

// Run this after the string table has been reloaded, since each title is looked up anew here.
void QVMainMenuController::languageChanged() {
    const QString product = t("ProductName");
    // The first key is empty because menu 0 is titled with the product name; the loop below starts
    // at 1.
    const char* menuKeys[] = {"", "mainmenu_MenuItem_Meeting", "mainmenu_MenuItem_Layout",
                              "mainmenu_MenuItem_Window", "mainmenu_MenuItem_Help"};
    menus_[0]->setTitle(product);
    for (int i = 1; i < 5; ++i) menus_[static_cast<std::size_t>(i)]->setTitle(t(menuKeys[i]));
    menuItem_About->setText(withProduct("mainmenu_MenuItem_About", product));
    menuItem_SystemSet->setText(t("mainmenu_MenuItem_SystemSet"));
    menuItem_Services->setText(t("mainmenu_MenuItem_Services"));
    menuItem_Hide->setText(withProduct("mainmenu_MenuItem_Hide", product));
    menuItem_HideOther->setText(t("mainmenu_MenuItem_HideOther"));
    menuItem_ShowAll->setText(t("mainmenu_MenuItem_ShowAll"));
    menuItem_Quit->setText(withProduct("mainmenu_MenuItem_Quit", product));
    menuItem_ApplyChair->setText(t(platform::ui::itemState(menuItem_ApplyChair)
                                       ? "mainmenu_MenuItem_GiveupChair"
                                       : "mainmenu_MenuItem_ApplyChair"));
    menuItem_ApplyMain->setText(t(platform::ui::itemState(menuItem_ApplyMain)
                                      ? "mainmenu_MenuItem_GiveupMain"
                                      : "mainmenu_MenuItem_ApplyMain"));
    menuItem_ApplySpeak->setText(t(platform::ui::itemState(menuItem_ApplySpeak)
                                       ? "mainmenu_MenuItem_GiveupSpeak"
                                       : "mainmenu_MenuItem_ApplySpeak"));
    menuItem_StandardLayout->setText(t("mainmenu_MenuItem_Layout_Standard"));
    menuItem_TrainLayout->setText(t("mainmenu_MenuItem_Layout_Train"));
    // The null test covers a call made before initSplitScreenMenu(), when no split item exists
    // yet.
    for (long tag : splitTags())
        if (QAction* a = platform::ui::itemWithTag(menus_[2], tag)) a->setText(t(splitKey(tag)));
    menuItem_Min->setText(t("mainmenu_MenuItem_Min"));
    menuItem_Zoom->setText(t("mainmenu_MenuItem_Zoom"));
    menuItem_Bring->setText(t("mainmenu_MenuItem_Bring"));
    menuItem_QVHelp->setText(withProduct("mainmenu_MenuItem_QVHelp", product, true));
    wnd_About->setWindowTitle(product);
    lab_ProgramName->setText(product);
    // The product text names the number; the product configuration holds
    // it.
    lab_ProgramVersion->setText(
        clientVersion_.empty() ? t("Version") : t("Version") + " " + QString::fromStdString(clientVersion_));
    lab_ProgramRight->setText(t("CopyRight"));
}

void QVMainMenuController::buildAbout() {
    // The labels stay without text until languageChanged() fills them.
    wnd_About = new QWidget(nullptr, Qt::Dialog);
    wnd_About->setObjectName("wnd_About");
    wnd_About->setFixedSize(320, 230);
    auto* column = new QVBoxLayout(wnd_About);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(8);
    img_ProgramLogo = new QLabel(wnd_About);
    img_ProgramLogo->setPixmap(platform::ui::imageNamed("img-about-logo"));
    img_ProgramLogo->setAlignment(Qt::AlignHCenter);
    lab_ProgramName = new QLabel(wnd_About);
    lab_ProgramName->setFont(platform::ui::boldSystemFont(15));
    lab_ProgramVersion = new QLabel(wnd_About);
    lab_ProgramRight = new QLabel(wnd_About);
    lab_ProgramRight->setFont(platform::ui::systemFont(11));
    for (QLabel* l : {lab_ProgramName, lab_ProgramVersion, lab_ProgramRight}) {
        l->setAlignment(Qt::AlignHCenter);
        // Product texts come from the string table, and as plain text a "<" in them is shown and
        // not read as markup.
        l->setTextFormat(Qt::PlainText);
    }
    column->addWidget(img_ProgramLogo);
    column->addWidget(lab_ProgramName);
    column->addWidget(lab_ProgramVersion);
    column->addStretch(1);
    column->addWidget(lab_ProgramRight);
}

void QVMainMenuController::onAbout() {
    // A window already open is left as it is, without being raised again.
    if (wnd_About->isVisible()) return;
    wnd_About->show();
    wnd_About->raise();
}

void QVMainMenuController::attachTo(QMenuBar* bar) {
    for (QMenu* m : menus_) bar->addMenu(m);
}

}  // namespace app
