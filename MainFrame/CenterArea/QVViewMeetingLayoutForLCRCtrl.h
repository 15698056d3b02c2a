// The left/centre/right centre container of the standard layout:
// participant list over chat on the left, the data area in the centre and a
// column of video tiles on the right whose width follows the height (four
// 4:3 tiles under the video area's title). Its root view relays every resize
// to the controller. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "MainFrame/CenterArea/QVCentreChildren.h"
#include "app/UIWidget/QVWindowController.h"
#include "platform/ui/Geometry.h"

namespace mainframe {

class QVViewMeetingLayoutForLCRCtrl : public app::uiwidget::QVViewController {
public:
    QVViewMeetingLayoutForLCRCtrl(QVCentreChildrenProvider children, QWidget* parent);
    void viewDidLoad() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void viewDidResize(const platform::ui::Rect& frame);
    void resetLeftFrame();

    QWidget* view_ = nullptr;
    QWidget* view_Left = nullptr;
    QWidget* view_Center = nullptr;
    QWidget* view_Right = nullptr;
    std::uint64_t vidoAreaTitleHeight = 0;

private:
    QVCentreChildrenProvider children_;
    bool applying_ = false;
};

// Registers "QVLayoutViewForLCR" with the interface loader: a plain view
// that tells the controller owning it (the "ctrl" it is given) of every
// resize.
void registerLayoutViewForLCR();

}  // namespace mainframe
