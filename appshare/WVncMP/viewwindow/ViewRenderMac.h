// The viewer window's renderer: the image size and the 32-bit render
// format, the fit-and-centre zoom into the native view, and the native
// view's creation, re-creation and removal. Viewer thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WImageFilter/VideoRenderDefs.h"

class ImageVncView;

class CViewRenderMac {
public:
    CViewRenderMac();
    virtual ~CViewRenderMac();
    CViewRenderMac(const CViewRenderMac&) = delete;
    CViewRenderMac& operator=(const CViewRenderMac&) = delete;

    bool Init(void* parent);
    void Release();
    // Fits the image into the view, never smaller than the whole-view fit
    // capped at 1.0, centred in the destination rectangle.
    bool AdjustZoom();
    void Draw(uint8_t* frame);
    bool SetVideoFormat(const tagBITMAPINFOHEADER& format);
    void SetDstRect(tagRECT* rect);
    // The view's size is learnt from the main thread: a format set before
    // it was known has no placement yet, and the first zoom that fits gives
    // it one. True when it did.
    bool RefreshPlacement();
    void GetDstRect(tagRECT* rect) const;
    void GetOriginalViewRect(tagRECT* rect) const;
    void GetSrcRect(tagRECT* rect) const { *rect = m_rcSrc; }
    void GetVisibleRect(tagRECT* rect) const { *rect = m_rcVisible; }
    bool GetWindowSize(int& width, int& height) const;
    void GetRenderFormat(tagBITMAPINFOHEADER& format) const { format = m_renderFormat; }
    bool CreateNativeWindow(void* parent);
    void DestroyNativeWindow();
    void SetDisplayMode(int mode) { m_displayMode = mode; }
    void SetRenderWnd(void* parent);

    ImageVncView* nativeView() const { return m_view.get(); }

    // How long after its creation a lost native view is made again.
    static constexpr uint32_t kRecreateWindowMs = 15001;

private:
    int m_displayMode = 1;
    tagRECT m_rcDst{};
    tagRECT m_rcPlacement{};
    tagRECT m_rcSrc{};
    tagRECT m_rcVisible{};
    tagBITMAPINFOHEADER m_videoFormat{};
    tagBITMAPINFOHEADER m_renderFormat{};
    void* m_parent = nullptr;
    std::unique_ptr<ImageVncView> m_view;
    uint32_t m_createTime = 0;
    int m_lastViewWidth = 0, m_lastViewHeight = 0;
};
