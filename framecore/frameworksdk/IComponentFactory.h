// The component factory: creates components by class id and hands out the
// framework's services.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/FrameUnknown.h"

// Called by EnumCategory for each class of the asked category; its result is
// ignored.
using PFN_EnumCategoryCallback = int (*)(GUID const& catid, GUID const& clsid, uint64_t user);

// Through QueryInterface the factory also yields the framework's services:
// IID_ITimerAllocator, IID_IMemoryAllocator, IID_IWNetwork, IID_IWLogAllocator
// and IID_IIPConfig. They are parts of the framework object, so their AddRef
// and Release count on it.
class IComponentFactory : public IUnknown {
public:
    // Creates the component of class `clsid` (aggregated under `outer` when
    // not null) and stores its interface `iid` with one reference. E_FAIL for
    // a class no module offers (the caller goes on without the component),
    // E_NOINTERFACE when the new object lacks `iid` (nothing is left alive).
    //
    // The framework holds its module lock while the module constructs the
    // component: constructors run one at a time and may use the factory
    // again, but must not wait for another thread that creates a component.
    virtual HRESULT CreateComponent(GUID const& clsid, GUID const& iid, IUnknown* outer, void** out) = 0;
    // Calls `callback` for every class registered under `catid`.
    virtual HRESULT EnumCategory(GUID const& catid, PFN_EnumCategoryCallback callback, uint64_t user) = 0;

protected:
    ~IComponentFactory() = default;
};
