// Key, pointer and cut-text input toward the server: what a window reports
// and the client message writer sends.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/Rect.h"

namespace rfb {

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual void keyEvent(rdr::U32 key, bool down) = 0;
    virtual void pointerEvent(const Point& pos, int buttonMask) = 0;
    virtual void clientCutText(const char* str, int len) = 0;
};

}  // namespace rfb
