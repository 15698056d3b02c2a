// What the tests of the encoding stage and of its thread share: encoder
// parameters, a sink for delivered frames and per-second counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/VideoFrameHeader.h"

namespace encodetest {

inline Video_Encoder_Param Param(int fps = 15, int keyInterval = 15) {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = fps;
    p.nVBRQuality = 80;
    p.nBitRate = 256000;
    p.nKeyFrameInterval = keyInterval;
    return p;
}

// Collects the frames the encoding stage delivers; the callback may run on
// the encoding thread while the test reads.
struct Sink {
    static int Callback(void* context, uint8_t* data, uint32_t length, bool keyFrame) {
        auto* s = static_cast<Sink*>(context);
        WVideo::VideoFrameHeader h;
        EXPECT_TRUE(WVideo::VideoFrameHeader::Parse(data, length, h));
        EXPECT_EQ(h.keyFrame, keyFrame);
        std::lock_guard<std::mutex> hold(s->lock);
        s->times.push_back(h.timeMs);
        s->keys += keyFrame;
        return 0;
    }
    std::vector<uint32_t> Times() {
        std::lock_guard<std::mutex> hold(lock);
        return times;
    }
    std::mutex lock;
    std::vector<uint32_t> times;
    int keys = 0;
};

// Frames delivered in each whole second after `start`.
inline std::vector<int> PerSecond(const std::vector<uint32_t>& times, uint32_t start, int seconds) {
    std::vector<int> counts(seconds, 0);
    for (uint32_t t : times) {
        uint32_t s = (t - start) / 1000;
        if (s < uint32_t(seconds)) ++counts[s];
    }
    return counts;
}

}  // namespace encodetest
