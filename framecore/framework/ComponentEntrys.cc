#include "framecore/framework/ComponentEntrys.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framecore/frameworksdk/ComponentIds.h"

namespace {

// A stand-in makes nothing: the module's library is not in the program.
FRAMEWORKSDK::CFrameUnknown* CreateNothing(IUnknown*, IComponentFactory*, int* result) {
    if (result) *result = E_FAIL;
    return nullptr;
}

// The template table of one stand-in module and its entry function; each
// stand-in is one instance of this template.
template <int N>
struct StandIn {
    static ComponentTemplate s_Templates[];
    static uint32_t const s_Count;

    static HRESULT GetComponentObject(ComponentTemplate** table, uint32_t* count) {
        return CPDllGetComponentObject(table, count, s_Templates, s_Count);
    }
    static HRESULT CreateComponent(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                   IComponentFactory* factory, void** out) {
        return CPDllCreateComponent2(clsid, iid, outer, factory, out, s_Templates, static_cast<int>(s_Count));
    }
    static HRESULT Entry(ComponentDll* table) {
        return CPDllFillComponentDll(table, CPDllGetInfo, GetComponentObject, CPDllCanUnloadNow,
                                     CreateComponent);
    }
};

template <>
ComponentTemplate StandIn<0>::s_Templates[] = {
    {"SessionManager2", &CLSID_SessionManager2, nullptr, CreateNothing},
};
template <>
ComponentTemplate StandIn<1>::s_Templates[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, CreateNothing},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, CreateNothing},
    {"GlobalDeviceManager", &CLSID_AVDevManager, nullptr, CreateNothing},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, CreateNothing},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, CreateNothing},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, CreateNothing},
};
template <>
ComponentTemplate StandIn<2>::s_Templates[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, CreateNothing},
};
template <>
ComponentTemplate StandIn<3>::s_Templates[] = {
    {"VncViewMP", &CLSID_VncViewMP, nullptr, CreateNothing},
};
template <>
ComponentTemplate StandIn<4>::s_Templates[] = {
    {"FileMP2", &CLSID_FileMP2, nullptr, CreateNothing},
};
template <>
ComponentTemplate StandIn<5>::s_Templates[] = {
    {"FileManager2", &CLSID_FileManager2, nullptr, CreateNothing},
};
template <>
ComponentTemplate StandIn<6>::s_Templates[] = {
    {"RUDA", &CLSID_WMultiWhiteBoard, nullptr, CreateNothing},
};
template <>
uint32_t const StandIn<0>::s_Count = 1;
template <>
uint32_t const StandIn<1>::s_Count = 6;
template <>
uint32_t const StandIn<2>::s_Count = 1;
template <>
uint32_t const StandIn<3>::s_Count = 1;
template <>
uint32_t const StandIn<4>::s_Count = 1;
template <>
uint32_t const StandIn<5>::s_Count = 1;
template <>
uint32_t const StandIn<6>::s_Count = 1;

struct FixedModule {
    char const* name;
    PFN_ComponentEntry standIn;
};
const FixedModule kFixed[g_nComponentEntrys] = {
    {"SessionManager", &StandIn<0>::Entry},  {"WAVDevice", &StandIn<1>::Entry},
    {"WMultiAVMP", &StandIn<2>::Entry},      {"AppShare", &StandIn<3>::Entry},
    {"FileMP2", &StandIn<4>::Entry},         {"FileManager2", &StandIn<5>::Entry},
    {"MultiWhiteBoard", &StandIn<6>::Entry},
};

struct Registry {
    std::mutex lock;
    PFN_ComponentEntry fixed[g_nComponentEntrys] = {};
    std::vector<PFN_ComponentEntry> added;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

HRESULT FWSetComponentEntry(char const* moduleName, PFN_ComponentEntry entry) {
    if (!moduleName) return E_INVALIDARG;
    for (int i = 0; i < g_nComponentEntrys; ++i) {
        if (std::strcmp(kFixed[i].name, moduleName) == 0) {
            std::lock_guard<std::mutex> hold(registry().lock);
            registry().fixed[i] = entry;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT FWAddComponentEntry(PFN_ComponentEntry entry) {
    if (!entry) return E_POINTER;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (std::find(r.added.begin(), r.added.end(), entry) == r.added.end()) r.added.push_back(entry);
    return S_OK;
}

HRESULT FWRemoveComponentEntry(PFN_ComponentEntry entry) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = std::find(r.added.begin(), r.added.end(), entry);
    if (it == r.added.end()) return E_FAIL;
    r.added.erase(it);
    return S_OK;
}

std::vector<ComponentEntry> FWGetComponentEntrys() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<ComponentEntry> entries;
    entries.reserve(g_nComponentEntrys + r.added.size());
    for (int i = 0; i < g_nComponentEntrys; ++i) {
        entries.push_back({kFixed[i].name, r.fixed[i] ? r.fixed[i] : kFixed[i].standIn});
    }
    for (PFN_ComponentEntry e : r.added) entries.push_back({"", e});
    return entries;
}

bool FWIsStandInEntry(PFN_ComponentEntry entry) {
    for (FixedModule const& m : kFixed) {
        if (m.standIn == entry) return true;
    }
    return false;
}
