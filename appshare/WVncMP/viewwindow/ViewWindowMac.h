// The viewer window that the RFB connection draws through: CViewWindow, the
// abstract window with the callback interface a window reports input on,
// and CViewWindowMac, which keeps the frame buffer in the native format,
// the last cursor, and a renderer whose native view it creates at the
// first drawing. It only shows: no input leaves it. Viewer thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "appshare/WVncMP/viewwindow/PixelBufferMac.h"
#include "appshare/WVncMP/viewwindow/ViewRenderMac.h"
#include "appshare/rfb/Cursor.h"
#include "appshare/rfb/InputHandler.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/Rect.h"
#include "framecore/zarivuve/WWinTypes.h"

// Apart from the destructor and setParentWnd, all methods are pure, so an implementation must
// supply each one, if only with an empty body. The virtual destructor lets an owner delete the
// window through this type.
class CViewWindow {
public:
    // What a window reports to its connection.
    class Callback : public rfb::InputHandler {
    public:
        ~Callback() override = default;
        // One object takes both these notices and the input events inherited from
        // rfb::InputHandler.
        virtual void displayChanged() = 0;
        virtual void paintCompleted() = 0;
        virtual int64_t sysCommand(uint64_t wParam, int64_t lParam) = 0;
        virtual void closeWindow() = 0;
        virtual void refreshMenu(bool enableSysCommands) = 0;
    };

    virtual ~CViewWindow() = default;
    virtual void* getImage() = 0;
    virtual void setZoomPercent(int percent) = 0;
    virtual void setBumpScroll(bool on) = 0;
    virtual rfb::PixelFormat getNativePF() const = 0;
    virtual void* getHandle() const = 0;
    virtual void setName(const char* name) = 0;
    virtual void setEmulate3(bool on) = 0;
    virtual void setPointerEventInterval(int ms) = 0;
    virtual void setPF(const rfb::PixelFormat& pf) = 0;
    virtual const rfb::PixelFormat& getPF() const = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void setColour(int index, int r, int g, int b) = 0;
    virtual void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) = 0;
    virtual void showCursor() = 0;
    virtual void serverCutText(const char* text, int length) = 0;
    virtual void fillRect(const rfb::Rect& r, uint32_t pixel) = 0;
    virtual void imageRect(const rfb::Rect& r, void* pixels) = 0;
    virtual void copyRect(const rfb::Rect& r, int srcX, int srcY) = 0;
    virtual void refreshWindowPalette(int first, int count) = 0;
    virtual void setWindowRect(const tagRECT& rect) = 0;
    virtual void getWindowRect(tagRECT& rect) = 0;
    // Empty rather than pure, so a window that cannot change its parent need not override it;
    // CViewWindowMac does not.
    virtual void setParentWnd(void*) {}
    virtual void getWindowSize(tagSIZE& size) = 0;
    virtual bool checkViewSize(uint64_t& wParam, int64_t& lParam) = 0;
    virtual void onDraw() = 0;
};

// Rendering starts once and is not undone: m_bInitRender is set in InitRender and cleared nowhere,
// so values set before and after the start take different paths through the same setters.
class CViewWindowMac : public CViewWindow {
public:
    CViewWindowMac(CViewWindow::Callback* callback, void* parentView);
    ~CViewWindowMac() override;

    void* getImage() override { return nullptr; }
    void setZoomPercent(int) override {}
    void setBumpScroll(bool) override {}
    rfb::PixelFormat getNativePF() const override;
    void* getHandle() const override { return nullptr; }
    void setName(const char*) override {}
    void setEmulate3(bool) override {}
    void setPointerEventInterval(int) override {}
    void setPF(const rfb::PixelFormat& pf) override;
    // This is the format incoming pixels arrive in; getNativePF gives the one they are converted
    // to for the renderer.
    const rfb::PixelFormat& getPF() const override { return m_frame->getPFIn(); }
    void setSize(int width, int height) override;
    void setColour(int index, int r, int g, int b) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) override;
    void showCursor() override {}
    void serverCutText(const char*, int) override {}
    void fillRect(const rfb::Rect& r, uint32_t pixel) override;
    void imageRect(const rfb::Rect& r, void* pixels) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;
    // Colour-map servers are drawn through the frame buffer's palette.
    void refreshWindowPalette(int first, int count) override;
    void setWindowRect(const tagRECT& rect) override;
    void getWindowRect(tagRECT& rect) override;
    void getWindowSize(tagSIZE& size) override;
    // True once per changed placement, with the packed view size in wParam and image size in
    // lParam; on false both arguments are left untouched.
    bool checkViewSize(uint64_t& wParam, int64_t& lParam) override;
    void onDraw() override;

    // The native format of a render format's bit count and compression.
    static rfb::PixelFormat GetRenderFormat(int bitCount, uint32_t compression);

    // The reference is good until the destructor, which frees the buffer.
    PixelBufferMac& frameBuffer() { return *m_frame; }
    const rfb::Cursor& cursor() const { return m_cursor; }
    CViewRenderMac& renderer() { return *m_render; }
    bool renderingStarted() const { return m_bInitRender; }

private:
    // Runs from whichever of fillRect, imageRect and copyRect comes first; each checks
    // m_bInitRender before calling it.
    void InitRender();

    CViewWindow::Callback* m_callback;
    // Not owned: the destructor leaves it alone. It must still be valid at the first drawing, when
    // it is passed to the renderer.
    void* m_parentView;
    // Kept in the frame buffer's incoming format and cropped; a change of that format empties it.
    rfb::Cursor m_cursor;
    std::unique_ptr<PixelBufferMac> m_frame;
    std::unique_ptr<CViewRenderMac> m_render;
    // The placement checkViewSize last reported. It starts as all zeros, so a view not yet placed
    // counts as unchanged.
    tagRECT m_lastPlacement{};
    bool m_bInitRender = false;
    // Read by InitRender; setSize no longer updates them after that, so they do not give the
    // current size.
    int m_pendingWidth = 0, m_pendingHeight = 0;
    tagRECT m_pendingRect{};
};
