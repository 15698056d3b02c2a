#include "framecore/framework/FWNetworkService.h"

#include <mutex>

namespace {
std::mutex g_Lock;
bool g_bInstalled = false;
FWNetworkService g_Service{};
}  // namespace

HRESULT FWSetNetworkService(FWNetworkService const* service) {
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!service) {
        g_bInstalled = false;
        g_Service = {};
        return S_OK;
    }
    if (!service->Create || !service->Start || !service->Stop) return E_INVALIDARG;
    g_Service = *service;
    g_bInstalled = true;
    return S_OK;
}

bool FWGetNetworkService(FWNetworkService* out) {
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!g_bInstalled || !out) return false;
    *out = g_Service;
    return true;
}
