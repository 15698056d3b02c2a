/*
 * Registers the core's general procedures and then the in-room ones on the shared container; the
 * module installation that follows alone decides the result.
 */
#include "app/Shell/CoreHost.h"

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/ConfHostModules.h"
#include "meetingcore/inroom/ContainerRoomContext.h"
#include "meetingcore/procedures/InstallProcedures.h"

namespace app::shell {

bool installCoreHost() {
    CConfDataContainer* c = CConfDataContainer::getInstance();
    InstallConfProcedures(*c);
    inroom::InstallInRoomProcedures(*c);
    return InstallConfHostModules();
}

}  // namespace app::shell
