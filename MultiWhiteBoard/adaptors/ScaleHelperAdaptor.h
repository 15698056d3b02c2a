// The factor between view points and drawing units, which the boards put
// into their scale denominators. It stays 1.0 on this platform, also on
// high-density screens: the views scale their painters themselves.
#pragma once

class ScaleHelperAdaptor {
public:
    static double getScale() { return 1.0; }
    static double getScreenHeight() { return 0; }
};
