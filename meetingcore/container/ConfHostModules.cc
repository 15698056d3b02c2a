/*
 * Registers the framework's network service and the entry points of component modules under fixed
 * names. The outcomes are gathered in flags and combined only at the end, so a failure in one
 * group does not stop the later groups from being tried.
 */
#include "meetingcore/container/ConfHostModules.h"

#include "AVCore/WAVDevice/WAVDevice.h"
#include "AVCore/wmultiavmp/WMultiAVMP.h"
#include "FileMP/FileMP.h"
#include "FileManager/FileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "appshare/WVncMP/VncViewMP.h"
#include "framecore/framework/ComponentEntrys.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/WNetFrameworkService.h"

bool InstallConfHostModules() {
    const bool network = SUCCEEDED(WNET_InstallFrameworkService());
    const bool sessions = SUCCEEDED(FWSetComponentEntry("SessionManager", QVDll_SessionManager));
    // Within a pair the && short-circuits: when WAVDevice is refused, WMultiAVMP is not tried, but
    // files, sharing and boards still are.
    const bool devices = SUCCEEDED(FWSetComponentEntry("WAVDevice", QVDll_WAVDevice)) &&
                         SUCCEEDED(FWSetComponentEntry("WMultiAVMP", QVDll_WMultiAVMP));
    const bool files = SUCCEEDED(FWSetComponentEntry("FileMP2", QVDll_FileMP2)) &&
                       SUCCEEDED(FWSetComponentEntry("FileManager2", QVDll_FileManager2));
    const bool sharing = SUCCEEDED(FWSetComponentEntry("AppShare", QVDll_AppShare));
    const bool boards = SUCCEEDED(FWSetComponentEntry("MultiWhiteBoard", QVDll_MultiWhiteBoard));
    return network && sessions && devices && files && sharing && boards;
}
