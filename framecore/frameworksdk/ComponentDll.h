// The records through which a module of components offers them, and the
// helpers every module's entry functions use.
//
// A module has one entry function, QVDll_ followed by the module name, which
// fills a ComponentDll table; its template table lists what it can create.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "framecore/frameworksdk/IComponentFactory.h"

// Makes one component object: stores a result code through `result` and
// returns the object's non-delegating side (its CFrameUnknown), or null.
// The object comes with no reference.
using PFN_CreateInstance = FRAMEWORKSDK::CFrameUnknown* (*)(IUnknown* outer, IComponentFactory* factory,
                                                            int* result);

// One entry of a module's template table.
struct ComponentTemplate {
    char const* m_Name;
    _GUID const* m_ClsID;
    _GUID const* m_CatID;  // null in every module
    PFN_CreateInstance m_lpfnNew;
};

// The version every module reports through GetInfo.
constexpr uint32_t kComponentDllVersion = 0x01000001u;

// The table a module's entry function fills. The caller sets cbSize:
// kComponentDllSize for a component module (the first five fields),
// kFrameWorkDllSize for the framework module (all of them).
struct ComponentDll {
    uint32_t cbSize;
    HRESULT (*GetInfo)(uint32_t* version, uint32_t* second, uint32_t* third);
    HRESULT (*GetComponentObject)(ComponentTemplate** table, uint32_t* count);
    HRESULT (*CanUnloadNow)();
    HRESULT(*CreateComponent)
    (GUID const& clsid, GUID const& iid, IUnknown* outer, IComponentFactory* factory, void** out);
    // Framework module only.
    HRESULT (*InitFrameWork)(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath);
    HRESULT (*ReleaseFrameWork)();
    HRESULT (*GetInterface)(GUID const& iid, void** out);
};

constexpr uint32_t kComponentDllSize = 40;
constexpr uint32_t kFrameWorkDllSize = 64;
static_assert(offsetof(ComponentDll, InitFrameWork) == kComponentDllSize);
static_assert(sizeof(ComponentDll) == kFrameWorkDllSize);

// A module entry function.
using PFN_ComponentEntry = HRESULT (*)(ComponentDll* table);

// Creates a component from a module's template table: finds the first entry
// of class `clsid` that has a creation function (E_FAIL when none), makes the
// object and queries `iid` from it. A failed creation returns its code
// (E_OUTOFMEMORY when it made nothing yet reported success) and a failed
// query destroys the new object; only a successful call leaves an object
// alive. E_POINTER for a null `out`.
HRESULT CPDllCreateComponent2(GUID const& clsid, GUID const& iid, IUnknown* outer, IComponentFactory* factory,
                              void** out, ComponentTemplate const* table, int count);

// 1 while any component object is alive in the process, else 0.
HRESULT CPDllCanUnloadNow();

// GetInfo of every module: version kComponentDllVersion, then 1 and 0.
HRESULT CPDllGetInfo(uint32_t* version, uint32_t* second, uint32_t* third);

// What a module entry function does: E_POINTER for a null table, E_FAIL
// when its size field is not kComponentDllSize; else fills the four
// functions and returns S_OK. Only the module's part of the table is written.
HRESULT CPDllFillComponentDll(ComponentDll* table, decltype(ComponentDll::GetInfo) getInfo,
                              decltype(ComponentDll::GetComponentObject) getComponentObject,
                              decltype(ComponentDll::CanUnloadNow) canUnloadNow,
                              decltype(ComponentDll::CreateComponent) createComponent);

// What a module's get-templates function does: stores the table and the
// count where the pointers are not null; S_OK.
HRESULT CPDllGetComponentObject(ComponentTemplate** table, uint32_t* count, ComponentTemplate* moduleTable,
                                uint32_t moduleCount);

// The creation function of a component that needs the framework: without a
// factory E_FAIL and no object, else a new T(outer, factory) and S_OK.
template <class T>
FRAMEWORKSDK::CFrameUnknown* CPDllNewWithFactory(IUnknown* outer, IComponentFactory* factory, int* result) {
    if (!factory) {
        if (result) *result = E_FAIL;
        return nullptr;
    }
    if (result) *result = S_OK;
    return new T(outer, factory);
}

// The four functions of a component module over its template table
// `Templates` (an array of static storage); Entry is the module's entry
// function. `Prepare`, a void(IComponentFactory*) or nullptr, runs before
// every creation (a module opens its logger there). `Unloading`, a
// void(HRESULT) or nullptr, gets the framework's can-unload answer, which
// CanUnloadNow then returns (a module lets its logger go there).
template <auto& Templates, auto Prepare = nullptr, auto Unloading = nullptr>
struct CPDllModule {
    static constexpr uint32_t kCount = static_cast<uint32_t>(std::size(Templates));

    static HRESULT GetComponentObject(ComponentTemplate** table, uint32_t* count) {
        return CPDllGetComponentObject(table, count, Templates, kCount);
    }
    static HRESULT CanUnloadNow() {
        HRESULT const answer = CPDllCanUnloadNow();
        if constexpr (!std::is_null_pointer_v<decltype(Unloading)>) Unloading(answer);
        return answer;
    }
    static HRESULT CreateComponent(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                   IComponentFactory* factory, void** out) {
        if constexpr (!std::is_null_pointer_v<decltype(Prepare)>) Prepare(factory);
        return CPDllCreateComponent2(clsid, iid, outer, factory, out, Templates, static_cast<int>(kCount));
    }
    static HRESULT Entry(ComponentDll* table) {
        return CPDllFillComponentDll(table, CPDllGetInfo, GetComponentObject, CanUnloadNow, CreateComponent);
    }
};
