// The measures sox's "stat" effect prints for a sound file: an independent
// check of the levels and frequencies our own tests compute.
#pragma once

#include <cstdio>
#include <string>

namespace audiotest {

struct SoxStat {
    bool ok = false;
    double rmsAmplitude = 0.0;  // of full scale (1.0)
    double maxAmplitude = 0.0;
    double roughFrequency = 0.0;  // Hz
    double lengthSeconds = 0.0;
};

inline SoxStat RunSoxStat(const std::string& wavPath) {
    SoxStat out;
    const std::string command = "sox '" + wavPath + "' -n stat 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char line[256];
    int found = 0;
    auto value = [&](const char* key, double& into) {
        const std::string text = line;
        if (text.rfind(key, 0) != 0) return;
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return;
        into = std::stod(text.substr(colon + 1));
        ++found;
    };
    while (std::fgets(line, sizeof line, pipe)) {
        value("RMS     amplitude", out.rmsAmplitude);
        value("Maximum amplitude", out.maxAmplitude);
        value("Rough   frequency", out.roughFrequency);
        value("Length (seconds)", out.lengthSeconds);
    }
    out.ok = pclose(pipe) == 0 && found == 4;
    return out;
}

}  // namespace audiotest
