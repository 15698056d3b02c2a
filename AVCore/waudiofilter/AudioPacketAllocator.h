// Shared pool of packet buffers for the jitter buffers of one mixer: buffers
// are reused, and the pool grows by batches of five when none is free.
// TODO(framework): ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer> once the
// base library has it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace WAUDIOFILTER {

struct AudioPacketBuffer {
    std::vector<uint8_t> data;  // capacity kept between uses
    uint32_t len = 0;

    bool WriteData(const uint8_t* bytes, uint32_t length);
    const uint8_t* GetPtr() const { return data.data(); }
    uint32_t GetDataLen() const { return len; }
};

class CAudioPacketAllocator {
public:
    explicit CAudioPacketAllocator(uint32_t batch = 5) : m_nBatch(batch ? batch : 1) {}

    // A free buffer, growing the pool by one batch when none is free; null
    // when memory runs out.
    AudioPacketBuffer* Alloc();
    void Free(AudioPacketBuffer* buffer);
    void Clear();
    size_t TotalCount() const;

private:
    mutable std::mutex m_lock;
    uint32_t m_nBatch;
    std::vector<std::unique_ptr<AudioPacketBuffer>> m_all;
    std::vector<AudioPacketBuffer*> m_free;
};

}  // namespace WAUDIOFILTER
