/*
 * Brings up the services of a framework in a fixed order, answers for their interfaces and creates
 * components from the modules it has registered. InitFrameWork starts logging, modules, memory,
 * timers, the optional network and the IP list; when a step fails, Undo takes back what had been
 * started, and ReleaseFrameWork uses the same path for a full stop. Each module's entry function
 * fills a table, from which the class and category ids are copied into records that
 * CreateComponent and EnumCategory search. The module list is shared by all of these and guarded
 * by m_DllLock.
 */
#include "framecore/framework/CFrameWorkObject.h"

#include <algorithm>
#include <cstring>

#include "framecore/framework/ComponentEntrys.h"
#include "framecore/framework/FWTrace.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/FrameWorkHost.h"
#include "framecore/frameworksdk/ComponentIds.h"

namespace {
// Recorded as the category of a component whose table entry names none.
constexpr _GUID kZeroGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr uint32_t kServerSocketLimit = 10000;
constexpr uint32_t kClientSocketLimit = 1000;
}  // namespace

CFrameWorkObject::CFrameWorkObject()
    : CFrameUnknown("FrameWorkObject", nullptr, nullptr),
      m_IPConfig(GetOwner(), this),
      m_TimerAllocator(GetOwner(), kTimerTickMs, kTimerRangeMs, this),
      m_MemoryAllocator(GetOwner(), this),
      m_LogAllocator(GetOwner(), this) {}

CFrameWorkObject::~CFrameWorkObject() {
    // Deleting a started framework stops it first, so that no service
    // thread outlives the object.
    if (m_bInitialized) ReleaseFrameWork();
    // After ReleaseFrameWork the list is already empty, and this call then finds nothing to do.
    FreeAllComponentDll();
}

HRESULT CFrameWorkObject::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IComponentFactory)
        return GetComponentInterface(static_cast<IComponentFactory*>(this), out);
    if (iid == IID_ITimerAllocator) return m_TimerAllocator.NonDelegatingQueryInterface(iid, out);
    if (iid == IID_IMemoryAllocator) return m_MemoryAllocator.NonDelegatingQueryInterface(iid, out);
    if (iid == IID_IWLogAllocator) return m_LogAllocator.NonDelegatingQueryInterface(iid, out);
    if (iid == IID_IIPConfig) return m_IPConfig.NonDelegatingQueryInterface(iid, out);
    // A program may have no network service. The request then falls through to the base class like
    // any unknown interface.
    if (iid == IID_IWNetwork && m_pNetwork) return m_pNetwork->NonDelegatingQueryInterface(iid, out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Never deletes the object: its lifetime is not tied to the count. The count stops at 0 instead of
// wrapping, and the result is at least 1, so dropping the last reference also returns 1.
uint32_t CFrameWorkObject::NonDelegatingRelease() {
    ZARIVUVE::WAutoLock lock(&m_RefLock);
    if (m_cRef > 0) --m_cRef;
    return std::max<uint32_t>(m_cRef, 1);
}

// The first match in load order wins if two modules carry the same class id. The pointer still
// belongs to the list, so a caller has to hold m_DllLock for as long as it uses it, as
// CreateComponent does. On failure *out is left untouched.
HRESULT CFrameWorkObject::GetDllObject(GUID const& clsid, ComponentDllObject** out) {
    if (!out) return E_POINTER;
    ZARIVUVE::WAutoLock lock(&m_DllLock);
    for (ComponentDllObject* dll : m_DllList) {
        for (ComponentDllObject::Record const& r : dll->records) {
            if (r.clsid == clsid) {
                *out = dll;
                return S_OK;
            }
        }
    }
    return E_FAIL;
}

HRESULT CFrameWorkObject::CreateComponent(GUID const& clsid, GUID const& iid, IUnknown* outer, void** out) {
    // Cleared first, so that the early failures below also leave the caller with a null pointer.
    if (out) *out = nullptr;
    // Held while the module constructs the component: constructors run one
    // at a time, and the lock is recursive so that they may use the factory.
    ZARIVUVE::WAutoLock lock(&m_DllLock);
    ComponentDllObject* dll = nullptr;
    HRESULT hr = GetDllObject(clsid, &dll);
    if (FAILED(hr)) return hr;
    if (!dll->table.CreateComponent) return E_FAIL;
    return dll->table.CreateComponent(clsid, iid, outer, static_cast<IComponentFactory*>(this), out);
}

// The callback runs with m_DllLock held, so other threads cannot create components until it
// returns. Finding no match is still S_OK.
HRESULT CFrameWorkObject::EnumCategory(GUID const& catid, PFN_EnumCategoryCallback callback, uint64_t user) {
    if (!callback) return E_POINTER;
    ZARIVUVE::WAutoLock lock(&m_DllLock);
    for (ComponentDllObject* dll : m_DllList) {
        for (ComponentDllObject::Record const& r : dll->records) {
            if (r.catid == catid) callback(catid, r.clsid, user);
        }
    }
    return S_OK;
}

void CFrameWorkObject::LoadComponentEntrys() {
    // The framework's own module comes first, so that its class id resolves
    // like any other.
    TryLoadComponentDll(&QVDll_FrameWork, kFrameWorkDllSize);
    // A module that fails to load is skipped and does not keep the following ones from loading.
    for (ComponentEntry const& entry : FWGetComponentEntrys()) TryLoadComponentDll(entry.m_pfnEntry);
}

// The unique_ptr discards the module on each early return. Only a module that passes all the
// checks is handed to m_DllList, which owns it until FreeAllComponentDll.
void CFrameWorkObject::TryLoadComponentDll(PFN_ComponentEntry entry, uint32_t tableSize) {
    if (!entry) return;
    auto dll = std::make_unique<ComponentDllObject>();
    // Set before the call, because the entry function receives the table with its size already in
    // it.
    dll->table.cbSize = tableSize;
    if (FAILED(entry(&dll->table))) {
        FWTracePrint(2, "TryLoadComponentDll,Call function failed.\n");
        return;
    }
    uint32_t version = 0, second = 0, third = 0;
    // Without GetInfo the version stays 0 and goes through the same comparison.
    if (dll->table.GetInfo) dll->table.GetInfo(&version, &second, &third);
    if (version != kComponentDllVersion) {
        FWTracePrint(2, "TryLoadComponentDll,Version mismatch,Version = %u.\n", version);
        return;
    }
    if (!GetComponentObjects(dll.get())) return;
    ZARIVUVE::WAutoLock lock(&m_DllLock);
    m_DllList.push_back(dll.release());
}

// Copies the ids by value, so later lookups do not touch the module's own table. Entries without a
// class id are skipped, and an empty table is a success with no records.
bool CFrameWorkObject::GetComponentObjects(ComponentDllObject* dll) {
    if (!dll || !dll->table.GetComponentObject) return false;
    ComponentTemplate* table = nullptr;
    uint32_t count = 0;
    if (FAILED(dll->table.GetComponentObject(&table, &count))) return false;
    for (uint32_t i = 0; table && i < count; ++i) {
        if (!table[i].m_ClsID) continue;
        dll->records.push_back({*table[i].m_ClsID, table[i].m_CatID ? *table[i].m_CatID : kZeroGuid});
    }
    return true;
}

void CFrameWorkObject::FreeAllComponentDll() {
    ZARIVUVE::WAutoLock lock(&m_DllLock);
    for (ComponentDllObject* dll : m_DllList) {
        // TryLoadComponentDll leaves the path empty, so the modules it adds have no library to
        // unload and are just deleted.
        if (!dll->path.empty()) {
            if (dll->table.CanUnloadNow) dll->table.CanUnloadNow();
            dll->library.FreeLibrary();
        }
        delete dll;
    }
    m_DllList.clear();
}

// A second call on a running framework returns S_OK and ignores its arguments. Each failure passes
// Undo the last step that was completed, so a failed memory allocator undoes from kComponents
// down.
HRESULT CFrameWorkObject::InitFrameWork(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath) {
    if (m_bInitialized) return S_OK;
    if (!modulePath) return E_INVALIDARG;

    // The log path is set before the retention thread's first check.
    m_LogAllocator.SetLogPath(logPath);
    if (!m_LogAllocator.InitAllocator(runServer)) return E_UNEXPECTED;
    FWInitLogger(static_cast<IComponentFactory*>(this), L"FrameCore", 2, 2);
    FWTracePrint(2, "InitFrameWork::Finish init log allocator.\n");

    LoadComponentEntrys();
    FWTracePrint(2, "InitFrameWork::Finish load components.\n");

    if (!m_MemoryAllocator.Init2(128, 0x400000, 10)) {
        FWTracePrint(2, "InitFrameWork::Init memory allocator failed.\n");
        Undo(kComponents);
        return E_OUTOFMEMORY;
    }
    FWTracePrint(2, "InitFrameWork::Finish init memory allocator.\n");

    if (!m_TimerAllocator.StartTimer(0)) {
        FWTracePrint(2, "InitFrameWork::Start timer allocator failed.\n");
        Undo(kMemory);
        return E_UNEXPECTED;
    }
    FWTracePrint(2, "InitFrameWork::Finish start timer allocator.\n");

    if (FWGetNetworkService(&m_NetworkService)) {
        m_pNetwork = m_NetworkService.Create(GetOwner(), static_cast<IComponentFactory*>(this));
        // The same limit is passed for both counts: 10000 for a server, 1000 for a client.
        const uint32_t limit = runServer ? kServerSocketLimit : kClientSocketLimit;
        if (!m_pNetwork ||
            FAILED(m_NetworkService.Start(m_pNetwork, runServer, limit, limit, logPath ? logPath : L""))) {
            FWTracePrint(2, "InitFrameWork::Init network failed,runserver = %d.\n", runServer);
            // Undo(kTimers) does not reach the network, so a network that was created but did not
            // start has to be stopped and deleted here.
            if (m_pNetwork) {
                m_NetworkService.Stop(m_pNetwork);
                delete m_pNetwork;
                m_pNetwork = nullptr;
            }
            Undo(kTimers);
            return E_UNEXPECTED;
        }
    } else {
        FWTracePrint(2, "InitFrameWork::No network service in this program.\n");
    }
    FWTracePrint(2, "InitFrameWork::Finish init network,runserver = %d.\n", runServer);

    if (!m_IPConfig.InitIPList()) {
        FWTracePrint(2, "InitFrameWork::Init IPList failed.\n");
        Undo(kNetwork);
        return E_UNEXPECTED;
    }

    m_bRunServer = runServer;
    // Set only after the last step, so that a failed start can be tried again and the destructor
    // does not release it a second time.
    m_bInitialized = true;
    FWTracePrint(2, "InitFrameWork::Finish init IPList.\n");
    FWTracePrint(2, "InitFrameWork::Framework init success.\n");
    return S_OK;
}

// Stops the services from the last one reached back to the first. The >= tests need the Step
// values to grow in start-up order: Undo(kMemory) skips the network and the timers and takes back
// the rest.
void CFrameWorkObject::Undo(Step reached) {
    if (reached >= kNetwork) {
        if (m_pNetwork) {
            m_NetworkService.Stop(m_pNetwork);
            delete m_pNetwork;
            m_pNetwork = nullptr;
        }
        FWTracePrint(2, "ReleaseFrameWork::Released network.\n");
    }
    if (reached >= kTimers) {
        m_TimerAllocator.StopTimer();
        FWTracePrint(2, "ReleaseFrameWork::stoped timer allocator.\n");
    }
    if (reached >= kMemory) {
        m_MemoryAllocator.Clear();
        FWTracePrint(2, "ReleaseFrameWork::cleared memory.\n");
    }
    if (reached >= kLogCentre) {
        m_LogAllocator.ReleaseAllocator();
        FWTracePrint(2, "ReleaseFrameWork::released log center.\n");
    }
    if (reached >= kComponents) {
        FreeAllComponentDll();
        FWTracePrint(2, "ReleaseFrameWork::freed all components.\n");
    }
    // The logger goes last, after the final trace line above.
    if (reached >= kLogCentre) FWReleaseLogger();
}

// Runs every stage of Undo; the network stage copes with a program that has none. With the flag
// cleared, InitFrameWork can start the framework again.
HRESULT CFrameWorkObject::ReleaseFrameWork() {
    m_bInitialized = false;
    Undo(kNetwork);
    return S_OK;
}
