/*
 * Draws the participant rows: a base row with a hover picture, an icon and a name, and two row
 * kinds that add state buttons. A record reaches a row directly through the virtual
 * updateViewByUserInfo(), or through updateView(), which first looks it up by userID in the host's
 * data container. Qt's enter and leave events are passed to virtual hooks, so a row kind can
 * extend the hover behaviour. Pixmaps come from one cache keyed by image name.
 */
#include "MainFrame/CenterArea/LeftArea/QVUserTableViewItem.h"

#include <QLabel>
#include <map>

#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/Bundle.h"

namespace mainframe {

namespace {

constexpr int kRowWidth = 240;
constexpr int kRowHeight = 30;

// The rows' images, loaded on first use and shared.
const QPixmap& image(const char* name) {
    // The map is never deleted, so no pixmap is destroyed during static destruction, after the
    // application object has gone. A std::map keeps its nodes in place, so references handed out
    // earlier stay valid while more images are added.
    static auto* cache = new std::map<std::string, QPixmap>;
    auto it = cache->find(name);
    if (it == cache->end()) it = cache->emplace(name, platform::ui::imageNamed(name)).first;
    return it->second;
}

// A frame given bottom-up in the row becomes Qt's top-down one.
QRect frame(int x, int y, int w, int h) {
    // With y = 3 and h = 24 the top is 30 - 3 - 24 = 3; with y = 6 and h = 18 it is 6.
    return QRect(x, kRowHeight - y - h, w, h);
}

// Builds a 24 x 24 button at the given left edge, owned by the row. Callers pass as type the
// number of state images they add afterwards, for example 3 for audio and 1 for the more button.
app::uiwidget::QVImageStateButton* makeButton(QWidget* parent, int x, int type) {
    auto* b = new app::uiwidget::QVImageStateButton(parent);
    b->setGeometry(frame(x, 3, 24, 24));
    b->setStateButtonType(type);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

bool readRowUser(uint64_t userID, const RoomUserInfoObjPtr& user) {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    // The host, its container and the user manager may each be absent; the result is then false
    // and the record is not to be used.
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    return data && data->userMgr && data->userMgr->getUser(userID, user);
}

QVUserTableViewItem::QVUserTableViewItem(QWidget* parent) : QWidget(parent) {
    resize(kRowWidth, kRowHeight);
    setAttribute(Qt::WA_Hover);
    // Created first because Qt stacks later siblings above earlier ones: the hover picture has to
    // lie under the icon, the name and the buttons.
    imgView_Float = new QLabel(this);
    imgView_Float->setGeometry(0, 0, kRowWidth, kRowHeight);
    imgView_Float->setPixmap(image("img-userlist-hot"));
    imgView_Float->setScaledContents(true);
    imgView_Float->hide();
    imgView_User = new QLabel(this);
    imgView_User->setGeometry(frame(12, 3, 24, 24));
    imgView_User->setScaledContents(true);
    lab_UserName = new QLabel(this);
    lab_UserName->setGeometry(frame(36, 6, kRowWidth - 6, 18));
    lab_UserName->setTextFormat(Qt::PlainText);
    lab_UserName->setStyleSheet("color: rgb(58, 69, 84); background: transparent;");
}

void QVUserTableViewItem::updateViewByUserInfo(const RoomUserInfoObjPtr&) {}

void QVUserTableViewItem::setSelected(bool selected) {
    selected_ = selected;
    // Both styles keep the background transparent so that whatever is drawn under the name shows
    // through.
    lab_UserName->setStyleSheet(selected ? "color: white; background: transparent;"
                                         : "color: rgb(58, 69, 84); background: transparent;");
}

void QVUserTableViewItem::updateView() {
    // An id of 0 means that no user is assigned; the row keeps its present look, as it does when
    // the lookup fails.
    if (userID == 0) return;
    auto user = std::make_shared<RoomUserInfoObj>();
    if (readRowUser(uint64_t(userID), user)) updateViewByUserInfo(user);
}

bool QVUserTableViewItem::isHot() const {
    // isVisibleTo() asks whether the picture would show if the row did, so the answer holds even
    // while the row itself is off screen.
    return imgView_Float->isVisibleTo(this);
}

void QVUserTableViewItem::enterEvent(QEnterEvent* e) {
    mouseEntered();
    QWidget::enterEvent(e);
}

void QVUserTableViewItem::leaveEvent(QEvent* e) {
    mouseExited();
    QWidget::leaveEvent(e);
}

void QVUserTableViewItem::mouseEntered() {
    imgView_Float->show();
}

void QVUserTableViewItem::mouseExited() {
    imgView_Float->hide();
}

void QVUserTableViewItem::setIcon(const char* name) {
    iconName_ = name;
    imgView_User->setPixmap(image(name));
}

void QVUserTableViewItem::setName(const std::string& name) {
    // Nicknames are shown as they are, never read as markup.
    lab_UserName->setText(QString::fromStdString(name));
    // A tooltip has no fixed text format: Qt guesses whether it is rich text, so the name is
    // escaped here.
    lab_UserName->setToolTip(QString::fromStdString(name).toHtmlEscaped());
}

// ---------------------------------------------------------------- user rows

QVViewUserItem::QVViewUserItem(QWidget* parent) : QVUserTableViewItem(parent) {
    // The name ends at 36 + 105 = 141, which leaves 8 points before the audio button at 149.
    lab_UserName->setGeometry(frame(36, 6, 105, 18));
    imgBtn_AudioState = makeButton(this, 149, 3);
    imgBtn_AudioState->setDisableImage(image("img-userlist-audio-disable"));
    // The order of these calls matters: the images stand for the button states 1, 2 and 3 that
    // updateViewByUserInfo() sets.
    imgBtn_AudioState->addStateImage(image("img-userlist-audio-none"));
    imgBtn_AudioState->addStateImage(image("img-userlist-audio-request"));
    imgBtn_AudioState->addStateImage(image("img-userlist-audio-active"));
    imgBtn_VideoState = makeButton(this, 179, 2);
    imgBtn_VideoState->setDisableImage(image("img-userlist-video-disable"));
    imgBtn_VideoState->addStateImage(image("img-userlist-video-none"));
    imgBtn_VideoState->addStateImage(image("img-userlist-video-done"));
    imgBtn_More = makeButton(this, 209, 1);
    imgBtn_More->addStateImage(image("img-userlist-more"));
    imgBtn_More->hide();
}

void QVViewUserItem::updateViewByUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    const RoomUserInfoObj& u = *user;
    // The first match wins: the main data state, then the device, then the group room, then the
    // plain role. A chair on a mobile device in a group room therefore shows the mobile icon.
    // Rights other than chair and attender get the listener icon.
    if (u.bDataState == DataState::kMain)
        setIcon("img-userlist-userico-main");
    else if (u.TerminalType == Terminal::kTelephone)
        setIcon("img-userlist-userico-phone");
    else if (u.TerminalType == Terminal::kMobile)
        setIcon("img-userlist-usericon-mobile_device");
    else if (u.bGroupState == GroupState::kInGroupRoom)
        setIcon(u.bUserRight == UserRight::kChair      ? "img-userlist-userico-chair-group"
                : u.bUserRight == UserRight::kAttender ? "img-userlist-userico-attender-group"
                                                       : "img-userlist-userico-listener-group");
    else
        setIcon(u.bUserRight == UserRight::kChair      ? "img-userlist-userico-chair"
                : u.bUserRight == UserRight::kAttender ? "img-userlist-userico-attender"
                                                       : "img-userlist-userico-listener");
    setName(u.strNickName);
    // A row is redrawn many times, so both buttons are hidden first and shown again only if this
    // record calls for them.
    imgBtn_AudioState->hide();
    imgBtn_VideoState->hide();
    if (u.bUserRight == UserRight::kListener) return;  // a listener gets no buttons
    if (u.audioChannel && u.audioChannel->bHasAudio) {
        imgBtn_AudioState->show();
        const uint8_t s = u.audioChannel->bState;
        // The channel counts states from 0 and the button from 1: 0, 1 and 2 become 1, 2 and 3.
        // Other values become -1, which is none of the three images.
        imgBtn_AudioState->setButtonState(s == 2 ? 3 : s == 1 ? 2 : s == 0 ? 1 : -1);
    }
    if (u.TerminalType != Terminal::kTelephone && u.vclMgr && u.vclMgr->hasVideo()) {
        imgBtn_VideoState->show();
        imgBtn_VideoState->setButtonState(u.vclMgr->hasStateDone() ? 2 : 1);
    }
}

void QVViewUserItem::mouseEntered() {
    QVUserTableViewItem::mouseEntered();
    imgBtn_More->show();
}

void QVViewUserItem::mouseExited() {
    QVUserTableViewItem::mouseExited();
    imgBtn_More->hide();
}

// ---------------------------------------------------------------- request rows

QVViewReqUserItem::QVViewReqUserItem(QWidget* parent) : QVUserTableViewItem(parent) {
    // One button instead of three lets the name run to 36 + 167 = 203, just short of the button at
    // 209.
    lab_UserName->setGeometry(frame(36, 6, 167, 18));
    imgBtn_ReqOpera = makeButton(this, 209, 2);
    imgBtn_ReqOpera->addStateImage(image("img-requestlist-speak"));
    imgBtn_ReqOpera->addStateImage(image("img-requestlist-main"));
}

void QVViewReqUserItem::updateViewByUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    const RoomUserInfoObj& u = *user;
    // Unlike the user rows, these have no telephone or group icon; such users fall through to the
    // icon of their role.
    if (u.bDataState == DataState::kMain)
        setIcon("img-userlist-userico-main");
    else if (u.TerminalType == Terminal::kMobile)
        setIcon("img-userlist-usericon-mobile_device");
    else
        setIcon(u.bUserRight == UserRight::kChair      ? "img-userlist-userico-chair"
                : u.bUserRight == UserRight::kAttender ? "img-userlist-userico-attender"
                                                       : "img-userlist-userico-listener");
    setName(u.strNickName);
    // A pending data request goes before a pending audio request, so a user asking for both shows
    // image 2. With neither pending the button's state is left as it was.
    if (u.bDataState == DataState::kAsking)
        imgBtn_ReqOpera->setButtonState(2);
    else if (u.audioChannel && u.audioChannel->bState == AudioState::kAsking)
        imgBtn_ReqOpera->setButtonState(1);
}

}  // namespace mainframe
