/*
 * Keeps the participant panel: three lists of user ids (everyone, those speaking, those asking for
 * something), each mirrored row by row in a table whose cells are widgets. Room events change an
 * id list first, then its table, then the count on its tab, and that order matters because the row
 * helpers compare the two sizes. Clicks and menu choices read the participant's record again and
 * send a command to the room or the host. They leave the lists alone, which change when an event
 * comes in. The menus and the details window share menuUserID, which has to be set before either
 * is shown, as their handlers look up the participant by it.
 */
#include "MainFrame/CenterArea/LeftArea/QVViewMeetingUserCtrl.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <algorithm>
#include <charconv>

#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "MainFrame/CenterArea/LeftArea/QVUserTableViewItem.h"
#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"
#include "MainFrame/CenterArea/LeftArea/UserMenuRules.h"
#include "MainFrame/Host/QVMainFrameHost.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Menu.h"

namespace mainframe {

namespace {

using app::uiwidget::QVTableView;

std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// Reads the text as UTF-8, so lengths taken from the result count UTF-16 units, not bytes.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

bool contains(const std::vector<uint64_t>& v, uint64_t id) {
    return std::find(v.begin(), v.end(), id) != v.end();
}

// The row the id stood at, -1 when it was not there.
int erase(std::vector<uint64_t>& v, uint64_t id) {
    auto it = std::find(v.begin(), v.end(), id);
    if (it == v.end()) return -1;
    // The row is worked out before the erase, which invalidates the iterator.
    const int row = int(it - v.begin());
    v.erase(it);
    return row;
}

// A participant without an audio channel counts as state 0, so callers can compare states without
// testing the channel first.
uint8_t audioState(const RoomUserInfoObj& u) {
    return u.audioChannel ? u.audioChannel->bState : 0;
}

bool hasAudio(const RoomUserInfoObj& u) {
    return u.audioChannel && u.audioChannel->bHasAudio;
}

// One pending request of either kind, for the main role or for speech, is enough to belong in the
// request list.
bool requestPending(const RoomUserInfoObj& u) {
    return u.bDataState == DataState::kAsking || audioState(u) == AudioState::kAsking;
}

// Only the characters of `allowed` (ASCII).
bool onlyOf(const QString& s, const char* allowed) {
    // The range test comes before the cast to char: U+0130 would otherwise be cut to 0x30 and pass
    // as the digit 0. The zero test is needed because strchr also finds the terminator of
    // `allowed`. An empty text passes.
    for (QChar c : s)
        if (c.unicode() > 127 || !std::strchr(allowed, char(c.unicode())) || c.unicode() == 0) return false;
    return true;
}

}  // namespace

// Returns the string key of the first rule broken, for the caller to translate, or nothing when
// all three fields are acceptable. The nickname is required, with 1 to 64 UTF-16 units, so a
// character outside the basic plane counts as two. Mobile and email may be empty.
std::optional<std::string> checkUserInfoFields(const std::string& nickName, const std::string& mobile,
                                               const std::string& email) {
    const QString nick = q(nickName), mob = q(mobile), mail = q(email);
    if (nick.isEmpty() || nick.size() > 64) return "meetingUserView_Msg_NickNameLength";
    // Line feeds are not part of a number or an address: the fields are one
    // line.
    if (!mob.isEmpty()) {
        // Characters are checked before length: 33 digits give the length error, while 33 letters
        // give the format error.
        if (!onlyOf(mob, "0123456789")) return "meetingUserView_Msg_MobileFormatError";
        if (mob.size() > 32) return "meetingUserView_Msg_MobileLength";
    }
    if (!mail.isEmpty()) {
        if (!onlyOf(mail, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@._"))
            return "meetingUserView_Msg_EmailFormatError";
        if (mail.size() > 64) return "meetingUserView_Msg_EmailLength";
    }
    return std::nullopt;
}

// Ties one table widget to the id list it shows. Row n of the model stands for element n of
// `data`, and the helpers below keep the two in step. `data` points at a member of the controller,
// which owns the list. `request` picks the kind of cell that makeRow builds.
struct QVViewMeetingUserCtrl::Table {
    QVTableView* table = nullptr;
    std::vector<uint64_t>* data = nullptr;
    QStandardItemModel* model = nullptr;
    bool request = false;
};

// Loading is a second step because viewDidLoad hands out weak_from_this(), which is empty until a
// shared_ptr owns the object. In the constructor the delegates would be set to nothing.
std::shared_ptr<QVViewMeetingUserCtrl> QVViewMeetingUserCtrl::create(QWidget* parent) {
    std::shared_ptr<QVViewMeetingUserCtrl> c(new QVViewMeetingUserCtrl(parent));
    c->viewDidLoad();
    return c;
}

// Looks up the outlets first, since the Table records at the end copy the table pointers. An
// outlet may be null, so later code tests each one before use.
QVViewMeetingUserCtrl::QVViewMeetingUserCtrl(QWidget* parent)
    : QVViewController("QVViewMeetingUser", parent) {
    lab_Title = outlet<QLabel>("lab_Title");
    switch_User = outlet<app::uiwidget::QVSwitchCtrl>("switch_User");
    // Both names refer to the same widget; the same holds for the two tables below.
    table_AllUser = tableView_AllUser = outlet<QVTableView>("table_AllUser");
    table_ActiveUser = tableView_ActiveUser = outlet<QVTableView>("table_ActiveUser");
    table_ReqUser = tableView_ReqUser = outlet<QVTableView>("table_ReqUser");
    if (QWidget* w = outlet<QWidget>("wnd_UserInfo"))
        wndCtrl_UserInfo = std::make_unique<app::uiwidget::QVWindowController>(w);
    lab_UserName = outlet<QLabel>("lab_UserName");
    edit_UserName = outlet<QLineEdit>("edit_UserName");
    lab_NickName = outlet<QLabel>("lab_NickName");
    edit_NickName = outlet<QLineEdit>("edit_NickName");
    lab_Mobile = outlet<QLabel>("lab_Mobile");
    edit_Mobile = outlet<QLineEdit>("edit_Mobile");
    lab_Email = outlet<QLabel>("lab_Email");
    edit_Email = outlet<QLineEdit>("edit_Email");
    btn_Cancel = outlet<QPushButton>("btn_Cancel");
    btn_Save = outlet<QPushButton>("btn_Save");
    addAction("onUserInfoSave:", [this](QObject*) { onUserInfoSave(); });
    addAction("onUserInfoCancel:", [this](QObject*) { onUserInfoCancel(); });
    // Held by pointer so that the address stays fixed: the selection handlers connected in
    // initMeetingUserData keep a Table pointer. The models are still null here and are made there.
    all_ = std::make_unique<Table>(Table{table_AllUser, &tableData_AllUser, nullptr, false});
    active_ = std::make_unique<Table>(Table{table_ActiveUser, &tableData_ActiveUser, nullptr, false});
    request_ = std::make_unique<Table>(Table{table_ReqUser, &tableData_ReqUser, nullptr, true});
}

// Both menus are created without a parent widget, so nothing else deletes them. Deleting a null
// pointer does nothing, which covers a panel whose menus were never built.
QVViewMeetingUserCtrl::~QVViewMeetingUserCtrl() {
    delete menu_More.data();
    delete menu_MultiVideo.data();
}

void QVViewMeetingUserCtrl::viewDidLoad() {
    QV_ASSERT_MAIN_THREAD();
    if (switch_User) {
        struct Tab {
            const char* name;
            app::uiwidget::QVSwitchButtonItem** item;
        };
        // The order here fixes the tab indexes that onActive and currentTable rely on: 0 for
        // everyone, 1 for speakers, 2 for requests.
        const Tab tabs[] = {{"all", &switch_item_AllUser},
                            {"speak", &switch_item_ActiveUser},
                            {"request", &switch_item_RequestUser}};
        for (const Tab& t : tabs) {
            auto* item = switch_User->addItem(71);
            *t.item = item;
            if (!item) continue;
            item->setBTextAbsolutePostion(true);
            item->setTextSize(11);
            item->setTextMarginLeftTop({35, 4});
            item->setTextMarginRightBottom({0, 3});
            item->setTextColor(QColor(113, 133, 157), Qt::white);
            const std::string base = std::string("img-meetinguser-switch-") + t.name;
            item->setImage(platform::ui::imageNamed(base + "-normal"),
                           platform::ui::imageNamed(base + "-hot"),
                           platform::ui::imageNamed(base + "-active"));
            item->setItemDelegate(switch_User);
        }
        switch_User->setCtrlDelegate(weak_from_this());
        // The tables have no models yet at this point. If this leads to onActive, its reload
        // returns early and nothing is built twice.
        switch_User->setActive(0);
    }
    if (btn_Save) btn_Save->setDefault(true);
    initMeetingUserData();
}

// Starts with empty lists and gives each table a fresh one-column model. The headers are hidden
// and the single column stretches, so that a cell widget fills the whole row.
void QVViewMeetingUserCtrl::initMeetingUserData() {
    tableData_AllUser.clear();
    tableData_ActiveUser.clear();
    tableData_ReqUser.clear();
    for (Table* t : {all_.get(), active_.get(), request_.get()}) {
        if (!t->table) continue;
        t->model = new QStandardItemModel(0, 1, t->table);
        // The model must be set before the selection handler is connected below, because setModel
        // gives the view a new selection model and a connection to the earlier one would not fire
        // for it.
        t->table->setModel(t->model);
        t->table->setQvTableViewDelegate(weak_from_this());
        t->table->horizontalHeader()->hide();
        t->table->verticalHeader()->hide();
        t->table->horizontalHeader()->setStretchLastSection(true);
        t->table->verticalHeader()->setDefaultSectionSize(30);
        t->table->setShowGrid(false);
        t->table->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->table->setSelectionMode(QAbstractItemView::SingleSelection);
        t->table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->model->setHorizontalHeaderLabels({"UserItem"});
        // Cell widgets cover the table's own highlight, so each change of selection is passed on
        // to them through colourSelection.
        Table* table = t;
        QObject::connect(t->table->selectionModel(), &QItemSelectionModel::selectionChanged, t->table,
                         [this, table] { colourSelection(*table); });
    }
    // Matches the tab made active in viewDidLoad: the table of everyone stays visible.
    if (tableView_ActiveUser) tableView_ActiveUser->hide();
    if (tableView_ReqUser) tableView_ReqUser->hide();
    for (auto* item : {switch_item_AllUser, switch_item_ActiveUser, switch_item_RequestUser})
        if (item) item->setText("(0)");
}

void QVViewMeetingUserCtrl::languageChanged() {
    QVViewController::languageChanged();
    if (lab_Title) lab_Title->setText(q(T("meetingUserView_lab_Title")));
    if (switch_item_AllUser) switch_item_AllUser->setToolTip(q(T("meetingUserView_tab_meetingUser")));
    if (switch_item_ActiveUser) switch_item_ActiveUser->setToolTip(q(T("meetingUserView_tab_activeUser")));
    if (switch_item_RequestUser) switch_item_RequestUser->setToolTip(q(T("meetingUserView_tab_requestUser")));
    if (wndCtrl_UserInfo && wndCtrl_UserInfo->window())
        wndCtrl_UserInfo->window()->setWindowTitle(q(T("meetingUserView_UserInfoWnd_Title")));
    const std::pair<QWidget*, const char*> texts[] = {
        {lab_UserName, "meetingUserView_lab_UserName"}, {lab_NickName, "meetingUserView_lab_NickName"},
        {lab_Mobile, "meetingUserView_lab_Mobile"},     {lab_Email, "meetingUserView_lab_Email"},
        {btn_Cancel, "meetingUserView_btn_Cancel"},     {btn_Save, "meetingUserView_btn_Save"}};
    // One array serves labels and buttons. Each cast gives null for the other kind and for a
    // missing outlet, so at most one of the two calls runs.
    for (auto [w, key] : texts) {
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(q(T(key)));
        if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(q(T(key)));
    }
    // The menu has to exist before its texts can be set, so it is built here if no menu was opened
    // earlier.
    if (!menu_More) initMenu();
    const char* keys[] = {"meetingUserView_menu_RecvVideo",          "meetingUserView_menu_BroadVideo",
                          "meetingUserView_menu_BroadAudioAndVideo", "meetingUserView_menu_AwardSpeak",
                          "meetingUserView_menu_AwardMain",          "meetingUserView_menu_SendChatMsg",
                          "meetingUserView_menu_ShowUserInfo",       "meetingUserView_menu_KickUser"};
    // The position in `keys` is the item's tag: keys[3] names the item with tag 3. A new menu item
    // needs its place in this array, in initMenu and in the rules that give the items' states.
    for (long tag = 0; tag < 8; ++tag)
        if (QAction* a = platform::ui::itemWithTag(menu_More, tag)) a->setText(q(T(keys[tag])));
}

// ---------------------------------------------------------------- reading

bool QVViewMeetingUserCtrl::readUser(uint64_t userID, const RoomUserInfoObjPtr& user) const {
    return readRowUser(userID, user);
}

// Fills the given object and returns true only when host, data container and user manager all
// exist and the user manager delivers the record. Callers that ignore the result go on with the
// object's default values.
bool QVViewMeetingUserCtrl::readLocalUser(const RoomUserInfoObjPtr& user) const {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    return data && data->userMgr && data->userMgr->getLocalUser(user);
}

// Null while there is no host or no room adaptor, so each command tests it at the moment of
// sending and is dropped when there is none.
std::shared_ptr<MeetingRoomStateAdaptor> QVViewMeetingUserCtrl::room() const {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    return host ? host->meetingRoomActionAdaptor() : nullptr;
}

// ---------------------------------------------------------------- tables

QVViewMeetingUserCtrl::Table* QVViewMeetingUserCtrl::tableOf(const QVTableView* table) const {
    // Compares widget addresses. A null argument matches nothing, even when an outlet is missing
    // and its Table holds null too.
    for (Table* t : {all_.get(), active_.get(), request_.get()})
        if (t->table && t->table == table) return t;
    return nullptr;
}

// Counts the ids, not the model's rows. The two differ for a moment while a row is being added or
// removed.
int64_t QVViewMeetingUserCtrl::numberOfRowsInTableView(const QVTableView* table) const {
    Table* t = tableOf(table);
    return t ? int64_t(t->data->size()) : 0;
}

// Returns null for an unknown table, a row outside the model, or a row without a cell, which
// occurs when the record could not be read. Callers have to test the result.
QVUserTableViewItem* QVViewMeetingUserCtrl::rowView(const QVTableView* table, int64_t row) const {
    Table* t = tableOf(table);
    if (!t || !t->model || row < 0 || row >= t->model->rowCount()) return nullptr;
    return dynamic_cast<QVUserTableViewItem*>(t->table->indexWidget(t->model->index(int(row), 0)));
}

// Builds the cell for one participant without a parent; the caller passes it to setIndexWidget,
// which takes ownership. The button handlers capture the user id and not the row, so they still
// reach the right participant after rows above have been removed. Each connection ends with its
// cell.
QVUserTableViewItem* QVViewMeetingUserCtrl::makeRow(Table& t, uint64_t id) {
    auto user = std::make_shared<RoomUserInfoObj>();
    // A user whose record cannot be read keeps its place with no cell.
    if (!readUser(id, user)) return nullptr;
    QVUserTableViewItem* view = nullptr;
    if (t.request) {
        auto* r = new QVViewReqUserItem;
        QObject::connect(r->imgBtn_ReqOpera, &QAbstractButton::clicked, r,
                         [this, id] { onUserRequestBtnAction(id); });
        view = r;
    } else {
        auto* u = new QVViewUserItem;
        QObject::connect(u->imgBtn_AudioState, &QAbstractButton::clicked, u,
                         [this, id] { onUserAudioBtnAction(id); });
        QObject::connect(u->imgBtn_VideoState, &QAbstractButton::clicked, u,
                         [this, id] { onUserVideoBtnAction(id); });
        QObject::connect(u->imgBtn_More, &QAbstractButton::clicked, u,
                         [this, id] { onUserMoreBtnAction(id); });
        view = u;
    }
    view->setObjectName("TableViewItem");
    view->userID = int64_t(id);
    view->updateViewByUserInfo(user);
    return view;
}

// Rebuilds the whole table from its id list, reading each record again. It is the fallback when
// model and list are out of step, and it also drops the selection.
void QVViewMeetingUserCtrl::reload(Table& t) {
    if (!t.table || !t.model) return;
    // Going to zero rows first removes the old cells. Setting the new count alone would keep the
    // existing ones, possibly for other users.
    t.model->setRowCount(0);
    t.model->setRowCount(int(t.data->size()));
    for (int row = 0; row < int(t.data->size()); ++row)
        if (QVUserTableViewItem* view = makeRow(t, (*t.data)[size_t(row)]))
            t.table->setIndexWidget(t.model->index(row, 0), view);
}

// A user joins at the end: one row more, the others stay as they are (a
// large room enters one user at a time).
void QVViewMeetingUserCtrl::appendRow(Table& t) {
    if (!t.table || !t.model) return;
    // The id must already be in the list, so the model should be exactly one row behind: with 4
    // ids it has 3 rows, and the new one goes in at index 3. Any other difference means the two
    // are out of step, and everything is rebuilt.
    if (t.model->rowCount() != int(t.data->size()) - 1) return reload(t);
    const int row = t.model->rowCount();
    t.model->insertRow(row);
    if (QVUserTableViewItem* view = makeRow(t, t.data->back()))
        t.table->setIndexWidget(t.model->index(row, 0), view);
}

// Takes the row that erase() returned, after the id has left the list. The model should then be
// one row ahead: 3 ids against 4 rows. If it is not, or the row is out of range, a rebuild
// replaces the single removal.
void QVViewMeetingUserCtrl::removeRow(Table& t, int row) {
    if (!t.table || !t.model) return;
    if (t.model->rowCount() != int(t.data->size()) + 1 || row < 0 || row >= t.model->rowCount())
        return reload(t);
    t.model->removeRow(row);
}

// Goes over all rows rather than just the changed ones, so the cell that lost the selection is
// cleared in the same pass as the new one is marked.
void QVViewMeetingUserCtrl::colourSelection(Table& t) {
    if (!t.table || !t.model) return;
    for (int row = 0; row < t.model->rowCount(); ++row)
        if (QVUserTableViewItem* v = rowView(t.table, row))
            v->setSelected(t.table->selectionModel()->isRowSelected(row, QModelIndex()));
}

// Sets the tab text, such as "(3)". Without a tab item it returns before the trace line too.
void QVViewMeetingUserCtrl::setTabCount(app::uiwidget::QVSwitchButtonItem* item, size_t n) {
    if (!item) return;
    item->setText("(" + std::to_string(n) + ")");
    auto tab = [](const app::uiwidget::QVSwitchButtonItem* i) { return i ? i->text().c_str() : "-"; };
    QVLogAdaptor::Trace("participant tabs: all %s, speaking %s, requests %s; lists %zu, %zu, %zu",
                        tab(switch_item_AllUser), tab(switch_item_ActiveUser), tab(switch_item_RequestUser),
                        tableData_AllUser.size(), tableData_ActiveUser.size(), tableData_ReqUser.size());
}

// Updates an existing cell in place and never adds a row: an id that is not in the list, or a row
// without a cell, is left as it is. That lets callers try it on all three tables.
void QVViewMeetingUserCtrl::refreshRow(Table& t, const RoomUserInfoObjPtr& user) {
    auto it = std::find(t.data->begin(), t.data->end(), user->dwUserID);
    if (it == t.data->end()) return;
    if (QVUserTableViewItem* view = rowView(t.table, it - t.data->begin())) view->updateViewByUserInfo(user);
}

// A repeated id is ignored, which keeps each user to one row. The order is list, then row, then
// count, because appendRow expects the id to be there and the count reads the list. The two
// methods that follow work the same way.
void QVViewMeetingUserCtrl::addColumnInAllUser(const RoomUserInfoObjPtr& user) {
    if (contains(tableData_AllUser, user->dwUserID)) return;
    tableData_AllUser.push_back(user->dwUserID);
    appendRow(*all_);
    updateAllUserCount();
}

void QVViewMeetingUserCtrl::addColumnInActiveUser(const RoomUserInfoObjPtr& user) {
    if (contains(tableData_ActiveUser, user->dwUserID)) return;
    tableData_ActiveUser.push_back(user->dwUserID);
    appendRow(*active_);
    setTabCount(switch_item_ActiveUser, tableData_ActiveUser.size());
}

void QVViewMeetingUserCtrl::addColumnInRequestUser(const RoomUserInfoObjPtr& user) {
    if (contains(tableData_ReqUser, user->dwUserID)) return;
    tableData_ReqUser.push_back(user->dwUserID);
    appendRow(*request_);
    setTabCount(switch_item_RequestUser, tableData_ReqUser.size());
}

// An id that is not listed ends the call before the table is touched. Otherwise the row comes from
// the list as it stood before the erase, which is the row the model still has.
void QVViewMeetingUserCtrl::removeColumnInAllUser(const RoomUserInfoObjPtr& user) {
    const int row = erase(tableData_AllUser, user->dwUserID);
    if (row < 0) return;
    removeRow(*all_, row);
    updateAllUserCount();
}

void QVViewMeetingUserCtrl::removeColumnInActiveUser(const RoomUserInfoObjPtr& user) {
    const int row = erase(tableData_ActiveUser, user->dwUserID);
    if (row < 0) return;
    removeRow(*active_, row);
    setTabCount(switch_item_ActiveUser, tableData_ActiveUser.size());
}

void QVViewMeetingUserCtrl::removeColumnInRequestUser(const RoomUserInfoObjPtr& user) {
    const int row = erase(tableData_ReqUser, user->dwUserID);
    if (row < 0) return;
    removeRow(*request_, row);
    setTabCount(switch_item_RequestUser, tableData_ReqUser.size());
}

// Everyone goes into the first list, and the same user may stand in the others as well: someone
// who speaks and has asked for the main role gets a row in all three. Calling it again for a
// listed user adds nothing and does not refresh that user's cell.
void QVViewMeetingUserCtrl::addUserInfo(const RoomUserInfoObjPtr& user) {
    addColumnInAllUser(user);
    if (audioState(*user) == AudioState::kSpeaking) addColumnInActiveUser(user);
    if (requestPending(*user)) addColumnInRequestUser(user);
}

void QVViewMeetingUserCtrl::removeUserInfo(const RoomUserInfoObjPtr& user) {
    removeColumnInAllUser(user);
    removeColumnInActiveUser(user);
    if (!contains(tableData_ReqUser, user->dwUserID)) return;
    if (requestPending(*user))
        updateColumnInRequestUser(user);
    else
        removeColumnInRequestUser(user);
}

// Refreshes the row and, for someone now speaking, moves the user from the requests to the
// speakers. It returns true on each call, so the callers' tests of it let them continue.
bool QVViewMeetingUserCtrl::updateColumnInAllUser(const RoomUserInfoObjPtr& user) {
    refreshRow(*all_, user);
    if (audioState(*user) == AudioState::kSpeaking) {
        addColumnInActiveUser(user);
        removeColumnInRequestUser(user);
    }
    return true;
}

// Returns true when the state decided the matter, either off (removed) or speaking (present). For
// other states, such as asking, it refreshes a row that is already there and returns false without
// adding one.
bool QVViewMeetingUserCtrl::updateColumnInActiveUser(const RoomUserInfoObjPtr& user) {
    if (audioState(*user) == AudioState::kOff) {
        removeColumnInActiveUser(user);
        return true;
    }
    refreshRow(*active_, user);
    if (audioState(*user) == AudioState::kSpeaking) {
        addColumnInActiveUser(user);
        return true;
    }
    return false;
}

// Brings the request list in line with the record. A user with nothing pending is removed.
bool QVViewMeetingUserCtrl::updateColumnInRequestUser(const RoomUserInfoObjPtr& user) {
    if (!requestPending(*user)) {
        removeColumnInRequestUser(user);
        return true;
    }
    // Just one of these two calls has a lasting effect: the refresh skips an id that is not
    // listed, and the add skips one that is.
    refreshRow(*request_, user);
    addColumnInRequestUser(user);
    return true;
}

// Works out the number on the first tab, which can differ from the number of rows. The aggregate
// row stands for many participants and is replaced by the count at the end of its nickname. With 5
// ids, one of them the aggregate named "x:12", the result is 5 - 1 + 12 = 16, or 15 when the local
// user is a listener.
void QVViewMeetingUserCtrl::updateAllUserCount() {
    int64_t n = int64_t(tableData_AllUser.size());
    if (contains(tableData_AllUser, kAggregateUserID)) {
        n -= 1;
        auto aggregate = std::make_shared<RoomUserInfoObj>();
        if (readUser(kAggregateUserID, aggregate)) {
            const std::string& name = aggregate->strNickName;
            // The last colon is taken, so earlier colons in the name do no harm. Without one, the
            // aggregate row adds nothing.
            const size_t colon = name.rfind(':');
            if (colon != std::string::npos) {
                int64_t more = 0;
                const char* first = name.data() + colon + 1;
                // Reading stops at the first character that is not a digit, so "12 more" gives 12.
                // No exception is thrown for bad text; the result is judged by `ec` below.
                auto [end, ec] = std::from_chars(first, name.data() + name.size(), more);
                // A count that does not begin with a digit, or does not fit,
                // counts as none.
                if (ec == std::errc() && more > 0) n += more;
            }
        }
    }
    auto local = std::make_shared<RoomUserInfoObj>();
    // A local listener is left out of the number but keeps a row if it is listed.
    if (readLocalUser(local) && local->bUserRight == UserRight::kListener) n -= 1;
    // An empty list with a local listener gives -1, which would become a huge number as size_t, so
    // the value is held at 0.
    setTabCount(switch_item_AllUser, size_t(std::max<int64_t>(0, n)));
}

// Refreshes the cells in whichever tables hold the user; membership of the lists and the counts
// stay as they are.
void QVViewMeetingUserCtrl::updateAllTableViewByUser(const RoomUserInfoObjPtr& user) {
    refreshRow(*all_, user);
    refreshRow(*active_, user);
    refreshRow(*request_, user);
}

// ---------------------------------------------------------------- events

void QVViewMeetingUserCtrl::OnUserEnter(const RoomUserInfoObjPtr& user) {
    QV_ASSERT_MAIN_THREAD();
    if (user) addUserInfo(user);
}

// Needs the record to be still readable when called, since removeUserInfo works from it and not
// from the bare id. The menu is closed in either case.
void QVViewMeetingUserCtrl::OnUserLeave(uint64_t userID) {
    hideMenu(userID);
    auto user = std::make_shared<RoomUserInfoObj>();
    if (readUser(userID, user)) removeUserInfo(user);
}

// Takes a changed record through all three lists. The first step may take a speaker out of the
// requests; the last one decides from the pending state and puts the user back, at the end, if a
// request is still open.
void QVViewMeetingUserCtrl::UpdateUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    hideMenu(user->dwUserID);
    if (updateColumnInAllUser(user)) {
        updateColumnInActiveUser(user);
        updateColumnInRequestUser(user);
    }
}

void QVViewMeetingUserCtrl::updateUserState(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    hideMenu(user->dwUserID);
    if (!updateColumnInAllUser(user)) return;
    // Audio off clears both lists first. If the user is also asking for the main role, the next
    // step adds the row again, so that request is not lost.
    if (audioState(*user) == AudioState::kOff) {
        removeColumnInActiveUser(user);
        removeColumnInRequestUser(user);
    }
    if (requestPending(*user) && updateColumnInRequestUser(user)) addColumnInRequestUser(user);
    if (audioState(*user) == AudioState::kSpeaking) {
        if (!updateColumnInActiveUser(user)) addColumnInActiveUser(user);
        removeColumnInRequestUser(user);
    }
}

void QVViewMeetingUserCtrl::OnUserUpdateByUserID(uint64_t userID) {
    auto user = std::make_shared<RoomUserInfoObj>();
    if (readUser(userID, user)) UpdateUserInfo(user);
}

// Closes the open menus when what they show may be out of date. That is so when the change
// concerns the participant they were opened for, and also when it concerns the local user, whose
// rights decide which items are enabled. Changes to others leave a menu open.
void QVViewMeetingUserCtrl::hideMenu(uint64_t userID) {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    const bool local = data && data->userMgr && data->userMgr->getLocalUserID() == userID;
    if (uint64_t(menuUserID) != userID && !local) return;
    if (menu_More) platform::ui::cancelTracking(menu_More);
    if (menu_MultiVideo) platform::ui::cancelTracking(menu_MultiVideo);
}

// The panel is visible only while nothing is shown full screen. A null state changes nothing.
void QVViewMeetingUserCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state) {
    if (state && view()) view()->setVisible(state->bFull == FullScreen::kNone);
}

// Empties the panel at the end of a meeting. The lists have to be cleared before the reloads
// below, which build from them.
void QVViewMeetingUserCtrl::destroy() {
    tableData_AllUser.clear();
    tableData_ActiveUser.clear();
    tableData_ReqUser.clear();
    menuUserID = 0;
    // The tables and their counts show the empty lists at once: a count
    // left from the meeting would stand over the next entry's lists until
    // they change.
    for (Table* t : {all_.get(), active_.get(), request_.get()})
        if (t) reload(*t);
    setTabCount(switch_item_AllUser, 0);
    setTabCount(switch_item_ActiveUser, 0);
    setTabCount(switch_item_RequestUser, 0);
    if (wndCtrl_UserInfo && wndCtrl_UserInfo->window() && wndCtrl_UserInfo->window()->isVisible())
        wndCtrl_UserInfo->close();
}

// Shows the table of the chosen tab and hides the other two. An index outside 0 to 2 is ignored,
// which also protects the array access below.
void QVViewMeetingUserCtrl::onActive(int64_t index) {
    if (index < 0 || index > 2) return;
    Table* tables[] = {all_.get(), active_.get(), request_.get()};
    for (int i = 0; i < 3; ++i)
        if (tables[i]->table) tables[i]->table->setVisible(i == index);
    // The cells are built again from fresh records, so a change that sent no refresh while the
    // table was hidden still shows.
    reload(*tables[index]);
}

// Falls back to the table of everyone when there is no switch or its index is neither 1 nor 2. The
// result is null if that outlet is missing.
QVTableView* QVViewMeetingUserCtrl::currentTable() const {
    const int64_t i = switch_User ? switch_User->ActiveIndex() : 0;
    return i == 1 ? table_ActiveUser : i == 2 ? table_ReqUser : table_AllUser;
}

// ---------------------------------------------------------------- menus

void QVViewMeetingUserCtrl::initMenu() {
    // Both menus are made together and once. Callers may therefore call this whenever either is
    // needed.
    if (menu_More) return;
    menu_More = new QMenu("menu");
    const char* placeholders[] = {"0", "1", "2", "4", "5", "6", "7", "8"};
    for (long tag = 0; tag < 8; ++tag) {
        if (tag == 3) platform::ui::addSeparatorItem(menu_More);
        QAction* a = platform::ui::addMenuItem(menu_More, placeholders[tag], tag);
        QObject::connect(a, &QAction::triggered, menu_More, [this, a] { onMenuChange(a); });
    }
    menu_MultiVideo = new QMenu("menu_multiVideo");
}

// Shows again the items that an earlier opening may have hidden. It must run before
// resetMenuWithItemUserInfo, which hides items but never shows one; otherwise an item hidden for
// one participant would stay hidden for the next.
void QVViewMeetingUserCtrl::resetMenu() {
    for (long tag : {1L, 3L, 7L})
        if (QAction* a = platform::ui::itemWithTag(menu_More, tag)) platform::ui::setItemHidden(a, false);
}

// Fits the menu to one participant. The rules give one entry per item, with the index equal to the
// tag, and this method applies them to the actions. The menu must have been built and resetMenu
// run before.
void QVViewMeetingUserCtrl::resetMenuWithItemUserInfo(const RoomUserInfoObjPtr& T_) {
    if (!menu_More || !T_) return;
    if (QVTableView* t = currentTable()) t->setFocus(Qt::OtherFocusReason);
    // Kept as an id and not as a record: the handlers look the user up again when an item is
    // chosen, by which time the state may have changed.
    menuUserID = int64_t(T_->dwUserID);
    const auto items = rules::userMenuItems(userMenuFacts(*T_));
    for (long tag = 0; tag < long(items.size()); ++tag) {
        QAction* a = platform::ui::itemWithTag(menu_More, tag);
        if (!a) continue;
        const rules::UserMenuItem& r = items[size_t(tag)];
        a->setEnabled(r.enabled);
        // An entry without a value leaves the item's tick as it was.
        if (r.ticked) platform::ui::setItemState(a, *r.ticked);
        if (tag == kRecvVideo || tag == kBroadVideo) {
            // An action does not own its submenu, so the old one is detached and then deleted
            // here. Otherwise each opening would leave one behind. The new one is built from the
            // cameras as they are now.
            QMenu* old = a->menu();
            a->setMenu(nullptr);
            delete old;
            if (r.subMenu)
                a->setMenu(buildMultiVideoSubMenu(new QMenu("multVideo_SubMenu"), T_, tag == kRecvVideo));
        }
        if (r.hide) platform::ui::setItemHidden(a, true);
    }
}

// Gathers what the menu rules need to know, so that the rules themselves need no host or bridge. A
// source that is missing or cannot be read leaves the default values of its object in the facts.
rules::UserMenuFacts QVViewMeetingUserCtrl::userMenuFacts(const RoomUserInfoObj& T_) {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
    auto client = std::make_shared<ClientConfigObj>();
    if (data && data->config) data->config->ReadClientConfig(client);
    auto L = std::make_shared<RoomUserInfoObj>();
    readLocalUser(L);
    auto room = std::make_shared<RoomInfoObj>();
    if (data) data->getCurrentRoomInfo(room);
    rules::UserMenuFacts f;
    f.audioEnabled = client->config->bEnableAudio;
    f.videoEnabled = client->config->bEnableVideo;
    f.chatEnabled = client->config->bEnableChat;
    f.roomChat = room->bEnableChat;
    f.roomPrivateChat = room->bEnableP2PChat;
    f.localRight = L->bUserRight;
    f.localDataState = L->bDataState;
    f.localMayChat = L->bEnableChat;
    f.someoneMain = data && data->userMgr && data->userMgr->hasDataUser();
    f.self = L->dwUserID == T_.dwUserID;
    f.right = T_.bUserRight;
    f.dataState = T_.bDataState;
    f.groupState = T_.bGroupState;
    f.terminal = T_.TerminalType;
    f.cameras = T_.vclMgr ? T_.vclMgr->getChannelCount() : 0;
    // One camera is enough to set either flag: with two cameras, one of them broadcast, `cameras`
    // is 2 and `broadcasting` is true.
    if (T_.vclMgr)
        for (const auto& [id, ch] : T_.vclMgr->getChannelMap()) {
            if (ch->bRecvVideo) f.receiving = true;
            if (ch->bState == VideoState::kBroadcast) f.broadcasting = true;
        }
    f.audioState = audioState(T_);
    f.hasAudio = hasAudio(T_);
    return f;
}

QMenu* QVViewMeetingUserCtrl::buildMultiVideoSubMenu(QMenu* menu, const RoomUserInfoObjPtr& user,
                                                     bool isRecvMenu) {
    // The menu may be used again, as the one for the row's video button is, so entries from the
    // last participant are removed first. Without a user or a camera manager it comes back empty.
    menu->clear();
    if (!user || !user->vclMgr) return menu;
    for (const auto& [id, ch] : user->vclMgr->getChannelMap()) {
        // The tag carries the camera's id, which the two handlers pass on as the media id. The
        // list position would not do, since it need not equal the id.
        QAction* a = platform::ui::addMenuItem(menu, ch->strName, long(ch->bID));
        // In the receive menu a tick means that the video is being received here. In the broadcast
        // menu it means any state but off, so choosing a ticked camera asks for it to be switched
        // off.
        platform::ui::setItemState(a, isRecvMenu ? ch->bRecvVideo != 0 : ch->bState != VideoState::kOff);
        QObject::connect(a, &QAction::triggered, menu, [this, a, isRecvMenu] {
            if (isRecvMenu)
                onRecvMultiVideoMenuChange(a);
            else
                onBroadMultiVideoMenuChange(a);
        });
    }
    return menu;
}

void QVViewMeetingUserCtrl::popUp(QMenu* menu) {
    if (!menu) return;
    // popup() returns at once, unlike exec(), so room events go on being handled while the menu is
    // open and hideMenu can close it.
    menu->popup(QCursor::pos());
}

// Reaches the participant through the cell in the row. A row without a cell and the aggregate row,
// which is no single participant, get no menu.
void QVViewMeetingUserCtrl::menuWhenRClickedInRow(QVTableView* table, int64_t row) {
    if (QWidget* w = view() ? view()->window() : nullptr) w->activateWindow();
    QVUserTableViewItem* v = rowView(table, row);
    if (!v || uint64_t(v->userID) == kAggregateUserID) return;
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!readUser(uint64_t(v->userID), user)) return;
    if (!menu_More) initMenu();
    resetMenu();
    resetMenuWithItemUserInfo(user);
    popUp(menu_More);
}

void QVViewMeetingUserCtrl::onUserMoreBtnAction(uint64_t tag) {
    if (tag != kAggregateUserID) openMoreMenu(tag);
}

// The same menu as for a right click, less two items, opened from the button in a row.
void QVViewMeetingUserCtrl::openMoreMenu(uint64_t userID) {
    if (userID == kAggregateUserID) return;
    if (!menu_More) initMenu();
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!readUser(userID, user)) return;
    resetMenu();
    // Broadcasting video and giving the right to speak have buttons of their own in the row, so
    // the menu leaves them out here. This has to follow resetMenu, which would show them again.
    for (long tag : {1L, 3L})
        if (QAction* a = platform::ui::itemWithTag(menu_More, tag)) platform::ui::setItemHidden(a, true);
    resetMenuWithItemUserInfo(user);
    popUp(menu_More);
}

void QVViewMeetingUserCtrl::onMenuChange(QAction* item) {
    auto T_ = std::make_shared<RoomUserInfoObj>();
    // The record is read anew, since the participant may have changed or left while the menu was
    // open. If it cannot be read, the choice is dropped.
    if (!item || !readUser(uint64_t(menuUserID), T_)) return;
    const long tag = platform::ui::itemTag(item);
    if (tag < 0 || tag > 7) return;
    // The tick as it is read now; the on and off commands below ask for the opposite. A ticked
    // item thus stops what an unticked one starts.
    const bool W = platform::ui::itemState(item);
    const uint64_t channels = T_->vclMgr ? T_->vclMgr->getChannelCount() : 0;
    QVMainFrameHost* host = QVMainFrameHost::instance();
    switch (tag) {
        case kRecvVideo: {
            // With several cameras the choice is made in the submenu, where each camera has its
            // own handler, and with none there is nothing to receive.
            if (channels != 1) return;
            auto ch = std::make_shared<VideoChannelObj>();
            if (!T_->vclMgr->getChannel(0, ch)) return;
            onRecvUserVideo(T_, ch->bID, !W);
            return;
        }
        case kBroadVideo:
            if (channels == 1) onBroadUserVideo(T_, 0, !W);
            return;
        case kBroadAudioAndVideo:
            onBroadUserAudio(T_, !W);
            onBroadUserVideo(T_, 0, !W);
            return;
        case kAwardSpeak:
            onBroadUserAudio(T_, !W);
            return;
        case kAwardMain:
            // Goes by the record and not by the tick: the current holder loses the main role,
            // anyone else is given it.
            if (auto r = room())
                r->UserDataState(T_->dwUserID,
                                 T_->bDataState == DataState::kMain ? DataState::kNone : DataState::kMain);
            return;
        case kSendChatMsg:
            if (host && host->viewCtrl_Chat()) host->viewCtrl_Chat()->chatWithUser(T_);
            return;
        case kShowUserInfo:
            showWndForUserInfo(T_);
            return;
        case kKickUser: {
            // The room is told who asks as well as who has to go, so the user manager is needed
            // for the local id. Without it nothing is sent.
            ConfDataContainerAdaptor* data = host ? host->dataContainer() : nullptr;
            if (auto r = room(); r && data && data->userMgr)
                r->KickUser(data->userMgr->getLocalUserID(), T_->dwUserID);
            return;
        }
    }
}

// The item's tag is the camera id set by buildMultiVideoSubMenu, and the participant comes from
// menuUserID. Both were fixed when the menu was opened.
void QVViewMeetingUserCtrl::onBroadMultiVideoMenuChange(QAction* item) {
    auto T_ = std::make_shared<RoomUserInfoObj>();
    if (item && readUser(uint64_t(menuUserID), T_))
        onBroadUserVideo(T_, uint64_t(platform::ui::itemTag(item)), !platform::ui::itemState(item));
}

void QVViewMeetingUserCtrl::onRecvMultiVideoMenuChange(QAction* item) {
    auto T_ = std::make_shared<RoomUserInfoObj>();
    if (item && readUser(uint64_t(menuUserID), T_))
        onRecvUserVideo(T_, uint64_t(platform::ui::itemTag(item)), !platform::ui::itemState(item));
}

// Sends a request and leaves the panel as it is; the lists follow when the new state arrives as an
// event. A participant without a usable audio channel is skipped, which also guards the channel
// access below.
void QVViewMeetingUserCtrl::onBroadUserAudio(const RoomUserInfoObjPtr& user, bool bBroad) {
    if (!user || !hasAudio(*user)) return;
    if (auto r = room())
        r->UserAudioState(user->dwUserID, user->audioChannel->bID,
                          bBroad ? AudioState::kSpeaking : AudioState::kOff);
}

// The media id is narrowed to 8 bits for the room, so it has to lie between 0 and 255.
void QVViewMeetingUserCtrl::onBroadUserVideo(const RoomUserInfoObjPtr& user, uint64_t mediaID, bool bBroad) {
    if (!user) return;
    if (auto r = room())
        r->UserVideoState(user->dwUserID, uint8_t(mediaID),
                          bBroad ? VideoState::kBroadcast : VideoState::kOff);
}

// Receiving is a matter for this client alone: the host adds or removes the video, and no command
// goes to the room from here.
void QVViewMeetingUserCtrl::onRecvUserVideo(const RoomUserInfoObjPtr& user, uint64_t mediaID, bool bRecv) {
    QVMainFrameHost* host = QVMainFrameHost::instance();
    if (!user || !host) return;
    if (bRecv)
        host->addUserVideo(user->dwUserID, mediaID);
    else
        host->removeUserVideo(user->dwUserID, mediaID);
}

// ---------------------------------------------------------------- row buttons

void QVViewMeetingUserCtrl::onUserAudioBtnAction(uint64_t tag) {
    if (tag == kAggregateUserID) return;
    auto T_ = std::make_shared<RoomUserInfoObj>();
    auto L = std::make_shared<RoomUserInfoObj>();
    if (!readUser(tag, T_) || !readLocalUser(L)) return;
    // The local user manages others as chair or while holding the main role. This is checked at
    // the click because the button stays in the row whatever the local rights are.
    const bool manager = L->bUserRight == UserRight::kChair || L->bDataState == DataState::kMain;
    // Anyone not yet speaking is given speech, so a click on a participant who is asking grants
    // the request, and a click on a speaker ends it. Listeners cannot be given speech this way.
    if (manager && T_->bUserRight != UserRight::kListener)
        onBroadUserAudio(T_, audioState(*T_) != AudioState::kSpeaking);
}

void QVViewMeetingUserCtrl::onUserVideoBtnAction(uint64_t tag) {
    if (tag == kAggregateUserID) return;
    if (QVTableView* t = currentTable()) t->setFocus(Qt::OtherFocusReason);
    auto T_ = std::make_shared<RoomUserInfoObj>();
    auto L = std::make_shared<RoomUserInfoObj>();
    if (!readUser(tag, T_) || !readLocalUser(L)) return;
    const bool manager = L->bUserRight == UserRight::kChair || L->bDataState == DataState::kMain;
    if (!manager || T_->bUserRight == UserRight::kListener || !T_->vclMgr) return;
    const uint64_t channels = T_->vclMgr->getChannelCount();
    // A single camera is switched directly: broadcast goes to off, any other state to broadcast.
    // Two or more open a menu to choose from, and none leaves the click without effect.
    if (channels == 1) {
        auto ch = std::make_shared<VideoChannelObj>();
        if (T_->vclMgr->getChannel(0, ch))
            onBroadUserVideo(T_, ch->bID, ch->bState != VideoState::kBroadcast);
    } else if (channels >= 2) {
        // Set before the menu appears, because onBroadMultiVideoMenuChange finds the participant
        // through it.
        menuUserID = int64_t(T_->dwUserID);
        if (!menu_MultiVideo) initMenu();
        buildMultiVideoSubMenu(menu_MultiVideo, T_, false);
        popUp(menu_MultiVideo);
    }
}

// Grants what the participant asks for, when the local user is chair or holds the main role. If
// the request has been withdrawn by the time of the click, neither branch applies and nothing is
// sent.
void QVViewMeetingUserCtrl::onUserRequestBtnAction(uint64_t tag) {
    auto T_ = std::make_shared<RoomUserInfoObj>();
    auto L = std::make_shared<RoomUserInfoObj>();
    if (!readUser(tag, T_) || !readLocalUser(L)) return;
    const bool manager = L->bUserRight == UserRight::kChair || L->bDataState == DataState::kMain;
    if (!manager) return;
    auto r = room();
    if (!r) return;
    // The main role comes first. With both requests open, one click grants the role, and the
    // request to speak needs another click if it is still pending then.
    if (T_->bDataState == DataState::kAsking)
        r->UserDataState(T_->dwUserID, DataState::kMain);
    else if (audioState(*T_) == AudioState::kAsking)
        r->UserAudioState(T_->dwUserID, T_->audioChannel->bID, AudioState::kSpeaking);
}

// ---------------------------------------------------------------- details window

void QVViewMeetingUserCtrl::showWndForUserInfo(const RoomUserInfoObjPtr& user) {
    if (!user || !wndCtrl_UserInfo) return;
    // onUserInfoSave reads this back to know whose details are being edited. The fields are filled
    // before the window is shown, so the previous participant's data does not appear.
    menuUserID = int64_t(user->dwUserID);
    if (edit_UserName) edit_UserName->setText(q(user->strUserName));
    if (edit_NickName) edit_NickName->setText(q(user->strNickName));
    if (edit_Mobile) edit_Mobile->setText(q(user->strMobile));
    if (edit_Email) edit_Email->setText(q(user->strEMail));
    QWidget* w = wndCtrl_UserInfo->window();
    if (!w) return;
    // A window that is already open is filled again and brought to the front instead of being
    // opened twice.
    if (!w->isVisible()) wndCtrl_UserInfo->showQVWindow();
    w->raise();
    w->activateWindow();
}

void QVViewMeetingUserCtrl::showMsg(const std::string& text) {
    // Kept even when there is no window to show the message on.
    lastMessage = text;
    if (wndCtrl_UserInfo && wndCtrl_UserInfo->window())
        app::uiwidget::showMessageSheet(wndCtrl_UserInfo->window(), text);
}

// Checks the fields, then sends the changed record to the room. The user name is shown in the
// window but not saved.
void QVViewMeetingUserCtrl::onUserInfoSave() {
    const std::string nick = edit_NickName ? edit_NickName->text().toStdString() : "";
    const std::string mobile = edit_Mobile ? edit_Mobile->text().toStdString() : "";
    const std::string email = edit_Email ? edit_Email->text().toStdString() : "";
    // On a broken rule the window stays open with the typed text, so that it can be corrected.
    if (auto broken = checkUserInfoFields(nick, mobile, email)) {
        showMsg(T(*broken));
        return;
    }
    auto user = std::make_shared<RoomUserInfoObj>();
    // Starts from the current record and replaces three fields, so the rest goes back to the room
    // unchanged. If the participant can no longer be read, nothing is sent and the window closes
    // all the same.
    if (readUser(uint64_t(menuUserID), user)) {
        user->strNickName = nick;
        user->strMobile = mobile;
        user->strEMail = email;
        if (auto r = room()) r->UserUpdateInfo(user);
    }
    onUserInfoCancel();
}

// Closes the window without sending anything; a successful save ends here too. The typed text may
// remain in the fields, as the next showWndForUserInfo overwrites it.
void QVViewMeetingUserCtrl::onUserInfoCancel() {
    if (wndCtrl_UserInfo) wndCtrl_UserInfo->close();
}

}  // namespace mainframe
