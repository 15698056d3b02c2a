// Relay-side regrouping engine: takes the sender's FEC frames, forwards each at once, restores a
// group once K of its frames are in, and regenerates the group's missing frames (data and parity)
// so that every receiver can be given as many frames per group as it needs. Frames put out carry
// an ordinal: their position among the frames put out for their group.
#pragma once

#include <cstdint>
#include <vector>

#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/FecWindow.h"
#include "AVCore/avqostransfer/wfec.h"
#include "framecore/zarivuve/WLock.h"

namespace AVQOS_TRANSFER {

constexpr int FEC_SERVER_MAX_OUT = 64;

struct FecSrvGroup {
    uint16_t number = 0;
    uint32_t count = 0;  // frames put out so far
    uint8_t lastSeen = 0;
    uint8_t decoded = 0;
    uint8_t present[2 * FEC_MAX_K] = {};
    uint8_t highest = 0;
    int stored = 0;  // frames kept for decoding, at most K
    int index[FEC_MAX_K] = {};
    uint8_t* frame[FEC_MAX_K] = {};
    std::vector<uint8_t> storage;

    bool InUse() const { return count > 0 || stored > 0; }
    void Clear();
};

class WFECServer {
public:
    WFECServer() = default;
    virtual ~WFECServer() { Destroy(); }
    WFECServer(const WFECServer&) = delete;
    WFECServer& operator=(const WFECServer&) = delete;

    bool SetFECParam(int K, int maxR, int frameDataLen);
    // Regroups count frames of frameLen bytes; out, outLen, outCount and ordinals describe the frames
    // to forward, valid until the next call.
    void Write(uint8_t* frames, int frameLen, int count, uint8_t**& out, int& outLen, int& outCount,
               uint8_t*& ordinals);
    uint32_t GetFECPacketLostRate(uint32_t& lost);
    void Destroy();

    int GetK() const { return m_K; }
    // Frames that did not fit the output table (never expected with well-formed streams).
    uint32_t GetDroppedOutputs() const { return m_dropped; }

private:
    void WriteFrame(const uint8_t* frame);
    bool IsValidFrame(unsigned group, unsigned index);
    bool AllocateFecGroup(FecSrvGroup& g);
    // Regenerates the rest of a decoded group being given up; returns the data frames it never had.
    int FinishGroup(FecSrvGroup& g);
    // Regenerates frame `index` of a decoded group.
    void OutputFrame(FecSrvGroup& g, unsigned index);
    uint8_t* NextOutput();
    void DestroyLocked();

    wfec_parms* m_decCode = nullptr;
    wfec_parms* m_encCode = nullptr;
    int m_K = 0;
    int m_N = 0;
    int m_maxR = 0;
    int m_payloadLen = 0;
    FecWindow<FecSrvGroup> m_window;
    std::vector<uint8_t> m_outStorage;  // FEC_SERVER_MAX_OUT frames of payload + 2 bytes
    uint8_t* m_out[FEC_SERVER_MAX_OUT] = {};
    uint8_t m_ordinal[FEC_SERVER_MAX_OUT] = {};
    int m_outCount = 0;
    uint32_t m_dropped = 0;
    ZARIVUVE::WLock m_lock;
};

}  // namespace AVQOS_TRANSFER
