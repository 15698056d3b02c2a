// RFB message type numbers of both directions.
#pragma once

namespace rfb {

// Server to client.
constexpr int msgTypeFramebufferUpdate = 0;
constexpr int msgTypeSetColourMapEntries = 1;
constexpr int msgTypeBell = 2;
constexpr int msgTypeServerCutText = 3;
// The system's own: a new server pixel format.
constexpr int msgTypeServerPixelFormat = 10;

// Client to server.
constexpr int msgTypeSetPixelFormat = 0;
constexpr int msgTypeSetEncodings = 2;
constexpr int msgTypeFramebufferUpdateRequest = 3;
constexpr int msgTypeKeyEvent = 4;
constexpr int msgTypePointerEvent = 5;
constexpr int msgTypeClientCutText = 6;

}  // namespace rfb
