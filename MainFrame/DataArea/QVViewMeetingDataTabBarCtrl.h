// The strip along the top of the meeting data area: one tab button per data
// tab in a button-array bar, two arrows that move the selection to the
// neighbouring tab, and the pair of buttons that put the data area into full
// screen and take it out again. Tabs may be closed only while the local user
// holds the main right (data state 2). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/UIWidget/QVWidgetButtonArrayBar.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;

namespace app::uiwidget {
class QVImageStateButton;
}

namespace mainframe {

// What the tab bar tells the data area (item ids are the bar's).
class QVViewMeetingDataTabbarDelegate {
public:
    virtual ~QVViewMeetingDataTabbarDelegate() = default;
    virtual bool onTabBarItemWillChanged(int64_t itemID, bool state) = 0;
    virtual void onTabBarItemDidChanged(int64_t itemID, bool state) = 0;
    virtual bool onTabBarItemWillClosed(int64_t itemID) = 0;
    virtual void onTabBarItemDidClosed(int64_t itemID) = 0;
};

class QVViewMeetingDataTabBarCtrl;

// One tab button: background, title cut at the tail, close button.
class QVTabBarItemButton : public app::uiwidget::QVWidgetButtonArrayItem {
public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 32;
    QVTabBarItemButton(const std::string& title, double width, double height);

    void onClosedAction();
    void onNormalState() override;
    void onChangedState() override;
    void customOperate(uint64_t operation) override;

    QLabel* imgView_Background = nullptr;
    QLabel* lab_Title = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_Closed = nullptr;
    int64_t int_TitleFontHeight = 12;
    int64_t int_PaddingLeft = 10;
    int64_t int_PaddingRight = 5;
    int64_t int_Space = 5;
    double size_ImgBtn = 16;
    std::weak_ptr<QVViewMeetingDataTabBarCtrl> tabBarCtrl;
    bool enableClosed = false;
    std::string title;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class QVViewMeetingDataTabBarCtrl : public app::uiwidget::QVViewController,
                                    public app::uiwidget::QVWidghtButtonArrayBarDelegate,
                                    public std::enable_shared_from_this<QVViewMeetingDataTabBarCtrl> {
public:
    // The bar is made in code; call viewDidLoad once it is owned by a
    // shared_ptr.
    static std::shared_ptr<QVViewMeetingDataTabBarCtrl> create(QWidget* parent);
    explicit QVViewMeetingDataTabBarCtrl(QWidget* view);
    void viewDidLoad() override;

    // 0 for an empty title.
    uint64_t addBUttonItem(const std::string& title);
    uint64_t addBUttonItemEx(const std::string& title, uint64_t userData);
    void removeButtonItem(uint64_t itemID);
    void removeButtonItemUserData(uint64_t userData);
    void selectItem(uint64_t itemID);
    void selectItemByUserData(uint64_t userData);
    // -1 when none is selected.
    int64_t getSelectedItemID() const;
    void autoChangeItem();
    void OnUserDataState(uint64_t userID, uint8_t state);

    void onGoLeft();
    void onGoRight();
    void onEnterFullScreen();
    void onExitFullScreen();

    bool onTabItemWillChanged(app::uiwidget::QVWidgetButtonArrayItem* item) override;
    void onTabItemDidChanged(int64_t newID, int64_t previousID) override;
    bool onTabItemWillClosed(app::uiwidget::QVWidgetButtonArrayItem* item) override;
    void onTabItemDidClosed(int64_t itemID) override;

    QVTabBarItemButton* button(uint64_t itemID) const;

    bool bDataState = false;
    QLabel* imgView_Background = nullptr;
    app::uiwidget::QVWidgetButtonArrayBar* buttonArrayBar = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_GoLeft = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_GoRight = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_FullScreen = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_ExitFullScreen = nullptr;
    std::weak_ptr<QVViewMeetingDataTabbarDelegate> delegate_Tabbar;

private:
    uint64_t add(const std::string& title, bool withUserData, uint64_t userData);
    void setArrowsByNeighbours();
};

}  // namespace mainframe
