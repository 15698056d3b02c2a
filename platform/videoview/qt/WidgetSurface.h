// The widget backend of video drawing: a view handle is a QWidget, and the
// drawing is a child widget that fills it and paints each picture stretched
// to its size with QPainter, top row first (software drawing, so that it
// works offscreen and on any display).
//
// Callers: the client's start-up and the tests with widgets install it
// once, on the main thread, after the QApplication exists and the Qt
// backend of platform/runloop is installed.
#pragma once

#include <QWidget>

#include "platform/videoview/VideoView.h"

namespace platform::videoview {

// From now on QWidget handles get widget drawings. Idempotent.
void InstallWidgetSurfaces();

// The drawing widget placed inside a parent; public for tests that look
// for it among a tile's children.
class VideoWidget final : public QWidget {
public:
    VideoWidget(QWidget* parent, std::shared_ptr<SurfaceSize> size);
    ~VideoWidget() override;

    void Show(const PicturePtr& picture);
    PicturePtr Current() const { return m_picture; }
    uint32_t PaintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<SurfaceSize> m_size;
    PicturePtr m_picture;
    uint32_t m_paints = 0;
};

}  // namespace platform::videoview
