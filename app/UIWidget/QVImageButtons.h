// The image buttons of the widget kit.
//
// - QV4StateButton: a push button drawn from four images (normal, hot, press,
//   disable) with a centred title in two colours, shortened with "..." to fit.
// - QVImageStateButton: shows one image of a numbered list chosen by its
//   state (index 0 is the disabled image).
// - QVImageButton: an image that acts as a four-state button and fires on
//   press.
// - QVTextButton: a text-only button whose title changes colour while pressed.
//
// Images are handed in by the owners (null pixmaps stand for "none"); the
// buttons draw them stretched over their bounds. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ActionSource.h"

namespace app::uiwidget {

class QV4StateButton : public QAbstractButton {
public:
    // Buttons made in code use the system font at 14 points, those of
    // interface files at 12.
    enum class Origin { Code, InterfaceFile };
    explicit QV4StateButton(QWidget* parent = nullptr, Origin origin = Origin::Code);

    // Null pixmaps clear that image.
    void setImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press, const QPixmap& disable);
    // An invalid colour leaves that colour unchanged.
    void setTitleColor(const QColor& normal, const QColor& press);
    // Stores the full title, shows it shortened to fit (see shortenedTitle)
    // and sets it as the tool tip.
    void setTitle(const std::string& title);
    const std::string& realTitle() const { return realTitle_; }
    std::string shownTitle() const { return text().toStdString(); }

    void setSpecialCursor(const QCursor& cursor) { specialCursor_ = cursor; }
    const std::optional<QCursor>& specialCursor() const { return specialCursor_; }

    // The pointer flag of the cell (hot look).
    bool mouseEnter() const { return bMouseEnter_; }
    void setMouseEnter(bool inside);

    enum class Look { Normal, Hot, Press, Disable };
    // The image in force: disabled > pressed > pointer over > normal.
    Look currentLook() const;
    const QPixmap& imageFor(Look look) const;

    // How titles are measured (the width of a text in the system font of the
    // given size, in points); tests install one that needs no fonts.
    using WidthMeasurer = std::function<double(const std::string& text, double points)>;
    static void setWidthMeasurer(WidthMeasurer measurer);
    static double measure(const std::string& text, double points);

    // What a button `boundsWidth` wide shows for `title`: the whole title when
    // it measures no more than the limit (bounds width - 30, truncated), else
    // the longest head of it followed by "..." that stays within the limit
    // ("..." alone when nothing does).
    static std::string shortenedTitle(const std::string& title, double boundsWidth);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool bMouseEnter_ = false;
    QPixmap img_Normal_, img_Hot_, img_Press_, img_Disable_;
    QColor color_Normal_{Qt::white};
    QColor color_Press_{128, 128, 128};
    std::string realTitle_;
    std::optional<QCursor> specialCursor_;
};

class QVImageStateButton : public QAbstractButton {
public:
    explicit QVImageStateButton(QWidget* parent = nullptr);

    // The number of images afterwards, or -1 for a null image.
    std::int64_t addStateImage(const QPixmap& image);
    // 0, or -1 for a null image.
    std::int64_t setDisableImage(const QPixmap& image);
    // n, or what addStateImage() answers when the list is too short.
    std::int64_t setStateImage(std::int64_t n, const QPixmap& image);
    void setStateButtonType(std::int32_t count) { stateButtonType_ = count; }
    std::int32_t stateButtonType() const { return stateButtonType_; }
    // The previous state; n when nothing changed; -1 with no images.
    std::int64_t setButtonState(std::int64_t n);
    std::int64_t buttonState() const { return int_State_; }
    // YES: state 1; NO: the disabled state. Hides QWidget::setEnabled so that
    // the state follows; call it through this class.
    void setEnabled(bool enabled);

    const std::vector<QPixmap>& imgs() const { return imgs_; }
    // What the cell draws now: its image when enabled, its disabled image
    // when not.
    const QPixmap& shownImage() const;
    bool isCellEnabled() const { return cellEnabled_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::int32_t stateButtonType_ = 1;
    std::int64_t int_State_ = 1;
    std::vector<QPixmap> imgs_;
    QPixmap img_;          // the cell's image of the current state
    QPixmap img_Disable_;  // the cell's disabled image
    bool cellEnabled_ = true;
};

class QVImageButton : public QWidget, public platform::ui::ActionSource {
public:
    enum State : std::int32_t { Normal = 0, Hot = 1, Press = 2, Disable = 3 };
    explicit QVImageButton(QWidget* parent = nullptr);

    // Each non-null image replaces that image; then the normal one is shown.
    void setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& press, const QPixmap& disable);
    // Changes the shown image; entering Press sends the action at once.
    void setState(std::int32_t state);
    std::int32_t state() const { return state_; }
    // NO: state 3 (disable), YES: state 0.
    void setBEnable(bool enable);
    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    // Returns the previous colour.
    QColor setTextColor(const QColor& color);
    void setTextSize(std::int64_t size);
    const QPixmap& shownImage() const { return shown_; }
    // Sends the action (as a press does).
    void sendClickedAction() { sendAction(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::int32_t state_ = Normal;
    std::string text_;
    std::int64_t textSize_ = 13;
    QColor textColor_{Qt::white};
    QPixmap img_Normal_, img_Hot_, img_Press_, img_Disable_, shown_;
};

class QVTextButton : public QAbstractButton {
public:
    explicit QVTextButton(QWidget* parent = nullptr);
    void setTitleColor(const QColor& normal, const QColor& press);
    QColor currentTitleColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_Normal_{Qt::white};
    QColor color_Press_{128, 128, 128};
};

}  // namespace app::uiwidget
