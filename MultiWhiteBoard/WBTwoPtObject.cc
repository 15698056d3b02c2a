/*
 * Creates, edits, hit-tests, stores and draws shapes defined by a start and an end point. A press
 * places both points and sets the creating flag, moves shift the second point, and the release
 * fixes it and clears the flag; a move or release outside that sequence returns -1. Saving,
 * hit-testing, measuring and drawing first require exactly two points. Lines and arrows share one
 * stroke routine, and the arrow then adds a filled head.
 */
#include "MultiWhiteBoard/WBTwoPtObject.h"

#include <tinyxml.h>
#include <cmath>

#include "MultiWhiteBoard/WBObjectSupport.h"

using namespace wbobject;

bool CTwoPtObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kLineAttrs, 5)) return false;
    LoadPoints(element, 2);
    // The attributes have already been read by now, so an element with too few points fails with
    // the object partly filled.
    return m_nPtCount == 2;
}

bool CTwoPtObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount != 2) return false;
    SaveAttr(element, kLineAttrs, 5);
    SaveAllPoints(element);
    return true;
}

int32_t CTwoPtObject::LButtonDown(tagPOINT const& point) {
    if (m_nPtCount != 0 || m_bCreating) return -1;
    CheckPtSize(2, 0);
    // Both ends start at the press, so a click without a move still leaves two valid points, as a
    // zero-length shape.
    m_pPoints[0] = m_pPoints[1] = point;
    m_nPtCount = 2;
    m_bCreating = 1;
    return 0;
}

int32_t CTwoPtObject::MouseMove(tagPOINT const& point) {
    if (!m_bCreating || m_nPtCount != 2) return -1;
    m_pPoints[1] = point;
    return 0;
}

int32_t CTwoPtObject::LButtonUp(tagPOINT const& point) {
    if (!m_bCreating || m_nPtCount != 2) return -1;
    m_pPoints[1] = point;
    m_bCreating = 0;
    return 1;
}

bool CTwoPtObject::RectInObj(tagRECT const& rect) {
    if (m_nPtCount != 2) return false;
    return RectInLine(rect, m_pPoints[0], m_pPoints[1], m_byLineWidth);
}

bool CTwoPtObject::PtInObj(tagPOINT const& point) {
    // The point is tested as a small box: (10, 20) becomes 9, 19, 11, 21.
    return RectInObj(tagRECT{add(point.x, -1), add(point.y, -1), add(point.x, 1), add(point.y, 1)});
}

void CTwoPtObject::OffsetControlPoint(int index, tagSIZE const& delta) {
    if (index < 0 || index >= m_nPtCount) return;
    m_pPoints[index].x = add(m_pPoints[index].x, delta.cx);
    m_pPoints[index].y = add(m_pPoints[index].y, delta.cy);
}

uint32_t CTwoPtObject::GetPtDragDir(int index, int) {
    return index >= 0 && index < m_nPtCount ? WBDRAG_CORNER_A : WBDRAG_NONE;
}

bool CTwoPtObject::GetObjectRect(tagRECT& rect) {
    if (m_nPtCount != 2) return false;
    rect = tagRECT{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[1].x, m_pPoints[1].y};
    // The second point may lie left of or above the first, so the edges are ordered before
    // growing. A line of width 3 from (10, 10) to (50, 10) gives 4, 4, 56, 16.
    NormalizeRect(rect);
    InflateRect(rect, 2 * m_byLineWidth, 2 * m_byLineWidth);
    return true;
}

bool CTwoPtObject::StrokeLine(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_byLineStyle > 4 || m_nPtCount != 2) return false;
    tagPOINT a = ScaledPoint(0, num, den), b = ScaledPoint(1, num, den);
    context->setStrokeColor(ColorFromRef(m_dwLineColor, 1));
    context->setLineCap(platform::graphics::LineCap::Round);
    context->setLineWidth(drawnWidth(m_byLineWidth, num, den));
    context->beginPath();
    context->moveTo(a.x, a.y);
    context->lineTo(b.x, b.y);
    context->strokePath();
    return true;
}

bool CLineObject::Draw(WBContext* context, int num, int den) {
    return StrokeLine(context, num, den);
}

bool CArrowObject::Draw(WBContext* context, int num, int den) {
    if (!StrokeLine(context, num, den)) return false;
    double x0 = m_pPoints[0].x, y0 = m_pPoints[0].y, x1 = m_pPoints[1].x, y1 = m_pPoints[1].y;
    // The direction comes from the unscaled points, so rounding at a small zoom cannot turn the
    // head.
    double dx = x1 - x0, dy = y1 - y0;
    // A zero-length arrow points nowhere: its line is a dot and it has no
    // head (the slope would be 0/0).
    if (dx == 0 && dy == 0) return true;
    // atan yields only the slope, not which way the arrow points; the x1 >= x0 branch below
    // restores that. Vertical arrows are handled apart to avoid dividing by zero.
    double a = dx != 0 ? std::atan(dy / dx) : (dy > 0 ? M_PI / 2 : -M_PI / 2);
    double length = static_cast<double>(m_byLineWidth) * num * 10.0 / den;
    double const theta = 0.22439947142857145;
    tagPOINT tip = ScaledPoint(1, num, den);
    auto t = [](double v) { return static_cast<int64_t>(std::trunc(v)); };
    int64_t c1x, c1y, c2x, c2y;
    if (x1 >= x0) {
        // With length 10, slope 0 and the tip at (100, 0), the corners are (91, 2) and (91, -2):
        // 9.75 and 2.23 are cut to whole units.
        c1x = tip.x - t(length * std::cos(a - theta));
        c1y = tip.y - t(length * std::sin(a - theta));
        c2x = tip.x - t(length * std::cos(a + theta));
        c2y = tip.y - t(length * std::sin(a + theta));
    } else {
        // For an arrow pointing left the shaft lies to the right of the tip, so the x offset is
        // added instead.
        c1x = tip.x + t(length * std::cos(-theta - a));
        c1y = tip.y - t(length * std::sin(-theta - a));
        c2x = tip.x + t(length * std::cos(theta - a));
        c2y = tip.y - t(length * std::sin(theta - a));
    }
    context->setFillColor(ColorFromRef(m_dwLineColor, 1));
    context->beginPath();
    context->moveTo(static_cast<double>(c1x), static_cast<double>(c1y));
    context->lineTo(static_cast<double>(c2x), static_cast<double>(c2y));
    context->lineTo(tip.x, tip.y);
    context->closePath();
    context->fillPath();
    return true;
}
