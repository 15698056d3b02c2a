/*
 * Shows one user's shared screen in a scrollable view with a zoom menu, or a line of text while
 * there is no picture. OnUserVNCState starts and stops the viewing; the viewer answers through
 * onVNCCallBack with the picture's real size, or through onVNCNotify and onVNCFailed when the
 * viewing ends or fails. The zoom menu's enabled state doubles as the flag that a picture size is
 * known, and ResizeVNCView does nothing without it. int_VncHostUserID is the user watched, 0 for
 * none, and it outlives a failed viewer until the sharing itself ends.
 */
#include "MainFrame/DataArea/QVViewVNCCtrl.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>

#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/DataArea/DataAreaTabParts.h"
#include "MainFrame/DataArea/OnResize.h"
#include "platform/ui/Fonts.h"

namespace mainframe {

namespace {

// The numbers are percentages except the last: 1 is the tag for fitting the picture to the area,
// not one per cent, and ResizeVNCView tests for it. It is also the value initData gives int_Scale.
constexpr std::array<ZoomItem, 7> kZoomItems{{{200, "vncView_ScaleMenu_200"},
                                              {150, "vncView_ScaleMenu_150"},
                                              {100, "vncView_ScaleMenu_100"},
                                              {75, "vncView_ScaleMenu_75"},
                                              {50, "vncView_ScaleMenu_50"},
                                              {25, "vncView_ScaleMenu_25"},
                                              {1, "vncView_ScaleMenu_Auto"}}};

// Passes each call straight to an adaptor it holds by value, so every tab made with it has its
// own.
class BridgeViewer : public QVSharingViewer {
public:
    int64_t startView(uint64_t userID, const std::shared_ptr<VNCViewConfigObj>& c,
                      const std::weak_ptr<VNCViewDelegate>& obj) override {
        return a_.startView(userID, c, obj);
    }
    int64_t setConfig(const std::shared_ptr<VNCViewConfigObj>& c) override { return a_.setConfig(c); }
    int64_t getConfig(const std::shared_ptr<VNCViewConfigObj>& c) override { return a_.getConfig(c); }
    int64_t stopView() override { return a_.stopView(); }

private:
    VncViewMPAdaptor a_;
};

// The widget's size with the origin at 0, 0: its own coordinates, not its place in the parent.
QVRect boundsOf(const QWidget* w) {
    return QVRect{0, 0, double(w->width()), double(w->height())};
}

}  // namespace

std::unique_ptr<QVSharingViewer> makeBridgeSharingViewer() {
    return std::make_unique<BridgeViewer>();
}

// A null viewer is replaced by the bridge's.
std::shared_ptr<QVViewVNCCtrl> QVViewVNCCtrl::create(QWidget* parent,
                                                     std::unique_ptr<QVSharingViewer> viewer) {
    return makeLoadedView<QVViewVNCCtrl>(parent, "QVViewVNC",
                                         viewer ? std::move(viewer) : makeBridgeSharingViewer());
}

QVViewVNCCtrl::QVViewVNCCtrl(QWidget* view, std::unique_ptr<QVSharingViewer> viewer)
    : QVViewMeetingDataItemCtrl(view) {
    // Virtual, but inside a constructor the call reaches this class's own version. It sets the
    // kind to 1 and the zoom to fit before the widgets are made.
    initData();
    vncViewMPAdaptor = std::move(viewer);
    const DataAreaTabFrame frame = makeTabFrame(view);
    view_TopArea = frame.top;
    view_BottomArea = frame.bottom;
    popBtn_Scale = addStripPopUp(frame, "popBtn_Scale");
    popBtn_Scale->setMinimumWidth(110);
    auto* bottom = new QVBoxLayout(view_BottomArea);
    bottom->setContentsMargins(0, 0, 0, 0);
    scrollView_VNC = new QScrollArea(view_BottomArea);
    scrollView_VNC->setObjectName("scrollView_VNC");
    scrollView_VNC->setFrameShape(QFrame::NoFrame);
    // The view's size comes from ResizeVNCView; a resizable scroll area would override it.
    scrollView_VNC->setWidgetResizable(false);
    scrollView_VNC->setAlignment(Qt::AlignCenter);
    scrollView_VNC->setStyleSheet("QScrollArea { background: rgb(60, 64, 72); }");
    bottom->addWidget(scrollView_VNC);
    // Made without a parent; the scroll area takes ownership when initVNCData calls setWidget.
    view_VNC = new QWidget;
    view_VNC->setObjectName("view_VNC");
    lab_State = new QLabel(view_BottomArea);
    lab_State->setObjectName("lab_State");
    lab_State->setAlignment(Qt::AlignCenter);
    lab_State->setWordWrap(true);
    lab_State->setStyleSheet("QLabel { color: rgb(226, 230, 236); background: transparent; }");
    lab_State->setFont(platform::ui::systemFont(15));
    lab_State->hide();
}

// Stops the viewer only while a user is being watched. After letViewerGo the user is still set, so
// stopView comes a second time here, and a viewer must accept that.
QVViewVNCCtrl::~QVViewVNCCtrl() {
    if (int_VncHostUserID != 0 && vncViewMPAdaptor) vncViewMPAdaptor->stopView();
}

void QVViewVNCCtrl::initData() {
    itemType = 1;
    int_Scale = 1;
    int_VncHostUserID = 0;
    obj_VncCfg = nullptr;
}

void QVViewVNCCtrl::viewDidLoad() {
    initScaleMenu();
    initVNCData();
    // The text line belongs to no layout, so it follows the scroll area by hand, 24 pixels in on
    // either side: an area 600 wide leaves it 552.
    onResize(scrollView_VNC, [this] {
        lab_State->setGeometry(scrollView_VNC->geometry().adjusted(24, 0, -24, 0));
        if (popBtn_Scale->isEnabled()) ResizeVNCView(false);
    });
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so
    // whenMenuChange can set the index without calling itself.
    QObject::connect(popBtn_Scale, QOverload<int>::of(&QComboBox::activated), view(),
                     [this](int index) { whenMenuChange(index); });
}

void QVViewVNCCtrl::initScaleMenu() {
    popBtn_Scale->clear();
    fillZoomMenu<qlonglong>(popBtn_Scale, kZoomItems);
    // The lookup uses the same value type the menu was filled with, so that the stored tag and
    // int_Scale compare as equals.
    popBtn_Scale->setCurrentIndex(popBtn_Scale->findData(QVariant::fromValue<qlonglong>(int_Scale)));
}

void QVViewVNCCtrl::initVNCData() {
    view_VNC->resize(visibleSize());
    scrollView_VNC->setWidget(view_VNC);
    scrollView_VNC->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_VNC->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Menu and text line are both translated again. The line is rebuilt from its stored key, and an
// empty key leaves it hidden.
void QVViewVNCCtrl::languageChanged() {
    retitleZoomMenu<qlonglong>(popBtn_Scale, kZoomItems);
    showState(str_StateKey);
}

// An empty key means the picture is to be seen: the line goes and the view comes back. The key is
// kept, not the translated text, for languageChanged to use.
void QVViewVNCCtrl::showState(const std::string& key) {
    str_StateKey = key;
    // The screen's view holds nothing while a line stands in its place.
    view_VNC->setVisible(key.empty());
    if (key.empty()) {
        lab_State->hide();
        return;
    }
    lab_State->setText(commonString(key.c_str()));
    lab_State->setGeometry(scrollView_VNC->geometry().adjusted(24, 0, -24, 0));
    lab_State->show();
    // Brings the line above the scroll area, its sibling, which could otherwise cover it.
    lab_State->raise();
    QVLogAdaptor::LogWithFormat("sharing tab: %s", lab_State->text().toStdString().c_str());
}

void QVViewVNCCtrl::viewDidResize() {
    if (popBtn_Scale->isEnabled()) ResizeVNCView(false);
}

// State 2 starts watching that user. State 0 counts only when it comes from the user being
// watched, so the end of someone else's sharing leaves this tab alone. Other states are ignored.
void QVViewVNCCtrl::OnUserVNCState(uint64_t userID, uint8_t state) {
    if (state == 2) {
        int_VncHostUserID = int64_t(userID);
        startVncView();
    } else if (state == 0 && int_VncHostUserID != 0 && uint64_t(int_VncHostUserID) == userID) {
        stopVncView();
    }
}

void QVViewVNCCtrl::onItemClosed() {
    if (int_VncHostUserID != 0) stopVncView();
}

// Expects int_VncHostUserID to be set already. The menu stays disabled until the first size
// report, which keeps resizes from computing with a size not yet known.
void QVViewVNCCtrl::startVncView() {
    popBtn_Scale->setEnabled(false);
    obj_VncCfg = std::make_shared<VNCViewConfigObj>();
    obj_VncCfg->rcView = boundsOf(view_VNC);
    obj_VncCfg->bSendClipboard = 0;
    obj_VncCfg->bSendKeyboardEvent = 0;
    obj_VncCfg->bSendPointerEvent = 0;
    obj_VncCfg->bEnableMouseAutoScroll = 0;
    obj_VncCfg->nZoomPercent = 0;
    obj_VncCfg->hWndParent = view_VNC;
    // A new viewing starts from no size: its first report sizes the view.
    size_RealAppShare = QVSize{0, 0};
    // The viewer gets a weak pointer, so it does not keep the tab alive.
    const int64_t started = vncViewMPAdaptor ? vncViewMPAdaptor->startView(uint64_t(int_VncHostUserID),
                                                                           obj_VncCfg, weak_from_this())
                                             : 0;
    // Without a viewer (this client may not watch, or it could not be
    // made) no picture will come.
    showState(started ? "vncView_msg_Waiting" : "vncView_msg_CannotWatch");
}

// The full stop: it also forgets the user and clears the text line, unlike letViewerGo, which
// leaves both to its callers.
void QVViewVNCCtrl::stopVncView() {
    popBtn_Scale->setEnabled(false);
    if (vncViewMPAdaptor) vncViewMPAdaptor->stopView();
    int_VncHostUserID = 0;
    size_RealAppShare = QVSize{0, 0};
    obj_VncCfg = nullptr;
    showState("");
}

// Empty and repeated sizes are dropped, so a second report of 1280 by 720 changes nothing. For a
// new size the order matters: the menu must be enabled and the size stored before ResizeVNCView,
// which returns at once without the first and multiplies the second.
void QVViewVNCCtrl::onVNCCallBack(const QVSize& s) {
    QVLogAdaptor::LogWithFormat("onVNCCallBack real size:{%g, %g}", s.width, s.height);
    if ((s.width == 0 && s.height == 0) || s == size_RealAppShare) return;
    if (!popBtn_Scale->isEnabled()) popBtn_Scale->setEnabled(true);
    showState("");
    size_RealAppShare = s;
    if (!obj_VncCfg) obj_VncCfg = std::make_shared<VNCViewConfigObj>();
    if (vncViewMPAdaptor) vncViewMPAdaptor->getConfig(obj_VncCfg);
    ResizeVNCView(false);
}

// Ends the viewing but keeps int_VncHostUserID. Clearing the size lets a later report of the same
// size count as new. Callers follow with showState to say why the picture went.
void QVViewVNCCtrl::letViewerGo() {
    popBtn_Scale->setEnabled(false);
    if (vncViewMPAdaptor) vncViewMPAdaptor->stopView();
    size_RealAppShare = QVSize{0, 0};
    obj_VncCfg = nullptr;
}

void QVViewVNCCtrl::onVNCNotify(uint32_t code, const QVSize& size, const QVSize& viewSize) {
    VNCViewDelegate::onVNCNotify(code, size, viewSize);
    // With no user watched, a late closing notice is dropped, so it cannot put a message on a tab
    // already stopped.
    if (code != VNCViewNotifyClosed || int_VncHostUserID == 0) return;
    // The sharer's end of the view went without a word from the room: the
    // tab stays (the sharing state's end removes it) and says so.
    letViewerGo();
    showState("vncView_msg_Closed");
}

void QVViewVNCCtrl::onVNCFailed(uint32_t reason) {
    if (int_VncHostUserID == 0) return;
    // The viewer is let go at once; the user watched stays, so that the end
    // of the sharing state still removes the tab.
    letViewerGo();
    switch (reason) {
        case VNCViewFailedRefused:
            showState("vncView_msg_Refused");
            break;
        case VNCViewFailedNotSharing:
            showState("vncView_msg_NotSharing");
            break;
        case VNCViewFailedNotAllowed:
            showState("vncView_msg_NotAllowed");
            break;
        case VNCViewFailedNoSession:
            showState("vncView_msg_NoSession");
            break;
        // A reason not listed above gets the text for a refusal.
        default:
            showState("vncView_msg_Refused");
            break;
    }
}

QSize QVViewVNCCtrl::visibleSize() const {
    return scrollView_VNC->viewport()->size();
}

// The whole scroll area, scroll bars included. The viewport of visibleSize is smaller while bars
// are shown, so fitting to it just after a large zoom would leave the picture too small.
QSize QVViewVNCCtrl::scrollBounds() const {
    return scrollView_VNC->size();
}

// With fromPopUp the tag is read from the menu, otherwise from int_Scale, the last choice kept. A
// tag of 150 turns a 1280 by 720 picture into 1920 by 1080. Tag 1, or a factor that is not above 0
// (a menu entry without data reads as 0), fits the view to the scroll area.
void QVViewVNCCtrl::ResizeVNCView(bool fromPopUp) {
    if (!popBtn_Scale->isEnabled()) return;
    const int64_t tag = fromPopUp ? popBtn_Scale->currentData().toLongLong() : int_Scale;
    QSizeF size;
    bool fitted = true;
    if (tag != 1) {
        const float factor = float(double(tag) / 100.0);
        if (factor > 0) {
            size =
                QSizeF(size_RealAppShare.width * double(factor), size_RealAppShare.height * double(factor));
            fitted = false;
        }
    }
    if (fitted) {
        // Fitted into the visible area: without scrollers it is the whole
        // scroll view.
        size = QSizeF(scrollBounds());
    }
    view_VNC->setGeometry(0, 0, int(size.width()), int(size.height()));
    autoSetViewOrigin();
    if (obj_VncCfg) {
        // Taken after the view has its new geometry, since the viewer is told the view's size and
        // not the zoom.
        obj_VncCfg->rcView = boundsOf(view_VNC);
        if (vncViewMPAdaptor) vncViewMPAdaptor->setConfig(obj_VncCfg);
    }
}

// Works out the margins and scroll bars for each axis on its own. In an area of 1000 by 700, a
// view of 640 by 480 gives insets of 180 and 110 and no bars; one of 1280 by 600 gives 0 and 50,
// with a horizontal bar only. Equal sizes need no bar, which is the fitted case.
void QVViewVNCCtrl::autoSetViewOrigin() {
    const uint64_t vw = uint64_t(std::max(0, view_VNC->width())),
                   vh = uint64_t(std::max(0, view_VNC->height()));
    const QSize b = scrollBounds();
    const uint64_t sw = uint64_t(std::max(0, b.width())), sh = uint64_t(std::max(0, b.height()));
    // The sizes are unsigned, so the comparison must come before the subtraction, which would wrap
    // round for a view larger than the area.
    insetLeft = sw >= vw ? int64_t((sw - vw) / 2) : 0;
    insetBottom = sh >= vh ? int64_t((sh - vh) / 2) : 0;
    horizontalScroller = sw < vw;
    verticalScroller = sh < vh;
    scrollView_VNC->setHorizontalScrollBarPolicy(horizontalScroller ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
    scrollView_VNC->setVerticalScrollBarPolicy(verticalScroller ? Qt::ScrollBarAlwaysOn
                                                                : Qt::ScrollBarAlwaysOff);
}

// An index outside the menu is ignored. The index is set before the resize because
// ResizeVNCView(true) reads the menu's current entry. Before any size is known only int_Scale is
// stored, and the first size report applies it.
void QVViewVNCCtrl::whenMenuChange(int index) {
    if (index < 0 || index >= popBtn_Scale->count()) return;
    const int64_t tag = popBtn_Scale->itemData(index).toLongLong();
    popBtn_Scale->setCurrentIndex(index);
    if (!(size_RealAppShare.width == 0 && size_RealAppShare.height == 0)) ResizeVNCView(true);
    int_Scale = tag;
}

}  // namespace mainframe
