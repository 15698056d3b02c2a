// The input and list controls: a rounded text field, a password field in a
// rounded border, a combo box with a drawn arrow button that shows a pressed
// image while its list is open, a multi-line text view that reports Return
// instead of inserting it, a table view that reports right clicks on rows, and
// a text field whose text uses its whole area. Main thread only.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace app::uiwidget {

class QVTextEdit : public QLineEdit {
public:
    explicit QVTextEdit(QWidget* parent = nullptr);
    void setBorderColor(const QColor& c);
    const QColor& borderColor() const { return color_Border_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_Border_{0, 0, 255};
};

class QVPsdTextEdit : public QWidget {
public:
    explicit QVPsdTextEdit(QWidget* parent = nullptr);
    void setPlaceholderString(const std::string& s);
    void setStringValue(const std::string& s);
    std::string stringValue() const;
    void setBorderColor(const QColor& c);
    QLineEdit* psdEdit() const { return psdEdit_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QLineEdit* psdEdit_;
    QColor color_Border_{0, 0, 255};
};

// An editable combo box over a history. It offers the history's completion
// of what is typed inline (the rest selected after the cursor); the offer is
// taken by Return, Tab, an arrow key, Home or End, or a click into the
// field, and dropped by a click elsewhere or by dropOfferedCompletion().
// Return does not add to the list: the history is the data source's.
class QVComboBox : public QComboBox {
public:
    explicit QVComboBox(QWidget* parent = nullptr);
    // A completion is offered and not yet taken.
    bool hasOfferedCompletion() const;
    // Leaves what was typed before the offer in the field.
    void dropOfferedCompletion();
    void setBorderColor(const QColor& c);
    // Whether the list is open (the button then shows its pressed image).
    bool b_IsPopup() const { return b_IsPopup_; }
    void setB_IsPopup(bool v);
    const QPixmap& buttonImage() const;

    // The parts of a w x h box (top-down): the button, the text, the editor.
    QRect buttonRect() const;
    QRect textRect() const;
    QRect editorRect() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The field's text while a completion stands offered, and how much of
    // it was typed.
    QString offered_;
    int typed_ = 0;
    bool offering_ = false;
    QPixmap img_Btn_Normal_, img_Btn_Press_;
    std::int64_t int_BtnWidth_ = 20;
    QColor color_Border_{Qt::black};
    [[maybe_unused]] std::int64_t int_BorderWidth_ = 1;
    std::int64_t int_MarginLeft_ = 5;
    std::int64_t int_EditHeight_ = 24;
    bool b_IsPopup_ = false;
};

class QVTextViewDelegate {
public:
    virtual ~QVTextViewDelegate() = default;
    virtual void onEnterKeyPress() = 0;
    virtual void onShiftAndEnterKeyPress() = 0;
};

class QVTextView : public QTextEdit {
public:
    explicit QVTextView(QWidget* parent = nullptr);
    void setTextViewDelegate(std::weak_ptr<QVTextViewDelegate> d) { delegate_ = std::move(d); }

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    std::weak_ptr<QVTextViewDelegate> delegate_;
};

class QVTableView;

class QVTableViewDelegate {
public:
    virtual ~QVTableViewDelegate() = default;
    virtual void menuWhenRClickedInRow(QVTableView* table, std::int64_t row) = 0;
};

class QVTableView : public QTableView {
public:
    explicit QVTableView(QWidget* parent = nullptr);
    void setQvTableViewDelegate(std::weak_ptr<QVTableViewDelegate> d) { delegate_ = std::move(d); }

protected:
    void mousePressEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    std::weak_ptr<QVTableViewDelegate> delegate_;
};

class QVWidgetTextField : public QLineEdit {
public:
    explicit QVWidgetTextField(QWidget* parent = nullptr);
};

}  // namespace app::uiwidget
