// Video drawing: a surface placed inside a parent view that shows the
// pictures handed to it, painted on the user-interface thread, stretched to
// the view, top row first.
//
// A picture is owned and reference-counted: the caller hands it over and
// never writes it again, so a queued paint never sees a buffer the next
// frame is overwriting, nor one freed with its render. Pictures reach the
// user-interface thread through one pending post per surface; when several
// arrive before it paints, the latest wins and the paint shows exactly that
// one (not the one before).
//
// View handles are `void*`, as the components pass them. A handle is one of
// the view kinds registered here: a RecordingView (RecordingView.h, for
// tests) or, once the widget backend is installed (qt/WidgetSurface.h), a
// QWidget: with that backend every handle that is not a live recording view
// must be a QWidget. Without it, a handle of no known kind gives a surface
// that draws nowhere.
//
// Callers: the video library's view renderer (remote renders and local
// previews). Threads: every member of Surface may be called from any
// thread; painting and everything that touches a view runs on the main
// thread of platform/runloop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::videoview {

// Packed 32-bit pixels, memory order blue, green, red, unused (the
// toolkit's 32-bit RGB), top row first, rows exactly width x 4 bytes apart.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
using PicturePtr = std::shared_ptr<const Picture>;

// Hands out pictures of a size for filling, reusing those nobody holds any
// more, so that a steady stream allocates only while frames are in flight.
// One user thread.
class PicturePool {
public:
    explicit PicturePool(size_t keep = 4) : m_keep(keep) {}
    // A picture of width x height that nobody else holds; its pixels are
    // whatever they were.
    std::shared_ptr<Picture> Take(int width, int height);

private:
    // A kept picture and whether a handed-out copy is still held. The copy's
    // last holder, on any thread, clears `held` with release order: the
    // user's thread sees it with acquire order before filling the pixels
    // again, after every read of the last holder.
    struct Slot {
        std::shared_ptr<Picture> picture;
        std::shared_ptr<std::atomic<bool>> held;
    };
    size_t m_keep;
    std::vector<Slot> m_pictures;
};

struct ViewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The part of a surface that lives on the main thread: the drawing inside
// a parent view of one kind.
class Painter {
public:
    virtual ~Painter() = default;
    // Main thread: show this picture now.
    virtual void Paint(const PicturePtr& picture) = 0;
};

// What a painter reports back: the parent's size, from the main thread.
class SurfaceSize {
public:
    void Set(int width, int height) {
        m_width = width;
        m_height = height;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    std::atomic<int> m_width{0}, m_height{0};
};

// Makes the painter of one view kind inside `parent` on the main thread,
// or null when `parent` is not of its kind.
using PainterFactory =
    std::function<std::unique_ptr<Painter>(void* parent, std::shared_ptr<SurfaceSize> size)>;

class Surface {
public:
    // Any thread. The drawing is made inside `parent` on the main thread
    // (at once when called there).
    explicit Surface(void* parent);
    // Any thread. The drawing leaves its parent on the main thread; a
    // paint still queued does nothing.
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Any thread; never blocks on the main thread. Null is ignored.
    void Present(PicturePtr picture);
    // Any thread: {0, 0, width, height} of the parent view as last seen on
    // the main thread.
    ViewRect Bounds() const;
    // Any thread: moves the drawing into another parent view.
    void SetParent(void* parent);
    void* Parent() const;

    // Pictures handed over and pictures painted (diagnostics, tests).
    uint32_t PresentedCount() const { return m_presented.load(); }

private:
    struct Core;
    std::shared_ptr<Core> m_core;
    std::atomic<uint32_t> m_presented{0};
};

// Registers a view kind; the widget backend and the recording views use it.
// Returns an id for RemovePainterFactory.
int AddPainterFactory(PainterFactory factory);
void RemovePainterFactory(int id);

}  // namespace platform::videoview
