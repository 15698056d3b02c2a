#include "platform/graphics/Image.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/graphics/ImageBackend.h"
#include "platform/paths/Paths.h"

namespace platform::graphics {

namespace {

constexpr char kModule[] = "libqv-image-qt.so";

// The bundle's copy first (an installed client), then the one this build made
// (tests, which run outside the bundle).
ImageBackend const* Load() {
    std::string tried;
    for (std::string path : {paths::join(paths::join(paths::bundleContentsFolder(), "PlugIns"), kModule),
                             std::string(QV_IMAGE_MODULE_BUILT)}) {
        // Never closed: pictures of the whole run keep its code.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            char const* why = dlerror();
            tried += std::string(tried.empty() ? "" : "; ") + (why ? why : path);
            continue;
        }
        auto entry = reinterpret_cast<ImageBackend const* (*)()>(dlsym(module, "qvImageBackend"));
        if (entry) return entry();
        tried += std::string(tried.empty() ? "" : "; ") + path + " has no qvImageBackend";
    }
    std::fprintf(stderr, "graphics: no picture decoder (%s); pictures stay empty\n", tried.c_str());
    return nullptr;
}

// Any thread; later callers wait for the first load.
ImageBackend const* Backend() {
    static ImageBackend const* backend = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { backend = Load(); });
    return backend;
}

Image wrap(ImagePixels pixels) {
    return pixels ? Image(std::move(pixels)) : Image();
}

}  // namespace

ImageInfo probeImage(std::string const& path) {
    ImageBackend const* b = Backend();
    return b ? b->probe(path) : ImageInfo{};
}

Image::Image() = default;
Image::~Image() = default;
Image::Image(Image const&) = default;
Image& Image::operator=(Image const&) = default;
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::Image(std::shared_ptr<Impl const> impl) : m_impl(std::move(impl)) {}

Image Image::fromFile(std::string const& path) {
    ImageBackend const* b = Backend();
    return b ? wrap(b->fromFile(path)) : Image();
}

Image Image::fromData(void const* data, size_t size) {
    ImageBackend const* b = Backend();
    return b ? wrap(b->fromData(data, size)) : Image();
}

Image Image::thumbnailFromFile(std::string const& path, int maxSide) {
    ImageBackend const* b = Backend();
    return b ? wrap(b->thumbnailFromFile(path, maxSide)) : Image();
}

Image Image::filled(int width, int height, Color c) {
    ImageBackend const* b = Backend();
    return b ? wrap(b->filled(width, height, c)) : Image();
}

bool Image::isNull() const {
    return !m_impl;
}

// Pixels exist only where the module made them or a Qt view handed its own
// QImage over; in the second case the module is loaded at the first question.
int Image::width() const {
    ImageBackend const* b = isNull() ? nullptr : Backend();
    return b ? b->width(*m_impl) : 0;
}

int Image::height() const {
    ImageBackend const* b = isNull() ? nullptr : Backend();
    return b ? b->height(*m_impl) : 0;
}

Image Image::thumbnail(int maxSide) const {
    ImageBackend const* b = isNull() || maxSide < 1 ? nullptr : Backend();
    if (!b) return Image();
    ImagePixels scaled = b->scaledToFit(*m_impl, maxSide);
    return scaled ? Image(std::move(scaled)) : *this;
}

uint32_t Image::pixel(int x, int y) const {
    ImageBackend const* b = isNull() ? nullptr : Backend();
    return b ? b->pixel(*m_impl, x, y) : 0;
}

bool Image::savePng(std::string const& path) const {
    ImageBackend const* b = isNull() ? nullptr : Backend();
    return b && b->savePng(*m_impl, path);
}

}  // namespace platform::graphics
