/*
 * Reads and writes the level and mute of the system's default speaker and microphone through the
 * SystemSoundBackend. Both sides run through the same helpers; a constant Side table supplies the
 * scope and the log texts that differ. The default device is looked up again on each call and no
 * id is kept, so a change of default takes effect with the next call. Failures do not reach the
 * caller as errors: they turn into a level of 0, a mute state of -1 or a write that is not made,
 * mostly with a log line.
 */
#include "MainFrame/StatusBar/Sonivar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/sound/SystemSound.h"

namespace mainframe {

namespace {

namespace ps = platform::sound;

// Starts as an empty function, which sends log lines to stderr. It is allocated once and not
// freed, so logging still works during program exit.
std::function<void(const std::string&)>& logSink() {
    static auto* s = new std::function<void(const std::string&)>;
    return *s;
}

// The attribute has the compiler check the arguments of calls with a literal format: the format is
// parameter 1 and its values begin at 2.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    // vsnprintf cuts longer texts at 255 characters and still ends them with a zero.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (logSink())
        logSink()(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

// The log texts of one side.
struct Side {
    // Each text is used as a printf format, so its placeholders must fit the call: those with
    // 0x%0x get the device id, clamped gets the requested and the corrected level, and the rest
    // get no values and must not contain a percent sign.
    ps::Scope scope;
    const char* noDefaultProperty;
    const char* defaultUnreadable;
    const char* noLevelProperty;
    const char* levelUnreadable;
    const char* noDevice;
    const char* clamped;
    const char* cannotMute;
    const char* noPropertyToSet;
    const char* notSettable;
    const char* muteWriteFailed;
    const char* levelWriteFailed;
    const char* unmuteWriteFailed;
    const char* muteUnreadable;
    const char* applyMuteFailed;
};

// Filled by position. The texts share one type, so two swapped entries would compile and only show
// up as wrong log lines; a new field needs its entry at the same place in both tables.
const Side kSpeaker = {ps::Scope::Output,
                       "Unable to get default Output audio device",
                       "Unable to get output audio device",
                       "No volume control for Volume device 0x%0x",
                       "Unable to read volume for Volume device 0x%0x",
                       "Volume Device unknown",
                       "Tentative volume (%5.2f) was out of range; reset to %5.2f",
                       "Should mute Volume device 0x%0x but did not success",
                       "The Volume device 0x%0x does not have a volume to set",
                       "The volume of device 0x%0x cannot be set",
                       "The Volume device 0x%0x was not muted",
                       "The Volume device 0x%0x was unable to set volume",
                       "Unable to set volume for device 0x%0x",
                       "Error while getting Volume mute status",
                       "Cannot change mute status of Volume device 0x%0x"};

const Side kMicrophone = {ps::Scope::Input,
                          "Unable to get default audio input device",
                          "Unable to get output audio input device",
                          "No input control for Micphone device 0x%0x",
                          "Unable to read input for Micphone device 0x%0x",
                          "Micphone Device unknown",
                          "Tentative Input (%5.2f) was out of range; reset to %5.2f",
                          "Should mute Micphone device 0x%0x but did not success",
                          "The Micphone device 0x%0x does not have a volume to set",
                          "The Micphone of device 0x%0x cannot be set",
                          "The Micphone device 0x%0x was not muted",
                          "The Micphone device 0x%0x was unable to set volume",
                          "Unable to set Micphone for device 0x%0x",
                          "Error while getting micphone mute status",
                          "Cannot change mute status of Micphone device 0x%0x"};

// The printf checks cannot see through the table; its formats are fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

uint32_t defaultDevice(const Side& side) {
    ps::SystemSoundBackend& b = ps::systemSound();
    const ps::Address a{ps::Property::DefaultDevice, side.scope};
    if (!b.hasProperty(ps::kSystemObject, a)) {
        logLine(side.noDefaultProperty);
        return 0;
    }
    uint32_t id = 0;
    if (!b.getU32(ps::kSystemObject, a, id)) {
        logLine(side.defaultUnreadable);
        return 0;
    }
    return id;
}

// A failure gives 0, which callers cannot tell from a real level of 0. The clamp keeps the result
// within 0..1, so the status bar's conversion stays within 0..100.
float level(const Side& side) {
    const uint32_t device = defaultDevice(side);
    if (device == 0) return 0.0f;
    ps::SystemSoundBackend& b = ps::systemSound();
    const ps::Address a{ps::Property::Level, side.scope};
    if (!b.hasProperty(device, a)) {
        logLine(side.noLevelProperty, device);
        return 0.0f;
    }
    float v = 0;
    if (!b.getFloat(device, a, v)) {
        logLine(side.levelUnreadable, device);
        return 0.0f;
    }
    return std::clamp(v, 0.0f, 1.0f);
}

// Sets the level or, for a very low request, mutes and leaves the level property untouched. A
// request of 0.004 mutes; 0.01, the slider's smallest step, writes the level and clears the mute;
// 1.2 is logged and written as 1.
void setLevel(const Side& side, float requested) {
    const uint32_t device = defaultDevice(side);
    if (device == 0) {
        logLine(side.noDevice);
        return;
    }
    ps::SystemSoundBackend& b = ps::systemSound();
    const float v = std::clamp(requested, 0.0f, 1.0f);
    if (v != requested) logLine(side.clamped, double(requested), double(v));
    const ps::Address muteAddr{ps::Property::Mute, side.scope};
    const ps::Address levelAddr{ps::Property::Level, side.scope};
    // The threshold in the level's own precision: 0.005 as a level is not below it.
    const bool muteCase = v < float(Sonivar::kMuteThreshold);
    // Matters only in the mute case. The checks here add a mute-specific log text, and the general
    // checks below still run: a mute that cannot be set logs cannotMute, then notSettable, and
    // returns there.
    bool canMute = true;
    if (muteCase) {
        if (b.hasProperty(device, muteAddr)) {
            bool settable = false;
            if (!b.isSettable(device, muteAddr, settable) || !settable) {
                logLine(side.cannotMute, device);
                canMute = false;
            }
        } else {
            canMute = false;
        }
    }
    // From here the same two checks serve whichever property this request will write.
    const ps::Address chosen = muteCase ? muteAddr : levelAddr;
    if (!b.hasProperty(device, chosen)) {
        logLine(side.noPropertyToSet, device);
        return;
    }
    bool settable = false;
    if (!b.isSettable(device, chosen, settable) || !settable) {
        logLine(side.notSettable, device);
        return;
    }
    if (muteCase) {
        if (canMute && !b.setU32(device, muteAddr, 1)) logLine(side.muteWriteFailed, device);
        return;
    }
    // The level is written before the mute is cleared, so sound returns at the new level. The two
    // writes are independent: a failed level write is logged and the unmute is still tried.
    if (!b.setFloat(device, levelAddr, v)) logLine(side.levelWriteFailed, device);
    if (!b.setU32(device, muteAddr, 0)) logLine(side.unmuteWriteFailed, device);
}

// Gives 1 for muted, 0 for not muted and -1 when there is no device or the read fails. Callers
// should compare with 1, since -1 is also true as a condition.
int muteState(const Side& side) {
    const uint32_t device = defaultDevice(side);
    if (device == 0) {
        logLine(side.noDevice);
        return -1;
    }
    uint32_t v = 0;
    if (!ps::systemSound().getU32(device, {ps::Property::Mute, side.scope}, v)) {
        logLine(side.muteUnreadable);
        return -1;
    }
    // Only the low byte counts, read as signed: 1 stays 1 and 0xFF becomes -1, the same value as a
    // failure.
    return int(int8_t(v & 0xFF));
}

// Writes only the mute property, so the level set earlier is still there after an unmute.
void applyMute(const Side& side, bool mute) {
    const uint32_t device = defaultDevice(side);
    if (device == 0) {
        logLine(side.noDevice);
        return;
    }
    ps::SystemSoundBackend& b = ps::systemSound();
    const ps::Address a{ps::Property::Mute, side.scope};
    bool settable = false;
    // A device whose mute is absent or cannot be set is left as it is, without a log line; only a
    // write that fails is logged.
    if (!b.hasProperty(device, a) || !b.isSettable(device, a, settable) || !settable) return;
    if (!b.setU32(device, a, mute ? 1 : 0)) logLine(side.applyMuteFailed, device);
}

#pragma GCC diagnostic pop

}  // namespace

uint32_t obtainDefaultOutputDevice() {
    return defaultDevice(kSpeaker);
}
uint32_t obtainDefaultInputDevice() {
    return defaultDevice(kMicrophone);
}
float Sonivar::systemVolume() {
    return level(kSpeaker);
}
float Sonivar::systemMicphone() {
    return level(kMicrophone);
}
void Sonivar::setSystemVolume(float v) {
    setLevel(kSpeaker, v);
}
void Sonivar::setSystemMicphone(float v) {
    setLevel(kMicrophone, v);
}
int Sonivar::isDefautVolumeMute() {
    return muteState(kSpeaker);
}
int Sonivar::isDefautMicphoneMute() {
    return muteState(kMicrophone);
}
void Sonivar::applyMuteForVolume(bool mute) {
    applyMute(kSpeaker, mute);
}
void Sonivar::applyMuteForMicphone(bool mute) {
    applyMute(kMicrophone, mute);
}
// Asks the backend directly instead of through defaultDevice, so a computer without a speaker does
// not cause a log line. The read must succeed and the id must not be 0.
bool Sonivar::hasDefaultOutputDevice() {
    uint32_t id = 0;
    return ps::systemSound().getU32(ps::kSystemObject, {ps::Property::DefaultDevice, ps::Scope::Output},
                                    id) &&
           id != 0;
}
// The same silent test for the microphone. The status bar uses the two answers to decide whether
// to touch the system mixer at all.
bool Sonivar::hasDefaultInputDevice() {
    uint32_t id = 0;
    return ps::systemSound().getU32(ps::kSystemObject, {ps::Property::DefaultDevice, ps::Scope::Input}, id) &&
           id != 0;
}
// An empty sink returns the log to stderr.
void Sonivar::setLogSink(std::function<void(const std::string&)> sink) {
    logSink() = std::move(sink);
}

}  // namespace mainframe
