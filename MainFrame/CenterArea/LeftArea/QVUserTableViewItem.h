// The rows of the participant list, 240 x 30: an icon for the user's role
// or device, the nickname, and state buttons. Rows of the all and speaking
// tables carry an audio, a video and a more button (the more button shows
// while the pointer is over the row); rows of the request table carry one
// button that shows which request is pending. The list makes the rows, wires
// their buttons and asks them to redraw from a record
// (updateViewByUserInfo). The images are loaded once and shared by every
// row. Main thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"

class QLabel;

namespace app::uiwidget {
class QVImageStateButton;
}

namespace mainframe {

class QVUserTableViewItem : public QWidget {
public:
    explicit QVUserTableViewItem(QWidget* parent = nullptr);

    // Redraws the row from the record; nothing here.
    virtual void updateViewByUserInfo(const RoomUserInfoObjPtr& user);
    // Reads the record of userID (when not 0) and redraws from it.
    void updateView();

    // The name of the icon image shown ("" before the first record).
    const std::string& iconName() const { return iconName_; }
    // The selected row's name is white on the selection's colour.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isHot() const;

    int64_t userID = 0;
    QLabel* imgView_Float = nullptr;
    QLabel* imgView_User = nullptr;
    QLabel* lab_UserName = nullptr;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    virtual void mouseEntered();
    virtual void mouseExited();
    void setIcon(const char* name);
    void setName(const std::string& name);

private:
    std::string iconName_;
    bool selected_ = false;
};

class QVViewUserItem : public QVUserTableViewItem {
public:
    explicit QVViewUserItem(QWidget* parent = nullptr);
    void updateViewByUserInfo(const RoomUserInfoObjPtr& user) override;

    app::uiwidget::QVImageStateButton* imgBtn_AudioState = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_VideoState = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn_More = nullptr;

protected:
    void mouseEntered() override;
    void mouseExited() override;
};

class QVViewReqUserItem : public QVUserTableViewItem {
public:
    explicit QVViewReqUserItem(QWidget* parent = nullptr);
    void updateViewByUserInfo(const RoomUserInfoObjPtr& user) override;

    app::uiwidget::QVImageStateButton* imgBtn_ReqOpera = nullptr;
};

// Reads a user's record for the rows (set by the participant list).
bool readRowUser(uint64_t userID, const RoomUserInfoObjPtr& user);

}  // namespace mainframe
