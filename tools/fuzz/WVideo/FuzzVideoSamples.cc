// Received video samples as a remote render takes them: one or more samples,
// each after its u16 length (little-endian), each the 7-byte header (codec
// and key flag, width and height in units of 8, time) and the coded picture,
// through the render's queue and then its decode and draw, on a render that
// is not started (the harness plays its thread).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AVCore/WVideo/VideoRenderManager.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "platform/videoview/RecordingView.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WVideo_Initialize(nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::videoview::RecordingView view;
    WVideo::SamplePool pool{5};
    WVideo::CVideoRenderDec render;
    render.SetPool(&pool);
    render.Renderer().Init(view.Handle(), false);
    size_t at = 0;
    int samples = 0;
    while (at + 2 <= size && samples < 16) {
        const size_t n = data[at] | data[at + 1] << 8;
        at += 2;
        if (n > size - at) break;
        // A copy of exactly the sample's length: a read past it shows.
        std::vector<uint8_t> sample(data + at, data + at + n);
        at += n;
        ++samples;
        render.Buffer().Write(sample.data(), static_cast<uint32_t>(sample.size()));
        render.RealDraw(sample.data(), static_cast<uint32_t>(sample.size()));
    }
    // What the queue took goes back to the pool.
    render.Buffer().SetBufferDelay(0);
    return 0;
}
