// Watching a shared screen end to end: a windowless client (qv-driver) in a
// room of qv-localservice watches the service's test sharer through the
// sharing relay, in every encoding and in several pixel formats, and the
// viewer's frame buffer, written to a PNG and read back with ImageMagick,
// equals the sharer's pattern. The relay's refusal and the sharer's faults
// end the view as the viewer reports them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appshare/rfb/PixelFormat.h"
#include "localservice/TestSharer.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/E2ERoom.h"

namespace {

using qve2e::Harness;
using qve2e::Room;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 160, kHeight = 120, kFrames = 3;

struct ShareCase {
    const char* name;
    const char* format;
    const char* encoding;
    const char* version;
};

// RGB bytes of the PNG, read by ImageMagick; empty when it cannot.
std::vector<uint8_t> ReadRgb(const fs::path& png) {
    const std::string cmd = "/usr/bin/convert '" + png.string() + "' -depth 8 rgb:-";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.insert(out.end(), buf, buf + n);
    return pclose(p) == 0 ? out : std::vector<uint8_t>();
}

// The pattern of the last frame as the viewer shows it: each component
// scaled from the format's width to 8 bits.
std::vector<uint8_t> ExpectedRgb(const char* format) {
    LOCALSERVICE::SharerSettings s;
    std::string why;
    EXPECT_TRUE(LOCALSERVICE::ParseSharerSettings(std::string("format=") + format, s, why)) << why;
    LOCALSERVICE::TestSharer sharer(s);
    rfb::ManagedPixelBuffer pb;
    rfb::PixelFormat pf = sharer.Picture().getPF();
    pb.setPF(pf);
    pb.setSize(kWidth, kHeight);
    LOCALSERVICE::TestSharer::DrawPattern(pb, kFrames);
    std::vector<uint8_t> rgb;
    const int n = pf.bpp / 8;
    const int maxes[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    for (int i = 0; i < kWidth * kHeight; i++) {
        uint32_t v = 0;
        for (int k = 0; k < n; k++) {
            const int at = pf.bigEndian ? k : n - 1 - k;
            v = (v << 8) | pb.data()[i * n + at];
        }
        for (int c = 0; c < 3; c++)
            rgb.push_back(static_cast<uint8_t>(((v >> shifts[c]) & maxes[c]) * 255 / maxes[c]));
    }
    return rgb;
}

class ScreenShare : public qve2e::HarnessTest<ShareCase> {};

TEST_P(ScreenShare, TheViewerShowsTheSharersPattern) {
    const ShareCase& c = GetParam();
    const std::string sharing = std::string("width=") + std::to_string(kWidth) +
                                " height=" + std::to_string(kHeight) + " format=" + c.format +
                                " encoding=" + c.encoding + " version=" + c.version +
                                " frames=" + std::to_string(kFrames) + " fps=20";
    ASSERT_TRUE(StartService({}, {"--sharing", sharing}));
    Room room(*harness);
    const int a = room.Enter("alice");
    room.Do(a, "watch 1004");
    room.See(a, "Vnc.OnStarted()");
    room.See(a, "Vnc.OnSize(");
    ASSERT_TRUE(harness->WaitServiceLog("sharing: frame " + std::to_string(kFrames) + " sent to user 1001"))
        << harness->ServiceLog();
    const std::vector<uint8_t> want = ExpectedRgb(c.format);
    // The last update may still be on its way: look again until it shows.
    const bool exact = std::string(c.format).find("888") != std::string::npos;
    int worst = 256;
    for (int attempt = 0; attempt < 50 && worst > (exact ? 0 : 1); attempt++) {
        const fs::path png = dir / ("frame" + std::to_string(attempt) + ".png");
        harness->Send(a, "vnc-frame " + png.string());
        room.See(a, "driver: vnc frame " + std::to_string(kWidth) + "x" + std::to_string(kHeight));
        const std::vector<uint8_t> got = ReadRgb(png);
        ASSERT_EQ(got.size(), want.size()) << "ImageMagick could not read " << png;
        worst = 0;
        for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(got[i] - want[i]));
        if (worst > (exact ? 0 : 1)) std::this_thread::sleep_for(100ms);
    }
    EXPECT_LE(worst, exact ? 0 : 1) << "the frame buffer differs from the pattern";
    room.Do(a, "unwatch");
}

INSTANTIATE_TEST_SUITE_P(Encodings, ScreenShare,
                         ::testing::Values(ShareCase{"Raw", "rgb888", "Raw", "3.8"},
                                           ShareCase{"RRE", "rgb565", "RRE", "3.7"},
                                           ShareCase{"Hextile", "rgb888be", "Hextile", "3.3"},
                                           ShareCase{"ZRLE", "bgr233", "ZRLE", "3.8"},
                                           ShareCase{"Tight", "rgb888", "Tight", "3.8"},
                                           ShareCase{"Tight16", "rgb565be", "Tight", "3.8"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::vector<std::string> faults;
    uint32_t sharer;   // the user watched
    const char* seen;  // what the watching client prints
};

class ScreenShareFaults : public qve2e::HarnessTest<FaultCase> {};

TEST_P(ScreenShareFaults, TheViewEndsAsTheViewerReportsIt) {
    const FaultCase& c = GetParam();
    ASSERT_TRUE(StartService(c.faults, {"--sharing", "width=64 height=48 encoding=ZRLE fps=20"}));
    Room room(*harness);
    const int a = room.Enter("alice");
    room.Do(a, "watch " + std::to_string(c.sharer));
    room.See(a, c.seen);
    // The client goes on: it stops watching and leaves cleanly.
    room.Do(a, "unwatch");
}

INSTANTIATE_TEST_SUITE_P(Faults, ScreenShareFaults,
                         ::testing::Values(FaultCase{"Refused", {"sharing:refuse:4"}, 1004, "Vnc.OnFailed()"},
                                           FaultCase{"NotSharing", {}, 1002, "Vnc.OnFailed()"},
                                           FaultCase{"Ended", {"sharing:end:2"}, 1004, "Vnc.OnClosed()"},
                                           FaultCase{
                                               "Malformed", {"sharing:malformed:1"}, 1004, "Vnc.OnClosed()"},
                                           FaultCase{"Stalled", {"sharing:stall:1"}, 1004, "Vnc.OnSize("}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
