// The fake set controller behind a plain interface: its header brings the
// whiteboard's own value types, which the conference core's headers define
// too, so the tests that hold a container reach it only through this.
#pragma once

#include <string>
#include <vector>

namespace wbtest {

// An IWMultiWBController* that records the windows' eight operations; its
// getters answer `answer`.
void* NewController(int answer);
void DeleteController(void* controller);
std::vector<std::string> ControllerCalls(void* controller);

}  // namespace wbtest
