/*
 * Lends out reusable packet buffers: m_all owns them, while m_free lists those not in use.
 */
#include "AudioPacketAllocator.h"

#include <cstring>
#include <new>

namespace WAUDIOFILTER {

// Storage only grows, so `len`, not data.size(), gives the valid length. If growing fails, the old
// contents and length remain.
bool AudioPacketBuffer::WriteData(const uint8_t* bytes, uint32_t length) {
    try {
        if (data.size() < length) data.resize(length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (length) std::memcpy(data.data(), bytes, length);
    len = length;
    return true;
}

AudioPacketBuffer* CAudioPacketAllocator::Alloc() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_free.empty()) {
        try {
            for (uint32_t i = 0; i < m_nBatch; ++i) {
                m_all.push_back(std::make_unique<AudioPacketBuffer>());
                m_free.push_back(m_all.back().get());
            }
        } catch (const std::bad_alloc&) {
            // A batch cut short by lack of memory still serves the call if it added a free buffer.
            if (m_free.empty()) return nullptr;
        }
    }
    AudioPacketBuffer* buffer = m_free.back();
    m_free.pop_back();
    buffer->len = 0;
    return buffer;
}

void CAudioPacketAllocator::Free(AudioPacketBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.push_back(buffer);
}

// Destroys lent buffers too, so no pointer from Alloc may be used afterwards.
void CAudioPacketAllocator::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.clear();
    m_all.clear();
}

size_t CAudioPacketAllocator::TotalCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_all.size();
}

}  // namespace WAUDIOFILTER
