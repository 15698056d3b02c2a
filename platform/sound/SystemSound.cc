/*
 * Holds the one sound backend in use and implements two that need no server: one without devices
 * and an in-memory fake for tests. systemSound() fills the slot behind current() on first use, and
 * setSystemSound() overwrites it. The fake answers from public fields that a test sets up, and
 * logs the writes it accepts. Nothing here locks, so calls must stay on one thread.
 */
#include "platform/sound/SystemSound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::sound {

namespace {

class NoSystemSound : public SystemSoundBackend {
public:
    bool hasProperty(uint32_t, Address) override { return false; }
    bool isSettable(uint32_t, Address, bool& settable) override {
        settable = false;
        return false;
    }
    bool getU32(uint32_t, Address, uint32_t&) override { return false; }
    bool setU32(uint32_t, Address, uint32_t) override { return false; }
    bool getFloat(uint32_t, Address, float&) override { return false; }
    bool setFloat(uint32_t, Address, float) override { return false; }
};

std::shared_ptr<SystemSoundBackend>& current() {
    // Never deleted, so the slot stays usable while other static objects are destroyed at exit.
    static auto* b = new std::shared_ptr<SystemSoundBackend>;
    return *b;
}

}  // namespace

std::shared_ptr<SystemSoundBackend> makeNoSystemSound() {
    return std::make_shared<NoSystemSound>();
}

SystemSoundBackend& systemSound() {
    auto& b = current();
    if (!b) {
        // Read only while the slot is empty. Unset, or any value other than exactly "none",
        // selects PulseAudio.
        const char* which = std::getenv("QV_SOUND_BACKEND");
        b = which && std::strcmp(which, "none") == 0 ? makeNoSystemSound() : makePulseSystemSound();
    }
    return *b;
}

void setSystemSound(std::shared_ptr<SystemSoundBackend> backend) {
    // If the slot held the last share, the old backend dies here, and references from
    // systemSound() with it. After a null, the next use reads the environment again.
    current() = std::move(backend);
}

// ---------------------------------------------------------------- the fake

FakeSystemSound::Device* FakeSystemSound::device(uint32_t object) {
    auto it = devices.find(object);
    return it == devices.end() ? nullptr : &it->second;
}

bool FakeSystemSound::hasProperty(uint32_t object, Address a) {
    // Answered before the device lookup because the system object need not have an entry in
    // devices.
    if (a.property == Property::DefaultDevice) return object == kSystemObject && hasDefaultProperty;
    Device* d = device(object);
    return d && (a.property == Property::Level ? d->hasLevel : d->hasMute);
}

bool FakeSystemSound::isSettable(uint32_t object, Address a, bool& settable) {
    Device* d = device(object);
    if (!d || d->failSettableQuestion || a.property == Property::DefaultDevice) return false;
    const bool has = a.property == Property::Level ? d->hasLevel : d->hasMute;
    if (!has) return false;
    settable = a.property == Property::Level ? d->levelSettable : d->muteSettable;
    return true;
}

bool FakeSystemSound::getU32(uint32_t object, Address a, uint32_t& value) {
    if (a.property == Property::DefaultDevice) {
        if (object != kSystemObject || !hasDefaultProperty || failDefaultRead) return false;
        // Not checked against devices, so a test can name a default that does not exist.
        value = a.scope == Scope::Output ? defaultOutput : defaultInput;
        return true;
    }
    Device* d = device(object);
    if (!d || d->failReads || a.property != Property::Mute || !d->hasMute) return false;
    value = d->mute;
    return true;
}

bool FakeSystemSound::setU32(uint32_t object, Address a, uint32_t value) {
    Device* d = device(object);
    // A refused write changes neither the device nor the log.
    if (!d || d->failWrites || a.property != Property::Mute || !d->hasMute || !d->muteSettable) return false;
    d->mute = value;
    char line[64];
    std::snprintf(line, sizeof line, "mute 0x%x %u", object, value);
    writes.push_back(line);
    return true;
}

bool FakeSystemSound::getFloat(uint32_t object, Address a, float& value) {
    Device* d = device(object);
    if (!d || d->failReads || a.property != Property::Level || !d->hasLevel) return false;
    value = d->level;
    return true;
}

bool FakeSystemSound::setFloat(uint32_t object, Address a, float value) {
    Device* d = device(object);
    if (!d || d->failWrites || a.property != Property::Level || !d->hasLevel || !d->levelSettable)
        return false;
    d->level = value;
    char line[64];
    // Tests compare this text exactly; level 0.4 on object 33 gives "level 0x21 0.400".
    std::snprintf(line, sizeof line, "level 0x%x %.3f", object, double(value));
    writes.push_back(line);
    return true;
}

}  // namespace platform::sound
