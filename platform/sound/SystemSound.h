// The system's default sound devices as the sound levels read and set them:
// the default output (speaker) and input (microphone) device, and the level
// (0.0 to 1.0) and mute of each, as properties of numbered objects. Object 1
// is the system; 0 is no device. A backend answers whether an object has a
// property, whether it may be set, and reads and writes it; every call says
// whether it worked.
//
// The PulseAudio backend speaks to the user's sound server (the default
// sink and source; it never starts a server), the fake backend keeps its
// devices in memory for tests. QV_SOUND_BACKEND=none selects a backend with
// no devices. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::sound {

constexpr uint32_t kSystemObject = 1;

enum class Scope { Output, Input };
enum class Property { DefaultDevice, Level, Mute };

struct Address {
    Property property;
    Scope scope;
};

class SystemSoundBackend {
public:
    virtual ~SystemSoundBackend() = default;
    virtual bool hasProperty(uint32_t object, Address a) = 0;
    // False when the question failed; `settable` holds the answer otherwise.
    virtual bool isSettable(uint32_t object, Address a, bool& settable) = 0;
    // Default devices and mutes.
    virtual bool getU32(uint32_t object, Address a, uint32_t& value) = 0;
    virtual bool setU32(uint32_t object, Address a, uint32_t value) = 0;
    // Levels.
    virtual bool getFloat(uint32_t object, Address a, float& value) = 0;
    virtual bool setFloat(uint32_t object, Address a, float value) = 0;
};

// The backend in force (made on first use from QV_SOUND_BACKEND).
SystemSoundBackend& systemSound();
// Replaces it (tests); nullptr puts the default back.
void setSystemSound(std::shared_ptr<SystemSoundBackend> backend);

std::shared_ptr<SystemSoundBackend> makePulseSystemSound();
std::shared_ptr<SystemSoundBackend> makeNoSystemSound();

// Devices in memory. A device has a level and a mute unless told otherwise;
// each can be made read-only, and each call can be made to fail.
class FakeSystemSound : public SystemSoundBackend {
public:
    struct Device {
        bool hasLevel = true, hasMute = true;
        bool levelSettable = true, muteSettable = true;
        bool failSettableQuestion = false, failReads = false, failWrites = false;
        float level = 0.5f;
        uint32_t mute = 0;
    };
    std::map<uint32_t, Device> devices;
    uint32_t defaultOutput = 0, defaultInput = 0;
    bool hasDefaultProperty = true, failDefaultRead = false;
    // Every write as "level 0x21 0.40" / "mute 0x21 1".
    std::vector<std::string> writes;

    bool hasProperty(uint32_t object, Address a) override;
    bool isSettable(uint32_t object, Address a, bool& settable) override;
    bool getU32(uint32_t object, Address a, uint32_t& value) override;
    bool setU32(uint32_t object, Address a, uint32_t value) override;
    bool getFloat(uint32_t object, Address a, float& value) override;
    bool setFloat(uint32_t object, Address a, float value) override;

private:
    Device* device(uint32_t object);
};

}  // namespace platform::sound
