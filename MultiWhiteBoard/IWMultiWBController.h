// The board set as the user interface sees it: the core bridge turns pages,
// sets zoom and background and selects boards through it, and the page
// views draw through it. Every call names a board; a board that is not in
// the set answers the default named beside the call and changes nothing.
// Operations are in slot order. Main thread only.
#pragma once

#include <cstdint>

#include "MultiWhiteBoard/WBDef.h"
#include "framecore/zarivuve/WGuid.h"

struct WBDocShareSetting;
struct WFILELISTITEM;
class IWMultiFileManager;

// The tool settings every new board receives.
struct WBToolAttribInfo {
    WB_LINESTYLE nLineStyle;
    int32_t nLineWidth;
    uint32_t dwLineColor;
    tagLOGFONTA logFont;
    uint32_t dwTextColor;
    WB_FILLMODE nFillMode;
    WB_BRUSHSTYLE nBrushStyle;
    uint32_t dwBrushColor;
    WB_DRAW_TOOLS nTool;
};

class IWMultiWBController {
public:
    virtual int32_t GetWBDocType(uint32_t wbID) = 0;                      // 1
    virtual void OnClickedWBTool(uint32_t wbID, WB_DRAW_TOOLS tool) = 0;  // kept for later boards too
    virtual uint32_t GetWBTool(uint32_t wbID) = 0;                        // 0
    virtual uint32_t GetLineStyle(uint32_t wbID) = 0;                     // 0
    // The setters of the shared tool settings apply to every board.
    virtual void OnSetLineStyle(uint32_t wbID, WB_LINESTYLE style) = 0;
    virtual int GetLineWidth(uint32_t wbID) = 0;  // 1
    virtual void OnSetLineWidth(uint32_t wbID, int width) = 0;
    virtual uint32_t GetLineColor(uint32_t wbID) = 0;  // 0
    virtual void OnSetLineColor(uint32_t wbID, uint32_t colour) = 0;
    virtual uint32_t GetFillMode(uint32_t wbID) = 0;  // 0
    virtual void OnSetFillMode(uint32_t wbID, WB_FILLMODE mode) = 0;
    virtual uint32_t GetBrushStyle(uint32_t wbID) = 0;  // 0
    virtual void OnSetBrushStyle(uint32_t wbID, WB_BRUSHSTYLE style) = 0;
    virtual uint32_t GetBrushColor(uint32_t wbID) = 0;  // 0
    virtual void OnSetBrushColor(uint32_t wbID, uint32_t colour) = 0;
    virtual void GetLogFont(uint32_t wbID, tagLOGFONTA& font) = 0;  // left as it is
    virtual void OnSetLogFont(uint32_t wbID, tagLOGFONTA const& font) = 0;
    virtual uint32_t GetTextColor(uint32_t wbID) = 0;  // 0
    virtual void OnSetTextColor(uint32_t wbID, uint32_t colour) = 0;
    virtual int GetTotalPage(uint32_t wbID) = 0;  // 0
    virtual int GetCurPage(uint32_t wbID) = 0;    // 0
    virtual void OnSetCurPage(uint32_t wbID, int page) = 0;
    virtual bool GetBGFileGuid(uint32_t wbID, GUID& guid) = 0;           // true, guid left as it is
    virtual char const* GetPageBGFileName(uint32_t wbID, int page) = 0;  // null
    virtual int GetCurZoom(uint32_t wbID) = 0;                           // 100
    virtual void OnSetCurZoom(uint32_t wbID, int zoom) = 0;
    virtual bool EnableZoom(uint32_t wbID) = 0;  // false
    virtual void OnNextAnimation(uint32_t wbID) = 0;
    virtual void OnRotateView(uint32_t wbID, emAngle angle) = 0;
    virtual void OnSetViewBkColor(uint32_t wbID, int index) = 0;
    virtual void GetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) = 0;
    virtual void OnSetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) = 0;
    virtual void OnDraw(uint32_t wbID, WBContext* context, tagRECT* area) = 0;
    // What the page views call: one page (0-based) of the board.
    virtual void OnDraw(uint32_t wbID, int pageIndex, WBContext* context, tagRECT* area) = 0;
    virtual void OnKeyDown(uint32_t wbID, uint32_t key, uint32_t repeat, uint32_t flags) = 0;
    virtual void OnLButtonDown(uint32_t wbID, tagPOINT const& point) = 0;
    virtual void OnLButtonUp(uint32_t wbID, tagPOINT const& point) = 0;
    virtual void OnRButtonDown(uint32_t wbID, tagPOINT const& point) = 0;
    virtual void OnRButtonUp(uint32_t wbID, tagPOINT const& point) = 0;
    virtual void OnMouseMove(uint32_t wbID, tagPOINT const& point) = 0;
    virtual void OnWndSizeChanged(uint32_t wbID, tagSIZE const& size) = 0;
    virtual uint32_t GetActiveWBID() = 0;
    virtual uint32_t GetMaxWBCount() = 0;
    virtual uint32_t GetControlCount() = 0;
    virtual void OnSelectingWB(uint32_t wbID) = 0;
    virtual void OnClosingWB(uint32_t wbID) = 0;
    virtual void OnClearWB() = 0;
    // A local file (null: a blank board); the new board's id or 0.
    virtual uint32_t OnOpen(wchar_t const* path, int docType) = 0;
    // A file of the room's list; the board's id or 0.
    virtual uint32_t OnOpen(WFILELISTITEM const& item) = 0;
    virtual bool OnSave(uint32_t wbID, uint32_t saveType, wchar_t const* path) = 0;  // false
    virtual void OnSetFollowPage(bool follow) = 0;
    virtual bool GetFollowPage() = 0;
    virtual WBDocShareSetting* GetDocShareSetting() = 0;
    virtual IWMultiFileManager* GetFileManager() = 0;
    virtual void SetFileFixedFolder(wchar_t const* folder) = 0;
    virtual wchar_t const* GetFileFixedFolder() = 0;
    virtual WBToolAttribInfo* GetToolAttribInfo() = 0;

protected:
    ~IWMultiWBController() = default;
};
