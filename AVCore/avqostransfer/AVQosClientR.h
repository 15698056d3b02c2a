// Receiving client: reads data units, restores and reassembles the samples, hands them on, and
// every five seconds (driven by OnTimer) reports the loss it saw. One per media receiver.
#pragma once

#include <atomic>

#include "AVCore/avqostransfer/AVQosMsgParser.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/avqostransfer/FrameUnPacket.h"
#include "AVCore/avqostransfer/PacketLostState.h"
#include "AVCore/avqostransfer/WFecDecoder.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace AVQOS_TRANSFER {

class CAVQosClientR : public IAVQosClientR,
                      public IAVQosMsgProcessor,
                      public IFecDecoderCallback,
                      public IFrameUnPackCallback {
public:
    CAVQosClientR(int mediaType, uint32_t fromID, uint32_t fromParam);
    ~CAVQosClientR() override;

    HRESULT SetCallback(IAVQosMsgCallback* msg, IAVQosSampleCallback* sample) override;
    HRESULT WriteDataUnit(uint8_t* data, uint32_t len) override;
    HRESULT WriteQosData(uint8_t* data, uint32_t len) override;
    HRESULT GetQosState(AVQosState* out) override;
    HRESULT GetProperty(int* mediaType, uint32_t* fromID, uint32_t* fromParam) override;
    HRESULT SetVideoWndSize(uint16_t width, uint16_t height) override;

    void OnSample(signed char key, uint8_t* data, uint32_t len) override;
    void OnFrameCallback(uint8_t* payload, uint32_t len, uint16_t group, uint8_t index) override;
    int8_t OnDataUnit(int K, int R, uint16_t seq, uint8_t* frames, int frameCount, uint32_t frameLen,
                      uint32_t p1, uint32_t p2) override;
    void OnState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) override;

    // The once-a-second tick: sends feedback when it is due.
    void OnTimer();

private:
    uint32_t m_dwFromID;
    uint32_t m_dwFromParam;
    int m_nMediaType;
    IAVQosMsgCallback* m_pMsgCallback = nullptr;
    IAVQosSampleCallback* m_pSampleCallback = nullptr;
    CAVQosMsgParser m_parser;
    CFrameUnPacket m_unpack;
    uint16_t m_nStateSeq = 0;
    std::atomic<uint32_t> m_dwLastFeedback{0};
    AVQosState m_lastState{};
    WFecDecoder m_decoder;
    CPacketLostState m_lost;
    // Recursive: the sample callbacks run with it held and may call this client again.
    ZARIVUVE::WLock m_lock;
    uint16_t m_nWndWidth QV_GUARDED_BY(m_lock) = 0;
    uint16_t m_nWndHeight QV_GUARDED_BY(m_lock) = 0;
    // Units come in on the media channel's thread, the tick on the QoS timer thread.
    ZARIVUVE::WThreadChecker m_ChannelThread;
    ZARIVUVE::WThreadChecker m_TimerThread;
};

}  // namespace AVQOS_TRANSFER
