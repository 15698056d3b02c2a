// The records of video renders shared by the render managers, the video
// devices and their callers: the destination rectangle, the render state
// and the render notification's event code.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WWinTypes.h"

// What a render shows: frame and bit rate over the last completed measuring
// window (0 before the first), codec id and size of the stream.
struct VideoRender_State {
    uint32_t nFrameRate;
    uint32_t nBitrate;  // bit/s
    uint32_t nEncoderID;
    uint32_t dwWidth;
    uint32_t dwHeight;
};

// wParam of a render's notification (lParam is the render id).
constexpr uint64_t VIDEORENDER_EVENT_STATE_CHANGED = 4097;

// The raw-data callback of a render: (context, the picture's format, the
// picture, its length); the answer is not used.
struct tagBITMAPINFOHEADER;
using VideoRenderRawCallback = int (*)(void* context, tagBITMAPINFOHEADER* format, uint8_t* data,
                                       uint32_t length);
