/*
 * Arranges a left column and a right area for the window states that use two parts. setWndState
 * does the work in one of two branches: train mode with picture in picture puts a strip of tiles
 * in view_LeftTop above the lists, and the rest give the lists the full height and choose what
 * stands on the right. Views are taken over from the provider's current children on each call, and
 * between calls the autoresizing masks alone adapt the columns.
 */
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLRCtrl.h"

#include <QWidget>
#include <cmath>

#include "MainFrame/CenterArea/CenterLayoutGeometry.h"
#include "MainFrame/CenterArea/CentreViews.h"
#include "platform/ui/ViewGeometry.h"

namespace mainframe {

using platform::ui::bounds;
using platform::ui::frame;
using platform::ui::Rect;

QVViewMeetingLayoutForLRCtrl::QVViewMeetingLayoutForLRCtrl(QVCentreChildrenProvider children, QWidget* parent)
    : QVViewController("QVViewMeetingLayoutForLR", parent), children_(std::move(children)) {
    view_LeftTop = outlet<QWidget>("view_LeftTop");
    view_Left = outlet<QWidget>("view_Left");
    view_Right = outlet<QWidget>("view_Right");
    viewDidLoad();
}

void QVViewMeetingLayoutForLRCtrl::viewDidLoad() {
    using namespace platform::ui;
    if (view_Left) setAutoresizingMask(view_Left, kViewHeightSizable);
    if (view_LeftTop) setAutoresizingMask(view_LeftTop, kViewMinYMargin);
    if (view_Right) setAutoresizingMask(view_Right, kViewWidthSizable | kViewHeightSizable);
    centre::setShown(view_LeftTop, false);
    int_VideoAreaHeightOnTrainLayout = 180;
}

void QVViewMeetingLayoutForLRCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& s) {
    // view_LeftTop is not required: without it the train branch skips the strip and still places
    // the lists and the data area.
    if (!s || !view_Left || !view_Right) return;
    const QVCentreChildren c = children_ ? children_() : QVCentreChildren{};
    const double containerHeight = frame(view()).height;
    auto splitLeft = [&](double width, double height) {
        const auto col = centre::splitLeftColumn(width, height);
        centre::adopt(c.meetingUser, view_Left, col.userList);
        centre::adopt(c.chat, view_Left, col.chat);
    };
    // This branch returns by itself, because the code after it hides the strip and gives the left
    // column the full height.
    if (s->bMode == LayoutMode::kTrain && s->bVideoRelayID == VideoSplit::kPictureInPicture) {
        const auto t =
            centre::trainColumn(frame(view_Left).width, containerHeight, int_VideoAreaHeightOnTrainLayout);
        if (view_LeftTop) {
            platform::ui::setFrame(view_LeftTop, t.videoStrip);
            view_LeftTop->show();
            centre::adopt(c.videoWidgetArea, view_LeftTop, bounds(view_LeftTop));
            if (c.videoAreaDidResize) c.videoAreaDidResize();
        }
        platform::ui::setFrame(view_Left, t.left);
        splitLeft(t.left.width, t.left.height);
        centre::adopt(c.dataArea, view_Right, bounds(view_Right));
        const bool full = s->bFull == FullScreen::kPanelsAside || s->bFull == FullScreen::kData;
        // Full screen is settled after the views are adopted and framed, so strip, lists and tiles
        // are hidden together while the data area stays shown.
        centre::setShown(view_LeftTop, !full);
        centre::setShown(view_Left, !full);
        centre::setShown(c.videoWidgetArea, !full);
        centre::setShown(c.dataArea, true);
        return;
    }
    // Fractions are dropped to keep the column on whole points: a width of 240.7 becomes 240.
    const double W = std::trunc(frame(view_Left).width);
    const double H = std::trunc(containerHeight);
    centre::setShown(view_LeftTop, false);
    platform::ui::setFrame(view_Left, {0, 0, W, H});
    view_Left->show();
    splitLeft(W, H);
    // A state that is neither video nor train, with a product type other than 2, matches no branch
    // and leaves the right side as it is.
    if (s->bMode == LayoutMode::kVideo) {
        centre::adopt(c.videoArea, view_Right, bounds(view_Right));
        if (c.videoAreaDidResize) c.videoAreaDidResize();
    } else if (s->bMode == LayoutMode::kTrain || c.productType == 2) {
        centre::adopt(c.dataArea, view_Right, bounds(view_Right));
    }
}

}  // namespace mainframe
