#include "meetingcore/container/ConfHostModules.h"

#include "AVCore/WAVDevice/WAVDevice.h"
#include "framecore/framework/ComponentEntrys.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/WNetFrameworkService.h"

bool InstallConfHostModules() {
    const bool network = SUCCEEDED(WNET_InstallFrameworkService());
    const bool sessions = SUCCEEDED(FWSetComponentEntry("SessionManager", QVDll_SessionManager));
    const bool devices = SUCCEEDED(FWSetComponentEntry("WAVDevice", QVDll_WAVDevice));
    return network && sessions && devices;
}
