#include "platform/graphics/Image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <limits>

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

Image wrap(QImage img) {
    if (img.isNull()) return Image();
    return fromQImage(std::move(img));
}

// The scaled size whose longer side is maxSide, keeping proportions, never
// below 1 x 1.
QSize fitSize(QSize s, int maxSide) {
    if (s.width() <= maxSide && s.height() <= maxSide) return s;
    double f = static_cast<double>(maxSide) / std::max(s.width(), s.height());
    int w = std::max(1, static_cast<int>(s.width() * f));
    int h = std::max(1, static_cast<int>(s.height() * f));
    return QSize(std::min(w, maxSide), std::min(h, maxSide));
}

}  // namespace

ImageInfo probeImage(std::string const& path) {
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

Image::Image() = default;
Image::~Image() = default;
Image::Image(Image const&) = default;
Image& Image::operator=(Image const&) = default;
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::Image(std::shared_ptr<Impl const> impl) : m_impl(std::move(impl)) {}

Image Image::fromFile(std::string const& path) {
    QImageReader reader(qPath(path));
    reader.setAutoTransform(false);
    return wrap(reader.read());
}

Image Image::fromData(void const* data, size_t size) {
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())) return Image();
    QByteArray bytes = QByteArray::fromRawData(static_cast<char const*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage img = reader.read();
    // fromRawData does not own the bytes: detach before they go.
    img.detach();
    return wrap(std::move(img));
}

Image Image::thumbnailFromFile(std::string const& path, int maxSide) {
    if (maxSide < 1) return Image();
    QImageReader reader(qPath(path));
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return Image();
    QSize target = fitSize(size, maxSide);
    if (target != size) reader.setScaledSize(target);
    return wrap(reader.read());
}

Image Image::filled(int width, int height, Color c) {
    if (width < 1 || height < 1) return Image();
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return Image();
    img.fill(QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                              static_cast<float>(c.a)));
    return wrap(std::move(img));
}

bool Image::isNull() const {
    return !m_impl || m_impl->image.isNull();
}

int Image::width() const {
    return isNull() ? 0 : m_impl->image.width();
}

int Image::height() const {
    return isNull() ? 0 : m_impl->image.height();
}

Image Image::thumbnail(int maxSide) const {
    if (isNull() || maxSide < 1) return Image();
    QSize target = fitSize(m_impl->image.size(), maxSide);
    if (target == m_impl->image.size()) return *this;
    return wrap(m_impl->image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

uint32_t Image::pixel(int x, int y) const {
    if (isNull() || !m_impl->image.valid(x, y)) return 0;
    // pixelColor undoes premultiplied alpha.
    return m_impl->image.pixelColor(x, y).rgba();
}

bool Image::savePng(std::string const& path) const {
    if (isNull()) return false;
    return m_impl->image.save(qPath(path), "PNG");
}

QImage const& toQImage(Image const& image) {
    static QImage const null;
    return image.impl() ? image.impl()->image : null;
}

Image fromQImage(QImage image) {
    auto impl = std::make_shared<Image::Impl>();
    impl->image = std::move(image);
    return Image(std::shared_ptr<Image::Impl const>(std::move(impl)));
}

}  // namespace platform::graphics
