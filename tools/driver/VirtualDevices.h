// Stand-in devices for a driver run without real ones: one microphone, one
// speaker and one camera, known by name only. They capture and play nothing;
// they let the conference core answer what other participants ask of this
// client's devices (the audio, video and camera parameter requests), as a
// client with devices does.
#pragma once

namespace qvdriver {

// Registers the device module ("WAVDevice": audio device, video device,
// remote video renderer) before the framework starts. True when accepted.
bool InstallVirtualDevices();

}  // namespace qvdriver
