/*
 * Connects the board set to its views: a container for each added board, which lays out and
 * scrolls the page and has it drawn through the controller, and a bridge that passes calls on by
 * board id. A bridge call goes to the board's container if there is one, to the delegate, or to
 * both. AddWB creates the container once the delegate has accepted the board and the controller
 * holds it; CloseWB and ClearWB destroy it. Views and tab order change together, so the bridge
 * answers index and count itself.
 */
#include "MultiWhiteBoard/MultiWBViewCppAdaptor.h"

#include <algorithm>
#include <cmath>

#include "MultiWhiteBoard/IWMultiWBController.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/WBController.h"
#include "framecore/framework/FrameLog.h"
#include "platform/runloop/MainThread.h"

namespace {

MultiWBViewCppAdaptor::ContainerFactory& Factory() {
    // Empty until SetContainerFactory fills it; AddWB then builds a plain WBPageContainerView.
    static MultiWBViewCppAdaptor::ContainerFactory factory;
    return factory;
}

}  // namespace

// Places the scaled page in a document view at least as large as the visible area. A page of
// 800x600 at 0.5 with margins of 10 in a view of 1000x800 needs only 420x320, so the view's size
// wins: pageX is (1000 - 400) / 2 = 300 and pageY is 800 - 300 - 10 = 490. In a view of 300x200
// the document stays 420x320, pageX is 10 and both scroller flags are set.
WBPageLayout WBComputePageLayout(double pageWidth, double pageHeight, double scale, int viewWidth,
                                 int viewHeight, int left, int top, int right, int bottom) {
    WBPageLayout l;
    const double w = pageWidth * scale, h = pageHeight * scale;
    double W = left + w + right, H = top + h + bottom;
    if (viewWidth > W) W = viewWidth;
    if (viewHeight > H) H = viewHeight;
    l.docWidth = static_cast<int>(W);
    l.docHeight = static_cast<int>(H);
    l.pageWidth = static_cast<int>(w);
    l.pageHeight = static_cast<int>(h);
    l.pageX = static_cast<int>((W - w) / 2);
    // Counted from the bottom edge, so that exactly the top margin lies above the page whatever
    // the view's height.
    l.pageY = static_cast<int>(H - h - top);
    l.hScroller = viewWidth < W;
    l.vScroller = viewHeight < H;
    return l;
}

// ---- the container ----

WBPageContainerView::WBPageContainerView(tagSIZE pageSize, uint32_t wbID, IWMultiWBController* controller)
    : m_nWBID(wbID), m_pController(controller), m_PageWidth(pageSize.cx), m_PageHeight(pageSize.cy) {
    ResizeCurPageView();
}

void WBPageContainerView::SetFrameSize(int width, int height) {
    m_nFrameWidth = std::max(0, width);
    m_nFrameHeight = std::max(0, height);
    ResizeCurPageView();
}

void WBPageContainerView::ResizeCurPageView() {
    // While no page is picked there is nothing to lay out; InitView picks one.
    if (m_nCurPage == kNoPage) return;
    m_Layout = WBComputePageLayout(m_PageWidth, m_PageHeight, m_dScale, m_nFrameWidth, m_nFrameHeight,
                                   m_nMarginLeft, m_nMarginTop, m_nMarginRight, m_nMarginBottom);
    FrameLogPrint(3, "whiteboard: board %u document %dx%d, page at (%d,%d) %dx%d\n", m_nWBID,
                  m_Layout.docWidth, m_Layout.docHeight, m_Layout.pageX, m_Layout.pageY, m_Layout.pageWidth,
                  m_Layout.pageHeight);
    // A smaller document or a larger frame can leave the old offset past the end. With a document
    // 1500 wide and a frame of 1000 the offset is cut to 500 at most; when the document fits, to
    // 0.
    m_nScrollX = std::min(m_nScrollX, std::max(0, m_Layout.docWidth - m_nFrameWidth));
    m_nScrollY = std::min(m_nScrollY, std::max(0, m_Layout.docHeight - m_nFrameHeight));
    OnLayout();
}

void WBPageContainerView::AutoScrollToTopLeft() {
    m_nScrollX = 0;
    m_nScrollY = 0;
    OnScroll();
}

void WBPageContainerView::Repaint() {
    ++m_nRepaints;
    OnRepaint();
}

void WBPageContainerView::SetCurZoom(uint64_t, int zoom) {
    m_dScale = zoom / 100.0;
    // Layout comes first, so that the scroll hook and the repaint already find the new scale's
    // layout.
    ResizeCurPageView();
    AutoScrollToTopLeft();
    Repaint();
}

void WBPageContainerView::SetCurPage(uint64_t, int page) {
    // Pages come in counted from 1 and are drawn by an index from 0: 3 becomes 2, and 0 or less
    // falls back to the first page.
    m_nPageIndex = page <= 0 ? 0 : static_cast<uint32_t>(page - 1);
    Repaint();
}

// The page counts from 0 here, unlike in SetCurPage, and is brought into range: with 5 pages, -1
// becomes 0 and 9 becomes 4. The size must be the unscaled one, as the layout multiplies it by
// m_dScale, and it is taken only when both pointers are given.
void WBPageContainerView::InitView(uint64_t, int totalPages, int page, int, int* width, int* height,
                                   char const*, int, int) {
    if (width && height) {
        m_PageWidth = *width;
        m_PageHeight = *height;
    }
    if (page < 0)
        m_nCurPage = 0;
    else if (page < totalPages)
        m_nCurPage = static_cast<uint32_t>(page);
    else
        m_nCurPage = static_cast<uint32_t>(totalPages - 1);  // all bits set without pages
    ResizeCurPageView();
    AutoScrollToTopLeft();
}

void WBPageContainerView::UpdateRect(uint64_t, int*, int*, int*, int*, int8_t) {
    Repaint();
}
void WBPageContainerView::UpdateDocument(uint64_t) {
    Repaint();
}
void WBPageContainerView::OnUpdateViewBkColor(uint64_t, int) {
    Repaint();
}

void WBPageContainerView::GetWndSize(uint64_t, int* width, int* height) {
    if (width) *width = m_nFrameWidth - (m_nMarginLeft + m_nMarginRight);
    if (height) *height = m_nFrameHeight - (m_nMarginTop + m_nMarginBottom);
}

void WBPageContainerView::SetScrollPosition(uint64_t, int* x, int* y) {
    if (!x || !y) return;
    // Counted from the top left; the range is what the document view
    // exceeds the visible area by.
    const int rangeX = std::max(0, m_Layout.docWidth - m_nFrameWidth);
    const int rangeY = std::max(0, m_Layout.docHeight - m_nFrameHeight);
    // With a range of 500, 700 becomes 500 and -20 becomes 0; a document that fits has range 0 and
    // stays at its top left.
    m_nScrollX = std::clamp(*x, 0, rangeX);
    m_nScrollY = std::clamp(*y, 0, rangeY);
    OnScroll();
}

bool WBPageContainerView::AddWB(uint64_t, char const*, int) {
    return false;
}

void WBPageContainerView::DrawPage(WBContext* context, tagRECT const& dirty) {
    // OnDraw takes the rectangle by a non-const pointer, so it gets a copy.
    tagRECT r = dirty;
    if (m_pController) m_pController->OnDraw(m_nWBID, static_cast<int>(m_nPageIndex), context, &r);
}

// ---- the bridge ----

void MultiWBViewCppAdaptor::SetContainerFactory(ContainerFactory factory) {
    Factory() = std::move(factory);
}

// The container stays owned by m_Views, so the pointer is good until CloseWB or ClearWB. An
// unknown board gives null, which is how the forwarding calls skip it.
WBPageContainerView* MultiWBViewCppAdaptor::GetContainer(uint32_t wbID) {
    auto it = m_Views.find(wbID);
    return it == m_Views.end() ? nullptr : it->second.get();
}

MultiWBViewProtocol* MultiWBViewCppAdaptor::View(uint32_t wbID) {
    return GetContainer(wbID);
}

void MultiWBViewCppAdaptor::Enable(int8_t enable, int8_t enableDoc, int8_t enableSave) {
    for (auto& [id, v] : m_Views) v->Enable(enable, enableDoc, enableSave);
    if (m_pDelegate) m_pDelegate->Enable(enable, enableDoc, enableSave);
}

void MultiWBViewCppAdaptor::SetFollowPage(int8_t follow) {
    for (auto& [id, v] : m_Views) v->SetFollowPage(follow);
    if (m_pDelegate) m_pDelegate->SetFollowPage(follow);
}

void MultiWBViewCppAdaptor::UpdateToolBar(uint32_t wbID) {
    if (auto* v = View(wbID)) v->UpdateToolBar(wbID);
    if (m_pDelegate) m_pDelegate->UpdateToolBar(wbID);
}

void MultiWBViewCppAdaptor::SetCurZoom(uint32_t wbID, int zoom) {
    // The delegate is not told of the zoom; the container does the scaling.
    if (auto* v = View(wbID)) v->SetCurZoom(wbID, zoom);
}

void MultiWBViewCppAdaptor::SetTotalPage(uint32_t wbID, int total) {
    if (auto* v = View(wbID)) v->SetTotalPage(wbID, total);
    if (m_pDelegate) m_pDelegate->SetTotalPage(wbID, total);
}

void MultiWBViewCppAdaptor::SetCurPage(uint32_t wbID, int page) {
    if (auto* v = View(wbID)) v->SetCurPage(wbID, page);
    if (m_pDelegate) m_pDelegate->SetCurPage(wbID, page);
}

void MultiWBViewCppAdaptor::SetMessage(uint32_t wbID, char const* text) {
    if (auto* v = View(wbID)) v->SetMessage(wbID, text ? text : "");
    if (m_pDelegate) m_pDelegate->SetMessage(wbID, text ? text : "");
}

void MultiWBViewCppAdaptor::SetProgress(uint32_t wbID, int percent) {
    if (auto* v = View(wbID)) v->SetProgress(wbID, percent);
    if (m_pDelegate) m_pDelegate->SetProgress(wbID, percent);
}

void MultiWBViewCppAdaptor::SetCurTool(uint32_t wbID, WB_DRAW_TOOLS tool) {
    if (auto* v = View(wbID)) v->SetCurTool(wbID, tool);
    if (m_pDelegate) m_pDelegate->SetCurTool(wbID, tool);
}

void* MultiWBViewCppAdaptor::GetWndHandle(uint32_t wbID) {
    return m_pDelegate ? m_pDelegate->GetWndHandle(wbID) : nullptr;
}

void MultiWBViewCppAdaptor::GetWndSize(uint32_t wbID, tagSIZE& size) {
    if (auto* v = View(wbID)) {
        // The incoming values are handed over as defaults, so a container that writes nothing, or
        // a board without one, leaves size as it was.
        int w = size.cx, h = size.cy;
        v->GetWndSize(wbID, &w, &h);
        size = tagSIZE{w, h};
    }
}

void MultiWBViewCppAdaptor::UpdateRect(uint32_t wbID, tagRECT const& rect, int8_t erase) {
    if (auto* v = View(wbID)) {
        tagRECT r = rect;
        v->UpdateRect(wbID, &r.left, &r.top, &r.right, &r.bottom, erase);
    }
}

void MultiWBViewCppAdaptor::SetViewSize(uint32_t wbID, tagSIZE const& size) {
    if (auto* v = View(wbID)) v->SetViewSize(wbID, size.cx, size.cy);
}

void MultiWBViewCppAdaptor::GetViewSize(uint32_t wbID, tagSIZE& size) {
    if (auto* v = View(wbID)) {
        int w = size.cx, h = size.cy;
        v->GetViewSize(wbID, &w, &h);
        size = tagSIZE{w, h};
    }
}

void MultiWBViewCppAdaptor::GetViewOrg(uint32_t wbID, tagPOINT& origin) {
    if (auto* v = View(wbID)) {
        int x = origin.x, y = origin.y;
        v->GetViewOrg(wbID, &x, &y);
        origin = tagPOINT{x, y};
    }
}

void MultiWBViewCppAdaptor::UpdateDocument(uint32_t wbID) {
    if (auto* v = View(wbID)) v->UpdateDocument(wbID);
}

void MultiWBViewCppAdaptor::NextAnimation(uint32_t wbID) {
    if (auto* v = View(wbID)) v->NextAnimation(wbID);
    if (m_pDelegate) m_pDelegate->NextAnimation(wbID);
}

// The tabs' order is the order the boards were added in: the bridge
// answers from it, so that closing the active board selects its neighbour
// whatever the delegate answers.
int MultiWBViewCppAdaptor::GetWBIndex(uint32_t wbID) {
    for (size_t i = 0; i < m_Order.size(); ++i)
        if (m_Order[i] == wbID) return static_cast<int>(i);
    // An unknown board also gives 0, the same as the first tab. With boards added as 5, 9, 7,
    // board 9 has index 1; once it is closed, index 1 is board 7.
    return 0;
}

uint32_t MultiWBViewCppAdaptor::GetWBID(int index) {
    return index >= 0 && static_cast<size_t>(index) < m_Order.size() ? m_Order[static_cast<size_t>(index)]
                                                                     : 0;
}

uint32_t MultiWBViewCppAdaptor::GetWBCount() {
    return static_cast<uint32_t>(m_Views.size());
}

void MultiWBViewCppAdaptor::ClearWB() {
    // Each container hears of it before it is destroyed; the delegate is told last, when the
    // bridge already counts no boards.
    for (auto& [id, v] : m_Views) v->ClearWB();
    m_Views.clear();
    m_Order.clear();
    if (m_pDelegate) m_pDelegate->ClearWB();
}

void MultiWBViewCppAdaptor::ActiveWB(uint32_t wbID) {
    if (auto* v = View(wbID)) v->ActiveWB(wbID);
    if (m_pDelegate) m_pDelegate->ActiveWB(wbID);
}

void MultiWBViewCppAdaptor::CloseWB(uint32_t wbID) {
    // Both are told while the board is still listed, so GetWBIndex finds it during these calls.
    // Erasing comes last because it destroys the container.
    if (auto* v = View(wbID)) v->CloseWB(wbID);
    if (m_pDelegate) m_pDelegate->CloseWB(wbID);
    m_Views.erase(wbID);
    std::erase(m_Order, wbID);
}

bool MultiWBViewCppAdaptor::AddWB(uint32_t wbID, char const* name, int docType) {
    QV_ASSERT_MAIN_THREAD();
    // A duplicate is refused before the delegate hears of it, so the board's present container is
    // never replaced.
    if (m_Views.count(wbID)) return false;
    // The delegate goes first because the parent handle asked for next comes from it.
    if (!m_pDelegate || !m_pDelegate->AddWB(wbID, name ? name : "", docType)) return false;
    void* parent = GetWndHandle(wbID);
    if (!parent || !m_pController) return false;
    // The controller must hold the board already: the container's page size comes from its
    // document.
    CWBController* board = m_pController->GetWBController(wbID);
    if (!board) return false;
    tagSIZE page{0, 0};
    board->GetDoc().GetPageSize(page);
    IWMultiWBController* controller = m_pController;
    std::unique_ptr<WBPageContainerView> view =
        Factory() ? Factory()(parent, page, wbID, controller)
                  : std::make_unique<WBPageContainerView>(page, wbID, controller);
    // A factory may return null; checking before the insert keeps null views out of m_Views, whose
    // loops call through each entry unchecked.
    if (!view) return false;
    m_Views[wbID] = std::move(view);
    m_Order.push_back(wbID);
    return true;
}

void MultiWBViewCppAdaptor::SetScrollPosition(uint32_t wbID, tagPOINT position) {
    if (auto* v = View(wbID)) v->SetScrollPosition(wbID, &position.x, &position.y);
}

void MultiWBViewCppAdaptor::SetScrollRealPosition(uint32_t wbID, tagPOINT position, int8_t send) {
    if (auto* v = View(wbID)) v->SetScrollRealPosition(wbID, position.x, position.y, send);
}

void MultiWBViewCppAdaptor::GetScrollRealPosition(uint32_t wbID, tagPOINT& position) {
    if (auto* v = View(wbID)) {
        int x = position.x, y = position.y;
        v->GetScrollRealPosition(wbID, &x, &y);
        position = tagPOINT{x, y};
    }
}

uint32_t MultiWBViewCppAdaptor::MessageBox(char const* text, uint32_t type) {
    return m_pDelegate ? m_pDelegate->MessageBox(text ? text : "", type) : 0;
}

void MultiWBViewCppAdaptor::WrongFormat(uint64_t wbID) {
    if (auto* v = View(static_cast<uint32_t>(wbID))) v->WrongFormat(wbID);
}

void MultiWBViewCppAdaptor::OnUpdateViewBkColor(uint32_t wbID, int index) {
    if (auto* v = View(wbID)) v->OnUpdateViewBkColor(wbID, index);
    if (m_pDelegate) m_pDelegate->OnUpdateViewBkColor(wbID, index);
}

void MultiWBViewCppAdaptor::InitView(uint32_t wbID, int totalPages, int page, int zoom, tagSIZE& size,
                                     char const* message, int progress, int colourIndex) {
    int w = size.cx, h = size.cy;
    if (auto* v = View(wbID)) {
        // The board gives its page scaled by its zoom; the container scales
        // by the zoom itself, so it is given the document's page.
        int pw = w, ph = h;
        if (CWBController* board = m_pController ? m_pController->GetWBController(wbID) : nullptr) {
            tagSIZE real{0, 0};
            // An 800x600 page at 50% arrives here as 400x300; passing that on would scale it
            // twice, to 200x150. Without a board or a usable size the incoming one is used.
            if (board->GetDoc().GetPageSize(real, board->GetRotationAngle()) && real.cx > 0 && real.cy > 0) {
                pw = real.cx;
                ph = real.cy;
            }
        }
        v->InitView(wbID, totalPages, page, zoom, &pw, &ph, message ? message : "", progress, colourIndex);
    }
    if (m_pDelegate)
        m_pDelegate->InitView(wbID, totalPages, page, zoom, &w, &h, message ? message : "", progress,
                              colourIndex);
    // Only the delegate can have changed w and h, since the container was given pw and ph.
    size = tagSIZE{w, h};
}
