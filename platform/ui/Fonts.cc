/*
 * Builds every interface font from one family, differing only in size and weight.
 */
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFont>
#include <cmath>

namespace platform::ui {

namespace {

QFont nimbus(double points, bool bold) {
    QFont f(QStringLiteral("Nimbus Sans"));
    f.setStyleHint(QFont::SansSerif);
    // Rounds to whole pixels, 12.5 becoming 13, and stays at 1 or more because Qt refuses a pixel
    // size of 0.
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setBold(bold);
    return f;
}

}  // namespace

QFont helveticaFont(double points) {
    return nimbus(points, false);
}
QFont systemFont(double points) {
    return nimbus(points, false);
}
QFont boldSystemFont(double points) {
    return nimbus(points, true);
}

void installApplicationFonts() {
    QApplication::setFont(systemFont(13));
}

}  // namespace platform::ui
