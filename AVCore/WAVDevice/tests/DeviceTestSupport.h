// Doubles and helpers of the device module's tests: a fake device plug-in
// that records every call and can send samples, a bare component factory, a
// data sink that keeps what it gets, the module log lines, and a virtual
// sound backend installed for the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/AVPlugin.h"
#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/capture/VirtualCamera.h"
#include "tests/support/BareComponentFactory.h"

namespace devtest {

using namespace std::chrono_literals;

// An outside capture plug-in: answers with scripted results and records the
// calls (by name) and the format and callback it was given.
class FakePlugin : public WAVDevice::IAVPlugin {
public:
    explicit FakePlugin(uint32_t kind = 7) : m_kind(kind) {}

    uint32_t GetKind() override { return m_kind; }
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT ShowPropertyPage(void*) override { return Note("ShowPropertyPage"); }
    HRESULT EnableMediaStream(uint32_t type, bool on) override {
        return Note("EnableMediaStream(" + std::to_string(type) + "," + (on ? "1" : "0") + ")");
    }
    HRESULT SetSampleCallback(uint32_t type, WAVDevice::AVPluginSampleCallback cb, uint64_t user) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_callback = cb;
        m_user = user;
        m_calls.push_back("SetSampleCallback(" + std::to_string(type) + "," + (cb ? "fn" : "null") + ")");
        return S_OK;
    }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT SetMediaFormat(uint32_t type, void* format, uint32_t size) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back("SetMediaFormat(" + std::to_string(type) + "," + std::to_string(size) + ")");
        if (format && size <= sizeof m_format) std::memcpy(m_format, format, size);
        m_formatSize = size;
        return formatResult;
    }
    HRESULT GetMediaFormat(uint32_t, void*, uint32_t) override { return E_NOTIMPL; }

    // Sends one sample through the callback it was given, as its thread would.
    bool Send(const void* format, uint32_t formatSize, const uint8_t* data, uint64_t len) {
        WAVDevice::AVPluginSampleCallback cb;
        uint64_t user;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            cb = m_callback;
            user = m_user;
        }
        if (!cb) return false;
        WAVDevice::AVPluginSample sample{};
        sample.pFormat = format;
        sample.nFormatSize = formatSize;
        sample.pData = data;
        sample.nDataLen = len;
        cb(&sample, user);
        return true;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.clear();
    }
    // The 20-byte format record it was given.
    std::vector<uint32_t> Format() {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<uint32_t> out(m_formatSize / 4);
        std::memcpy(out.data(), m_format, out.size() * 4);
        return out;
    }

    HRESULT formatResult = S_OK;

private:
    HRESULT Note(const std::string& call) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(call);
        return S_OK;
    }

    const uint32_t m_kind;
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    WAVDevice::AVPluginSampleCallback m_callback = nullptr;
    uint64_t m_user = 0;
    uint8_t m_format[64] = {};
    uint32_t m_formatSize = 0;
};

using BareFactory = audiotest::BareComponentFactory;

// Keeps every buffer a data sink gets.
class KeepingSink : public IAudioDataSink {
public:
    HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t userData) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_buffers.emplace_back(data, data + len);
        m_user = userData;
        return S_OK;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_buffers.size();
    }
    std::vector<std::vector<uint8_t>> Buffers() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_buffers;
    }
    uint32_t LastUser() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_user;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_buffers;
    uint32_t m_user = 0;
};

// The module's log lines while it lives.
class ModuleLog {
public:
    ModuleLog() {
        WAVDevice::SetAVDevLogSinkForTest([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_lines.push_back(line);
        });
    }
    ~ModuleLog() { WAVDevice::SetAVDevLogSinkForTest({}); }
    int Count(const std::string& part) {
        std::lock_guard<std::mutex> hold(m_lock);
        int n = 0;
        for (const auto& l : m_lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::string All() {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string out;
        for (const auto& l : m_lines) out += l;
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Writes packets into a mixer source at their real pace (one per its
// duration), as a media receiver would, until all are written or it goes.
class PacketFeeder {
public:
    PacketFeeder(IAudioDevice* device, uint32_t source, std::vector<std::vector<uint8_t>> packets,
                 std::chrono::milliseconds every = 40ms)
        : m_thread([=, this, packets = std::move(packets)] {
              auto due = std::chrono::steady_clock::now();
              for (const auto& p : packets) {
                  if (m_stop.load()) return;
                  device->WriteSource(source, const_cast<uint8_t*>(p.data()),
                                      static_cast<uint32_t>(p.size()));
                  ++m_written;
                  due += every;
                  std::this_thread::sleep_until(due);
              }
          }) {}
    ~PacketFeeder() {
        m_stop.store(true);
        m_thread.join();
    }
    int Written() const { return m_written.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_written{0};
    std::thread m_thread;
};

// Installs a virtual backend and makes the global device manager over it;
// the manager is released again at the end.
// Virtual sound devices and cameras (none unless asked: the machine's own
// cameras never count) under the global device manager.
class VirtualDevices {
public:
    static platform::capture::VirtualCameraConfig NoCamera() {
        platform::capture::VirtualCameraConfig c;
        c.fault = platform::capture::VirtualCameraConfig::Fault::kNoCamera;
        return c;
    }
    explicit VirtualDevices(platform::audio::VirtualConfig config = {},
                            platform::capture::VirtualCameraConfig cameras = NoCamera())
        : backend(std::make_shared<platform::audio::VirtualBackend>(std::move(config))) {
        platform::audio::InstallBackend(backend);
        platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>(cameras));
        int result = -1;
        WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &result);
        EXPECT_EQ(result, S_OK);
        manager = WAVDevice::CGlobalDeviceManager::GetInstance();
    }
    ~VirtualDevices() {
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        platform::audio::InstallBackend(nullptr);
        platform::capture::InstallBackend(nullptr);
    }

    BareFactory factory;
    std::shared_ptr<platform::audio::VirtualBackend> backend;
    WAVDevice::CGlobalDeviceManager* manager = nullptr;
};

}  // namespace devtest
