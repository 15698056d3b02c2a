/*
 * Cuts byte runs of any length into whole frames and back, with one copy loop per direction; the
 * bytes of an unfinished frame stay in the framer between calls.
 */
#include "platform/audio/Framer.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

void CaptureFramer::Append(const uint8_t* data, size_t bytes, CaptureCallback& callback) {
    while (bytes > 0) {
        // With 200 bytes held and 300 arriving, take is 120, which completes a frame, then 180,
        // which stays pending.
        const size_t take = std::min(bytes, kFrameBytes - m_fill);
        if (data) {
            std::memcpy(m_frame + m_fill, data, take);
            data += take;
        } else {
            std::memset(m_frame + m_fill, 0, take);
        }
        m_fill += take;
        bytes -= take;
        if (m_fill == kFrameBytes) {
            callback.OnCaptureFrame(reinterpret_cast<const int16_t*>(m_frame));
            m_fill = 0;
        }
    }
}

void CaptureFramer::Push(const uint8_t* data, size_t bytes, CaptureCallback& callback) {
    // Append reads null as silence, so a null chunk must stop here.
    if (!data) return;
    Append(data, bytes, callback);
}

void CaptureFramer::PushSilence(size_t bytes, CaptureCallback& callback) {
    Append(nullptr, bytes, callback);
}

void PlayFramer::Pull(uint8_t* out, size_t bytes, PlayCallback& callback) {
    if (!out) return;
    while (bytes > 0) {
        if (m_pos == kFrameBytes) {
            callback.OnPlayFrame(reinterpret_cast<int16_t*>(m_frame));
            m_pos = 0;
        }
        const size_t take = std::min(bytes, kFrameBytes - m_pos);
        std::memcpy(out, m_frame + m_pos, take);
        m_pos += take;
        out += take;
        bytes -= take;
    }
}

}  // namespace platform::audio
