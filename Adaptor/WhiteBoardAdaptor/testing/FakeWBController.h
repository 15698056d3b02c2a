// A fake of the whiteboard's set controller for the bridge's tests: the
// eight operations the windows use are recorded as "Name(arg,...)" lines
// (the getters answer `answer`); the rest do nothing.
#pragma once

#include <string>
#include <vector>

#include "MultiWhiteBoard/IWMultiWBController.h"

namespace wbtest {

class FakeWBController final : public IWMultiWBController {
public:
    std::vector<std::string> calls;
    std::string Last() const { return calls.empty() ? std::string() : calls.back(); }
    template <typename... A>
    void Note(const char* op, A... args) {
        std::string line = std::string(op) + "(";
        bool first = true;
        ((line += (first ? "" : ","), line += std::to_string(args), first = false), ...);
        calls.push_back(line + ")");
    }

    int32_t GetWBDocType(uint32_t wbID) override {
        Note("GetWBDocType", wbID);
        return answer;
    }
    void OnClickedWBTool(uint32_t wbID, WB_DRAW_TOOLS tool) override {
        (void)wbID;
        (void)tool;
    }
    uint32_t GetWBTool(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    uint32_t GetLineStyle(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetLineStyle(uint32_t wbID, WB_LINESTYLE style) override {
        (void)wbID;
        (void)style;
    }
    int GetLineWidth(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetLineWidth(uint32_t wbID, int width) override {
        (void)wbID;
        (void)width;
    }
    uint32_t GetLineColor(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetLineColor(uint32_t wbID, uint32_t colour) override {
        (void)wbID;
        (void)colour;
    }
    uint32_t GetFillMode(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetFillMode(uint32_t wbID, WB_FILLMODE mode) override {
        (void)wbID;
        (void)mode;
    }
    uint32_t GetBrushStyle(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetBrushStyle(uint32_t wbID, WB_BRUSHSTYLE style) override {
        (void)wbID;
        (void)style;
    }
    uint32_t GetBrushColor(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetBrushColor(uint32_t wbID, uint32_t colour) override {
        (void)wbID;
        (void)colour;
    }
    void GetLogFont(uint32_t wbID, tagLOGFONTA& font) override {
        (void)wbID;
        (void)font;
    }
    void OnSetLogFont(uint32_t wbID, tagLOGFONTA const& font) override {
        (void)wbID;
        (void)font;
    }
    uint32_t GetTextColor(uint32_t wbID) override {
        (void)wbID;
        return 0;
    }
    void OnSetTextColor(uint32_t wbID, uint32_t colour) override {
        (void)wbID;
        (void)colour;
    }
    int GetTotalPage(uint32_t wbID) override {
        Note("GetTotalPage", wbID);
        return answer;
    }
    int GetCurPage(uint32_t wbID) override {
        Note("GetCurPage", wbID);
        return answer;
    }
    void OnSetCurPage(uint32_t wbID, int page) override { Note("OnSetCurPage", wbID, page); }
    bool GetBGFileGuid(uint32_t wbID, GUID& guid) override {
        (void)wbID;
        (void)guid;
        return false;
    }
    char const* GetPageBGFileName(uint32_t wbID, int page) override {
        (void)wbID;
        (void)page;
        return nullptr;
    }
    int GetCurZoom(uint32_t wbID) override {
        Note("GetCurZoom", wbID);
        return answer;
    }
    void OnSetCurZoom(uint32_t wbID, int zoom) override { Note("OnSetCurZoom", wbID, zoom); }
    bool EnableZoom(uint32_t wbID) override {
        (void)wbID;
        return false;
    }
    void OnNextAnimation(uint32_t wbID) override { (void)wbID; }
    void OnRotateView(uint32_t wbID, emAngle angle) override {
        (void)wbID;
        (void)angle;
    }
    void OnSetViewBkColor(uint32_t wbID, int index) override { Note("OnSetViewBkColor", wbID, index); }
    void GetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) override {
        (void)wbID;
        (void)scroll;
    }
    void OnSetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) override {
        (void)wbID;
        (void)scroll;
    }
    void OnDraw(uint32_t wbID, WBContext* context, tagRECT* area) override {
        (void)wbID;
        (void)context;
        (void)area;
    }
    void OnDraw(uint32_t wbID, int pageIndex, WBContext* context, tagRECT* area) override {
        (void)wbID;
        (void)pageIndex;
        (void)context;
        (void)area;
    }
    void OnKeyDown(uint32_t wbID, uint32_t key, uint32_t repeat, uint32_t flags) override {
        (void)wbID;
        (void)key;
        (void)repeat;
        (void)flags;
    }
    void OnLButtonDown(uint32_t wbID, tagPOINT const& point) override {
        (void)wbID;
        (void)point;
    }
    void OnLButtonUp(uint32_t wbID, tagPOINT const& point) override {
        (void)wbID;
        (void)point;
    }
    void OnRButtonDown(uint32_t wbID, tagPOINT const& point) override {
        (void)wbID;
        (void)point;
    }
    void OnRButtonUp(uint32_t wbID, tagPOINT const& point) override {
        (void)wbID;
        (void)point;
    }
    void OnMouseMove(uint32_t wbID, tagPOINT const& point) override {
        (void)wbID;
        (void)point;
    }
    void OnWndSizeChanged(uint32_t wbID, tagSIZE const& size) override {
        (void)wbID;
        (void)size;
    }
    uint32_t GetActiveWBID() override { return 0; }
    uint32_t GetMaxWBCount() override { return 0; }
    uint32_t GetControlCount() override { return 0; }
    void OnSelectingWB(uint32_t wbID) override { Note("OnSelectingWB", wbID); }
    void OnClosingWB(uint32_t wbID) override { (void)wbID; }
    void OnClearWB() override {}
    uint32_t OnOpen(wchar_t const* path, int docType) override {
        (void)path;
        (void)docType;
        return 0;
    }
    uint32_t OnOpen(WFILELISTITEM const& item) override {
        (void)item;
        return 0;
    }
    bool OnSave(uint32_t wbID, uint32_t saveType, wchar_t const* path) override {
        (void)wbID;
        (void)saveType;
        (void)path;
        return false;
    }
    void OnSetFollowPage(bool follow) override { (void)follow; }
    bool GetFollowPage() override { return false; }
    WBDocShareSetting* GetDocShareSetting() override { return nullptr; }
    IWMultiFileManager* GetFileManager() override { return nullptr; }
    void SetFileFixedFolder(wchar_t const* folder) override { (void)folder; }
    wchar_t const* GetFileFixedFolder() override { return nullptr; }
    WBToolAttribInfo* GetToolAttribInfo() override { return nullptr; }

    int answer = 7;
};

}  // namespace wbtest
