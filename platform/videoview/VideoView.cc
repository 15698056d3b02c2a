/*
 * Carries pictures from any thread to a painter on the main thread. Present stores the latest
 * picture in a shared Core and queues at most one paint; the queued function takes the picture out
 * and hands it to the painter. Painters come from registered factories, asked in turn until one
 * accepts the parent handle, and are rebuilt when the parent changes. The Core is
 * reference-counted because queued functions can outlive their Surface.
 */
#include "platform/videoview/VideoView.h"

#include <map>

#include "framecore/zarivuve/WMutex.h"
#include "platform/runloop/RunLoop.h"

namespace platform::videoview {

namespace {

struct Factories {
    ZARIVUVE::WMutex lock;
    // Ids only go up, so the map's order is the order of registration, on which MakePainter
    // relies, and a removed id is not given out again.
    int next QV_GUARDED_BY(lock) = 1;
    std::map<int, PainterFactory> byId QV_GUARDED_BY(lock);
};

Factories& TheFactories() {
    static Factories f;
    return f;
}

std::unique_ptr<Painter> MakePainter(void* parent, const std::shared_ptr<SurfaceSize>& size) {
    if (!parent) return nullptr;
    // Copied so that the factories run without the registry lock; they build painters, which take
    // locks of their own.
    std::vector<PainterFactory> all;
    {
        Factories& f = TheFactories();
        ZARIVUVE::WMutexLock hold(f.lock);
        for (auto& [id, factory] : f.byId) all.push_back(factory);
    }
    // Newest first: a recording view registered by a test wins over the
    // widget backend for its own handle.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (auto painter = (*it)(parent, size)) return painter;
    return nullptr;
}

bool OnMainThread() {
    return platform::runloop::mainLoop().isMainThread();
}

}  // namespace

std::shared_ptr<Picture> PicturePool::Take(int width, int height) {
    // Converted to size_t before multiplying, so large sizes do not overflow int. A negative side
    // counts as 0; 8 x 2 gives 64 bytes.
    const size_t bytes =
        static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) * 4;
    // The handed-out copy shares the picture and, when its last holder lets
    // go, marks the slot free (use counts alone order nothing between
    // threads).
    auto handOut = [](Slot const& slot) {
        // Relaxed is enough: only the pool's user thread sets this, and nobody can clear it before
        // receiving the copy made below.
        slot.held->store(true, std::memory_order_relaxed);
        // A second, separate reference count over the same picture. Its deleter frees nothing
        // itself, but `keep` holds the picture, so a copy stays valid after the pool is gone.
        return std::shared_ptr<Picture>(slot.picture.get(),
                                        [keep = slot.picture, held = slot.held](Picture*) {
                                            held->store(false, std::memory_order_release);
                                        });
    };
    for (Slot& slot : m_pictures) {
        if (!slot.held->load(std::memory_order_acquire)) {
            slot.picture->width = width;
            slot.picture->height = height;
            // A vector keeps its memory when resized within its capacity, so a steady size
            // allocates nothing.
            slot.picture->pixels.resize(bytes);
            return handOut(slot);
        }
    }
    auto p = std::make_shared<Picture>();
    p->width = width;
    p->height = height;
    p->pixels.resize(bytes);
    // Keep a few for reuse; beyond that a picture lives as long as its users.
    if (m_pictures.size() >= m_keep) return p;
    m_pictures.push_back(Slot{p, std::make_shared<std::atomic<bool>>(false)});
    return handOut(m_pictures.back());
}

struct Surface::Core {
    ZARIVUVE::WMutex lock;
    void* parent QV_GUARDED_BY(lock) = nullptr;
    PicturePtr latest QV_GUARDED_BY(lock);
    bool posted QV_GUARDED_BY(lock) = false;
    bool dead QV_GUARDED_BY(lock) = false;
    // Set once.
    std::shared_ptr<SurfaceSize> size = std::make_shared<SurfaceSize>();
    // Main thread only.
    std::unique_ptr<Painter> painter;

    void Rebuild(void* view) {
        // The old painter must go first. When a surface is set to the same recording view again, a
        // later destructor would erase the size the new painter had just entered there.
        painter.reset();
        // Stays 0 x 0 if no factory accepts the view.
        size->Set(0, 0);
        painter = MakePainter(view, size);
    }

    // Now on the main thread, else posted there, where it is skipped once
    // the surface is gone or has another parent.
    static void RebuildOnMainThread(std::shared_ptr<Core> const& core, void* parent) {
        if (OnMainThread()) {
            core->Rebuild(parent);
            return;
        }
        platform::runloop::post([core, parent] {
            {
                ZARIVUVE::WMutexLock hold(core->lock);
                // If a worker sets parent A and then B, the function queued for A finds B here and
                // leaves the work to the second one.
                if (core->dead || core->parent != parent) return;
            }
            core->Rebuild(parent);
        });
    }
};

Surface::Surface(void* parent) : m_core(std::make_shared<Core>()) {
    {
        ZARIVUVE::WMutexLock hold(m_core->lock);
        m_core->parent = parent;
    }
    Core::RebuildOnMainThread(m_core, parent);
}

Surface::~Surface() {
    {
        ZARIVUVE::WMutexLock hold(m_core->lock);
        m_core->dead = true;
        // Frees the picture now, without waiting for the queued paint.
        m_core->latest.reset();
    }
    if (OnMainThread()) {
        m_core->painter.reset();
        return;
    }
    // The queued function needs its own reference, as m_core ends with this destructor.
    std::shared_ptr<Core> core = m_core;
    // The painter touches its view, so it goes on the main thread.
    if (!platform::runloop::post([core] { core->painter.reset(); })) core->painter.reset();
}

void Surface::Present(PicturePtr picture) {
    if (!picture) return;
    // Counts pictures handed over, including those replaced before they are painted.
    ++m_presented;
    bool post = false;
    {
        ZARIVUVE::WMutexLock hold(m_core->lock);
        if (m_core->dead) return;
        m_core->latest = std::move(picture);
        // Only the call that turns the flag on queues a paint; later ones just replace `latest`.
        // Three pictures before the loop runs make one paint.
        if (!m_core->posted) {
            m_core->posted = true;
            post = true;
        }
    }
    if (!post) return;
    std::weak_ptr<Core> weak = m_core;
    const bool queued = platform::runloop::post([weak] {
        std::shared_ptr<Core> core = weak.lock();
        if (!core) return;
        PicturePtr show;
        {
            ZARIVUVE::WMutexLock hold(core->lock);
            // Cleared under the same lock that takes the picture, before painting: a Present
            // during Paint then queues a paint of its own and its picture is not left waiting.
            core->posted = false;
            if (core->dead) return;
            show = std::move(core->latest);
        }
        // Runs without the lock, so a slow paint does not hold up Present. Without a painter the
        // picture is dropped.
        if (show && core->painter) core->painter->Paint(show);
    });
    if (!queued) {
        ZARIVUVE::WMutexLock hold(m_core->lock);
        // Without this a refused post would leave the flag on, and no later Present would queue
        // anything.
        m_core->posted = false;
    }
}

ViewRect Surface::Bounds() const {
    ViewRect r;
    r.right = m_core->size->Width();
    r.bottom = m_core->size->Height();
    return r;
}

void Surface::SetParent(void* parent) {
    {
        ZARIVUVE::WMutexLock hold(m_core->lock);
        // Stored before the rebuild is queued, since the queued function compares against it.
        m_core->parent = parent;
    }
    Core::RebuildOnMainThread(m_core, parent);
}

void* Surface::Parent() const {
    ZARIVUVE::WMutexLock hold(m_core->lock);
    return m_core->parent;
}

int AddPainterFactory(PainterFactory factory) {
    Factories& f = TheFactories();
    ZARIVUVE::WMutexLock hold(f.lock);
    const int id = f.next++;
    f.byId[id] = std::move(factory);
    return id;
}

void RemovePainterFactory(int id) {
    Factories& f = TheFactories();
    ZARIVUVE::WMutexLock hold(f.lock);
    f.byId.erase(id);
}

}  // namespace platform::videoview
