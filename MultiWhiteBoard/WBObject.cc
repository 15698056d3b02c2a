#include "MultiWhiteBoard/WBObject.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "MultiWhiteBoard/WBInterfaces.h"
#include "MultiWhiteBoard/WBXml.h"
#include "MultiWhiteBoard/adaptors/DrawTextAdaptor.h"
#include "MultiWhiteBoard/adaptors/WBImageAdaptor.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "platform/graphics/Image.h"

namespace {

using platform::graphics::Rect;

bool readInt(TiXmlElement* e, char const* name, int32_t& out) {
    return WBReadIntAttr(e, name, out);
}

void writeInt(TiXmlElement* e, char const* name, int64_t value) {
    WBWriteIntAttr(e, name, value);
}

int32_t add(int32_t a, int32_t b) {
    return ClampToInt32(int64_t(a) + b);
}

int32_t half(int32_t lo, int32_t hi) {
    return ClampToInt32(int64_t(lo) + (int64_t(hi) - lo) / 2);
}

Rect rectOf(tagRECT const& r) {
    return Rect{static_cast<double>(r.left), static_cast<double>(r.top),
                static_cast<double>(r.right) - r.left, static_cast<double>(r.bottom) - r.top};
}

tagRECT scaled(tagRECT r, int num, int den) {
    return tagRECT{ScaleCoord(r.left, num, den), ScaleCoord(r.top, num, den), ScaleCoord(r.right, num, den),
                   ScaleCoord(r.bottom, num, den)};
}

double drawnWidth(uint8_t lineWidth, int num, int den) {
    return std::max<int64_t>(1, ScaleCoord(lineWidth, num, den));
}

// TinyXML reads text with its whitespace condensed (leading and trailing
// spaces dropped, runs of spaces made one), a setting the whole process
// shares, and writes a "&#x" of the text as it stands (so it would read back
// as a character reference). Other whitespace and control characters are
// written as character references and survive; the spaces that would be
// lost, and the "&" of a "&#x", are written as CDATA sections of their own,
// so every XML reader sees the same characters. A text node of whitespace
// alone, references included, is dropped by TinyXML as it reads; such a
// piece goes into CDATA as well (where a "\r" reaches other XML readers as
// "\n", but is kept).
void appendText(TiXmlElement& e, std::string const& t) {
    using Parts = std::vector<std::pair<std::string, bool>>;  // text, CDATA
    auto add = [](Parts& parts, std::string const& piece, bool cdata) {
        if (!parts.empty() && parts.back().second == cdata)
            parts.back().first += piece;
        else
            parts.emplace_back(piece, cdata);
    };
    Parts parts;
    auto reference = [&](size_t at) { return t.compare(at, 3, "&#x") == 0; };
    for (size_t i = 0; i < t.size();) {
        if (reference(i)) {
            add(parts, "&", true);
            ++i;
        } else if (t[i] != ' ') {
            add(parts, std::string(1, t[i]), false);
            ++i;
        } else {
            size_t j = t.find_first_not_of(' ', i);
            if (j == std::string::npos) j = t.size();
            bool kept = i != 0 && j != t.size() && j - i == 1 && !reference(j);
            add(parts, t.substr(i, j - i), !kept);
            i = j;
        }
    }
    auto blank = [](std::string const& piece) {
        return std::all_of(piece.begin(), piece.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    };
    Parts merged;
    for (auto const& [piece, cdata] : parts) add(merged, piece, cdata || blank(piece));
    for (auto const& [piece, cdata] : merged) {
        TiXmlText node(piece.c_str());
        node.SetCDATA(cdata);
        e.InsertEndChild(node);
    }
}

// All the text of an element's text and CDATA children; false when that is
// nothing (an empty CDATA section is no content either: such a text would
// save without any, and not load again).
bool readText(TiXmlElement* e, std::string& out) {
    out.clear();
    for (TiXmlNode* n = e->FirstChild(); n; n = n->NextSibling()) {
        if (TiXmlText* t = n->ToText()) out += t->Value();
    }
    return !out.empty();
}

char const* const kLineAttrs[] = {"ID", "Type", "LS", "LW", "LC"};
char const* const kShapeAttrs[] = {"ID", "Type", "LS", "LW", "LC", "BC", "BS", "FM"};
char const* const kTextAttrs[] = {"ID", "Type", "TC"};
char const* const kIdAttrs[] = {"ID", "Type"};

}  // namespace

// ---------------------------------------------------------------------------
// CWBObject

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
    m_nPtCount = 0;
    if (CheckPtSize(other.m_nPtCount, 0)) {
        std::copy(other.m_pPoints.get(), other.m_pPoints.get() + other.m_nPtCount, m_pPoints.get());
        m_nPtCount = other.m_nPtCount;
    }
    m_bCreating = other.m_bCreating;
    return *this;
}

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

bool CWBObject::ReadAttribute(TiXmlElement* e, char const* name) {
    int32_t v = 0;
    if (!readInt(e, name, v)) return false;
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

bool CWBObject::LoadAttr(TiXmlElement* e, char const* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (!ReadAttribute(e, names[i])) return false;
    return true;
}

void CWBObject::SaveAttr(TiXmlElement* e, char const* const* names, int count) {
    for (int i = 0; i < count; ++i) WriteAttribute(e, names[i]);
}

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
        ++m_nPtCount;
    }
}

void CWBObject::SavePoints(TiXmlElement* e, int first, int second) {
    int indexes[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        TiXmlElement pt("Pt");
        writeInt(&pt, "Id", i + 1);
        writeInt(&pt, "X", m_pPoints[indexes[i]].x);
        writeInt(&pt, "Y", m_pPoints[indexes[i]].y);
        e->InsertEndChild(pt);
    }
}

void CWBObject::SaveAllPoints(TiXmlElement* e) {
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        auto* pt = new TiXmlElement("Pt");
        writeInt(pt, "Id", i + 1);
        writeInt(pt, "X", m_pPoints[i].x);
        writeInt(pt, "Y", m_pPoints[i].y);
        e->LinkEndChild(pt);
    }
}

tagPOINT CWBObject::ScaledPoint(int i, int num, int den) const {
    return tagPOINT{ScaleCoord(m_pPoints[i].x, num, den), ScaleCoord(m_pPoints[i].y, num, den)};
}

bool CWBObject::Load(std::string const& text) {
    TiXmlDocument doc;
    TiXmlElement* root = WBParseRoot(text, "Obj", doc);
    return root && Load(root);
}

bool CWBObject::Save(std::string& text) {
    TiXmlElement e("Obj");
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

void CWBObject::GetUpdateRect(tagRECT& rect) {
    tagRECT r{0, 0, 0, 0};
    GetObjectRect(r);
    NormalizeRect(r);
    tagRECT result = r;
    if (!(m_rcLastUpdate.left == m_rcLastUpdate.right && m_rcLastUpdate.top == m_rcLastUpdate.bottom))
        UnionRect(result, r, m_rcLastUpdate);
    InflateRect(result, 10, 10);
    m_rcLastUpdate = r;
    rect = result;
}

bool CWBObject::GetObjectRect(tagRECT&) {
    return false;
}

void CWBObject::SetText(char const* text) {
    m_strText = text ? text : "";
}
char const* CWBObject::GetText() {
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

void CWBObject::TurnPointOnPageSize(tagSIZE size, bool onX) {
    for (int32_t i = 0; i < m_nPtCount; ++i) {
        if (onX)
            TurnPointOnPageSizeOnX(size, m_pPoints[i]);
        else
            TurnPointOnPageSizeOnY(size, m_pPoints[i]);
    }
}

// ---------------------------------------------------------------------------
// Two-point kinds

bool CTwoPtObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kLineAttrs, 5)) return false;
    LoadPoints(element, 2);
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
    double dx = x1 - x0, dy = y1 - y0;
    // A zero-length arrow points nowhere: its line is a dot and it has no
    // head (the slope would be 0/0).
    if (dx == 0 && dy == 0) return true;
    double a = dx != 0 ? std::atan(dy / dx) : (dy > 0 ? M_PI / 2 : -M_PI / 2);
    double length = static_cast<double>(m_byLineWidth) * num * 10.0 / den;
    double const theta = 0.22439947142857145;
    tagPOINT tip = ScaledPoint(1, num, den);
    auto t = [](double v) { return static_cast<int64_t>(std::trunc(v)); };
    int64_t c1x, c1y, c2x, c2y;
    if (x1 >= x0) {
        c1x = tip.x - t(length * std::cos(a - theta));
        c1y = tip.y - t(length * std::sin(a - theta));
        c2x = tip.x - t(length * std::cos(a + theta));
        c2y = tip.y - t(length * std::sin(a + theta));
    } else {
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

// ---------------------------------------------------------------------------
// Multi-point kinds

bool CMultiPtObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kLineAttrs, 5)) return false;
    LoadPoints(element, kMaxObjPoints + 1);
    return m_nPtCount >= 2;
}

bool CMultiPtObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount < 2) return false;
    SaveAttr(element, kLineAttrs, 5);
    SaveAllPoints(element);
    return true;
}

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

// ---------------------------------------------------------------------------
// Eight-point kinds

tagRECT CEightPtObject::CornerRect() const {
    tagRECT r{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[4].x, m_pPoints[4].y};
    NormalizeRect(r);
    return r;
}

void CEightPtObject::BuildFromCorners() {
    int32_t l = m_pPoints[0].x, t = m_pPoints[0].y, r = m_pPoints[4].x, b = m_pPoints[4].y;
    int32_t mx = half(l, r), my = half(t, b);
    tagPOINT layout[8] = {{l, t}, {mx, t}, {r, t}, {r, my}, {r, b}, {mx, b}, {l, b}, {l, my}};
    std::copy(layout, layout + 8, m_pPoints.get());
}

bool CEightPtObject::LoadCorners(TiXmlElement* element) {
    LoadPoints(element, 2);
    if (m_nPtCount != 2) return false;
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
    SavePoints(element, 0, 4);
    return true;
}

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
        if (rx == 0 || ry == 0) {
            c->addRect(box);
            return;
        }
        platform::graphics::StateSaver saved(*c);
        c->translate(box.x, box.y);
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

// ---------------------------------------------------------------------------
// Text

bool CTextObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kTextAttrs, 3)) return false;
    TiXmlElement* text = element->FirstChildElement("Text");
    std::string content;
    if (!text || !readText(text, content)) return false;
    m_strText = WBValidUtf8(content);
    if (TiXmlElement* font = element->FirstChildElement("Font")) {
        if (char const* name = font->Attribute("Name"))
            ZARIVUVE::CopyToField(m_LogFont.lfFaceName, sizeof m_LogFont.lfFaceName, WBValidUtf8(name));
        int32_t v = 0;
        if (readInt(font, "Width", v)) m_LogFont.lfWidth = v;
        if (readInt(font, "Height", v)) m_LogFont.lfHeight = v;
        if (readInt(font, "Weight", v)) m_LogFont.lfWeight = v;
        if (readInt(font, "Underline", v)) m_LogFont.lfUnderline = static_cast<uint8_t>(v);
        if (readInt(font, "StrikeOut", v)) m_LogFont.lfStrikeOut = static_cast<uint8_t>(v);
        if (readInt(font, "CharSet", v)) m_LogFont.lfCharSet = static_cast<uint8_t>(v);
        m_LogFont.lfItalic = 0;
        m_LogFont.lfEscapement = 0;
        m_LogFont.lfOrientation = 0;
        m_LogFont.lfOutPrecision = 0;
        m_LogFont.lfClipPrecision = 0;
        m_LogFont.lfQuality = 0;
        m_LogFont.lfPitchAndFamily = 0x30;
    }
    return LoadCorners(element);
}

bool CTextObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount != 8) return false;
    SaveAttr(element, kTextAttrs, 3);
    TiXmlElement font("Font");
    font.SetAttribute("Name", ZARIVUVE::FieldText(m_LogFont.lfFaceName, sizeof m_LogFont.lfFaceName).c_str());
    writeInt(&font, "Width", m_LogFont.lfWidth);
    writeInt(&font, "Height", m_LogFont.lfHeight);
    writeInt(&font, "Weight", m_LogFont.lfWeight);
    writeInt(&font, "Underline", m_LogFont.lfUnderline);
    writeInt(&font, "StrikeOut", m_LogFont.lfStrikeOut);
    writeInt(&font, "CharSet", m_LogFont.lfCharSet);
    element->InsertEndChild(font);
    TiXmlElement text("Text");
    appendText(text, m_strText);
    element->InsertEndChild(text);
    SavePoints(element, 0, 4);
    return true;
}

bool CTextObject::Draw(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_nPtCount != 8) return false;
    tagRECT r = scaled(CornerRect(), num, den);
    int64_t size = -(int64_t(num) * m_LogFont.lfHeight) / den;
    platform::graphics::Color c = ColorFromRef(m_dwTextColor);
    DrawTextAdaptor::drawText(context, r.left, r.top, r.right, r.bottom, m_strText.c_str(),
                              static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                              static_cast<long>(std::clamp<int64_t>(size, 0, INT32_MAX)));
    return true;
}

int32_t CTextObject::LButtonDown(tagPOINT const&) {
    ++m_nClick;
    return m_nClick >= 2 ? 1 : 0;
}
int32_t CTextObject::MouseMove(tagPOINT const&) {
    return 0;
}
int32_t CTextObject::LButtonUp(tagPOINT const&) {
    return 0;
}
int32_t CTextObject::RButtonDown(tagPOINT const&) {
    return 0;
}
int32_t CTextObject::RButtonUp(tagPOINT const&) {
    return 1;
}

// ---------------------------------------------------------------------------
// Hand mark

bool CHandObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kIdAttrs, 2)) return false;
    int32_t x = 0, y = 0;
    if (!readInt(element, "X", x) || !readInt(element, "Y", y)) return false;
    SetRect(tagRECT{x, y, add(x, 32), add(y, 32)});
    return true;
}

bool CHandObject::Save(TiXmlElement* element) {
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

// ---------------------------------------------------------------------------
// Picture

CPicObject::CPicObject(IWMultiFileManager* fileManager, bool ownsFile)
    : m_pFileManager(fileManager), m_bOwnsFile(ownsFile) {}

CPicObject::~CPicObject() {
    if (m_pFileManager && m_bOwnsFile) m_pFileManager->RemoveFile(m_guidFile);
    FreePicture();
}

bool CPicObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kIdAttrs, 2)) return false;
    TiXmlElement* stream = element->FirstChildElement("Stream");
    if (!stream) return false;
    char const* guidText = stream->Attribute("Guid");
    char const* name = stream->Attribute("Name");
    int32_t pos = 0, len = 0;
    if (!guidText || !name || !readInt(stream, "Pos", pos) || !readInt(stream, "Len", len)) return false;
    GUID guid{};
    if (ZARIVUVE::GUIDFromString(guidText, &guid) != S_OK) return false;
    m_guidFile = guid;
    m_strFileName = WBValidUtf8(name);
    m_dwPos = static_cast<uint32_t>(pos);
    m_dwLen = static_cast<uint32_t>(len);
    return LoadCorners(element);
}

bool CPicObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount != 8) return false;
    char guidText[ZARIVUVE::kGuidTextLength + 1];
    if (ZARIVUVE::StringFromGUID2(m_guidFile, guidText, sizeof guidText) == 0) return false;
    SaveAttr(element, kIdAttrs, 2);
    TiXmlElement stream("Stream");
    stream.SetAttribute("Guid", guidText);
    stream.SetAttribute("Name", m_strFileName.c_str());
    writeInt(&stream, "Pos", m_dwPos);
    writeInt(&stream, "Len", m_dwLen);
    element->InsertEndChild(stream);
    SavePoints(element, 0, 4);
    return true;
}

bool CPicObject::Draw(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_nPtCount != 8) return false;
    tagRECT r = CornerRect();
    int64_t width = (int64_t(r.right) - r.left) * num / den;
    int64_t height = (int64_t(r.bottom) - r.top) * num / den;
    double ox = ScaleCoord(r.left, num, den), oy = ScaleCoord(r.top, num, den);
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_pImage && !LoadPicture(m_pFileManager, m_guidFile, m_strFileName.c_str(), m_dwPos, m_dwLen))
        return false;
    int side = static_cast<int>(std::clamp<int64_t>(width, 0, INT32_MAX));
    int tall = static_cast<int>(std::clamp<int64_t>(height, 0, INT32_MAX));
    platform::graphics::Image image = m_pImage->getCGImageRef(side, tall);
    platform::graphics::StateSaver saved(*context);
    context->setAlpha(1);
    context->drawImage(Rect{ox, oy, static_cast<double>(width), static_cast<double>(height)}, image);
    return true;
}

int32_t CPicObject::LButtonDown(tagPOINT const& point) {
    if (m_nPtCount == 0 && !m_bCreating) {
        m_nPicWidth = 0;
        SetRect(tagRECT{point.x, point.y, point.x, add(point.y, m_nPicHeight)});
    }
    return 1;
}
int32_t CPicObject::MouseMove(tagPOINT const&) {
    return 1;
}
int32_t CPicObject::LButtonUp(tagPOINT const&) {
    return 1;
}

bool CPicObject::Load(GUID const& guid, wchar_t const* name, uint32_t length, uint16_t width,
                      uint16_t height) {
    m_dwObjID = NewWBObjectID();
    m_dwObjType = WBOBJ_PIC;
    m_guidFile = guid;
    m_strFileName = name ? WideToUtf8(name) : std::string();
    m_dwPos = 0;
    m_dwLen = length;
    SetRect(tagRECT{0, 0, width, height});
    return true;
}

void CPicObject::Create(GUID const& guid, char const* name, uint32_t pos, uint32_t len) {
    m_guidFile = guid;
    m_strFileName = name ? name : "";
    m_dwPos = pos;
    m_dwLen = len;
}

bool CPicObject::LoadPicture(IWMultiFileManager* fileManager, GUID const& guid, char const* name,
                             uint32_t pos, uint32_t len) {
    if (!fileManager) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_pImage.reset();
    std::string path = fileManager->LoadStream(guid, name, pos, len);
    if (path.empty()) return false;
    auto image = std::make_unique<WBImageAdaptor>();
    if (!image->initWithContentsOfFile(path.c_str())) return false;
    m_pImage = std::move(image);
    return true;
}

void CPicObject::FreePicture() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_pImage.reset();
}

bool CPicObject::HasPicture() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_pImage != nullptr;
}

void CPicObject::DisplayMessage(WBContext*, int, int) {}

bool CPicObject::GetPictureSize(char const* path, tagSIZE& size) {
    size = tagSIZE{0, 0};
    if (!path) return false;
    platform::graphics::ImageInfo info = platform::graphics::probeImage(path);
    if (!info.valid) return false;
    size = tagSIZE{info.width, info.height};
    return true;
}

bool CPicObject::GetPictureSize(IWMultiFileManager*, GUID const&, char const*, uint32_t, uint32_t, tagSIZE&) {
    return true;
}

// ---------------------------------------------------------------------------

CWBObject* CreateWBObject(uint32_t id, uint32_t type) {
    CWBObject* o = nullptr;
    switch (type) {
        case WBOBJ_LINE:
            o = new CLineObject;
            break;
        case WBOBJ_ARROW:
            o = new CArrowObject;
            break;
        case WBOBJ_PENCIL:
            o = new CPencilObject;
            break;
        case WBOBJ_MASKPENCIL:
            o = new CMaskPencilObject;
            break;
        case WBOBJ_RECT:
            o = new CRectObject;
            break;
        case WBOBJ_ROUNDRECT:
            o = new CRoundRectObject;
            break;
        case WBOBJ_ELLIPSE:
            o = new CEllipseObject;
            break;
        case WBOBJ_TEXT:
            o = new CTextObject;
            break;
        case WBOBJ_HAND:
            o = new CHandObject;
            break;
        case WBOBJ_PIC:
            o = new CPicObject;
            break;
        default:
            return nullptr;
    }
    o->SetObjType(type);
    o->SetObjectID(id);
    return o;
}
