// The drawing tools of a board: selection, deletion, the object tools (line,
// arrow, pencil, highlighter, rectangle, rounded rectangle, ellipse, hand
// mark, text), the picture tool and the hand drag. The board controller
// makes the current tool and hands it mouse and key events in view
// coordinates; a tool turns them into page units, builds or changes objects
// on the current page, announces each change to the shared-document mapping
// and asks the view to repaint what changed. Main thread only.
//
// Orientation: view points arrive in the model's bottom-up orientation (a
// view that receives top-down mouse positions mirrors them on its height
// first), so objects made by the tools lie where they are drawn; the
// shared-document mapping mirrors outgoing objects as it mirrors incoming
// ones.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "MultiWhiteBoard/WBDef.h"
#include "MultiWhiteBoard/WBObject.h"

class CWBDoc;
class CWBPage;
class IWMultiWBView;
class IWMultiFileManager;
class IMultiWBMsgParser;

class CWBTool {
public:
    explicit CWBTool(uint32_t toolID = WBTOOL_NONE) : m_dwToolID(toolID) {}
    virtual ~CWBTool();
    CWBTool(CWBTool const&) = delete;
    CWBTool& operator=(CWBTool const&) = delete;

    virtual bool Open(uint32_t wbID, CWBDoc* doc, IWMultiWBView* view, IWMultiFileManager* fileManager,
                      WBSETTING* settings, IMultiWBMsgParser* parser);
    virtual void Close();
    // A tool that clears `keep` is not kept.
    virtual void OnActiveTool(int8_t& keep);
    virtual void OnDraw(WBContext* context);
    virtual void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags);
    virtual void OnLButtonDown(tagPOINT const& point);
    virtual void OnLButtonUp(tagPOINT const& point);
    virtual void OnRButtonDown(tagPOINT const& point);
    virtual void OnRButtonUp(tagPOINT const& point);
    virtual void OnMouseMove(tagPOINT const& point);
    virtual void OnPageChanged();
    virtual void OnZoomChanged();
    virtual void OnObjectDeleted(uint32_t id);
    virtual bool IsCreatingObject();

    // View and page coordinates (nothing happens without view and settings).
    void DPToLP(tagPOINT& point, bool rotate);
    void DPToLP(tagRECT& rect, bool rotate);
    void LPToDP(tagPOINT& point, bool rotate);
    void LPToDP(tagRECT& rect, bool rotate);
    // A view point in page units, rotated.
    tagPOINT PagePoint(tagPOINT point);
    int32_t GetAngle() const;
    uint32_t GetToolID() const { return m_dwToolID; }

protected:
    CWBPage* CurrentPage() const;
    int CurrentPageNumber() const;
    tagSIZE PageSize() const;
    // The view repaints `rect` (view units).
    void Repaint(tagRECT const& rect);
    // A page rectangle to the view (rotated), grown by `grow` view units on
    // each side, repainted.
    void RepaintPageRect(tagRECT rect, bool rotate, int32_t grow);
    // num and den of the board's drawing scale.
    void DrawScale(int& num, int& den) const;

    uint32_t m_dwToolID;
    uint32_t m_dwWBID = 0;
    CWBDoc* m_pDoc = nullptr;
    IWMultiWBView* m_pView = nullptr;
    WBSETTING* m_pSetting = nullptr;
    IWMultiFileManager* m_pFileManager = nullptr;
    IMultiWBMsgParser* m_pParser = nullptr;
};

class CSelectTool : public CWBTool {
public:
    explicit CSelectTool(uint32_t toolID = WBTOOL_SELECT) : CWBTool(toolID) {}

    void OnActiveTool(int8_t& keep) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(tagPOINT const& point) override;
    void OnLButtonUp(tagPOINT const& point) override;
    void OnMouseMove(tagPOINT const& point) override;
    void OnPageChanged() override;
    void OnObjectDeleted(uint32_t id) override;

    enum DragState : uint32_t { Idle = 0, DraggingHandle = 1, DraggingSelection = 2, Banding = 3 };
    uint32_t GetDragState() const { return m_dwDragState; }
    std::list<CWBObject*> const& GetSelection() const { return m_Selection; }
    // The cursor hint for a page point (this platform shows no cursor).
    uint32_t GetCurSor(tagPOINT const& pagePoint);

protected:
    void EndDragPoint(tagPOINT const& p);
    void EndDragObj(tagPOINT const& p);
    void EndSelectObject(tagPOINT const& a, tagPOINT const& b);
    void DeleteSelectObjects();
    void RepaintBand(tagPOINT const& p);
    // Moves the selection to p; with `announce`, each moved object is sent.
    void MoveSelection(tagPOINT const& p, bool announce);
    // The handle drag's step to p.
    void MoveHandle(tagPOINT const& p, bool turnText);
    // Drops selected objects that are no longer on the current page.
    void PruneSelection();
    // The union of the selection's update rectangles (texts turned back).
    bool SelectionRect(tagRECT& out);
    bool IsText(CWBObject* o) const;

    uint32_t m_dwDragState = Idle;
    std::list<CWBObject*> m_Selection;
    CWBObject* m_pDragObj = nullptr;
    tagPOINT m_ptPress{0, 0};
    tagPOINT m_ptLast{0, 0};
    int32_t m_nDragIndex = -1;
};

class CDeleteTool : public CSelectTool {
public:
    CDeleteTool() : CSelectTool(WBTOOL_DELETE) {}
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(tagPOINT const& point) override;
    void OnLButtonUp(tagPOINT const& point) override;
    void OnMouseMove(tagPOINT const& point) override;

private:
    uint8_t m_bPressed = 0;
};

class CHandDragTool : public CWBTool {
public:
    CHandDragTool() : CWBTool(WBTOOL_HANDDRAG) {}
    void OnActiveTool(int8_t& keep) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(tagPOINT const& point) override;
    void OnLButtonUp(tagPOINT const& point) override;
    void OnMouseMove(tagPOINT const& point) override;
    void OnPageChanged() override;
    // Moves the view's real scroll position by last - p (nothing calls it on
    // this platform).
    void OnDrag(tagPOINT const& p, bool final);

private:
    uint8_t m_bPressed = 0;
    uint8_t m_bDragged = 0;
    tagPOINT m_ptLast{0, 0};
};

class CDrawObjectTool : public CWBTool {
public:
    explicit CDrawObjectTool(uint32_t toolID) : CWBTool(toolID) {}
    ~CDrawObjectTool() override;

    void Close() override;
    void OnActiveTool(int8_t& keep) override;
    void OnDraw(WBContext* context) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(tagPOINT const& point) override;
    void OnLButtonUp(tagPOINT const& point) override;
    void OnRButtonDown(tagPOINT const& point) override;
    void OnRButtonUp(tagPOINT const& point) override;
    void OnMouseMove(tagPOINT const& point) override;
    void OnPageChanged() override;
    void OnZoomChanged() override;
    bool IsCreatingObject() override;

    virtual void OnEventResult(int result);
    virtual void EndObjectCreate(int8_t keep);
    // A new empty object of the tool's kind.
    virtual CWBObject* CreateObject(tagPOINT const& point) = 0;

    static uint32_t GenerateObjectID();
    CWBObject* GetCreatingObject() const { return m_pObject.get(); }

protected:
    // The building object (if any) takes the page point of a mouse event.
    void PassToObject(tagPOINT const& point, int32_t (CWBObject::*event)(tagPOINT const&));

    std::unique_ptr<CWBObject> m_pObject;
};

// The object tools differ only in the kind they make.
class CShapeTool : public CDrawObjectTool {
public:
    CShapeTool(uint32_t toolID, uint32_t objectType) : CDrawObjectTool(toolID), m_dwObjType(objectType) {}
    CWBObject* CreateObject(tagPOINT const& point) override;

private:
    uint32_t m_dwObjType;
};

class CLineTool : public CShapeTool {
public:
    CLineTool() : CShapeTool(WBTOOL_LINE, WBOBJ_LINE) {}
};
class CArrowTool : public CShapeTool {
public:
    CArrowTool() : CShapeTool(WBTOOL_ARROW, WBOBJ_ARROW) {}
};
class CPencilTool : public CShapeTool {
public:
    CPencilTool() : CShapeTool(WBTOOL_PENCIL, WBOBJ_PENCIL) {}
};
class CMaskPencilTool : public CShapeTool {
public:
    CMaskPencilTool() : CShapeTool(WBTOOL_MASKPENCIL, WBOBJ_MASKPENCIL) {}
};
class CRectTool : public CShapeTool {
public:
    CRectTool() : CShapeTool(WBTOOL_RECT, WBOBJ_RECT) {}
};
class CRoundRectTool : public CShapeTool {
public:
    CRoundRectTool() : CShapeTool(WBTOOL_ROUNDRECT, WBOBJ_ROUNDRECT) {}
};
class CEllipseTool : public CShapeTool {
public:
    CEllipseTool() : CShapeTool(WBTOOL_ELLIPSE, WBOBJ_ELLIPSE) {}
};
class CHandTool : public CShapeTool {
public:
    CHandTool() : CShapeTool(WBTOOL_HAND, WBOBJ_HAND) {}
};

// This platform has no text entry: a text box is tracked and repainted, but
// no text object reaches a page through this tool.
class CTextTool : public CDrawObjectTool {
public:
    CTextTool() : CDrawObjectTool(WBTOOL_TEXT) {}
    void Close() override;
    void OnLButtonDown(tagPOINT const& point) override;
    void OnLButtonUp(tagPOINT const& point) override;
    void OnRButtonDown(tagPOINT const& point) override;
    void OnRButtonUp(tagPOINT const& point) override;
    void OnMouseMove(tagPOINT const& point) override;
    void EndObjectCreate(int8_t keep) override;
    CWBObject* CreateObject(tagPOINT const& point) override;

    bool IsTracking() const { return m_bTracking != 0; }

private:
    uint8_t m_bTracking = 0;
    tagPOINT m_ptStart{0, 0};
    tagPOINT m_ptEnd{0, 0};
};

class CPicFileTool : public CWBTool {
public:
    CPicFileTool() : CWBTool(WBTOOL_PICFILE) {}
    void OnActiveTool(int8_t& keep) override;
    // Places the picture at `path` (split at its last "/" or "\") with its
    // top-left corner at `position` (page units); false when it is refused.
    virtual bool CreatePicObject(char const* path, int8_t flag, tagPOINT position);
};

// The tool of an id, not yet opened; null for ids that make none.
CWBTool* NewWBTool(uint32_t toolID);
