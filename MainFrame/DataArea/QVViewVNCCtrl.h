// The application-sharing tab: watches another participant's shared screen
// through the sharing viewer, inside a view it sizes at a chosen zoom of 25
// to 200 percent of the remote screen (or fitted to the visible area) and
// centres in a scroll view when it is smaller. Watch-only: no keyboard,
// pointer or clipboard data goes to the sharer. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Adaptor/VNCAdaptor/VncViewMPAdaptor.h"
#include "MainFrame/DataArea/QVViewMeetingDataItemCtrl.h"

class QComboBox;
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
    // The zoom item at `index` of the pop-up was chosen.
    void whenMenuChange(int index);

    void startVncView();
    void stopVncView();
    void ResizeVNCView(bool fromPopUp);
    void autoSetViewOrigin();

    // The visible document rectangle's size and the scroll view's bounds.
    QSize visibleSize() const;
    QSize scrollBounds() const;

    QWidget* view_TopArea = nullptr;
    QComboBox* popBtn_Scale = nullptr;
    QWidget* view_BottomArea = nullptr;
    QScrollArea* scrollView_VNC = nullptr;
    QWidget* view_VNC = nullptr;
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
