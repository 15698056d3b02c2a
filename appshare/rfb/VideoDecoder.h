// Video rectangles (encoding 8, the system's own): each carries one frame of
// a video codec (u32 length, the codec id in the high nibble of one byte,
// the frame), decoded by the media engine. The engine's decoder is kept
// open while codec, size and pixel format stay the same. Pictures are
// drawn right side up and in the connection's pixel format (converted when
// the engine's output layout differs from it). Viewer thread only; the
// process must have initialised the video library (WVideo_Initialize).
#pragma once

#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/PixelFormat.h"

namespace rfb {

class VideoDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~VideoDecoder() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

    // Whether the engine writes pictures in this format directly (else
    // they are decoded to 32-bit pixels and converted).
    static bool engineWritesFormat(const PixelFormat& pf);
    bool decoderOpen() const { return m_decoder != nullptr; }

private:
    explicit VideoDecoder(CMsgReader* reader);
    void stop();
    // The engine's decoder for this codec, size and format, kept when they
    // are those of the open one; false when it cannot be started.
    bool openDecoder(int codec, int w, int ht, const PixelFormat& pf);

    CMsgReader* reader;
    CMsgHandler* handler = nullptr;
    void* m_decoder = nullptr;
    int m_codec = 0;
    int m_width = 0;
    int m_height = 0;
    PixelFormat m_pf;
    bool m_direct = false;
    std::vector<rdr::U8> m_picture;
};

}  // namespace rfb
