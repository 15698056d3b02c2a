// Test support: the RFB fixtures that tests/fixtures/make_rfb_fixtures.py
// writes (server streams built from the wire tables, with the frames they
// must produce), run into a temporary file and parsed. For tests only.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appshare/rfb/PixelFormat.h"
#include "framecore/zarivuve/testing/DebianPython.h"

namespace vnctest {

// One parsed case; a field whose line is absent from the generator's output keeps its default.
struct RfbFixture {
    std::string name;
    rfb::PixelFormat pf;
    int width = 0, height = 0;
    int tolerance = 0;
    int updates = 0;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> frame;
};

// Turns each two digits into a byte, so "0aff" gives 10 and 255. A last odd digit is ignored, and
// a pair such as "zz" makes std::stoi throw.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    return out;
}

// Runs the generator; an empty list with *why set when it cannot run.
inline std::vector<RfbFixture> LoadRfbFixtures(std::string* why) {
    std::vector<RfbFixture> out;
    const char* source = getenv("QV_SOURCE_DIR");
    // The requirements are tested before the temporary file is created, so these early returns
    // have nothing to delete.
    if (!source) {
        *why = "QV_SOURCE_DIR is not set";
        return out;
    }
    if (std::string missing = qvtest::MissingPython({"zlib"}); !missing.empty()) {
        *why = missing;
        return out;
    }
    if (system("command -v cjpeg >/dev/null 2>&1") != 0) {
        *why = "cjpeg is not installed";
        return out;
    }
    char path[] = "/tmp/rfb-fixtures-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        *why = "no temporary file";
        return out;
    }
    // Only the unique name is needed, as the generator receives the path and not the descriptor.
    close(fd);
    std::string cmd = std::string(qvtest::kDebianPython) + " " + source +
                      "/appshare/WVncMP/tests/fixtures/make_rfb_fixtures.py " + path;
    if (system(cmd.c_str()) != 0) {
        *why = "the fixture generator failed";
        unlink(path);
        return out;
    }
    std::ifstream in(path);
    std::string line;
    RfbFixture f;
    // Each line is a key followed by its values; lines with an unknown key are skipped.
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "case") {
            // Starts from a blank record so that nothing carries over from the case before.
            f = RfbFixture{};
            ls >> f.name;
        } else if (key == "format") {
            // The two flags are read as numbers, and any nonzero value counts as true.
            int big, tc;
            ls >> f.pf.bpp >> f.pf.depth >> big >> tc >> f.pf.redMax >> f.pf.greenMax >> f.pf.blueMax >>
                f.pf.redShift >> f.pf.greenShift >> f.pf.blueShift;
            f.pf.bigEndian = big != 0;
            f.pf.trueColour = tc != 0;
        } else if (key == "desktop") {
            ls >> f.width >> f.height;
        } else if (key == "tolerance") {
            ls >> f.tolerance;
        } else if (key == "updates") {
            ls >> f.updates;
        } else if (key == "stream" || key == "frame") {
            std::string hex;
            // With no digits after the key, hex stays empty and so does the byte list.
            ls >> hex;
            (key == "stream" ? f.stream : f.frame) = FromHex(hex);
        } else if (key == "end") {
            // A case counts only once its "end" line is reached, so one cut off part-way is left
            // out.
            out.push_back(f);
        }
    }
    unlink(path);
    if (out.empty()) *why = "the generator wrote no case";
    return out;
}

}  // namespace vnctest
