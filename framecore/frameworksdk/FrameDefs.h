// Result codes of component operations beyond the base library's.
#pragma once

#include "framecore/zarivuve/WBaseDefs.h"

// A call made in a state that does not allow it.
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// A session's send buffer is full: wait for the "writable" event, then send again.
constexpr HRESULT E_SEND_BUFFER_FULL = static_cast<HRESULT>(0x8000000Au);
