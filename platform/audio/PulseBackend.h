// The PulseAudio backend (also what PipeWire desktops serve): sources are
// the microphones, sinks the speakers. Each stream runs its own PulseAudio
// main loop on a thread of ours; device lists are read over a short
// connection of their own.
//
// Listing order: the server's default device first, then the others in the
// server's order; among sources the monitors of sinks come last. Display
// names are the devices' descriptions.
//
// A daemon is never started on the caller's behalf (no autospawn).
#pragma once

#include <string>

#include "framecore/zarivuve/WMutex.h"
#include "platform/audio/AudioLayer.h"

namespace platform::audio {

class PulseBackend final : public Backend {
public:
    // How long a connection, a list or a stream start may take.
    static constexpr unsigned kTimeoutMs = 3000;

    // `server` as PulseAudio writes it ("unix:/path/native"); empty means
    // the library's default (PULSE_SERVER, then the user's runtime folder).
    explicit PulseBackend(std::string server = {});

    BackendKind Kind() const override { return BackendKind::kPulse; }
    bool ListCaptureDevices(std::vector<DeviceInfo>& out) override;
    bool ListPlayDevices(std::vector<DeviceInfo>& out) override;
    std::unique_ptr<Stream> OpenCapture(int index, CaptureCallback& callback, std::string& error) override;
    std::unique_ptr<Stream> OpenPlay(int index, PlayCallback& callback, std::string& error) override;

    // The reason the last list failed (empty after a success).
    std::string LastError() const;

private:
    bool List(bool capture, std::vector<DeviceInfo>& out, std::string& error);

    void SetLastError(const std::string& error);

    const std::string m_server;
    mutable ZARIVUVE::WMutex m_errorLock;
    std::string m_lastError QV_GUARDED_BY(m_errorLock);
};

}  // namespace platform::audio
