// The application bundle's resources: files by name and type, the language
// folders ("<code>.lproj"), the information property list and images by name.
//
// Paths come from platform/paths (QV_BUNDLE_RESOURCES and QV_BUNDLE_CONTENTS
// override them in tests). Names are single path components: a name holding
// "/" or equal to ".." finds nothing. Main thread for images (QPixmap);
// the path functions on any thread.
#pragma once

#include <string>

#include "platform/ui/PropertyList.h"

class QPixmap;

namespace platform::ui {

// Contents/Resources.
std::string resourcePath();

// Resources/<name>.<type> (or <name> when type is empty) when it exists, else "".
std::string pathForResource(const std::string& name, const std::string& type);

// Resources/<code>.lproj when that folder exists, else "".
std::string languageFolder(const std::string& code);

// Contents/Info.plist, read once; an empty dict when missing or malformed.
const PlistValue& infoDictionary();
// The text of a key of the information property list, "" when absent.
std::string infoString(const std::string& key);

// Resources/<name>.png, loaded once and kept; a null pixmap (and one log line)
// when there is no such image.
QPixmap imageNamed(const std::string& name);
// Whether the bundle has that image, without loading it.
bool hasImageNamed(const std::string& name);

// Forgets cached images and the information property list (tests that switch
// bundles).
void resetBundleCaches();

}  // namespace platform::ui
