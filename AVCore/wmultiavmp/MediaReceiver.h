// The receiver of one remote user's media (user, media type, media id): a
// receive channel whose data units go into a QoS receiving client; each
// whole sample goes to the audio device's playback source or the remote
// render manager, with the user's play clock attached for lip sync. The
// client's loss state and the render's window size go back as QosData.
//
// Threads: the data path runs on the channel's session thread (or the
// client-to-client component's thread, under the component's receivers
// lock); feedback also on the QoS library's timer thread. The component
// stops and deletes receivers under its receivers lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "AVCore/wmultiavmp/MediaSession.h"
#include "framecore/zarivuve/WLock.h"

namespace WMultiAVMP {

constexpr uint32_t kWndCheckMs = 500;

class CMediaReceiver : public CMediaSession,
                       public AVQOS_TRANSFER::IAVQosMsgCallback,
                       public AVQOS_TRANSFER::IAVQosSampleCallback {
public:
    CMediaReceiver() = default;
    ~CMediaReceiver() override;

    bool Init(uint32_t sinkID, IPlaySyncTime* clock);
    bool StartRecv(uint32_t channelID, uint32_t checkCode);
    bool HandleRecvPauseRep(int8_t pause, uint16_t result, uint8_t mediaType, uint8_t mediaID);
    void OnC2CNetAVData(uint8_t* unit, uint32_t length) { OnNetAVData(unit, length); }
    bool GetQosState(AVQOS_TRANSFER::AVQosState& state);
    bool HasClient();

    bool LocalPause() const { return m_bLocalPause; }
    void SetLocalPause(bool on) { m_bLocalPause = on; }
    bool C2CRecv() const { return m_bC2CRecv; }
    void SetC2CRecv(bool on) { m_bC2CRecv = on; }
    uint32_t SinkID() const { return m_dwSinkID; }
    // Samples handed on since the channel started (for the driver and tests).
    uint64_t Samples() const { return m_qwSamples.load(); }

    // CMediaSession.
    void Stop() override;
    void OnNetQosData(uint8_t* unit, uint32_t length) override;
    void OnNetAVData(uint8_t* unit, uint32_t length) override;
    void OnLoginResult(bool loggedIn) override;
    void SendLoginReq() override;
    uint8_t LoginReplyType() const override { return kChanRecvLoginRep; }

    // IAVQosMsgCallback, IAVQosSampleCallback.
    void OnQosData(uint8_t* unit, uint32_t length, uint32_t, uint32_t) override;
    void OnDataUnit(int, uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnAudioSample(uint8_t* sample, uint32_t length, uint32_t, uint32_t) override;
    void OnVideoSample(uint8_t* sample, uint32_t length, uint32_t, uint32_t) override;

private:
    uint32_t m_dwSinkID = 0;
    bool m_bLocalPause = false;
    bool m_bC2CRecv = false;
    uint32_t m_dwLastWndCheck = 0;
    uint16_t m_wLastWidth = 0;
    uint16_t m_wLastHeight = 0;
    std::atomic<uint64_t> m_qwSamples{0};
    ZARIVUVE::WLock m_ClientLock;
    AVQOS_TRANSFER::IAVQosClientR* m_pQosClient QV_GUARDED_BY(m_ClientLock) = nullptr;
};

}  // namespace WMultiAVMP
