/*
 * Connects the framework to the network library through a table of three functions that create,
 * start and stop a CFWNetwork. Installing the table only registers it; the network itself comes up
 * in StartService, and StopService takes it down again.
 */
#include "framecore/wnetwork/WNetFrameworkService.h"

#include <vector>

#include "framecore/framework/FWNetworkService.h"
#include "framecore/wnetwork/CFWNetwork.h"
#include "framecore/zarivuve/WText.h"

namespace {

FRAMEWORKSDK::CFrameUnknown* CreateService(IUnknown* outer, IComponentFactory* factory) {
    // Memory shortage gives null here rather than an exception.
    return new (std::nothrow) CFWNetwork(outer, factory);
}

HRESULT StartService(FRAMEWORKSDK::CFrameUnknown* service, int8_t runServer, uint32_t maxTcp, uint32_t maxUdp,
                     wchar_t const* logPath) {
    auto* network = dynamic_cast<CFWNetwork*>(service);
    if (!network) return E_UNEXPECTED;
    std::string path;
    if (logPath && *logPath) {
        // At up to four UTF-8 bytes per character, 16,384 bytes hold any path of 4,095 characters
        // and its terminator.
        std::vector<char> utf8(4096 * 4);
        if (!ZARIVUVE::ConvertUnicodeToUtf8(logPath, utf8.data(), static_cast<int>(utf8.size())))
            return E_INVALIDARG;
        path = utf8.data();
    }
    (void)runServer;  // the limits already say it
    return network->InitNetwork(1, 1, maxTcp, maxUdp, path.empty() ? nullptr : path.c_str()) ? S_OK
                                                                                             : E_UNEXPECTED;
}

void StopService(FRAMEWORKSDK::CFrameUnknown* service) {
    if (auto* network = dynamic_cast<CFWNetwork*>(service)) network->ReleaseNetwork();
}

}  // namespace

HRESULT WNET_InstallFrameworkService() {
    // Static, so the table's address stays valid after this function returns.
    static const FWNetworkService service{&CreateService, &StartService, &StopService};
    return FWSetNetworkService(&service);
}
