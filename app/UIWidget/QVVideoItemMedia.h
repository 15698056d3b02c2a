// What a video tile needs of the media engine: a render manager that draws a
// source into the tile's surface (the local camera's preview, or the remote
// videos), and the media processor's receive requests. The program installs
// the backend over the bridge's render and media adaptors; tests and
// screenshots install fakes. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"

class QWidget;

namespace app::uiwidget {

// A render's counted state (decoded size, measured rate and bit rate).
struct QVRenderState {
    int32_t nFrameRate = 0;
    int32_t nBitrate = 0;
    int64_t dwWidth = 0;
    int64_t dwHeight = 0;
};

// One render manager, as a tile holds it.
class QVVideoRender {
public:
    virtual ~QVVideoRender() = default;
    // A render drawing into `view`; its id (from 1), 0 when refused. Its
    // notifications (state changes, about every 2 s the counts) run `notify`
    // on the main thread; every render of this manager notifies the latest
    // target given.
    virtual uint32_t addRender(QWidget* view, std::function<void()> notify) = 0;
    virtual void removeRender(uint32_t renderID) = 0;
    virtual void setRenderPos(uint32_t renderID, const platform::ui::Rect& rect) = 0;
    virtual void setDisplayMode(uint32_t renderID, int32_t mode) = 0;
    virtual bool getState(uint32_t renderID, QVRenderState& state) = 0;
    virtual void setTarget(std::function<void()> notify) = 0;
};

class QVVideoItemMedia {
public:
    virtual ~QVVideoItemMedia() = default;
    // The preview manager of camera `mediaID` (camera 0 when there is no such
    // camera); null without one.
    virtual std::shared_ptr<QVVideoRender> localRender(int64_t mediaID) = 0;
    // The manager of the remote videos; null without one.
    virtual std::shared_ptr<QVVideoRender> remoteRender() = 0;
    // Receive requests; media type 2 is video. Without a media processor they
    // are not made.
    virtual bool hasMediaProcessor() = 0;
    virtual void startRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID, uint32_t renderID) = 0;
    virtual void stopRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID) = 0;
    virtual void pauseRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID, bool pause) = 0;
};

// The backend every tile uses (null: no render manager, tiles do not start).
std::shared_ptr<QVVideoItemMedia> videoItemMedia();
void setVideoItemMedia(std::shared_ptr<QVVideoItemMedia> media);

}  // namespace app::uiwidget
