#include "platform/videoview/qt/WidgetSurface.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>

namespace platform::videoview {

namespace {

class WidgetPainter final : public Painter {
public:
    WidgetPainter(QWidget* parent, std::shared_ptr<SurfaceSize> size)
        : m_widget(new VideoWidget(parent, size)) {}
    ~WidgetPainter() override {
        // The tile may have gone first, taking its children with it.
        if (m_widget) delete m_widget.data();
    }
    void Paint(const PicturePtr& picture) override {
        if (m_widget) m_widget->Show(picture);
    }

private:
    QPointer<VideoWidget> m_widget;
};

}  // namespace

void InstallWidgetSurfaces() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddPainterFactory([](void* parent, std::shared_ptr<SurfaceSize> size) -> std::unique_ptr<Painter> {
        // Handles of other kinds were claimed by their own factories first.
        auto* object = static_cast<QObject*>(parent);
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return nullptr;
        return std::make_unique<WidgetPainter>(widget, std::move(size));
    });
}

VideoWidget::VideoWidget(QWidget* parent, std::shared_ptr<SurfaceSize> size)
    : QWidget(parent), m_size(std::move(size)) {
    setObjectName(QStringLiteral("videoDrawing"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Fills its parent and follows its size, as a view with flexible
    // margins, width and height does.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    m_size->Set(parent->width(), parent->height());
    show();
}

VideoWidget::~VideoWidget() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

void VideoWidget::Show(const PicturePtr& picture) {
    m_picture = picture;
    // Painted on the next paint event, which shows this very picture.
    update();
}

void VideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_picture || m_picture->width <= 0 || m_picture->height <= 0 ||
        m_picture->pixels.size() < static_cast<size_t>(m_picture->width) * m_picture->height * 4) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Wraps the picture's own pixels; the picture is held for the paint.
    const QImage image(m_picture->pixels.data(), m_picture->width, m_picture->height, m_picture->width * 4,
                       QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image);
    ++m_paints;
}

bool VideoWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_size->Set(parentWidget()->width(), parentWidget()->height());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace platform::videoview
