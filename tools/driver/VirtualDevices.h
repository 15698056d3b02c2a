// The driver's devices for a run without real ones: the virtual sound
// devices of the platform audio layer (a tone microphone "Virtual
// Microphone" and a speaker "Virtual Speaker" that keeps what it plays; the
// environment can change them, platform/audio/VirtualBackend.h) and the
// virtual camera of the platform camera layer ("Virtual Camera", a moving
// test pattern; platform/capture/VirtualCamera.h), under the real device
// module.
#pragma once

namespace qvdriver {

// Chooses the virtual sound devices and camera and registers the device
// module before the framework starts. True when accepted.
bool InstallVirtualDevices();

}  // namespace qvdriver
