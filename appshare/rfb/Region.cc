/*
 * Wraps a libX11 region, which each object owns from construction to destruction. Set operations
 * go to the library, while reset, clear and setExtentsAndOrderedRects write the box array, its
 * count and the extents directly and must keep the three in step, because libX11 and
 * get_bounding_rect rely on the stored extents. get_rects turns the boxes back into rectangles in
 * an order the caller picks.
 */
#include "appshare/rfb/Region.h"

#include <X11/Xlib.h>
#include <X11/Xregion.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "appshare/rdr/Exception.h"

namespace rfb {

namespace {

bool fitsShort(int v) {
    return v >= -32768 && v <= 32767;
}

// Frees only what libX11 would free itself: the box array belongs to the
// region and is realloc'ed by libX11.
_XRegion* makeRegion() {
    _XRegion* r = XCreateRegion();
    if (!r) throw rdr::Exception("Region: out of memory");
    return r;
}

}  // namespace

Region::Region() : xrgn(makeRegion()) {}

Region::Region(const Rect& r) : xrgn(makeRegion()) {
    reset(r);
}

Region::Region(const Region& other) : xrgn(makeRegion()) {
    // The union with an empty region copies the boxes into this region's own array, so the two
    // objects share no memory.
    XUnionRegion(xrgn, other.xrgn, xrgn);
}

Region::~Region() {
    XDestroyRegion(xrgn);
}

Region& Region::operator=(const Region& other) {
    // Without this test, self-assignment would clear the source before it is copied.
    if (this == &other) return *this;
    clear();
    XUnionRegion(xrgn, other.xrgn, xrgn);
    return *this;
}

void Region::reset(const Rect& r) {
    if (r.tl.x < r.br.x && r.tl.y < r.br.y) {
        // Checked before anything is written, so a refused rectangle leaves the old contents in
        // place.
        if (!fitsShort(r.tl.x) || !fitsShort(r.tl.y) || !fitsShort(r.br.x) || !fitsShort(r.br.y))
            throw rdr::Exception("Region: rectangle beyond 16-bit coordinates");
        // The array is grown only when it has no room for one box; a larger one is kept for reuse.
        if (xrgn->size < 1) {
            BOX* boxes = static_cast<BOX*>(realloc(xrgn->rects, sizeof(BOX)));
            if (!boxes) throw rdr::Exception("Region: out of memory");
            xrgn->rects = boxes;
            xrgn->size = 1;
        }
        xrgn->numRects = 1;
        xrgn->extents.x1 = xrgn->rects[0].x1 = static_cast<short>(r.tl.x);
        xrgn->extents.y1 = xrgn->rects[0].y1 = static_cast<short>(r.tl.y);
        xrgn->extents.x2 = xrgn->rects[0].x2 = static_cast<short>(r.br.x);
        xrgn->extents.y2 = xrgn->rects[0].y2 = static_cast<short>(r.br.y);
    } else {
        clear();
    }
}

void Region::clear() {
    // The box array and its size stay allocated for later use; only the count and the extents say
    // that the region is empty.
    xrgn->numRects = 0;
    xrgn->extents.x1 = xrgn->extents.y1 = xrgn->extents.x2 = xrgn->extents.y2 = 0;
}

void Region::copyFrom(const Region& other) {
    // The area already held is kept: this region ends as the union of both, as with assign_union.
    XUnionRegion(other.xrgn, xrgn, xrgn);
}

void Region::translate(const Point& delta) {
    if (numRects() == 0) return;
    Rect b = get_bounding_rect();
    // Every box lies within the extents, so testing their corners covers all boxes. A right edge
    // of 32,700 moved by 100 gives 32,800 and is refused before anything has moved.
    if (!fitsShort(b.tl.x + delta.x) || !fitsShort(b.br.x + delta.x) || !fitsShort(b.tl.y + delta.y) ||
        !fitsShort(b.br.y + delta.y))
        throw rdr::Exception("Region: rectangle beyond 16-bit coordinates");
    XOffsetRegion(xrgn, delta.x, delta.y);
}

// Adds the rectangles one union at a time, so they may overlap or come in any order. One beyond 16
// bits throws midway and leaves those before it in the region.
void Region::setOrderedRects(const std::vector<Rect>& rects) {
    clear();
    for (const Rect& r : rects) {
        if (r.is_empty()) continue;
        Region one(r);
        assign_union(one);
    }
}

// Copies the boxes as given, without merging or sorting, so the caller must supply disjoint boxes
// in band order and extents that bound them. Unlike reset, a failed allocation is reported on
// stderr and does not throw.
void Region::setExtentsAndOrderedRects(const ShortRect* extents, int nRects, const ShortRect* rects) {
    if (nRects < 0 || (nRects > 0 && !rects) || !extents) throw rdr::Exception("Region: bad boxes");
    if (xrgn->size < nRects) {
        BOX* boxes = static_cast<BOX*>(realloc(xrgn->rects, sizeof(BOX) * static_cast<size_t>(nRects)));
        if (!boxes) {
            fprintf(stderr, "Xrealloc failed\n");
            // The old array stays the region's; the region is left empty.
            clear();
            return;
        }
        xrgn->rects = boxes;
        xrgn->size = nRects;
    }
    xrgn->numRects = nRects;
    xrgn->extents.x1 = extents->x1;
    xrgn->extents.y1 = extents->y1;
    xrgn->extents.x2 = extents->x2;
    xrgn->extents.y2 = extents->y2;
    for (int i = 0; i < nRects; i++) {
        xrgn->rects[i].x1 = rects[i].x1;
        xrgn->rects[i].y1 = rects[i].y1;
        xrgn->rects[i].x2 = rects[i].x2;
        xrgn->rects[i].y2 = rects[i].y2;
    }
}

void Region::assign_intersect(const Region& other) {
    // libX11 allows the destination to be one of the operands, so the in-place forms need no
    // temporary region.
    XIntersectRegion(xrgn, other.xrgn, xrgn);
}

void Region::assign_union(const Region& other) {
    XUnionRegion(xrgn, other.xrgn, xrgn);
}

void Region::assign_subtract(const Region& other) {
    XSubtractRegion(xrgn, other.xrgn, xrgn);
}

Region Region::intersect(const Region& other) const {
    Region r;
    XIntersectRegion(xrgn, other.xrgn, r.xrgn);
    return r;
}

Region Region::union_(const Region& other) const {
    Region r;
    XUnionRegion(xrgn, other.xrgn, r.xrgn);
    return r;
}

Region Region::subtract(const Region& other) const {
    Region r;
    XSubtractRegion(xrgn, other.xrgn, r.xrgn);
    return r;
}

bool Region::equals(const Region& other) const {
    return XEqualRegion(xrgn, other.xrgn);
}

int Region::numRects() const {
    return static_cast<int>(xrgn->numRects);
}

Rect Region::get_bounding_rect() const {
    return Rect(xrgn->extents.x1, xrgn->extents.y1, xrgn->extents.x2, xrgn->extents.y2);
}

bool Region::get_rects(std::vector<Rect>* rects, bool leftToRight, bool topDown, int areaLimit) const {
    rects->clear();
    const long n = xrgn->numRects;
    rects->reserve(static_cast<size_t>(n));
    const BOX* boxes = xrgn->rects;
    // Bands are runs of boxes with equal y1.
    long bandStart = topDown ? 0 : n - 1;
    while (topDown ? bandStart < n : bandStart >= 0) {
        long first = bandStart, last = bandStart;
        // Finds both ends of the band from whichever end the walk reaches first, so boxes within a
        // band can be ordered independently of the bands.
        if (topDown) {
            while (last + 1 < n && boxes[last + 1].y1 == boxes[first].y1) last++;
        } else {
            while (first - 1 >= 0 && boxes[first - 1].y1 == boxes[last].y1) first--;
        }
        for (long k = 0; k <= last - first; k++) {
            const BOX& b = boxes[leftToRight ? first + k : last - k];
            int w = b.x2 - b.x1;
            int h = b.y2 - b.y1;
            if (w <= 0 || h <= 0) continue;
            // With areaLimit 1000, a box 300 wide and 10 high becomes strips of 3, 3, 3 and 1
            // rows. A box wider than the limit divides to 0 and goes out whole.
            int stripH = areaLimit > 0 ? areaLimit / w : h;
            if (stripH <= 0) stripH = h;
            for (int y = b.y1; y < b.y2; y += stripH) {
                rects->push_back(Rect(b.x1, y, b.x2, std::min<int>(y + stripH, b.y2)));
            }
        }
        bandStart = topDown ? last + 1 : first - 1;
    }
    return !rects->empty();
}

void Region::debug_print(const char* prefix) const {
    Rect e = get_bounding_rect();
    fprintf(stderr, "%s num rects %3ld extents %3d,%3d %3dx%3d\n", prefix, static_cast<long>(xrgn->numRects),
            e.tl.x, e.tl.y, e.width(), e.height());
    for (long i = 0; i < xrgn->numRects; i++) {
        const BOX& b = xrgn->rects[i];
        fprintf(stderr, "    rect %3d,%3d %3dx%3d\n", b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
    }
}

}  // namespace rfb
