/*
 * Builds strokes from mouse events, stores them, measures them and draws them. A stroke grows from
 * LButtonDown through MouseMove to LButtonUp, with m_bCreating set in between, and MinStep thins
 * out points that lie too close. The handlers return -1 when refused, 0 while building and 1 when
 * complete. Both stroke kinds set their colour and then share StrokePolyline. Fewer than two
 * points cannot be loaded, saved, measured or drawn.
 */
#include "MultiWhiteBoard/WBMultiPtObject.h"

#include <tinyxml.h>
#include <algorithm>
#include <cmath>

#include "MultiWhiteBoard/WBObjectSupport.h"

using namespace wbobject;

bool CMultiPtObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kLineAttrs, 5)) return false;
    // The limit is one above the allowed number on purpose: an oversized element then fails in
    // CheckPtSize and ends with no points, where a limit of kMaxObjPoints would quietly cut it
    // short.
    LoadPoints(element, kMaxObjPoints + 1);
    return m_nPtCount >= 2;
}

bool CMultiPtObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount < 2) return false;
    SaveAttr(element, kLineAttrs, 5);
    SaveAllPoints(element);
    return true;
}

// Thick strokes need fewer points: width 1 gives a step of 3, width 8 a step of 8.
int32_t CMultiPtObject::MinStep() const {
    return std::max<int32_t>(m_byLineWidth, 3);
}

int32_t CMultiPtObject::LButtonDown(tagPOINT const& point) {
    if (m_nPtCount != 0 || m_bCreating) return -1;
    AppendPoint(point);
    m_bCreating = 1;
    return 0;
}

int32_t CMultiPtObject::MouseMove(tagPOINT const& point) {
    if (!m_bCreating || m_nPtCount < 1) return -1;
    tagPOINT const& last = m_pPoints[m_nPtCount - 1];
    double dx = static_cast<double>(point.x) - last.x, dy = static_cast<double>(point.y) - last.y;
    // The distance is cut to a whole number first: a move by (2, 2) is 2.83, counts as 2 and is
    // skipped at step 3.
    if (std::trunc(std::sqrt(dx * dx + dy * dy)) >= MinStep()) AppendPoint(point);
    return 0;
}

int32_t CMultiPtObject::LButtonUp(tagPOINT const& point) {
    if (!m_bCreating || m_nPtCount < 1) return -1;
    tagPOINT last = m_pPoints[m_nPtCount - 1];
    int32_t w = MinStep();
    int64_t manhattan = std::llabs(int64_t(point.x) - last.x) + std::llabs(int64_t(point.y) - last.y);
    if (manhattan >= w) {
        AppendPoint(point);
    } else if (m_nPtCount >= 2) {
        m_bCreating = 0;
        return 1;
    } else {
        // A click without a drag gets a second point about one step away diagonally, so that it
        // still leaves a mark. Width 8 gives the root of 32, cut to 5, on both axes.
        auto d = static_cast<int32_t>(std::trunc(std::sqrt(static_cast<double>(w) * w / 2)));
        AppendPoint(tagPOINT{add(last.x, d), add(last.y, d)});
    }
    if (m_nPtCount < 2) return -1;
    m_bCreating = 0;
    return 1;
}

void CMultiPtObject::OffsetControlPoint(int index, tagSIZE const& delta) {
    if (index < 0 || index >= m_nPtCount) return;
    m_pPoints[index].x = add(m_pPoints[index].x, delta.cx);
    m_pPoints[index].y = add(m_pPoints[index].y, delta.cy);
}

uint32_t CMultiPtObject::GetPtDragDir(int index, int) {
    return index >= 0 && index < m_nPtCount ? WBDRAG_CORNER_A : WBDRAG_NONE;
}

bool CMultiPtObject::GetObjectRect(tagRECT& rect) {
    if (m_nPtCount < 2) return false;
    tagRECT r{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[0].x, m_pPoints[0].y};
    for (int32_t i = 1; i < m_nPtCount; ++i) {
        r.left = std::min(r.left, m_pPoints[i].x);
        r.right = std::max(r.right, m_pPoints[i].x);
        r.top = std::min(r.top, m_pPoints[i].y);
        r.bottom = std::max(r.bottom, m_pPoints[i].y);
    }
    // Leaves room for the line's thickness around the points: width 4 widens the box by 8 on each
    // side.
    InflateRect(r, 2 * m_byLineWidth, 2 * m_byLineWidth);
    rect = r;
    return true;
}

bool CMultiPtObject::StrokePolyline(WBContext* context, int num, int den) {
    context->setLineCap(platform::graphics::LineCap::Round);
    context->setLineJoin(platform::graphics::LineJoin::Round);
    context->setLineWidth(drawnWidth(m_byLineWidth, num, den));
    context->beginPath();
    tagPOINT p = ScaledPoint(0, num, den);
    context->moveTo(p.x, p.y);
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        p = ScaledPoint(i, num, den);
        context->lineTo(p.x, p.y);
    }
    context->strokePath();
    return true;
}

bool CPencilObject::Draw(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_byLineStyle > 4 || m_nPtCount < 2) return false;
    context->setStrokeColor(ColorFromRef(m_dwLineColor, 1));
    return StrokePolyline(context, num, den);
}

bool CMaskPencilObject::Draw(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_byLineStyle > 4 || m_nPtCount < 2) return false;
    // The highlighter's alpha stays with it, not with what is drawn next.
    platform::graphics::StateSaver saved(*context);
    context->setAlpha(0.8);
    context->setStrokeColor(ColorFromRef(m_dwLineColor, 0.5));
    return StrokePolyline(context, num, den);
}
