/*
 * Keeps one process-wide service record behind a lock: installing copies it in, null clears it,
 * and a lookup copies it out.
 */
#include "framecore/framework/FWNetworkService.h"

#include "framecore/zarivuve/WMutex.h"

namespace {
ZARIVUVE::WMutex g_Lock;
bool g_bInstalled QV_GUARDED_BY(g_Lock) = false;
FWNetworkService g_Service QV_GUARDED_BY(g_Lock){};
}  // namespace

HRESULT FWSetNetworkService(FWNetworkService const* service) {
    ZARIVUVE::WMutexLock hold(g_Lock);
    if (!service) {
        g_bInstalled = false;
        g_Service = {};
        return S_OK;
    }
    // Checked before the copy, so a refused record leaves the one installed earlier in place.
    if (!service->Create || !service->Start || !service->Stop) return E_INVALIDARG;
    g_Service = *service;
    g_bInstalled = true;
    return S_OK;
}

bool FWGetNetworkService(FWNetworkService* out) {
    ZARIVUVE::WMutexLock hold(g_Lock);
    if (!g_bInstalled || !out) return false;
    *out = g_Service;
    return true;
}
