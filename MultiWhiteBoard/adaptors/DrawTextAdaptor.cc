/*
 * Turns a text's edge coordinates into the origin-and-size box the drawing context takes, and
 * draws nothing for null or empty text or a font size below 1.
 */
#include "MultiWhiteBoard/adaptors/DrawTextAdaptor.h"

void DrawTextAdaptor::drawText(platform::graphics::Context* context, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, char const* utf8Text, float red, float green, float blue,
                               long fontSize) {
    if (!context || !utf8Text || !*utf8Text || fontSize <= 0) return;
    // Converting before subtracting keeps far-apart edges from overflowing int32_t.
    double width = static_cast<double>(right) - left;
    double height = static_cast<double>(bottom) - top + 7;
    context->drawText(
        platform::graphics::Rect{static_cast<double>(left), static_cast<double>(top), width, height},
        utf8Text, platform::graphics::Font{"Arial", static_cast<double>(fontSize)},
        platform::graphics::Color{red, green, blue, 1});
}
