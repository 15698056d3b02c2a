// The media engine's device module "WAVDevice": its entry function, its
// table of six component templates and the module's logger "AVDevice".
//
// Components, in table order: "VideoRenderManager" and "VideoDevice" (the
// camera half, CameraHalf.h), "GlobalDeviceManager" (GlobalDeviceManager.h),
// "AudioDevice" (AudioDevice.h), "AudioProcessor" and "AudioGroup"
// (AudioProcessWrap.h, AudioGroupWrap.h).
//
// Callers: the framework loads the module through QVDll_WAVDevice (the host
// installs it with FWSetComponentEntry) and calls the entry points from any
// thread; the framework serialises component creation.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentDll.h"

extern ComponentTemplate g_ComponentTemplates_WAVDevice[];
extern const uint32_t g_cComponentTemplates_WAVDevice;
// The module handle; nothing sets it on this platform.
extern void* g_hModule;

// E_POINTER for a null table, E_FAIL when its size is not 40; else fills
// the four entry points.
HRESULT QVDll_WAVDevice(ComponentDll* table);
// Version 0x1000001, then 1 and 0 (each only where a pointer is given).
HRESULT WDllGetInfo_WAVDevice(uint32_t* version, uint32_t* second, uint32_t* third);
HRESULT WDllGetComponentObject_WAVDevice(ComponentTemplate** table, uint32_t* count);
// The framework's answer; when exactly one framework object is alive (the
// global device manager), the logger and the manager are released.
HRESULT WDllCanUnloadNow_WAVDevice();
// Opens the logger on first use, hands the log function to the video
// library and the audio layer, makes sure the global device manager exists
// (E_FAIL when it cannot be made), then creates from the table.
HRESULT WDllCreateComponent_WAVDevice(GUID const& clsid, GUID const& iid, IUnknown* outer,
                                      IComponentFactory* factory, void** out);
