/*
 * Stands in for the media layer behind the video tiles so that tests can run without a room. Calls
 * on the media object and its renders are written as text to a shared call list, which tests can
 * compare. A render added to a tile draws either a coloured view with a running frame number or,
 * for local video on request, the camera's pictures. The media object hands out the render
 * numbers, and startRecvMedia uses them to find the view to colour for a user.
 */
#include "MainFrame/CenterArea/VideoArea/testing/FakeVideoItemMedia.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/capture/CameraHub.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/videoview/VideoView.h"
#include "platform/videoview/qt/WidgetSurface.h"

namespace mainframe::testing {

namespace {

// A solid colour with the render's frame number, advancing at 10 frames/s.
class ColourView : public QWidget {
public:
    ColourView(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour) {
        // Mouse events pass through to the widget below, so clicks and drags still reach the tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        timer_.setInterval(100);
        // The view is the connection's context and owns the timer, so no tick can arrive after it
        // is gone.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++frame;
            update();
        });
        timer_.start();
    }
    uint64_t frame = 0;
    void setColour(QColor c) {
        colour_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour_);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignRight | Qt::AlignTop,
                   QString("frame %1").arg(frame));
    }

private:
    QColor colour_;
    QTimer timer_;
};

// The virtual camera's pictures into a drawing surface.
class CameraPreview : public platform::capture::CameraConsumer {
public:
    explicit CameraPreview(QWidget* view) : surface_(view) {
        platform::capture::OpenResult result;
        std::string error;
        sub_ = platform::capture::CameraHub::ForCamera(0)->Subscribe(this, {320, 240, 15}, result, error);
    }
    // Ends the subscription while the surface and the picture pool that OnCameraFrame uses still
    // exist.
    ~CameraPreview() { sub_.reset(); }
    void OnCameraFrame(const platform::capture::FrameView& f) override {
        auto pic = pool_.Take(f.width, f.height);
        // The pixels are copied, so the presented picture does not depend on the frame's memory
        // after this call.
        pic->pixels.assign(f.data, f.data + f.Bytes());
        surface_.Present(pic);
    }
    bool open() const { return sub_ != nullptr; }

private:
    platform::videoview::Surface surface_;
    platform::videoview::PicturePool pool_;
    std::unique_ptr<platform::capture::CameraHub::Subscription> sub_;
};

// Holds the media object weakly, so a render may outlive it; calls are then no longer recorded and
// addRender returns 0.
class FakeRender : public QVVideoRender {
public:
    FakeRender(std::weak_ptr<FakeVideoItemMedia> media, bool local)
        : media_(std::move(media)), local_(local) {}
    ~FakeRender() override {
        // The views are children of the tile's widget and may already have been deleted with it.
        // The QPointer is null in that case, as it is for camera entries, and deleting null does
        // nothing.
        for (auto& [id, r] : renders_) delete r.view.data();
    }
    uint32_t addRender(QWidget* view, std::function<void()> notify) override {
        auto m = media_.lock();
        // Returning 0 means that no render was added; nothing is recorded and the old notification
        // target stays.
        if (!m || !view) return 0;
        const uint32_t id = m->nextRenderID++;
        m->calls.push_back(std::string(local_ ? "local" : "remote") + " addRender " + std::to_string(id));
        target_ = std::move(notify);
        Entry e;
        if (local_ && m->cameraPreview) {
            // The widget surfaces are installed before CameraPreview constructs its Surface on the
            // view.
            platform::videoview::InstallWidgetSurfaces();
            e.camera = std::make_shared<CameraPreview>(view);
        } else {
            // Local video starts green and remote video grey; startRecvMedia may change the colour
            // once the user is known.
            auto* v = new ColourView(view, local_ ? QColor(46, 125, 50) : QColor(90, 90, 90));
            platform::ui::setFrame(v, platform::ui::bounds(view));
            // The view fills its parent now and follows its later size changes, which is why
            // setRenderPos can be empty.
            platform::ui::setAutoresizingMask(v, platform::ui::kViewAllSizable);
            v->show();
            e.view = v;
            // Lets the media object reach this view by render number. Camera previews are not
            // entered, so they are never recoloured.
            m->renderViews[id] = v;
        }
        renders_[id] = e;
        // The first notification: the decoder or the preview has its size.
        if (m->notifyOnAdd)
            platform::runloop::post([notifyNow = target_] {
                // Runs from the run loop, not inside addRender, so the caller already has the
                // render number. The callback was copied when posted: a later setTarget does not
                // change it, and removing the render does not cancel it.
                if (notifyNow) notifyNow();
            });
        return id;
    }
    void removeRender(uint32_t id) override {
        // The call is recorded even for an unknown number, so a repeated removal shows up in the
        // list.
        if (auto m = media_.lock()) m->calls.push_back("removeRender " + std::to_string(id));
        auto it = renders_.find(id);
        if (it == renders_.end()) return;
        delete it->second.view.data();
        // For a camera entry this drops its only lasting owner, which ends the camera
        // subscription.
        renders_.erase(it);
    }
    void setRenderPos(uint32_t, const platform::ui::Rect&) override {}
    void setDisplayMode(uint32_t id, int32_t mode) override {
        if (auto m = media_.lock())
            m->calls.push_back("setDisplayMode " + std::to_string(id) + " " + std::to_string(mode));
    }
    bool getState(uint32_t id, QVRenderState& s) override {
        if (!renders_.count(id)) return false;
        // The figures are fixed, so tests can expect exact values; an unknown render number gives
        // false and leaves `s` untouched.
        s = {15, 512000, 640, 480};
        return true;
    }
    void setTarget(std::function<void()> notify) override { target_ = std::move(notify); }

private:
    struct Entry {
        QPointer<QWidget> view;
        std::shared_ptr<CameraPreview> camera;
    };
    std::weak_ptr<FakeVideoItemMedia> media_;
    bool local_;
    std::function<void()> target_;
    std::map<uint32_t, Entry> renders_;
};

}  // namespace

uint64_t FakeVideoItemMedia::frameOf(QWidget* renderView) {
    // Gives 0 for a null pointer or a widget of another kind, so 0 can also mean that this is no
    // colour view.
    auto* v = dynamic_cast<ColourView*>(renderView);
    return v ? v->frame : 0;
}

std::shared_ptr<FakeVideoItemMedia> FakeVideoItemMedia::install() {
    // The object must be owned by a shared_ptr, because make() passes weak_from_this() to its
    // renders; otherwise they would see no media and addRender would fail.
    auto m = std::make_shared<FakeVideoItemMedia>();
    setVideoItemMedia(m);
    return m;
}

std::shared_ptr<QVVideoRender> FakeVideoItemMedia::make(bool local, int64_t) {
    return std::make_shared<FakeRender>(weak_from_this(), local);
}

std::shared_ptr<QVVideoRender> FakeVideoItemMedia::localRender(int64_t mediaID) {
    // Recorded before the check, so the list also shows requests that were answered with null.
    calls.push_back("localRender " + std::to_string(mediaID));
    return haveLocal ? make(true, mediaID) : nullptr;
}

std::shared_ptr<QVVideoRender> FakeVideoItemMedia::remoteRender() {
    calls.push_back("remoteRender");
    return haveRemote ? make(false, 0) : nullptr;
}

void FakeVideoItemMedia::startRecvMedia(uint64_t userID, int32_t type, int64_t mediaID, uint32_t renderID) {
    calls.push_back("startRecvMedia " + std::to_string(userID) + " " + std::to_string(type) + " " +
                    std::to_string(mediaID) + " " + std::to_string(renderID));
    renderUser[renderID] = userID;
    // The view may be gone while its entry remains, hence the null check. Testing `colours` with
    // count() first keeps the lookup below from inserting a default colour for an unlisted user.
    auto it = renderViews.find(renderID);
    if (it != renderViews.end() && it->second && colours.count(userID))
        static_cast<ColourView*>(it->second.data())->setColour(colours[userID]);
}

// Only records the call: the view stays and its frame number keeps running until the render is
// removed.
void FakeVideoItemMedia::stopRecvMedia(uint64_t userID, int32_t type, int64_t mediaID) {
    calls.push_back("stopRecvMedia " + std::to_string(userID) + " " + std::to_string(type) + " " +
                    std::to_string(mediaID));
}

void FakeVideoItemMedia::pauseRecvMedia(uint64_t userID, int32_t type, int64_t mediaID, bool pause) {
    // The flag is written as YES or NO at the end of the entry, so pausing and resuming can be
    // told apart.
    calls.push_back("pauseRecvMedia " + std::to_string(userID) + " " + std::to_string(type) + " " +
                    std::to_string(mediaID) + (pause ? " YES" : " NO"));
}

}  // namespace mainframe::testing
