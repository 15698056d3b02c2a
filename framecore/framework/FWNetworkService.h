// The seam through which the network library gives the framework its
// network service. The library sits above the framework, so it installs
// itself here before the framework starts; without it the framework runs
// without a network service and IID_IWNetwork is not answered.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/FrameUnknown.h"

struct FWNetworkService {
    // Makes the service object aggregated under `outer`; null when it cannot.
    // Its NonDelegatingQueryInterface answers IID_IWNetwork.
    FRAMEWORKSDK::CFrameUnknown* (*Create)(IUnknown* outer, IComponentFactory* factory);
    // Starts TCP and UDP with these socket limits and the log path (empty
    // for the data folder); a failure code stops the framework's start.
    HRESULT(*Start)
    (FRAMEWORKSDK::CFrameUnknown* service, int8_t runServer, uint32_t maxTcpSockets, uint32_t maxUdpSockets,
     wchar_t const* logPath);
    // Stops every thread of the service; the framework destroys it after.
    void (*Stop)(FRAMEWORKSDK::CFrameUnknown* service);
};

// Installs the service used by the next start of the framework (copied);
// null removes it. E_INVALIDARG for a record with a missing function.
HRESULT FWSetNetworkService(FWNetworkService const* service);
// False when none is installed.
bool FWGetNetworkService(FWNetworkService* out);
