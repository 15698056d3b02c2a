// The media transport module "WMultiAVMP": its entry function and its one
// component template "MultiAVMP" (CMultiAVMP_Impl).
//
// Callers: the framework loads the module through QVDll_WMultiAVMP (the
// host installs it with FWSetComponentEntry) and calls the entry points from
// any thread.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentDll.h"

extern ComponentTemplate g_ComponentTemplates_WMultiAVMP[];
extern const uint32_t g_cComponentTemplates_WMultiAVMP;

// E_POINTER for a null table, E_FAIL when its size is not 40.
HRESULT QVDll_WMultiAVMP(ComponentDll* table);
HRESULT WDllGetInfo_WMultiAVMP(uint32_t* version, uint32_t* count, uint32_t* reserved);
HRESULT WDllGetComponentObject_WMultiAVMP(ComponentTemplate** table, uint32_t* count);
// The framework's answer; when it lets the module go, the logger is closed.
HRESULT WDllCanUnloadNow_WMultiAVMP();
// Opens "avnet" once, sets the adjustment defaults and reads "qos.data",
// then creates from the table.
HRESULT WDllCreateComponent_WMultiAVMP(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                       IComponentFactory* factory, void** out);
