// The left/right centre container: participant list over chat in a left
// column (under a strip of video tiles in the train layout with picture in
// picture), and the data area or the video area on the right. It owns no
// content: it takes the child areas' views into its own and gives them
// frames for each window state. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "MainFrame/CenterArea/QVCentreChildren.h"
#include "app/UIWidget/QVWindowController.h"

namespace mainframe {

class QVViewMeetingLayoutForLRCtrl : public app::uiwidget::QVViewController {
public:
    QVViewMeetingLayoutForLRCtrl(QVCentreChildrenProvider children, QWidget* parent);
    void viewDidLoad() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);

    QWidget* view_LeftTop = nullptr;
    QWidget* view_Left = nullptr;
    QWidget* view_Right = nullptr;
    std::int64_t int_VideoAreaHeightOnTrainLayout = 180;

private:
    QVCentreChildrenProvider children_;
};

}  // namespace mainframe
