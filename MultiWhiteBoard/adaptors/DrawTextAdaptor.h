// Draws an object's text into a board's context: the font the boards ask
// for ("Arial", which fontconfig maps to a metric-compatible face) at a size
// in page points, opaque, in a box one line gap (7 units) taller than the
// object. Main thread.
#pragma once

#include <cstdint>

#include "platform/graphics/Context.h"

class DrawTextAdaptor {
public:
    static void drawText(platform::graphics::Context* context, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, char const* utf8Text, float red, float green, float blue,
                         long fontSize);
};
