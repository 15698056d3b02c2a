// The Qt side of Image: for the QPainter back-end and for views that already
// hold QImages. Only code at the Qt edge includes this.
#pragma once

#include <QImage>

#include <memory>

#include "platform/graphics/Image.h"

namespace platform::graphics {

struct Image::Impl {
    QImage image;
};

// A null QImage for a null Image.
inline QImage const& toQImage(Image const& image) {
    static QImage const null;
    return image.impl() ? image.impl()->image : null;
}

// Shares the pixels (QImage is copied on write); a null Image for a null QImage.
inline Image fromQImage(QImage image) {
    if (image.isNull()) return Image();
    auto impl = std::make_shared<Image::Impl>();
    impl->image = std::move(image);
    return Image(std::shared_ptr<Image::Impl const>(std::move(impl)));
}

}  // namespace platform::graphics
