// One video tile: a participant's video (a remote render or the local
// camera's preview) or a placeholder, with the name and statistics overlay
// at the top left and a function strip (open/close video, more) along the
// bottom. States: 0 empty, 1 loading, 2 playing, 3 paused, 4 stopped. The
// tile owns its render in the media engine's render manager; moving a
// running video to another tile moves its surface only, reception goes on.
//
// Geometry is bottom-up, as the layouts compute it. Built in code; main
// thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/UIWidget/QVVideoItemMedia.h"
#include "platform/ui/Geometry.h"

class QLabel;
class QTimer;

namespace app::uiwidget {

class QVImageButton;

class QVViewVideoItem;

class QVViewVideoItemDelegate {
public:
    virtual ~QVViewVideoItemDelegate() = default;
    // Points are in window coordinates (top-down, as the toolkit gives them).
    virtual void onMenuPopup(QVViewVideoItem* item, QPoint menuOrigin) = 0;
    virtual void onVideoItemBeginDrag(QVViewVideoItem* item, QPoint pt) = 0;
    virtual void onVideoItemDragIng(QPoint pt) = 0;
    virtual void onVideoItemEndDrag(QVViewVideoItem* item, QPoint pt) = 0;
    virtual void onDoubleClicked(QVViewVideoItem* item) = 0;
};

class QVViewVideoItem : public QWidget {
public:
    enum State : int32_t { Empty = 0, Loading = 1, Playing = 2, Paused = 3, Stopped = 4 };

    QVViewVideoItem(const platform::ui::Rect& frame, QWidget* parent);
    ~QVViewVideoItem() override;

    void setFrame(const platform::ui::Rect& frame);
    bool setUserVideo(int64_t userID, int64_t mediaID);
    void setUserName(const std::string& name, uint64_t videoCount);
    void setHiddenUserName(bool hide);
    void setHiddenVideoInfo(bool hide);
    void setHiddenUserNameAndVideoInfo(bool hideName, bool hideInfo);
    void setHiddenFunctionArea(bool hide);
    void setHiddenLoading(bool hide);
    void resizeFunctionWidth(int64_t width);
    void updateViewArea();
    void updateItemInfoArea();
    void updatePauseBtn();
    bool startVideo();
    bool startVideoWithOutRecvMedia();
    bool pauseVideo();
    bool stopVideo();
    bool stopVideoWithOutStopRecvMedia();
    bool removeVideo();
    bool removeVideoWithOutStopRecvMedia();
    bool restartVideo() { return true; }
    void startLoadingVideo(bool isLocal);
    void completeLoadingVideo();
    void onVideoTimeOut();
    void modifyUserVideoRecvFlag(bool recv);
    int8_t isRecvVideo() const;
    bool isHaveVideoData() const;
    int8_t isHaveAudioData() const;
    bool isFunctionHidden() const;
    bool isInFunctionArea(QPoint tilePointTopDown) const;
    void videoDataCallback();
    void setVideoViewWithOther(QVViewVideoItem* other);
    void setVideoInfoCallBackFromOther(QVViewVideoItem* other);
    void swapWithOther(QVViewVideoItem* other);
    void onOpenOrClosedVideo();
    void onMoreMenu();
    void updateFuctionAreaForCoverItem(bool hide);

    int64_t index = -1;
    int64_t userID = 0;
    int64_t mediaID = 0;
    int64_t audioID = 0;
    int32_t state = Empty;
    bool isMediaoShareVideo = false;
    bool isModifyRecvFlag = true;
    bool isHideUserName = false;
    bool isHideVideoInfo = true;
    bool isShowFunctionArea = true;
    QVViewVideoItemDelegate* viewDelegate = nullptr;
    std::vector<QPointer<QVViewVideoItem>> array_CoverItem;
    std::shared_ptr<QVVideoRender> videoRender;
    uint32_t userRenderID = 0;
    QTimer* timer_LocalVideoShow = nullptr;

    QWidget* view_NoVideo = nullptr;
    QLabel* imgView_NoVideo_Bg = nullptr;
    QLabel* imgView_NoVideo_Logo = nullptr;
    QLabel* imgView_NoVideo_Loading = nullptr;
    QWidget* view_PauseVideo = nullptr;
    QLabel* imgView_PauseVideo_Bg = nullptr;
    QLabel* imgView_PauseVideo_Logo = nullptr;
    QWidget* view_VideoData = nullptr;
    QWidget* view_VideoParent = nullptr;
    QLabel* imgView_InfoBg = nullptr;
    QLabel* lab_UserName = nullptr;
    QLabel* lab_VideoInfo = nullptr;
    QLabel* imgView_FunctionArea = nullptr;
    QVImageButton* btn_OpenVideo = nullptr;
    QVImageButton* btn_More = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool isLocal() const;
    std::function<void()> notifyTarget();
    bool doubleClickPending_ = false;
};

}  // namespace app::uiwidget
