/*
 * Places the video image inside a native view and passes frames on to it. Init creates the view,
 * SetVideoFormat supplies the frame's shape, and Draw hands over each frame, first redoing the
 * layout if the window size has changed. AdjustZoom is the centre of it: it turns the requested
 * m_rcDst into an aspect-true rectangle, writes that back to m_rcDst and sends it to the view.
 * m_rcPlacement keeps the first usable layout for a format, independent of later SetDstRect calls.
 */
#include "appshare/WVncMP/viewwindow/ViewRenderMac.h"

#include <algorithm>
#include <cstring>

#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/WVncMP/viewwindow/ImageVncView.h"
#include "framecore/zarivuve/WTime.h"

namespace {

bool sameRect(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CViewRenderMac::CViewRenderMac() = default;

CViewRenderMac::~CViewRenderMac() {
    Release();
}

bool CViewRenderMac::CreateNativeWindow(void* parent) {
    m_view = std::make_unique<ImageVncView>(parent);
    return m_view != nullptr;
}

void CViewRenderMac::DestroyNativeWindow() {
    m_view.reset();
}

void CViewRenderMac::SetRenderWnd(void* parent) {
    // Init goes through Release, which clears m_videoFormat, so the format is saved first and
    // applied again to the new view.
    tagBITMAPINFOHEADER copy = m_videoFormat;
    Init(parent);
    SetVideoFormat(copy);
}

bool CViewRenderMac::Init(void* parent) {
    Release();
    if (!CreateNativeWindow(parent)) {
        VncMpLog("CreateNativeWindow failed.\n");
        return false;
    }
    m_parent = parent;
    m_renderFormat.biSize = 40;
    m_renderFormat.biBitCount = 32;
    m_renderFormat.biCompression = 0;
    m_renderFormat.biPlanes = 1;
    m_createTime = ZARIVUVE::GetTickCount();
    AdjustZoom();
    return true;
}

void CViewRenderMac::Release() {
    m_videoFormat = tagBITMAPINFOHEADER{};
    m_renderFormat = tagBITMAPINFOHEADER{};
    DestroyNativeWindow();
}

bool CViewRenderMac::GetWindowSize(int& width, int& height) const {
    if (!m_view) return false;
    return m_view->getWindowSize(&width, &height);
}

bool CViewRenderMac::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    if (format.biWidth == 0 || format.biHeight == 0) {
        VncMpLog("CViewRenderMac::SetVideoFormat failed,invalid input format.\n");
        return false;
    }
    if (std::memcmp(&format, &m_videoFormat, sizeof(format)) == 0) {
        VncMpLog("CViewRenderMac::SetVideoFormat,format unchanged.\n");
        return true;
    }
    m_renderFormat.biWidth = format.biWidth;
    m_renderFormat.biHeight = format.biHeight;
    // Computed in 64 bits, always at 32 bits per pixel: 1920x1080 gives 8294400 bytes.
    m_renderFormat.biSizeImage = static_cast<uint32_t>(32LL * format.biWidth * format.biHeight / 8);
    m_videoFormat = format;
    if (m_view) m_view->setVideo(format.biWidth, format.biHeight, format.biBitCount);
    int w = 0, h = 0;
    // A new format discards the earlier zoom and position and starts from the whole window. If the
    // window has no size yet, AdjustZoom fails, the placement stays empty and RefreshPlacement
    // fills it later.
    if (GetWindowSize(w, h)) m_rcDst = tagRECT{0, 0, w, h};
    AdjustZoom();
    m_rcPlacement = m_rcDst;
    VncMpLog("Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.\n",
             format.biWidth, format.biHeight, format.biBitCount, format.biCompression);
    return true;
}

void CViewRenderMac::SetDstRect(tagRECT* rect) {
    if (!rect) return;
    VncMpLog("SetDstRect: %d %d %d %d.\n", rect->left, rect->top, rect->right, rect->bottom);
    // The comparison is with the rectangle as AdjustZoom last left it, which may differ from the
    // one the caller passed before.
    if (sameRect(*rect, m_rcDst)) return;
    m_rcDst = *rect;
    AdjustZoom();
}

void CViewRenderMac::GetDstRect(tagRECT* rect) const {
    if (rect) *rect = m_rcDst;
}

void CViewRenderMac::GetOriginalViewRect(tagRECT* rect) const {
    if (rect) *rect = m_rcPlacement;
}

bool CViewRenderMac::AdjustZoom() {
    const int w = m_videoFormat.biWidth, h = m_videoFormat.biHeight;
    if (w < 1 || h < 1 || !m_view) return false;
    int W = 0, H = 0;
    m_view->getWindowSize(&W, &H);
    // The lower limit for the scale: the image may not shrink below what fits the window, or below
    // its own size if it fits unscaled.
    const double fit = std::min({static_cast<double>(W) / w, static_cast<double>(H) / h, 1.0});
    tagRECT d = m_rcDst;
    // A rectangle lying wholly outside the window is replaced by the full window, so the image
    // cannot be lost from sight.
    if (!(d.left < W && d.right > 0 && d.top < H && d.bottom > 0)) d = tagRECT{0, 0, W, H};
    const int rw = d.right - d.left, rh = d.bottom - d.top;
    const double scale = std::max(std::min(static_cast<double>(rw) / w, static_cast<double>(rh) / h), fit);
    const int zw = static_cast<int>(w * scale), zh = static_cast<int>(h * scale);
    if (zw == 0 || zh == 0) return false;
    // Centres the scaled image in the requested rectangle; left and top go negative when the image
    // is larger than the window.
    const int left = (rw - zw) / 2 + d.left, top = (rh - zh) / 2 + d.top;
    const int right = left + zw, bottom = top + zh;
    m_rcVisible = tagRECT{std::max(left, 0), std::max(top, 0), std::min(right, W), std::min(bottom, H)};
    // Maps the visible part back to video pixels. A 1600x1200 video at scale 1 with its corner at
    // (-400, -300) in an 800x600 window shows video columns 400 to 1200 and rows 300 to 900.
    m_rcSrc = tagRECT{static_cast<int32_t>(static_cast<int64_t>(m_rcVisible.left - left) * w / zw),
                      static_cast<int32_t>(static_cast<int64_t>(m_rcVisible.top - top) * h / zh),
                      static_cast<int32_t>(static_cast<int64_t>(m_rcVisible.right - left) * w / zw),
                      static_cast<int32_t>(static_cast<int64_t>(m_rcVisible.bottom - top) * h / zh)};
    m_rcDst = tagRECT{left, top, right, bottom};
    m_view->setDstRect(m_rcDst);
    // Recorded only on success, so after a failed layout Draw still sees a size difference and
    // tries again.
    m_lastViewWidth = W;
    m_lastViewHeight = H;
    return true;
}

bool CViewRenderMac::RefreshPlacement() {
    const tagRECT& p = m_rcPlacement;
    // Does nothing once a placement exists, so true is returned only when this call has just set
    // it.
    if (p.right > p.left && p.bottom > p.top) return false;
    int w = 0, h = 0;
    if (!GetWindowSize(w, h) || w <= 0 || h <= 0) return false;
    if ((w != m_lastViewWidth || h != m_lastViewHeight) && !AdjustZoom()) return false;
    if (m_rcDst.right <= m_rcDst.left || m_rcDst.bottom <= m_rcDst.top) return false;
    m_rcPlacement = m_rcDst;
    return true;
}

void CViewRenderMac::Draw(uint8_t* frame) {
    // A lost view is rebuilt only within kRecreateWindowMs of the last creation, and each rebuild
    // restarts that interval. The new view knows no format or rectangle, so both are passed on
    // again.
    if (!m_view && m_parent && ZARIVUVE::GetTickCount() - m_createTime < kRecreateWindowMs) {
        tagBITMAPINFOHEADER video = m_videoFormat;
        if (CreateNativeWindow(m_parent)) {
            m_createTime = ZARIVUVE::GetTickCount();
            m_view->setVideo(video.biWidth, video.biHeight, video.biBitCount);
            m_view->setDstRect(m_rcDst);
        }
    }
    if (!m_view) return;
    int w = 0, h = 0;
    if (GetWindowSize(w, h) && (w != m_lastViewWidth || h != m_lastViewHeight)) {
        if (!AdjustZoom()) return;
        RefreshPlacement();
    }
    // The length comes from the caller's biSizeImage, not the computed one in m_renderFormat; if
    // it is smaller than width x height x 4, the view draws nothing.
    m_view->render(frame, m_videoFormat.biSizeImage);
}
