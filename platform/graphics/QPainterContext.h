// The QPainter back-end of Context: draws into a QImage it paints on itself,
// or through a QPainter that a widget's paint event already holds. Only code
// at the Qt edge (views, tests) creates one; the model sees a Context.
//
// Text needs a QGuiApplication (fonts); without one, drawText draws nothing.
#pragma once

#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

#include "platform/graphics/Context.h"

class QImage;

namespace platform::graphics {

class QPainterContext : public Context {
public:
    // Paints on `target` until destroyed. BottomUp puts the origin at the
    // bottom-left corner of the image.
    QPainterContext(QImage& target, Orientation orientation);
    // Paints through `painter` (not owned) on a device `height` units tall;
    // the painter's state is restored when the context goes.
    QPainterContext(QPainter& painter, int height, Orientation orientation);
    ~QPainterContext() override;

    void saveState() override;
    void restoreState() override;
    void translate(double dx, double dy) override;
    void rotate(double radians) override;
    void scale(double sx, double sy) override;
    void setStrokeColor(Color c) override;
    void setFillColor(Color c) override;
    void setLineWidth(double width) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setAlpha(double alpha) override;
    void beginPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius) override;
    void closePath() override;
    void addRect(Rect r) override;
    void addEllipseInRect(Rect r) override;
    void strokePath() override;
    void fillPath() override;
    void fillRect(Rect r) override;
    void clipToRect(Rect r) override;
    Rect clipBoundingBox() const override;
    void drawRadialGradient(Point c0, double r0, Point c1, double r1, Color from, Color to) override;
    void drawImage(Rect r, Image const& image) override;
    void drawText(Rect r, std::string_view utf8, Font const& font, Color c) override;

private:
    struct State {
        QColor stroke = Qt::black;
        QColor fill = Qt::black;
        double lineWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
    };

    void begin(int height);
    // Fills a device-space outline, cut to the device first when it reaches
    // so far that the rasteriser's fixed-point range could overflow.
    void fillDeviceOutline(QPainterPath const& devicePath, QBrush const& brush);
    QPointF currentUserPoint() const;
    // Subpaths that are lines going nowhere, in device space.
    void endSubpath();
    void strokeStillSubpaths(QTransform const& toUser);

    std::unique_ptr<QPainter> m_owned;
    QPainter* m_painter;
    Orientation m_orientation;
    QRectF m_device;
    // In device space: points are transformed as they are added.
    QPainterPath m_path;
    std::vector<QPointF> m_stillPoints;
    bool m_subpathHasLine = false;
    bool m_subpathMoved = false;
    State m_state;
    std::vector<State> m_saved;
};

}  // namespace platform::graphics
