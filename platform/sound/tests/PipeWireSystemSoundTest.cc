// The system's default speaker and microphone, their levels and mutes, where
// Debian 12's desktop keeps them: PipeWire with WirePlumber (and
// pipewire-pulse, which the backend speaks to), private and headless, with a
// null sink and a null source. What we set, PipeWire's own control tool
// (wpctl) and pactl read back; what wpctl sets, we read.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sound/SystemSound.h"
#include "tests/support/PrivatePipeWire.h"

namespace platform::sound {
namespace {

audiotest::PrivatePipeWire* g_server = nullptr;
std::string g_startError;

class PipeWireSystemSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_server = new audiotest::PrivatePipeWire;
        if (!g_server->Start(g_startError)) {
            delete g_server;
            g_server = nullptr;
            return;
        }
        // The backend speaks to the server PULSE_SERVER names.
        for (const auto& [k, v] : g_server->ClientEnvironment()) ::setenv(k.c_str(), v.c_str(), 1);
        setSystemSound(makePulseSystemSound());
    }
    static void TearDownTestSuite() {
        setSystemSound(nullptr);
        if (!g_server) return;
        const bool clean = g_server->Stop();
        EXPECT_TRUE(clean) << g_server->StopReport();
        delete g_server;
        g_server = nullptr;
    }
    // The packages the project installs must be there: no skipping.
    void SetUp() override { ASSERT_TRUE(g_server) << g_startError; }

    // The default device of a scope, as our backend names it.
    uint32_t DefaultDevice(Scope scope) {
        uint32_t device = 0;
        EXPECT_TRUE(systemSound().getU32(kSystemObject, {Property::DefaultDevice, scope}, device));
        return device;
    }
    // wpctl's reading of a node: "Volume: 0.40" or "Volume: 0.40 [MUTED]".
    std::string Wpctl(const std::string& node) { return g_server->Output("wpctl get-volume " + node); }
    // The PipeWire node id of a node name (pw-dump's view).
    std::string NodeId(const std::string& name) {
        const std::string id = g_server->Output(
            "pw-dump | python3 -c \"import json,sys; print([o['id'] for o in json.load(sys.stdin) "
            "if o.get('info',{}).get('props',{}).get('node.name')=='" +
            name + "'][0])\"");
        return id.substr(0, id.find('\n'));
    }
};

struct Case {
    const char* name;
    Scope scope;
    const char* node;
    const char* pactlVolume;  // pactl's command for the device's volume
    const char* pactlMute;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class LevelAndMute : public PipeWireSystemSoundTest, public ::testing::WithParamInterface<Case> {};

// The default device is the null device; its level and mute are read and
// set, and each setting shows in wpctl and pactl; a level wpctl sets is
// what we read next.
TEST_P(LevelAndMute, ReadAndSetThroughPipeWire) {
    const Case& c = GetParam();
    const uint32_t device = DefaultDevice(c.scope);
    ASSERT_GE(device, 2u) << "no default device";
    const std::string id = NodeId(c.node);
    ASSERT_FALSE(id.empty()) << "pw-dump has no " << c.node;
    SystemSoundBackend& s = systemSound();
    const Address level{Property::Level, c.scope}, mute{Property::Mute, c.scope};
    EXPECT_TRUE(s.hasProperty(device, level));
    bool settable = false;
    ASSERT_TRUE(s.isSettable(device, level, settable));
    EXPECT_TRUE(settable);

    ASSERT_TRUE(s.setFloat(device, level, 0.4f));
    float got = 0;
    ASSERT_TRUE(s.getFloat(device, level, got));
    EXPECT_NEAR(got, 0.4f, 0.01f);
    EXPECT_NE(Wpctl(id).find("Volume: 0.40"), std::string::npos) << Wpctl(id);
    EXPECT_NE(g_server->Output(std::string("pactl ") + c.pactlVolume + " " + c.node).find("40%"),
              std::string::npos);

    // wpctl returns once PipeWire has the request; pipewire-pulse hears of
    // the node's new volume a moment later, so the level is read until it
    // shows (or 10 s went by).
    ASSERT_EQ(g_server->Run("wpctl set-volume " + id + " 0.25"), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        ASSERT_TRUE(s.getFloat(device, level, got));
        if (std::fabs(got - 0.25f) <= 0.01f) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_NEAR(got, 0.25f, 0.01f);

    ASSERT_TRUE(s.setU32(device, mute, 1));
    uint32_t muted = 0;
    ASSERT_TRUE(s.getU32(device, mute, muted));
    EXPECT_EQ(muted, 1u);
    EXPECT_NE(Wpctl(id).find("[MUTED]"), std::string::npos) << Wpctl(id);
    EXPECT_NE(g_server->Output(std::string("pactl ") + c.pactlMute + " " + c.node).find("yes"),
              std::string::npos);
    ASSERT_TRUE(s.setU32(device, mute, 0));
    EXPECT_EQ(Wpctl(id).find("[MUTED]"), std::string::npos) << Wpctl(id);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultDevices, LevelAndMute,
    ::testing::Values(Case{"Speaker", Scope::Output, "qvtest", "get-sink-volume", "get-sink-mute"},
                      Case{"Microphone", Scope::Input, "qvtest-mic", "get-source-volume", "get-source-mute"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::sound
