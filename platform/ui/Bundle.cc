/*
 * Finds resource files by name and keeps what it has read of images and the information property
 * list. Every lookup of a resource goes through pathForResource(), which checks the names before
 * it builds a path and answers "" for a file that is not there. The two caches are filled on first
 * use, failures included, and stay until resetBundleCaches() empties them.
 */
#include "platform/ui/Bundle.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/paths/Paths.h"
#include "platform/runloop/MainThread.h"

namespace platform::ui {

namespace {

// A NUL is refused too, since file calls taking C strings would end the path there.
bool safeName(const std::string& n) {
    return !n.empty() && n.find('/') == std::string::npos && n != "." && n != ".." &&
           n.find('\0') == std::string::npos;
}

std::map<std::string, QPixmap>& imageCache() {
    static auto* cache = new std::map<std::string, QPixmap>;
    return *cache;
}

// A null pointer means the list has not been read yet.
std::unique_ptr<PlistValue>& infoCache() {
    static auto* info = new std::unique_ptr<PlistValue>;
    return *info;
}

}  // namespace

std::string resourcePath() {
    return paths::resourceFolder();
}

std::string pathForResource(const std::string& name, const std::string& type) {
    if (!safeName(name) || (!type.empty() && !safeName(type))) return "";
    const std::string file = type.empty() ? name : name + "." + type;
    const std::string path = paths::join(resourcePath(), file);
    std::error_code ec;
    // The overload with an error code makes a failed check count as "not there" instead of
    // throwing.
    return std::filesystem::exists(path, ec) ? path : "";
}

std::string languageFolder(const std::string& code) {
    const std::string path = pathForResource(code, "lproj");
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec) ? path : "";
}

// The reference holds until resetBundleCaches(), which destroys the value behind it.
const PlistValue& infoDictionary() {
    auto& cached = infoCache();
    if (!cached) {
        std::string error;
        auto v = readPropertyList(paths::join(paths::bundleContentsFolder(), "Info.plist"), &error);
        if (!v || v->kind != PlistValue::Kind::Dict) {
            std::fprintf(stderr, "ui: no usable Info.plist (%s)\n", error.c_str());
            // An empty dict stands in and is cached, so a bad file is reported once and lookups
            // simply find nothing.
            v = PlistValue{};
            v->kind = PlistValue::Kind::Dict;
        }
        cached = std::make_unique<PlistValue>(std::move(*v));
    }
    return *cached;
}

std::string infoString(const std::string& key) {
    return infoDictionary().stringFor(key);
}

QPixmap imageNamed(const std::string& name) {
    QV_ASSERT_MAIN_THREAD();
    auto& cache = imageCache();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    QPixmap pixmap;
    // On a screen scaled by more than 1 the image drawn at twice its size
    // stays sharp; it keeps the size of the plain one for layout.
    const double scale = qApp ? qApp->devicePixelRatio() : 1.0;
    const std::string sharp = scale > 1.0 ? pathForResource(name + "@2x", "png") : std::string();
    if (!sharp.empty() && pixmap.load(QString::fromStdString(sharp))) {
        // A 64 by 64 pixel "@2x" file is thereby laid out as 32 by 32. If it is missing or does
        // not load, the plain file is tried.
        pixmap.setDevicePixelRatio(2.0);
    } else {
        const std::string path = pathForResource(name, "png");
        if (path.empty() || !pixmap.load(QString::fromStdString(path)))
            std::fprintf(stderr, "ui: no image named \"%s\"\n", name.c_str());
    }
    // A null pixmap is stored as well, so a missing image is looked for and logged once. The
    // choice between sharp and plain is also fixed by this first load.
    cache.emplace(name, pixmap);
    return pixmap;
}

bool hasImageNamed(const std::string& name) {
    return !pathForResource(name, "png").empty();
}

void resetBundleCaches() {
    imageCache().clear();
    infoCache().reset();
}

}  // namespace platform::ui
