/*
 * Lays out the standard layout's three columns and moves the child areas' views into them. Control
 * enters by two ways: setWndState adopts the children and shows, hides or widens columns by bFull,
 * while the root widget forwards its resizes to viewDidResize, which recomputes the column frames.
 * Both ask the provider for the children on each call, so a panel built later is picked up the
 * next time. They share vidoAreaTitleHeight, stored by the first and used by the second, and
 * applying_, which keeps the video area from being told of a resize by both at once.
 */
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLCRCtrl.h"

#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/CenterArea/CenterLayoutGeometry.h"
#include "MainFrame/CenterArea/CentreViews.h"
#include "platform/ui/UiLoader.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

using platform::ui::bounds;
using platform::ui::frame;
using platform::ui::Rect;

namespace {

// The root view of the container: relays its resizes to the controller.
class QVLayoutViewForLCR : public QWidget {
public:
    explicit QVLayoutViewForLCR(QWidget* parent) : QWidget(parent) {}
    // Not owned, and null until viewDidLoad sets it, so resizes during construction go no further
    // than the base class.
    QVViewMeetingLayoutForLCRCtrl* ctrl = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (ctrl) ctrl->viewDidResize(frame(this));
    }
};

}  // namespace

void registerLayoutViewForLCR() {
    // The constructor calls this for each container it builds; the check makes the later calls do
    // nothing.
    if (platform::ui::UiLoader::isRegistered("QVLayoutViewForLCR")) return;
    platform::ui::UiLoader::registerWidgetClass(
        "QVLayoutViewForLCR", [](QWidget* parent) -> QWidget* { return new QVLayoutViewForLCR(parent); });
}

// The comma expression registers the root's class before the base constructor gets the interface
// name, since loading needs the class to be known. viewDidLoad runs last because it works on the
// outlets and view_.
QVViewMeetingLayoutForLCRCtrl::QVViewMeetingLayoutForLCRCtrl(QVCentreChildrenProvider children,
                                                             QWidget* parent)
    : QVViewController((registerLayoutViewForLCR(), "QVViewMeetingLayoutForLCR"), parent),
      children_(std::move(children)) {
    view_ = view();
    view_Left = outlet<QWidget>("view_Left");
    view_Center = outlet<QWidget>("view_Center");
    view_Right = outlet<QWidget>("view_Right");
    viewDidLoad();
}

void QVViewMeetingLayoutForLCRCtrl::viewDidLoad() {
    using namespace platform::ui;
    if (view_Left) setAutoresizingMask(view_Left, kViewHeightSizable);
    if (view_Center) setAutoresizingMask(view_Center, kViewWidthSizable | kViewHeightSizable);
    if (view_Right) setAutoresizingMask(view_Right, kViewMinXMargin | kViewHeightSizable);
    // A root of another class gives null here, and the controller then gets no resize calls.
    if (auto* root = dynamic_cast<QVLayoutViewForLCR*>(view_)) root->ctrl = this;
}

// Takes the width from the left column but the height from the root, so the column's width must be
// set before this is called.
void QVViewMeetingLayoutForLCRCtrl::resetLeftFrame() {
    if (!view_Left) return;
    const QVCentreChildren c = children_ ? children_() : QVCentreChildren{};
    const auto col = centre::splitLeftColumn(frame(view_Left).width, frame(view_).height);
    centre::adopt(c.meetingUser, view_Left, col.userList);
    centre::adopt(c.chat, view_Left, col.chat);
}

void QVViewMeetingLayoutForLCRCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& s) {
    // A state of another mode, or a missing column, leaves the container as it was.
    if (!s || s->bMode != LayoutMode::kStandard || !view_Left || !view_Center || !view_Right) return;
    const QVCentreChildren c = children_ ? children_() : QVCentreChildren{};
    // Set while the children are moved, so that a resize arriving meanwhile does not call
    // videoAreaDidResize on top of the call made below.
    applying_ = true;
    vidoAreaTitleHeight = c.videoTitleHeight;
    view_Left->show();
    resetLeftFrame();
    centre::adopt(c.dataArea, view_Center, bounds(view_Center));
    centre::adopt(c.videoArea, view_Right, bounds(view_Right));
    if (c.videoAreaDidResize) c.videoAreaDidResize();
    const Rect root = bounds(view_);
    // Values 1, 2 and 3 hide the left column. Only 1 and the default give the centre a new frame;
    // 2 and 3 leave its frame alone and differ in whether the data area is shown.
    switch (s->bFull) {
        case 2:
            view_Left->hide();
            centre::setShown(c.dataArea, true);
            break;
        case 3:
            view_Left->hide();
            centre::setShown(c.dataArea, false);
            break;
        case 1:
            view_Left->hide();
            platform::ui::setFrame(view_Center,
                                   centre::standardCenter(1, root.width, bounds(view_Left).width,
                                                          bounds(view_Right).width, frame(view_).height));
            centre::setShown(c.dataArea, true);
            break;
        default:
            view_Left->show();
            platform::ui::setFrame(view_Center,
                                   centre::standardCenter(0, root.width, bounds(view_Left).width,
                                                          bounds(view_Right).width, frame(view_).height));
            centre::setShown(c.dataArea, true);
            break;
    }
    applying_ = false;
}

void QVViewMeetingLayoutForLCRCtrl::viewDidResize(const Rect& f) {
    // A resize that arrives while the root is hidden is dropped, so the columns keep their old
    // frames.
    if (!view_ || view_->isHidden() || !view_Left || !view_Center || !view_Right) return;
    const auto cols = centre::standardColumns(f, bounds(view_Left).width, vidoAreaTitleHeight);
    platform::ui::setFrame(view_Left, cols.left);
    // Has to follow the new frame of view_Left, whose width it reads.
    resetLeftFrame();
    const Rect b = bounds(view_);
    QVLogAdaptor::Trace("centre columns: root %.0fx%.0f, left %.0f, video %.0f", b.width, b.height,
                        cols.left.width, cols.right.width);
    platform::ui::setFrame(view_Center, cols.center);
    platform::ui::setFrame(view_Right, cols.right);
    const QVCentreChildren c = children_ ? children_() : QVCentreChildren{};
    // The provider may hand out a view that sits in another container at the moment. The parent
    // check keeps this one from resizing what it does not hold.
    if (c.dataArea && c.dataArea->parentWidget() == view_Center)
        platform::ui::setFrame(c.dataArea, bounds(view_Center));
    if (c.videoArea && c.videoArea->parentWidget() == view_Right) {
        platform::ui::setFrame(c.videoArea, bounds(view_Right));
        if (!applying_ && c.videoAreaDidResize) c.videoAreaDidResize();
    }
}

}  // namespace mainframe
