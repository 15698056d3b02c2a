// The system's level and mute of the default output device (the speaker)
// and of the default input device (the microphone), over the system sound
// layer (platform/sound). Levels are 0.0 to 1.0; a requested level below
// the mute threshold mutes instead. Every call looks the default device up
// afresh. Failures are only logged (setLogSink), never returned, except as
// 0.0 for a level and -1 for a mute state that cannot be read.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mainframe {

uint32_t obtainDefaultOutputDevice();
uint32_t obtainDefaultInputDevice();

class Sonivar {
public:
    static constexpr double kMuteThreshold = 0.005;

    static uint32_t defaultOutputDevice() { return obtainDefaultOutputDevice(); }
    static uint32_t defaultInputDevice() { return obtainDefaultInputDevice(); }
    static float systemVolume();
    static float systemMicphone();
    static void setSystemVolume(float level);
    static void setSystemMicphone(float level);
    static void increaseSystemVolumeBy(float step) { setSystemVolume(systemVolume() + step); }
    static void decreaseSystemVolumeBy(float step) { setSystemVolume(systemVolume() - step); }
    static void increaseSystemMicphoneBy(float step) { setSystemMicphone(systemMicphone() + step); }
    static void decreaseSystemMicphoneBy(float step) { setSystemMicphone(systemMicphone() - step); }
    // 1 muted, 0 not, -1 unknown.
    static int isDefautVolumeMute();
    static int isDefautMicphoneMute();
    static void applyMuteForVolume(bool mute);
    static void applyMuteForMicphone(bool mute);
    // Whether the system has the default device, asked without a log line:
    // a computer without a sound server is told once in the window, not at
    // every call.
    static bool hasDefaultOutputDevice();
    static bool hasDefaultInputDevice();

    // Where the log lines go (the system log when none is set).
    static void setLogSink(std::function<void(const std::string&)> sink);
};

}  // namespace mainframe
