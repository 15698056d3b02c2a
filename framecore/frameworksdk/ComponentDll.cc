/*
 * Implements the shared half of a component module: looking a class up in the module's template
 * table, creating it, and filling the entry table through which a host calls the module. Creation
 * runs from lookup through the entry's creation function to an interface query, and each failing
 * step leaves no object behind. Whether the module may unload rests on a count of live objects
 * shared by the whole process.
 */
#include "framecore/frameworksdk/ComponentDll.h"

namespace FRAMEWORKSDK {
namespace {

void DestroyUnreferenced(CFrameUnknown* obj) {
    // CreateInstance hands the object out without a reference, so the only
    // way to end it is its virtual destructor.
    delete obj;
}

}  // namespace
}  // namespace FRAMEWORKSDK

HRESULT CPDllCreateComponent2(GUID const& clsid, GUID const& iid, IUnknown* outer, IComponentFactory* factory,
                              void** out, ComponentTemplate const* table, int count) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComponentTemplate const* found = nullptr;
    for (int i = 0; table && i < count; ++i) {
        // Entries lacking a class id or a creation function are passed over, so a later complete
        // entry of the same class can still match.
        if (table[i].m_ClsID && table[i].m_lpfnNew && *table[i].m_ClsID == clsid) {
            found = &table[i];
            break;
        }
    }
    if (!found) return E_FAIL;

    // Starts as a failure, so a creation function that never stores a result counts as failed.
    int hr = E_FAIL;
    FRAMEWORKSDK::CFrameUnknown* obj = found->m_lpfnNew(outer, factory, &hr);
    if (!obj) return SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
    if (FAILED(hr)) {
        FRAMEWORKSDK::DestroyUnreferenced(obj);
        return hr;
    }
    // The extra reference keeps the object while it is queried; when the
    // query fails, dropping it destroys the object.
    obj->NonDelegatingAddRef();
    // For IID_IUnknown the count goes 1, 2, then 1 after the release, leaving the caller's
    // reference. A failed query goes from 1 to 0, which deletes the object.
    hr = obj->NonDelegatingQueryInterface(iid, out);
    obj->NonDelegatingRelease();
    return hr;
}

HRESULT CPDllCanUnloadNow() {
    return FRAMEWORKSDK::CFrameBaseObject::ObjectsActive() != 0 ? S_FALSE : S_OK;
}

HRESULT CPDllGetInfo(uint32_t* version, uint32_t* second, uint32_t* third) {
    if (version) *version = kComponentDllVersion;
    if (second) *second = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT CPDllFillComponentDll(ComponentDll* table, decltype(ComponentDll::GetInfo) getInfo,
                              decltype(ComponentDll::GetComponentObject) getComponentObject,
                              decltype(ComponentDll::CanUnloadNow) canUnloadNow,
                              decltype(ComponentDll::CreateComponent) createComponent) {
    if (!table) return E_POINTER;
    // The size must match exactly, so the larger framework table is refused too, with nothing
    // written.
    if (table->cbSize != kComponentDllSize) return E_FAIL;
    table->GetInfo = getInfo;
    table->GetComponentObject = getComponentObject;
    table->CanUnloadNow = canUnloadNow;
    table->CreateComponent = createComponent;
    return S_OK;
}

HRESULT CPDllGetComponentObject(ComponentTemplate** table, uint32_t* count, ComponentTemplate* moduleTable,
                                uint32_t moduleCount) {
    if (table) *table = moduleTable;
    if (count) *count = moduleCount;
    return S_OK;
}
