// The application-sharing tab: watches another participant's shared screen
// through the sharing viewer, inside a view it sizes at a chosen zoom of 25
// to 200 percent of the remote screen (or fitted to the visible area) and
// centres in a scroll view when it is smaller. Watch-only: no keyboard,
// pointer or clipboard data goes to the sharer. Until the screen shows, a
// line in the tab says what is going on: waiting for it, or why it cannot
// be watched (the server refused, nothing is shared, the room does not let
// its members watch, it could not be reached, or it was closed). Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/VNCAdaptor/VncViewMPAdaptor.h"
#include "MainFrame/DataArea/QVViewMeetingDataItemCtrl.h"

class QComboBox;
class QLabel;
class QScrollArea;

namespace mainframe {

// The viewer as the tab drives it (the bridge's VncViewMPAdaptor; tests put
// a fake in).
class QVSharingViewer {
public:
    virtual ~QVSharingViewer() = default;
    virtual int64_t startView(uint64_t userID, const std::shared_ptr<VNCViewConfigObj>& config,
                              const std::weak_ptr<VNCViewDelegate>& obj) = 0;
    virtual int64_t setConfig(const std::shared_ptr<VNCViewConfigObj>& config) = 0;
    virtual int64_t getConfig(const std::shared_ptr<VNCViewConfigObj>& config) = 0;
    virtual int64_t stopView() = 0;
};
std::unique_ptr<QVSharingViewer> makeBridgeSharingViewer();

class QVViewVNCCtrl : public QVViewMeetingDataItemCtrl,
                      public VNCViewDelegate,
                      public std::enable_shared_from_this<QVViewVNCCtrl> {
public:
    static std::shared_ptr<QVViewVNCCtrl> create(QWidget* parent,
                                                 std::unique_ptr<QVSharingViewer> viewer = nullptr);
    QVViewVNCCtrl(QWidget* view, std::unique_ptr<QVSharingViewer> viewer);
    ~QVViewVNCCtrl() override;

    void initData() override;
    void viewDidLoad() override;
    void initScaleMenu();
    void initVNCData();
    void languageChanged() override;
    void viewDidResize() override;
    void OnUserVNCState(uint64_t userID, uint8_t state) override;
    void onItemClosed() override;
    uint64_t sharingUser() const override { return uint64_t(int_VncHostUserID); }
    void onVNCCallBack(const QVSize& size) override;
    void onVNCNotify(uint32_t code, const QVSize& size, const QVSize& viewSize) override;
    void onVNCFailed(uint32_t reason) override;
    // The zoom item at `index` of the pop-up was chosen.
    void whenMenuChange(int index);

    void startVncView();
    void stopVncView();
    void ResizeVNCView(bool fromPopUp);
    void autoSetViewOrigin();
    // Stops the viewer after it failed or closed, keeping the user watched.
    void letViewerGo();
    // The line over the dark area: the text of `key`, or none for "".
    void showState(const std::string& key);
    const std::string& stateKey() const { return str_StateKey; }

    // The visible document rectangle's size and the scroll view's bounds.
    QSize visibleSize() const;
    QSize scrollBounds() const;

    QWidget* view_TopArea = nullptr;
    QComboBox* popBtn_Scale = nullptr;
    QWidget* view_BottomArea = nullptr;
    QScrollArea* scrollView_VNC = nullptr;
    QWidget* view_VNC = nullptr;
    QLabel* lab_State = nullptr;
    std::string str_StateKey;
    std::unique_ptr<QVSharingViewer> vncViewMPAdaptor;
    std::shared_ptr<VNCViewConfigObj> obj_VncCfg;
    int64_t int_Scale = 1;
    int64_t int_VncHostUserID = 0;
    QVSize size_RealAppShare{0, 0};
    // The content insets last set (left, bottom) and whether each scroller shows.
    int64_t insetLeft = 0;
    int64_t insetBottom = 0;
    bool horizontalScroller = false;
    bool verticalScroller = false;
};

}  // namespace mainframe
