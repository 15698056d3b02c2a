// One whiteboard: its document, tool settings, remote pointer and current
// tool. It opens the document (a local file, a room file, or the copy that
// arrives from the shared document), keeps the current page, zoom, scroll,
// rotation and background colour, draws the board into a context for a page
// view, hands mouse events to the tool, and applies what other participants
// change. Reports go to the board's view and, for local changes others must
// see, to the shared-document mapping. Created by the board set, which calls
// it through IWBController; main thread only (checked at each entry).
#pragma once

#include <cstdint>
#include <string>

#include "MultiWhiteBoard/Indicator.h"
#include "MultiWhiteBoard/WBDef.h"
#include "MultiWhiteBoard/WBDoc.h"
#include "framecore/zarivuve/WGuid.h"

class IComponentFactory;
class IWMultiWBView;
class IWMultiFileManager;
class IMultiWBMsgParser;
class CWBTool;
struct WBDocShareSetting;
struct WFILELISTITEM;
struct WSUBFILEITEM;

class IWBController {
public:
    virtual bool Open(wchar_t const* name, wchar_t const* path, int mode) = 0;
    virtual void Close() = 0;
    virtual int32_t GetWBDocType() = 0;
    virtual void OnClickedWBTool(WB_DRAW_TOOLS tool) = 0;
    virtual uint32_t GetWBTool() = 0;
    virtual uint32_t GetLineStyle() = 0;
    virtual void OnSetLineStyle(WB_LINESTYLE style) = 0;
    virtual int GetLineWidth() = 0;
    virtual void OnSetLineWidth(int width) = 0;
    virtual uint32_t GetLineColor() = 0;
    virtual void OnSetLineColor(uint32_t colour) = 0;
    virtual uint32_t GetFillMode() = 0;
    virtual void OnSetFillMode(WB_FILLMODE mode) = 0;
    virtual uint32_t GetBrushStyle() = 0;
    virtual void OnSetBrushStyle(WB_BRUSHSTYLE style) = 0;
    virtual uint32_t GetBrushColor() = 0;
    virtual void OnSetBrushColor(uint32_t colour) = 0;
    virtual void GetLogFont(tagLOGFONTA& font) = 0;
    virtual void OnSetLogFont(tagLOGFONTA const& font) = 0;
    virtual uint32_t GetTextColor() = 0;
    virtual void OnSetTextColor(uint32_t colour) = 0;
    virtual int GetTotalPage() = 0;
    virtual int GetCurPage() = 0;
    virtual void OnSetCurPage(int page) = 0;
    virtual bool GetBGFileGuid(GUID& guid) = 0;
    // UTF-8; null when the page does not exist.
    virtual char const* GetPageBGFileName(int page) = 0;
    virtual bool EnableZoom() = 0;
    virtual void OnNextAnimation() = 0;
    virtual void OnAction(char const* name) = 0;
    virtual int GetCurZoom() = 0;
    virtual void OnSetCurZoom(int zoom) = 0;
    virtual void GetScroll(WB_CONTROL_SCROLL& scroll) = 0;
    virtual void OnSetScroll(WB_CONTROL_SCROLL& scroll) = 0;
    virtual int GetRotationAngle() = 0;
    virtual void OnDraw(WBContext* context, tagRECT* area) = 0;
    virtual void OnDraw(int pageIndex, WBContext* context, tagRECT* area) = 0;
    virtual void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) = 0;
    virtual void OnLButtonDown(tagPOINT const& point) = 0;
    virtual void OnLButtonUp(tagPOINT const& point) = 0;
    virtual void OnRButtonDown(tagPOINT const& point) = 0;
    virtual void OnRButtonUp(tagPOINT const& point) = 0;
    virtual void OnMouseMove(tagPOINT const& point) = 0;
    virtual void OnWndSizeChanged(tagSIZE const& size) = 0;
    virtual ~IWBController() = default;
    virtual void OnSetWBTool(WB_DRAW_TOOLS tool) = 0;
    virtual void OnNetSetTool(int page, int zoom) = 0;
    virtual void OnNetSetScroll(uint32_t wbID, tagPOINT position) = 0;
    virtual void OnNetSetIndicator(uint32_t wbID, tagPOINT position) = 0;
    virtual void OnFileError(GUID const& file, int8_t upload) = 0;
    virtual void OnFileFinished(GUID const& file, int8_t upload) = 0;
    virtual void OnFileProgress(GUID const& file, int8_t upload, uint32_t total, uint32_t done) = 0;
};

class CWBController : public IWBController {
public:
    // Board kinds.
    static constexpr uint32_t kLocalBoard = 1;
    static constexpr uint32_t kNetworkBoard = 2;
    // Access bits.
    static constexpr uint32_t kMayEdit = 1;
    static constexpr uint32_t kMayLead = 2;

    CWBController();
    ~CWBController() override;
    CWBController(CWBController const&) = delete;
    CWBController& operator=(CWBController const&) = delete;

    // Lifecycle (the board set).
    bool Init(uint32_t wbID, IComponentFactory* factory, IWMultiWBView* view, IMultiWBMsgParser* parser,
              IWMultiFileManager* fileManager, WBDocShareSetting* shareSetting, uint32_t kind);
    bool Open(wchar_t const* name, wchar_t const* path, int mode) override;
    // A folder opens its pictures, one page each. False when no document
    // was opened (also for files that would need a conversion first).
    bool OpenLocalDoc(wchar_t const* name, wchar_t const* path);
    bool Open(WFILELISTITEM const& item);
    void OnDocOpened();
    void OnNetDocOpened();
    void InitView();
    void SetAccessMode(uint32_t mode);
    uint32_t GetAccessMode() const { return m_dwAccessMode; }
    void Active(bool active);
    void SetName(wchar_t const* name);
    void SetFileFixedFolder(wchar_t const* path);
    // Writes nothing: whether something could be saved.
    bool Save(uint32_t type, wchar_t const* path);
    void Close() override;
    void Release();

    // Tools.
    void OnClickedWBTool(WB_DRAW_TOOLS tool) override;
    void OnSetWBTool(WB_DRAW_TOOLS tool) override;
    CWBTool* CreateTool(uint32_t toolID);
    CWBTool* GetCurrentTool() const { return m_pCurTool; }

    // Settings.
    int32_t GetWBDocType() override;
    uint32_t GetWBTool() override;
    uint32_t GetLineStyle() override;
    void OnSetLineStyle(WB_LINESTYLE style) override;
    int GetLineWidth() override;
    void OnSetLineWidth(int width) override;
    uint32_t GetLineColor() override;
    void OnSetLineColor(uint32_t colour) override;
    uint32_t GetFillMode() override;
    void OnSetFillMode(WB_FILLMODE mode) override;
    uint32_t GetBrushStyle() override;
    void OnSetBrushStyle(WB_BRUSHSTYLE style) override;
    uint32_t GetBrushColor() override;
    void OnSetBrushColor(uint32_t colour) override;
    void GetLogFont(tagLOGFONTA& font) override;
    void OnSetLogFont(tagLOGFONTA const& font) override;
    uint32_t GetTextColor() override;
    void OnSetTextColor(uint32_t colour) override;

    // Pages, zoom, scroll, rotation, colour.
    int GetTotalPage() override;
    int GetCurPage() override;
    bool SetCurPage(int page);
    void OnSetCurPage(int page) override;
    bool GetBGFileGuid(GUID& guid) override;
    char const* GetPageBGFileName(int page) override;
    bool EnableZoom() override;
    void OnNextAnimation() override;
    void OnAction(char const* name) override;
    int GetCurZoom() override;
    bool SetCurZoom(int zoom);
    void OnSetCurZoom(int zoom) override;
    // num/den of a zoom; false (nothing written) when it cannot be had.
    bool ZoomToScale(int zoom, int& num, int& den);
    void GetScroll(WB_CONTROL_SCROLL& scroll) override;
    void SetCurScroll(WB_CONTROL_SCROLL const& scroll);
    void OnSetScroll(WB_CONTROL_SCROLL& scroll) override;
    int GetRotationAngle() override;
    void SetRotateAngle(int angle);
    // 1 turns toward negative angles, 0 toward positive ones.
    void OnSetRotateAngle(int direction);
    void SetViewBkColorIndex(int index);
    // The same from the shared document: applied, never written back.
    void OnNetSetViewBkColorIndex(int index);
    uint32_t GetViewBkColor() const { return m_dwViewBkColor; }
    void OnWndSizeChanged(tagSIZE const& size) override;

    // Drawing and input.
    void OnDraw(WBContext* context, tagRECT* area) override;
    void OnDraw(int pageIndex, WBContext* context, tagRECT* area) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(tagPOINT const& point) override;
    void OnLButtonUp(tagPOINT const& point) override;
    void OnRButtonDown(tagPOINT const& point) override;
    void OnRButtonUp(tagPOINT const& point) override;
    void OnMouseMove(tagPOINT const& point) override;

    // Changes from others (nothing is sent back).
    void OnNetSetTool(int page, int zoom) override;
    void OnNetSetScroll(uint32_t wbID, tagPOINT position) override;
    void OnNetSetIndicator(uint32_t wbID, tagPOINT position) override;
    void OnNetDelObject(int page, uint32_t id);
    void UpdateWBView(tagRECT rect);

    // File-manager reports.
    void OnGetSubFile(GUID const& guid, uint32_t index, WSUBFILEITEM* item);
    void OnFileError(GUID const& file, int8_t upload) override;
    void OnFileFinished(GUID const& file, int8_t upload) override;
    void OnFileProgress(GUID const& file, int8_t upload, uint32_t total, uint32_t done) override;

    CWBDoc& GetDoc() { return m_Doc; }
    CIndicator& GetIndicator() { return m_Indicator; }
    WBSETTING& GetSetting() { return m_Setting; }
    bool IsDocOpen() const { return m_bDocOpen != 0; }
    uint32_t GetWBID() const { return m_dwWBID; }
    std::wstring const& GetName() const { return m_strName; }
    std::wstring const& GetExtension() const { return m_strExName; }
    GUID const& GetFileGuid() const { return m_guidFile; }
    std::string const& GetMessage() const { return m_strMessage; }
    int GetProgress() const { return m_nProgress; }

private:
    void DrawPage(CWBPage* page, WBContext* context, tagRECT* area);
    void ApplyViewBkColorIndex(int index);
    bool MayEdit() const { return (m_dwAccessMode & kMayEdit) != 0; }
    bool MayLead() const { return (m_dwAccessMode & kMayLead) != 0; }
    // The tool that takes mouse events: null without a document or the right to edit.
    CWBTool* EditingTool() const { return m_bDocOpen && MayEdit() ? m_pCurTool : nullptr; }

    IComponentFactory* m_pFactory = nullptr;
    IWMultiFileManager* m_pFileManager = nullptr;
    IWMultiWBView* m_pView = nullptr;
    IMultiWBMsgParser* m_pParser = nullptr;
    CIndicator m_Indicator;
    WBDocShareSetting* m_pShareSetting = nullptr;
    CWBDoc m_Doc;
    uint32_t m_dwWBID = 0;
    uint32_t m_dwKind = kLocalBoard;
    uint32_t m_dwAccessMode = 0xFFFF;
    uint8_t m_bDocOpen = 0;
    uint8_t m_bActive = 0;
    CWBTool* m_pCurTool = nullptr;
    WBSETTING m_Setting;
    GUID m_guidFile{};
    std::wstring m_strName;
    std::wstring m_strExName;
    std::string m_strMessage;
    int m_nProgress = 0;
    uint32_t m_dwViewBkColor = 0x00FFFFFF;
    std::string m_strPageBGName;
};
