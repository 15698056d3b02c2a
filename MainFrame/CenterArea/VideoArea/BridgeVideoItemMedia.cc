/*
 * Connects the video tiles to the core bridge: a tile asks for a local or remote render, gets it
 * wrapped in a BridgeRender, and starts, pauses or stops reception through the data container. The
 * render keeps its notification callback alive itself, because the bridge gets a weak pointer to
 * it. The media object keeps a map from user and media to render id, filled on start and emptied
 * on stop, which lets a resumed video return to the same render.
 */
#include "MainFrame/CenterArea/VideoArea/BridgeVideoItemMedia.h"

#include <QWidget>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "Adaptor/AVAdaptor/VideoRenderManagerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "app/UIWidget/QVVideoItemMedia.h"

namespace mainframe {

using app::uiwidget::QVRenderState;
using app::uiwidget::QVVideoItemMedia;
using app::uiwidget::QVVideoRender;

namespace {

// The bridge's notifications go to a target object held weakly: the
// render's current callback, replaced as a whole when the target changes.
using Callback = std::function<void()>;

class BridgeRender : public QVVideoRender {
public:
    explicit BridgeRender(std::shared_ptr<VideoRenderManagerAdaptor> adaptor)
        : adaptor_(std::move(adaptor)) {}

    // target_ has to be stored before the weak pointer is made from it: a local shared pointer
    // would expire on return and no notification would arrive. The lambda captures nothing and
    // gets the callback back through its void pointer.
    uint32_t addRender(QWidget* view, std::function<void()> notify) override {
        target_ = std::make_shared<Callback>(std::move(notify));
        return adaptor_->addRender(static_cast<void*>(view), std::weak_ptr<void>(target_),
                                   [](void* target, const RenderNotifyDict&) {
                                       auto* cb = static_cast<Callback*>(target);
                                       // An empty function may be passed as notify, and calling
                                       // one would throw.
                                       if (*cb) (*cb)();
                                   });
    }
    void removeRender(uint32_t id) override { adaptor_->removeRender(id); }
    void setRenderPos(uint32_t id, const platform::ui::Rect& r) override {
        QVRect rect;
        rect.x = r.x;
        rect.y = r.y;
        rect.width = r.width;
        rect.height = r.height;
        adaptor_->setRenderPos(id, rect);
    }
    void setDisplayMode(uint32_t id, int32_t mode) override { adaptor_->setDisplayMode(id, mode); }
    // Reports true whatever the adaptor does; fields it leaves untouched come out with the
    // defaults of the fresh state object.
    bool getState(uint32_t id, QVRenderState& state) override {
        auto s = std::make_shared<VideoRender_StateObj>();
        adaptor_->getState(id, s);
        state.nFrameRate = s->nFrameRate;
        state.nBitrate = s->nBitrate;
        state.dwWidth = static_cast<int64_t>(s->dwWidth);
        state.dwHeight = static_cast<int64_t>(s->dwHeight);
        return true;
    }
    // Assigning target_ releases the old callback, so the new weak pointer must be handed over at
    // once or the bridge would be left with an expired one.
    void setTarget(std::function<void()> notify) override {
        target_ = std::make_shared<Callback>(std::move(notify));
        adaptor_->setTarget(std::weak_ptr<void>(target_));
    }

private:
    std::shared_ptr<VideoRenderManagerAdaptor> adaptor_;
    std::shared_ptr<Callback> target_;
};

class BridgeVideoItemMedia : public QVVideoItemMedia {
public:
    std::shared_ptr<QVVideoRender> localRender(int64_t mediaID) override {
        // When the bridge gives no manager the caller gets a null render instead of a wrapper
        // around nothing.
        auto a = VideoRenderManagerAdaptor::createForLocalRenderManager(static_cast<uint64_t>(mediaID));
        return a ? std::make_shared<BridgeRender>(std::move(a)) : nullptr;
    }
    std::shared_ptr<QVVideoRender> remoteRender() override {
        auto a = VideoRenderManagerAdaptor::createForRemoteRenderManager();
        return a ? std::make_shared<BridgeRender>(std::move(a)) : nullptr;
    }
    bool hasMediaProcessor() override { return true; }
    void startRecvMedia(uint64_t userID, int32_t, int64_t mediaID, uint32_t renderID) override {
        // Remembered for pauseRecvMedia, whose resume call carries no render id.
        renders_[key(userID, mediaID)] = renderID;
        ConfDataContainerAdaptor::getInstance()->startRecvVideo(userID, renderID,
                                                                static_cast<uint64_t>(mediaID));
    }
    void stopRecvMedia(uint64_t userID, int32_t, int64_t mediaID) override {
        renders_.erase(key(userID, mediaID));
        ConfDataContainerAdaptor::getInstance()->stopRecvVideo(userID, static_cast<uint64_t>(mediaID));
    }
    // The container has no pause of its own: a paused video stops arriving
    // and is asked for again, into the render it kept, on resume.
    void pauseRecvMedia(uint64_t userID, int32_t, int64_t mediaID, bool pause) override {
        auto it = renders_.find(key(userID, mediaID));
        // A video that was never started, or has been stopped, has no entry, so neither pause nor
        // resume sends a request for it.
        if (it == renders_.end()) return;
        if (pause)
            ConfDataContainerAdaptor::getInstance()->stopRecvVideo(userID, static_cast<uint64_t>(mediaID));
        else
            ConfDataContainerAdaptor::getInstance()->startRecvVideo(userID, it->second,
                                                                    static_cast<uint64_t>(mediaID));
    }

private:
    // Packs both ids into one number, with the low eight bits of the media id at the bottom: user
    // 5 with media 2 gives 5 * 256 + 2 = 1282.
    static uint64_t key(uint64_t user, int64_t media) {
        return (user << 8) | static_cast<uint64_t>(media & 0xFF);
    }
    std::map<uint64_t, uint32_t> renders_;
};

}  // namespace

void installBridgeVideoItemMedia() {
    setVideoItemMedia(std::make_shared<BridgeVideoItemMedia>());
}

}  // namespace mainframe
