/*
 * Adapts Qt's input and list widgets, painting rounded fields by hand and routing some keys and
 * clicks to delegates. The fields fill a white shape, leave the text to a transparent line edit
 * and stroke the border themselves. The combo box follows an inline completion from the
 * completer's signal through the key press that caused it, until a later key, click or focus
 * change settles it. The text and table views hold their delegates weakly and lock them for each
 * call, so a delegate that has gone is skipped.
 */
#include "app/UIWidget/QVTextControls.h"

#include <QCompleter>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/Bundle.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ViewGeometry.h"

namespace app::uiwidget {

namespace {

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Qt's focus ring on macOS would otherwise appear around the hand-drawn border.
void noFocusRing(QWidget* w) {
    w->setAttribute(Qt::WA_MacShowFocusRect, false);
}

}  // namespace

// --- QVTextEdit --------------------------------------------------------------------

QVTextEdit::QVTextEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    noFocusRing(this);
    setFont(platform::ui::systemFont(13));
    // The text sits 5 in from the left, the border's width in from the rest.
    setTextMargins(5, 0, 2, 0);
    setStyleSheet("QLineEdit { background: transparent; }");
}

void QVTextEdit::setBorderColor(const QColor& c) {
    color_Border_ = c;
    update();
}

void QVTextEdit::paintEvent(QPaintEvent* e) {
    {
        // The block ends this painter before the base class opens its own, since a widget can have
        // only one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(rect()).adjusted(1, 1, -1, -1), 5), Qt::white);
    }
    QLineEdit::paintEvent(e);
    // The border comes last so that nothing the base class draws covers it. The path is inset by 1
    // and the pen is 2 wide, so the stroke covers exactly the outer 2 units.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_Border_, 2));
    p.drawPath(rounded(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

// --- QVPsdTextEdit ---------------------------------------------------------------

QVPsdTextEdit::QVPsdTextEdit(QWidget* parent) : QWidget(parent), psdEdit_(new QLineEdit(this)) {
    psdEdit_->setObjectName("psdEdit");
    psdEdit_->setEchoMode(QLineEdit::Password);
    psdEdit_->setFrame(false);
    psdEdit_->setFont(platform::ui::systemFont(13));
    psdEdit_->setStyleSheet("QLineEdit { background: transparent; }");
    noFocusRing(psdEdit_);
    // Giving focus to the outer widget puts the cursor in the inner edit.
    setFocusProxy(psdEdit_);
}

void QVPsdTextEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The edit sits at (5, 5, w - 7, 22) bottom-up in a 32-point field; in
    // any other height keep its text line centred.
    const double h = std::min(22, height() - 4);
    // A height of 20 gives an edit of min(22, 16) = 16 placed at 2. The width of w - 7 leaves 5 at
    // the left and 2 at the right, clear of the border.
    platform::ui::setFrame(psdEdit_, platform::ui::Rect{5, (height() - h) / 2, double(width() - 7), h});
}

void QVPsdTextEdit::setPlaceholderString(const std::string& s) {
    psdEdit_->setPlaceholderText(QString::fromStdString(s));
}
void QVPsdTextEdit::setStringValue(const std::string& s) {
    psdEdit_->setText(QString::fromStdString(s));
}
std::string QVPsdTextEdit::stringValue() const {
    return psdEdit_->text().toStdString();
}

void QVPsdTextEdit::setBorderColor(const QColor& c) {
    color_Border_ = c;
    update();
}

void QVPsdTextEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = rounded(QRectF(rect()).adjusted(1, 1, -1, -1), 5);
    p.fillPath(path, Qt::white);
    // An invalid colour leaves the field without a border.
    if (color_Border_.isValid()) {
        p.setPen(QPen(color_Border_, 2));
        p.drawPath(path);
    }
}

// --- QVComboBox --------------------------------------------------------------------

QVComboBox::QVComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setFrame(false);
    noFocusRing(this);
    setFont(platform::ui::systemFont(13));
    img_Btn_Normal_ = platform::ui::imageNamed("img-cmb-normal");
    img_Btn_Press_ = platform::ui::imageNamed("img-cmb-press");
    setInsertPolicy(QComboBox::NoInsert);
    if (lineEdit()) {
        lineEdit()->setFrame(false);
        lineEdit()->setStyleSheet("QLineEdit { background: transparent; }");
        // Clicks in the text go to the line edit, not to the combo box, so they are seen through
        // eventFilter().
        lineEdit()->installEventFilter(this);
    }
    if (QCompleter* c = completer()) {
        // Comes before the field has put the completion in: keyPressEvent
        // notes the offer once the key is done.
        QObject::connect(c, QOverload<const QString&>::of(&QCompleter::highlighted), this,
                         [this] { offering_ = true; });
    }
}

// Checks that the field still looks as the offer left it. With "ab" typed and "abcd" offered,
// typed_ is 2 and the selection "cd" starts at 2 and reaches the end, 2 + 2 = 4. An edit or a
// moved cursor breaks one of these conditions, so the offer counts as taken even while offered_ is
// still set.
bool QVComboBox::hasOfferedCompletion() const {
    const QLineEdit* e = lineEdit();
    if (!e || offered_.isEmpty() || e->text() != offered_ || !e->hasSelectedText()) return false;
    return e->selectionStart() == typed_ && typed_ + e->selectedText().size() == e->text().size();
}

void QVComboBox::dropOfferedCompletion() {
    // Cuts "abcd" back to "ab"; if the offer was already taken, the text stays and only the record
    // goes.
    if (hasOfferedCompletion()) setEditText(offered_.left(typed_));
    offered_.clear();
}

void QVComboBox::keyPressEvent(QKeyEvent* e) {
    // Whatever the key does takes the offer, unless typing brings a new one.
    const bool had = hasOfferedCompletion();
    // Both are cleared before the base class handles the key, so only a completion signalled
    // during this very key press can set offering_.
    offered_.clear();
    offering_ = false;
    QComboBox::keyPressEvent(e);
    // The signal alone is not enough: a completer in popup mode also highlights entries, and
    // without a selection there is no completed rest to take or drop.
    if (offering_ && lineEdit() && completer() &&
        completer()->completionMode() == QCompleter::InlineCompletion && lineEdit()->hasSelectedText()) {
        offered_ = lineEdit()->text();
        // The completed part is selected, so its start equals the number of characters in front of
        // it that were typed.
        typed_ = lineEdit()->selectionStart();
    }
    offering_ = false;
    // Return with an offer only takes it; the next Return is the window's.
    if (had && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) e->accept();
}

void QVComboBox::focusOutEvent(QFocusEvent* e) {
    // Tab takes the offer; a click on another control drops it.
    const Qt::FocusReason r = e->reason();
    // Switching windows or opening a popup is not a decision about the offer, so it stays as it
    // is.
    if (r != Qt::TabFocusReason && r != Qt::BacktabFocusReason && r != Qt::ActiveWindowFocusReason &&
        r != Qt::PopupFocusReason)
        dropOfferedCompletion();
    // Called after the drop, because losing focus can clear the selection by which
    // hasOfferedCompletion() recognises the offer.
    QComboBox::focusOutEvent(e);
}

bool QVComboBox::eventFilter(QObject* watched, QEvent* e) {
    // Forgetting the record keeps the full text, which takes the offer. The event still goes on,
    // so the click places the cursor as usual.
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress) offered_.clear();
    return QComboBox::eventFilter(watched, e);
}

void QVComboBox::setBorderColor(const QColor& c) {
    color_Border_ = c;
    update();
}

void QVComboBox::setB_IsPopup(bool v) {
    b_IsPopup_ = v;
    update();
}

const QPixmap& QVComboBox::buttonImage() const {
    return b_IsPopup_ ? img_Btn_Press_ : img_Btn_Normal_;
}

// In a box 200 wide the button starts at 200 - 20 - 1 = 179, leaving 1 at the right for the
// border.
QRect QVComboBox::buttonRect() const {
    return QRect(int(width() - int_BtnWidth_ - 1), 0, int(int_BtnWidth_), height());
}

// For 200 x 32 this is x 5, y (32 - 24 - 2) / 2 + 1 = 4, width 173, height 24.
QRect QVComboBox::textRect() const {
    const int h = height();
    return QRect(int(int_MarginLeft_), int((h - int_EditHeight_ - 2) / 2 + 1),
                 int(width() - int_MarginLeft_ - int_BtnWidth_ - 2), int(int_EditHeight_));
}

// Slightly taller than textRect(): at height 32 it runs from 2 to 29, where the text runs from 4
// to 28.
QRect QVComboBox::editorRect() const {
    const int h = height();
    return QRect(int(int_MarginLeft_), int((h - int_EditHeight_ - 2) / 2 - 1),
                 int(width() - int_MarginLeft_ - int_BtnWidth_ - 2), int(int_EditHeight_ + 3));
}

void QVComboBox::showPopup() {
    // Only changes the button's picture; the base call opens the list.
    setB_IsPopup(true);
    QComboBox::showPopup();
}

void QVComboBox::hidePopup() {
    QComboBox::hidePopup();
    setB_IsPopup(false);
}

void QVComboBox::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    // The base class lays the editor out by the style, so its place is set again afterwards.
    if (lineEdit()) lineEdit()->setGeometry(editorRect());
}

// The base class is not called, so the style's own frame and arrow are not drawn; the text comes
// from the child line edit.
void QVComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset centres the thin border line on whole pixels at normal density.
    const QPainterPath path = rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
    p.fillPath(path, Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!buttonImage().isNull()) {
        p.save();
        // Clips the button image to the rounded corners; the restore lifts the clip so the border
        // is drawn at full width.
        p.setClipPath(path);
        p.drawPixmap(buttonRect(), buttonImage());
        p.restore();
    }
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
    p.setPen(QPen(color_Border_, 0));
    p.drawPath(path);
    // Repeated here because Qt may lay the editor out again without a resize. Setting an unchanged
    // geometry does nothing, so this does not keep causing repaints.
    if (lineEdit()) lineEdit()->setGeometry(editorRect());
}

// --- QVTextView ----------------------------------------------------------------------

QVTextView::QVTextView(QWidget* parent) : QTextEdit(parent) {
    // Pasted text loses its formatting.
    setAcceptRichText(false);
    setFont(platform::ui::systemFont(13));
}

void QVTextView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        auto d = delegate_.lock();
        if (d) {
            if (e->modifiers() & Qt::ShiftModifier)
                d->onShiftAndEnterKeyPress();
            else
                d->onEnterKeyPress();
        }
        // Return is used up even without a delegate, so it never inserts a line break.
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

// --- QVTableView -----------------------------------------------------------------------

QVTableView::QVTableView(QWidget* parent) : QTableView(parent) {
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void QVTableView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    // A left press with Qt's Control modifier counts as a right click. The delegate is called
    // before the base class handles the press, so the selection may not yet include that row.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
        const int row = rowAt(int(e->position().y()));
        // rowAt() gives -1 where there is no row, such as below the last one.
        if (row >= 0)
            if (auto d = delegate_.lock()) d->menuWhenRClickedInRow(this, row);
    }
    QTableView::mousePressEvent(e);
}

void QVTableView::contextMenuEvent(QContextMenuEvent* e) {
    // A request from the keyboard does not point at a row, so it is accepted without telling the
    // delegate.
    if (e->reason() == QContextMenuEvent::Mouse) {
        const int row = rowAt(e->pos().y());  // viewport coordinates, as for clicks
        if (row >= 0)
            if (auto d = delegate_.lock()) d->menuWhenRClickedInRow(this, row);
    }
    e->accept();  // the table offers no menu of its own
}

// --- QVWidgetTextField -------------------------------------------------------------------

QVWidgetTextField::QVWidgetTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

}  // namespace app::uiwidget
