// What the pipeline and render tests share: channel parameters, a sink of
// encoded frames, and reading the virtual camera's frame numbers back out
// of an encoded stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoFrameHeader.h"
#include "platform/capture/TestPattern.h"

namespace pipelinetest {

inline Video_CapEnc_Param Param(int w, int h, int fps) {
    Video_CapEnc_Param p{};
    p.capture.nWidth = w;
    p.capture.nHeight = h;
    p.capture.nFrameRate = fps;
    p.capture.nVideoStandand = 1;
    p.encoder.nEncoderID = 3;
    p.encoder.nEncoderMode = 1;
    p.encoder.nFrameRate = fps;
    p.encoder.nVBRQuality = 80;
    p.encoder.nQuality = 100;
    p.encoder.nBitRate = 256000;
    p.encoder.nKeyFrameInterval = 15;
    return p;
}

// Encoded frames as the pipeline delivers them (header and payload).
class Frames {
public:
    static int Callback(void* context, uint8_t* data, uint32_t length, bool) {
        auto* self = static_cast<Frames*>(context);
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_frames.emplace_back(data, data + length);
        self->m_changed.notify_all();
        return static_cast<int>(length);
    }
    bool WaitFor(size_t n, std::chrono::milliseconds limit) {
        return WaitUntil([&] { return m_frames.size() >= n; }, limit, true);
    }
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, bool locked = false) {
        std::unique_lock<std::mutex> hold(m_lock);
        if (locked) return m_changed.wait_for(hold, limit, done);
        // `done` takes the lock itself (it reads All()).
        hold.unlock();
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frames.size();
    }
    std::vector<videotest::Bytes> All() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frames;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_frames.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<videotest::Bytes> m_frames;
};

// The H.264 byte stream of the frames, headers taken off.
inline videotest::Bytes Payloads(const std::vector<videotest::Bytes>& frames) {
    videotest::Bytes out;
    for (const auto& f : frames)
        if (f.size() > WVideo::VideoFrameHeader::kSize)
            out.insert(out.end(), f.begin() + WVideo::VideoFrameHeader::kSize, f.end());
    return out;
}

// A picture's stamp and the index of the encoded frame it came from.
struct DecodedStamp {
    size_t index;
    platform::capture::Stamp stamp;
};

// Decodes the frames with the codec interface and reads each picture's stamp.
inline std::vector<DecodedStamp> DecodeStampList(const std::vector<videotest::Bytes>& frames) {
    std::vector<DecodedStamp> stamps;
    void* decoder = nullptr;
    int w = 0, h = 0;
    std::vector<uint8_t> picture;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        WVideo::VideoFrameHeader head;
        if (!WVideo::VideoFrameHeader::Parse(f.data(), f.size(), head)) continue;
        if (!decoder || head.Width() != w || head.Height() != h) {
            if (!head.keyFrame) continue;
            VIDEO_Decode_StopDecompress(decoder);
            w = head.Width();
            h = head.Height();
            decoder = VIDEO_Decode_StartDecompress(head.codecId, videotest::I420(w, h));
            picture.assign(size_t(w) * h * 3 / 2, 0);
            if (!decoder) continue;
        }
        Video_Code_Frame frame{const_cast<uint8_t*>(f.data()) + WVideo::VideoFrameHeader::kSize,
                               static_cast<uint32_t>(f.size() - WVideo::VideoFrameHeader::kSize),
                               picture.data(), static_cast<uint32_t>(picture.size()), 0};
        platform::capture::Stamp s;
        if (VIDEO_Decode_Decompress(decoder, frame) &&
            platform::capture::ReadStamp(picture.data(), w, h, w, false, s))
            stamps.push_back(DecodedStamp{i, s});
    }
    VIDEO_Decode_StopDecompress(decoder);
    return stamps;
}

// The frame numbers of the pictures.
inline std::vector<uint32_t> DecodeStamps(const std::vector<videotest::Bytes>& frames) {
    std::vector<uint32_t> numbers;
    for (const DecodedStamp& d : DecodeStampList(frames)) numbers.push_back(d.stamp.frame);
    return numbers;
}

}  // namespace pipelinetest
