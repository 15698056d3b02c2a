// What the meeting data area and its whiteboard tabs ask of the whiteboard
// bridge: make a board the active one, its zoom, background colour and page,
// and closing it. Without a whiteboard component nothing is behind it and
// the calls do nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace mainframe {

class QVViewMeetingDataAreaCtrl;

class DataAreaBoards {
public:
    virtual ~DataAreaBoards() = default;
    // Has the room's board set made with the data area as its view
    // delegate; false while the room has no whiteboard (yet).
    virtual bool create(const std::weak_ptr<QVViewMeetingDataAreaCtrl>& area) {
        (void)area;
        return false;
    }
    virtual void setActiveWB(uint64_t boardID) = 0;
    virtual void setCurZoom(uint64_t boardID, int32_t zoom) = 0;
    virtual void setViewBkColor(uint64_t boardID, int32_t colour) = 0;
    virtual void setCurPage(uint64_t boardID, int32_t page) = 0;
    virtual void close(uint64_t boardID) = 0;
};

}  // namespace mainframe
