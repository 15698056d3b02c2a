// How the in-room action and the two room switches reach the state objects:
// through the procedure factory that the state controller is given.
#pragma once

#include "meetingcore/state/ConfProcedures.h"

class IRoomContext;

namespace inroom {

// Sets the factory's makers of the in-room action and of the group and
// main switches; every procedure they make works on `context`, which must
// outlive the state controller. The other makers are left as they are.
void InstallInRoomProcedures(ConfProcedureFactory& factory, IRoomContext& context);

}  // namespace inroom
