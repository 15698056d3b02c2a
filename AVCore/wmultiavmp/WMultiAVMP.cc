/*
 * Connects the module's entry points to the framework's shared helpers, which get the one-row
 * template table that leads to CMultiAVMP_Impl::CreateInstance. A create call first opens the log
 * and loads the adjustment parameters, so that a new object finds both in place. The log stays
 * open until an unload query is answered with S_OK.
 */
#include "AVCore/wmultiavmp/WMultiAVMP.h"

#include "AVCore/avqostransfer/AVAutoAdjustParam.h"
#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/MultiAVMP_Impl.h"
#include "framecore/frameworksdk/ComponentIds.h"

ComponentTemplate g_ComponentTemplates_WMultiAVMP[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, &WMultiAVMP::CMultiAVMP_Impl::CreateInstance},
};
const uint32_t g_cComponentTemplates_WMultiAVMP = 1;

HRESULT QVDll_WMultiAVMP(ComponentDll* table) {
    return CPDllFillComponentDll(table, &WDllGetInfo_WMultiAVMP, &WDllGetComponentObject_WMultiAVMP,
                                 &WDllCanUnloadNow_WMultiAVMP, &WDllCreateComponent_WMultiAVMP);
}

HRESULT WDllGetInfo_WMultiAVMP(uint32_t* version, uint32_t* count, uint32_t* reserved) {
    return CPDllGetInfo(version, count, reserved);
}

HRESULT WDllGetComponentObject_WMultiAVMP(ComponentTemplate** table, uint32_t* count) {
    return CPDllGetComponentObject(table, count, g_ComponentTemplates_WMultiAVMP,
                                   g_cComponentTemplates_WMultiAVMP);
}

HRESULT WDllCanUnloadNow_WMultiAVMP() {
    const HRESULT answer = CPDllCanUnloadNow();
    // With another answer the module stays loaded and may still log.
    if (answer == S_OK) WMultiAVMP::CloseAVNetLog();
    return answer;
}

HRESULT WDllCreateComponent_WMultiAVMP(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                       IComponentFactory* factory, void** out) {
    WMultiAVMP::OpenAVNetLog(factory);
    // The order matters: InitParam after LoadParam would put the defaults over the values just
    // read.
    WMultiAVMP::CAVAutoAdjustParam::InitParam();
    WMultiAVMP::CAVAutoAdjustParam::LoadParam();
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_WMultiAVMP,
                                 static_cast<int>(g_cComponentTemplates_WMultiAVMP));
}
