/*
 * Runs the chat panel: the message input, the transcript with its clickable names, and the combo
 * box of chat targets. create() runs the set-up in a fixed order, because viewDidLoad() needs a
 * shared owner. Sent and received messages both end in setUserChatMsg(), while room events update
 * the target list or the controls and mostly add a system line. A target is identified by the id
 * in its combo entry's data, with kAllUsersTag for everyone; the titles are for display. Changes
 * to the room's switches reread the room record, so that record must be current when the event
 * arrives.
 */
#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>

#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/QVCommonString.h"
#include "platform/runloop/MainThread.h"

namespace mainframe {

namespace {

std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Tells the panel when the pointer moves over it.
class MouseMoveFilter : public QObject {
public:
    explicit MouseMoveFilter(std::function<void()> moved) : moved_(std::move(moved)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::HoverMove || e->type() == QEvent::Enter)
            moved_();
        // The filter only watches; returning false lets the event go on to the widget.
        return false;
    }

private:
    std::function<void()> moved_;
};

// A left click on a link of the transcript.
class LinkClickFilter : public QObject {
public:
    LinkClickFilter(QTextBrowser* view, std::function<void(const std::string&)> clicked)
        : view_(view), clicked_(std::move(clicked)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        // The filter sits on the viewport, so the event's position is already in the coordinates
        // anchorAt() expects.
        const QString href = view_->anchorAt(m->position().toPoint());
        if (href.isEmpty()) return false;
        clicked_(href.toStdString());
        // The release is consumed, so the text view does not handle the same click as well.
        return true;
    }

private:
    // Not owned. The filter is made a child of this view, so it does not outlive it.
    QTextBrowser* view_;
    std::function<void(const std::string&)> clicked_;
};

// The user id a panel link names, nullopt for any other link.
std::optional<uint64_t> linkUserID(const std::string& s, const std::string& header) {
    // A URL's scheme compares without case (RFC 3986).
    if (s.size() <= header.size() || !QString::fromStdString(s.substr(0, header.size()))
                                          .startsWith(QString::fromStdString(header), Qt::CaseInsensitive))
        return std::nullopt;
    uint64_t id = 0;
    const char* first = s.data() + header.size();
    const char* last = s.data() + s.size();
    auto [end, ec] = std::from_chars(first, last, id);
    if (ec != std::errc() || end != last) return std::nullopt;
    return id;
}

}  // namespace

std::shared_ptr<QVViewChatCtrl> QVViewChatCtrl::create(QWidget* parent) {
    // The shared_ptr has to exist before viewDidLoad() runs, because weak_from_this() is empty
    // until an owner holds the object. This is why the set-up is not done in the constructor.
    std::shared_ptr<QVViewChatCtrl> c(new QVViewChatCtrl(parent));
    c->awakeFromNib();
    c->viewDidLoad();
    return c;
}

QVViewChatCtrl::QVViewChatCtrl(QWidget* parent) : QVViewController("QVViewChat", parent) {
    lab_Title = outlet<QLabel>("lab_Title");
    textView_Chat = outlet<QTextBrowser>("textView_Chat");
    textView_Msg = outlet<app::uiwidget::QVTextView>("textView_Msg");
    popBtn_ChatUser = outlet<QComboBox>("popBtn_ChatUser");
    btn_SendMsg = outlet<QPushButton>("btn_SendMsg");
    view_ChatArea = outlet<QWidget>("view_ChatArea");
    scrollView_Msg = textView_Chat;
    addAction("onSendMsg:", [this](QObject*) { onSendMsg(); });
    // The format is read at each call, so it does not matter that awakeFromNib() sets it only
    // after construction. As a replaceable function, it lets the time text come from elsewhere.
    nowText = [this] { return QTime::currentTime().toString(q(data_NowTime)).toStdString(); };
}

void QVViewChatCtrl::awakeFromNib() {
    color_Chat = QColor(65, 81, 108);
    str_UrlHeader = "qvChat://";
    data_NowTime = "HH:mm:ss";
}

void QVViewChatCtrl::viewDidLoad() {
    QV_ASSERT_MAIN_THREAD();
    haveUnreadMessages = true;
    if (textView_Msg) textView_Msg->setTextViewDelegate(weak_from_this());
    if (textView_Chat) {
        // Links are the panel's: the view opens none itself.
        textView_Chat->setOpenLinks(false);
        textView_Chat->setOpenExternalLinks(false);
        textView_Chat->setReadOnly(true);
        // Without this the document would keep an undo step for the text appended during the
        // meeting.
        textView_Chat->setUndoRedoEnabled(false);
        // The link's own text is read where the click lands (a QUrl would
        // rewrite it: "qvChat://1002" reads as an address).
        auto* clicks = new LinkClickFilter(textView_Chat,
                                           [this](const std::string& href) { textView_clickedOnLink(href); });
        // The parent owns the filter and deletes it along with itself.
        clicks->setParent(textView_Chat);
        textView_Chat->viewport()->installEventFilter(clicks);
        // Sets the line spacing on the first block. Blocks opened later by a newline take over the
        // format of the block before them, so the spacing carries through the whole transcript.
        QTextCursor c(textView_Chat->document());
        QTextBlockFormat block;
        block.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
        c.setBlockFormat(block);
        c.insertText("\n");
    }
    if (QWidget* v = view()) {
        // Without tracking, Qt reports pointer moves only while a button is held down.
        v->setMouseTracking(true);
        auto* filter = new MouseMoveFilter([this] { mouseMoved(); });
        filter->setParent(v);
        v->installEventFilter(filter);
        // The viewport receives its own mouse events, so moves over the transcript need the filter
        // there too.
        if (textView_Chat) textView_Chat->viewport()->installEventFilter(filter);
    }
    initChatUser();
}

void QVViewChatCtrl::initChatUser() {
    if (!popBtn_ChatUser) return;
    // The title is provisional: languageChanged() finds this entry by its tag and gives it the
    // translated text.
    popBtn_ChatUser->addItem("All User", QVariant::fromValue<qulonglong>(kAllUsersTag));
    selectTag(kAllUsersTag);
}

void QVViewChatCtrl::languageChanged() {
    QVViewController::languageChanged();
    if (lab_Title) lab_Title->setText(q(T("chatView_lab_Title")));
    if (btn_SendMsg) btn_SendMsg->setText(q(T("chatView_btn_SendMsg")));
    const int all = targetIndexOfTag(kAllUsersTag);
    // An index of 0 or more also proves that the combo box exists, since targetIndexOfTag()
    // returns -1 without one.
    if (all >= 0) popBtn_ChatUser->setItemText(all, q(T("chatView_menu_Item_AllUser")));
}

void QVViewChatCtrl::mouseMoved() {
    haveUnreadMessages = false;
}

void QVViewChatCtrl::restoreFromPopWindow() {
    QWidget* v = view();
    if (!v || !view_ChatArea) return;
    // Takes the chat area out of whatever window holds it and puts it back into the panel.
    // Reparenting hides a widget, hence the show() at the end.
    view_ChatArea->setParent(nullptr);
    view_ChatArea->setParent(v);
    if (auto* layout = qobject_cast<QVBoxLayout*>(v->layout()))
        layout->addWidget(view_ChatArea, 1);
    else
        view_ChatArea->setGeometry(0, 32, v->width(), std::max(0, v->height() - 32));
    view_ChatArea->show();
}

void QVViewChatCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state) {
    if (!state || !view()) return;
    // The panel is visible only while nothing is in full screen.
    view()->setVisible(state->bFull == FullScreen::kNone);
}

void QVViewChatCtrl::destroy() {
    // Back to the state before a room is synchronised, so users reported before the next
    // OnSyncOver(true) get no "joined" line. The transcript is left as it is.
    roomInSync_ = false;
    if (textView_Msg) textView_Msg->clear();
    closeTargetMenu();
    if (popBtn_ChatUser) popBtn_ChatUser->clear();
    // clear() has also removed the entry for everyone, so it is added and selected again.
    initChatUser();
}

// ---------------------------------------------------------------- sending

void QVViewChatCtrl::onEnterKeyPress() {
    onSendMsg();
}

void QVViewChatCtrl::onShiftAndEnterKeyPress() {
    // Inserts at the cursor, replacing a selection, and does not send.
    if (textView_Msg) textView_Msg->textCursor().insertText("\n");
}

void QVViewChatCtrl::onSendMsg() {
    QV_ASSERT_MAIN_THREAD();
    if (!textView_Msg || !popBtn_ChatUser) return;
    const std::string text = textView_Msg->toPlainText().toStdString();
    if (text.empty()) return;
    const int index = popBtn_ChatUser->currentIndex();
    // No target is selected, for instance after the selected one was removed; the text stays in
    // the input.
    if (index < 0) return;
    // The Enter key arrives here without touching the button, so the button's enabled state serves
    // as the permission for both ways of sending.
    if (!btn_SendMsg || !btn_SendMsg->isEnabled()) return;
    const uint64_t dstID = targetTag(index);
    const std::string dstTitle = targetTitle(index);
    // The limit counts UTF-8 bytes, not characters: a character that takes three bytes counts as
    // three. A text that is too long stays in the input to be shortened.
    if (text.size() > kMaxChatTextBytes) {
        setSystemMsg(
            app::QVCommonString::formatStringByKey("chatView_msg_TooLong", {int64_t(kMaxChatTextBytes)}));
        return;
    }
    QVMainFrameHost* host = QVMainFrameHost::instance();
    auto room = host ? host->meetingRoomActionAdaptor() : nullptr;
    auto local = std::make_shared<RoomUserInfoObj>();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    if (!room || !data || !data->userMgr || !data->userMgr->getLocalUser(local)) {
        // Nothing went out: say so and keep the text for another try.
        setSystemMsg(T("chatView_msg_SendFailed"));
        return;
    }
    room->ChatMsg(local->dwUserID, dstID, nullptr, text, nullptr);
    // The line is written as soon as the message is handed over, with no wait for an answer. The
    // local user's side is plain text and the target is a link, so a click on it selects that
    // target again.
    setUserChatMsg(T("chatView_chatMsg_Part0"), local->dwUserID, false, dstTitle, dstID, true, text);
    textView_Msg->clear();
}

// ---------------------------------------------------------------- the transcript

void QVViewChatCtrl::beginAppend() {
    // Appending is bracketed by beginAppend() and endAppend(). Both need the transcript view, so
    // the callers check for it first.
    textView_Chat->setReadOnly(false);
    textView_Chat->moveCursor(QTextCursor::End);
}

void QVViewChatCtrl::endAppend() {
    textView_Chat->setReadOnly(true);
    // Brings the newest line into view. Moving the cursor also drops any selection in the
    // transcript.
    textView_Chat->moveCursor(QTextCursor::End);
    textView_Chat->ensureCursorVisible();
}

void QVViewChatCtrl::insertPlain(const std::string& text) {
    // Uses a cursor of its own, so the view's cursor stays put. The empty format is given
    // explicitly because inserted text otherwise takes on the format before it, and words after a
    // name would become part of its link.
    QTextCursor c(textView_Chat->document());
    c.movePosition(QTextCursor::End);
    c.insertText(q(text), QTextCharFormat());
}

void QVViewChatCtrl::appendUserLink(const std::string& name, uint64_t userID) {
    QTextCursor c(textView_Chat->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(q(str_UrlHeader + std::to_string(userID)));
    link.setForeground(color_Chat);
    c.insertText(q(name), link);
}

std::string QVViewChatCtrl::stamp() const {
    // Gives for example " [14:05:09]" and a newline. The newline ends the entry, so the next one
    // starts in a block of its own.
    return " [" + (nowText ? nowText() : std::string()) + "]\n";
}

void QVViewChatCtrl::setUserChatMsg(const std::string& source, uint64_t sourceID, bool bSrcUserLink,
                                    const std::string& destUser, uint64_t destID, bool bDestUserLink,
                                    const std::string& msgText) {
    QV_ASSERT_MAIN_THREAD();
    if (!textView_Chat) return;
    // The pieces in their order (source, Part1, destination, Part2, the
    // message, the time) one blank apart, as a sentence reads: no blank
    // opens the line, and Part2 (a colon) follows the destination directly.
    beginAppend();
    // The other party is the link: the sender for a received message, the target for a sent one.
    // An id whose flag is false is not used.
    if (bSrcUserLink)
        appendUserLink(source, sourceID);
    else
        insertPlain(source);
    insertPlain(" " + T("chatView_chatMsg_Part1") + " ");
    if (bDestUserLink)
        appendUserLink(destUser, destID);
    else
        insertPlain(destUser);
    insertPlain(T("chatView_chatMsg_Part2") + " ");
    // The message goes in as plain text, so tags in it appear as typed; its own line breaks open
    // new blocks.
    insertPlain(msgText);
    insertPlain(stamp());
    endAppend();
}

void QVViewChatCtrl::setSystemMsg(const std::string& msg) {
    QV_ASSERT_MAIN_THREAD();
    if (!textView_Chat) return;
    beginAppend();
    insertPlain(T("chatView_systemMsg_Part0") + msg + stamp());
    endAppend();
}

// True means that the link had the panel's form, even when nothing was selected, for instance
// because the user's record can no longer be read.
bool QVViewChatCtrl::textView_clickedOnLink(const std::string& link) {
    const auto id = linkUserID(link, str_UrlHeader);
    if (!id) {
        // Nothing in the transcript links anywhere else; such a link opens
        // nothing.
        return false;
    }
    if (*id == kAllUsersTag) {
        // setEnableChat() may have removed this entry; the click then leaves the current target
        // alone.
        if (targetIndexOfTag(kAllUsersTag) >= 0) {
            selectTag(kAllUsersTag);
            focusInput();
        }
        return true;
    }
    auto user = std::make_shared<RoomUserInfoObj>();
    if (readUser(*id, user)) chatWithUser(user);
    return true;
}

void QVViewChatCtrl::chatWithUser(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    addPopBtnMenuItemByUserInfo(user);
    // The entry may have been refused, as for a telephone user. Selecting an absent tag would
    // clear the current target, so the entry is looked up first.
    if (targetIndexOfTag(user->dwUserID) >= 0) selectTag(user->dwUserID);
    focusInput();
}

void QVViewChatCtrl::focusInput() {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    // In full screen the focus stays where it is.
    if (host && host->isMainframeFullScreen()) return;
    if (textView_Msg) textView_Msg->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- targets

int QVViewChatCtrl::targetCount() const {
    return popBtn_ChatUser ? popBtn_ChatUser->count() : 0;
}

uint64_t QVViewChatCtrl::targetTag(int index) const {
    // Needs the combo box to exist. An index out of range has no data and reads as 0.
    return popBtn_ChatUser->itemData(index).toULongLong();
}

std::string QVViewChatCtrl::targetTitle(int index) const {
    return popBtn_ChatUser->itemText(index).toStdString();
}

int QVViewChatCtrl::targetIndexOfTag(uint64_t tag) const {
    for (int i = 0; i < targetCount(); ++i)
        if (targetTag(i) == tag) return i;
    return -1;
}

void QVViewChatCtrl::selectTag(uint64_t tag) {
    // An unknown tag gives index -1, which leaves the box with no selection. The combo box must
    // exist.
    popBtn_ChatUser->setCurrentIndex(targetIndexOfTag(tag));
}

void QVViewChatCtrl::closeTargetMenu() {
    if (popBtn_ChatUser && popBtn_ChatUser->view() && popBtn_ChatUser->view()->isVisible())
        popBtn_ChatUser->hidePopup();
}

bool QVViewChatCtrl::checkPopBtnMenuItemExist(const RoomUserInfoObjPtr& user) const {
    // Mind the sense: true means that the user has no entry yet and one may be added. A missing
    // record gives false.
    return user && targetIndexOfTag(user->dwUserID) < 0;
}

void QVViewChatCtrl::addPopBtnMenuItemByUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user || !popBtn_ChatUser) return;
    // These two ids never get an entry as a participant; the one for everyone comes from
    // initChatUser() or ensureAllUsersEntry().
    if (user->dwUserID == kAggregateUserID || user->dwUserID == kAllUsersTag) return;
    if (user->TerminalType == Terminal::kTelephone) return;
    if (!checkPopBtnMenuItemExist(user)) return;
    popBtn_ChatUser->addItem(q(user->strNickName), QVariant::fromValue<qulonglong>(user->dwUserID));
}

void QVViewChatCtrl::removePopBtnMenuItemByUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user || !popBtn_ChatUser || user->dwUserID == kAllUsersTag) return;
    const int index = targetIndexOfTag(user->dwUserID);
    if (index < 0) return;
    // The removed target leaves everyone as the target, or no target when
    // there is no such entry (never the next participant by chance).
    if (index == popBtn_ChatUser->currentIndex())
        popBtn_ChatUser->setCurrentIndex(targetIndexOfTag(kAllUsersTag));
    // With entries A and B only and A selected, the index is already -1 here. Removing a row can
    // make the box select another one, so the empty selection is noted before and restored after.
    const bool none = popBtn_ChatUser->currentIndex() < 0;
    popBtn_ChatUser->removeItem(index);
    if (none) popBtn_ChatUser->setCurrentIndex(-1);
}

void QVViewChatCtrl::updatePopBtnMenuItemByUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user || user->dwUserID == kAllUsersTag) return;
    const int index = targetIndexOfTag(user->dwUserID);
    // Only the title changes; the tag and the selection stay, and names already in the transcript
    // keep their old text.
    if (index >= 0) popBtn_ChatUser->setItemText(index, q(user->strNickName));
}

// ---------------------------------------------------------------- permissions

bool QVViewChatCtrl::currentRoom(RoomInfoObj& room) const {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    auto r = std::make_shared<RoomInfoObj>();
    // On failure the caller's room is not touched, so a freshly made one keeps its default values.
    if (!data || !data->getCurrentRoomInfo(r)) return false;
    room = *r;
    return true;
}

bool QVViewChatCtrl::readUser(uint64_t userID, const RoomUserInfoObjPtr& user) const {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    return data && data->userMgr && data->userMgr->getUser(userID, user);
}

void QVViewChatCtrl::applyRoomSwitches() {
    closeTargetMenu();
    RoomInfoObj room;
    currentRoom(room);  // an unreadable room counts as every switch off
    // Sending needs the chat switch and at least one of the two kinds: public chat alone is
    // enough, but chat with both kinds off is not. The choice of a target depends on the private
    // chat switch only.
    const bool canSend = room.bEnableChat && (room.bEnableP2PChat || room.bEnablePubChat);
    if (textView_Msg) textView_Msg->setReadOnly(!canSend);
    if (btn_SendMsg) btn_SendMsg->setEnabled(canSend);
    if (popBtn_ChatUser) popBtn_ChatUser->setEnabled(room.bEnableP2PChat != 0);
}

void QVViewChatCtrl::ensureAllUsersEntry() {
    // The entry is put back at the top of the list when absent. It is selected in either case, so
    // a participant chosen before is no longer the target.
    if (targetIndexOfTag(kAllUsersTag) < 0)
        popBtn_ChatUser->insertItem(0, q(T("chatView_menu_Item_AllUser")),
                                    QVariant::fromValue<qulonglong>(kAllUsersTag));
    selectTag(kAllUsersTag);
}

void QVViewChatCtrl::setEnableChat(bool enable) {
    applyRoomSwitches();
    if (!popBtn_ChatUser) return;
    if (enable) {
        ensureAllUsersEntry();
        return;
    }
    RoomInfoObj room;
    currentRoom(room);
    // The room record decides here, not the argument: the entry for everyone stays only while all
    // three switches are on.
    if (room.bEnableChat && room.bEnableP2PChat && room.bEnablePubChat) return;
    const int all = targetIndexOfTag(kAllUsersTag);
    if (all < 0) return;
    // Noted before the removal, because the box may then select a neighbour. Clearing the
    // selection keeps a message meant for everyone from going to a single participant.
    const bool wasSelected = popBtn_ChatUser->currentIndex() == all;
    popBtn_ChatUser->removeItem(all);
    if (wasSelected) popBtn_ChatUser->setCurrentIndex(-1);
}

void QVViewChatCtrl::setEnableP2PChat(bool enable) {
    applyRoomSwitches();
    if (enable || !popBtn_ChatUser) return;
    RoomInfoObj room;
    currentRoom(room);
    const int index = popBtn_ChatUser->currentIndex();
    // With private chat off the box is disabled, so the user could not leave a selected
    // participant by hand. The target moves to everyone if public chat is allowed; no selection
    // counts as a participant here.
    const bool participantSelected = index < 0 || targetTag(index) != kAllUsersTag;
    if (room.bEnableChat && room.bEnablePubChat && participantSelected) ensureAllUsersEntry();
}

// ---------------------------------------------------------------- room events

void QVViewChatCtrl::OnChatMsg(uint64_t srcUserID, uint64_t dwDstUserID, uint64_t, const QVText& szText) {
    QV_ASSERT_MAIN_THREAD();
    if (!szText) return;  // not UTF-8: nothing to show
    auto sender = std::make_shared<RoomUserInfoObj>();
    // A message whose sender cannot be read is dropped without a line.
    if (!readUser(srcUserID, sender)) return;
    // The sender becomes a target before the line is written, so the name can be answered at once.
    addPopBtnMenuItemByUserInfo(sender);
    // A destination of 0 means everyone, shown as a link that selects that entry. Otherwise the
    // local user is addressed, shown by the same word onSendMsg() uses for the sender, without a
    // link.
    if (dwDstUserID != 0)
        setUserChatMsg(sender->strNickName, sender->dwUserID, true, T("chatView_chatMsg_Part0"), dwDstUserID,
                       false, *szText);
    else
        setUserChatMsg(sender->strNickName, sender->dwUserID, true, T("chatView_menu_Item_AllUser"),
                       kAllUsersTag, true, *szText);
}

void QVViewChatCtrl::OnSysMsg(const std::string& msg) {
    setSystemMsg(msg);
}

void QVViewChatCtrl::OnRoomEnableChat(bool enable) {
    closeTargetMenu();
    setEnableChat(enable);
    setSystemMsg(T(enable ? "chatView_systemMsg_Part1_EnableChat" : "chatView_systemMsg_Part1_DisableChat"));
}

void QVViewChatCtrl::OnRoomEnableP2PChat(bool enable) {
    closeTargetMenu();
    setEnableP2PChat(enable);
    setSystemMsg(
        T(enable ? "chatView_systemMsg_Part1_EnableP2PChat" : "chatView_systemMsg_Part1_DisableP2PChat"));
}

void QVViewChatCtrl::OnRoomEnablePubChat(bool enable) {
    closeTargetMenu();
    // Public chat shares this path with the general switch, because both govern the entry for
    // everyone.
    setEnableChat(enable);
    setSystemMsg(
        T(enable ? "chatView_systemMsg_Part1_EnablePubChat" : "chatView_systemMsg_Part1_DisablePubChat"));
}

void QVViewChatCtrl::OnUserEnableChat(uint64_t userID, bool bEnableChat) {
    closeTargetMenu();
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    if (!data || !data->userMgr || userID != data->userMgr->getLocalUserID()) return;
    // The three controls follow the flag alone; the room's switches are not read here.
    if (textView_Msg) textView_Msg->setReadOnly(!bEnableChat);
    if (btn_SendMsg) btn_SendMsg->setEnabled(bEnableChat);
    if (popBtn_ChatUser) popBtn_ChatUser->setEnabled(bEnableChat);
    setSystemMsg(T("chatView_systemMsg_Part1_Yourself") +
                 T(bEnableChat ? "chatView_systemMsg_Part2_EnableUserChat"
                               : "chatView_systemMsg_Part2_DisableUserChat"));
}

void QVViewChatCtrl::OnUserOnline(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    closeTargetMenu();
    // Those who were there before the local user get no "joined" line.
    if (roomInSync_)
        setSystemMsg(T("chatView_systemMsg_Part1_User") + " " + user->strNickName + " " +
                     T("chatView_systemMsg_Part2_Login"));
    // Done whether or not the room is in sync, so those who were there first can be chosen as
    // targets too.
    addPopBtnMenuItemByUserInfo(user);
}

void QVViewChatCtrl::OnSyncOver(bool over) {
    roomInSync_ = over;
}

void QVViewChatCtrl::OnUserEnter(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    closeTargetMenu();
    // A user who enters in another state gets neither a line nor an entry here.
    if (user->bUserState == UserState::kOnline) OnUserOnline(user);
}

void QVViewChatCtrl::OnUserLeave(uint64_t userID) {
    closeTargetMenu();
    auto user = std::make_shared<RoomUserInfoObj>();
    // The name and the entry's tag come from the record, so it must still be readable when this
    // event arrives. If it is not, no line is written and the entry stays.
    if (!readUser(userID, user)) return;
    setSystemMsg(T("chatView_systemMsg_Part1_User") + " " + user->strNickName + " " +
                 T("chatView_systemMsg_Part2_Logout"));
    removePopBtnMenuItemByUserInfo(user);
}

void QVViewChatCtrl::OnUserAudioState(uint64_t userID, uint8_t bAudioState) {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    if (!data || !data->userMgr || userID != data->userMgr->getLocalUserID()) return;
    setSystemMsg(T("chatView_systemMsg_Part1_Yourself") + T(bAudioState
                                                                ? "chatView_systemMsg_Part2_EnableSpeak"
                                                                : "chatView_systemMsg_Part2_DisableSpeak"));
}

void QVViewChatCtrl::OnUserDataState(uint64_t userID, uint8_t bDataState) {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    if (!data || !data->userMgr || userID != data->userMgr->getLocalUserID()) return;
    setSystemMsg(T("chatView_systemMsg_Part1_Yourself") + T(bDataState
                                                                ? "chatView_systemMsg_Part2_EnableMain"
                                                                : "chatView_systemMsg_Part2_DisableMain"));
}

void QVViewChatCtrl::OnUserGroupStateMsg(uint64_t userID, uint8_t bState) {
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!readUser(userID, user)) return;
    // A user in a group room is no target in this list. On return the entry is appended at the
    // end, not at its former place.
    if (bState == GroupState::kInGroupRoom)
        removePopBtnMenuItemByUserInfo(user);
    else
        addPopBtnMenuItemByUserInfo(user);
}

void QVViewChatCtrl::OnUserUpdateInfo(const RoomUserInfoObjPtr& user) {
    closeTargetMenu();
    // A missing record is dealt with in the called method, which also ignores users without an
    // entry.
    updatePopBtnMenuItemByUserInfo(user);
}

}  // namespace mainframe
