#include "platform/videoview/RecordingView.h"

#include <set>

namespace platform::videoview {

struct RecordingView::State {
    mutable std::mutex lock;
    int width, height;
    PicturePtr last;
    uint32_t paints = 0;
    std::thread::id painter;
    int drawings = 0;
    std::function<void(const PicturePtr&)> observer;
    std::set<std::shared_ptr<SurfaceSize>> sizes;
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
    m_state->width = width;
    m_state->height = height;
    std::weak_ptr<State> weak = m_state;
    void* self = this;
    m_factory = AddPainterFactory(
        [weak, self](void* parent, std::shared_ptr<SurfaceSize> size) -> std::unique_ptr<Painter> {
            if (parent != self) return nullptr;
            auto state = weak.lock();
            if (!state) return nullptr;
            return std::make_unique<RecordingPainter>(state, size);
        });
}

RecordingView::~RecordingView() {
    RemovePainterFactory(m_factory);
}

void RecordingView::Resize(int width, int height) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->width = width;
    m_state->height = height;
    for (auto& s : m_state->sizes) s->Set(width, height);
}

PicturePtr RecordingView::LastPicture() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->last;
}

uint32_t RecordingView::PaintCount() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->paints;
}

std::thread::id RecordingView::PaintThread() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->painter;
}

int RecordingView::DrawingCount() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->drawings;
}

void RecordingView::OnPaint(std::function<void(const PicturePtr&)> observer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->observer = std::move(observer);
}

RecordingPainter::RecordingPainter(std::shared_ptr<RecordingView::State> state,
                                   std::shared_ptr<SurfaceSize> size)
    : m_state(std::move(state)), m_size(std::move(size)) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    ++m_state->drawings;
    m_size->Set(m_state->width, m_state->height);
    m_state->sizes.insert(m_size);
}

RecordingPainter::~RecordingPainter() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    --m_state->drawings;
    m_state->sizes.erase(m_size);
}

void RecordingPainter::Paint(const PicturePtr& picture) {
    std::function<void(const PicturePtr&)> observer;
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->last = picture;
        ++m_state->paints;
        m_state->painter = std::this_thread::get_id();
        observer = m_state->observer;
    }
    if (observer) observer(picture);
}

}  // namespace platform::videoview
