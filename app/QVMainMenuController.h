// The application's main menu: the application, meeting, layout, window and
// help menus, titled from the string table; the split-screen items of the
// layout menu; the meeting and layout menus enabled only while a meeting
// runs; the tick of the layout in force; the request items of the chair,
// the main video and the right to speak; the About window.
//
// This desktop has no menu bar of its own: the menus are attached to the
// meeting window's menu bar (attachTo). The items that only mean something
// on a desktop with a global menu (services, hide others, show all) stay
// hidden. One shared instance; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;

namespace app {

class QVMainMenuController {
public:
    QVMainMenuController();
    ~QVMainMenuController();
    QVMainMenuController(const QVMainMenuController&) = delete;
    QVMainMenuController& operator=(const QVMainMenuController&) = delete;

    // The shared instance, nullptr before initInstance().
    static QVMainMenuController* instance();
    // Makes this the shared instance when there is none yet.
    void initInstance();
    void initAction();
    // The product configuration's version, shown by the About window after
    // the "Version" text.
    void setClientVersion(const std::string& version);
    void initSplitScreenMenu(std::int32_t maxVideoSplitCount);
    void languageChanged();
    void setEnabledMeetingMenu(bool enabled);
    void setEnabledLayoutMenu(bool enabled);
    // The action of every visible split item (it gets the item's tag).
    void setSplitScreenMenuAction(std::function<void(long tag)> action);
    void setStandardLayoutMenuAction(std::function<void()> action);
    void setTrainLayoutMenuAction(std::function<void()> action);
    // Ticks the layout of a window state (mode, split); a product type
    // other than 0 empties the layout menu.
    void setWndState(std::uint8_t bMode, std::uint8_t bVideoRelayID, std::int32_t productType = 0);
    void updateChairMenuItem(bool enabled, std::int64_t state);
    void updateMainMenuItem(bool enabled, std::int64_t state);
    void updateSpeakerMenuItem(bool enabled, std::int64_t state);
    void onAbout();
    // Puts the five menus into `bar`.
    void attachTo(QMenuBar* bar);

    // The top-level menus by position: 0 application ... 4 help.
    QMenu* menu(int index) const { return menus_[static_cast<std::size_t>(index)]; }

    QAction* menuItem_About = nullptr;
    QAction* menuItem_SystemSet = nullptr;
    QAction* menuItem_Services = nullptr;
    QAction* menuItem_Hide = nullptr;
    QAction* menuItem_HideOther = nullptr;
    QAction* menuItem_ShowAll = nullptr;
    QAction* menuItem_Quit = nullptr;
    QAction* menuItem_ApplyChair = nullptr;
    QAction* menuItem_ApplyMain = nullptr;
    QAction* menuItem_ApplySpeak = nullptr;
    QAction* menuItem_StandardLayout = nullptr;
    QAction* menuItem_TrainLayout = nullptr;
    QAction* menuItem_Min = nullptr;
    QAction* menuItem_Zoom = nullptr;
    QAction* menuItem_Bring = nullptr;
    QAction* menuItem_QVHelp = nullptr;

    QWidget* wnd_About = nullptr;
    QLabel* img_ProgramLogo = nullptr;
    QLabel* lab_ProgramName = nullptr;
    QLabel* lab_ProgramVersion = nullptr;
    QLabel* lab_ProgramRight = nullptr;

    // The split items' tags in their order.
    static const std::vector<long>& splitTags();

private:
    void buildAbout();
    // Hides a top-level menu none of whose items is shown.
    void hideEmptyMenus();
    std::vector<QMenu*> menus_;
    std::string clientVersion_;
    std::function<void(long)> splitAction_;
};

}  // namespace app
