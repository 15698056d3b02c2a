// The sender of one local encoded source (camera or microphone): a send
// channel that takes the source's encoded samples, hands them to a QoS
// sending client and sends the data units it produces; the receivers'
// feedback drives the parameter adjuster and the window sizes the encoder.
// CSourceManager is the list of sources with their senders.
//
// Threads: samples arrive on the media engine's threads (audio worker,
// encoding thread); feedback on the channel's session thread; the flags are
// set from caller threads. The QoS client lives while the channel is logged
// in; its lock keeps it from going while a sample is in it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/wmultiavmp/AVParamAdjust.h"
#include "AVCore/wmultiavmp/MediaSession.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

class CMediaSender : public IVideoDataSink,
                     public IAudioDataSink,
                     public CMediaSession,
                     public AVQOS_TRANSFER::IAVQosMsgCallback,
                     public AVQOS_TRANSFER::IAVQosStateCallback {
public:
    CMediaSender() = default;
    ~CMediaSender() override;

    bool InitVideo(IVideoEncSource* source);
    bool InitAudio(IAudioEncSource* source);
    void SetVideoSourceMaxParam(VideoMaxParam const* param);
    bool GetQosState(AVQOS_TRANSFER::AVQosState& state);
    void EnableAutoAdjust(bool enable);
    void EnableSend(bool enable) { m_bSendEnable.store(enable); }
    bool Capturing() const { return m_bCapturing.load(); }

    // IVideoDataSink, IAudioDataSink.
    HRESULT OnVideoData(uint64_t userData, uint8_t* data, uint32_t length, bool keyFrame) override;
    HRESULT OnAudioData(uint8_t* data, uint32_t length, uint32_t userData) override;
    // IAVQosMsgCallback, IAVQosStateCallback.
    void OnQosData(uint8_t* unit, uint32_t length, uint32_t, uint32_t) override;
    void OnDataUnit(int kind, uint8_t* unit, uint32_t length, uint32_t, uint32_t) override;
    void OnQosState(AVQOS_TRANSFER::AVQosState* state, uint32_t, uint32_t) override;
    void OnVideoWndSize(uint16_t width, uint16_t height, uint32_t, uint32_t) override;

    // CMediaSession.
    void Stop() override;
    void OnSetDataSink() override;
    void OnNetQosData(uint8_t* unit, uint32_t length) override;
    void OnLoginResult(bool loggedIn) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionCreated(uint16_t session) override;
    void SendLoginReq() override;
    uint8_t LoginReplyType() const override { return kChanSendLoginRep; }

private:
    void TryCaptureDevice();
    void CaptureDevice(bool on);
    void AdjustQos();
    void DestroyClient();
    void ApplyQosState(AVQOS_TRANSFER::AVQosState state);
    void ApplyWndSize(uint16_t width, uint16_t height);

    IVideoEncSource* m_pVideoSource = nullptr;
    IAudioEncSource* m_pAudioSource = nullptr;
    std::unique_ptr<IAVParamAdjust> m_pAdjust;
    std::atomic<bool> m_bCapturing{false};
    std::atomic<bool> m_bAutoAdjust{false};
    std::atomic<bool> m_bSendEnable{true};
    ZARIVUVE::WMutex m_CaptureLock;
    // Guards the client's life against the sample threads.
    ZARIVUVE::WMutex m_ClientLock;
    AVQOS_TRANSFER::IAVQosClientS* m_pQosClient QV_GUARDED_BY(m_ClientLock) = nullptr;
    // Feedback taken inside WriteQosData.
    bool m_bInFeedback QV_GUARDED_BY(m_SessionThread) = false;
    std::optional<AVQOS_TRANSFER::AVQosState> m_PendingState QV_GUARDED_BY(m_SessionThread);
    std::optional<std::pair<uint16_t, uint16_t>> m_PendingWnd QV_GUARDED_BY(m_SessionThread);

public:
    // The last state reported for this stream (loss %, receivers behind a
    // relay); for the driver and tests.
    uint32_t LastPlr() const { return m_dwLastPlr.load(); }
    uint32_t LastBc() const { return m_dwLastBc.load(); }

private:
    std::atomic<uint32_t> m_dwLastPlr{0};
    std::atomic<uint32_t> m_dwLastBc{0};
};

class CSourceManager {
public:
    struct SourceItem {
        uint8_t mediaType = 0;
        uint8_t mediaID = 0;
        IUnknown* source = nullptr;
        std::unique_ptr<CMediaSender> sender;
    };

    virtual ~CSourceManager() { RemoveAllSource(); }

    SourceItem* AddSource(uint8_t mediaType, uint8_t mediaID, IUnknown* source);
    int RemoveSource(uint8_t mediaType, uint8_t mediaID);
    int RemoveAllSource();
    void CloseAllSender();
    SourceItem* FindItem(uint8_t mediaType, uint8_t mediaID) QV_REQUIRES(m_Lock);
    std::vector<std::unique_ptr<SourceItem>>& Items() QV_REQUIRES(m_Lock) { return m_Items; }
    void Lock() QV_ACQUIRE(m_Lock) { m_Lock.Lock(); }
    void UnLock() QV_RELEASE(m_Lock) { m_Lock.UnLock(); }
    // Holds the manager's lock for a scope.
    class QV_SCOPED_CAPABILITY Hold {
    public:
        explicit Hold(CSourceManager& manager) QV_ACQUIRE(manager.m_Lock) : m_Manager(manager) {
            m_Manager.Lock();
        }
        ~Hold() QV_RELEASE() { m_Manager.UnLock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CSourceManager& m_Manager;
    };

private:
    std::vector<std::unique_ptr<SourceItem>> m_Items QV_GUARDED_BY(m_Lock);
    ZARIVUVE::WLock m_Lock;
};

}  // namespace WMultiAVMP
