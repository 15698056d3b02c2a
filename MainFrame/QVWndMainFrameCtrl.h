// The meeting window: its tool bar (speak, main, chat, layout), the meeting
// area holding one of the two centre containers, the status bar's place, its
// sheets (leaving, the chair password, messages) and the modal message that
// ends the application on removal or the room's closing. It owns the room's
// adaptor and is its receiver: every room event comes here and is handed to
// the areas that show it (the room event hub). It owns the room's window
// state: a state from the room is checked, normalised, queued while the
// window goes in or out of full screen, applied to every child, and the
// state in force is sent by whoever holds the main right.
//
// The panels (participant list, chat, status bar, data area, settings and
// layout-set windows) fill places of QVMeetingPanels.h; a place not filled
// stays empty. The video area is the window's own.
//
// One shared instance (instance()), built from "QVWndMainFrame"; it fills the
// login flow's MeetingWindowHooks (installHooks). Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/NoOpMeetingRoomStateDelegate.h"
#include "MainFrame/CenterArea/VideoArea/QVVideoAreaHost.h"
#include "MainFrame/QVMeetingPanels.h"
#include "app/UIWidget/QVWidgetToolBar.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;

namespace app {
class QVMainMenuController;
}

namespace mainframe {

struct QVCentreChildren;
class QVViewMeetingLayoutForLRCtrl;
class QVViewMeetingLayoutForLCRCtrl;
class QVViewVideoAreaCtrl;

class QVWndMainFrameCtrl : public app::uiwidget::QVWindowController,
                           public NoOpMeetingRoomStateDelegate,
                           public app::uiwidget::QVWidgetToolBarItemDelegate,
                           public QVVideoAreaHost,
                           public std::enable_shared_from_this<QVWndMainFrameCtrl> {
public:
    static std::shared_ptr<QVWndMainFrameCtrl> instance();
    static bool exists();
    // Closes and forgets the shared instance; the next instance() is new.
    static void destroyMainFrame();
    // Makes the login flow reach this window.
    static void installHooks();
    ~QVWndMainFrameCtrl() override;
    // Whether the system has a camera (tests replace it).
    static std::function<bool()>& cameraProbe();

    // ---- life in the room ----
    void initAction();
    void quitMeetingRoom();
    void terminateMeetingRoom();
    // Closes every sheet and window of the room and the window itself.
    void destroy();
    void languageChanged() override;
    void onAfterShowWindow() override;
    bool windowShouldClose() override;
    app::uiwidget::Rect willPositionSheet(const app::uiwidget::Rect& proposed) const override;

    // ---- rights and requests ----
    void updateUserRightData();
    void enableMainMenu();
    void onApplyMain();
    void onApplySpeak();
    void onApplyChair();
    void onChairPsdOk();
    void onChairPsdCancel();
    void onQuit();
    void onQuitOk();
    void onQuitCancel();
    void onSystemSet();
    bool onToolBarItemChange(app::uiwidget::QVWidgetToolBarItem* item) override;

    // ---- messages ----
    // The message sheet; without a button text "mainframeWnd_btn_IKnow",
    // without an action the button ends the sheet.
    void sheetMsg(const std::string& msg, const std::string& btnString = {},
                  std::function<void()> action = {});
    void endSheetMsg();
    // The application-modal message; returns when the modal run ends. A
    // second message while one is up replaces it.
    void alertMsg(const std::string& msg, const std::string& btnString, std::function<void()> action);
    void endAlertMsg();
    // Ends the modal message and the application, the core released first.
    void kickedFunction();

    // ---- window state and full screen ----
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override;
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override;
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override;
    bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& state) override;
    int32_t productType() override { return productType_; }
    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() override {
        return meetingRoomActionAdaptor_;
    }
    void setMeetingRoomWndState(const std::shared_ptr<RoomWndStateObj>& state,
                                const std::vector<std::shared_ptr<RecordVideoItemPosObj>>* lsVideoPos,
                                bool bValidFullMode);
    void setCenterAreaLayout(const std::shared_ptr<RoomWndStateObj>& state);
    void setFullScreenWndState(const std::shared_ptr<RoomWndStateObj>& state, bool bValidFullMode);
    void RestoreNotWorking();
    bool isMainframeFullScreen() const;
    void enterMainframeFullScreen();
    void leaveMainframeFullScreen();
    // The user's own full screen (F11 here: the window manager owns the zoom
    // button).
    void willEnterOrExitFullScteen();
    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();
    void makePopupChatWindow();
    void restoreChatWindow();
    void showChatWindow();
    void onSplitScreenMenu(long tag);
    void onStandardLayoutMenu();
    void onTrainLayoutMenu();
    void windowDidResize();
    void windowDidEndLiveResize();

    // ---- the room event hub (the messages the window handles; the others do nothing) ----
    void OnUserOnline(const RoomUserInfoObjPtr& user) override;
    void OnUserEnter(const RoomUserInfoObjPtr& user) override;
    void OnUserLeave(uint64_t userID) override;
    void OnSyncOver(BOOL over) override;
    void OnUserAVInfoState(uint64_t userID) override;
    void OnUserAudioState(uint64_t userID, uint8_t bMediaID, uint8_t bAudioState) override;
    void OnUserDataState(uint64_t userID, uint8_t bDataState) override;
    void OnUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) override;
    void OnUserVNCState(uint64_t userID, uint8_t bVNCState) override;
    void OnUserMediaShare(uint64_t userID, uint8_t bAudioShareID, uint8_t bVideoShareID) override;
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& user) override;
    void OnUserWBMarkState(uint64_t userID, uint8_t bWBMarkState) override;
    void OnChatMsg(uint64_t srcUserID, uint64_t dwDstUserID, uint64_t dwColor, const QVText& szText,
                   const std::shared_ptr<QVFontObj>& font) override;
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& state,
                    std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                    BOOL bValidFullMode) override;
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) override;
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) override;
    void OnSysMsg(int64_t type, const QVText& szMsg) override;
    void OnUserRight(uint64_t userID, uint8_t bUserRight) override;
    void OnReqChairRightRet(uint8_t right, int64_t nResult) override;
    void OnRoomEnableChat(BOOL enable) override;
    void OnRoomEnableP2PChat(BOOL enable) override;
    void OnRoomEnablePubChat(BOOL enable) override;
    void OnUserEnableChat(uint64_t userID, BOOL bEnableChat) override;
    void OnUserKicked(uint64_t userID) override;
    void OnCloseRoom(int64_t reason) override;
    void OnUserGroupStateMsg(uint64_t userID, uint8_t bState) override;
    void OnSessionClosed(uint64_t sessionID) override;

    // ---- outlets and children ----
    app::uiwidget::QVWidgetToolBar* toolBar_Main = nullptr;
    QWidget* view_MainFrameArea = nullptr;
    QWidget* view_MeetingArea = nullptr;
    QWidget* view_StatusBar = nullptr;
    QWidget* wnd_ChairPsd = nullptr;
    QLabel* lab_PsdMsg = nullptr;
    QLabel* lab_Psd = nullptr;
    QLabel* lab_PsdErrorMsg = nullptr;
    QLineEdit* edit_Psd = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QWidget* wnd_Quit = nullptr;
    QLabel* lab_QuitMsg = nullptr;
    QPushButton* btn_Quit = nullptr;
    QPushButton* btn_NotQuit = nullptr;
    QWidget* wnd_SheetMsg = nullptr;
    QLabel* Lab_SheetMsg = nullptr;
    QPushButton* btn_SheetOK = nullptr;
    QWidget* wnd_AlertMsg = nullptr;
    QLabel* lab_AlertMsg = nullptr;
    QPushButton* btn_AlertOK = nullptr;
    QWidget* wnd_ChatPopWindow = nullptr;
    QMenuBar* menuBar = nullptr;

    std::shared_ptr<QVViewMeetingLayoutForLRCtrl> viewCtrl_LayoutForLR;
    std::shared_ptr<QVViewMeetingLayoutForLCRCtrl> viewCtrl_LayoutForLCR;
    std::shared_ptr<QVMeetingUserPlace> viewCtrl_MeetingUser;
    std::shared_ptr<QVChatPlace> viewCtrl_Chat;
    std::shared_ptr<QVDataAreaPlace> viewCtrl_MeetingDataArea;
    std::shared_ptr<QVViewVideoAreaCtrl> viewCtrl_VideoArea;
    std::shared_ptr<QVStatusBarPlace> viewCtrl_StatusBar;
    std::shared_ptr<QVWindowPlace> wndCtrl_LayoutSet;
    std::shared_ptr<QVWindowPlace> wndCtrl_SystemSet;

    app::uiwidget::QVWidgetToolBarItem* toolbarItem_Main = nullptr;
    app::uiwidget::QVWidgetToolBarItem* toolbarItem_Speak = nullptr;
    app::uiwidget::QVWidgetToolBarItem* toolbarItem_Chat = nullptr;
    app::uiwidget::QVWidgetToolBarItem* toolbarItem_WndLayout = nullptr;

    std::shared_ptr<RoomWndStateObj> wndState_ = std::make_shared<RoomWndStateObj>();
    struct QueuedWndState {
        std::shared_ptr<RoomWndStateObj> state;
        std::vector<std::shared_ptr<RecordVideoItemPosObj>> lsVideoPos;
        bool bValidFullMode = false;
    };
    std::deque<QueuedWndState> tempQueueWndState;
    bool isWorkingToFullScreen = false;
    bool isMaxSizeOnFullScreen = false;
    bool isListener = false;
    bool isEnableWndLayout = false;
    int32_t productType_ = 0;
    // Where the main speaker's window state goes (the room adaptor's
    // WndStateEx unless replaced, as tests do).
    std::function<void(const std::shared_ptr<RoomWndStateObj>& state,
                       const std::shared_ptr<RoomWndStateObj>& forOldClient,
                       const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos)>
        wndStateSender;
    // Window states received (the log line counts them).
    int64_t receivedWndStates = 0;

private:
    QVWndMainFrameCtrl();
    // Loading, by area: outlets, panels, the centre's two layouts, the
    // panels' places in them.
    void awakeFromNib();
    void findOutlets();
    QVCentreChildren centreChildren();
    void makePanels();
    void placeCentreLayouts();
    void placePanels();
    void windowDidLoad() override;
    void layoutWindow();
    void installEventFilter();
    bool localUser(const RoomUserInfoObjPtr& into) const;
    uint64_t localUserID() const;
    void setItemImages(app::uiwidget::QVWidgetToolBarItem* item, const std::string& family);
    void receiveWndState(const std::shared_ptr<RoomWndStateObj>& state,
                         const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                         bool bValidFullMode);
    void beginWindowSheet(QWidget* sheet);
    void endWindowSheet(QWidget* sheet);

    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor_;
    std::function<void()> sheetMsgAction_;
    std::function<void()> alertMsgAction_;
    std::unique_ptr<QObject> eventFilter_;
    bool left_ = false;
    // Posted work of this controller runs only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool fullScreenShown_ = false;
};

}  // namespace mainframe
