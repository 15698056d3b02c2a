/*
 * Starts and stops the single framework object in two layers. The Dll functions form the framework
 * module's function table and own g_pFrameWork; the host functions fill that table, start the
 * framework through it and fetch the component factory. A start runs from FWInitFrameWorkFromPath
 * through InternalInitFrameWork to DllInitFrameWork_FrameWork, and FWReleaseFrameWork undoes it.
 * The two globals for the object and the started flag are plain variables without a lock, so
 * starts and stops must not overlap.
 */
#include "framecore/framework/FrameWorkHost.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "framecore/framework/CFrameWorkObject.h"
#include "framecore/framework/FWTrace.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WUtf8.h"

CFrameWorkObject* g_pFrameWork = nullptr;
ComponentDll g_FrameWorkDllInterface{};
uint8_t g_bFrameworkInitialized = 0;

namespace {

// The framework object is made only by DllInitFrameWork_FrameWork: its
// template creates nothing, and says so as a success without an object.
FRAMEWORKSDK::CFrameUnknown* CreateFrameWorkInstance(IUnknown*, IComponentFactory*, int* result) {
    if (result) *result = S_OK;
    return nullptr;
}

ComponentTemplate g_ComponentTemplates_FrameWork[] = {
    {"FrameWorkObject", &CLSID_FrameWork, nullptr, &CreateFrameWorkInstance},
};
constexpr uint32_t g_cComponentTemplates_FrameWork = 1;

std::string WideToAnsi(wchar_t const* text) {
    if (!text || !*text) return std::string();
    // Room for four bytes per wide character plus the terminator: a text of 10 characters gets 41
    // bytes.
    std::vector<char> buf(std::wcslen(text) * 4 + 1);
    if (ZARIVUVE::ConvertUnicodeToAnsi(text, buf.data(), static_cast<int>(buf.size())) == 0)
        return std::string();
    return std::string(buf.data());
}

std::wstring AnsiToWide(char const* text) {
    if (!text || !*text) return std::wstring();
    // Each wide character uses up at least one byte, so the byte count plus a terminator is
    // enough.
    std::vector<wchar_t> buf(std::strlen(text) + 1);
    if (ZARIVUVE::ConvertAnsiToUnicode(text, buf.data(), static_cast<int>(buf.size())) == 0)
        return std::wstring();
    return std::wstring(buf.data());
}

}  // namespace

HRESULT QVDll_FrameWork(ComponentDll* table) {
    if (!table) return E_POINTER;
    // The caller states the table's size before the call; with another size the writes below could
    // miss the fields it expects.
    if (table->cbSize != kFrameWorkDllSize) return E_FAIL;
    table->GetInfo = &DllGetInfo_FrameWork;
    table->GetComponentObject = &DllGetComponentObject_FrameWork;
    table->CanUnloadNow = &DllCanUnloadNow_FrameWork;
    table->CreateComponent = &DllCreateComponent_FrameWork;
    table->InitFrameWork = &DllInitFrameWork_FrameWork;
    table->ReleaseFrameWork = &DllReleaseFrameWork_FrameWork;
    table->GetInterface = &DllGetInterface_FrameWork;
    return S_OK;
}

HRESULT DllGetInfo_FrameWork(uint32_t* version, uint32_t* second, uint32_t* third) {
    return CPDllGetInfo(version, second, third);
}

HRESULT DllGetComponentObject_FrameWork(ComponentTemplate** table, uint32_t* count) {
    return CPDllGetComponentObject(table, count, g_ComponentTemplates_FrameWork,
                                   g_cComponentTemplates_FrameWork);
}

HRESULT DllCanUnloadNow_FrameWork() {
    return CPDllCanUnloadNow();
}

HRESULT DllCreateComponent_FrameWork(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                     IComponentFactory* factory, void** out) {
    FWTracePrint(2, "Create framework Component,Version = %s.\n", "03.08.05.03");
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_FrameWork,
                                 static_cast<int>(g_cComponentTemplates_FrameWork));
}

HRESULT DllInitFrameWork_FrameWork(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath) {
    if (g_pFrameWork) return S_OK;
    auto* framework = new CFrameWorkObject;
    // Published before the start runs, so DllGetInterface_FrameWork already reaches the object
    // while its services are coming up.
    g_pFrameWork = framework;
    HRESULT hr = framework->InitFrameWork(runServer, modulePath, logPath);
    if (FAILED(hr)) {
        // A half-made framework would answer the next start with success
        // while none of its services runs.
        g_pFrameWork = nullptr;
        delete framework;
    }
    return hr;
}

HRESULT DllReleaseFrameWork_FrameWork() {
    if (g_pFrameWork) {
        // Services are stopped while the object is whole and g_pFrameWork still points to it; the
        // pointer is cleared last.
        g_pFrameWork->ReleaseFrameWork();
        delete g_pFrameWork;
        g_pFrameWork = nullptr;
    }
    return S_OK;
}

HRESULT DllGetInterface_FrameWork(GUID const& iid, void** out) {
    if (!g_pFrameWork) return E_UNEXPECTED;
    return g_pFrameWork->NonDelegatingQueryInterface(iid, out);
}

HRESULT FWInitFrameWorkFromPath(int8_t runServer, wchar_t const* modulePath, wchar_t const* logPath,
                                IComponentFactory** out) {
    // Paths are converted whole: a cut path would put the logs elsewhere.
    std::string pathList = ZARIVUVE::GetModulePath();
    // With a data folder of "/data/" and a module path of "/mods" the list becomes "/data/;/mods".
    if (modulePath) pathList += ";" + WideToAnsi(modulePath);
    std::string logPathUtf8;
    if (logPath) ZARIVUVE::WideToUtf8(logPath, logPathUtf8);
    return InternalInitFrameWork(runServer, pathList.c_str(), logPathUtf8.c_str(), out);
}

HRESULT FWInitFrameWorkFromEnv(int8_t runServer, uint64_t, wchar_t const* logPath, IComponentFactory** out) {
    return FWInitFrameWorkFromPath(runServer, nullptr, logPath, out);
}

HRESULT InternalInitFrameWork(int8_t runServer, char const* pathList, char const* logPathUtf8,
                              IComponentFactory** out) {
    if (g_bFrameworkInitialized) return S_OK;
    // Checked first: a started framework whose factory cannot be handed out
    // would run on unreachable.
    if (!out) return E_POINTER;
    // Cleared first, so nothing from an earlier start remains; the size must then be set, or
    // QVDll_FrameWork refuses the table.
    g_FrameWorkDllInterface = {};
    g_FrameWorkDllInterface.cbSize = kFrameWorkDllSize;
    HRESULT hr = QVDll_FrameWork(&g_FrameWorkDllInterface);
    if (FAILED(hr) || !g_FrameWorkDllInterface.InitFrameWork) return FAILED(hr) ? hr : E_FAIL;

    // The framework takes wide text, so both strings are converted back, each from its own
    // encoding: the list from the 8-bit one, the log path from UTF-8.
    const std::wstring paths = AnsiToWide(pathList);
    std::wstring logPath;
    if (logPathUtf8) ZARIVUVE::Utf8ToWide(logPathUtf8, logPath);
    hr = g_FrameWorkDllInterface.InitFrameWork(runServer, paths.c_str(), logPath.c_str());
    // Nothing to undo here: DllInitFrameWork_FrameWork has already destroyed an object whose start
    // failed.
    if (FAILED(hr)) return hr;
    hr = g_FrameWorkDllInterface.GetInterface(IID_IComponentFactory, reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
        // The framework is running by now, but the caller got no factory to reach it, so it is
        // stopped again.
        g_FrameWorkDllInterface.ReleaseFrameWork();
        return hr;
    }
    // Set last, so a start that failed at any step above can be tried again.
    g_bFrameworkInitialized = 1;
    return hr;
}

HRESULT FWReleaseFrameWork() {
    // Without a successful start the table may still be empty, and its ReleaseFrameWork must not
    // be called.
    if (g_bFrameworkInitialized) {
        g_FrameWorkDllInterface.ReleaseFrameWork();
        g_bFrameworkInitialized = 0;
    }
    return S_OK;
}
