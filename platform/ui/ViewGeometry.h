// Frames of widgets in bottom-up coordinates, and autoresizing masks that
// make child widgets follow their parent's resizes.
//
// Main thread only (widgets). A frame set here is kept exactly (in doubles)
// beside the widget, so that repeated resizes do not add up rounding; Qt only
// ever sees the rounded top-down geometry.
#pragma once

#include <cstdint>

#include "platform/ui/Geometry.h"

class QWidget;

namespace platform::ui {

// Places `widget` at `frame`, bottom-up in its parent. A top-level widget
// takes only the size: where a window stands is the window system's matter.
void setFrame(QWidget* widget, const Rect& frame);

// The widget's frame, bottom-up in its parent (as set, when Qt's geometry
// has not been changed behind our back since).
Rect frame(const QWidget* widget);

// (0, 0, width, height) of the widget.
Rect bounds(const QWidget* widget);

// Moves the frame's origin, keeping its size / sets only the size, keeping
// the origin.
void setFrameOrigin(QWidget* widget, Point origin);
void setFrameSize(QWidget* widget, Size size);

// From now on `widget` follows its parent's resizes under `mask`
// (kViewNotSizable stops it). The parent's size at this call is the
// reference of the first resize.
void setAutoresizingMask(QWidget* widget, std::uint32_t mask);
std::uint32_t autoresizingMask(const QWidget* widget);

// Applies the masks of `parent`'s children for its current size now. Resize
// events do this by themselves; a parent resized while hidden is laid out when
// it is shown.
void layoutAutoresizingChildren(QWidget* parent);

}  // namespace platform::ui
