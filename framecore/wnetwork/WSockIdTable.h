// The id table of a socket manager: ids base .. base + maxCount - 1, slot =
// id - base. It gives out and releases ids and maps the ids in use to their
// socket objects.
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

// Which free id a table gives out next.
enum class WIdRotation {
    // The first free id at or after the one after the id given last,
    // wrapping around once.
    kNextFree,
    // Freed ids first, oldest freed first; then ids never given, rising.
    kOldestFreed,
};

template <class TSock>
class CSockIdTable {
public:
    CSockIdTable(uint32_t baseId, WIdRotation rotation) : m_dwBase(baseId), m_Rotation(rotation) {}
    ~CSockIdTable() { Stop(); }
    CSockIdTable(const CSockIdTable&) = delete;
    CSockIdTable& operator=(const CSockIdTable&) = delete;

    // Room for maxCount ids, none in use; a started table starts afresh.
    void Start(uint32_t maxCount) {
        Stop();
        m_pSlots = new std::atomic<TSock*>[maxCount];
        for (uint32_t i = 0; i < maxCount; ++i) m_pSlots[i].store(nullptr);
        m_Reserved.assign(maxCount, 0);
        m_dwMaxCount = maxCount;
    }

    // Forgets every id and socket; the sockets are the owner's to close first.
    void Stop() {
        delete[] m_pSlots;
        m_pSlots = nullptr;
        m_Reserved.clear();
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

    // An id for a new socket, taken until Release; 0 when every id is taken.
    uint32_t Reserve() {
        if (m_dwMaxCount == 0) return 0;
        if (m_Rotation == WIdRotation::kOldestFreed) {
            if (!m_Freed.empty()) {
                const uint32_t slot = m_Freed.front();
                m_Freed.pop_front();
                m_Reserved[slot] = 1;
                return m_dwBase + slot;
            }
            if (m_dwNeverGiven >= m_dwMaxCount) return 0;
            m_Reserved[m_dwNeverGiven] = 1;
            return m_dwBase + m_dwNeverGiven++;
        }
        for (uint32_t n = 0; n < m_dwMaxCount; ++n) {
            const uint32_t slot = (m_dwCursor + n) % m_dwMaxCount;
            if (m_Reserved[slot]) continue;
            m_Reserved[slot] = 1;
            m_dwCursor = slot + 1 >= m_dwMaxCount ? 0 : slot + 1;
            return m_dwBase + slot;
        }
        return 0;
    }

    // The id may be given out again. Its slot must be empty; an id that is
    // not taken (outside the range, released already) is ignored.
    void Release(uint32_t id) {
        if (!InRange(id) || !m_Reserved[id - m_dwBase]) return;
        m_Reserved[id - m_dwBase] = 0;
        if (m_Rotation == WIdRotation::kOldestFreed) m_Freed.push_back(id - m_dwBase);
    }

    // 0 and the socket of `id`; WNET_ERR_FAILED before Start and for an
    // empty slot, WNET_ERR_INVALID_SOCK outside the range.
    int Find(uint32_t id, TSock*& sock) const {
        sock = nullptr;
        if (!m_pSlots) return WNET_ERR_FAILED;
        if (!InRange(id)) return WNET_ERR_INVALID_SOCK;
        sock = m_pSlots[id - m_dwBase].load();
        return sock ? 0 : WNET_ERR_FAILED;
    }

    // f(socket of `id`), or Find's error when there is none.
    template <class F>
    int With(uint32_t id, F&& f) const {
        TSock* sock;
        if (int r = Find(id, sock)) return r;
        return f(sock);
    }

    // Without the manager lock: the socket of `id`, or null.
    TSock* Peek(uint32_t id) const {
        std::atomic<TSock*>* slots = m_pSlots;
        if (!slots || id < m_dwBase || id - m_dwBase >= m_dwMaxCount) return nullptr;
        return slots[id - m_dwBase].load();
    }

    // Puts the socket under its id, which Reserve gave out.
    void Put(uint32_t id, TSock* sock) {
        m_pSlots[id - m_dwBase].store(sock);
        ++m_dwCount;
    }

    // Empties the slot of `id`; its id stays taken until Release.
    void Remove(uint32_t id) {
        if (InRange(id) && m_pSlots[id - m_dwBase].exchange(nullptr)) --m_dwCount;
    }

    // Every socket in the table, by rising id.
    template <class F>
    void ForEach(F&& f) const {
        for (uint32_t i = 0; i < m_dwMaxCount; ++i) {
            if (TSock* sock = m_pSlots[i].load()) f(sock);
        }
    }

    // Empties every slot, by rising id, handing each socket to f once it is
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

private:
    bool InRange(uint32_t id) const { return id >= m_dwBase && id - m_dwBase < m_dwMaxCount; }

    const uint32_t m_dwBase;
    const WIdRotation m_Rotation;
    std::atomic<TSock*>* m_pSlots = nullptr;
    uint32_t m_dwMaxCount = 0;
    uint32_t m_dwCount = 0;
    // By slot: 1 while the id is given out.
    std::vector<uint8_t> m_Reserved;
    // kNextFree: the slot the next search starts at.
    uint32_t m_dwCursor = 0;
    // kOldestFreed: freed slots, oldest first, and the first slot never given.
    std::deque<uint32_t> m_Freed;
    uint32_t m_dwNeverGiven = 0;
};

}  // namespace WNET_NETWORK
