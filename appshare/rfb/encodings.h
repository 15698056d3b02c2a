// RFB encoding numbers and their names. Pseudo-encodings are negative;
// on the wire they are their two's-complement u32 values.
#pragma once

namespace rfb {

constexpr int encodingRaw = 0;
constexpr int encodingCopyRect = 1;
constexpr int encodingRRE = 2;
constexpr int encodingCoRRE = 4;
constexpr int encodingHextile = 5;
constexpr int encodingTight = 7;
// The system's own: one compressed video frame per rectangle.
constexpr int encodingVideo = 8;
constexpr int encodingZRLE = 16;

// Registries are indexed by encodings 0 to encodingMax.
constexpr int encodingMax = 255;

constexpr int pseudoEncodingCursor = -239;
constexpr int pseudoEncodingDesktopSize = -223;
constexpr int pseudoEncodingLastRect = -224;

// Case-insensitive; 0xFFFFFFFF (-1) for an unknown name.
int encodingNum(const char* name);
// "[unknown encoding]" for numbers without a name.
const char* encodingName(unsigned int num);

}  // namespace rfb
