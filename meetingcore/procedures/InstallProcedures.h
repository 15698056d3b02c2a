// The installer of the login, room-selection and start-up procedures: it
// makes them the procedures of the container's states. Its own file, apart
// from what the procedures share (ProcedureSupport.h), so that the shared
// support does not include the procedures that include it. Main thread;
// the program or a test calls it once, before the first state object is
// taken.
#pragma once

#include "meetingcore/procedures/ProcedureSupport.h"

class CConfDataContainer;

void InstallConfProcedures(CConfDataContainer& container, ProcedureOptions options = {});
