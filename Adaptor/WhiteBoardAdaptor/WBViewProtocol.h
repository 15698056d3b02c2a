// The board views' messages as the windows receive them: the protocol the
// view delegate given to MultiWhiteBoardAdaptor::create adopts. Windows
// include it from here, not from the component.
#pragma once

#include "MultiWhiteBoard/MultiWBViewProtocol.h"
