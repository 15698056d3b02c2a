// The driver's whiteboard commands: the room's board set started as the
// meeting window would start it, boards opened (blank, a local picture or
// pictures, a file of the room's list), objects of every kind drawn with
// the boards' own tools (texts, which have no tool input here, are placed
// directly), objects erased, pages turned, the zoom set and the boards'
// objects and page backgrounds listed. The board set's view messages print
// as "WB.<message>(...)" lines, its notifications as "WB.OnNotify(<code>)".
//
// Points are page units with y growing upwards from the bottom edge, as
// the boards keep them; "<board>" is a board id or "active". Main thread
// only.
#pragma once

#include <span>

#include "tools/driver/InRoomCommands.h"

namespace qvdriver {

std::span<const Command> WBCommands();

}  // namespace qvdriver
