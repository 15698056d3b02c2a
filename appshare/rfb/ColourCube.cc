/*
 * Keeps the cube's pixels in one flat vector, which set and lookup reach through the same checked
 * index.
 */
#include "appshare/rfb/ColourCube.h"

#include "appshare/rdr/Exception.h"

namespace rfb {

namespace {

int checkedLevels(int n) {
    if (n < 1 || n > ColourCube::kMaxLevels) throw rdr::Exception("ColourCube: level count out of range");
    return n;
}

}  // namespace

ColourCube::ColourCube(int nRed, int nGreen, int nBlue)
    : m_nRed(checkedLevels(nRed)), m_nGreen(checkedLevels(nGreen)), m_nBlue(checkedLevels(nBlue)) {
    // The level checks ran in the initialisers, so size() is at most 256 * 256 * 256 = 16777216
    // and fits an int.
    m_pixels.assign(static_cast<size_t>(size()), 0);
}

int ColourCube::index(int r, int g, int b) const {
    if (r < 0 || r >= m_nRed || g < 0 || g >= m_nGreen || b < 0 || b >= m_nBlue)
        throw rdr::Exception("ColourCube: level outside the cube");
    // In a 6 x 6 x 6 cube, levels (1, 2, 3) give 36 + 12 + 3 = 51.
    return r * redMult() + g * greenMult() + b;
}

void ColourCube::set(int r, int g, int b, rdr::U32 pixel) {
    m_pixels[static_cast<size_t>(index(r, g, b))] = pixel;
}

rdr::U32 ColourCube::lookup(int r, int g, int b) const {
    return m_pixels[static_cast<size_t>(index(r, g, b))];
}

}  // namespace rfb
