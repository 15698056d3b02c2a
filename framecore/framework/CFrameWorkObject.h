// The framework object: the component factory of the process. It loads the
// module tables, creates components by class id, and owns the shared
// services (log centre, timers, pooled buffers, network, local addresses),
// which it hands out through QueryInterface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecore/framework/CIPConfig.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/framework/CTimerAllocator.h"
#include "framecore/framework/FWNetworkService.h"
#include "framecore/framework/WLogAllocator.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/zarivuve/WDynamicLibrary.h"

class CFrameWorkObject : public FRAMEWORKSDK::CFrameUnknown, public IComponentFactory {
public:
    // One loaded module.
    struct ComponentDllObject {
        struct Record {
            _GUID clsid;
            _GUID catid;  // zero when the template has none
        };
        ZARIVUVE::WDynamicLibrary library;  // unused for linked modules
        std::string path;                   // empty for linked modules
        ComponentDll table{};
        std::vector<Record> records;
    };

    // Tick and range of the framework's timer service.
    static constexpr uint32_t kTimerTickMs = 100;
    static constexpr uint32_t kTimerRangeMs = 10000;

    CFrameWorkObject();
    ~CFrameWorkObject() override;

    FRAME_DECLARE_IUNKNOWN

    // IID_IComponentFactory and the services' ids; every service interface
    // counts on the framework object.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;
    // Counts down but never deletes: only the framework module's release
    // destroys the framework object.
    uint32_t NonDelegatingRelease() override;

    HRESULT CreateComponent(GUID const& clsid, GUID const& iid, IUnknown* outer, void** out) override;
    HRESULT EnumCategory(GUID const& catid, PFN_EnumCategoryCallback callback, uint64_t user) override;

    // The first module, in load order, that declares `clsid`; E_FAIL when
    // none does. The object stays valid until FreeAllComponentDll.
    HRESULT GetDllObject(GUID const& clsid, ComponentDllObject** out);

    // Starts the services in order. A failed step undoes the steps before
    // it, so that nothing runs after a failed start. S_OK at once when
    // already started; E_INVALIDARG without a module path.
    HRESULT InitFrameWork(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath);
    // Stops and releases the services in order; always S_OK.
    HRESULT ReleaseFrameWork();

    void LoadComponentEntrys();
    // Loads one module through its entry function with a table of
    // `tableSize` bytes; a module that fails or reports another version is
    // not loaded.
    void TryLoadComponentDll(PFN_ComponentEntry entry, uint32_t tableSize = kComponentDllSize);
    bool GetComponentObjects(ComponentDllObject* dll);
    void FreeAllComponentDll();

    bool IsInitialized() const { return m_bInitialized; }
    int8_t IsRunServer() const { return m_bRunServer; }

private:
    // How far a start got, for undoing it.
    enum Step {
        kNothing,
        kLogCentre,
        kComponents,
        kMemory,
        kTimers,
        kNetwork,
    };
    // Releases what the steps up to `reached` started, in release order.
    void Undo(Step reached);

    std::vector<ComponentDllObject*> m_DllList;
    ZARIVUVE::WLock m_DllLock;

    CIPConfig m_IPConfig;
    CTimerAllocator m_TimerAllocator;
    CMemoryAllocator m_MemoryAllocator;
    WLogAllocator m_LogAllocator;
    // Made at start-up from the installed network service, if any.
    FWNetworkService m_NetworkService{};
    FRAMEWORKSDK::CFrameUnknown* m_pNetwork = nullptr;

    bool m_bInitialized = false;
    int8_t m_bRunServer = 0;
};
