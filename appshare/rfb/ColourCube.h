// A colour cube: an output palette laid out as nRed x nGreen x nBlue levels,
// the pixel for levels (r, g, b) at entry (r * nGreen + g) * nBlue + b. The
// cube translation tables map every input colour to the pixel of its nearest
// levels. A value type; any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "appshare/rdr/types.h"

namespace rfb {

class ColourCube {
public:
    // Levels per component; more than this makes no sense for any pixel
    // width a cube serves.
    static constexpr int kMaxLevels = 256;

    // Every level count 1 to kMaxLevels (rdr::Exception otherwise); all
    // pixels 0 until set.
    ColourCube(int nRed, int nGreen, int nBlue);

    int nRed() const { return m_nRed; }
    int nGreen() const { return m_nGreen; }
    int nBlue() const { return m_nBlue; }
    int size() const { return m_nRed * m_nGreen * m_nBlue; }
    // What a level of each component adds to the entry index.
    int redMult() const { return m_nGreen * m_nBlue; }
    int greenMult() const { return m_nBlue; }
    int blueMult() const { return 1; }

    // Levels outside the cube throw rdr::Exception.
    void set(int r, int g, int b, rdr::U32 pixel);
    rdr::U32 lookup(int r, int g, int b) const;
    // Entry i (0 to size() - 1) in index order.
    rdr::U32 entry(int i) const { return m_pixels[static_cast<size_t>(i)]; }

private:
    int index(int r, int g, int b) const;

    int m_nRed, m_nGreen, m_nBlue;
    std::vector<rdr::U32> m_pixels;
};

}  // namespace rfb
