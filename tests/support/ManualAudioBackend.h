// A sound backend whose streams are driven by the caller instead of a
// clock: the test or benchmark hands in each captured frame and asks for
// each played frame itself, on its own thread, as fast as it likes. What the
// layer above does with the frames is exactly what it does with a device's.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/audio/AudioLayer.h"

namespace audiotest {

class ManualAudioBackend final : public platform::audio::Backend {
public:
    platform::audio::BackendKind Kind() const override { return platform::audio::BackendKind::kVirtual; }
    bool ListCaptureDevices(std::vector<platform::audio::DeviceInfo>& out) override {
        out = {{"Manual Microphone", "manual-mic"}};
        return true;
    }
    bool ListPlayDevices(std::vector<platform::audio::DeviceInfo>& out) override {
        out = {{"Manual Speaker", "manual-speaker"}};
        return true;
    }
    std::unique_ptr<platform::audio::Stream> OpenCapture(int, platform::audio::CaptureCallback& callback,
                                                         std::string&) override {
        return std::make_unique<Open<platform::audio::CaptureCallback>>(m_lock, m_capture, &callback);
    }
    std::unique_ptr<platform::audio::Stream> OpenPlay(int, platform::audio::PlayCallback& callback,
                                                      std::string&) override {
        return std::make_unique<Open<platform::audio::PlayCallback>>(m_lock, m_play, &callback);
    }

    // One captured frame (kFrameSamples samples) into the open capture
    // stream; false when none is open.
    bool Capture(const int16_t* frame) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_capture) return false;
        m_capture->OnCaptureFrame(frame);
        return true;
    }
    // One frame from the open play stream; false when none is open.
    bool Play(int16_t* frame) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_play) return false;
        m_play->OnPlayFrame(frame);
        return true;
    }

private:
    // Registered while it lives; closing waits for a call in progress.
    template <typename Callback>
    class Open final : public platform::audio::Stream {
    public:
        Open(std::mutex& lock, Callback*& slot, Callback* callback) : m_lock(lock), m_slot(slot) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_slot = callback;
        }
        ~Open() override {
            std::lock_guard<std::mutex> hold(m_lock);
            m_slot = nullptr;
        }

    private:
        std::mutex& m_lock;
        Callback*& m_slot;
    };

    std::mutex m_lock;
    platform::audio::CaptureCallback* m_capture = nullptr;
    platform::audio::PlayCallback* m_play = nullptr;
};

}  // namespace audiotest
