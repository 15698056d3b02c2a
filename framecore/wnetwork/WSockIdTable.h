// The id table of a socket manager: slots 0 .. maxCount - 1, ids base + slot
// (plus, where ids take generations, the slot's generation times
// WNET_TCP_ID_GENERATION). It gives out and releases ids and maps the ids in
// use to their socket objects.
//
// Everything but Peek runs under the owning manager's lock. Peek reads
// without it (an owner pulls while workers report), so the slots are atomic
// and the slot array stays put from Start to Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "framecore/wnetwork/WNetDefs.h"

namespace WNET_NETWORK {

// Which free slot a table gives out next.
enum class WIdRotation {
    // The first free slot at or after the one after the slot given last,
    // wrapping around once.
    kNextFree,
    // Freed slots first, oldest freed first; then slots never given, rising.
    kOldestFreed,
};

// Which id a slot given out again comes under.
enum class WIdReuse {
    // The same id each time.
    kSameId,
    // The slot's next generation: an id once released is not given out
    // again until the slot's generations wrap.
    kNextGeneration,
};

template <class TSock>
class CSockIdTable {
public:
    // Generations of a slot before its ids come round again.
    static constexpr uint32_t kGenerations = 2048;

    CSockIdTable(uint32_t baseId, WIdRotation rotation, WIdReuse reuse = WIdReuse::kSameId)
        : m_dwBase(baseId), m_Rotation(rotation), m_Reuse(reuse) {}
    ~CSockIdTable() { Stop(); }
    CSockIdTable(const CSockIdTable&) = delete;
    CSockIdTable& operator=(const CSockIdTable&) = delete;

    // Room for maxCount ids (at most WNET_TCP_ID_GENERATION), none in use; a
    // started table starts afresh, every slot at its first generation.
    void Start(uint32_t maxCount) {
        Stop();
        if (maxCount > WNET_TCP_ID_GENERATION) maxCount = WNET_TCP_ID_GENERATION;
        m_pSlots = new std::atomic<TSock*>[maxCount];
        m_pIds = new std::atomic<uint32_t>[maxCount];
        for (uint32_t i = 0; i < maxCount; ++i) {
            m_pSlots[i].store(nullptr);
            m_pIds[i].store(0);
        }
        m_Generation.assign(maxCount, 0);
        m_dwMaxCount = maxCount;
    }

    // Forgets every id and socket; the sockets are the owner's to close first.
    void Stop() {
        delete[] m_pSlots;
        m_pSlots = nullptr;
        delete[] m_pIds;
        m_pIds = nullptr;
        m_Generation.clear();
        m_Freed.clear();
        m_dwMaxCount = 0;
        m_dwCount = 0;
        m_dwCursor = 0;
        m_dwNeverGiven = 0;
    }

    uint32_t GetBase() const { return m_dwBase; }
    uint32_t GetMaxCount() const { return m_dwMaxCount; }
    // Sockets in the slots (ids given out but not put in do not count).
    uint32_t GetCount() const { return m_dwCount; }
    // The slot of an id (of any generation); meaningful for ids InRange.
    uint32_t SlotOf(uint32_t id) const { return IdSlot(m_dwBase, id); }

    // An id for a new socket, taken until Release; 0 when every id is taken.
    uint32_t Reserve() {
        if (m_dwMaxCount == 0) return 0;
        if (m_Rotation == WIdRotation::kOldestFreed) {
            if (!m_Freed.empty()) {
                const uint32_t slot = m_Freed.front();
                m_Freed.pop_front();
                return Give(slot);
            }
            if (m_dwNeverGiven >= m_dwMaxCount) return 0;
            return Give(m_dwNeverGiven++);
        }
        for (uint32_t n = 0; n < m_dwMaxCount; ++n) {
            const uint32_t slot = (m_dwCursor + n) % m_dwMaxCount;
            if (m_pIds[slot].load() != 0) continue;
            m_dwCursor = slot + 1 >= m_dwMaxCount ? 0 : slot + 1;
            return Give(slot);
        }
        return 0;
    }

    // The id may be given out again (under the next generation where ids take
    // them). Its slot must be empty; an id that is not taken (outside the
    // range, released already, an older generation) is ignored.
    void Release(uint32_t id) {
        if (!InRange(id)) return;
        const uint32_t slot = SlotOf(id);
        if (m_pIds[slot].load() != id) return;
        m_pIds[slot].store(0);
        if (m_Reuse == WIdReuse::kNextGeneration)
            m_Generation[slot] = (m_Generation[slot] + 1) % kGenerations;
        if (m_Rotation == WIdRotation::kOldestFreed) m_Freed.push_back(slot);
    }

    // 0 and the socket of `id`; WNET_ERR_FAILED before Start, for an empty
    // slot and for an id its slot is not given out under now,
    // WNET_ERR_INVALID_SOCK outside the range.
    int Find(uint32_t id, TSock*& sock) const {
        sock = nullptr;
        if (!m_pSlots) return WNET_ERR_FAILED;
        if (!InRange(id)) return WNET_ERR_INVALID_SOCK;
        const uint32_t slot = SlotOf(id);
        if (m_pIds[slot].load() != id) return WNET_ERR_FAILED;
        sock = m_pSlots[slot].load();
        return sock ? 0 : WNET_ERR_FAILED;
    }

    // f(socket of `id`), or Find's error when there is none.
    template <class F>
    int With(uint32_t id, F&& f) const {
        TSock* sock;
        if (int r = Find(id, sock)) return r;
        return f(sock);
    }

    // Without the manager lock: the socket of `id`, or null. The slot may be
    // given out again at any moment: a socket that must not act for an older
    // id checks the id itself.
    TSock* Peek(uint32_t id) const {
        std::atomic<TSock*>* slots = m_pSlots;
        std::atomic<uint32_t>* ids = m_pIds;
        if (!slots || !ids || !InRange(id)) return nullptr;
        const uint32_t slot = SlotOf(id);
        if (ids[slot].load() != id) return nullptr;
        return slots[slot].load();
    }

    // Puts the socket under its id, which Reserve gave out.
    void Put(uint32_t id, TSock* sock) {
        m_pSlots[SlotOf(id)].store(sock);
        ++m_dwCount;
    }

    // Empties the slot of `id`; its id stays taken until Release.
    void Remove(uint32_t id) {
        if (!InRange(id) || m_pIds[SlotOf(id)].load() != id) return;
        if (m_pSlots[SlotOf(id)].exchange(nullptr)) --m_dwCount;
    }

    // Every socket in the table, by rising slot.
    template <class F>
    void ForEach(F&& f) const {
        for (uint32_t i = 0; i < m_dwMaxCount; ++i) {
            if (TSock* sock = m_pSlots[i].load()) f(sock);
        }
    }

    // Empties every slot, by rising slot, handing each socket to f once it is
    // out of its slot.
    template <class F>
    void RemoveEach(F&& f) {
        for (uint32_t i = 0; i < m_dwMaxCount; ++i) {
            TSock* sock = m_pSlots[i].exchange(nullptr);
            if (!sock) continue;
            --m_dwCount;
            f(sock);
        }
    }

    // Whether `id` is one this table could give out (any generation).
    bool InRange(uint32_t id) const {
        if (id < m_dwBase) return false;
        const uint32_t offset = id - m_dwBase;
        if (m_Reuse == WIdReuse::kSameId) return offset < m_dwMaxCount;
        return offset % WNET_TCP_ID_GENERATION < m_dwMaxCount &&
               offset / WNET_TCP_ID_GENERATION < kGenerations;
    }

private:
    uint32_t Give(uint32_t slot) {
        const uint32_t id = m_dwBase + slot + m_Generation[slot] * WNET_TCP_ID_GENERATION;
        m_pIds[slot].store(id);
        return id;
    }

    const uint32_t m_dwBase;
    const WIdRotation m_Rotation;
    const WIdReuse m_Reuse;
    std::atomic<TSock*>* m_pSlots = nullptr;
    // By slot: the id it is given out under, 0 while free.
    std::atomic<uint32_t>* m_pIds = nullptr;
    uint32_t m_dwMaxCount = 0;
    uint32_t m_dwCount = 0;
    // By slot: the generation its next id takes (always 0 for kSameId).
    std::vector<uint32_t> m_Generation;
    // kNextFree: the slot the next search starts at.
    uint32_t m_dwCursor = 0;
    // kOldestFreed: freed slots, oldest first, and the first slot never given.
    std::deque<uint32_t> m_Freed;
    uint32_t m_dwNeverGiven = 0;
};

}  // namespace WNET_NETWORK
