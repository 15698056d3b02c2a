/*
 * Turns typed words into calls on the room's sound and camera adaptors and prints the outcome as
 * "driver:" lines. The table at the end binds a command word to its usage text and handler, and
 * DeviceCommands hands that table out. A handler obtains its sound adaptor through Audio and lets
 * it go on return, so nothing is kept here between commands; a mixer source is found again by the
 * id that "source add" printed.
 */
#include "tools/driver/DeviceCommands.h"

#include <string>

#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/VideoDeviceAdaptor.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

// Made for each use and dropped, as the windows do.
std::shared_ptr<AudioDeviceAdaptor> Audio(CommandCall& k) {
    // A null result has already been refused here, so callers return false without a message of
    // their own.
    auto a = AudioDeviceAdaptor::create(&k.c);
    if (!a) k.Refuse("no audio device in this room");
    return a;
}

// Checks the shape shared by volume and mute: three words, the command's own included. "volume mic
// 40" sets mic to true and leaves "40" for the caller to parse; on a usage error mic keeps its old
// value.
bool Which(CommandCall& k, bool& mic) {
    if (k.n() != 3) return k.Usage();
    if (k.w[1] != "mic" && k.w[1] != "speaker") return k.Usage();
    mic = k.w[1] == "mic";
    return true;
}

bool Devices(CommandCall& k) {
    auto a = Audio(k);
    if (!a) return false;
    std::string name;
    for (int32_t i = 0; i < a->getCapDevicesCount(); ++i) {
        a->getCapDeviceInfo(i, name, 256);
        Print("driver: mic %d %s", i, Text(name).c_str());
    }
    for (int32_t i = 0; i < a->getPlayDevicesCount(); ++i) {
        a->getPlayDeviceInfo(i, name, 256);
        Print("driver: speaker %d %s", i, Text(name).c_str());
    }
    // A missing camera adaptor is no failure: the command still succeeds with the sound devices
    // listed.
    if (auto camera = VideoDeviceAdaptor::create(0, &k.c)) {
        for (int32_t i = 0; i < camera->getCapDevicesCount(); ++i) {
            camera->getCapDeviceInfo(i, name, 256);
            Print("driver: camera %d %s", i, Text(name).c_str());
        }
    }
    return true;
}

// Volumes and mutes print what the device answered: the system volume of a
// device without a mixer (the virtual ones) is refused there.
bool Volume(CommandCall& k) {
    bool mic = false;
    if (!Which(k, mic)) return false;
    uint32_t v = 0;
    if (!Number(k.w[2], v) || v > 100) return k.Usage();
    auto a = Audio(k);
    if (!a) return false;
    const int64_t hr =
        mic ? a->setCapVolume(static_cast<int32_t>(v)) : a->setPlayVolume(static_cast<int32_t>(v));
    // The values are read back after the set, so the line shows what holds now, not what was
    // asked. A -1 in the output means the read filled nothing in.
    int32_t now = -1, max = -1, min = -1;
    if (mic)
        a->getCapVolume(&now, &max, &min);
    else
        a->getPlayVolume(&now, &max, &min);
    Print("driver: volume %s answer=%lld now=%d max=%d", k.w[1].c_str(), static_cast<long long>(hr), now,
          max);
    // Succeeds even when the set call was turned down; a reader of the output must look at answer=
    // to know.
    return true;
}

bool Mute(CommandCall& k) {
    bool mic = false;
    if (!Which(k, mic)) return false;
    // Compared as text, so "01" or "on" gets the usage line.
    if (k.w[2] != "0" && k.w[2] != "1") return k.Usage();
    auto a = Audio(k);
    if (!a) return false;
    const BOOL on = k.w[2] == "1" ? 1 : 0;
    const int64_t hr = mic ? a->setCapMute(on) : a->setPlayMute(on);
    BOOL now = 0;
    if (mic)
        a->getCapMute(&now);
    else
        a->getPlayMute(&now);
    Print("driver: mute %s answer=%lld now=%d", k.w[1].c_str(), static_cast<long long>(hr), now ? 1 : 0);
    return true;
}

// A mixer source, as the media-share view makes one: add, volume, remove.
bool Source(CommandCall& k) {
    auto a = Audio(k);
    if (!a) return false;
    if (k.n() == 2 && k.w[1] == "add") {
        const uint64_t id = a->addSource();
        if (!id) return k.Refuse("the device made no source");
        Print("driver: source %llu", static_cast<unsigned long long>(id));
        return true;
    }
    uint32_t id = 0, v = 0;
    if (k.n() == 3 && k.w[1] == "remove" && Number(k.w[2], id)) {
        const int64_t hr = a->removeSource(id);
        // Existence is asked after the removal has returned, so exists= tells whether it took
        // effect.
        Print("driver: source %u removed answer=%lld exists=%d", id, static_cast<long long>(hr),
              a->sourceIsExist(id));
        return true;
    }
    // The word count is tested first, which keeps the later indexes within the words given.
    if (k.n() == 4 && k.w[1] == "volume" && Number(k.w[2], id) && Number(k.w[3], v) && v <= 100) {
        a->setSourceVolume(id, static_cast<int32_t>(v));
        int32_t now = -1, max = -1, min = -1;
        a->getSourceVolume(id, &now, &max, &min);
        Print("driver: source %u volume %d/%d", id, now, max);
        return true;
    }
    return k.Usage();
}

bool AudioSwitch(CommandCall& k) {
    if (k.n() != 2 || (k.w[1] != "start" && k.w[1] != "stop")) return k.Usage();
    auto a = Audio(k);
    if (!a) return false;
    const int64_t hr = k.w[1] == "start" ? a->startAudioDevice(0, 0) : a->stopAudioDevice();
    // Unlike volume and mute, a negative answer makes this command fail.
    if (hr < 0) return k.Refuse("the device answered " + std::to_string(hr));
    Print("driver: audio %s", k.w[1].c_str());
    return true;
}

bool Levels(CommandCall& k) {
    auto a = Audio(k);
    if (!a) return false;
    int32_t cap = 0, play = 0, max = 0, min = 0;
    a->getCapEnergy(&cap, &max, &min);
    a->getPlayEnergy(&play, &max, &min);
    Print("driver: levels mic=%d speaker=%d", cap, play);
    return true;
}

// Static storage keeps the span returned below valid for the whole run.
constexpr Command kDeviceCommands[] = {
    Command{"devices", "devices", Devices, false},
    Command{"volume", "volume mic|speaker <0-100>", Volume, false},
    Command{"mute", "mute mic|speaker 0|1", Mute, false},
    Command{"levels", "levels", Levels, false},
    Command{"audio", "audio start|stop", AudioSwitch, false},
    Command{"source", "source add|volume <id> <0-100>|remove <id>", Source, false},
};

}  // namespace

std::span<const Command> DeviceCommands() {
    return kDeviceCommands;
}

}  // namespace qvdriver
