// Sending client: packs video, adds FEC, cuts the result into data units and adapts K and R to
// the feedback that comes back. One per media sender.
#pragma once

#include <vector>

#include "AVCore/avqostransfer/AVQosMsgParser.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/avqostransfer/FECAdjust.h"
#include "AVCore/avqostransfer/FramePacker.h"
#include "AVCore/avqostransfer/WFecEncoder.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace AVQOS_TRANSFER {

class CAVQosClientS : public IAVQosClientS,
                      public IAVQosMsgProcessor,
                      public IFECAdjustNotify,
                      public IFramePacketCallback {
public:
    CAVQosClientS(int mediaType, uint32_t toID, uint32_t toParam);
    ~CAVQosClientS() override;

    HRESULT SetCallback(IAVQosMsgCallback* msg, IAVQosStateCallback* state) override;
    HRESULT WriteAudioSample(uint8_t* data, uint32_t len, uint32_t duration) override;
    HRESULT WriteVideoSample(uint8_t* data, uint32_t len, signed char key) override;
    HRESULT WriteQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) override;
    HRESULT GetQosState(AVQosState* out) override;
    HRESULT SetFEC(signed char automatic, int K, int R) override;

    void OnFramePacket(uint8_t* frame, uint32_t len) override;
    void OnFECParam(int K, int R, int frameLen) override;
    int8_t OnDataUnit(int K, int R, uint16_t seq, uint8_t* frames, int frameCount, uint32_t frameLen,
                      uint32_t p1, uint32_t p2) override;
    void OnState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) override;

    HRESULT WriteSample(signed char key, uint8_t* data, uint32_t len, uint32_t duration);

private:
    ZARIVUVE::WLock m_lock;
    uint32_t m_dwToID;
    uint32_t m_dwToParam;
    uint16_t m_nSeq = 0;
    int m_nMediaType;
    IAVQosMsgCallback* m_pMsgCallback = nullptr;
    IAVQosStateCallback* m_pStateCallback = nullptr;
    CAVQosMsgParser m_parser;
    AVQosState m_lastState{};
    CFECAdjust m_adjust;
    WFecEncoder m_encoder;
    uint8_t m_out[2 * (QOS_PACK_MAX_FRAME + 2)];
    CFramePacker m_packer;
    // Video parameters chosen on another thread reach the encoder and the packer together,
    // between two samples, so a sample is never cut with one frame length and encoded with another.
    struct PendingParam {
        bool set = false;
        int K = 0, R = 0, frameLen = 0;
    } m_pending;
    void ApplyParam(int K, int R, int frameLen);
    std::vector<uint32_t> m_traceTails;  // stage stamps: samples whose tails wait in the packer
    // Feedback comes in on the media channel's thread.
    ZARIVUVE::WThreadChecker m_ChannelThread;
};

}  // namespace AVQOS_TRANSFER
