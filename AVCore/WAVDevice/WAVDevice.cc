/*
 * Connects the device module to the component framework: the entry points hand the template table
 * to the CPDll* helpers, which do the general work. Creating a component first prepares what the
 * components share, namely the logger, the log functions of the video and audio libraries and the
 * global device manager. The unload query takes the logger and the manager down again once a
 * single framework object is left. A later creation sets both up anew.
 */
#include "AVCore/WAVDevice/WAVDevice.h"

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/WAVDevice/AudioGroupWrap.h"
#include "AVCore/WAVDevice/AudioProcessWrap.h"
#include "AVCore/WAVDevice/CameraHalf.h"
#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/waudio/WAudioApi.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WMutex.h"

namespace {
constexpr char kModuleVersion[] = "03.09.00.02";
// Opening and releasing the logger, which is read as an atomic.
ZARIVUVE::WMutex g_LogLock;
}  // namespace

void* g_hModule = nullptr;

ComponentTemplate g_ComponentTemplates_WAVDevice[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &WAVDevice::camera::CreateVideoRenderManager},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &WAVDevice::camera::CreateVideoDevice},
    {"GlobalDeviceManager", &CLSID_AVDevManager, nullptr, &WAVDevice::CGlobalDeviceManager::CreateInstance},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &WAVDevice::CAudioDevice::CreateInstance},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &WAVDevice::CAudioProcessWrap::CreateInstance},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &WAVDevice::CAudioGroupWrap::CreateInstance},
};
// Must equal the number of rows above: the header declares the table without a bound, so its users
// rely on this count.
const uint32_t g_cComponentTemplates_WAVDevice = 6;

HRESULT QVDll_WAVDevice(ComponentDll* table) {
    return CPDllFillComponentDll(table, &WDllGetInfo_WAVDevice, &WDllGetComponentObject_WAVDevice,
                                 &WDllCanUnloadNow_WAVDevice, &WDllCreateComponent_WAVDevice);
}

HRESULT WDllGetInfo_WAVDevice(uint32_t* version, uint32_t* second, uint32_t* third) {
    return CPDllGetInfo(version, second, third);
}

HRESULT WDllGetComponentObject_WAVDevice(ComponentTemplate** table, uint32_t* count) {
    return CPDllGetComponentObject(table, count, g_ComponentTemplates_WAVDevice,
                                   g_cComponentTemplates_WAVDevice);
}

HRESULT WDllCreateComponent_WAVDevice(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                      IComponentFactory* factory, void** out) {
    {
        // The test and the opening share one lock; otherwise two threads could both find no
        // logger, and each would open one.
        ZARIVUVE::WMutexLock hold(g_LogLock);
        if (!WAVDevice::AVDevLogger()) {
            IWLog* log = nullptr;
            // A failed opening does not stop the creation: the logger stays unset, and the next
            // call tries again.
            if (SUCCEEDED(FWInitExLogger(factory, L"AVDevice", 3, WLOG_MODE_FILE, &log)) && log)
                WAVDevice::SetAVDevLogger(log);
        }
    }
    WVideo_Initialize(g_hModule, &WLogPrintW);
    WAudio_SetLogFunc(&WLogPrintW);
    WAVDevice::AVDevLog("WDllCreateComponent,Module Version = %s.\n", kModuleVersion);
    int result = 0;
    WAVDevice::CGlobalDeviceManager::CreateInstance(outer, factory, &result);
    // Only the result code matters here, as the returned pointer is dropped. Any negative code
    // becomes E_FAIL, and out is left unwritten by this function.
    if (result < 0) return E_FAIL;
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_WAVDevice,
                                 static_cast<int>(g_cComponentTemplates_WAVDevice));
}

HRESULT WDllCanUnloadNow_WAVDevice() {
    // Asked before the teardown below, so the returned answer reflects the state before the logger
    // and the manager are released.
    const HRESULT answer = CPDllCanUnloadNow();
    const int32_t objects = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive();
    WAVDevice::AVDevLog("ObjectsActive:%d.\n", objects);
    // With 2 objects a component besides the manager may still be in use, so nothing is released;
    // with 0 there is nothing left to take down.
    if (objects == 1) {
        WAVDevice::AVDevLog("Unload Module.\n");
        {
            ZARIVUVE::WMutexLock hold(g_LogLock);
            IWLog* log = WAVDevice::AVDevLogger();
            // Unset before it is released, so that later calls to AVDevLogger do not pick up a
            // logger already given back.
            WAVDevice::SetAVDevLogger(nullptr);
            FWReleaseExLogger(log);
        }
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
    }
    return answer;
}
