/*
 * Holds the arithmetic and lookups that the whiteboard's model and tools build on: default
 * settings, colours, rectangles, rotation, line hit tests, text conversion and object ids. Most
 * functions are stateless and work on values passed by reference. Coordinate results go through
 * ClampToInt32, so extreme input saturates at the 32-bit limits instead of wrapping. RectInLine
 * combines the rectangle helpers with a walk along the line. The only mutable state is the seed
 * and counter behind NewWBObjectID, which have no lock.
 */
#include "MultiWhiteBoard/WBDef.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WTime.h"

// Only the index of a colour is shared, so reordering entries would recolour other participants'
// boards. Red is in the low byte: 0x00EBFAE6 is red E6, green FA, blue EB.
uint32_t const g_BKColors[6] = {0x00FFFFFF, 0x00EBFAE6, 0x00EBFAFA, 0x00FAF3E1, 0x00FAEBFA, 0x00000000};

char const g_szFilterWB[] =
    "Supported Files|*.txt;*.doc;*.docx;*.ppt;*.pptx;*.xls;*.xlsx;*.wwb;*.bmp;*.emf;*.jpg;*.jpeg;*.gif;*.ico;"
    "*.wmf;*.cur;*.pdf;*.htm;*.html|All Files|*.*||";

// Fields not assigned here stay zero through the braces: no current tool, black line and text,
// outline fill, no rotation. Page -1 lies outside the valid numbers, which start at 1, so
// CWBDoc::GetPage answers null for it until a page is chosen.
WBSETTING DefaultWBSetting() {
    WBSETTING s{};
    s.dwLineWidth = 3;
    s.logFont.lfHeight = -24;
    s.logFont.lfWeight = 400;
    s.logFont.lfPitchAndFamily = 0x30;
    // The Song typeface's Chinese name in UTF-8.
    static unsigned char const song[] = {0xE5, 0xAE, 0x8B, 0xE4, 0xBD, 0x93, 0};
    // The size of 7 includes the closing zero byte, so the face name is terminated without relying
    // on the cleared structure.
    std::memcpy(s.logFont.lfFaceName, song, sizeof song);
    s.dwBrushColor = 0x0000FF00;
    s.nCurPage = -1;
    s.nCurZoom = 100;
    s.nScaleDen = 100;
    s.nScaleNum = 100;
    return s;
}

bool GetBkColorByIndex(int index, uint32_t& colour) {
    if (index < 0 || index > 5) return false;
    colour = g_BKColors[index];
    return true;
}

// The match is exact over all 32 bits, so a colour with anything in the top byte is not found. On
// false, index keeps its old value.
bool GetIndexByBkColor(uint32_t colour, int& index) {
    for (int i = 0; i < 6; ++i) {
        if (g_BKColors[i] == colour) {
            index = i;
            return true;
        }
    }
    return false;
}

platform::graphics::Color ColorFromRef(uint32_t colour, double alpha) {
    return platform::graphics::Color{(colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                                     ((colour >> 16) & 0xFF) / 255.0, alpha};
}

int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Multiplying before dividing keeps the precision: 101 at 150/100 gives 15150 / 100 = 151.
// Division truncates toward zero, so -101 gives -151.
int32_t ScaleCoord(int32_t c, int64_t num, int64_t den) {
    if (den == 0) return c;
    // |c·num| stays far below 2^63 for the i32 values the model scales.
    num = std::clamp<int64_t>(num, -(int64_t(1) << 31), int64_t(1) << 31);
    return ClampToInt32(static_cast<int64_t>(c) * num / den);
}

bool SetRect(tagRECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    rect = tagRECT{left, top, right, bottom};
    return true;
}

bool OffsetRect(tagRECT& rect, int32_t dx, int32_t dy) {
    rect.left = ClampToInt32(int64_t(rect.left) + dx);
    rect.right = ClampToInt32(int64_t(rect.right) + dx);
    rect.top = ClampToInt32(int64_t(rect.top) + dy);
    rect.bottom = ClampToInt32(int64_t(rect.bottom) + dy);
    return true;
}

// Each amount is the total for both sides, so callers that want n on each side pass 2n. With dx =
// 5 each side moves by 2 and the width grows by 4; with -5 it shrinks by 4.
bool InflateRect(tagRECT& rect, int32_t dx, int32_t dy) {
    int32_t hx = dx / 2, hy = dy / 2;
    rect.left = ClampToInt32(int64_t(rect.left) - hx);
    rect.right = ClampToInt32(int64_t(rect.right) + hx);
    rect.top = ClampToInt32(int64_t(rect.top) - hy);
    rect.bottom = ClampToInt32(int64_t(rect.bottom) + hy);
    return true;
}

// The result is built completely before it is assigned, so out may be the same object as a or b.
bool UnionRect(tagRECT& out, tagRECT const& a, tagRECT const& b) {
    out = tagRECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
    return true;
}

bool IntersectRect(tagRECT& out, tagRECT const& a, tagRECT const& b) {
    if (a.left >= b.right || a.right <= b.left || a.top >= b.bottom || a.bottom <= b.top) return false;
    out = tagRECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return true;
}

bool PtInRect(tagRECT const& rect, tagPOINT const& point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

bool NormalizeRect(tagRECT& rect) {
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    return true;
}

bool IsRectEmptyArea(tagRECT const& rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

// An unknown style maps to 0xFFFFFFFF here but to 0 in the next function, so the two are not
// interchangeable for bad input.
uint32_t WBLineStyleToSysLineStyle(uint32_t style) {
    return style <= 4 ? style : 0xFFFFFFFFu;
}

uint32_t WBLineStyleToGdiPlusLineStyle(uint32_t style) {
    return style <= 4 ? style : 0;
}

uint32_t WBBrushStyleToSysBrushStyle(uint32_t style) {
    static uint32_t const map[7] = {0, 3, 4, 5, 2, 0, 1};
    return style <= 6 ? map[style] : 0xFFFFFFFFu;
}

// Differs from the map above where nothing matches: style 0 and styles over 6 both give 4, not 0
// and 0xFFFFFFFF.
uint32_t WBBrushStyleToGdiBrushStyle(uint32_t style) {
    static uint32_t const map[7] = {4, 3, 4, 5, 2, 0, 1};
    return style >= 1 && style <= 6 ? map[style] : 4;
}

namespace {

int32_t sub(int32_t a, int32_t b) {
    return ClampToInt32(int64_t(a) - b);
}

}  // namespace

// On a page of 800 x 1024, angle 90 takes (10, 20) to (1024 - 20, 10) = (1004, 10). The new point
// is built in q because both coordinates are read after the first would have been replaced.
void RotatePointZ2A(int32_t angle, tagSIZE const& size, tagPOINT& p) {
    tagPOINT q = p;
    switch (angle) {
        case 90:
        case -270:
            q = tagPOINT{sub(size.cy, p.y), p.x};
            break;
        case 180:
        case -180:
            q = tagPOINT{sub(size.cx, p.x), sub(size.cy, p.y)};
            break;
        case 270:
        case -90:
            q = tagPOINT{p.y, sub(size.cx, p.x)};
            break;
        default:
            break;
    }
    p = q;
}

// Undoes RotatePointZ2A when given the same angle and the same unrotated size: at 90 on 800 x
// 1024, (1004, 10) returns to (10, 1024 - 1004) = (10, 20). Passing the rotated size would break
// the round trip. A change to a case here needs its counterpart there.
void RotatePointA2Z(int32_t angle, tagSIZE const& size, tagPOINT& p) {
    tagPOINT q = p;
    switch (angle) {
        case 90:
        case -270:
            q = tagPOINT{p.y, sub(size.cy, p.x)};
            break;
        case 180:
        case -180:
            q = tagPOINT{sub(size.cx, p.x), sub(size.cy, p.y)};
            break;
        case 270:
        case -90:
            q = tagPOINT{sub(size.cx, p.y), p.x};
            break;
        default:
            break;
    }
    p = q;
}

void RotateRangleZ2A(int32_t angle, tagSIZE const& size, tagRECT& r) {
    tagPOINT a{r.left, r.top}, b{r.right, r.bottom};
    RotatePointZ2A(angle, size, a);
    RotatePointZ2A(angle, size, b);
    r = tagRECT{a.x, a.y, b.x, b.y};
    // A turn can exchange the sides. At 90 with a height of 1024, the corners (0, 0) and (10, 20)
    // become (1024, 0) and (1004, 10), so left would exceed right without this.
    NormalizeRect(r);
}

void RotateRangleA2Z(int32_t angle, tagSIZE const& size, tagRECT& r) {
    tagPOINT a{r.left, r.top}, b{r.right, r.bottom};
    RotatePointA2Z(angle, size, a);
    RotatePointA2Z(angle, size, b);
    r = tagRECT{a.x, a.y, b.x, b.y};
    NormalizeRect(r);
}

void TurnPointOnPageSizeOnX(tagSIZE const& size, tagPOINT& p) {
    p.y = sub(size.cy, p.y);
}

void TurnPointOnPageSizeOnY(tagSIZE const& size, tagPOINT& p) {
    p.x = sub(size.cx, p.x);
}

// The incoming value of p is replaced, not added to, for the listed angles. Any other angle leaves
// p as the caller set it.
void OffsetSrcPoint(tagPOINT& p, int32_t angle, tagSIZE const& size) {
    switch (angle) {
        case 0:
            p = tagPOINT{0, 0};
            break;
        case 90:
        case -270:
            p = tagPOINT{size.cx, 0};
            break;
        case 180:
        case -180:
            p = tagPOINT{size.cx, size.cy};
            break;
        case 270:
        case -90:
            p = tagPOINT{0, size.cy};
            break;
        default:
            break;
    }
}

namespace {

// Whether the cell around (u, trunc(u·k + b)) meets R, for u = x (flat lines)
// or u = y (steep lines, with the axes exchanged).
bool cellMeets(int64_t u, double k, double b, int64_t h, int64_t uLo, int64_t uHi, int64_t vLo, int64_t vHi) {
    double vd = std::trunc(static_cast<double>(u) * k + b);
    // Written as a negated range so that NaN fails as well; converting NaN or a value outside 64
    // bits to an integer would be undefined.
    if (!(vd > -9e18 && vd < 9e18)) return false;
    int64_t v = static_cast<int64_t>(vd);
    // The cell (u-h-1, v-h-1, u+h+1, v+h+1) against R, as IntersectRect
    // decides it.
    return !(u - h - 1 >= uHi || u + h + 1 <= uLo || v - h - 1 >= vHi || v + h + 1 <= vLo);
}

// Walks u from uLo to uHi but only where the line can reach R's band of v:
// outside [v0, v1] of the line no cell can meet R, so skipping those steps
// changes no answer and keeps large rectangles cheap.
bool walk(int64_t uLo, int64_t uHi, double k, double b, int64_t h, int64_t vLo, int64_t vHi) {
    double lo = static_cast<double>(uLo), hi = static_cast<double>(uHi);
    // A cell reaches h + 1 beyond its centre and truncation can shift that centre by almost 1
    // more, hence the margin of h + 2.
    double vBandLo = static_cast<double>(vLo - h - 2), vBandHi = static_cast<double>(vHi + h + 2);
    if (k != 0) {
        double a = (vBandLo - b) / k, c = (vBandHi - b) / k;
        if (a > c) std::swap(a, c);
        // The slack absorbs rounding and grows with the magnitude of the bounds. With k = 0.5, b =
        // 0, h = 1 and a band of 10 to 20, the margins give 7 to 23, so u runs from 14 to 46,
        // widened to 11 to 49.
        double slack = 2 + 1e-9 * (std::fabs(a) + std::fabs(c));
        lo = std::max(lo, std::floor(a - slack));
        hi = std::min(hi, std::ceil(c + slack));
    }
    if (lo > hi) return false;
    for (int64_t u = static_cast<int64_t>(lo); u <= static_cast<int64_t>(hi); ++u)
        if (cellMeets(u, k, b, h, uLo, uHi, vLo, vHi)) return true;
    return false;
}

}  // namespace

// Settles the cheap cases first with bounding boxes and walks the line only when the boxes overlap
// and the line is slanted. Both inputs are copied and normalised, so the rectangle's corners and
// the end points may come in either order.
bool RectInLine(tagRECT const& rect, tagPOINT const& p1, tagPOINT const& p2, int32_t width) {
    tagRECT r = rect;
    NormalizeRect(r);
    tagRECT l{p1.x, p1.y, p2.x, p2.y};
    NormalizeRect(l);
    int32_t h = width / 2;
    int32_t d = ClampToInt32(int64_t(h) + 1);
    InflateRect(l, d, d);
    tagRECT u;
    UnionRect(u, r, l);
    // The union equals the rectangle only when the line's grown box lies wholly inside it, which
    // is a hit whatever the slope.
    if (u == r) return true;
    tagRECT i;
    if (!IntersectRect(i, r, l)) return false;
    int64_t dx = int64_t(p2.x) - p1.x;
    // A vertical line fills its own box, so overlapping boxes already mean a hit. This also covers
    // a single point and keeps the division below from dividing by zero; the test on dy does the
    // same for horizontal lines.
    if (dx == 0) return true;
    int64_t dy = int64_t(p2.y) - p1.y;
    if (dy == 0) return true;
    // Stepping along the axis with the larger change keeps the slope within ±1, so neighbouring
    // cells leave no gap. From (0, 0) to (100, 50), k is 0.5 and b is 0, walked over x. An exact
    // diagonal takes the steep branch.
    if (std::llabs(dy) < std::llabs(dx)) {
        double k = static_cast<double>(dy) / static_cast<double>(dx);
        double b = p2.y - p2.x * k;
        return walk(r.left, r.right, k, b, h, r.top, r.bottom);
    }
    double k = static_cast<double>(dx) / static_cast<double>(dy);
    double b = p2.x - p2.y * k;
    return walk(r.top, r.bottom, k, b, h, r.left, r.right);
}

bool WBSupportedFile(char const* extension) {
    if (!extension || !*extension) return false;
    static char const* const kinds[] = {"bmp", "jpg", "jpeg", "ico", "emf", "cur", "wmf", "wwb", "gif"};
    for (char const* k : kinds)
        if (std::strcmp(extension, k) == 0) return true;
    return false;
}

// Unlike WBSupportedFile, this accepts the extension with or without its dot. Both compare
// case-sensitively, so "HTML" counts as a whiteboard.
int32_t GetDocTypeByExName(char const* extension) {
    if (!extension) return WBDOC_WHITEBOARD;
    static char const* const web[] = {"mht", "htm", "html", ".mht", ".htm", ".html"};
    for (char const* w : web)
        if (std::strcmp(extension, w) == 0) return WBDOC_WEB;
    return WBDOC_WHITEBOARD;
}

std::string WideToUtf8(std::wstring const& text) {
    if (text.empty()) return std::string();
    // A character needs at most 4 bytes in UTF-8, plus one for the terminator. The result is read
    // up to the first zero, so text after an embedded zero is lost.
    std::vector<char> buf(text.size() * 4 + 1);
    int n = ZARIVUVE::ConvertUnicodeToUtf8(text.c_str(), buf.data(), static_cast<int>(buf.size()));
    return n > 0 ? std::string(buf.data()) : std::string();
}

std::wstring Utf8ToWide(std::string const& text) {
    if (text.empty()) return std::wstring();
    // Each wide character comes from at least one byte, so the byte count plus a terminator is
    // always enough room.
    std::vector<wchar_t> buf(text.size() + 1);
    int n = ZARIVUVE::ConvertUtf8ToUnicode(text.c_str(), buf.data(), static_cast<int>(buf.size()));
    return n > 0 ? std::wstring(buf.data()) : std::wstring();
}

namespace {

// A bijection on 32 bits (odd multipliers and xor-shifts are invertible), so
// different seeds never map the same (tick, counter) to one id.
uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

uint32_t randomSeed() {
    GUID g{};
    // Without a GUID the tick count serves as seed, which still varies between starts but less
    // reliably between two machines.
    if (ZARIVUVE::CoCreateGuid(&g) != S_OK) return ZARIVUVE::GetTickCount();
    return g.Data1;
}

uint32_t g_objIdSeed = randomSeed();
uint32_t g_objIdCounter = 1;

}  // namespace

// Affects only ids made afterwards; objects that already have one keep it, and the counter
// continues.
void SetWBObjectIDSeed(uint32_t seed) {
    g_objIdSeed = seed;
}

// Only the low 16 bits of the tick survive the shift: tick 0x00012345 with counter 3 gives
// 0x23450003, which is then combined with the mixed seed. The sum wraps at 32 bits, and a counter
// above 65535 carries into the tick part.
uint32_t WBObjectIDFor(uint32_t tick, uint32_t counter, uint32_t seed) {
    return ((tick << 16) + counter) ^ mix(seed);
}

uint32_t NewWBObjectID() {
    for (;;) {
        // The counter advances on every attempt, so an id of 0, which arises when the sum equals
        // the mixed seed, is followed by a different one on the next pass.
        uint32_t id = WBObjectIDFor(ZARIVUVE::GetTickCount(), g_objIdCounter++, g_objIdSeed);
        if (id != 0) return id;
    }
}
