// The Windows value types whose layouts records, files and peers keep: one
// definition for every module, so that a point, a rectangle or a font passes
// between the whiteboard, the conference core, the video renders and the
// viewers as it is.
#pragma once

#include <cstdint>

struct tagPOINT {
    int32_t x;
    int32_t y;
};
struct tagSIZE {
    int32_t cx;
    int32_t cy;
};
struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

inline bool operator==(tagPOINT const& a, tagPOINT const& b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(tagSIZE const& a, tagSIZE const& b) {
    return a.cx == b.cx && a.cy == b.cy;
}
inline bool operator==(tagRECT const& a, tagRECT const& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A font description (chat, whiteboard text). lfFaceName holds UTF-8, ended
// by a NUL where this program writes it (at most 31 bytes); one read from a
// peer may fill all 32 bytes.
struct tagLOGFONTA {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
static_assert(sizeof(tagLOGFONTA) == 60, "the Windows layout of 60 bytes");
