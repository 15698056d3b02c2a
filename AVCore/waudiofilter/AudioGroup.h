// The mixer: owns the remote audio sources, hands out their ids (from 1,
// never 0) and mixes them into the PCM the speaker plays. The mixer lock is
// held for every operation, the whole mix included.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "AVCore/waudiofilter/AudioSource.h"
#include "AVCore/waudiofilter/EnergyFilter.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"

namespace WAUDIOFILTER {

class CAudioGroup {
public:
    CAudioGroup() = default;
    virtual ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    // Accepts 16-bit mono PCM only.
    bool Start(const tWAVEFORMATEX& format);
    void Close();
    uint32_t AddSource();
    bool RemoveSource(uint32_t id);
    bool SourceIsExist(uint32_t id);
    bool SetSyncTime(uint32_t id, IPlaySyncTime* clock);
    bool WriteSource(uint32_t id, const uint8_t* data, uint32_t len);
    uint32_t ReadSource(uint32_t id, uint8_t* buf, uint32_t len);
    uint32_t ReadData(uint8_t* buf, uint32_t len);
    void SetSourceVolume(uint32_t id, int volume);
    int GetSourceVolume(uint32_t id);
    void EnableCalSourceEnergy(uint32_t id, bool enable);
    uint32_t GetSourceEnergy(uint32_t id);
    void EnableCalEnergy(bool enable);
    uint32_t GetEnergy();

    // For tests: the source behind an id, or null.
    AudioSource* FindSource(uint32_t id);
    void SetNextIdForTest(uint32_t id) { m_nNextId = id; }

private:
    bool m_bCalEnergy = false;
    std::unique_ptr<CEnergyFilter> m_pEnergy;
    std::vector<uint8_t> m_scratch;
    bool m_bStarted = false;
    tWAVEFORMATEX m_format;
    ZARIVUVE::WLock m_lock;
    std::map<uint32_t, std::unique_ptr<AudioSource>> m_sources;
    uint32_t m_nNextId = 1;
    // Packet buffers shared by every source, reused and grown five at a time.
    ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer> m_allocator{5};
};

}  // namespace WAUDIOFILTER
