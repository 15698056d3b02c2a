// A Context that draws nothing and logs every call as one line of text
// ("moveTo 10 20", "strokeColor 1 0 0 1", "image 64x48 in 0 0 32 24"), for
// tests that check what and in which order a model draws. It follows the
// transform and the clip, so clipBoundingBox() answers as a real target of
// the given size would.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Context.h"

namespace platform::graphics {

class RecordingContext : public Context {
public:
    RecordingContext(double width, double height);

    std::vector<std::string> const& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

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
    // x' = a·x + c·y + tx, y' = b·x + d·y + ty
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    };
    struct State {
        Affine ctm;
        Rect clip;  // device space
    };

    void log(std::string line);
    static Affine multiply(Affine const& first, Affine const& then);

    double m_width, m_height;
    State m_state;
    std::vector<State> m_saved;
    std::vector<std::string> m_calls;
};

}  // namespace platform::graphics
