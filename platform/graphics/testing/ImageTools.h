// For tests: pictures made by Debian's ImageMagick and libjpeg tools (so that
// the decoders are checked against files nobody here wrote), a scratch
// folder, and pixel comparisons with a tolerance for lossy formats.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace platform::graphics::testing {

// ImageMagick's own program, not whatever else may be first on PATH.
inline std::string convertTool() {
    return "/usr/bin/convert";
}

// Runs a shell command; true when it exits 0.
inline bool run(std::string const& command) {
    return std::system(command.c_str()) == 0;
}

// A fresh folder under TMPDIR (or /tmp), removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        char const* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qv-graphics-XXXXXX";
        if (char* p = mkdtemp(tmpl.data())) m_path = p;
    }
    ~ScratchFolder() {
        if (!m_path.empty()) run("rm -rf '" + m_path + "'");
    }
    std::string const& path() const { return m_path; }
    std::string file(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct Rgb {
    int r, g, b;
};

inline Rgb rgbOf(uint32_t argb) {
    return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
               static_cast<int>(argb & 0xFF)};
}

inline ::testing::AssertionResult near(uint32_t argb, Rgb want, int tolerance) {
    Rgb got = rgbOf(argb);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel is (" << got.r << ", " << got.g << ", " << got.b << "), wanted (" << want.r << ", "
           << want.g << ", " << want.b << ") within " << tolerance;
}

}  // namespace platform::graphics::testing
