// What the whiteboard's model, tools and controllers share: value types in
// the Windows layouts, the enumerations that are stored and sent, the tool
// settings of a board, the background colour table, the rectangle, rotation
// and hit-test helpers, the style maps, the object factory and the file-type
// tests. Main thread only (the tables are constant).
//
// Coordinates are page units in the model's orientation, in which y grows
// upwards (the drawing context of a board is bottom-up); the shared document
// carries them mirrored top to bottom. Arithmetic on coordinates is done in
// 64 bits and saturates at the i32 limits, so that values from the network
// never overflow.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WWinTypes.h"
#include "platform/graphics/Context.h"

class CWBObject;

// The drawing context every Draw of the model takes.
using WBContext = platform::graphics::Context;

// Scroll position of a board ("ptX", "ptY" in the shared document).
struct WB_CONTROL_SCROLL {
    int32_t x;
    int32_t y;
};

// Rotation of a board's view in degrees; the helpers act on 0, ±90, ±180 and
// ±270 and leave points unchanged for any other value.
using emAngle = int32_t;

// Object types (attribute "Type" of "Obj").
enum WB_OBJTYPE : uint32_t {
    WBOBJ_LINE = 1,
    WBOBJ_ARROW = 2,
    WBOBJ_PENCIL = 3,
    WBOBJ_MASKPENCIL = 4,  // the translucent highlighter
    WBOBJ_RECT = 5,
    WBOBJ_ROUNDRECT = 6,
    WBOBJ_ELLIPSE = 7,
    WBOBJ_TEXT = 8,
    WBOBJ_HAND = 9,
    WBOBJ_PIC = 10,
};

// Tool ids; 3, 4 and 15 to 18 make no tool, 0 means no tool.
enum WB_DRAW_TOOLS : uint32_t {
    WBTOOL_NONE = 0,
    WBTOOL_SELECT = 1,
    WBTOOL_DELETE = 2,
    WBTOOL_LINE = 5,
    WBTOOL_ARROW = 6,
    WBTOOL_PENCIL = 7,
    WBTOOL_MASKPENCIL = 8,
    WBTOOL_RECT = 9,
    WBTOOL_ROUNDRECT = 10,
    WBTOOL_ELLIPSE = 11,
    WBTOOL_TEXT = 12,
    WBTOOL_HAND = 13,
    WBTOOL_PICFILE = 14,
    WBTOOL_HANDDRAG = 19,
};

// 0 to 4 are valid; any other style makes line-type objects invisible.
using WB_LINESTYLE = uint32_t;

enum WB_FILLMODE : uint32_t {
    WBFILL_OUTLINE = 0,
    WBFILL_OUTLINE_AND_FILL = 1,
    WBFILL_FILL = 2,
};

// 0 to 6, kept and sent; this system always fills solidly.
using WB_BRUSHSTYLE = uint32_t;

// The kind of resize a handle performs.
enum WB_DRAGDIR : uint32_t {
    WBDRAG_NONE = 0,
    WBDRAG_EDGE_A = 2,  // the vertical handles of an upright rectangle
    WBDRAG_EDGE_B = 3,  // the horizontal ones
    WBDRAG_CORNER_A = 4,
    WBDRAG_CORNER_B = 5,
};

// Document types ("Type" of "Doc").
constexpr int32_t WBDOC_WHITEBOARD = 1;  // also picture documents
constexpr int32_t WBDOC_WEB = 2;

// The tool settings of one board, read by every tool of that board.
struct WBSETTING {
    uint32_t dwCurTool;
    uint32_t dwLineStyle;
    uint32_t dwLineWidth;
    uint32_t dwLineColor;
    tagLOGFONTA logFont;
    uint32_t dwTextColor;
    uint32_t dwFillMode;
    uint32_t dwBrushStyle;
    uint32_t dwBrushColor;
    int32_t nCurPage;
    int32_t nCurZoom;  // percent; -1 fit the width, -2 fit the page
    int32_t nScaleDen;
    int32_t nScaleNum;
    WB_CONTROL_SCROLL scroll;
    wchar_t szFileFolder[256];
    int32_t nAngle;
};

// The initial settings of a board.
WBSETTING DefaultWBSetting();

// Bounds on what one "Obj", "Page" or "Doc" may bring.
constexpr int kMaxObjPoints = 65536;
constexpr int kMaxPageObjects = 100000;
constexpr int kMaxDocPages = 10000;
// Page sides outside 1 to this are refused.
constexpr int32_t kMaxPageSide = 1000000;

// The view background colours (index 0 to 5 travels, not the colour).
extern uint32_t const g_BKColors[6];
// The open-file filter text.
extern char const g_szFilterWB[];

bool GetBkColorByIndex(int index, uint32_t& colour);
bool GetIndexByBkColor(uint32_t colour, int& index);

// 0x00BBGGRR: red in the low byte.
platform::graphics::Color ColorFromRef(uint32_t colour, double alpha = 1.0);

// Saturating arithmetic on coordinates.
int32_t ClampToInt32(int64_t v);
// c·num/den, truncating; c when den is 0.
int32_t ScaleCoord(int32_t c, int64_t num, int64_t den);

// Rectangle helpers (the Windows ones); each answers true unless stated.
bool SetRect(tagRECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool OffsetRect(tagRECT& rect, int32_t dx, int32_t dy);
// Grows by half of each amount on each side (halves truncated toward zero).
bool InflateRect(tagRECT& rect, int32_t dx, int32_t dy);
// No test for empty rectangles.
bool UnionRect(tagRECT& out, tagRECT const& a, tagRECT const& b);
// False, out untouched, when the two only touch or are apart.
bool IntersectRect(tagRECT& out, tagRECT const& a, tagRECT const& b);
// left <= x < right and top <= y < bottom.
bool PtInRect(tagRECT const& rect, tagPOINT const& point);
bool NormalizeRect(tagRECT& rect);
bool IsRectEmptyArea(tagRECT const& rect);

// Style maps.
uint32_t WBLineStyleToSysLineStyle(uint32_t style);
uint32_t WBLineStyleToGdiPlusLineStyle(uint32_t style);
uint32_t WBBrushStyleToSysBrushStyle(uint32_t style);
uint32_t WBBrushStyleToGdiBrushStyle(uint32_t style);

// Rotation between the unrotated page (Z) and the rotated view orientation
// (A); size is the unrotated page size.
void RotatePointZ2A(int32_t angle, tagSIZE const& size, tagPOINT& point);
void RotatePointA2Z(int32_t angle, tagSIZE const& size, tagPOINT& point);
void RotateRangleZ2A(int32_t angle, tagSIZE const& size, tagRECT& rect);
void RotateRangleA2Z(int32_t angle, tagSIZE const& size, tagRECT& rect);
// y = cy - y
void TurnPointOnPageSizeOnX(tagSIZE const& size, tagPOINT& point);
// x = cx - x
void TurnPointOnPageSizeOnY(tagSIZE const& size, tagPOINT& point);
// The origin offset of a rotated view of the given size.
void OffsetSrcPoint(tagPOINT& point, int32_t angle, tagSIZE const& size);
// Whether the segment p1-p2 drawn with the given width touches the rectangle.
bool RectInLine(tagRECT const& rect, tagPOINT const& p1, tagPOINT const& p2, int32_t width);

// A new object of the type's class with its id set; null for types outside
// 1 to 10. The caller owns it.
CWBObject* CreateWBObject(uint32_t id, uint32_t type);

// Object ids: (tick << 16) + a process-wide counter, mixed with a seed so
// that two clients drawing in the same millisecond get different ids. The
// seed starts random; a board set may fix it from the local user's id. Never
// 0.
uint32_t NewWBObjectID();
void SetWBObjectIDSeed(uint32_t seed);
// The id of one (tick, counter) under a seed (may be 0; NewWBObjectID skips
// that).
uint32_t WBObjectIDFor(uint32_t tick, uint32_t counter, uint32_t seed);

// Extensions (without dot, case-sensitive) a board opens itself.
bool WBSupportedFile(char const* extension);
// WBDOC_WEB for web pages, WBDOC_WHITEBOARD otherwise (also for null).
int32_t GetDocTypeByExName(char const* extension);

// UTF-8 and wide text (UTF-32); invalid input gives "".
std::string WideToUtf8(std::wstring const& text);
std::wstring Utf8ToWide(std::string const& text);
