// The media-share tab: plays what one participant shares as media, the video
// in a video tile that fills the tab and the audio through a play source of
// its own in the local audio mixer. A background picture shows when no video
// does. Closing the tab stops the reception and removes the mixer source.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "MainFrame/DataArea/QVViewMeetingDataItemCtrl.h"

class QLabel;

namespace app::uiwidget {
class QVViewVideoItem;
}

namespace mainframe {

using app::uiwidget::QVViewVideoItem;

// The audio side of a media share: the mixer's play sources and the audio
// reception (the bridge's audio device and media adaptors; tests put fakes in).
class QVMediaShareAudio {
public:
    virtual ~QVMediaShareAudio() = default;
    // 0 when the mixer gives none (no audio device).
    virtual uint64_t addSource() = 0;
    virtual void removeSource(uint64_t sourceID) = 0;
    virtual void startRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID, uint64_t renderID) = 0;
    virtual void stopRecvMedia(uint64_t userID, int32_t mediaType, int64_t mediaID) = 0;
};
std::shared_ptr<QVMediaShareAudio> makeBridgeMediaShareAudio();

// The tile as the tab drives it.
class QVMediaShareVideo {
public:
    virtual ~QVMediaShareVideo() = default;
    virtual QWidget* widget() = 0;
    virtual void setUserVideo(int64_t userID, int64_t mediaID) = 0;
    virtual void startVideo() = 0;
    virtual void stopVideo() = 0;
};
// A video tile set up for a media share inside `parent`.
std::unique_ptr<QVMediaShareVideo> makeMediaShareTile(QWidget* parent);

class QVViewMediaShareCtrl : public QVViewMeetingDataItemCtrl {
public:
    using VideoMaker = std::function<std::unique_ptr<QVMediaShareVideo>(QWidget* parent)>;
    static std::shared_ptr<QVViewMediaShareCtrl> create(QWidget* parent,
                                                        std::shared_ptr<QVMediaShareAudio> audio = nullptr,
                                                        VideoMaker video = nullptr);
    QVViewMediaShareCtrl(QWidget* view, std::shared_ptr<QVMediaShareAudio> audio, VideoMaker video);
    ~QVViewMediaShareCtrl() override;

    void initData() override;
    void viewDidLoad() override;
    void initVideoView();
    void OnUserMediaShare(uint64_t userID, uint8_t audioID, uint8_t videoID) override;
    void onItemClosed() override;
    void startRecvMedia();
    void stopRecvMedia();

    QLabel* imgView_Bg = nullptr;
    std::unique_ptr<QVMediaShareVideo> view_Video;
    uint64_t int_ShareUserID = 0;
    uint64_t int_ShareAudioID = 0;
    uint64_t int_ShareVideoID = 0;
    uint64_t int_AudioSourceID = 0;
    // The name of the background picture shown.
    std::string backgroundName;

private:
    void setBackground(const std::string& name);
    void logTilePlace();
    std::string loggedTilePlace;
    std::shared_ptr<QVMediaShareAudio> audio_;
    VideoMaker videoMaker_;
};

}  // namespace mainframe
