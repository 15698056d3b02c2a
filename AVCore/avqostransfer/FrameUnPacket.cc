/*
 * Walks the segments of a packed frame and gathers their data in one buffer that carries a partial
 * sample over from frame to frame. A start segment sets the expected length, continuations add to
 * the collected count, and the sample is handed on once the two agree. The broken flag starts out
 * set, so plain starts and continuations are skipped until a key start clears it.
 */
#include "AVCore/avqostransfer/FrameUnPacket.h"

#include <cstring>
#include <new>

#include "AVCore/avqostransfer/FramePacker.h"

namespace AVQOS_TRANSFER {

namespace {

inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kInitialCapacity = (65536 + 256) & ~255u;

}  // namespace

CFrameUnPacket::CFrameUnPacket() {
    m_pBuffer = new (std::nothrow) uint8_t[kInitialCapacity];
    if (m_pBuffer) m_nCapacity = kInitialCapacity;
}

CFrameUnPacket::~CFrameUnPacket() {
    delete[] m_pBuffer;
}

bool CFrameUnPacket::CheckBuffer(uint32_t need) {
    if (m_pBuffer && need <= m_nCapacity) return true;
    // Rounds to a multiple of 256 above need: 1,000 gives 1,024 and 1,024 gives 1,280. Old
    // contents are not copied, so growth has to come before a sample's first bytes are stored.
    uint32_t size = (need + 256) & ~255u;
    uint8_t* fresh = new (std::nothrow) uint8_t[size];
    if (!fresh) return false;
    delete[] m_pBuffer;
    m_pBuffer = fresh;
    m_nCapacity = size;
    return true;
}

void CFrameUnPacket::WriteFrame(uint8_t* frame, uint32_t len) {
    if (frame == nullptr || len < 5) return;
    uint32_t off = 0;
    while (len - off > 4) {
        const uint8_t* seg = frame + off;
        const uint8_t type = seg[0];
        if (type == QOS_SEG_END) break;
        const uint32_t segLen = GetU16(seg + 2);
        if (segLen < 5 || segLen > len - off) break;
        const uint8_t counter = seg[1];

        if (type == QOS_SEG_CONT) {
            // Counters wrap at 256 on the sender; compare them the same way so large samples survive.
            if (counter != static_cast<uint8_t>(m_nLastCounter + 1) ||
                static_cast<uint64_t>(m_nCollected) + (segLen - 4) > m_nExpected)
                m_bBroken = 1;
        } else if (type == QOS_SEG_START && m_nCollected > 0) {
            m_bBroken = 1;
        }

        if (segLen >= 8 && (type == QOS_SEG_KEYSTART || (type == QOS_SEG_START && !m_bBroken))) {
            const uint32_t sampleLen = GetU32(seg + 4);
            // Checked before any state changes; the second test keeps the copy below inside the
            // sampleLen bytes that CheckBuffer guarantees.
            if (sampleLen > QOS_UNPACK_MAX_SAMPLE || sampleLen < segLen - 8) break;
            if (!CheckBuffer(sampleLen)) {
                m_bBroken = 1;
                m_nExpected = 0;
                m_nCollected = 0;
                break;
            }
            m_nExpected = sampleLen;
            m_nCollected = segLen - 8;
            m_nType = type;
            m_nLastCounter = counter;
            m_bBroken = 0;
            std::memcpy(m_pBuffer, seg + 8, segLen - 8);
        } else if (type == QOS_SEG_CONT && !m_bBroken) {
            std::memcpy(m_pBuffer + m_nCollected, seg + 4, segLen - 4);
            m_nCollected += segLen - 4;
            m_nLastCounter = counter;
        }
        off += segLen;
        if (m_nExpected > 0 && m_nCollected == m_nExpected) {
            const uint32_t n = m_nExpected;
            // Cleared before the callback, so that a stray continuation fails the length test and
            // the next plain start is not taken for an interrupted sample.
            m_nExpected = 0;
            m_nCollected = 0;
            if (m_pTarget) m_pTarget->OnSample(m_nType == QOS_SEG_KEYSTART ? 1 : 0, m_pBuffer, n);
        }
    }
}

}  // namespace AVQOS_TRANSFER
