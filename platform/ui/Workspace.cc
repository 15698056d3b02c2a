/*
 * Hands URLs and files to the desktop, or to an installed handler in its place. openURL() lets
 * through only schemes in a replaceable set, openFile() only existing absolute paths, and both end
 * in deliver(), whose result they return.
 */
#include "platform/ui/Workspace.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/runloop/MainThread.h"

namespace platform::ui {

namespace {

std::set<std::string>& schemes() {
    static auto* s = new std::set<std::string>{"http", "https", "mailto"};
    return *s;
}

OpenHandler& handler() {
    static auto* h = new OpenHandler;
    return *h;
}

bool hasControlCharacters(const std::string& s) {
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool deliver(const std::string& url, const QUrl& qurl) {
    if (handler()) return handler()(url);
    return QDesktopServices::openUrl(qurl);
}

}  // namespace

const std::set<std::string>& allowedUrlSchemes() {
    return schemes();
}

// urlScheme() gives lower case, so an entry with capitals would never match.
void setAllowedUrlSchemes(std::set<std::string> s) {
    schemes() = std::move(s);
}

std::string urlScheme(const std::string& url) {
    std::string scheme;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = url[i];
        if (c == ':') return i > 0 ? scheme : "";
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
        scheme += char(std::tolower(c));
    }
    return "";
}

bool openURL(const std::string& url) {
    QV_ASSERT_MAIN_THREAD();
    const std::string scheme = urlScheme(url);
    if (scheme.empty() || !schemes().count(scheme) || hasControlCharacters(url)) {
        std::fprintf(stderr, "ui: refused to open a URL with scheme \"%s\"\n", scheme.c_str());
        return false;
    }
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    if (!qurl.isValid()) {
        std::fprintf(stderr, "ui: refused to open a malformed URL\n");
        return false;
    }
    return deliver(url, qurl);
}

bool openFile(const std::string& path) {
    QV_ASSERT_MAIN_THREAD();
    std::error_code ec;
    // The error_code form of exists() reports failure without throwing, and a failed check counts
    // as a missing file.
    if (path.empty() || path[0] != '/' || !std::filesystem::exists(path, ec) || hasControlCharacters(path)) {
        std::fprintf(stderr, "ui: no such file to open\n");
        return false;
    }
    const QUrl qurl = QUrl::fromLocalFile(QString::fromStdString(path));
    // Goes straight to deliver(), so the scheme set needs no "file" entry; a handler receives the
    // percent-encoded URL.
    return deliver(qurl.toString(QUrl::FullyEncoded).toStdString(), qurl);
}

void setOpenHandler(OpenHandler h) {
    handler() = std::move(h);
}

}  // namespace platform::ui
