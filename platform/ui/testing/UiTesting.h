// Helpers for tests of widgets and windows: a QApplication on Qt's offscreen
// platform with the project's fonts and the Qt run-loop backend, and PNG
// artefacts of what a window looks like.
#pragma once

#include <string>

class QWidget;
class QImage;

namespace platform::ui::testing {

// Creates the application once (QT_QPA_PLATFORM defaults to "offscreen",
// QV_BUNDLE_RESOURCES to the bundle of this build).
void ensureApplication();

// Processes pending Qt events (and run-loop posts) for a moment.
void processEvents(int milliseconds = 0);

// The folder test artefacts go to: $QV_ARTIFACT_DIR, else "artifacts" in the
// build folder; created when missing.
std::string artefactFolder();

// Renders `widget` (laid out and shown offscreen) and writes it as
// <artefactFolder>/<name>.png; returns the path ("" on failure).
std::string saveArtefact(QWidget* widget, const std::string& name);

// The widget rendered into an image of its size.
QImage render(QWidget* widget);

}  // namespace platform::ui::testing
