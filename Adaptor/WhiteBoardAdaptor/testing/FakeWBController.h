// A fake of the whiteboard's set controller for the bridge's tests: the
// eight operations the windows use are recorded as "Name(arg,...)" lines
// (the getters answer `answer`); the rest do nothing.
#pragma once

#include <string>
#include <vector>

#include "MultiWhiteBoard/IWMultiWBController.h"

namespace wbtest {

// Keeps no board state: what a setter receives goes into calls and nowhere else, so a getter does
// not reflect an earlier setter. OnSelectingWB(2), for instance, leaves GetActiveWBID at 0. The
// operations outside the recorded eight have empty bodies or return 0, false or null, and are
// there because the class must override the interface's pure virtuals to be instantiated.
class FakeWBController final : public IWMultiWBController {
public:
    std::vector<std::string> calls;
    std::string Last() const { return calls.empty() ? std::string() : calls.back(); }
    // The fold expression runs once per argument, from left to right, and puts a comma before each
    // one but the first: Note("OnSetCurPage", 1, 3) records "OnSetCurPage(1,3)". Arguments go
    // through std::to_string, so they must be numbers. With no arguments the line is just the name
    // and "()".
    template <typename... A>
    void Note(const char* op, A... args) {
        std::string line = std::string(op) + "(";
        bool first = true;
        ((line += (first ? "" : ","), line += std::to_string(args), first = false), ...);
        calls.push_back(line + ")");
    }
    // Shared by the four recorded getters, so they give the same number and a test tells them
    // apart by the recorded name.
    int Answer(const char* op, uint32_t wbID) {
        Note(op, wbID);
        return answer;
    }

    int32_t GetWBDocType(uint32_t wbID) override { return Answer("GetWBDocType", wbID); }
    void OnClickedWBTool(uint32_t, WB_DRAW_TOOLS) override {}
    uint32_t GetWBTool(uint32_t) override { return 0; }
    uint32_t GetLineStyle(uint32_t) override { return 0; }
    void OnSetLineStyle(uint32_t, WB_LINESTYLE) override {}
    int GetLineWidth(uint32_t) override { return 0; }
    void OnSetLineWidth(uint32_t, int) override {}
    uint32_t GetLineColor(uint32_t) override { return 0; }
    void OnSetLineColor(uint32_t, uint32_t) override {}
    uint32_t GetFillMode(uint32_t) override { return 0; }
    void OnSetFillMode(uint32_t, WB_FILLMODE) override {}
    uint32_t GetBrushStyle(uint32_t) override { return 0; }
    void OnSetBrushStyle(uint32_t, WB_BRUSHSTYLE) override {}
    uint32_t GetBrushColor(uint32_t) override { return 0; }
    void OnSetBrushColor(uint32_t, uint32_t) override {}
    void GetLogFont(uint32_t, tagLOGFONTA&) override {}
    void OnSetLogFont(uint32_t, tagLOGFONTA const&) override {}
    uint32_t GetTextColor(uint32_t) override { return 0; }
    void OnSetTextColor(uint32_t, uint32_t) override {}
    int GetTotalPage(uint32_t wbID) override { return Answer("GetTotalPage", wbID); }
    int GetCurPage(uint32_t wbID) override { return Answer("GetCurPage", wbID); }
    void OnSetCurPage(uint32_t wbID, int page) override { Note("OnSetCurPage", wbID, page); }
    // Answers false and leaves the GUID as the caller passed it.
    bool GetBGFileGuid(uint32_t, GUID&) override { return false; }
    char const* GetPageBGFileName(uint32_t, int) override { return nullptr; }
    int GetCurZoom(uint32_t wbID) override { return Answer("GetCurZoom", wbID); }
    void OnSetCurZoom(uint32_t wbID, int zoom) override { Note("OnSetCurZoom", wbID, zoom); }
    bool EnableZoom(uint32_t) override { return false; }
    void OnNextAnimation(uint32_t) override {}
    void OnRotateView(uint32_t, emAngle) override {}
    // The value is recorded as the plain int it arrives as, so setViewBkColor(1, 5) on the wrapper
    // shows up as "OnSetViewBkColor(1,5)".
    void OnSetViewBkColor(uint32_t wbID, int index) override { Note("OnSetViewBkColor", wbID, index); }
    void GetScroll(uint32_t, WB_CONTROL_SCROLL&) override {}
    void OnSetScroll(uint32_t, WB_CONTROL_SCROLL&) override {}
    void OnDraw(uint32_t, WBContext*, tagRECT*) override {}
    void OnDraw(uint32_t, int, WBContext*, tagRECT*) override {}
    void OnKeyDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void OnLButtonDown(uint32_t, tagPOINT const&) override {}
    void OnLButtonUp(uint32_t, tagPOINT const&) override {}
    void OnRButtonDown(uint32_t, tagPOINT const&) override {}
    void OnRButtonUp(uint32_t, tagPOINT const&) override {}
    void OnMouseMove(uint32_t, tagPOINT const&) override {}
    void OnWndSizeChanged(uint32_t, tagSIZE const&) override {}
    uint32_t GetActiveWBID() override { return 0; }
    uint32_t GetMaxWBCount() override { return 0; }
    uint32_t GetControlCount() override { return 0; }
    // This is where the wrapper's setActiveWB ends up, under a different name; look for
    // "OnSelectingWB" in the recorded calls.
    void OnSelectingWB(uint32_t wbID) override { Note("OnSelectingWB", wbID); }
    void OnClosingWB(uint32_t) override {}
    void OnClearWB() override {}
    uint32_t OnOpen(wchar_t const*, int) override { return 0; }
    uint32_t OnOpen(WFILELISTITEM const&) override { return 0; }
    bool OnSave(uint32_t, uint32_t, wchar_t const*) override { return false; }
    void OnSetFollowPage(bool) override {}
    bool GetFollowPage() override { return false; }
    WBDocShareSetting* GetDocShareSetting() override { return nullptr; }
    IWMultiFileManager* GetFileManager() override { return nullptr; }
    void SetFileFixedFolder(wchar_t const*) override {}
    wchar_t const* GetFileFixedFolder() override { return nullptr; }
    WBToolAttribInfo* GetToolAttribInfo() override { return nullptr; }

    // Differs from the -1 that the wrapper gives without a controller, so a test can see whether a
    // getter really got here.
    int answer = 7;
};

}  // namespace wbtest
