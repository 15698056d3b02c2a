// Opening URLs and files with the desktop's handlers (the browser, the file
// manager), through QDesktopServices.
//
// Only URLs whose scheme is on the allow-list are opened; anything else is
// refused with a log line. Tests install an open handler and see every request
// that passed the check instead of starting programs. Main thread only.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace platform::ui {

// The schemes openURL() passes on: "http", "https" and "mailto" by default.
const std::set<std::string>& allowedUrlSchemes();
void setAllowedUrlSchemes(std::set<std::string> schemes);

// The scheme of `url` in lower case (RFC 3986: letter, then letters, digits,
// "+", "-", "."), "" when it has none.
std::string urlScheme(const std::string& url);

// Opens `url` when its scheme is allowed and it holds no control characters.
// False when refused or when the desktop could not open it.
bool openURL(const std::string& url);

// Opens a local file or folder (absolute path) with its default program.
// False when it does not exist or could not be opened.
bool openFile(const std::string& path);

// Test seam: receives the URL (files as "file://...") in place of the
// desktop; its answer is the result. nullptr puts the desktop back.
using OpenHandler = std::function<bool(const std::string& url)>;
void setOpenHandler(OpenHandler handler);

}  // namespace platform::ui
