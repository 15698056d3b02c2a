// The Qt side of Image: for the QPainter back-end and for views that already
// hold QImages. Only code at the Qt edge includes this.
#pragma once

#include <QImage>

#include "platform/graphics/Image.h"

namespace platform::graphics {

struct Image::Impl {
    QImage image;
};

// A null QImage for a null Image.
QImage const& toQImage(Image const& image);
// Shares the pixels (QImage is copied on write).
Image fromQImage(QImage image);

}  // namespace platform::graphics
