// The driver's devices for a run without real ones: the virtual sound
// devices of the platform audio layer (a tone microphone "Virtual
// Microphone" and a speaker "Virtual Speaker" that keeps what it plays; the
// environment can change them, platform/audio/VirtualBackend.h) under the
// real audio device component, and a camera known by name only
// ("Virtual Camera") until the device module's camera half stands.
#pragma once

namespace qvdriver {

// Chooses the virtual sound devices and registers the device module with
// the stand-in camera before the framework starts. True when accepted.
bool InstallVirtualDevices();

}  // namespace qvdriver
