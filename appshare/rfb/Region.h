// The sharer side's set-of-rectangles type over libX11's region code: the
// changed and copied areas of an update, and the boxes the message writer
// turns into rectangles. Boxes are signed 16-bit, so a region covers
// -32,768 to 32,767; rectangles beyond that are refused (throw) rather than
// cut. One thread at a time.
#pragma once

#include <vector>

#include "appshare/rfb/Rect.h"

struct _XRegion;

namespace rfb {

// Four signed 16-bit numbers: left, top, right, bottom.
struct ShortRect {
    short x1, y1, x2, y2;
};

class Region {
public:
    Region();
    explicit Region(const Rect& r);
    Region(const Region& other);
    ~Region();
    Region& operator=(const Region& other);

    // A non-empty rectangle becomes the only box; any other empties the
    // region. Coordinates outside 16 bits throw rdr::Exception.
    void reset(const Rect& r);
    void clear();
    void copyFrom(const Region& other);
    void translate(const Point& delta);
    void setOrderedRects(const std::vector<Rect>& rects);
    // Boxes already in the X11 order (bands from the top, left to right).
    void setExtentsAndOrderedRects(const ShortRect* extents, int nRects, const ShortRect* rects);

    void assign_intersect(const Region& other);
    void assign_union(const Region& other);
    void assign_subtract(const Region& other);
    Region intersect(const Region& other) const;
    Region union_(const Region& other) const;
    Region subtract(const Region& other) const;

    bool equals(const Region& other) const;
    bool is_empty() const { return numRects() == 0; }
    int numRects() const;
    Rect get_bounding_rect() const;

    // The boxes band by band; a box of width w is cut into strips of
    // areaLimit / w rows (0: no cut). True when any rectangle came out.
    bool get_rects(std::vector<Rect>* rects, bool leftToRight = true, bool topDown = true,
                   int areaLimit = 0) const;

    void debug_print(const char* prefix) const;

private:
    _XRegion* xrgn;
};

}  // namespace rfb
