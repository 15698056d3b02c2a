// Counts arrived and lost data units per report window and turns them into bitrate, plr and pld.
#pragma once

#include <cstdint>

#include "AVCore/avqostransfer/AVQosDefs.h"
#include "framecore/zarivuve/WMutex.h"

namespace AVQOS_TRANSFER {

class CPacketLostState {
public:
    CPacketLostState() = default;
    virtual ~CPacketLostState() = default;

    void OnReceivePacket(uint16_t seq, uint32_t bytes);
    // Fills bitrate, plr and pld for the window and starts a new one; zeros while nothing was counted.
    void State(AVQosState& state);

    // Units the current window covers, arrived or lost.
    uint32_t GetWindowUnits();
    // False until the first unit arrives.
    bool HasReceived();

private:
    uint32_t m_windowStart QV_GUARDED_BY(m_lock) = 0;
    uint8_t m_maxRun QV_GUARDED_BY(m_lock) = 0;
    uint16_t m_lastSeq QV_GUARDED_BY(m_lock) = 0;
    uint32_t m_expected QV_GUARDED_BY(m_lock) = 0;
    uint32_t m_lost QV_GUARDED_BY(m_lock) = 0;
    uint32_t m_bytes QV_GUARDED_BY(m_lock) = 0;
    ZARIVUVE::WMutex m_lock;
    uint8_t m_first QV_GUARDED_BY(m_lock) = 1;
};

}  // namespace AVQOS_TRANSFER
