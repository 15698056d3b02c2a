/*
 * Shows the rooms open to the signed-in user and passes the chosen one on to room start-up, or
 * goes back to login. Showing the window empties the list and puts up a waiting view; the rooms
 * then arrive through LoadRoomList(), which sorts them and leaves reqRoomListOver() to pick the
 * table or the "no room" view. The table and data_RoomList share one order, so a row number is
 * also an index into the list. initAction() has to run first, because the calls that report a
 * choice or a cancel are skipped while the adaptor is null.
 */
#include "app/Login/QVWndSelectRoomCtrl.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "app/Login/QVWndLoginCtrl.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVLoading.h"
#include "app/UIWidget/QVTitlebars.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/KeyButtons.h"

namespace app::login {

namespace {

std::string text(const std::string& key) {
    return QVCommonString::getCommonStringByKey(key);
}

// fromStdString() reads the bytes as UTF-8, so the strings passed in must be UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A double click on the table where no row is.
class DoubleClickBelowRows : public QObject {
public:
    // The table is the parent, so it deletes the filter and table_ cannot dangle while the filter
    // is in use.
    DoubleClickBelowRows(QTableWidget* table, std::function<void()> onMiss)
        : QObject(table), table_(table), onMiss_(std::move(onMiss)) {}

protected:
    // The filter sits on the viewport, so the event position is already in the coordinates
    // indexAt() expects. Only a miss is consumed; a double click on a row passes through and
    // arrives as cellDoubleClicked.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonDblClick) return false;
        if (table_->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()).isValid()) return false;
        onMiss_();
        return true;
    }

private:
    QTableWidget* table_;
    std::function<void()> onMiss_;
};

// The focus frame goes round the current row, not round one of its cells:
// a room is chosen as a whole row.
class RowFocusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Clears the focus flag so that the base class draws no frame round the single cell, then adds
    // this cell's share of the row frame. Every cell of the current row draws top and bottom
    // lines; the left edge comes from column 0 and the right edge from the last column, so the
    // pieces join into one rectangle.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(p, o, index);
        auto* view = qobject_cast<const QAbstractItemView*>(o.widget);
        if (!view || !view->hasFocus() || !view->currentIndex().isValid() ||
            view->currentIndex().row() != index.row())
            return;
        const QRect r = o.rect.adjusted(0, 0, -1, -1);
        p->save();
        p->setPen(QPen(o.palette.color(QPalette::Highlight).darker(130), 1, Qt::DotLine));
        p->drawLine(r.topLeft(), r.topRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (index.column() == 0) p->drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == index.model()->columnCount(index.parent()) - 1)
            p->drawLine(r.topRight(), r.bottomRight());
        p->restore();
    }
};

}  // namespace

// initAction() cannot be folded into the constructor: weak_from_this() stays empty until the
// shared_ptr made here owns the object.
std::shared_ptr<QVWndSelectRoomCtrl> QVWndSelectRoomCtrl::instance() {
    QV_ASSERT_MAIN_THREAD();
    // Never destroyed: windows must not outlive the application object.
    static auto* s_instance = new std::shared_ptr<QVWndSelectRoomCtrl>(new QVWndSelectRoomCtrl);
    return *s_instance;
}

QVWndSelectRoomCtrl::QVWndSelectRoomCtrl() : QVWindowController("QVWndSelectRoom") {
    lab_SelectRoom = outlet<QLabel>("lab_SelectRoom");
    view_RoomList = outlet<QWidget>("view_RoomList");
    tableView_RoomList = outlet<QTableWidget>("tableView_RoomList");
    btn_Enter = outlet<QPushButton>("btn_Enter");
    btn_Cancel = outlet<QPushButton>("btn_Cancel");
    btn_Closed = outlet<QPushButton>("btn_Closed");
    view_Msg = outlet<QWidget>("view_Msg");
    view_MsgArea = outlet<QWidget>("view_MsgArea");
    lab_Msg = outlet<QLabel>("lab_Msg");
    img_Msg = outlet<QLabel>("img_Msg");
    load_Msg = outlet<uiwidget::QVLoading>("load_Msg");
    addAction("onEnterRoom:", [this](QObject*) { onEnterRoom(); });
    addAction("onCancel:", [this](QObject*) { onCancel(); });
    // Has to come last, since it sets up the outlets fetched above.
    windowDidLoad();
}

void QVWndSelectRoomCtrl::windowDidLoad() {
    if (auto* w = dynamic_cast<uiwidget::QVWndImageTitlebarBase*>(window()))
        w->setTitlebarImage(platform::ui::imageNamed("img-selectroom-titlebar"));
    if (img_Msg) img_Msg->setPixmap(platform::ui::imageNamed("img-selectroom-noroom"));
    if (tableView_RoomList) {
        auto* t = tableView_RoomList;
        t->setColumnCount(2);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        t->setColumnWidth(1, 110);
        t->setShowGrid(false);
        t->setAlternatingRowColors(true);
        t->setFont(platform::ui::systemFont(13));
        t->verticalHeader()->setDefaultSectionSize(30);
        // setItemDelegate() does not take ownership; the parent passed here is what frees the
        // delegate.
        t->setItemDelegate(new RowFocusDelegate(t));
        QObject::connect(t, &QTableWidget::cellDoubleClicked, t, [this](int row, int) { onEnterRoom(row); });
        // A double click below the last row lands on no cell.
        t->viewport()->installEventFilter(
            new DoubleClickBelowRows(t, [this] { onEnterRoom(static_cast<int>(data_RoomList.size())); }));
    }
    if (btn_Enter) btn_Enter->setDefault(true);
    platform::ui::setDefaultButton(window(), btn_Enter);
}

// The adaptor is created once and kept; later calls only register this window as its receiver
// again. It is handed a weak pointer, not a shared one.
void QVWndSelectRoomCtrl::initAction() {
    QV_ASSERT_MAIN_THREAD();
    if (!selectRoomActionAdaptor)
        selectRoomActionAdaptor = std::make_shared<SelectRoomStateAdaptor>(weak_from_this());
    else
        selectRoomActionAdaptor->setUICallback(weak_from_this());
}

void QVWndSelectRoomCtrl::languageChanged() {
    window()->setWindowTitle(q(text("selectRoomWnd_Title")));
    if (lab_SelectRoom) lab_SelectRoom->setText(q(text("selectRoomWnd_lab_SelectRoom")));
    if (btn_Cancel) btn_Cancel->setText(q(text("selectRoomWnd_btn_Cancel")));
    if (btn_Enter) btn_Enter->setText(q(text("selectRoomWnd_btn_Enter")));
    if (btn_Closed) btn_Closed->setText(q(text("selectRoomWnd_btn_Closed")));
    if (lab_Msg) lab_Msg->setText(q(text("selectRoomWnd_lab_Msg")));
    if (tableView_RoomList)
        tableView_RoomList->setHorizontalHeaderLabels(
            {q(text("selectRoomWnd_col_RoomName")), q(text("selectRoomWnd_col_UserCount"))});
    // Translated text changes the label's width, so the group has to be centred anew.
    centreMessage();
}

// Centres the picture or spinner and the text as one group, 8 pixels apart. With a 32 pixel image,
// a 120 pixel label and a 400 pixel view, the group is 160 wide, starts at x = 120, and the label
// sits at 40 inside it.
void QVWndSelectRoomCtrl::centreMessage() {
    if (!lab_Msg || !view_MsgArea || !view_Msg) return;
    lab_Msg->adjustSize();
    // isHidden() reports only an explicit hide, so the right width is chosen even while the window
    // itself is not yet on screen.
    const int imageWidth =
        img_Msg && !img_Msg->isHidden() ? img_Msg->width() : (load_Msg ? load_Msg->width() : 0);
    const int group = lab_Msg->width() + imageWidth + 8;
    view_MsgArea->setGeometry((view_Msg->width() - group) / 2, view_MsgArea->y(), group,
                              view_MsgArea->height());
    const int left = imageWidth + 8;
    lab_Msg->move(left, (view_MsgArea->height() - lab_Msg->height()) / 2);
}

// reqRoomList matters only when showMsg is true: it selects the waiting view over the "no room"
// view. Visibility and text are set before centreMessage(), which measures both.
void QVWndSelectRoomCtrl::showCustomView(bool showMsg, bool reqRoomList) {
    if (view_RoomList) view_RoomList->setVisible(!showMsg);
    if (view_Msg) view_Msg->setVisible(showMsg);
    if (!showMsg) return;
    if (reqRoomList) {
        if (img_Msg) img_Msg->hide();
        if (load_Msg) {
            load_Msg->show();
            load_Msg->startLoading();
        }
        if (lab_Msg) lab_Msg->setText(q(text("selectRoomWnd_msg_requestRoomList")));
    } else {
        if (img_Msg) img_Msg->show();
        if (load_Msg) {
            load_Msg->stopLoading();
            load_Msg->hide();
        }
        if (lab_Msg) lab_Msg->setText(q(text("selectRoomWnd_msg_notHaveRoom")));
    }
    centreMessage();
}

void QVWndSelectRoomCtrl::onAfterShowWindow() {
    // LoadRoomList() appends, so rooms from an earlier showing would otherwise stay in the list.
    data_RoomList.clear();
    reloadTable();
    showCustomView(true, true);
}

// Adds to the list and sorts the whole of it, fullest room first. Null entries are dropped because
// the sort and reloadTable() dereference each one. The sort is stable: user counts 2, 5, 2 become
// 5, 2, 2 with the two equal rooms in their arriving order. An empty batch still goes on to
// reqRoomListOver(), which ends the waiting view.
void QVWndSelectRoomCtrl::LoadRoomList(std::vector<std::shared_ptr<RoomInfoObj>>& rooms) {
    if (!rooms.empty()) {
        for (const auto& r : rooms)
            if (r) data_RoomList.push_back(r);
        std::stable_sort(data_RoomList.begin(), data_RoomList.end(),
                         [](const auto& a, const auto& b) { return a->dwCurUserCount > b->dwCurUserCount; });
    }
    reqRoomListOver();
}

void QVWndSelectRoomCtrl::reqRoomListOver() {
    if (data_RoomList.empty()) {
        showCustomView(true, false);
        return;
    }
    // showCustomView(false, ...) returns before it reaches the spinner, so it is stopped here.
    if (load_Msg) load_Msg->stopLoading();
    reloadTable();
    showCustomView(false, false);
    // With a single room there is nothing to choose, so it is entered at once.
    if (data_RoomList.size() == 1) onEnterRoom();
}

// Row n must show data_RoomList[n], because onEnterRoom() indexes the list by row. clearContents()
// deletes the old items but keeps the headers; setItem() gives the new ones to the table.
void QVWndSelectRoomCtrl::reloadTable() {
    if (!tableView_RoomList) return;
    auto* t = tableView_RoomList;
    t->clearContents();
    t->setRowCount(static_cast<int>(data_RoomList.size()));
    for (int row = 0; row < t->rowCount(); ++row) {
        const auto& room = data_RoomList[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(q(room->strRoomName));
        name->setData(Qt::UserRole, row);
        name->setForeground(QColor(58, 69, 84));
        // Current users over the maximum, for instance "3/20".
        auto* count = new QTableWidgetItem(QString("%1/%2")
                                               .arg(static_cast<qulonglong>(room->dwCurUserCount))
                                               .arg(static_cast<qulonglong>(room->dwMaxUserCount)));
        count->setForeground(QColor(107, 126, 157));
        count->setTextAlignment(Qt::AlignCenter);
        t->setItem(row, 0, name);
        t->setItem(row, 1, count);
    }
}

// A negative clickedRow means no row was clicked: the selected row is used, or the first one when
// nothing is selected.
void QVWndSelectRoomCtrl::onEnterRoom(int clickedRow) {
    int row = clickedRow;
    if (row < 0) {
        const auto selected =
            tableView_RoomList ? tableView_RoomList->selectionModel()->selectedRows() : QModelIndexList{};
        row = selected.isEmpty() ? 0 : selected.first().row();
    }
    // Catches an empty list as well as a double click below the rows, which passes the list size:
    // with 3 rooms, row 3 is out of range and the user is asked to select a room.
    if (row < 0 || static_cast<std::size_t>(row) >= data_RoomList.size()) {
        showMsg(text("selectRoomWnd_msg_SelectOneRoom"));
        return;
    }
    // The room is named by its ID, since row numbers follow this window's own sorting.
    ConfDataContainerAdaptor::getInstance()->setCurrentRoomIndexByRoomID(
        data_RoomList[static_cast<std::size_t>(row)]->dwRoomID);
    onEnterStartupRoom();
}

// The choice is reported before the start-up window is prepared, and that window is already shown
// when its adaptor is told to start the room.
void QVWndSelectRoomCtrl::onEnterStartupRoom() {
    close();
    if (selectRoomActionAdaptor) selectRoomActionAdaptor->SelectedRoom();
    auto startup = QVWndStartupRoomCtrl::instance();
    startup->initAction();
    startup->setIsReconnectModel(false);
    startup->showQVWindow();
    if (startup->startupRoomActionAdaptor)
        startup->startupRoomActionAdaptor->StartupMeetingRoomWhenUserSelectedRoom();
}

void QVWndSelectRoomCtrl::onCancel() {
    backToLogin();
}

// Shared by the Cancel button, the closing of the window and the confirmed error sheet.
void QVWndSelectRoomCtrl::backToLogin() {
    close();
    if (selectRoomActionAdaptor) selectRoomActionAdaptor->CancelSelectRoom();
    auto loginWnd = QVWndLoginCtrl::instance();
    loginWnd->initAction();
    loginWnd->showQVWindow();
}

// Closing the window counts as Cancel, so the user lands on the login window again.
bool QVWndSelectRoomCtrl::windowShouldClose() {
    onCancel();
    return true;
}

// Cancels without opening the login window, unlike backToLogin().
void QVWndSelectRoomCtrl::quitSelectRoom() {
    if (selectRoomActionAdaptor) selectRoomActionAdaptor->CancelSelectRoom();
    close();
}

void QVWndSelectRoomCtrl::OnSessionClosed() {
    showErrorByErrorCode(true, 1);
}

void QVWndSelectRoomCtrl::OnActionResult(int64_t result) {
    showErrorByErrorCode(false, result);
}

// The return to login waits until the user confirms the sheet, so the message can be read first.
// Capturing this is sound because the shared instance is never destroyed.
void QVWndSelectRoomCtrl::showErrorByErrorCode(bool custom, int64_t errorCode) {
    uiwidget::showMessageSheet(window(), QVCommonString::getErrorMsgStringByErrorCode(custom, errorCode),
                               [this](int code) {
                                   if (code == platform::ui::kAlertFirstButtonReturn) backToLogin();
                               });
}

// No answer handler here: the user stays in this window and can choose again.
void QVWndSelectRoomCtrl::showMsg(const std::string& message) {
    uiwidget::showMessageSheet(window(), message);
}

}  // namespace app::login
