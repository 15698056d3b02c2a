// What the user interface adopts to show a board set: one message per
// operation of the board views, sent by the view bridge to a board's page
// container, to the view delegate (the meeting window's data area), or to
// both. Every message has a do-nothing default, so that a receiver answers
// only what it cares about. Board ids are machine words here. Texts are
// UTF-8. Main thread only.
#pragma once

#include <cstdint>

class MultiWBViewProtocol {
public:
    virtual ~MultiWBViewProtocol() = default;

    virtual void Enable(int8_t /*enable*/, int8_t /*enableDoc*/, int8_t /*enableSave*/) {}
    virtual void SetFollowPage(int8_t /*follow*/) {}
    virtual void UpdateToolBar(uint64_t /*wbID*/) {}
    virtual void SetCurZoom(uint64_t /*wbID*/, int /*zoom*/) {}
    virtual void SetTotalPage(uint64_t /*wbID*/, int /*total*/) {}
    virtual void SetCurPage(uint64_t /*wbID*/, int /*page*/) {}
    virtual void SetMessage(uint64_t /*wbID*/, char const* /*text*/) {}
    virtual void SetProgress(uint64_t /*wbID*/, int /*percent*/) {}
    virtual void SetCurTool(uint64_t /*wbID*/, uint32_t /*tool*/) {}
    // The view a board's container goes into; null when there is none.
    virtual void* GetWndHandle(uint64_t /*wbID*/) { return nullptr; }
    virtual void GetWndSize(uint64_t /*wbID*/, int* /*width*/, int* /*height*/) {}
    virtual void UpdateRect(uint64_t /*wbID*/, int* /*left*/, int* /*top*/, int* /*right*/, int* /*bottom*/,
                            int8_t /*erase*/) {}
    virtual void SetViewSize(uint64_t /*wbID*/, int /*width*/, int /*height*/) {}
    virtual void GetViewSize(uint64_t /*wbID*/, int* /*width*/, int* /*height*/) {}
    virtual void GetViewOrg(uint64_t /*wbID*/, int* /*x*/, int* /*y*/) {}
    virtual void UpdateDocument(uint64_t /*wbID*/) {}
    virtual void NextAnimation(uint64_t /*wbID*/) {}
    virtual int GetWBIndex(uint64_t /*wbID*/) { return 0; }
    virtual uint64_t GetWBID(int /*index*/) { return 0; }
    virtual int GetWBCount() { return 0; }
    virtual void ClearWB() {}
    virtual void ActiveWB(uint64_t /*wbID*/) {}
    virtual void CloseWB(uint64_t /*wbID*/) {}
    virtual bool AddWB(uint64_t /*wbID*/, char const* /*name*/, int /*docType*/) { return false; }
    virtual void SetScrollPosition(uint64_t /*wbID*/, int* /*x*/, int* /*y*/) {}
    virtual void SetScrollRealPosition(uint64_t /*wbID*/, int /*x*/, int /*y*/, int8_t /*sendScrollInfo*/) {}
    virtual void GetScrollRealPosition(uint64_t /*wbID*/, int* /*x*/, int* /*y*/) {}
    virtual uint32_t MessageBox(char const* /*text*/, uint32_t /*type*/) { return 0; }
    virtual void WrongFormat(uint64_t /*wbID*/) {}
    virtual void OnUpdateViewBkColor(uint64_t /*wbID*/, int /*colour*/) {}
    virtual void InitView(uint64_t /*wbID*/, int /*totalPages*/, int /*page*/, int /*zoom*/, int* /*width*/,
                          int* /*height*/, char const* /*message*/, int /*progress*/, int /*colour*/) {}
};
