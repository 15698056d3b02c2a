// What the meeting data area and its whiteboard tabs ask of the whiteboard
// bridge: make a board the active one, its zoom, background colour and page,
// and closing it. Without a whiteboard component nothing is behind it and
// the calls do nothing. Main thread only.
#pragma once

#include <cstdint>

namespace mainframe {

class DataAreaBoards {
public:
    virtual ~DataAreaBoards() = default;
    virtual void setActiveWB(uint64_t boardID) = 0;
    virtual void setCurZoom(uint64_t boardID, int32_t zoom) = 0;
    virtual void setViewBkColor(uint64_t boardID, int32_t colour) = 0;
    virtual void setCurPage(uint64_t boardID, int32_t page) = 0;
    virtual void close(uint64_t boardID) = 0;
};

}  // namespace mainframe
