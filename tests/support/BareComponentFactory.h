// A component factory that offers no service and is not a framework object
// itself, for tests and benchmarks that make components directly: the
// live-object count stays the components' own, and no logger is opened.
#pragma once

#include "framecore/frameworksdk/IComponentFactory.h"

namespace audiotest {

class BareComponentFactory : public IComponentFactory {
public:
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(GUID const&, GUID const&, IUnknown*, void** out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(GUID const&, PFN_EnumCategoryCallback, uint64_t) override { return S_OK; }
};

}  // namespace audiotest
