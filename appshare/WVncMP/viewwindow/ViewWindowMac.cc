/*
 * Applies drawing calls to a frame buffer and has a renderer paint that buffer. Until the first
 * fill, image or copy, the incoming format, size and window rectangle are just stored; that first
 * drawing runs InitRender, which passes them on and sets the frame buffer's native format. From
 * then on m_bInitRender routes the setters to the renderer. Painting is separate from drawing: it
 * happens in onDraw and when the window rectangle changes.
 */
#include "appshare/WVncMP/viewwindow/ViewWindowMac.h"

#include <algorithm>
#include <cstring>

#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/WVncMP/viewwindow/ImageVncView.h"

namespace {

bool sameRect(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Zero is handled apart because __builtin_ctz has no defined result for it.
int trailingZeros(uint32_t v) {
    return v ? __builtin_ctz(v) : 0;
}

}  // namespace

CViewWindowMac::CViewWindowMac(CViewWindow::Callback* callback, void* parentView)
    : m_callback(callback),
      m_parentView(parentView),
      m_frame(std::make_unique<PixelBufferMac>()),
      m_render(std::make_unique<CViewRenderMac>()) {
    VncMpLog("Construct CViewWindowIOS object.\n");
}

CViewWindowMac::~CViewWindowMac() {
    // The renderer goes first, as Draw was handed a pointer to the frame buffer's data.
    m_render->Release();
    m_render.reset();
    m_frame.reset();
    VncMpLog("Deconstruct CViewWindowMac object.\n");
}

// Each channel's shift and maximum come from its mask. For 16 bits, 0xF800 gives shift 11 and
// maximum 31, 0x07E0 gives 5 and 63, and the highest used bit makes the depth 16; 15 bits still
// occupy 16 per pixel.
rfb::PixelFormat CViewWindowMac::GetRenderFormat(int b, uint32_t c) {
    if (b <= 8) {
        return rfb::PixelFormat(std::max(b, 8), b, false, false);
    }
    uint32_t masks[3];
    if (b == 15) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (b == 16) {
        masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    (void)c;
    int shifts[3], maxes[3];
    for (int i = 0; i < 3; i++) {
        shifts[i] = trailingZeros(masks[i]);
        maxes[i] = static_cast<int>(masks[i] >> shifts[i]);
    }
    const uint32_t all = masks[0] | masks[1] | masks[2];
    const int depth = 32 - __builtin_clz(all);
    return rfb::PixelFormat(b <= 16 ? 16 : 32, depth, false, true, maxes[0], maxes[1], maxes[2], shifts[0],
                            shifts[1], shifts[2]);
}

rfb::PixelFormat CViewWindowMac::getNativePF() const {
    tagBITMAPINFOHEADER f;
    m_render->GetRenderFormat(f);
    // Before rendering the render format is still empty; it is always 32 bits.
    return GetRenderFormat(f.biBitCount ? f.biBitCount : 32, f.biCompression);
}

void CViewWindowMac::InitRender() {
    m_bInitRender = true;
    m_render->Init(m_parentView);
    tagBITMAPINFOHEADER f;
    m_render->GetRenderFormat(f);
    f.biWidth = m_pendingWidth;
    f.biHeight = m_pendingHeight;
    // The product is taken in 64 bits: 8192 x 8192 at 32 bits is 2,147,483,648 bits, one more than
    // an int holds, though the byte count fits.
    f.biSizeImage =
        static_cast<uint32_t>(static_cast<int64_t>(f.biBitCount) * m_pendingWidth * m_pendingHeight / 8);
    m_render->SetVideoFormat(f);
    m_render->SetDstRect(&m_pendingRect);
    m_frame->setPF(m_frame->getPFIn(), GetRenderFormat(f.biBitCount, f.biCompression));
}

void CViewWindowMac::setPF(const rfb::PixelFormat& pf) {
    // A changed format empties the stored cursor, whose pixels are in the old one.
    if (!pf.equal(m_frame->getPFIn())) setCursor(0, 0, rfb::Point(0, 0), nullptr, nullptr);
    if (m_bInitRender) {
        m_frame->setPF(pf, getNativePF());
    } else {
        m_frame->setPFIn(pf);
    }
}

void CViewWindowMac::setSize(int width, int height) {
    m_frame->setSize(width, height);
    if (m_bInitRender) {
        tagBITMAPINFOHEADER f;
        m_render->GetRenderFormat(f);
        f.biWidth = width;
        f.biHeight = height;
        f.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(f.biBitCount) * width * height / 8);
        m_render->SetVideoFormat(f);
    } else {
        m_pendingWidth = width;
        m_pendingHeight = height;
    }
    VncMpLog("CViewWindowMac::setSize,w = %d,h = %d.\n", width, height);
}

void CViewWindowMac::setColour(int index, int r, int g, int b) {
    if (index < 0 || index > 255) return;
    m_frame->setColour(index, r, g, b);
}

void CViewWindowMac::refreshWindowPalette(int, int) {
    m_frame->refreshPalette();
}

void CViewWindowMac::setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) {
    m_cursor.hotspot = hotspot;
    m_cursor.setPF(m_frame->getPFIn());
    m_cursor.setSize(width, height);
    if (width > 0 && height > 0 && data && mask) {
        m_cursor.imageRect(rfb::Rect(0, 0, width, height), data);
        // The caller's mask must hold maskLen() bytes for the size set just above.
        std::memcpy(m_cursor.mask, mask, static_cast<size_t>(m_cursor.maskLen()));
    }
    // Cropping comes last, since the pixels and mask arrive laid out for the uncropped size.
    m_cursor.crop();
}

void CViewWindowMac::fillRect(const rfb::Rect& r, uint32_t pixel) {
    if (!m_bInitRender) InitRender();
    m_frame->fillRect(r, pixel);
}

void CViewWindowMac::imageRect(const rfb::Rect& r, void* pixels) {
    if (!m_bInitRender) InitRender();
    m_frame->imageRect(r, pixels, 0);
}

void CViewWindowMac::copyRect(const rfb::Rect& r, int srcX, int srcY) {
    if (!m_bInitRender) InitRender();
    // The frame buffer takes a movement, not a source: a destination at (100, 50) copied from (80,
    // 50) gives (20, 0).
    m_frame->copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
}

void CViewWindowMac::setWindowRect(const tagRECT& rect) {
    if (m_bInitRender) {
        tagRECT copy = rect;
        m_render->SetDstRect(&copy);
        // Repaints at once so the picture follows the rectangle without waiting for the next
        // onDraw.
        if (m_frame->data()) m_render->Draw(m_frame->data());
    } else {
        m_pendingRect = rect;
    }
}

void CViewWindowMac::getWindowRect(tagRECT& rect) {
    if (m_bInitRender) {
        m_render->GetDstRect(&rect);
    } else {
        rect = m_pendingRect;
    }
}

void CViewWindowMac::getWindowSize(tagSIZE& size) {
    size = tagSIZE{0, 0};
    if (!m_bInitRender) return;
    int w = 0, h = 0;
    if (m_render->GetWindowSize(w, h)) size = tagSIZE{w, h};
}

bool CViewWindowMac::checkViewSize(uint64_t& wParam, int64_t& lParam) {
    if (!m_bInitRender) return false;
    m_render->RefreshPlacement();
    tagRECT placement;
    m_render->GetOriginalViewRect(&placement);
    if (sameRect(placement, m_lastPlacement)) return false;
    int vw = 0, vh = 0;
    if (!m_render->GetWindowSize(vw, vh)) return false;
    // Stored after the size is known, so a change seen while GetWindowSize fails is still reported
    // by a later call.
    m_lastPlacement = placement;
    // Width goes in the high 16 bits, height in the low: 1280 x 720 becomes 0x050002D0.
    const int32_t packedView =
        static_cast<int32_t>((static_cast<uint32_t>(vw) << 16) | static_cast<uint32_t>(vh));
    tagBITMAPINFOHEADER f;
    m_render->GetRenderFormat(f);
    // The height is a signed field; without the mask a negative one would set every bit of the
    // width's half.
    const int32_t packedImage = static_cast<int32_t>((static_cast<uint32_t>(f.biWidth) << 16) |
                                                     (static_cast<uint32_t>(f.biHeight) & 0xFFFF));
    wParam = static_cast<uint64_t>(static_cast<int64_t>(packedView));
    lParam = packedImage;
    VncMpLog("CViewWindowMac::View Size Changed,w = %d %d,h = %d %d.\n", placement.right - placement.left, vw,
             placement.bottom - placement.top, vh);
    return true;
}

void CViewWindowMac::onDraw() {
    if (m_bInitRender) m_render->Draw(m_frame->data());
}
