// The audio device component ("AudioDevice"): the single owner of what is
// heard in a room. It drives the microphone and the speaker through a
// replaceable engine, turns captured PCM into encoded audio packets for its
// capture sinks (the capture chain), and mixes the remote users' sources
// into what the speaker plays.
//
// Threads:
// - the conference core and the bridge call from the main thread, the media
//   transport from its channel threads; engine use is serialised by the
//   engine lock (recursive: engine creation calls SetParam and the mutes);
// - the engine's device threads call HandleCaptureCallback and
//   HandlePlayCallback: they only copy into a pooled buffer without waiting
//   and read atomic flags, never a lock of this component;
// - the worker thread (ThreadProcEx) encodes and delivers to the sinks,
//   holding each sink list's lock while it calls the sinks.
// Lock order: engine lock, then the device manager's audio-list lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/AudioEngine.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WPoolTemplate.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WAVDevice {

class CGlobalDeviceManager;

// A chunk handed from a device thread to the worker.
class CAudioBuffer : public ZARIVUVE::WFlexBuffer {
public:
    static constexpr uint32_t kCaptured = 1;
    static constexpr uint32_t kPlayed = 2;
    uint32_t nKind = 0;
};

class CAudioDevice : public IAudioDevice,
                     public IAudioEncSource,
                     public IAudioEngineDataCallback,
                     public FRAMEWORKSDK::CFrameUnknown,
                     public ZARIVUVE::WThread,
                     public ZARIVUVE::WPoolTemplate<CAudioBuffer> {
public:
    static constexpr uint32_t kPoolBuffers = 16;
    // Each pooled buffer is made this large up front, so that the device
    // threads never allocate; a longer chunk takes several buffers.
    static constexpr uint32_t kPoolBufferBytes = 3200;
    static constexpr uint32_t kAccumulatorBytes = 32000;
    static constexpr uint32_t kPacketBytes = 512;
    static constexpr uint32_t kBlockSamples = 640;  // 40 ms
    static constexpr uint32_t kRateReportMs = 15000;

    FRAME_DECLARE_IUNKNOWN

    // Null (and the result E_FAIL) when the mixer or the capture chain
    // cannot be made; null for a null `result`.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);
    ~CAudioDevice() override;

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // IAudioDevice
    uint32_t GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override;
    uint32_t GetPlayDevicesCount() override;
    HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t size) override;
    uint32_t GetEncoderCount() override;
    HRESULT GetEncoderInfo(int index, int* codecID, int* bitrate, wchar_t* name, uint32_t size) override;
    HRESULT StartCapture(int device) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(int device) override;
    HRESULT StopPlay() override;
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override;
    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override;
    HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) override;
    HRESULT SetParam(int id, void* value, int size) override;
    HRESULT GetParam(int id, void* value, int size) override;
    uint32_t AddSource() override;
    HRESULT SetSyncTime(uint32_t sourceID, IPlaySyncTime* clock) override;
    HRESULT RemoveSource(uint32_t sourceID) override;
    bool SourceIsExist(uint32_t sourceID) override;
    HRESULT WriteSource(uint32_t sourceID, uint8_t* data, uint32_t len) override;
    HRESULT SetSourceVolume(uint32_t sourceID, int volume) override;
    HRESULT GetSourceVolume(uint32_t sourceID, int* volume, int* max, int* min) override;
    HRESULT GetSourceEnergy(uint32_t sourceID, int* energy, int* max, int* min) override;
    HRESULT GetCapEnergy(int* energy, int* max, int* min) override;
    HRESULT GetPlayEnergy(int* energy, int* max, int* min) override;
    HRESULT SetCapVolume(int volume) override;
    HRESULT GetCapVolume(int* volume, int* max, int* min) override;
    HRESULT SetPlayVolume(int volume) override;
    HRESULT GetPlayVolume(int* volume, int* max, int* min) override;
    HRESULT SetCapMute(bool mute) override;
    HRESULT GetCapMute(bool* mute) override;
    HRESULT SetPlayMute(bool mute) override;
    HRESULT GetPlayMute(bool* mute) override;
    HRESULT SetCapInputType(uint32_t type) override;
    HRESULT GetCapInputType(uint32_t* type) override;
    HRESULT SetPlayLocal(bool on) override;
    HRESULT GetPlayLocal(bool* on) override;
    HRESULT SetPlaySoftMute(bool on) override;
    HRESULT GetPlaySoftMute(bool* on) override;
    HRESULT SetAudioEngine(int kind) override;
    HRESULT StartAudioDevice(int capDevice, int playDevice) override;
    HRESULT StopAudioDevice() override;

    // IAudioEngineDataCallback (device threads)
    int HandlePlayCallback(uint8_t* buffer, uint32_t len) override;
    int HandleCaptureCallback(uint8_t* data, uint32_t len) override;

    // IAudioEncSource
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveDataSink(IAudioDataSink* sink) override;
    HRESULT EnableDataSink(bool enable) override;

    // The worker thread.
    uint32_t ThreadProcEx() override;

    // State for tests and diagnostics.
    IAudioEngine* EngineForTest() {
        ZARIVUVE::WAutoLock hold(&m_EngineLock);
        return m_pEngine;
    }
    uint32_t PlayLocalSourceForTest() const { return m_nPlayLocalID.load(); }
    AudioParam ParamsForTest() {
        ZARIVUVE::WAutoLock hold(&m_EngineLock);
        return m_Param;
    }
    // Bytes the worker keeps for the next capture block.
    uint32_t AccumulatedForTest() const { return m_nAccumulatedSeen.load(); }

private:
    using SinkList = std::vector<std::pair<IAudioDataSink*, uint64_t>>;

    CAudioDevice(IUnknown* outer, IComponentFactory* factory, int* result);

    // Under the engine lock.
    HRESULT CreateEngine();
    void DestroyEngine();
    void RecreateIfNeeded(int device);

    static HRESULT AddSink(ZARIVUVE::WLock& lock, SinkList& list, std::atomic<uint32_t>& count,
                           IAudioDataSink* sink, uint64_t userData);
    static HRESULT RemoveSink(ZARIVUVE::WLock& lock, SinkList& list, std::atomic<uint32_t>& count,
                              IAudioDataSink* sink);

    // The worker's halves of the two paths.
    void ProcessCaptured(const uint8_t* data, uint32_t len);
    void EncodeBlocks() QV_REQUIRES(m_WorkerThread);
    void DeliverPlayed(uint8_t* data, uint32_t len);
    void ReportRates();

    CGlobalDeviceManager* m_pDeviceManager;
    ZARIVUVE::WLock m_EngineLock;
    int m_nEngineKind = -1;
    IAudioEngine* m_pEngine = nullptr;
    AudioParam m_Param;
    std::atomic<bool> m_bPlaySoftMute{false};
    std::atomic<bool> m_bCapMute{false};  // m_Param.bCapMute, as the device thread reads it

    ZARIVUVE::WLock m_CapSinkLock;
    SinkList m_CapSinks;
    std::atomic<uint32_t> m_nCapSinks{0};
    ZARIVUVE::WLock m_PlaySinkLock;
    SinkList m_PlaySinks;
    std::atomic<uint32_t> m_nPlaySinks{0};
    std::atomic<bool> m_bDataSinkEnabled{true};

    // The worker's: captured PCM until a block is complete, and the packet.
    ZARIVUVE::WThreadChecker m_WorkerThread;
    std::vector<uint8_t> m_Accumulator QV_GUARDED_BY(m_WorkerThread);
    uint32_t m_nFill QV_GUARDED_BY(m_WorkerThread) = 0;
    std::atomic<uint32_t> m_nAccumulatedSeen{0};
    // Set by the capture thread when nobody consumes: the worker starts empty.
    std::atomic<bool> m_bResetFill{false};
    uint8_t m_Packet[kPacketBytes] QV_GUARDED_BY(m_WorkerThread) = {};

    std::atomic<bool> m_bPlayLocal{false};
    std::atomic<uint32_t> m_nPlayLocalID{0};
    tWAVEFORMATEX m_PcmFormat;
    [[maybe_unused]] uint32_t m_nBlockSamples = kBlockSamples;
    void* m_hMixer = nullptr;
    void* m_hProcessor = nullptr;
};

}  // namespace WAVDevice
