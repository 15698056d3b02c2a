// Puts FEC frames back into groups, restores missing data frames once K frames of a group are
// present, hands data frames on in order and counts the data frames that stay missing.
// The window holds at most two consecutive groups, L + 1 and L + 2, L being the last group pushed.
#pragma once

#include <cstdint>
#include <vector>

#include "AVCore/avqostransfer/AVQosDefs.h"
#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/FecWindow.h"
#include "AVCore/avqostransfer/wfec.h"

namespace AVQOS_TRANSFER {

struct FecGroup {
    uint16_t number = 0;
    int count = 0;  // frames held, at most K
    int next = 0;   // next data index to hand on
    uint8_t lastSeen = 0;
    uint8_t index[FEC_MAX_K] = {};   // ascending; entries count..K-1 unused
    uint8_t* frame[FEC_MAX_K] = {};  // a permutation of the group's K buffers
    std::vector<uint8_t> storage;

    bool InUse() const { return count > 0; }
    void Clear() {
        count = 0;
        next = 0;
        lastSeen = 0;
    }
};

class WFecDecoder {
public:
    WFecDecoder() = default;
    virtual ~WFecDecoder() { Destroy(); }
    WFecDecoder(const WFecDecoder&) = delete;
    WFecDecoder& operator=(const WFecDecoder&) = delete;

    void SetCallback(IFecDecoderCallback* target) { m_target = target; }

    // Called before every data unit; unchanged K, maxR and length keep the window.
    bool SetFECParam(int K, int R, int maxR, int frameDataLen);
    void Write(uint8_t* fecFrame, int len);
    // Percent of data frames lost since the last call; both counters restart.
    uint32_t GetFECPacketLostRate(uint32_t& lost);
    void Destroy();

    int GetK() const { return m_K; }
    int GetPayloadLen() const { return m_payloadLen; }
    uint32_t GetGroupsPushed() const { return m_window.GroupsPushed(); }
    // -1 while no group was pushed.
    int GetLastPushed() const { return m_window.LastPushed(); }

private:
    bool IsValidFrame(unsigned group, unsigned index);
    FecGroup* FindFecGroup(unsigned group);
    bool InsertGroup(FecGroup& g, const uint8_t* payload, unsigned index, bool last);
    bool AllocateFecGroup(FecGroup& g);
    void PushGroup();
    // Hands on the data frames of a group being given up; returns the data frames it never had.
    int HandRest(FecGroup& g);
    void Deliver(bool anyIndex);
    void Hand(FecGroup& g, int position);

    IFecDecoderCallback* m_target = nullptr;
    wfec_parms* m_code = nullptr;
    int m_K = 0;
    int m_N = 0;
    int m_maxR = 0;
    int m_payloadLen = 0;
    FecWindow<FecGroup> m_window;
};

}  // namespace AVQOS_TRANSFER
