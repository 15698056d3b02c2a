#include "framecore/framework/ComponentEntrys.h"

#include <algorithm>
#include <cstring>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WMutex.h"

namespace {

// A stand-in makes nothing: the module's library is not in the program.
FRAMEWORKSDK::CFrameUnknown* CreateNothing(IUnknown*, IComponentFactory*, int* result) {
    // The result pointer is optional, so callers may pass null and rely on the null return alone.
    if (result) *result = E_FAIL;
    return nullptr;
}

// The template tables of the stand-ins: each offers its module's class ids.
ComponentTemplate g_SessionManagerStandIn[] = {
    {"SessionManager2", &CLSID_SessionManager2, nullptr, CreateNothing},
};
ComponentTemplate g_WAVDeviceStandIn[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, CreateNothing},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, CreateNothing},
    {"GlobalDeviceManager", &CLSID_AVDevManager, nullptr, CreateNothing},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, CreateNothing},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, CreateNothing},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, CreateNothing},
};
ComponentTemplate g_WMultiAVMPStandIn[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, CreateNothing},
};
ComponentTemplate g_AppShareStandIn[] = {
    {"VncViewMP", &CLSID_VncViewMP, nullptr, CreateNothing},
};
ComponentTemplate g_FileMP2StandIn[] = {
    {"FileMP2", &CLSID_FileMP2, nullptr, CreateNothing},
};
ComponentTemplate g_FileManager2StandIn[] = {
    {"FileManager2", &CLSID_FileManager2, nullptr, CreateNothing},
};
ComponentTemplate g_MultiWhiteBoardStandIn[] = {
    {"RUDA", &CLSID_WMultiWhiteBoard, nullptr, CreateNothing},
};

struct FixedModule {
    char const* name;
    PFN_ComponentEntry standIn;
};
// A row's index is also its slot in Registry::fixed. The table needs g_nComponentEntrys rows: a
// missing one would have a null name, which strcmp must not be given.
const FixedModule kFixed[g_nComponentEntrys] = {
    {"SessionManager", &CPDllModule<g_SessionManagerStandIn>::Entry},
    {"WAVDevice", &CPDllModule<g_WAVDeviceStandIn>::Entry},
    {"WMultiAVMP", &CPDllModule<g_WMultiAVMPStandIn>::Entry},
    {"AppShare", &CPDllModule<g_AppShareStandIn>::Entry},
    {"FileMP2", &CPDllModule<g_FileMP2StandIn>::Entry},
    {"FileManager2", &CPDllModule<g_FileManager2StandIn>::Entry},
    {"MultiWhiteBoard", &CPDllModule<g_MultiWhiteBoardStandIn>::Entry},
};

struct Registry {
    ZARIVUVE::WMutex lock;
    PFN_ComponentEntry fixed[g_nComponentEntrys] QV_GUARDED_BY(lock) = {};
    std::vector<PFN_ComponentEntry> added QV_GUARDED_BY(lock);
};

Registry& registry() {
    // Built on the first call, so entries can be registered even from another file's static
    // initialiser.
    static Registry r;
    return r;
}

}  // namespace

HRESULT FWSetComponentEntry(char const* moduleName, PFN_ComponentEntry entry) {
    if (!moduleName) return E_INVALIDARG;
    for (int i = 0; i < g_nComponentEntrys; ++i) {
        if (std::strcmp(kFixed[i].name, moduleName) == 0) {
            Registry& r = registry();
            ZARIVUVE::WMutexLock hold(r.lock);
            r.fixed[i] = entry;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT FWAddComponentEntry(PFN_ComponentEntry entry) {
    if (!entry) return E_POINTER;
    Registry& r = registry();
    ZARIVUVE::WMutexLock hold(r.lock);
    // Adding an entry twice succeeds but keeps one copy, so a single FWRemoveComponentEntry takes
    // it out however often it was added.
    if (std::find(r.added.begin(), r.added.end(), entry) == r.added.end()) r.added.push_back(entry);
    return S_OK;
}

HRESULT FWRemoveComponentEntry(PFN_ComponentEntry entry) {
    Registry& r = registry();
    ZARIVUVE::WMutexLock hold(r.lock);
    auto it = std::find(r.added.begin(), r.added.end(), entry);
    if (it == r.added.end()) return E_FAIL;
    r.added.erase(it);
    return S_OK;
}

// Fixed modules come first in table order, then the added ones in the order they were added, with
// an empty name. The list is a copy, so the caller can run the entries without holding the lock
// and does not see later changes.
std::vector<ComponentEntry> FWGetComponentEntrys() {
    Registry& r = registry();
    ZARIVUVE::WMutexLock hold(r.lock);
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
