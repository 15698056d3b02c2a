// The view bridge of a board set: the board controllers and the set
// controller report through IWMultiWBView, and the bridge turns each call
// into the MultiWBViewProtocol message of the same name, sent to the
// board's page container, to the view delegate (the meeting window's data
// area), or to both. For each board it makes one page container: a
// scrolling area with margins of 20 around one page, sized by the zoom,
// placed in the view the delegate gives for the board; the page inside it
// draws by calling back into the set controller. The containers take no
// mouse, key or size input.
//
// Containers are made by a factory: by default a windowless one that keeps
// the layout (for the driver and tests); the Qt page views install theirs.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "MultiWhiteBoard/MultiWBViewProtocol.h"
#include "MultiWhiteBoard/WBInterfaces.h"

class CMultiWBController;
class IWMultiWBController;

// Where a page sits in its container, in the container's own terms: y grows
// upwards from the bottom edge of the document view.
struct WBPageLayout {
    int docWidth = 0, docHeight = 0;
    int pageX = 0, pageY = 0, pageWidth = 0, pageHeight = 0;
    bool hScroller = false, vScroller = false;
};

// The layout of a page of `pageWidth` x `pageHeight` at `scale` in a
// visible area of `viewWidth` x `viewHeight` with the margins given.
WBPageLayout WBComputePageLayout(double pageWidth, double pageHeight, double scale, int viewWidth,
                                 int viewHeight, int left = 20, int top = 20, int right = 20,
                                 int bottom = 20);

// One board's container. The base keeps the state and the layout; a
// platform container shows them.
class WBPageContainerView : public MultiWBViewProtocol {
public:
    static constexpr uint32_t kNoPage = 0xFFFFFFFFu;

    WBPageContainerView(tagSIZE pageSize, uint32_t wbID, IWMultiWBController* controller);
    ~WBPageContainerView() override = default;

    void SetCurZoom(uint64_t wbID, int zoom) override;
    void SetCurPage(uint64_t wbID, int page) override;
    void InitView(uint64_t wbID, int totalPages, int page, int zoom, int* width, int* height,
                  char const* message, int progress, int colour) override;
    void UpdateRect(uint64_t wbID, int* left, int* top, int* right, int* bottom, int8_t erase) override;
    void UpdateDocument(uint64_t wbID) override;
    void OnUpdateViewBkColor(uint64_t wbID, int colour) override;
    void GetWndSize(uint64_t wbID, int* width, int* height) override;
    void SetScrollPosition(uint64_t wbID, int* x, int* y) override;
    bool AddWB(uint64_t wbID, char const* name, int docType) override;

    // The visible area's size changed (the platform's resize).
    void SetFrameSize(int width, int height);
    int FrameWidth() const { return m_nFrameWidth; }
    int FrameHeight() const { return m_nFrameHeight; }

    WBPageLayout const& Layout() const { return m_Layout; }
    uint32_t PageIndex() const { return m_nPageIndex; }
    uint32_t CurPage() const { return m_nCurPage; }
    double Scale() const { return m_dScale; }
    uint32_t WBID() const { return m_nWBID; }
    // Top-left scroll position of the visible area in the document view.
    int ScrollX() const { return m_nScrollX; }
    int ScrollY() const { return m_nScrollY; }
    int RepaintCount() const { return m_nRepaints; }
    IWMultiWBController* Controller() const { return m_pController; }

    // Draws the page through the controller; `dirty` in page-view units,
    // y upwards from the bottom.
    void DrawPage(WBContext* context, tagRECT const& dirty);

protected:
    // The platform shows a new layout, scroll position or page.
    virtual void OnLayout() {}
    virtual void OnRepaint() {}
    virtual void OnScroll() {}

private:
    void ResizeCurPageView();
    void AutoScrollToTopLeft();
    void Repaint();

    int m_nMarginLeft = 20, m_nMarginTop = 20, m_nMarginRight = 20, m_nMarginBottom = 20;
    uint32_t m_nCurPage = 0;
    uint32_t m_nColor = 0;
    double m_dScale = 1.0;
    uint32_t m_nWBID;
    IWMultiWBController* m_pController;
    double m_PageWidth, m_PageHeight;
    uint32_t m_nPageIndex = 0;
    int m_nFrameWidth = 600, m_nFrameHeight = 500;
    int m_nScrollX = 0, m_nScrollY = 0;
    int m_nRepaints = 0;
    WBPageLayout m_Layout;
};

class MultiWBViewCppAdaptor : public IWMultiWBView {
public:
    // Makes the container of a board in `parent` (the delegate's view).
    using ContainerFactory = std::function<std::unique_ptr<WBPageContainerView>(
        void* parent, tagSIZE pageSize, uint32_t wbID, IWMultiWBController* controller)>;
    // The factory of every bridge made after it; null restores the
    // windowless one.
    static void SetContainerFactory(ContainerFactory factory);

    MultiWBViewCppAdaptor() = default;
    ~MultiWBViewCppAdaptor() override = default;

    void SetDelegate(MultiWBViewProtocol* delegate) { m_pDelegate = delegate; }
    void SetController(CMultiWBController* controller) { m_pController = controller; }
    WBPageContainerView* GetContainer(uint32_t wbID);

    void Enable(int8_t enable, int8_t enableDoc, int8_t enableSave) override;
    void SetFollowPage(int8_t follow) override;
    void UpdateToolBar(uint32_t wbID) override;
    void SetCurZoom(uint32_t wbID, int zoom) override;
    void SetTotalPage(uint32_t wbID, int total) override;
    void SetCurPage(uint32_t wbID, int page) override;
    void SetMessage(uint32_t wbID, char const* text) override;
    void SetProgress(uint32_t wbID, int percent) override;
    void SetCurTool(uint32_t wbID, WB_DRAW_TOOLS tool) override;
    void* GetWndHandle(uint32_t wbID) override;
    void GetWndSize(uint32_t wbID, tagSIZE& size) override;
    void UpdateRect(uint32_t wbID, tagRECT const& rect, int8_t erase) override;
    void SetViewSize(uint32_t wbID, tagSIZE const& size) override;
    void GetViewSize(uint32_t wbID, tagSIZE& size) override;
    void GetViewOrg(uint32_t wbID, tagPOINT& origin) override;
    void UpdateDocument(uint32_t wbID) override;
    void NextAnimation(uint32_t wbID) override;
    int GetWBIndex(uint32_t wbID) override;
    uint32_t GetWBID(int index) override;
    uint32_t GetWBCount() override;
    void ClearWB() override;
    void ActiveWB(uint32_t wbID) override;
    void CloseWB(uint32_t wbID) override;
    bool AddWB(uint32_t wbID, char const* name, int docType) override;
    void SetScrollPosition(uint32_t wbID, tagPOINT position) override;
    void SetScrollRealPosition(uint32_t wbID, tagPOINT position, int8_t send) override;
    void GetScrollRealPosition(uint32_t wbID, tagPOINT& position) override;
    uint32_t MessageBox(char const* text, uint32_t type) override;
    void WrongFormat(uint64_t wbID) override;
    void OnUpdateViewBkColor(uint32_t wbID, int index) override;
    void InitView(uint32_t wbID, int totalPages, int page, int zoom, tagSIZE& size, char const* message,
                  int progress, int colourIndex) override;

private:
    MultiWBViewProtocol* View(uint32_t wbID);

    MultiWBViewProtocol* m_pDelegate = nullptr;
    CMultiWBController* m_pController = nullptr;
    std::map<uint32_t, std::unique_ptr<WBPageContainerView>> m_Views;
    std::vector<uint32_t> m_Order;  // the tabs, as added
};
