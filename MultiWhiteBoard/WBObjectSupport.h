// What the drawing objects' sources share: the attribute helpers, clamped
// coordinate sums, scaling and the attribute lists each kind writes.
// Included by the object sources only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "MultiWhiteBoard/WBDef.h"
#include "MultiWhiteBoard/WBXml.h"
#include "platform/graphics/Context.h"

class TiXmlElement;

namespace wbobject {

using platform::graphics::Rect;

inline bool readInt(TiXmlElement* e, char const* name, int32_t& out) {
    return WBReadIntAttr(e, name, out);
}

inline void writeInt(TiXmlElement* e, char const* name, int64_t value) {
    WBWriteIntAttr(e, name, value);
}

inline int32_t add(int32_t a, int32_t b) {
    return ClampToInt32(int64_t(a) + b);
}

inline tagRECT scaled(tagRECT r, int num, int den) {
    return tagRECT{ScaleCoord(r.left, num, den), ScaleCoord(r.top, num, den), ScaleCoord(r.right, num, den),
                   ScaleCoord(r.bottom, num, den)};
}

inline double drawnWidth(uint8_t lineWidth, int num, int den) {
    return std::max<int64_t>(1, ScaleCoord(lineWidth, num, den));
}

inline char const* const kLineAttrs[] = {"ID", "Type", "LS", "LW", "LC"};
inline char const* const kShapeAttrs[] = {"ID", "Type", "LS", "LW", "LC", "BC", "BS", "FM"};
inline char const* const kTextAttrs[] = {"ID", "Type", "TC"};
inline char const* const kIdAttrs[] = {"ID", "Type"};

}  // namespace wbobject
