// What the video area asks of the meeting window, which sits above it: the
// window state in force and the ways to change it, the product type and the
// room's adaptor. The meeting window implements it and hands itself to its
// video area; tests hand a fake. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"

namespace mainframe {

class QVVideoAreaHost {
public:
    virtual ~QVVideoAreaHost() = default;
    // A copy of the state in force.
    virtual std::shared_ptr<RoomWndStateObj> MainframeWndState() = 0;
    // A local change: applied, stored and sent by the main speaker.
    virtual void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // Stored and sent only (a dragged tile).
    virtual void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // Whether `state` has another mode than the state in force.
    virtual bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    virtual int32_t productType() = 0;
    virtual std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() = 0;
};

}  // namespace mainframe
