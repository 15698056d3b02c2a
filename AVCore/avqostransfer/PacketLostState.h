// Counts arrived and lost data units per report window and turns them into bitrate, plr and pld.
#pragma once

#include <cstdint>
#include <mutex>

#include "AVCore/avqostransfer/AVQosDefs.h"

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
    uint32_t m_windowStart = 0;
    uint8_t m_maxRun = 0;
    uint16_t m_lastSeq = 0;
    uint32_t m_expected = 0;
    uint32_t m_lost = 0;
    uint32_t m_bytes = 0;
    std::mutex m_lock;
    uint8_t m_first = 1;
};

}  // namespace AVQOS_TRANSFER
