/*
 * Records what is painted into a view in a State shared by the view and its painters. The
 * constructor registers a factory that answers for this view's address alone; each painter it
 * makes adds itself to the state, writes every paint there and takes itself out when destroyed.
 * The view's getters read the same state under its lock.
 */
#include "platform/videoview/RecordingView.h"

#include <set>

#include "framecore/zarivuve/WMutex.h"

namespace platform::videoview {

// Held by the view and by each painter, so a painter that outlives the view still has somewhere to
// write. The factory has only a weak reference.
struct RecordingView::State {
    mutable ZARIVUVE::WMutex lock;
    int width QV_GUARDED_BY(lock) = 0;
    int height QV_GUARDED_BY(lock) = 0;
    PicturePtr last QV_GUARDED_BY(lock);
    uint32_t paints QV_GUARDED_BY(lock) = 0;
    std::thread::id painter QV_GUARDED_BY(lock);
    int drawings QV_GUARDED_BY(lock) = 0;
    std::function<void(const PicturePtr&)> observer QV_GUARDED_BY(lock);
    // Size objects of the surfaces now drawing here, so that Resize can update them directly.
    std::set<std::shared_ptr<SurfaceSize>> sizes QV_GUARDED_BY(lock);
};

namespace {

class RecordingPainter final : public Painter {
public:
    RecordingPainter(std::shared_ptr<RecordingView::State> state, std::shared_ptr<SurfaceSize> size);
    ~RecordingPainter() override;
    void Paint(const PicturePtr& picture) override;

private:
    std::shared_ptr<RecordingView::State> m_state;
    std::shared_ptr<SurfaceSize> m_size;
};

}  // namespace

RecordingView::RecordingView(int width, int height) : m_state(std::make_shared<State>()) {
    {
        ZARIVUVE::WMutexLock hold(m_state->lock);
        m_state->width = width;
        m_state->height = height;
    }
    std::weak_ptr<State> weak = m_state;
    // Used only to compare addresses, never dereferenced.
    void* self = this;
    m_factory = AddPainterFactory(
        [weak, self](void* parent, std::shared_ptr<SurfaceSize> size) -> std::unique_ptr<Painter> {
            // Null tells MakePainter to try the next factory.
            if (parent != self) return nullptr;
            // MakePainter works on copies of the factories, so this can still be called after the
            // destructor has removed it; the lock fails once neither the view nor a painter holds
            // the state.
            auto state = weak.lock();
            if (!state) return nullptr;
            return std::make_unique<RecordingPainter>(state, size);
        });
}

RecordingView::~RecordingView() {
    // This stops new painters only. Existing ones go on until their surfaces drop them.
    RemovePainterFactory(m_factory);
}

void RecordingView::Resize(int width, int height) {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    m_state->width = width;
    m_state->height = height;
    for (auto& s : m_state->sizes) s->Set(width, height);
}

PicturePtr RecordingView::LastPicture() const {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    return m_state->last;
}

uint32_t RecordingView::PaintCount() const {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    return m_state->paints;
}

std::thread::id RecordingView::PaintThread() const {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    return m_state->painter;
}

int RecordingView::DrawingCount() const {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    return m_state->drawings;
}

void RecordingView::OnPaint(std::function<void(const PicturePtr&)> observer) {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    m_state->observer = std::move(observer);
}

RecordingPainter::RecordingPainter(std::shared_ptr<RecordingView::State> state,
                                   std::shared_ptr<SurfaceSize> size)
    : m_state(std::move(state)), m_size(std::move(size)) {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    ++m_state->drawings;
    // Replaces the 0 x 0 that Core::Rebuild set just before, so Bounds is right as soon as the
    // painter exists.
    m_size->Set(m_state->width, m_state->height);
    m_state->sizes.insert(m_size);
}

RecordingPainter::~RecordingPainter() {
    ZARIVUVE::WMutexLock hold(m_state->lock);
    --m_state->drawings;
    // From here Resize no longer touches this size, which a surface that moved will share with its
    // next painter.
    m_state->sizes.erase(m_size);
}

void RecordingPainter::Paint(const PicturePtr& picture) {
    std::function<void(const PicturePtr&)> observer;
    {
        ZARIVUVE::WMutexLock hold(m_state->lock);
        m_state->last = picture;
        ++m_state->paints;
        m_state->painter = std::this_thread::get_id();
        // Copied so that it is called with the lock released: an observer may then use the view's
        // getters or replace itself through OnPaint.
        observer = m_state->observer;
    }
    if (observer) observer(picture);
}

}  // namespace platform::videoview
