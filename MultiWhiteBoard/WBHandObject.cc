/*
 * Keeps a hand mark as a 32 by 32 box of which only the first point is stored. Load rebuilds the
 * box from that point, and LButtonDown centres one on the click. The painting and handle methods
 * do nothing, so the mark offers no handle to drag.
 */
#include "MultiWhiteBoard/WBHandObject.h"

#include <tinyxml.h>

#include "MultiWhiteBoard/WBObjectSupport.h"

using namespace wbobject;

bool CHandObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kIdAttrs, 2)) return false;
    int32_t x = 0, y = 0;
    if (!readInt(element, "X", x) || !readInt(element, "Y", y)) return false;
    SetRect(tagRECT{x, y, add(x, 32), add(y, 32)});
    return true;
}

bool CHandObject::Save(TiXmlElement* element) {
    // Without its eight points the mark has no position to write, so nothing is added to the
    // element.
    if (!element || m_nPtCount != 8) return false;
    SaveAttr(element, kIdAttrs, 2);
    writeInt(element, "X", m_pPoints[0].x);
    writeInt(element, "Y", m_pPoints[0].y);
    return true;
}

bool CHandObject::Draw(WBContext*, int, int) {
    return true;
}

void CHandObject::DrawControlPoint(WBContext*, int, int) {}

int32_t CHandObject::LButtonDown(tagPOINT const& point) {
    // A placed mark stays put. A click at (100, 50) gives 84, 34, 116, 66.
    if (m_nPtCount == 0 && !m_bCreating)
        SetRect(tagRECT{add(point.x, -16), add(point.y, -16), add(point.x, 16), add(point.y, 16)});
    return 1;
}
int32_t CHandObject::MouseMove(tagPOINT const&) {
    return 1;
}
int32_t CHandObject::LButtonUp(tagPOINT const&) {
    return 1;
}
int32_t CHandObject::PtInControlPoint(tagPOINT const&) {
    return -1;
}
void CHandObject::OffsetControlPoint(int, tagSIZE const&) {}

bool CHandObject::GetObjectRect(tagRECT& rect) {
    if (m_nPtCount != 8) return false;
    rect = CornerRect();
    InflateRect(rect, 10, 10);
    return true;
}
