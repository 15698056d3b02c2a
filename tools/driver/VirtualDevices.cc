/*
 * Switches both platform device layers to their virtual backends, then registers the device module
 * as "WAVDevice"; only that registration decides the result.
 */
#include "tools/driver/VirtualDevices.h"

#include "AVCore/WAVDevice/WAVDevice.h"
#include "framecore/framework/ComponentEntrys.h"
#include "platform/audio/AudioLayer.h"
#include "platform/capture/CaptureLayer.h"

namespace qvdriver {

bool InstallVirtualDevices() {
    platform::audio::SetBackendKind(platform::audio::BackendKind::kVirtual);
    platform::capture::SetBackendKind(platform::capture::BackendKind::kVirtual);
    return SUCCEEDED(FWSetComponentEntry("WAVDevice", &QVDll_WAVDevice));
}

}  // namespace qvdriver
