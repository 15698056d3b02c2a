// The data area's whiteboard bridge: the core bridge's MultiWhiteBoardAdaptor
// behind DataAreaBoards, with the data area as the board set's view delegate.
// Main thread only.
#pragma once

#include <memory>

#include "MainFrame/DataArea/DataAreaBoards.h"

namespace mainframe {

std::shared_ptr<DataAreaBoards> makeBridgeBoards();

}  // namespace mainframe
