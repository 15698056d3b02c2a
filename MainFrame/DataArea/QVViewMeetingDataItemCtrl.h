// The base of the meeting data area's tabs: its kind (0 whiteboard, 1
// application sharing, 2 media share), its user data (the board id, or the
// tab's item id) and the calls the data area forwards. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/UIWidget/QVWindowController.h"

class QWidget;

namespace mainframe {

class QVViewMeetingDataItemCtrl : public app::uiwidget::QVViewController {
public:
    using QVViewController::QVViewController;

    virtual void initData() {}
    virtual void viewDidResize() {}
    virtual void OnUserDataState(uint64_t /*userID*/, uint8_t /*state*/) {}
    // The user closed the tab.
    virtual void onItemClosed() {}

    // Forwarded by kind: the sharing tab, the media-share tab, the whiteboard tab.
    virtual void OnUserVNCState(uint64_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnUserMediaShare(uint64_t /*userID*/, uint8_t /*audioID*/, uint8_t /*videoID*/) {}
    virtual void SetCurPage(int /*page*/) {}
    virtual void OnUpdateViewBkColor(int /*colour*/) {}
    virtual void InitView(uint64_t /*boardID*/, int /*totalPages*/, int /*page*/, int /*zoom*/,
                          int& /*width*/, int& /*height*/, const std::string& /*message*/, int /*progress*/,
                          int /*colour*/) {}
    // The sharing tab's watched user; 0 when none.
    virtual uint64_t sharingUser() const { return 0; }
    // Where the whiteboard component puts the board's page view.
    virtual QWidget* boardParent() { return nullptr; }

    int32_t itemType = 0;
    uint64_t int_UserData = 0;
};

}  // namespace mainframe
