// How the whiteboard's value types appear in test failure messages.
#pragma once

#include <ostream>

#include "MultiWhiteBoard/WBDef.h"

inline void PrintTo(tagRECT const& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(tagPOINT const& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(tagSIZE const& s, std::ostream* os) {
    *os << s.cx << " x " << s.cy;
}
