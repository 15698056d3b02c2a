/*
 * Turns stored texts, a style and a list of buttons into a dialog, and a press of one of those
 * buttons into an integer answer. The text and style setters only store their values; build()
 * makes the labels and the icon from them, and both ways of showing the alert call it first, so a
 * later change does not reach an alert already on screen. Each button's click carries its own code
 * to finish(), which ends the sheet or the modal run depending on asSheet_. Return and Escape end
 * in the same click, so keyboard and mouse answers share one path.
 */
#include "platform/ui/Alert.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/runloop/MainThread.h"
#include "platform/ui/Fonts.h"

namespace platform::ui {

namespace {

// The alert's symbol: a triangle with "!" (warning, critical) or a round "i".
class AlertIcon : public QWidget {
public:
    AlertIcon(Alert::Style style, QWidget* parent) : QWidget(parent), style_(style) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = style_ == Alert::Style::Critical  ? QColor(214, 64, 52)
                            : style_ == Alert::Style::Warning ? QColor(242, 170, 34)
                                                              : QColor(16, 126, 211);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (style_ == Alert::Style::Informational) {
            p.drawEllipse(QRectF(4, 4, 40, 40));
        } else {
            QPainterPath tri;
            tri.moveTo(24, 4);
            tri.lineTo(45, 42);
            tri.lineTo(3, 42);
            tri.closeSubpath();
            // The stroke, 5 wide with round joins, is merged into the triangle to round its
            // corners. It adds 2.5 on every side: the base from x 3 to 45 becomes 0.5 to 47.5,
            // which still fits the 48-pixel widget.
            QPainterPathStroker round;
            round.setWidth(5);
            round.setJoinStyle(Qt::RoundJoin);
            p.drawPath(tri.united(round.createStroke(tri)));
        }
        p.setPen(Qt::white);
        QFont f = boldSystemFont(26);
        p.setFont(f);
        // The text box is 36 high, so the "!" is centred at y 26, down where the triangle is wide
        // enough for it, and the "i" at y 20.
        p.drawText(QRectF(0, style_ == Alert::Style::Informational ? 2 : 8, 48, 36), Qt::AlignCenter,
                   style_ == Alert::Style::Informational ? "i" : "!");
    }

private:
    Alert::Style style_;
};

class AlertDialog : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void(int)> onAnswer;
    // Set for sheets only; runModal() leaves it alone.
    bool drawFrame = false;
    // Turns null by itself when the button is deleted, and Escape then does nothing.
    QPointer<QPushButton> cancelButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool confirm = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // A held key repeats; only its first press answers.
        if ((confirm || e->key() == Qt::Key_Escape) && e->isAutoRepeat()) return;
        // Escape answers with the cancel button, when the alert has one;
        // it never dismisses an alert without an answer.
        if (e->key() == Qt::Key_Escape) {
            if (cancelButton && cancelButton->isEnabled()) cancelButton->click();
            return;
        }
        // On Return or Enter QDialog clicks its current default button, at first the one build()
        // chose. Escape must not get here, because QDialog would reject the dialog and close it
        // without a code.
        QDialog::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        if (!drawFrame) return;
        QPainter p(this);
        p.setPen(QColor(176, 180, 188));
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, so without the
        // -1 the right and bottom lines would fall outside the dialog.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

// The plain pointers belong to the dialog's widget tree and are filled by build(); they must not
// be used once `dialog` is null.
struct Alert::View {
    // The window the alert hangs on may go first and take it along.
    QPointer<AlertDialog> dialog;
    QLabel* message = nullptr;
    QLabel* informative = nullptr;
    QHBoxLayout* buttonRow = nullptr;
};

Alert::Alert() : view_(std::make_unique<View>()) {
    QV_ASSERT_MAIN_THREAD();
    // Created without a parent, so the destructor has to delete it unless a window has done so
    // before.
    view_->dialog = new AlertDialog;
    view_->dialog->setObjectName("qvAlert");
    view_->dialog->setAutoFillBackground(true);
    QPalette pal = view_->dialog->palette();
    pal.setColor(QPalette::Window, QColor(246, 246, 248));
    view_->dialog->setPalette(pal);
}

Alert::~Alert() {
    // The pointer is null if the dialog went with its window, and deleting null does nothing.
    delete view_->dialog.data();
}

void Alert::setMessageText(const std::string& t) {
    message_ = t;
}
void Alert::setInformativeText(const std::string& t) {
    informative_ = t;
}
void Alert::setAlertStyle(Style s) {
    style_ = s;
}

// Add buttons before the alert is shown: only build() puts them into the row. The dialog owns the
// button; the returned pointer is for adjusting it.
QPushButton* Alert::addButtonWithTitle(const std::string& title) {
    auto* b = new QPushButton(QString::fromStdString(title), view_->dialog);
    b->setObjectName(QString("alertButton%1").arg(kAlertFirstButtonReturn + int(buttons_.size())));
    b->setMinimumWidth(82);
    // The code counts the buttons already present, so it must be taken before push_back(): the
    // third button finds two and gets 1002.
    const int code = kAlertFirstButtonReturn + int(buttons_.size());
    // With the dialog as context the connection ends with it, and the destructor deletes the
    // dialog, so no click reaches a destroyed alert through the captured `this`.
    QObject::connect(b, &QPushButton::clicked, view_->dialog, [this, code] { finish(code); });
    buttons_.push_back(b);
    return b;
}

void Alert::setCancelButton(QPushButton* button) {
    view_->dialog->cancelButton = button;
}

QDialog* Alert::dialog() const {
    return view_->dialog;
}

void Alert::build() {
    // Guarantees at least one button, which the front() calls below rely on.
    if (buttons_.empty()) addButtonWithTitle("OK");
    AlertDialog* d = view_->dialog;
    // A widget accepts a new layout only when it has none. Deleting the old one leaves the buttons
    // alive, as they are children of the dialog, and they are placed again below.
    delete d->layout();
    auto* outer = new QHBoxLayout(d);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);
    auto* icon = new AlertIcon(style_, d);
    outer->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    outer->addLayout(column, 1);
    if (!message_.empty()) {
        view_->message = new QLabel(QString::fromStdString(message_), d);
        view_->message->setObjectName("alertMessage");
        view_->message->setFont(boldSystemFont(13));
        view_->message->setWordWrap(true);
        // Keeps a text holding "<" or "&" literal; by default a label guesses whether its text is
        // markup.
        view_->message->setTextFormat(Qt::PlainText);
        column->addWidget(view_->message);
    }
    view_->informative = new QLabel(QString::fromStdString(informative_), d);
    view_->informative->setObjectName("alertInformative");
    view_->informative->setFont(systemFont(12));
    view_->informative->setWordWrap(true);
    view_->informative->setTextFormat(Qt::PlainText);
    // Made even for an empty text: its width limits keep the column at least 260 wide and make
    // long text wrap by 360.
    view_->informative->setMinimumWidth(260);
    view_->informative->setMaximumWidth(360);
    column->addWidget(view_->informative);
    column->addSpacing(8);
    view_->buttonRow = new QHBoxLayout;
    view_->buttonRow->addStretch(1);
    // Walks backwards behind the stretch: "OK" then "Cancel" added gives Cancel, OK, pushed to the
    // right edge.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) view_->buttonRow->addWidget(*it);
    column->addLayout(view_->buttonRow);
    buttons_.front()->setDefault(true);
    buttons_.front()->setFocus();
    // Comes last, so that the size takes in all labels and buttons.
    d->adjustSize();
    // What the user is asked, for the log that tests and support read.
    std::fprintf(stderr, "QVLog:alert: %s | %s\n", message_.c_str(), informative_.c_str());
}

void Alert::finish(int code) {
    if (asSheet_) {
        endSheet(view_->dialog, code);
        return;
    }
    stopModalWithCode(code);
}

int Alert::runModal() {
    QV_ASSERT_MAIN_THREAD();
    build();
    // Must be set before the dialog runs, since finish() reads it to choose how to end.
    asSheet_ = false;
    view_->dialog->setWindowTitle(QString::fromStdString(message_));
    return runModalForWindow(view_->dialog);
}

void Alert::beginSheetModalForWindow(QWidget* window, std::function<void(int)> done,
                                     SheetPositioner positioner) {
    QV_ASSERT_MAIN_THREAD();
    build();
    asSheet_ = true;
    view_->dialog->drawFrame = true;
    beginSheet(window, view_->dialog, std::move(done), std::move(positioner));
}

}  // namespace platform::ui
