// Re-chunking between a backend's own buffer sizes and the layer's exact
// 10-ms frames. Backends feed whatever they get (any byte count, also a
// chunk of many frames after a stall) and ask for whatever they must fill;
// the callbacks always see kFrameSamples samples.
//
// Each framer belongs to one stream and is used on that stream's thread
// only. Neither allocates: the partial frame lives in a fixed array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioLayer.h"

namespace platform::audio {

class CaptureFramer {
public:
    // Appends `bytes` bytes of little-endian samples and hands every frame
    // that is complete to the callback, in order.
    void Push(const uint8_t* data, size_t bytes, CaptureCallback& callback);
    // `bytes` of silence (a gap the backend reported).
    void PushSilence(size_t bytes, CaptureCallback& callback);
    // Bytes waiting for the rest of their frame.
    size_t Pending() const { return m_fill; }

private:
    void Append(const uint8_t* data, size_t bytes, CaptureCallback& callback);

    alignas(int16_t) uint8_t m_frame[kFrameBytes] = {};
    size_t m_fill = 0;
};

class PlayFramer {
public:
    // Fills `bytes` bytes, asking the callback for as many frames as needed;
    // the part of a frame not used now is used first next time.
    void Pull(uint8_t* out, size_t bytes, PlayCallback& callback);
    size_t Pending() const { return kFrameBytes - m_pos; }

private:
    alignas(int16_t) uint8_t m_frame[kFrameBytes] = {};
    size_t m_pos = kFrameBytes;  // next unread byte of m_frame
};

}  // namespace platform::audio
