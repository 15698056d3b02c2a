/*
 * Keeps one pointer position in page units and serves two directions with it. A position given
 * from outside enters through SetPos, which repaints around the change; local mouse moves enter
 * through OnMouseMove, which stores the position and hands a mirrored copy to the parser. Draw
 * scales the same box GetRect yields, and paints only while showing is enabled.
 */
#include "MultiWhiteBoard/Indicator.h"

#include "MultiWhiteBoard/WBDef.h"
#include "MultiWhiteBoard/WBDoc.h"
#include "MultiWhiteBoard/WBInterfaces.h"
#include "framecore/zarivuve/WTime.h"

namespace {

constexpr uint32_t kSendIntervalMs = 201;

}  // namespace

bool CIndicator::Open(uint32_t wbID, CWBDoc* doc, IWMultiWBView* view, IWMultiFileManager* fileManager,
                      WBSETTING* settings, IMultiWBMsgParser* parser) {
    tagSIZE size{0, 0};
    if (doc) doc->GetPageSize(size, settings ? settings->nAngle : 0);
    m_ptPos = tagPOINT{size.cx / 2, size.cy / 2};
    return CWBTool::Open(wbID, doc, view, fileManager, settings, parser);
}

// Position 100,50 gives the box 92,42 to 108,58. The sums are made in 64 bits and clamped, so
// positions near the int32 limits do not overflow.
void CIndicator::GetRect(tagRECT* rect) const {
    if (!rect) return;
    *rect = tagRECT{ClampToInt32(int64_t(m_ptPos.x) - 8), ClampToInt32(int64_t(m_ptPos.y) - 8),
                    ClampToInt32(int64_t(m_ptPos.x) + 8), ClampToInt32(int64_t(m_ptPos.y) + 8)};
}

void CIndicator::RepaintBox() {
    tagRECT r;
    GetRect(&r);
    RepaintPageRect(r, true, 0);
}

void CIndicator::SetPos(tagPOINT const& point) {
    RepaintBox();
    m_ptPos = point;
    RepaintBox();
}

void CIndicator::EnableShow(bool show) {
    m_bShow = show ? 1 : 0;
    RepaintBox();
}

void CIndicator::Draw(WBContext* context, int num, int den) {
    if (!context || !m_bShow || den < 1) return;
    tagRECT box;
    GetRect(&box);
    double left = ScaleCoord(box.left, num, den), top = ScaleCoord(box.top, num, den);
    double w = static_cast<double>(ScaleCoord(box.right, num, den)) - left;
    double h = static_cast<double>(ScaleCoord(box.bottom, num, den)) - top;
    platform::graphics::Point centre{left + w / 2, top + h / 2};
    platform::graphics::StateSaver saved(*context);
    context->setAlpha(1);
    context->drawRadialGradient(centre, 0, centre, w, {1, 0, 0, 1}, {1, 233.0 / 255, 233.0 / 255, 1});
}

void CIndicator::OnMouseMove(tagPOINT const& point) {
    uint32_t now = ZARIVUVE::GetTickCount();
    // Unsigned subtraction keeps the interval right when the tick count wraps. Zero means nothing
    // was sent yet, so the first move is not held back.
    if (m_dwLastSend != 0 && now - m_dwLastSend < kSendIntervalMs) return;
    tagPOINT q = PagePoint(point);
    if (q == m_ptPos) return;
    m_ptPos = q;
    // The shared document is top-down: receivers mirror the position back
    // (CWBController::OnNetSetIndicator), as they do objects.
    tagSIZE page{0, 0};
    if (m_pDoc) m_pDoc->GetPageSize(page);
    // Only the copy being sent is mirrored; m_ptPos keeps the local orientation.
    TurnPointOnPageSizeOnX(page, q);
    if (m_pParser) m_pParser->OnModifyIndicator(m_dwWBID, q.x, q.y);
    m_dwLastSend = ZARIVUVE::GetTickCount();
}
