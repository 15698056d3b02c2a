/*
 * Selection and shape tools send mouse points through PagePoint, which undoes scroll, zoom and
 * rotation, and send changed rectangles back through LPToDP to the view. A gesture spans press,
 * moves and release, with its state held in the tool. The select and delete tools keep raw
 * pointers to objects of the page and prune them before use; the object tools own what they build
 * until EndObjectCreate hands it to the page or drops it. NewWBTool makes a tool, and Open must
 * follow before its events can have an effect.
 */
#include "MultiWhiteBoard/WBTool.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "MultiWhiteBoard/WBDoc.h"
#include "MultiWhiteBoard/WBInterfaces.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/adaptors/ScaleHelperAdaptor.h"

namespace {

constexpr uint32_t kKeyDelete = 46;
constexpr uint32_t kKeyEscape = 27;

// Multiplies in 64 bits before dividing, so no precision is lost early; the quotient is truncated
// toward zero and clamped. mulDiv(150, 100, 150) gives 100. A zero den returns v unscaled.
int32_t mulDiv(int64_t v, int64_t num, int64_t den) {
    if (den == 0) return ClampToInt32(v);
    return ClampToInt32(v * num / den);
}

// A drag can run up or left, so the corners may come in either order: (50, 10) and (20, 40) give
// 20, 10, 50, 40.
tagRECT normalised(tagPOINT const& a, tagPOINT const& b) {
    tagRECT r{a.x, a.y, b.x, b.y};
    NormalizeRect(r);
    return r;
}

tagSIZE difference(tagPOINT const& to, tagPOINT const& from) {
    return tagSIZE{ClampToInt32(int64_t(to.x) - from.x), ClampToInt32(int64_t(to.y) - from.y)};
}

}  // namespace

// ---------------------------------------------------------------------------
// CWBTool

CWBTool::~CWBTool() = default;

// The pointers are borrowed and must outlive their use here. Settings are read afresh on each
// call, so a new page, angle or scale takes effect without another Open.
bool CWBTool::Open(uint32_t wbID, CWBDoc* doc, IWMultiWBView* view, IWMultiFileManager* fileManager,
                   WBSETTING* settings, IMultiWBMsgParser* parser) {
    m_dwWBID = wbID;
    m_pDoc = doc;
    m_pView = view;
    m_pFileManager = fileManager;
    m_pSetting = settings;
    m_pParser = parser;
    return true;
}

void CWBTool::Close() {}
void CWBTool::OnActiveTool(int8_t&) {}
void CWBTool::OnDraw(WBContext*) {}
void CWBTool::OnKeyDown(uint32_t, uint32_t, uint32_t) {}
void CWBTool::OnLButtonDown(tagPOINT const&) {}
void CWBTool::OnLButtonUp(tagPOINT const&) {}
void CWBTool::OnRButtonDown(tagPOINT const&) {}
void CWBTool::OnRButtonUp(tagPOINT const&) {}
void CWBTool::OnMouseMove(tagPOINT const&) {}
void CWBTool::OnPageChanged() {}
void CWBTool::OnZoomChanged() {}
void CWBTool::OnObjectDeleted(uint32_t) {}
bool CWBTool::IsCreatingObject() {
    return false;
}

int32_t CWBTool::GetAngle() const {
    return m_pSetting ? m_pSetting->nAngle : 0;
}

tagSIZE CWBTool::PageSize() const {
    tagSIZE size{0, 0};
    if (m_pDoc) m_pDoc->GetPageSize(size);
    return size;
}

CWBPage* CWBTool::CurrentPage() const {
    return m_pDoc && m_pSetting ? m_pDoc->GetPage(m_pSetting->nCurPage) : nullptr;
}

int CWBTool::CurrentPageNumber() const {
    return m_pSetting ? m_pSetting->nCurPage : -1;
}

tagPOINT CWBTool::PagePoint(tagPOINT point) {
    DPToLP(point, true);
    return point;
}

// The origin is in view units, so it is added before the scale is undone; rotation comes last
// because it uses the page size. With scale 150/100 and origin 30, view x 120 becomes (120 + 30) *
// 100 / 150 = 100. nScaleNum is the divisor, and when it is zero the point is left unchanged.
void CWBTool::DPToLP(tagPOINT& p, bool rotate) {
    if (!m_pView || !m_pSetting || m_pSetting->nScaleNum == 0) return;
    tagPOINT o{0, 0};
    m_pView->GetViewOrg(m_dwWBID, o);
    int64_t n = m_pSetting->nScaleNum, d = m_pSetting->nScaleDen;
    p.x = mulDiv(int64_t(p.x) + o.x, d, n);
    p.y = mulDiv(int64_t(p.y) + o.y, d, n);
    if (rotate) RotatePointA2Z(GetAngle(), PageSize(), p);
}

void CWBTool::DPToLP(tagRECT& r, bool rotate) {
    if (!m_pView || !m_pSetting || m_pSetting->nScaleNum == 0) return;
    tagPOINT o{0, 0};
    m_pView->GetViewOrg(m_dwWBID, o);
    int64_t n = m_pSetting->nScaleNum, d = m_pSetting->nScaleDen;
    r.left = mulDiv(int64_t(r.left) + o.x, d, n);
    r.right = mulDiv(int64_t(r.right) + o.x, d, n);
    r.top = mulDiv(int64_t(r.top) + o.y, d, n);
    r.bottom = mulDiv(int64_t(r.bottom) + o.y, d, n);
    if (rotate) RotateRangleA2Z(GetAngle(), PageSize(), r);
}

// Runs the steps of DPToLP backwards, so page x 100 at scale 150/100 and origin 30 gives 150 - 30
// = 120. The divisor is now nScaleDen. Truncation can make a round trip slightly inexact.
void CWBTool::LPToDP(tagPOINT& p, bool rotate) {
    if (!m_pView || !m_pSetting || m_pSetting->nScaleDen == 0) return;
    if (rotate) RotatePointZ2A(GetAngle(), PageSize(), p);
    tagPOINT o{0, 0};
    m_pView->GetViewOrg(m_dwWBID, o);
    int64_t n = m_pSetting->nScaleNum, d = m_pSetting->nScaleDen;
    p.x = ClampToInt32(int64_t(mulDiv(p.x, n, d)) - o.x);
    p.y = ClampToInt32(int64_t(mulDiv(p.y, n, d)) - o.y);
}

void CWBTool::LPToDP(tagRECT& r, bool rotate) {
    if (!m_pView || !m_pSetting || m_pSetting->nScaleDen == 0) return;
    if (rotate) RotateRangleZ2A(GetAngle(), PageSize(), r);
    tagPOINT o{0, 0};
    m_pView->GetViewOrg(m_dwWBID, o);
    int64_t n = m_pSetting->nScaleNum, d = m_pSetting->nScaleDen;
    r.left = ClampToInt32(int64_t(mulDiv(r.left, n, d)) - o.x);
    r.right = ClampToInt32(int64_t(mulDiv(r.right, n, d)) - o.x);
    r.top = ClampToInt32(int64_t(mulDiv(r.top, n, d)) - o.y);
    r.bottom = ClampToInt32(int64_t(mulDiv(r.bottom, n, d)) - o.y);
}

void CWBTool::Repaint(tagRECT const& rect) {
    if (m_pView) m_pView->UpdateRect(m_dwWBID, rect, 0);
}

void CWBTool::RepaintPageRect(tagRECT rect, bool rotate, int32_t grow) {
    LPToDP(rect, rotate);
    // Growing after the conversion keeps the margin in view units, the same at every zoom.
    if (grow) InflateRect(rect, 2 * grow, 2 * grow);
    Repaint(rect);
}

void CWBTool::DrawScale(int& num, int& den) const {
    // The helper's scale goes into den; the factor of 100 on both sides keeps more of its decimals
    // when den is truncated. 100/100 at a scale of 1.25 gives 10000 and 12500.
    int64_t n = m_pSetting ? m_pSetting->nScaleNum : 100, d = m_pSetting ? m_pSetting->nScaleDen : 100;
    num = ClampToInt32(n * 100);
    den = ClampToInt32(
        static_cast<int64_t>(std::trunc(ScaleHelperAdaptor::getScale() * static_cast<double>(d) * 100)));
}

// ---------------------------------------------------------------------------
// CSelectTool

bool CSelectTool::IsText(CWBObject* o) const {
    return dynamic_cast<CTextObject*>(o) != nullptr;
}

// The selection holds raw pointers that it does not own, so the mouse handlers call this before
// they dereference any. Without a current page everything is dropped. Losing the object of a
// handle drag also ends the drag.
void CSelectTool::PruneSelection() {
    CWBPage* page = CurrentPage();
    m_Selection.remove_if([page](CWBObject* o) { return !page || !page->HasObject(o); });
    if (m_pDragObj && (!page || !page->HasObject(m_pDragObj))) {
        m_pDragObj = nullptr;
        if (m_dwDragState == DraggingHandle) m_dwDragState = Idle;
    }
}

// An empty selection returns false and leaves out unwritten, so callers must test the result,
// preset out or know that something is selected. Text rectangles are turned to match the others
// before the union, since callers repaint the whole with rotation on.
bool CSelectTool::SelectionRect(tagRECT& out) {
    bool any = false;
    for (CWBObject* o : m_Selection) {
        tagRECT r;
        o->GetUpdateRect(r);
        if (IsText(o)) RotateRangleA2Z(GetAngle(), PageSize(), r);
        if (any)
            UnionRect(out, out, r);
        else
            out = r;
        any = true;
    }
    return any;
}

uint32_t CSelectTool::GetCurSor(tagPOINT const& pagePoint) {
    if (m_dwDragState == DraggingHandle && m_pDragObj)
        return m_pDragObj->GetPtDragDir(m_nDragIndex, GetAngle());
    if (m_dwDragState != Idle) return WBDRAG_NONE;
    for (CWBObject* o : m_Selection) {
        tagPOINT p = pagePoint;
        if (IsText(o)) RotatePointZ2A(GetAngle(), PageSize(), p);
        int index = o->PtInControlPoint(p);
        if (index >= 0) return o->GetPtDragDir(index, GetAngle());
    }
    return WBDRAG_NONE;
}

void CSelectTool::OnLButtonDown(tagPOINT const& point) {
    PruneSelection();
    tagPOINT const q = PagePoint(point);
    m_ptPress = m_ptLast = q;
    // All handles are tried before any body, so a handle wins even where it overlies another
    // selected object. Texts lie in another orientation, so the point is turned for them before
    // each test.
    for (CWBObject* o : m_Selection) {
        tagPOINT p = q;
        if (IsText(o)) RotatePointZ2A(GetAngle(), PageSize(), p);
        int index = o->PtInControlPoint(p);
        if (index >= 0) {
            m_pDragObj = o;
            m_nDragIndex = index;
            m_dwDragState = DraggingHandle;
            return;
        }
    }
    for (CWBObject* o : m_Selection) {
        tagPOINT p = q;
        if (IsText(o)) RotatePointZ2A(GetAngle(), PageSize(), p);
        if (o->PtInObj(p)) {
            m_dwDragState = DraggingSelection;
            return;
        }
    }
    // A press that misses the selection starts a band; the old selection stays until
    // EndSelectObject replaces it.
    m_dwDragState = Banding;
}

void CSelectTool::RepaintBand(tagPOINT const& p) {
    tagRECT r;
    // Covers the previous band as well as the new one so that the old outline is wiped. Press (10,
    // 10), last (50, 40) and p (30, 60) give 10, 10, 50, 60 before growing.
    UnionRect(r, normalised(m_ptPress, m_ptLast), normalised(m_ptPress, p));
    InflateRect(r, 2, 2);
    m_ptLast = p;
    RepaintPageRect(r, true, 2);
}

void CSelectTool::MoveHandle(tagPOINT const& p, bool turnText) {
    if (!m_pDragObj) return;
    bool text = turnText && IsText(m_pDragObj);
    // Moves by the step since m_ptLast, not from the press point. For a turned text both ends are
    // rotated before they are subtracted, which gives the offset in the text's own axes; m_ptLast
    // itself stays in page orientation.
    tagPOINT to = p, from = m_ptLast;
    if (text) {
        RotatePointZ2A(GetAngle(), PageSize(), to);
        RotatePointZ2A(GetAngle(), PageSize(), from);
    }
    m_pDragObj->OffsetControlPoint(m_nDragIndex, difference(to, from));
    m_ptLast = p;
}

void CSelectTool::MoveSelection(tagPOINT const& p, bool announce) {
    // m_ptLast stays fixed through the loop so that every object moves by the same step; updating
    // it inside would leave the later ones with a zero offset.
    for (CWBObject* o : m_Selection) {
        tagPOINT to = p, from = m_ptLast;
        if (IsText(o)) {
            RotatePointZ2A(GetAngle(), PageSize(), to);
            RotatePointZ2A(GetAngle(), PageSize(), from);
        }
        o->OffsetObj(difference(to, from));
        if (announce && m_pParser) m_pParser->OnModifyObject(m_dwWBID, CurrentPageNumber(), o);
    }
    m_ptLast = p;
    tagRECT r{0, 0, 0, 0};
    SelectionRect(r);
    InflateRect(r, 10, 10);
    RepaintPageRect(r, true, 0);
}

void CSelectTool::OnMouseMove(tagPOINT const& point) {
    PruneSelection();
    tagPOINT const q = PagePoint(point);
    switch (m_dwDragState) {
        case Banding:
            RepaintBand(q);
            break;
        case DraggingHandle: {
            // OnActiveTool clears m_pDragObj without resetting the drag state, so the state alone
            // does not prove that there is an object.
            if (!m_pDragObj) break;
            MoveHandle(q, true);
            tagRECT r;
            m_pDragObj->GetUpdateRect(r);
            RepaintPageRect(r, !IsText(m_pDragObj), 0);
            break;
        }
        case DraggingSelection:
            MoveSelection(q, false);
            break;
        default:
            break;
    }
}

void CSelectTool::OnLButtonUp(tagPOINT const& point) {
    PruneSelection();
    tagPOINT const q = PagePoint(point);
    switch (m_dwDragState) {
        case Banding:
            EndSelectObject(m_ptPress, q);
            break;
        case DraggingSelection:
            EndDragObj(q);
            break;
        case DraggingHandle:
            EndDragPoint(q);
            break;
        default:
            break;
    }
    m_dwDragState = Idle;
}

void CSelectTool::EndDragPoint(tagPOINT const& p) {
    if (!m_pDragObj) return;
    MoveHandle(p, false);
    // Announced once, at release; the moves in between only repaint. EndDragObj does the same for
    // a whole selection.
    if (m_pParser) m_pParser->OnModifyObject(m_dwWBID, CurrentPageNumber(), m_pDragObj);
    tagRECT r;
    m_pDragObj->GetUpdateRect(r);
    RepaintPageRect(r, true, 0);
    m_pDragObj = nullptr;
}

void CSelectTool::EndDragObj(tagPOINT const& p) {
    MoveSelection(p, true);
}

void CSelectTool::EndSelectObject(tagPOINT const& a, tagPOINT const& b) {
    tagRECT band = normalised(a, b);
    // The margin gives a plain click an area to hit with: a and b both at (100, 100) become 98,
    // 98, 102, 102.
    InflateRect(band, 2, 2);
    // Gathers the band, the old selection and the new one into one repaint. The old rectangle must
    // be taken before the list is cleared.
    tagRECT repaint = band, old;
    if (SelectionRect(old)) UnionRect(repaint, repaint, old);
    m_Selection.clear();
    m_pDragObj = nullptr;
    if (CWBPage* page = CurrentPage()) {
        tagRECT textBand = band;
        RotateRangleZ2A(GetAngle(), PageSize(), textBand);
        page->GetRectObjects(band, textBand, m_Selection);
    }
    tagRECT now;
    if (SelectionRect(now)) UnionRect(repaint, repaint, now);
    RepaintPageRect(repaint, true, 2);
    m_dwDragState = Idle;
}

void CSelectTool::DeleteSelectObjects() {
    PruneSelection();
    CWBPage* page = CurrentPage();
    if (m_Selection.empty() || !page) return;
    tagRECT repaint;
    // Measured before the loop, because the objects may be gone once RemoveObject has run.
    SelectionRect(repaint);
    // The loop walks a private list, so an OnObjectDeleted arriving meanwhile would edit the
    // emptied m_Selection and not the list in use. Each removal is announced first, while the
    // object can still be read.
    std::list<CWBObject*> doomed;
    doomed.swap(m_Selection);
    m_pDragObj = nullptr;
    for (CWBObject* o : doomed) {
        if (m_pParser) m_pParser->OnRemoveObject(m_dwWBID, CurrentPageNumber(), o);
        page->RemoveObject(o);
    }
    RepaintPageRect(repaint, true, 0);
}

void CSelectTool::OnKeyDown(uint32_t key, uint32_t, uint32_t) {
    if (key == kKeyDelete) DeleteSelectObjects();
}

void CSelectTool::OnActiveTool(int8_t&) {
    PruneSelection();
    m_pDragObj = nullptr;
    tagRECT r;
    if (!SelectionRect(r)) return;
    m_Selection.clear();
    RepaintPageRect(r, true, 0);
}

void CSelectTool::OnPageChanged() {
    m_pDragObj = nullptr;
    m_Selection.clear();
    m_dwDragState = Idle;
}

void CSelectTool::OnObjectDeleted(uint32_t id) {
    // Reads the id through each pointer, so this must be called while the deleted object is still
    // alive.
    m_Selection.remove_if([id](CWBObject* o) { return o->GetObjectID() == id; });
    if (m_pDragObj && m_pDragObj->GetObjectID() == id) {
        m_pDragObj = nullptr;
        m_dwDragState = Idle;
    }
}

// ---------------------------------------------------------------------------
// CDeleteTool

void CDeleteTool::OnKeyDown(uint32_t, uint32_t, uint32_t) {}

void CDeleteTool::OnLButtonDown(tagPOINT const& point) {
    tagPOINT const q = PagePoint(point);
    m_ptPress = m_ptLast = q;
    m_bPressed = 1;
}

void CDeleteTool::OnMouseMove(tagPOINT const& point) {
    if (!m_bPressed) return;
    tagPOINT const q = PagePoint(point);
    RepaintBand(q);
}

void CDeleteTool::OnLButtonUp(tagPOINT const& point) {
    if (!m_bPressed) return;
    m_bPressed = 0;
    tagPOINT const q = PagePoint(point);
    // A release selects and deletes in one go. Pruning comes first because EndSelectObject reads
    // the rectangles of the old selection; DeleteSelectObjects then removes what the band picked.
    PruneSelection();
    EndSelectObject(m_ptPress, q);
    DeleteSelectObjects();
}

// ---------------------------------------------------------------------------
// CHandDragTool

void CHandDragTool::OnActiveTool(int8_t&) {}
void CHandDragTool::OnKeyDown(uint32_t, uint32_t, uint32_t) {}

void CHandDragTool::OnLButtonDown(tagPOINT const& point) {
    m_bPressed = 1;
    m_bDragged = 0;
    m_ptLast = point;
}

void CHandDragTool::OnLButtonUp(tagPOINT const&) {}
void CHandDragTool::OnMouseMove(tagPOINT const&) {}
void CHandDragTool::OnPageChanged() {}

void CHandDragTool::OnDrag(tagPOINT const& p, bool final) {
    if (!m_pView) return;
    tagPOINT pos{0, 0};
    m_pView->GetScrollRealPosition(m_dwWBID, pos);
    // The scroll position moves against the pointer so that the content follows it: position 200,
    // last 50 and p 30 give 220. m_ptLast then takes p, so each call adds just its own step.
    pos.x = ClampToInt32(int64_t(pos.x) + m_ptLast.x - p.x);
    pos.y = ClampToInt32(int64_t(pos.y) + m_ptLast.y - p.y);
    m_pView->SetScrollRealPosition(m_dwWBID, pos, final ? 1 : 0);
    m_ptLast = p;
    m_bDragged = 1;
}

// ---------------------------------------------------------------------------
// CDrawObjectTool

CDrawObjectTool::~CDrawObjectTool() = default;

uint32_t CDrawObjectTool::GenerateObjectID() {
    return NewWBObjectID();
}

void CDrawObjectTool::OnLButtonDown(tagPOINT const& point) {
    tagPOINT const q = PagePoint(point);
    // Only the first press makes an object; later presses reach the same one, so a shape can take
    // several clicks. Id and style are set before its first event. If CreateObject returns null,
    // the press is ignored.
    if (!m_pObject) {
        CWBObject* o = CreateObject(point);
        if (!o) return;
        m_pObject.reset(o);
        o->SetObjectID(GenerateObjectID());
        if (m_pSetting) {
            o->SetLineStyle(static_cast<uint8_t>(m_pSetting->dwLineStyle));
            o->SetLineWidth(static_cast<uint8_t>(m_pSetting->dwLineWidth));
            o->SetLineColor(m_pSetting->dwLineColor);
            o->SetFillMode(static_cast<uint8_t>(m_pSetting->dwFillMode));
            o->SetBrushStyle(static_cast<uint8_t>(m_pSetting->dwBrushStyle));
            o->SetBrushColor(m_pSetting->dwBrushColor);
            o->SetFont(m_pSetting->logFont);
            o->SetTextColor(m_pSetting->dwTextColor);
        }
    }
    OnEventResult(m_pObject->LButtonDown(q));
}

void CDrawObjectTool::PassToObject(tagPOINT const& point, int32_t (CWBObject::*event)(tagPOINT const&)) {
    if (!m_pObject) return;
    OnEventResult((m_pObject.get()->*event)(PagePoint(point)));
}

void CDrawObjectTool::OnLButtonUp(tagPOINT const& point) {
    PassToObject(point, &CWBObject::LButtonUp);
}

void CDrawObjectTool::OnRButtonDown(tagPOINT const& point) {
    PassToObject(point, &CWBObject::RButtonDown);
}

void CDrawObjectTool::OnRButtonUp(tagPOINT const& point) {
    PassToObject(point, &CWBObject::RButtonUp);
}

void CDrawObjectTool::OnMouseMove(tagPOINT const& point) {
    PassToObject(point, &CWBObject::MouseMove);
}

void CDrawObjectTool::OnEventResult(int result) {
    // The object steers its own life: -1 abandons it, 1 finishes and keeps it, and any other
    // result means that it is still being built and needs a repaint.
    if (result == -1) {
        EndObjectCreate(0);
    } else if (result == 1) {
        EndObjectCreate(1);
    } else if (m_pObject) {
        tagRECT r;
        m_pObject->GetUpdateRect(r);
        RepaintPageRect(r, true, 10);
    }
}

void CDrawObjectTool::EndObjectCreate(int8_t keep) {
    if (!m_pObject) return;
    // Taken and converted first, because the object may be destroyed below and its area needs
    // repainting either way.
    tagRECT r;
    m_pObject->GetUpdateRect(r);
    LPToDP(r, true);
    CWBPage* page = keep ? CurrentPage() : nullptr;
    if (page) {
        // Ownership passes to the page, so the unique_ptr must let go or it would delete the
        // object too. Without a current page the object is discarded even when keep is set.
        CWBObject* o = m_pObject.release();
        page->AddObject(o);
        if (m_pParser) m_pParser->OnAddObject(m_dwWBID, CurrentPageNumber(), o);
    } else {
        m_pObject.reset();
    }
    Repaint(r);
}

void CDrawObjectTool::OnDraw(WBContext* context) {
    if (!m_pObject || !context) return;
    int num = 0, den = 0;
    DrawScale(num, den);
    m_pObject->Draw(context, num, den);
}

void CDrawObjectTool::OnKeyDown(uint32_t key, uint32_t, uint32_t) {
    if (key == kKeyEscape) EndObjectCreate(0);
}

void CDrawObjectTool::Close() {
    EndObjectCreate(0);
}

void CDrawObjectTool::OnActiveTool(int8_t&) {
    EndObjectCreate(0);
}

void CDrawObjectTool::OnPageChanged() {
    EndObjectCreate(0);
}

void CDrawObjectTool::OnZoomChanged() {
    EndObjectCreate(0);
}

bool CDrawObjectTool::IsCreatingObject() {
    return m_pObject != nullptr;
}

CWBObject* CShapeTool::CreateObject(tagPOINT const&) {
    CWBObject* o = CreateWBObject(0, m_dwObjType);
    return o;
}

// ---------------------------------------------------------------------------
// CTextTool

CWBObject* CTextTool::CreateObject(tagPOINT const&) {
    return CreateWBObject(0, WBOBJ_TEXT);
}

void CTextTool::OnLButtonDown(tagPOINT const& point) {
    if (m_pObject) {
        EndObjectCreate(1);
        return;
    }
    m_pObject.reset(CreateObject(point));
    // Kept in view coordinates, without PagePoint, because OnLButtonUp hands the box straight to
    // Repaint.
    m_ptStart = m_ptEnd = point;
    m_pObject->SetObjectID(GenerateObjectID());
    if (m_pSetting) {
        m_pObject->SetFont(m_pSetting->logFont);
        m_pObject->SetTextColor(m_pSetting->dwTextColor);
    }
    m_bTracking = 1;
}

void CTextTool::OnLButtonUp(tagPOINT const& point) {
    if (!m_bTracking) return;
    m_ptEnd = point;
    tagRECT box = normalised(m_ptStart, m_ptEnd);
    InflateRect(box, 4, 4);
    Repaint(box);
    // Only the tracking ends; m_pObject lives on, so IsCreatingObject stays true until
    // EndObjectCreate runs, for example at the next press.
    m_bTracking = 0;
}

void CTextTool::OnRButtonDown(tagPOINT const&) {
    if (m_pObject) EndObjectCreate(1);
}

void CTextTool::OnRButtonUp(tagPOINT const&) {
    if (m_pObject) EndObjectCreate(1);
}

void CTextTool::OnMouseMove(tagPOINT const&) {}

void CTextTool::Close() {
    EndObjectCreate(0);
    m_bTracking = 0;
}

// The argument is ignored: ending with 1 drops the object just as 0 does, and neither the page nor
// the parser hears of it.
void CTextTool::EndObjectCreate(int8_t) {
    // No text was entered, so there is nothing to keep.
    m_bTracking = 0;
    m_pObject.reset();
}

// ---------------------------------------------------------------------------
// CPicFileTool

void CPicFileTool::OnActiveTool(int8_t&) {}

bool CPicFileTool::CreatePicObject(char const* path, int8_t flag, tagPOINT position) {
    if (!path) return false;
    std::string full(path);
    // Native paths use "/"; "\" is still understood in paths from older files.
    size_t cut = full.find_last_of("/\\");
    // A bare name and a file directly under the root are both refused: "a.png" has no separator
    // and "/a.png" has it at 0. "/tmp/a.png" splits into "/tmp/" and "a.png".
    if (cut == std::string::npos || cut == 0) return false;
    std::string folder = full.substr(0, cut + 1), fileName = full.substr(cut + 1);
    tagSIZE size{0, 0};
    // Pictures without a usable size are refused before anything is registered or sent.
    if (!CPicObject::GetPictureSize(path, size) || size.cx < 1 || size.cy < 1) return false;
    if (!m_pFileManager) return false;
    GUID guid{};
    if (ZARIVUVE::CoCreateGuid(&guid) != S_OK) return false;
    if (!m_pFileManager->AddLocalFile(m_dwWBID, guid, flag, folder.c_str(), fileName.c_str())) return false;
    m_pFileManager->SendFile(guid);

    auto pic = std::make_unique<CPicObject>(m_pFileManager);
    pic->Create(guid, fileName.c_str(), 0, 1024);
    pic->SetObjectID(CDrawObjectTool::GenerateObjectID());
    pic->SetObjType(WBOBJ_PIC);

    tagSIZE page = PageSize();
    int64_t w = size.cx, h = size.cy;
    if ((page.cx > 0 && w > page.cx) || (page.cy > 0 && h > page.cy)) {
        // The smaller ratio makes both sides fit and keeps the proportions: 2000 x 1000 on a 1000
        // x 800 page gives min(0.5, 0.8), hence 1000 x 500. A picture that already fits keeps its
        // size.
        double f = std::min(static_cast<double>(page.cx) / static_cast<double>(w),
                            static_cast<double>(page.cy) / static_cast<double>(h));
        w = static_cast<int64_t>(std::trunc(static_cast<double>(w) * f));
        h = static_cast<int64_t>(std::trunc(static_cast<double>(h) * f));
    }
    // The rectangle is laid out as viewed and then turned onto the page. At a quarter turn its
    // sides are swapped beforehand so that the turn restores them: 400 x 300 at (10, 20) and angle
    // 90 starts as 10, 20, 310, 420.
    bool upright = GetAngle() % 180 == 0;
    tagRECT r{position.x, position.y, ClampToInt32(int64_t(position.x) + (upright ? w : h)),
              ClampToInt32(int64_t(position.y) + (upright ? h : w))};
    RotateRangleA2Z(GetAngle(), page, r);
    pic->SetRect(r);

    CWBPage* current = CurrentPage();
    if (!current) return false;
    // Up to here the unique_ptr frees the picture on an early return; from here on it belongs to
    // the page.
    CWBObject* placed = pic.release();
    current->AddObject(placed);
    if (m_pParser) m_pParser->OnAddObject(m_dwWBID, CurrentPageNumber(), placed);
    tagRECT update;
    placed->GetUpdateRect(update);
    RepaintPageRect(update, true, 0);
    return true;
}

// ---------------------------------------------------------------------------

CWBTool* NewWBTool(uint32_t toolID) {
    // The caller owns the new tool and must call Open before using it. Until then it has no view
    // or settings, so points stay unconverted and there is no current page.
    switch (toolID) {
        case WBTOOL_SELECT:
            return new CSelectTool;
        case WBTOOL_DELETE:
            return new CDeleteTool;
        case WBTOOL_LINE:
            return new CLineTool;
        case WBTOOL_ARROW:
            return new CArrowTool;
        case WBTOOL_PENCIL:
            return new CPencilTool;
        case WBTOOL_MASKPENCIL:
            return new CMaskPencilTool;
        case WBTOOL_RECT:
            return new CRectTool;
        case WBTOOL_ROUNDRECT:
            return new CRoundRectTool;
        case WBTOOL_ELLIPSE:
            return new CEllipseTool;
        case WBTOOL_TEXT:
            return new CTextTool;
        case WBTOOL_HAND:
            return new CHandTool;
        case WBTOOL_PICFILE:
            return new CPicFileTool;
        case WBTOOL_HANDDRAG:
            return new CHandDragTool;
        default:
            return nullptr;
    }
}
