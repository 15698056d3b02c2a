// A window with every control of the kit in each of its states, grabbed as
// the PNG artefact "widget-gallery" for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/QVLoading.h"
#include "app/UIWidget/QVSwitchCtrl.h"
#include "app/UIWidget/QVTextControls.h"
#include "app/UIWidget/QVTitlebars.h"
#include "app/UIWidget/QVWidgetButtonArrayBar.h"
#include "app/UIWidget/QVWidgetToolBar.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

using platform::ui::imageNamed;
using platform::ui::Rect;

// Takes a std::string so that callers can put names together from a family and a state suffix
// before the lookup.
QPixmap img(const std::string& n) {
    return imageNamed(n);
}

// A data-area style tab for the button-array bar.
class GalleryTab : public QVWidgetButtonArrayItem {
public:
    // The tab keeps its text but no selected flag of its own. Its starting size of 120 by 28
    // matches the height of the bar built in tabs().
    GalleryTab(const QString& text, QWidget* parent = nullptr)
        : QVWidgetButtonArrayItem(parent), text_(text) {
        resize(120, 28);
    }
    // Both callbacks just ask for a repaint. paintEvent() asks the bar which item is selected each
    // time, so there is no second copy of that state to keep in step.
    void onNormalState() override { update(); }
    void onChangedState() override { update(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The cast is unchecked, so a tab may stand only directly inside a QVWidgetButtonArrayBar;
        // another kind of parent would be undefined behaviour. With no parent, bar is null and the
        // tab is drawn in its normal look.
        auto* bar = static_cast<QVWidgetButtonArrayBar*>(parentWidget());
        const bool selected = bar && bar->getSelectItem() == this;
        p.drawPixmap(rect(), img(selected ? "img-meetingdata-tabbaritem-background-changed"
                                          : "img-meetingdata-tabbaritem-background-normal"));
        p.setPen(selected ? QColor(16, 126, 211) : QColor(70, 80, 90));
        p.setFont(platform::ui::systemFont(12));
        // The text leaves 10 points free on the left and 24 on the right. In a tab 120 wide it
        // runs from 10 to 96, while the closing icon begins at 100, so a long text is cut before
        // it reaches the icon.
        p.drawText(rect().adjusted(10, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
        p.drawPixmap(QRect(width() - 20, 8, 12, 12), img("img-meetingdata-tabbaritem-closed-normal"));
    }

private:
    QString text_;
};

// The label is made without a parent. The layout of the window that it is added to makes it a
// child of the window, which then deletes it.
QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    l->setFont(platform::ui::boldSystemFont(12));
    // palette() gives a read-only reference, so a copy is changed and set back. WindowText is the
    // role a QLabel draws its text with.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(91, 102, 112));
    l->setPalette(pal);
    return l;
}

// Smaller and paler than caption(), and centred, because it stands under a single control rather
// than above a whole section.
QLabel* note(const QString& text) {
    auto* l = new QLabel(text);
    l->setFont(platform::ui::systemFont(11));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(140, 150, 160));
    l->setPalette(pal);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

// Puts a control above its note in a box of its own. The box becomes the parent of both, and the
// caller has to place the returned box in a layout so that it gets an owner too.
QWidget* column(QWidget* w, const QString& label) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // The alignment keeps the control at its own width. Without it the layout would offer the
    // control the full width of the box, which a long note can make much wider.
    v->addWidget(w, 0, Qt::AlignHCenter);
    v->addWidget(note(label));
    return box;
}

// The state is a word that also serves as the image suffix and as the note under the button.
// "normal" matches none of the tests below and leaves the button as it was built, and so would a
// misspelt word.
QV4StateButton* loginButton(const char* state) {
    auto* b = new QV4StateButton;
    b->setFixedSize(150, 34);
    b->setImages(img("img-login-loginbtn-normal"), img("img-login-loginbtn-hot"),
                 img("img-login-loginbtn-press"), img("img-login-loginbtn-disable"));
    b->setTitle("Sign In");
    b->setTitleColor(Qt::white, QColor(214, 228, 242));
    // Copied into a std::string so that == compares the characters; on two const char pointers it
    // would compare addresses.
    const std::string s = state;
    // Hover and press are set from code, so the picture shows them without a pointer over the
    // window.
    if (s == "hot") b->setMouseEnter(true);
    if (s == "press") b->setDown(true);
    if (s == "disable") b->setEnabled(false);
    return b;
}

// The four image names come from the family and a suffix: "img-titlebar-min" gives
// "img-titlebar-min-hot" and so on. Each family passed here needs all four images.
QV4StateButton* lightButton(const std::string& family, const char* state) {
    auto* b = new QV4StateButton;
    b->setFixedSize(14, 14);
    b->setImages(img(family + "-normal"), img(family + "-hot"), img(family + "-press"),
                 img(family + "-disable"));
    const std::string s = state;
    if (s == "hot") b->setMouseEnter(true);
    if (s == "press") b->setDown(true);
    if (s == "disable") b->setEnabled(false);
    return b;
}

QVImageStateButton* statusButton(const std::string& name, int state) {
    auto* b = new QVImageStateButton;
    b->setFixedSize(24, 24);
    // The first image added to an empty list fills two places, 0 for disabled and 1 for the first
    // state. The next line then replaces place 1, and the one after it finds the list too short
    // for place 2 and appends. The three calls therefore have to stay in this order.
    b->addStateImage(img("img-statusbar-" + name + "-disable"));
    b->setStateImage(1, img("img-statusbar-" + name));
    b->setStateImage(2, img("img-statusbar-" + name + "-none"));
    // The count of states is set before the state, because a state beyond the count falls back to
    // 1. State 2 would then not show the "-none" image. State 0 is the disabled one.
    b->setStateButtonType(2);
    b->setButtonState(state);
    auto* holder = b;
    return holder;
}

// Title-bar buttons stand on the blue title strip.
QWidget* onBlue(QWidget* w, int width, int height) {
    auto* bg = new QVWidgetView;
    bg->setBackgroundColor(QColor(16, 126, 211));
    bg->setFixedSize(width, height);
    // setParent() puts the widget at (0, 0) of its new parent, so the move has to follow it. The
    // widget must already have its final size, as the centring is worked out once: a row of 74 by
    // 14 on a strip of 96 by 24 lands at (11, 5).
    w->setParent(bg);
    w->move((width - w->width()) / 2, (height - w->height()) / 2);
    return bg;
}

// Status-bar buttons stand on the meeting window's light status bar.
QWidget* onStatusBar(QWidget* w, int width, int height) {
    auto* bg = new QVWidgetView;
    bg->setBackgroundColor(QColor(226, 228, 234));
    bg->setFixedSize(width, height);
    // The same centring as in onBlue(): a button of 24 by 24 on a ground of 36 by 30 lands at (6,
    // 3). Later changes of size do not move it.
    w->setParent(bg);
    w->move((width - w->width()) / 2, (height - w->height()) / 2);
    return bg;
}

QVWidgetToolBar* toolBar() {
    auto* bar = new QVWidgetToolBar;
    bar->setFixedSize(700, 58);
    bar->setBackgroundColor(QColor(16, 126, 211));
    // One row of the table of buttons below.
    struct Item {
        const char* family;
        const char* text;
        // 0 disables the item through setEnable(); other values go to setState() as they are, here
        // 1, 2 and 3 for normal, hot and pressed.
        int state;
        // The number on the badge; 0 leaves the item without a badge image or a count.
        int notice;
    };
    auto add = [&](const Item& it) {
        QVWidgetToolBarItem* item = bar->addToolBarItem(70, 58);
        const std::string f = std::string("img-toolbar-") + it.family;
        item->setItemImages(img(f + "-normal"), img(f + "-hot"), img(f + "-press"), img(f + "-disable"));
        item->setText(it.text);
        item->setInt_TextMargin(3);
        if (it.notice) {
            item->setImg_Notice(img("img-toolbar-chat-notice"));
            item->setInt_Notice(it.notice);
        }
        if (it.state == 0)
            item->setEnable(false);
        else
            item->setState(it.state);
    };
    add({"applyspeak", "Speak", 1, 0});
    add({"speaking", "Mute", 2, 0});
    add({"applymaining", "Requested", 3, 0});
    // The two flexible spaces part the buttons into three groups: speaking, chat and the rest.
    bar->addToolBarItemOfFliexSpace(110, 58);
    // Counts of one, two and three digits, to show how the badge copes with a longer number.
    add({"chat", "Chat", 1, 7});
    add({"chat", "Chat", 1, 42});
    add({"chat", "Chat", 1, 250});
    bar->addToolBarItemOfFliexSpace(110, 58);
    add({"maining", "Stop", 1, 0});
    add({"wndlayout", "Layout", 0, 0});
    return bar;
}

QVSwitchCtrl* loginSwitch() {
    auto* s = new QVSwitchCtrl;
    s->setFixedSize(320, 36);
    s->setBgColor(QColor(246, 247, 249));
    const char* sides[] = {"left", "right"};
    const char* texts[] = {"Account", "Room number"};
    // Two items of 160 fill the control's width of 320 exactly. The side goes into the image name,
    // as in "img-login-switch-left-hot".
    for (int i = 0; i < 2; ++i) {
        QVSwitchButtonItem* item = s->addItem(160);
        const std::string n = std::string("img-login-switch-") + sides[i];
        item->setImage(img(n + "-normal"), img(n + "-hot"), img(n + "-active"));
        item->setText(texts[i]);
        item->setTextColor(QColor(70, 80, 90), Qt::white);
    }
    // The items have to exist first, since an index out of range is ignored. The other item is
    // made hot afterwards by calling its pointer handler directly; on the active item that call
    // would change nothing.
    s->setActive(0);
    s->items()[1]->mouseEntered();
    return s;
}

QVSwitchCtrl* userSwitch() {
    auto* s = new QVSwitchCtrl;
    s->setFixedSize(240, 30);
    // Three items of 80 fill the width of 240. They are given no text, unlike those in
    // loginSwitch(), so the images alone tell them apart.
    const char* kinds[] = {"all", "speak", "request"};
    for (const char* k : kinds) {
        QVSwitchButtonItem* item = s->addItem(80);
        const std::string n = std::string("img-meetinguser-switch-") + k;
        item->setImage(img(n + "-normal"), img(n + "-hot"), img(n + "-active"));
    }
    s->setActive(0);
    s->items()[1]->mouseEntered();
    return s;
}

QWidget* tabs() {
    auto* holder = new QWidget;
    holder->setFixedSize(500, 28);
    auto* bar = new QVWidgetButtonArrayBar(holder);
    bar->setFrame(Rect{0, 0, 500, 28});
    bar->reloadLayout(0, 0, 0, 0, 2);
    std::vector<GalleryTab*> items;
    // Five tabs of 120 need 600 points and the bar has 500, so they cannot all stand side by side.
    // This brings out what the bar does when it runs out of room.
    for (const char* t : {"Whiteboard 1", "Whiteboard 2", "Shared Screen", "Shared Media", "Whiteboard 3"}) {
        auto* tab = new GalleryTab(t);
        bar->addButtonItem(tab);
        items.push_back(tab);
    }
    // Selected once all five are in, so the picture shows the bar's final arrangement with the
    // second tab changed.
    bar->changeButtonItem(items[1]);
    return holder;
}

// The model belongs to the caller and must stay alive for as long as the table is to show it,
// because setModel() does not take ownership.
QVTableView* participants(QStandardItemModel* model) {
    struct Row {
        const char* icon;
        const char* name;
        const char* audio;
        const char* video;
    };
    const Row rows[] = {
        {"img-userlist-userico-chair", "Ada (chair)", "img-userlist-audio-active", "img-userlist-video-done"},
        {"img-userlist-userico-attender", "Bo", "img-userlist-audio-request", "img-userlist-video-none"},
        {"img-userlist-userico-listener-group", "Group room: 12", "img-userlist-audio-none",
         "img-userlist-video-disable"},
        {"img-userlist-userico-phone", "Dial-in", "img-userlist-audio-done",
         "img-userlist-video-none-disable"}};
    model->setColumnCount(3);
    for (const Row& r : rows) {
        // appendRow() hands the items to the model, which deletes them. The second and third
        // columns carry an icon and an empty text.
        QList<QStandardItem*> items;
        items << new QStandardItem(QIcon(img(r.icon)), r.name) << new QStandardItem(QIcon(img(r.audio)), "")
              << new QStandardItem(QIcon(img(r.video)), "");
        model->appendRow(items);
    }
    auto* table = new QVTableView;
    table->setModel(model);
    table->setFixedSize(300, 118);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Four rows of 28 take 112 of the table's 118 points, so every row is in view.
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setShowGrid(false);
    // Widths can be set only for columns that exist, so this follows setModel(). Together they
    // take 220 + 36 + 36 = 292 of the 300 points.
    table->setColumnWidth(0, 220);
    table->setColumnWidth(1, 36);
    table->setColumnWidth(2, 36);
    table->setIconSize(QSize(20, 20));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows count from 0, so this selects "Bo" and shows the selected look across all three
    // columns.
    table->selectRow(1);
    table->setFont(platform::ui::systemFont(13));
    return table;
}

TEST(Gallery, EveryControlInEachStateMakesATidyWindow) {
    // Qt needs its application object before the first widget or pixmap is made, so this call
    // comes before everything else.
    platform::ui::testing::ensureApplication();
    QVWndImageTitlebarBase window;
    window.setWindowTitle("Quorvane widget kit");
    window.setTitlebarImage(img("img-login-titlebar"));
    window.resize(760, 860);

    auto* outer = new QVBoxLayout(&window);
    // The larger top margin, 38 points, keeps the first caption clear of the bar that the window
    // draws across its top.
    outer->setContentsMargins(24, 22 + 16, 24, 20);
    outer->setSpacing(10);

    // Title views.
    outer->addWidget(caption("Title bars"));
    // This row has no parent until addLayout() hands it to outer. At that point the widgets
    // already in it become children of the window; the rows further down work in the same way.
    auto* titles = new QHBoxLayout;
    auto* titleView = new QVWindowTitle;
    titleView->setFixedSize(340, 22);
    titles->addWidget(column(titleView, "QVWindowTitle"));
    auto* colourBar = new QVColorTitlebar;
    colourBar->setBackgroundColor(QColor(16, 126, 211));
    colourBar->setFixedSize(340, 22);
    titles->addWidget(column(colourBar, "QVColorTitlebar"));
    outer->addLayout(titles);

    // Buttons.
    outer->addWidget(caption("Image buttons"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    for (const char* s : {"normal", "hot", "press", "disable"}) buttons->addWidget(column(loginButton(s), s));
    outer->addLayout(buttons);
    auto* small = new QHBoxLayout;
    small->setSpacing(12);
    for (const char* family : {"img-titlebar-close", "img-titlebar-min", "img-fullscreen-close"}) {
        auto* lights = new QWidget;
        auto* h = new QHBoxLayout(lights);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        for (const char* s : {"normal", "hot", "press", "disable"}) h->addWidget(lightButton(family, s));
        // Four buttons of 14 and three gaps of 6 make 74 points. The size is fixed here because
        // onBlue() reads it at once, before any layout has run.
        lights->setFixedSize(4 * 14 + 3 * 6, 14);
        // mid(4) drops the leading "img-", which leaves a note such as "titlebar-close".
        small->addWidget(column(onBlue(lights, 96, 24), QString(family).mid(4)));
    }
    small->addWidget(column(onStatusBar(statusButton("camera", 1), 36, 30), "camera on"));
    small->addWidget(column(onStatusBar(statusButton("camera", 2), 36, 30), "no camera"));
    small->addWidget(column(onStatusBar(statusButton("micro", 0), 36, 30), "disabled"));
    for (int level : {0, 2, 5}) {
        auto* net = new QVImageButton;
        net->setFixedSize(20, 20);
        const QPixmap p = img("img-statusbar-netstate-" + std::to_string(level));
        // One image serves for all four states, so the indicator looks the same whatever state the
        // button is in.
        net->setImage(p, p, p, p);
        small->addWidget(column(onStatusBar(net, 30, 30), QString("network %1").arg(level)));
    }
    auto* text = new QVTextButton;
    text->setText("Hot line");
    text->setTitleColor(QColor(16, 126, 211), QColor(11, 100, 170));
    text->setFixedSize(70, 20);
    small->addWidget(column(text, "text button"));
    // The stretch takes up the spare width, which keeps the controls together on the left instead
    // of spreading them over the row.
    small->addStretch(1);
    outer->addLayout(small);

    // Tool bar.
    outer->addWidget(caption("Tool bar"));
    // The note describes the items in the order toolBar() adds them, so the two have to be changed
    // together.
    outer->addWidget(column(toolBar(), "normal, hot, pressed; badges 7, 42 and 250; disabled"));

    // Switches and tabs.
    outer->addWidget(caption("Switch controls and the button-array bar"));
    auto* switches = new QHBoxLayout;
    switches->addWidget(column(loginSwitch(), "login modes: active and hot"));
    switches->addWidget(column(userSwitch(), "participant tables"));
    outer->addLayout(switches);
    outer->addWidget(
        column(tabs(), "five tabs, the second selected; the first gives way to those on its right"));

    // Text and list controls.
    outer->addWidget(caption("Text and list controls"));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(14);
    auto* room = new QVTextEdit;
    room->setFixedSize(170, 30);
    room->setText("1001");
    room->setBorderColor(QColor(16, 126, 211));
    fields->addWidget(column(room, "QVTextEdit"));
    auto* psd = new QVPsdTextEdit;
    psd->setFixedSize(170, 32);
    psd->setBorderColor(QColor(16, 126, 211));
    psd->setStringValue("secret");
    fields->addWidget(column(psd, "QVPsdTextEdit"));
    auto* combo = new QVComboBox;
    combo->setFixedSize(170, 30);
    combo->addItem("ada@example.org");
    combo->setBorderColor(QColor(160, 170, 180));
    fields->addWidget(column(combo, "QVComboBox"));
    auto* open = new QVComboBox;
    open->setFixedSize(170, 30);
    open->setEditText("Bo");
    open->setB_IsPopup(true);
    open->setBorderColor(QColor(160, 170, 180));
    fields->addWidget(column(open, "list open"));
    outer->addLayout(fields);

    auto* lists = new QHBoxLayout;
    lists->setSpacing(14);
    // Declared after the window, the model is destroyed before it. The table is still alive then
    // and lets go of its model when that is destroyed.
    QStandardItemModel model;
    lists->addWidget(column(participants(&model), "QVTableView"));
    auto* chat = new QVTextView;
    chat->setFixedSize(220, 118);
    chat->setPlainText("Ada: Good morning, everyone.\nBo: Morning! Can you see my screen?");
    lists->addWidget(column(chat, "QVTextView"));
    auto* spinners = new QWidget;
    auto* sh = new QHBoxLayout(spinners);
    sh->setContentsMargins(0, 0, 0, 0);
    // The spinners are given an angle but not started, so they stand still for the picture. 360 is
    // the image unturned, and 300 is a turn of 60 degrees clockwise.
    for (int angle : {360, 300, 210}) {
        auto* l = new QVLoading;
        l->setFixedSize(32, 32);
        l->setAngle(angle);
        sh->addWidget(l);
    }
    lists->addWidget(column(spinners, "QVLoading"));
    lists->addStretch(1);
    outer->addLayout(lists);

    // Plain views.
    outer->addWidget(caption("Plain views and layouts"));
    auto* plain = new QHBoxLayout;
    plain->setSpacing(10);
    for (const char* name : {"img-layout-itembtn-standard", "img-layout-itembtn-train",
                             "img-layout-itembtn-4", "img-layout-itembtn-9", "img-layout-itembtn-pinp"}) {
        auto* b = new QVImageButton;
        b->setFixedSize(64, 48);
        b->setImage(img(name), img(name), img(name), img(name));
        // The common prefix "img-layout-itembtn-" has 19 characters, so the note keeps just the
        // ending, such as "standard" or "pinp".
        plain->addWidget(column(b, QString(name).mid(19)));
    }
    for (QColor c : {QColor(237, 237, 242), QColor(16, 126, 211)}) {
        auto* v = new QVWidgetView;
        v->setFixedSize(64, 48);
        v->setBackgroundColor(c);
        plain->addWidget(column(v, "QVWidgetView"));
    }
    plain->addStretch(1);
    outer->addLayout(plain);
    // Spare height goes below the last row, so the sections keep their spacing of 10 and stay at
    // the top.
    outer->addStretch(1);

    window.show();
    // Layout and the first painting come with the events that follow show(), so these are let
    // through before the window is grabbed.
    platform::ui::testing::processEvents(50);
    // Run again with the screen scaled by 2 (GalleryAtScaleTwo), it is kept
    // apart.
    const bool scaled = window.devicePixelRatio() > 1;
    const std::string path =
        platform::ui::testing::saveArtefact(&window, scaled ? "widget-gallery-scale2" : "widget-gallery");
    // The checks below read the saved file, so without a path the test ends here.
    ASSERT_FALSE(path.empty());
    const QImage shot(QString::fromStdString(path));
    // The file is in device pixels and the window in points: 760 by 860 becomes 1520 by 1720 at
    // scale 2. The window is asked for its size because its layout may hold it larger than the
    // resize above.
    EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
    // The window's bar across the top is drawn from its image.
    EXPECT_GT(qBlue(shot.pixel(shot.width() / 2, 10)), 150);
}

// On a screen scaled by 2 the images are the ones drawn at twice their size
// and keep their own size for layout: a 20-point icon has 40 pixels across.
TEST(Gallery, ImagesAreSharpOnAScaledScreen) {
    platform::ui::testing::ensureApplication();
    // Comes before the lookup, so that the icon is not one cached by an earlier test.
    platform::ui::resetBundleCaches();
    const QPixmap icon = img("img-statusbar-camera");
    const double scale = qApp->devicePixelRatio();
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(20, 20));
    // Any scale above 1 is expected to pick the double-size image: at 1.5 the icon would still
    // have 40 pixels and a ratio of 2, which gives 20 points.
    EXPECT_EQ(icon.devicePixelRatio(), scale > 1 ? 2.0 : 1.0);
    EXPECT_EQ(icon.width(), scale > 1 ? 40 : 20);
}

}  // namespace
}  // namespace app::uiwidget
