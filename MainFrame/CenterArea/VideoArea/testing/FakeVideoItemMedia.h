// A media backend for the video tiles in tests and screenshots: remote
// renders paint a solid colour per render (with a frame number that rises
// while the render runs), local previews show the virtual camera through the
// platform's capture and video-drawing layers. Every call is recorded.
// Main thread only.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/UIWidget/QVVideoItemMedia.h"

namespace mainframe::testing {

using app::uiwidget::QVRenderState;
using app::uiwidget::QVVideoItemMedia;
using app::uiwidget::QVVideoRender;

class FakeVideoItemMedia : public QVVideoItemMedia, public std::enable_shared_from_this<FakeVideoItemMedia> {
public:
    // Installs a new fake as the tiles' backend and returns it.
    static std::shared_ptr<FakeVideoItemMedia> install();

    std::shared_ptr<QVVideoRender> localRender(int64_t mediaID) override;
    std::shared_ptr<QVVideoRender> remoteRender() override;
    bool hasMediaProcessor() override { return mediaProcessor; }
    void startRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID, uint32_t renderID) override;
    void stopRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID) override;
    void pauseRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID, bool pause) override;

    std::vector<std::string> calls;
    bool mediaProcessor = true;
    bool haveLocal = true;
    bool haveRemote = true;
    // The local preview draws the virtual camera (else a colour, as remote).
    bool cameraPreview = false;
    // Renders notify once right after they are added (a decoder or preview
    // with its size); off, a local preview waits for its 2-s timer.
    bool notifyOnAdd = true;
    // Colour of a user's remote video.
    std::map<uint64_t, QColor> colours;
    uint32_t nextRenderID = 1;
    std::map<uint32_t, uint64_t> renderUser;
    // The colour views of the renders by render id.
    std::map<uint32_t, QPointer<QWidget>> renderViews;
    // Frame number a render view shows (0 for none).
    static uint64_t frameOf(QWidget* renderView);

private:
    std::shared_ptr<QVVideoRender> make(bool local, int64_t mediaID);
};

}  // namespace mainframe::testing
