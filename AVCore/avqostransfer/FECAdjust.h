// Chooses the FEC group size K, the parity count R and (for video) the frame length of a sending
// client from the loss feedback that comes back, and announces them through IFECAdjustNotify.
// No lock of its own: the sending client calls it under its lock.
#pragma once

#include <cstdint>

#include "AVCore/avqostransfer/AVQosDefs.h"

namespace AVQOS_TRANSFER {

class CFECAdjust {
public:
    CFECAdjust() = default;
    virtual ~CFECAdjust() = default;

    void Init(IFECAdjustNotify* notify, int mediaType);
    // Writes the learnt lost duration and RScale back to the settings file.
    void Release();
    void OnSample(uint32_t len, uint32_t duration);
    void OnState(AVQosState& state, uint16_t seq);
    void SetFEC(signed char automatic, int K, int R);

    static int ComputeK(uint32_t lostDuration, uint32_t interval, double scale, int currentK);
    static int ComputeR(int K, double scale);
    static double ComputeRScale(int mediaType, double scale, int& counter, int plr, int fplr);

    int GetK() const { return m_K; }
    int GetR() const { return m_R; }
    int GetFrameLen() const { return m_frameLen; }
    double GetRScale() const { return m_RScale; }
    double GetReceiversRScale() const { return m_bRScale; }
    uint32_t GetFrameInterval() const { return m_interval; }
    uint32_t GetLostDuration() const { return m_lostDuration; }
    double GetByteRate() const { return m_byteRate; }

private:
    void OnAdjustParam(int K, int R, int frameLen);
    double Ceiling() const { return m_mediaType == QOS_MEDIA_AUDIO ? 1.0 : 0.75; }

    IFECAdjustNotify* m_pNotify = nullptr;
    int m_mediaType = 0;
    uint32_t m_rateStart = 0;
    uint32_t m_rateBytes = 0;
    double m_byteRate = 0;
    uint16_t m_lastRChangeSeq = 0;
    uint32_t m_lastChange = 0;
    int m_K = 0;
    int m_R = 0;
    int m_frameLen = 0;
    uint32_t m_lostDuration = 80;
    uint32_t m_interval = 40;
    double m_RScale = 0.25;
    int m_calm = 0;
    double m_bRScale = 0.25;
    AVQosState m_max{};
    int m_bCalm = 0;
    uint8_t m_auto = 1;
    int m_fixedK = 0;
    int m_fixedR = 0;
};

}  // namespace AVQOS_TRANSFER
