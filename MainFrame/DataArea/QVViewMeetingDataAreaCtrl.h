// The meeting data area: the region of the meeting window that shows shared
// content, one tab per item (every whiteboard of the room, at most one
// application-sharing tab and at most one media-share tab), the tab bar on
// top and the selected tab's view below. It follows the room's window state,
// the local user's data state, users' sharing and media-share events and the
// whiteboard component's view callbacks; a selection is handed back to the
// meeting window as a window state. Main thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "MainFrame/DataArea/DataAreaBoards.h"
#include "MainFrame/DataArea/QVViewMeetingDataItemCtrl.h"
#include "MainFrame/DataArea/QVViewMeetingDataTabBarCtrl.h"

namespace mainframe {

// How the data area makes its tabs (tests put fakes in); null: no tab.
struct DataAreaTabMakers {
    std::function<std::shared_ptr<QVViewMeetingDataItemCtrl>(QWidget* parent,
                                                             std::weak_ptr<DataAreaBoards> boards)>
        whiteBoard;
    std::function<std::shared_ptr<QVViewMeetingDataItemCtrl>(QWidget* parent)> vnc;
    std::function<std::shared_ptr<QVViewMeetingDataItemCtrl>(QWidget* parent)> mediaShare;
};
// The real tabs.
DataAreaTabMakers defaultDataAreaTabMakers();

class QVViewMeetingDataAreaCtrl : public app::uiwidget::QVViewController,
                                  public QVViewMeetingDataTabbarDelegate,
                                  public std::enable_shared_from_this<QVViewMeetingDataAreaCtrl> {
public:
    static std::shared_ptr<QVViewMeetingDataAreaCtrl> create(
        QWidget* parent, DataAreaTabMakers makers = defaultDataAreaTabMakers(),
        std::shared_ptr<DataAreaBoards> boards = nullptr);  // null: the bridge's
    QVViewMeetingDataAreaCtrl(QWidget* view, DataAreaTabMakers makers,
                              std::shared_ptr<DataAreaBoards> boards);

    void viewDidLoad() override;
    void initData();
    void viewDidResize();
    void languageChanged() override;

    // Room events.
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void OnUserDataState(uint64_t userID, uint8_t state);
    void OnUserVNCState(uint64_t userID, uint8_t state);
    void OnUserMediaShare(uint64_t userID, uint8_t audioID, uint8_t videoID);

    // Tab bar.
    bool onTabBarItemWillChanged(int64_t itemID, bool state) override;
    void onTabBarItemDidChanged(int64_t itemID, bool state) override;
    bool onTabBarItemWillClosed(int64_t itemID) override;
    void onTabBarItemDidClosed(int64_t itemID) override;

    // Whiteboard view callbacks that reach the data area.
    void SetCurPage(uint64_t boardID, int page);
    QWidget* GetWndHandle(uint64_t boardID);
    void ClearWB();
    void ActiveWB(uint64_t boardID);
    void CloseWB(uint64_t boardID);
    bool AddWB(uint64_t boardID, const std::string& name, int docType);
    void OnUpdateViewBkColor(uint64_t boardID, int colour);
    void InitView(uint64_t boardID, int totalPages, int page, int zoom, int& width, int& height,
                  const std::string& message, int progress, int colour);
    uint32_t MessageBox(const std::string&, uint32_t) { return 0; }

    // Registry.
    std::shared_ptr<QVViewMeetingDataItemCtrl> findFirstMeetingDataItem(int32_t kind) const;
    std::shared_ptr<QVViewMeetingDataItemCtrl> findMeetingDataItem(int32_t kind, uint64_t userData) const;
    void removeVNVViewOrMSView(const std::shared_ptr<QVViewMeetingDataItemCtrl>& ctrl);

    QWidget* view_TopArea = nullptr;
    QWidget* view_BottomArea = nullptr;
    std::shared_ptr<QVViewMeetingDataTabBarCtrl> viewCtrl_TabBar;
    std::map<uint64_t, std::shared_ptr<QVViewMeetingDataItemCtrl>> dic_MeetingDataCtrls;
    std::shared_ptr<DataAreaBoards> adaptor_MultiWhiteBoard;
    uint64_t int_LastSelectWBItemID = 0;

protected:
    // Makes the board set once the room has a whiteboard; true once made.
    bool ensureBoards();

    // The local user's data state; false when it cannot be read.
    virtual bool localDataState(uint8_t& state);

private:
    // Opens the share tab of `kind` (1 sharing, 2 media share) with its
    // button, tells it `first` and selects it.
    void openShareTab(int32_t kind, const std::function<void(QVViewMeetingDataItemCtrl&)>& first);
    // Places a new tab and keeps it under its button `id`; a tab the bar
    // gave no button (0) goes.
    bool keepTab(const std::shared_ptr<QVViewMeetingDataItemCtrl>& ctrl, uint64_t id, uint64_t userData);
    void layout();

    DataAreaTabMakers makers_;
    bool boardsMade_ = false;
};

}  // namespace mainframe
