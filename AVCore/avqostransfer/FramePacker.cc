/*
 * Packs samples into frames of one fixed length, so that short samples share a frame and a long
 * one spans several. WriteSample hands the sample to PutPiece, which cuts it into segments with
 * little-endian headers, and TryOutFrame passes each full frame to the target. An unfilled frame
 * waits in the buffer for the next sample. SetFrameLen leaves buffered data alone; the next
 * WriteSample lays it out again if it no longer fits.
 */
#include "AVCore/avqostransfer/FramePacker.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace AVQOS_TRANSFER {

namespace {

constexpr int kStartHead = 8;
constexpr int kContHead = 4;

inline void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CFramePacker::CFramePacker()
    : m_pBuffer(new (std::nothrow) uint8_t[QOS_PACK_MAX_FRAME]),
      m_pRecut(new (std::nothrow) uint8_t[QOS_PACK_MAX_FRAME]) {}

CFramePacker::~CFramePacker() {
    Release();
    delete[] m_pBuffer;
    delete[] m_pRecut;
}

void CFramePacker::SetFrameLen(int len) {
    if (len > kStartHead && len <= QOS_PACK_MAX_FRAME) m_nFrameLen = len;
}

void CFramePacker::TryOutFrame() {
    // A frame goes out once 8 bytes or fewer are free, too few for a start header and one byte of
    // data. Any gap is closed by an end marker.
    if (m_nUsed + kStartHead < m_nFrameLen) return;
    if (m_nUsed < m_nFrameLen) m_pBuffer[m_nUsed] = QOS_SEG_END;
    m_nUsed = 0;
    if (m_pTarget) m_pTarget->OnFramePacket(m_pBuffer, static_cast<uint32_t>(m_nFrameLen));
}

// Needs more than 8 free bytes on entry, which TryOutFrame restores after each segment, so no
// segment is left without data. With an empty frame of 100, a sample of 200 bytes is cut into 92,
// 96 and 12; the last segment takes 16 bytes and stays buffered.
void CFramePacker::PutPiece(bool start, uint8_t type, uint32_t sampleLen, const uint8_t* data, uint32_t n,
                            uint8_t& counter) {
    bool first = start;
    do {
        const uint32_t room = static_cast<uint32_t>(m_nFrameLen - m_nUsed);
        uint8_t* seg = m_pBuffer + m_nUsed;
        uint32_t s, head;
        if (first) {
            head = kStartHead;
            s = std::min<uint32_t>(n + kStartHead, room);
            seg[0] = type;
            seg[1] = 0;
            PutU32(seg + 4, sampleLen);
            counter = 0;
        } else {
            head = kContHead;
            s = std::min<uint32_t>(n + kContHead, room);
            seg[0] = QOS_SEG_CONT;
            seg[1] = ++counter;
        }
        PutU16(seg + 2, s);
        std::memcpy(seg + head, data, s - head);
        data += s - head;
        n -= s - head;
        m_nUsed += static_cast<int>(s);
        TryOutFrame();
        first = false;
    } while (n > 0);
}

void CFramePacker::CheckFrameBufferLen() {
    // The buffered segments were cut for a longer frame. Lay them out again frame by frame,
    // splitting a segment that crosses a frame end into a shortened part and a continuation.
    const int total = m_nUsed;
    // PutPiece writes into m_pBuffer, so the old segments are read from a copy. A start segment of
    // 60 bytes recut for frames of 40 becomes one of 40 with 32 data bytes and a continuation of
    // 24 with the other 20.
    std::memcpy(m_pRecut, m_pBuffer, total);
    m_nUsed = 0;
    uint8_t counter = 0;
    int pos = 0;
    bool firstSeg = true;
    while (pos + kContHead <= total) {
        const uint8_t* seg = m_pRecut + pos;
        const int segLen = GetU16(seg + 2);
        if (segLen < kContHead + 1 || pos + segLen > total) break;
        if (seg[0] == QOS_SEG_CONT) {
            // A sample begun in an earlier frame keeps the counters it already has.
            if (firstSeg) counter = static_cast<uint8_t>(seg[1] - 1);
            PutPiece(false, QOS_SEG_CONT, 0, seg + kContHead, static_cast<uint32_t>(segLen - kContHead),
                     counter);
        } else if ((seg[0] == QOS_SEG_KEYSTART || seg[0] == QOS_SEG_START) && segLen >= kStartHead) {
            PutPiece(true, seg[0], GetU32(seg + 4), seg + kStartHead,
                     static_cast<uint32_t>(segLen - kStartHead), counter);
        } else {
            break;
        }
        firstSeg = false;
        pos += segLen;
    }
}

void CFramePacker::WriteSample(signed char key, uint8_t* data, uint32_t len) {
    if (m_nFrameLen == 0 || m_pTarget == nullptr || m_pBuffer == nullptr || m_pRecut == nullptr) return;
    if (data == nullptr || len == 0) return;
    // True only when the frame length shrank under buffered data, since TryOutFrame would
    // otherwise have sent the frame already.
    if (m_nUsed + kStartHead >= m_nFrameLen) CheckFrameBufferLen();
    uint8_t counter = 0;
    PutPiece(true, key ? QOS_SEG_KEYSTART : QOS_SEG_START, len, data, len, counter);
}

}  // namespace AVQOS_TRANSFER
