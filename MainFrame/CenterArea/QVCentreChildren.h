// What the centre containers take from the meeting window: the views of its
// child areas (any may be missing while a panel is not built) and the few
// values of the window they lay out by. The meeting window hands a provider
// to each container. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

namespace mainframe {

struct QVCentreChildren {
    QWidget* meetingUser = nullptr;
    QWidget* chat = nullptr;
    QWidget* dataArea = nullptr;
    QWidget* videoArea = nullptr;
    // The video area's surface (the tiles), which the train layout places.
    QWidget* videoWidgetArea = nullptr;
    std::uint64_t videoTitleHeight = 0;
    std::int32_t productType = 0;
    std::function<void()> videoAreaDidResize;
};
using QVCentreChildrenProvider = std::function<QVCentreChildren()>;

}  // namespace mainframe
