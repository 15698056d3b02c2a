// Starting and stopping the framework: the framework module's table
// (QVDll_FrameWork) and the host functions built on it.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentDll.h"

class CFrameWorkObject;

// The framework object while it exists, else null.
extern CFrameWorkObject* g_pFrameWork;
// The framework module's table as the host functions use it.
extern ComponentDll g_FrameWorkDllInterface;
// Set by a successful FWInitFrameWorkFromPath, cleared by FWReleaseFrameWork.
extern uint8_t g_bFrameworkInitialized;

// The framework module's entry: E_POINTER for null, E_FAIL unless the size
// field is kFrameWorkDllSize; else fills all seven functions.
HRESULT QVDll_FrameWork(ComponentDll* table);

HRESULT DllGetInfo_FrameWork(uint32_t* version, uint32_t* second, uint32_t* third);
HRESULT DllGetComponentObject_FrameWork(ComponentTemplate** table, uint32_t* count);
HRESULT DllCanUnloadNow_FrameWork();
// The framework object itself cannot be created this way: E_OUTOFMEMORY for
// CLSID_FrameWork, E_FAIL for any other class.
HRESULT DllCreateComponent_FrameWork(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                     IComponentFactory* factory, void** out);
// Makes and starts the framework object. S_OK when it already exists; on a
// failed start the object is destroyed again (nothing keeps running).
HRESULT DllInitFrameWork_FrameWork(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath);
// Stops and destroys the framework object; S_OK.
HRESULT DllReleaseFrameWork_FrameWork();
// E_UNEXPECTED without a framework object.
HRESULT DllGetInterface_FrameWork(GUID const& iid, void** out);

// Starts the framework and hands out its component factory with one
// reference. The path list given to the framework is the data folder, ";"
// and `modulePath` (when given); `logPath` (may be null) is the folder
// under which the "log" folder lies. S_OK without touching `out` when the
// framework is already started. E_POINTER for a null `out`. A failed start
// leaves no framework and no thread behind.
HRESULT FWInitFrameWorkFromPath(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath,
                                IComponentFactory** out);
// The same without a module path; the second argument is ignored.
HRESULT FWInitFrameWorkFromEnv(int8_t runServer, uint64_t ignored, wchar_t const* logPath,
                               IComponentFactory** out);
// `pathList` 8-bit, `logPathUtf8` UTF-8 (may be null).
HRESULT InternalInitFrameWork(int8_t runServer, char const* pathList, char const* logPathUtf8,
                              IComponentFactory** out);
// Stops the framework when it was started; S_OK.
HRESULT FWReleaseFrameWork();
