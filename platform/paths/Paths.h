// Where the client keeps and finds its files on Linux.
#pragma once

#include <string>

namespace platform::paths {

// $HOME/Documents, created when missing. Empty when HOME is unset and the
// password database has no home folder either.
std::string documentsFolder();

// $XDG_CONFIG_HOME/Quorvane (default $HOME/.config/Quorvane), created with
// mode 0700 when missing.
std::string configFolder();

// Quorvane.app/Contents of the running executable (found from /proc/self/exe,
// which lives in Contents/MacOS). QV_BUNDLE_CONTENTS overrides it.
std::string bundleContentsFolder();

// Contents/Resources. QV_BUNDLE_RESOURCES overrides it (tests).
std::string resourceFolder();

// Contents/Resources/<language>.lproj
std::string languageResourceFolder(const std::string& language);

// Joins two path pieces with exactly one '/'.
std::string join(const std::string& a, const std::string& b);

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path, unsigned mode = 0755);

}  // namespace platform::paths
