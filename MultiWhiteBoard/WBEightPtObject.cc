/*
 * Keeps shapes that are defined by two opposite corners, points 0 and 4 of a ring of eight, and
 * derives the other six handles from them. A shape gets its corners from a file through Load, or
 * from the mouse through LButtonDown, MouseMove and LButtonUp in that order; both ways end in
 * SetRect, which sorts the corners and rebuilds the ring. Drawing and the bounding rectangle read
 * just the two corners, so the other handles may lag behind while the mouse moves. A finished ring
 * has a point count of 8, and saving, dragging and drawing refuse any other count.
 */
#include "MultiWhiteBoard/WBEightPtObject.h"

#include <tinyxml.h>

#include "MultiWhiteBoard/WBObjectSupport.h"
#include "MultiWhiteBoard/WBTextObject.h"

using namespace wbobject;

namespace {

// Works in 64 bits because hi - lo can overflow 32 for far apart coordinates. The order does not
// matter: half(10, 4) is 10 + (-6) / 2 = 7.
int32_t half(int32_t lo, int32_t hi) {
    return ClampToInt32(int64_t(lo) + (int64_t(hi) - lo) / 2);
}

// Converted to double before subtracting, so that a very wide rectangle does not overflow an
// int32_t.
Rect rectOf(tagRECT const& r) {
    return Rect{static_cast<double>(r.left), static_cast<double>(r.top),
                static_cast<double>(r.right) - r.left, static_cast<double>(r.bottom) - r.top};
}

}  // namespace

tagRECT CEightPtObject::CornerRect() const {
    tagRECT r{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[4].x, m_pPoints[4].y};
    NormalizeRect(r);
    return r;
}

// Runs clockwise from p0, with corners at even indexes and side middles at odd ones: from (0,0)
// and (10,6), handle 3 becomes (10,3). The corners are not sorted here, so a handle dragged across
// the opposite side keeps its index.
void CEightPtObject::BuildFromCorners() {
    int32_t l = m_pPoints[0].x, t = m_pPoints[0].y, r = m_pPoints[4].x, b = m_pPoints[4].y;
    int32_t mx = half(l, r), my = half(t, b);
    tagPOINT layout[8] = {{l, t}, {mx, t}, {r, t}, {r, my}, {r, b}, {mx, b}, {l, b}, {l, my}};
    std::copy(layout, layout + 8, m_pPoints.get());
}

bool CEightPtObject::LoadCorners(TiXmlElement* element) {
    LoadPoints(element, 2);
    if (m_nPtCount != 2) return false;
    // Copied out first, because SetRect writes into the same array.
    tagPOINT a = m_pPoints[0], b = m_pPoints[1];
    SetRect(tagRECT{a.x, a.y, b.x, b.y});
    return true;
}

bool CEightPtObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kShapeAttrs, 8)) return false;
    return LoadCorners(element);
}

bool CEightPtObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount != 8) return false;
    SaveAttr(element, kShapeAttrs, 8);
    // The two corners are enough, as LoadCorners rebuilds the other handles from them.
    SavePoints(element, 0, 4);
    return true;
}

// Starts an empty rectangle at the point and returns 0 while creation goes on; -1 means refused,
// here because the object already has points.
int32_t CEightPtObject::LButtonDown(tagPOINT const& point) {
    if (m_nPtCount != 0 || m_bCreating) return -1;
    SetRect(tagRECT{point.x, point.y, point.x, point.y});
    m_bCreating = 1;
    return 0;
}

int32_t CEightPtObject::MouseMove(tagPOINT const& point) {
    if (!m_bCreating || m_nPtCount != 8) return -1;
    m_pPoints[4] = point;
    return 0;
}

int32_t CEightPtObject::LButtonUp(tagPOINT const& point) {
    if (!m_bCreating || m_nPtCount != 8) return -1;
    // p4 may lie left of or above p0 until now; SetRect sorts them and brings the other six
    // handles up to date.
    m_pPoints[4] = point;
    SetRect(tagRECT{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[4].x, m_pPoints[4].y});
    m_bCreating = 0;
    return 1;
}

void CEightPtObject::OffsetControlPoint(int index, tagSIZE const& delta) {
    if (m_nPtCount != 8 || index < 0 || index >= 8) return;
    tagPOINT* p = m_pPoints.get();
    p[index].x = add(p[index].x, delta.cx);
    p[index].y = add(p[index].y, delta.cy);
    // Carries the moved handle over to p0 and p4, the only points the rebuild reads. A side handle
    // passes on one coordinate, so its movement along the side is dropped; handles 0 and 4 are the
    // corners themselves and need no case.
    switch (index) {
        case 1:
            p[0].y = p[1].y;
            break;
        case 2:
            p[0].y = p[2].y;
            p[4].x = p[2].x;
            break;
        case 3:
            p[4].x = p[3].x;
            break;
        case 5:
            p[4].y = p[5].y;
            break;
        case 6:
            p[0].x = p[6].x;
            p[4].y = p[6].y;
            break;
        case 7:
            p[0].x = p[7].x;
            break;
        default:
            break;
    }
    BuildFromCorners();
}

uint32_t CEightPtObject::GetPtDragDir(int index, int angle) {
    if (m_nPtCount != 8 || index < 0 || index > 7) return WBDRAG_NONE;
    bool text = dynamic_cast<CTextObject*>(this) != nullptr;
    // 1 when the view is turned by an odd number of quarter turns, which swaps the direction pairs
    // 2/3 and 4/5. Text boxes ignore it.
    int q = (angle / 90) % 2 != 0 ? 1 : 0;
    // The sign of (x0 - x4) * (y0 - y4), whose product can overflow for the coordinates a file may
    // hold.
    const auto sign = [](int32_t a, int32_t b) { return (a > b) - (a < b); };
    const int dxdy = sign(m_pPoints[0].x, m_pPoints[4].x) * sign(m_pPoints[0].y, m_pPoints[4].y);
    uint32_t dir = WBDRAG_NONE;
    switch (index) {
        case 1:
        case 5:
            return text ? 2 : 2 + q;
        case 3:
        case 7:
            return text ? 3 : 3 - q;
        case 0:
        case 4:
            // With p0 (0,0) and p4 (10,10) both signs are -1, dxdy is 1 and handle 0 gives 4; a
            // quarter turn makes it 5. Dragging one corner past the other on a single axis flips
            // the sign, and the direction with it.
            dir = dxdy < 0 ? 5 : 4;
            break;
        default:  // 2 and 6
            dir = dxdy >= 0 ? 5 : 4;
            break;
    }
    if (!text && q) dir = dir == 4 ? 5 : 4;
    return dir;
}

void CEightPtObject::TurnPointOnPageSize(tagSIZE size, bool onX) {
    CWBObject::TurnPointOnPageSize(size, onX);
    if (m_nPtCount == 8) SetRect(CornerRect());
}

void CEightPtObject::SetRect(tagRECT const& rect) {
    tagRECT r = rect;
    NormalizeRect(r);
    CheckPtSize(8, 0);
    m_pPoints[0] = tagPOINT{r.left, r.top};
    m_pPoints[4] = tagPOINT{r.right, r.bottom};
    m_nPtCount = 8;
    BuildFromCorners();
}

bool CEightPtObject::GetObjectRect(tagRECT& rect) {
    if (m_nPtCount != 8) return false;
    rect = CornerRect();
    // Leaves room for the outline: a line width of 3 adds 6 on each side.
    InflateRect(rect, 2 * m_byLineWidth, 2 * m_byLineWidth);
    return true;
}

namespace {

void addShapePath(WBContext* c, tagRECT const& r, int shape) {
    Rect box = rectOf(r);
    if (shape == 0) {
        c->addRect(box);
    } else if (shape == 2) {
        c->addEllipseInRect(box);
    } else {
        float rx = 0.1f * static_cast<float>(box.width), ry = 0.1f * static_cast<float>(box.height);
        // A zero radius would be divided by below, so a flat box is added as a plain rectangle.
        if (rx == 0 || ry == 0) {
            c->addRect(box);
            return;
        }
        platform::graphics::StateSaver saved(*c);
        c->translate(box.x, box.y);
        // Scaling by a tenth of each side lets arcs of radius 1 make the corners: a box of 200 by
        // 100 gets rx 20 and ry 10, and is about 10 by 10 units here. The scale is meant for the
        // path alone, not for the line width of the later stroke.
        c->scale(rx, ry);
        double fw = box.width / rx, fh = box.height / ry;
        c->moveTo(fw, fh / 2);
        c->addArcToPoint(fw, fh, fw / 2, fh, 1);
        c->addArcToPoint(0, fh, 0, fh / 2, 1);
        c->addArcToPoint(0, 0, fw / 2, 0, 1);
        c->addArcToPoint(fw, 0, fw, fh / 2, 1);
        c->closePath();
    }
}

}  // namespace

bool CEightPtObject::DrawShape(WBContext* context, int num, int den, Shape shape) {
    if (!context || den < 1 || m_nPtCount != 8) return false;
    tagRECT r = scaled(CornerRect(), num, den);
    int kind = shape == Shape::Rect ? 0 : shape == Shape::RoundRect ? 1 : 2;
    if (m_byFillMode != WBFILL_FILL) {
        context->setStrokeColor(ColorFromRef(m_dwLineColor, 1));
        context->setLineCap(platform::graphics::LineCap::Round);
        context->setLineWidth(drawnWidth(m_byLineWidth, num, den));
        context->beginPath();
        addShapePath(context, r, kind);
        context->strokePath();
    }
    // Filled after the stroke, so with both modes the fill covers the inner half of the outline.
    if (m_byFillMode == WBFILL_OUTLINE_AND_FILL || m_byFillMode == WBFILL_FILL) {
        context->setFillColor(ColorFromRef(m_dwBrushColor, 1));
        context->beginPath();
        addShapePath(context, r, kind);
        context->fillPath();
    }
    return true;
}

bool CRectObject::Draw(WBContext* context, int num, int den) {
    return DrawShape(context, num, den, Shape::Rect);
}

bool CRoundRectObject::Draw(WBContext* context, int num, int den) {
    return DrawShape(context, num, den, Shape::RoundRect);
}

bool CEllipseObject::Draw(WBContext* context, int num, int den) {
    return DrawShape(context, num, den, Shape::Ellipse);
}
