// The meeting window's video area: a pool of tiles laid out by the split
// layout of the window state, participants' videos put into free tiles and
// taken out again as channels open and close, the room's receive limit,
// the positions of the shown videos reported and applied with the window
// state, single-video mode, dragging a video onto another tile and the
// tile menus. Main thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "MainFrame/CenterArea/VideoArea/QVSplitScreenModel.h"
#include "app/UIWidget/QVViewVideoItem.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;
class QMenu;
class QAction;

namespace app::uiwidget {
class QVImageStateButton;
}

namespace mainframe {

// The tiles are the widget kit's.
using app::uiwidget::QVViewVideoItem;
using app::uiwidget::QVViewVideoItemDelegate;

class QVVideoAreaHost;

class QVViewVideoAreaCtrl : public app::uiwidget::QVViewController, public QVViewVideoItemDelegate {
public:
    // `host` is the meeting window (it outlives the area).
    QVViewVideoAreaCtrl(QVVideoAreaHost* host, QWidget* parent);
    ~QVViewVideoAreaCtrl() override;
    void viewDidLoad() override;
    void languageChanged() override;

    // ---- the window state and the layout ----
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void setSplit(int32_t splitType, const std::shared_ptr<RoomWndStateObj>& state);
    void viewDidResize();
    void resetVideoItems();
    void resetVideoPInP();
    void disableExcessiveness(uint64_t count);
    void destroy();

    // ---- videos ----
    void addUserVideo(uint64_t userID, uint64_t mediaID);
    void addUserVideoInfoAtIndex(const std::shared_ptr<RoomUserInfoObj>& user, uint64_t mediaID,
                                 int64_t atIndex);
    bool onUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID);
    void enableUserVideo(uint64_t userID, uint64_t mediaID, bool enable);
    bool checkCount(uint64_t userID, uint64_t mediaID);
    void removeUserVideo(uint64_t userID, uint64_t mediaID);
    void setVideoPositionList(const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& list);
    const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& getVideoList();
    bool makeUserVideoToFirst(uint64_t userID, uint64_t mediaID);
    void offsetPositionListFromIndex(int64_t k, std::vector<std::shared_ptr<RecordVideoItemPosObj>>& ls);
    void OnUserLeave(uint64_t userID);
    void OnUserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user);
    void removeRecvVideoWhenHaveMain();
    void resetLocalVideoItem();

    // ---- tiles ----
    bool swapVideoItemOnDrag(int64_t from, int64_t to);
    void updateVideoItemOrder();
    int64_t searchFirstFreeVideoItemFromIndex(int64_t index) const;
    // -1 when no tile shows the video.
    int64_t searchItem(uint64_t userID, uint64_t mediaID) const;

    // ---- single-video mode and full screen ----
    void enterSinglVideoOnly(uint64_t userID, uint64_t mediaID);
    void enterVideoAreaOnly();
    void modifyStateWhenEnterOrExitFullScreen();
    void onVideoAreaFullScreen();

    // ---- menus ----
    void initMenu();
    void hideMenu(uint64_t userID);

    // QVViewVideoItemDelegate
    void onMenuPopup(QVViewVideoItem* item, QPoint menuOrigin) override;
    void onVideoItemBeginDrag(QVViewVideoItem* item, QPoint pt) override;
    void onVideoItemDragIng(QPoint pt) override;
    void onVideoItemEndDrag(QVViewVideoItem* item, QPoint pt) override;
    void onDoubleClicked(QVViewVideoItem* item) override;

    QLabel* lab_Title = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_FullScreen = nullptr;
    QWidget* view_VideoWidgetContainer = nullptr;
    QWidget* view_VideoWidgetArea = nullptr;
    QWidget* view_Imageview = nullptr;
    QWidget* view_MultiVideoWidget = nullptr;
    QVViewVideoItem* view_SinglVideoWidget = nullptr;

    std::vector<QVViewVideoItem*> viewContainer_VideoItems;
    QVSplitScreenModel data_SplitScreenModel;
    std::map<int32_t, std::string> splitDataDictionary;
    int64_t maxVideoSplitCount = 0;
    uint64_t titleHeight = 32;
    bool isSingleVideoFullScreen = false;
    QPointer<QVViewVideoItem> changeVideoItem;
    bool bDragging = false;
    int64_t int_BeginDragIndex = -1;
    int64_t int_EndDragIndex = -1;
    bool bHideUserName = false;
    std::vector<std::shared_ptr<RecordVideoItemPosObj>> videoPosList;
    QMenu* menu_More = nullptr;
    QMenu* menu_SplitScreen = nullptr;
    uint64_t menu_UserID = 0;
    std::vector<std::string> loggedTilePlaces;
    // What the last menu shown held (tests read it).
    struct MenuItemInfo {
        std::string title;
        bool enabled = true;
        bool checked = false;
        bool visible = true;
        int64_t tag = 0;
    };
    std::vector<MenuItemInfo> lastMenu;
    std::vector<MenuItemInfo> lastSplitMenu;

private:
    void logTilePlaces();
    QVViewVideoItem* newTile(int64_t index);
    uint64_t localUserID() const;
    void buildTileMenu(QVViewVideoItem* item);
    // The tile menu's item `tag` chosen for the tile it was opened on.
    void onTileMenuItem(int tag);
    QVVideoAreaHost* host_;
};

}  // namespace mainframe
