// Tests that check our bytes with Python run Debian's interpreter (the
// python3 package that scripts/install-deps installs), never the first
// python3 on PATH, whose modules may differ. A missing interpreter or module
// of the project's package lists is a failure, not a reason to skip.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

inline constexpr char kDebianPython[] = "/usr/bin/python3";

// "" when Debian's interpreter runs and imports each module; otherwise what
// is missing, worded for the failure.
inline std::string MissingPython(std::vector<std::string> const& modules = {}) {
    std::string code = "import sys";
    for (auto const& m : modules) code += "; import " + m;
    const std::string command = std::string(kDebianPython) + " -c '" + code + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return "";
    std::string what = std::string("Debian's ") + kDebianPython;
    if (!modules.empty()) {
        what += " with";
        for (auto const& m : modules) what += " " + m;
    }
    return what + " is not there: scripts/install-deps installs it";
}

}  // namespace qvtest
