/*
 * Decodes, scales, fills, samples and saves pictures with Qt, and offers these functions as one
 * table of pointers that qvImageBackend hands to the loader. New pictures leave through wrap,
 * which turns a null QImage into a null pointer, so a caller has only the pointer to test. Both
 * ways of making a smaller picture take their size from fitSize and so agree on the result.
 * Nothing is kept between calls.
 */
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <limits>

#include "platform/graphics/ImageBackend.h"
#include "platform/graphics/ImageQt.h"

namespace platform::graphics {

namespace {

QString qPath(std::string const& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// The decoders' names for the same format differ ("jpg" and "jpeg").
std::string formatName(QByteArray const& f) {
    std::string s = f.toLower().toStdString();
    if (s == "jpg") return "jpeg";
    return s;
}

// Holds the promise made in ImageBackend.h that pixels of a null picture are never returned.
ImagePixels wrap(QImage img) {
    if (img.isNull()) return nullptr;
    auto impl = std::make_shared<Image::Impl>();
    impl->image = std::move(img);
    return impl;
}

// The scaled size whose longer side is maxSide, keeping proportions, never
// below 1 x 1.
QSize fitSize(QSize s, int maxSide) {
    // A picture that fits comes back unchanged, and callers compare the result with the input to
    // see whether there is anything to scale.
    if (s.width() <= maxSide && s.height() <= maxSide) return s;
    double f = static_cast<double>(maxSide) / std::max(s.width(), s.height());
    // 4000 x 3000 with maxSide 1000 gives f = 0.25 and 1000 x 750. For 5000 x 2 with maxSide 100
    // the height comes to 0.04, truncates to 0 and is raised to 1.
    int w = std::max(1, static_cast<int>(s.width() * f));
    int h = std::max(1, static_cast<int>(s.height() * f));
    return QSize(std::min(w, maxSide), std::min(h, maxSide));
}

ImageInfo probe(std::string const& path) {
    ImageInfo info;
    QImageReader reader(qPath(path));
    QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.width() < 1 || size.height() < 1) return info;
    info.valid = true;
    info.format = formatName(reader.format());
    info.width = size.width();
    info.height = size.height();
    return info;
}

ImagePixels fromFile(std::string const& path) {
    QImageReader reader(qPath(path));
    // Pixels stay in their stored orientation, so width and height match what probe reports for
    // the same file.
    reader.setAutoTransform(false);
    return wrap(reader.read());
}

ImagePixels fromData(void const* data, size_t size) {
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    // The bytes are borrowed, not copied, so the caller's buffer has to stay valid until this
    // function returns.
    QByteArray bytes = QByteArray::fromRawData(static_cast<char const*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage img = reader.read();
    // fromRawData does not own the bytes: detach before they go.
    img.detach();
    return wrap(std::move(img));
}

ImagePixels thumbnailFromFile(std::string const& path, int maxSide) {
    if (maxSide < 1) return nullptr;
    QImageReader reader(qPath(path));
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return nullptr;
    QSize target = fitSize(size, maxSide);
    // Must be set before read(), which can then decode straight to the small size instead of
    // making the full picture first.
    if (target != size) reader.setScaledSize(target);
    return wrap(reader.read());
}

ImagePixels filled(int width, int height, Color c) {
    if (width < 1 || height < 1) return nullptr;
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    // A size that Qt cannot allocate gives a null QImage, which is caught before the fill.
    if (img.isNull()) return nullptr;
    img.fill(QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                              static_cast<float>(c.a)));
    return wrap(std::move(img));
}

int width(Image::Impl const& image) {
    return image.image.width();
}

int height(Image::Impl const& image) {
    return image.image.height();
}

// Expects maxSide of at least 1; Image::thumbnail turns smaller values away before it calls.
ImagePixels scaledToFit(Image::Impl const& image, int maxSide) {
    QSize target = fitSize(image.image.size(), maxSide);
    if (target == image.image.size()) return nullptr;
    // The target already keeps the proportions, with sides raised to 1 where needed, so Qt must
    // not work them out again.
    return wrap(image.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

uint32_t pixel(Image::Impl const& image, int x, int y) {
    if (!image.image.valid(x, y)) return 0;
    // pixelColor undoes premultiplied alpha.
    return image.image.pixelColor(x, y).rgba();
}

bool savePng(Image::Impl const& image, std::string const& path) {
    return image.image.save(qPath(path), "PNG");
}

// The entries are matched by position with the members of ImageBackend. Swapping two of the same
// type, such as width and height, would still compile.
ImageBackend const kBackend{probe,       fromFile, fromData, thumbnailFromFile, filled, width, height,
                            scaledToFit, pixel,    savePng};

}  // namespace

}  // namespace platform::graphics

// Looked up by its plain name with dlsym, hence C linkage and default visibility. The loader casts
// the symbol without a type check, so a changed signature has to change there too.
extern "C" __attribute__((visibility("default"))) platform::graphics::ImageBackend const* qvImageBackend() {
    return &platform::graphics::kBackend;
}
