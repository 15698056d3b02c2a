/*
 * Keeps a set of audio sources by id and mixes one block from them on request. WriteSource feeds a
 * source, ReadData reads them together and, when metering is on, runs the mix through the energy
 * filter. AddSource works only between Start and Close. Public methods call each other with m_lock
 * held, so that lock has to be recursive.
 */
#include "AVCore/waudiofilter/AudioGroup.h"

#include <cstring>

#include "AVCore/waudiofilter/WAudioFilter.h"

namespace WAUDIOFILTER {

CAudioGroup::~CAudioGroup() {
    // Sources must go first here: m_allocator is declared after m_sources, so it would otherwise
    // be destroyed while sources started with it still exist.
    Close();
}

bool CAudioGroup::Start(const tWAVEFORMATEX& format) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels != 1 || format.wBitsPerSample != 16 ||
        format.nBlockAlign != 2) {
        return false;
    }
    m_format = format;
    m_bStarted = true;
    return true;
}

void CAudioGroup::Close() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    m_bStarted = false;
    EnableCalEnergy(false);
    m_sources.clear();
}

uint32_t CAudioGroup::AddSource() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (!m_bStarted) return 0;
    uint32_t id;
    // Id 0 reports failure, so the counter wraps from 0xFFFFFFFF to 1, and ids still in the map
    // are skipped. With 1 in use after a wrap, the loop hands out 2.
    do {
        id = m_nNextId;
        m_nNextId = m_nNextId == 0xFFFFFFFFu ? 1 : m_nNextId + 1;
    } while (m_sources.count(id));
    auto source = std::make_unique<AudioSource>();
    source->Start(m_format, &m_allocator);
    m_sources.emplace(id, std::move(source));
    return id;
}

bool CAudioGroup::RemoveSource(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return m_sources.erase(id) > 0;
}

bool CAudioGroup::SourceIsExist(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    return m_sources.count(id) > 0;
}

// The pointer stays valid only until RemoveSource or Close; the methods here keep the lock for as
// long as they use it.
AudioSource* CAudioGroup::FindSource(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    auto it = m_sources.find(id);
    return it == m_sources.end() ? nullptr : it->second.get();
}

bool CAudioGroup::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    AudioSource* source = FindSource(id);
    if (!source) return false;
    source->SetSyncTime(clock);
    return true;
}

bool CAudioGroup::WriteSource(uint32_t id, const uint8_t* data, uint32_t len) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    AudioSource* source = FindSource(id);
    if (!source) return false;
    source->Write(data, len);
    return true;
}

uint32_t CAudioGroup::ReadSource(uint32_t id, uint8_t* buf, uint32_t len) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    AudioSource* source = FindSource(id);
    return source ? source->Read(buf, len) : 0;
}

uint32_t CAudioGroup::ReadData(uint8_t* buf, uint32_t len) {
    if (!buf) return 0;
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (m_scratch.size() < len) m_scratch.resize(len);
    // Zeroed first, so with no source, or a short read of a lone one, the unwritten part plays as
    // silence.
    std::memset(buf, 0, len);
    if (m_sources.size() == 1) {
        m_sources.begin()->second->Read(buf, len);
    } else {
        bool first = true;
        for (auto& [id, source] : m_sources) {
            // With several sources, one that cannot fill the whole block is left out of this mix.
            if (source->Read(m_scratch.data(), len) != len) continue;
            // The first full block is copied over the zeros; later ones are mixed onto it as len /
            // 2 samples.
            if (first) {
                std::memcpy(buf, m_scratch.data(), len);
                first = false;
            } else {
                WAudio_Mix16(reinterpret_cast<short*>(buf), reinterpret_cast<short*>(m_scratch.data()),
                             static_cast<int>(len / 2));
            }
        }
    }
    if (m_bCalEnergy && m_pEnergy) m_pEnergy->Process(buf, len);
    return len;
}

void CAudioGroup::SetSourceVolume(uint32_t id, int volume) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (AudioSource* source = FindSource(id)) source->SetVolume(volume);
}

int CAudioGroup::GetSourceVolume(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    AudioSource* source = FindSource(id);
    return source ? source->GetVolume() : 0;
}

void CAudioGroup::EnableCalSourceEnergy(uint32_t id, bool enable) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (AudioSource* source = FindSource(id)) source->EnableCalEnergy(enable);
}

uint32_t CAudioGroup::GetSourceEnergy(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    AudioSource* source = FindSource(id);
    return source ? source->GetEnergy() : 0;
}

void CAudioGroup::EnableCalEnergy(bool enable) {
    ZARIVUVE::WAutoLock lock(&m_lock);
    m_bCalEnergy = enable;
    if (enable) {
        if (!m_pEnergy) {
            m_pEnergy = std::make_unique<CEnergyFilter>();
            m_pEnergy->Init();
        }
    } else {
        m_pEnergy.reset();
    }
}

uint32_t CAudioGroup::GetEnergy() {
    ZARIVUVE::WAutoLock lock(&m_lock);
    if (!m_pEnergy) {
        // The first query only switches metering on and returns 0; later queries report what
        // ReadData has measured.
        EnableCalEnergy(true);
        return 0;
    }
    return m_pEnergy->GetEnergy();
}

}  // namespace WAUDIOFILTER
