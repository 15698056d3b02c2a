// The remote pointer of one board: the position other participants point
// at, drawn as a small red disc, and the local pointer sent to them at most
// every 201 ms and only when it moved. Embedded in its board controller;
// main thread only.
#pragma once

#include <cstdint>

#include "MultiWhiteBoard/WBTool.h"

class CIndicator : public CWBTool {
public:
    CIndicator() = default;

    // The position starts at the centre of the (rotated) page.
    bool Open(uint32_t wbID, CWBDoc* doc, IWMultiWBView* view, IWMultiFileManager* fileManager,
              WBSETTING* settings, IMultiWBMsgParser* parser) override;
    // Sends the local pointer (view point) when due.
    void OnMouseMove(tagPOINT const& point) override;

    // Page units; the old and the new pointer box are repainted.
    void SetPos(tagPOINT const& point);
    tagPOINT GetPos() const { return m_ptPos; }
    // The pointer box in page units; null is ignored.
    void GetRect(tagRECT* rect) const;
    void EnableShow(bool show);
    bool IsShown() const { return m_bShow != 0; }
    void Draw(WBContext* context, int num, int den);

private:
    void RepaintBox();

    tagPOINT m_ptPos{0, 0};
    uint8_t m_bShow = 0;
    uint32_t m_dwLastSend = 0;
};
