// The fonts of the user interface. The controls were laid out for Helvetica
// and a Helvetica-like system font; Nimbus Sans (fonts-urw-base35) has the
// same metrics, so text widths, shortened titles and labels that size
// themselves come out as designed. Sizes are in points, which here are
// pixels (the layout's unit), independent of the screen's dots per inch.
// Main thread only.
#pragma once

class QFont;

namespace platform::ui {

// "Helvetica" at `points`.
QFont helveticaFont(double points);
// The system font (regular / bold) at `points`.
QFont systemFont(double points);
QFont boldSystemFont(double points);
// Makes the system font at 13 points the application's default font.
void installApplicationFonts();

}  // namespace platform::ui
