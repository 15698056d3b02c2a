/*
 * Supplies what the drawing kinds share: the growing point array, the transfer of attributes and
 * points to and from XML, hit tests and the area to repaint. Load and Save on text wrap the
 * element versions, which the kinds override. Points stay in page units and are scaled by num/den
 * only for drawing. By default mouse events are refused and there is no object rectangle, so hit
 * tests fail until a kind supplies GetObjectRect.
 */
#include "MultiWhiteBoard/WBObjectBase.h"

#include <tinyxml.h>
#include <algorithm>
#include <cstring>

#include "MultiWhiteBoard/WBObjectSupport.h"
#include "framecore/framework/FrameLog.h"

using namespace wbobject;

CWBObject::CWBObject() = default;

CWBObject::~CWBObject() = default;

CWBObject& CWBObject::operator=(CWBObject const& other) {
    if (this == &other) return *this;
    m_dwObjID = other.m_dwObjID;
    m_dwObjType = other.m_dwObjType;
    m_dwTextColor = other.m_dwTextColor;
    m_dwLineColor = other.m_dwLineColor;
    m_dwBrushColor = other.m_dwBrushColor;
    m_byLineWidth = other.m_byLineWidth;
    m_byLineStyle = other.m_byLineStyle;
    m_byFillMode = other.m_byFillMode;
    m_byBrushStyle = other.m_byBrushStyle;
    m_LogFont = other.m_LogFont;
    m_rcLastUpdate = other.m_rcLastUpdate;
    m_strText = other.m_strText;
    // The old points are dropped first, so that CheckPtSize does not copy them if it has to grow
    // the array. If it refuses, the object is left with no points.
    m_nPtCount = 0;
    if (CheckPtSize(other.m_nPtCount, 0)) {
        std::copy(other.m_pPoints.get(), other.m_pPoints.get() + other.m_nPtCount, m_pPoints.get());
        m_nPtCount = other.m_nPtCount;
    }
    m_bCreating = other.m_bCreating;
    return *this;
}

// Makes room for n points, keeps the present ones and leaves the count to the caller. The spare is
// added only when the array grows: appending to an empty object allocates 21 slots, and the 22nd
// point makes it 42, unless kMaxObjPoints cuts that down. A count outside 0 to kMaxObjPoints is
// refused with the array unchanged.
bool CWBObject::CheckPtSize(int32_t n, int32_t spare) {
    if (n < 0 || n > kMaxObjPoints) return false;
    if (m_nPtCapacity >= n) return true;
    int32_t capacity = std::min(n + std::max(spare, 0), kMaxObjPoints);
    std::unique_ptr<tagPOINT[]> points(new tagPOINT[capacity]);
    if (m_nPtCount > 0) std::copy(m_pPoints.get(), m_pPoints.get() + m_nPtCount, points.get());
    m_pPoints = std::move(points);
    m_nPtCapacity = capacity;
    return true;
}

bool CWBObject::AppendPoint(tagPOINT const& p) {
    if (!CheckPtSize(m_nPtCount + 1, 20)) return false;
    m_pPoints[m_nPtCount++] = p;
    return true;
}

// A missing or unreadable number fails. A readable one under a name not listed here succeeds
// without storing anything. The byte-sized fields keep the low eight bits, so an LW of 260 becomes
// 4.
bool CWBObject::ReadAttribute(TiXmlElement* e, char const* name) {
    int32_t v = 0;
    if (!readInt(e, name, v)) return false;
    // Keeps the bit pattern, so a colour read as -1 is stored as 0xFFFFFFFF.
    auto u = static_cast<uint32_t>(v);
    if (!std::strcmp(name, "ID"))
        m_dwObjID = u;
    else if (!std::strcmp(name, "Type"))
        m_dwObjType = u;
    else if (!std::strcmp(name, "LS"))
        m_byLineStyle = static_cast<uint8_t>(u);
    else if (!std::strcmp(name, "LW"))
        m_byLineWidth = static_cast<uint8_t>(u);
    else if (!std::strcmp(name, "LC"))
        m_dwLineColor = u;
    else if (!std::strcmp(name, "BC"))
        m_dwBrushColor = u;
    else if (!std::strcmp(name, "BS"))
        m_byBrushStyle = static_cast<uint8_t>(u);
    else if (!std::strcmp(name, "FM"))
        m_byFillMode = static_cast<uint8_t>(u);
    else if (!std::strcmp(name, "TC"))
        m_dwTextColor = u;
    return true;
}

void CWBObject::WriteAttribute(TiXmlElement* e, char const* name) {
    // Wide enough for every unsigned 32-bit field without turning negative. A name not listed
    // writes 0.
    int64_t v = 0;
    if (!std::strcmp(name, "ID"))
        v = m_dwObjID;
    else if (!std::strcmp(name, "Type"))
        v = m_dwObjType;
    else if (!std::strcmp(name, "LS"))
        v = m_byLineStyle;
    else if (!std::strcmp(name, "LW"))
        v = m_byLineWidth;
    else if (!std::strcmp(name, "LC"))
        v = m_dwLineColor;
    else if (!std::strcmp(name, "BC"))
        v = m_dwBrushColor;
    else if (!std::strcmp(name, "BS"))
        v = m_byBrushStyle;
    else if (!std::strcmp(name, "FM"))
        v = m_byFillMode;
    else if (!std::strcmp(name, "TC"))
        v = m_dwTextColor;
    writeInt(e, name, v);
}

// Stops at the first failure with the earlier attributes already stored, so a false result means a
// half-filled object.
bool CWBObject::LoadAttr(TiXmlElement* e, char const* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (!ReadAttribute(e, names[i])) return false;
    return true;
}

void CWBObject::SaveAttr(TiXmlElement* e, char const* const* names, int count) {
    for (int i = 0; i < count; ++i) WriteAttribute(e, names[i]);
}

// Replaces the points in document order. The Id has to be readable, but its value does not affect
// the order. A bad point ends the reading and keeps those before it, so the caller has to check
// the count afterwards.
void CWBObject::LoadPoints(TiXmlElement* e, int32_t limit) {
    m_nPtCount = 0;
    int32_t taken = 0;
    for (TiXmlElement* pt = e->FirstChildElement("Pt"); pt && taken < limit;
         pt = pt->NextSiblingElement("Pt"), ++taken) {
        int32_t id = 0, x = 0, y = 0;
        if (!readInt(pt, "Id", id) || !readInt(pt, "X", x)) return;
        if (!CheckPtSize(m_nPtCount + 1, 20)) {
            // Past the bound: the element is refused as a whole.
            FrameLogPrint(1, "whiteboard: an Obj with more than %d points is dropped\n", kMaxObjPoints);
            m_nPtCount = 0;
            return;
        }
        m_pPoints[m_nPtCount].x = x;
        if (!readInt(pt, "Y", y)) return;
        m_pPoints[m_nPtCount].y = y;
        // Counted only once Y is read too, so a point with just an X stays outside the valid
        // range.
        ++m_nPtCount;
    }
}

// Writes two chosen points, numbered 1 and 2 whatever their indexes: 0 and 4 come out as Ids 1 and
// 2. Both indexes have to be below the point count, which is not checked.
void CWBObject::SavePoints(TiXmlElement* e, int first, int second) {
    int indexes[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        TiXmlElement pt("Pt");
        writeInt(&pt, "Id", i + 1);
        writeInt(&pt, "X", m_pPoints[indexes[i]].x);
        writeInt(&pt, "Y", m_pPoints[indexes[i]].y);
        // InsertEndChild stores a copy, so the local element may end with the loop pass.
        e->InsertEndChild(pt);
    }
}

void CWBObject::SaveAllPoints(TiXmlElement* e) {
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        auto* pt = new TiXmlElement("Pt");
        writeInt(pt, "Id", i + 1);
        writeInt(pt, "X", m_pPoints[i].x);
        writeInt(pt, "Y", m_pPoints[i].y);
        // LinkEndChild takes ownership of the element, which is why it is made with new and not
        // deleted here.
        e->LinkEndChild(pt);
    }
}

tagPOINT CWBObject::ScaledPoint(int i, int num, int den) const {
    return tagPOINT{ScaleCoord(m_pPoints[i].x, num, den), ScaleCoord(m_pPoints[i].y, num, den)};
}

bool CWBObject::Load(std::string const& text) {
    TiXmlDocument doc;
    TiXmlElement* root = WBParseRoot(text, "Obj", doc);
    // The root belongs to doc, so the element has to be read before doc goes out of scope.
    return root && Load(root);
}

bool CWBObject::Save(std::string& text) {
    TiXmlElement e("Obj");
    // On failure the caller's text is left as it was.
    if (!Save(&e)) return false;
    text = WBPrintCompact(e);
    return true;
}

bool CWBObject::Draw(WBContext* context) {
    return Draw(context, 1, 1);
}

void CWBObject::DrawControlPoint(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_nPtCount == 0) return;
    int32_t s = ScaleCoord(10, num, den);
    context->setFillColor({1, 0, 0, 1});
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        tagPOINT p = ScaledPoint(i, num, den);
        // Centres the handle on its point. The half is a whole-number division: at scale 1/2 the
        // side is 5 and the shift 2.
        context->fillRect(Rect{static_cast<double>(p.x) - s / 2, static_cast<double>(p.y) - s / 2,
                               static_cast<double>(s), static_cast<double>(s)});
    }
}

int32_t CWBObject::RButtonUp(tagPOINT const&) {
    return -1;
}
int32_t CWBObject::RButtonDown(tagPOINT const&) {
    return -1;
}
int32_t CWBObject::LButtonUp(tagPOINT const&) {
    return -1;
}
int32_t CWBObject::MouseMove(tagPOINT const&) {
    return -1;
}
int32_t CWBObject::LButtonDown(tagPOINT const&) {
    return -1;
}

// The first match in index order wins where handles overlap. The box reaches 5 units each way,
// matching the 10-unit handle that DrawControlPoint paints at full scale.
int32_t CWBObject::PtInControlPoint(tagPOINT const& point) {
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        tagPOINT const& p = m_pPoints[i];
        tagRECT box{add(p.x, -5), add(p.y, -5), add(p.x, 5), add(p.y, 5)};
        if (PtInRect(box, point)) return i;
    }
    return -1;
}

bool CWBObject::RectInObj(tagRECT const& rect) {
    tagRECT r, out;
    if (!GetObjectRect(r)) return false;
    return IntersectRect(out, r, rect);
}

bool CWBObject::PtInObj(tagPOINT const& point) {
    tagRECT r;
    if (!GetObjectRect(r)) return false;
    return PtInRect(r, point);
}

void CWBObject::OffsetControlPoint(int, tagSIZE const&) {}

void CWBObject::OffsetObj(tagSIZE const& delta) {
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        m_pPoints[i].x = add(m_pPoints[i].x, delta.cx);
        m_pPoints[i].y = add(m_pPoints[i].y, delta.cy);
    }
}

uint32_t CWBObject::GetPtDragDir(int, int) {
    return WBDRAG_NONE;
}

void CWBObject::SetRect(tagRECT const&) {}

// Covers both the last reported place and the present one, so that a moved object is also erased
// where it was. A move from 0..50 to 100..150 gives -10..160 on that axis. Each call replaces the
// remembered place, so a second call no longer includes the old one.
void CWBObject::GetUpdateRect(tagRECT& rect) {
    tagRECT r{0, 0, 0, 0};
    GetObjectRect(r);
    NormalizeRect(r);
    tagRECT result = r;
    // An empty remembered rectangle means nothing was reported yet; it is left out of the union.
    if (!(m_rcLastUpdate.left == m_rcLastUpdate.right && m_rcLastUpdate.top == m_rcLastUpdate.bottom))
        UnionRect(result, r, m_rcLastUpdate);
    InflateRect(result, 10, 10);
    // Remembered without the margin, which would otherwise grow with each call.
    m_rcLastUpdate = r;
    rect = result;
}

bool CWBObject::GetObjectRect(tagRECT&) {
    return false;
}

void CWBObject::SetText(char const* text) {
    // Null is stored as an empty text, since a std::string cannot be assigned from a null pointer.
    m_strText = text ? text : "";
}
char const* CWBObject::GetText() {
    // The pointer refers to the object's own text and may become invalid at the next SetText.
    return m_strText.c_str();
}
void CWBObject::SetFont(tagLOGFONTA const& font) {
    m_LogFont = font;
}
void CWBObject::GetFont(tagLOGFONTA& font) {
    font = m_LogFont;
}
void CWBObject::SetTextColor(uint32_t const& colour) {
    m_dwTextColor = colour;
}
uint32_t CWBObject::GetTextColor() {
    return m_dwTextColor;
}
void CWBObject::SetLineColor(uint32_t const& colour) {
    m_dwLineColor = colour;
}
uint32_t CWBObject::GetLineColor() {
    return m_dwLineColor;
}
void CWBObject::SetBrushColor(uint32_t const& colour) {
    m_dwBrushColor = colour;
}
uint32_t CWBObject::GetBrushColor() {
    return m_dwBrushColor;
}
void CWBObject::SetLineWidth(uint8_t width) {
    m_byLineWidth = width;
}
uint8_t CWBObject::GetLineWidth() {
    return m_byLineWidth;
}
void CWBObject::SetLineStyle(uint8_t style) {
    m_byLineStyle = style;
}
uint8_t CWBObject::GetLineStyle() {
    return m_byLineStyle;
}
void CWBObject::SetFillMode(uint8_t mode) {
    m_byFillMode = mode;
}
uint8_t CWBObject::GetFillMode() {
    return m_byFillMode;
}
void CWBObject::SetBrushStyle(uint8_t style) {
    m_byBrushStyle = style;
}
uint8_t CWBObject::GetBrushStyle() {
    return m_byBrushStyle;
}
void CWBObject::SetObjectID(uint32_t id) {
    m_dwObjID = id;
}
uint32_t CWBObject::GetObjectID() {
    return m_dwObjID;
}
uint32_t CWBObject::GetObjType() {
    return m_dwObjType;
}

// Changes the stored points in place, so repeated calls add up. One helper, chosen by onX, is
// applied to all points.
void CWBObject::TurnPointOnPageSize(tagSIZE size, bool onX) {
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        if (onX)
            TurnPointOnPageSizeOnX(size, m_pPoints[i]);
        else
            TurnPointOnPageSizeOnY(size, m_pPoints[i]);
    }
}
