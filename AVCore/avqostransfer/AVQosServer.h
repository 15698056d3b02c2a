// Relay-side QoS endpoint between one sender and many receivers of the same stream: forwards to
// each receiver only as much parity as it needs (an R per receiver, adapted from its state units)
// and reports to the sender its own reception with a summary of all receivers.
#pragma once

#include <map>

#include "AVCore/avqostransfer/AVQosMsgParser.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/avqostransfer/PacketLostState.h"
#include "AVCore/avqostransfer/WFECServer.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace AVQOS_TRANSFER {

struct ReceiverItem {
    uint32_t toID = 0;
    uint32_t toParam = 0;
    uint8_t paused = 0;
    uint32_t R = 0;
    double RScale = 0.25;
    int calm = 0;
    uint16_t seq = 0;             // this receiver's data-unit sequence number
    uint16_t lastRChangeSeq = 0;  // state unit that last changed R
    uint16_t usedStateSeq = 0;
    uint16_t lastStateSeq = 0;
    bool hasState = false;  // a state was taken; lastStateTick says when
    uint32_t lastStateTick = 0;
    uint32_t stateCredit = 0;  // ms earned towards the next report taken
    uint32_t creditTick = 0;
    uint32_t droppedStates = 0;  // refused since the last one taken
    AVQosState lastState{};
    uint16_t wndWidth = 0;
    uint16_t wndHeight = 0;
};

class CAVQosServer : public IAVQosServer, public IAVQosMsgProcessor {
public:
    explicit CAVQosServer(int mediaType);
    ~CAVQosServer() override;

    HRESULT SetCallback(IAVQosMsgCallback* callback) override;
    HRESULT WriteDataUnit(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) override;
    HRESULT WriteQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) override;
    HRESULT AddReceiver(uint32_t toID, uint32_t toParam) override;
    HRESULT RemoveReceiver(uint32_t toID, uint32_t toParam) override;
    HRESULT PauseReceiver(uint32_t toID, uint32_t toParam, signed char pause) override;
    HRESULT GetReceiverQosState(AVQosState* out, uint32_t toID, uint32_t toParam) override;
    HRESULT GetSenderQosState(AVQosState* out) override;

    int8_t OnDataUnit(int K, int R, uint16_t seq, uint8_t* frames, int frameCount, uint32_t frameLen,
                      uint32_t p1, uint32_t p2) override;
    void OnState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) override;

    // The once-a-second tick: feedback to the sender when due, else a pending window size.
    void OnTimer();

    // The R currently forwarded to a receiver; -1 when unknown.
    int GetReceiverR(uint32_t toID);
    // The receiver's own scale of that share (what its reports moved), which
    // the stream's K does not change; -1 when unknown.
    double GetReceiverRScale(uint32_t toID);
    const WFECServer& Engine() const { return m_engine; }

private:
    void Forward(ReceiverItem& r, uint8_t** out, int outLen, int outCount, const uint8_t* ordinals)
        QV_REQUIRES(m_lock);
    // Whether a receiver's state unit is one a well-behaved receiver sends:
    // rates within 100, the next sequence numbers, at most one a feedback
    // period. Logs why not.
    bool TakeState(ReceiverItem& r, const AVQosState& state, uint16_t seq, uint32_t now);

    int m_nMediaType;
    IAVQosMsgCallback* m_pCallback = nullptr;
    CAVQosMsgParser m_parser;
    uint32_t m_dwFromID = 0;
    uint32_t m_dwFromParam = 0;
    uint32_t m_dwLastFeedback = 0;
    uint16_t m_nFeedbackSeq = 0;
    CPacketLostState m_lost;
    WFECServer m_engine;
    uint8_t m_out[1002];
    ZARIVUVE::WLock m_lock;
    // The manager's pool; every item in the map comes from it and goes back to it.
    ZARIVUVE::WElementAllocator<ReceiverItem>* m_pReceiverAllocator;
    std::map<uint32_t, ReceiverItem*> m_receivers QV_GUARDED_BY(m_lock);
    uint16_t m_nWndWidth QV_GUARDED_BY(m_lock) = 0;
    uint16_t m_nWndHeight QV_GUARDED_BY(m_lock) = 0;
    uint8_t m_bWndPending QV_GUARDED_BY(m_lock) = 0;
    AVQosState m_lastSummary QV_GUARDED_BY(m_lock){};
    int m_nK QV_GUARDED_BY(m_lock) = 0;
    // Units come in on the thread that serves the channels, the tick on the QoS timer thread.
    ZARIVUVE::WThreadChecker m_ChannelThread;
    ZARIVUVE::WThreadChecker m_TimerThread;
};

}  // namespace AVQOS_TRANSFER
