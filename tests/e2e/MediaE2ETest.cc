// Media end to end: windowless clients (qv-driver in script mode with the
// virtual camera and a tone microphone) in one room of qv-localservice,
// each case with a service of its own. Each client opens the others' video
// into a render and reads back the frame numbers the sender's camera burnt
// in; what its speaker played is kept in a WAV file whose tone is measured
// afterwards (sox's own frequency estimate and a Goertzel comparison).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/E2ERoom.h"

namespace {

using qve2e::Harness;
using qve2e::Room;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct VideoSeen {
    long long frames = -1;
    long long stamp = -1;
    long long age = -1;
    std::string size;  // "W,H" as the render decoded it
};

class Media : public Room {
public:
    explicit Media(Harness& h) : Room(h) {}

    // Enters with the virtual devices, its own tone and speaker file.
    int EnterWithDevices(const std::string& name, int toneHz) {
        return Enter(name, 1001,
                     {"--virtual-devices", "--mic-tone", std::to_string(toneHz), "--speaker-wav",
                      (h.Dir() / (name + "-speaker.wav")).string()});
    }
    // The client's report of the video from `user`.
    VideoSeen Report(int c, uint32_t user) {
        h.Send(c, "media-report");
        VideoSeen v;
        const std::string line = See(c, "driver: media video user=" + std::to_string(user) + " ");
        std::smatch m;
        if (std::regex_search(line, m, std::regex("frames=([0-9]+) stamp=(-?[0-9]+) age=(-?[0-9]+)"))) {
            v.frames = std::stoll(m[1]);
            v.stamp = std::stoll(m[2]);
            v.age = std::stoll(m[3]);
        }
        if (std::regex_search(line, m, std::regex("size=([0-9]+)x([0-9]+)")))
            v.size = m[1].str() + "," + m[2].str();
        See(c, "driver: ok media-report");
        return v;
    }
    // Waits (bounded) until the client has decoded pictures of `user` with
    // a stamp above `above`.
    VideoSeen WaitFrames(int c, uint32_t user, long long above, std::chrono::milliseconds within = 20s) {
        const auto end = std::chrono::steady_clock::now() + within;
        VideoSeen v;
        while (std::chrono::steady_clock::now() < end) {
            v = Report(c, user);
            if (v.frames > 0 && v.stamp > above) return v;
            h.Pump(300);
        }
        ADD_FAILURE() << "client " << c << " saw no frame of user " << user << " after stamp " << above
                      << " (frames " << v.frames << ", stamp " << v.stamp << "):\n"
                      << h.Tails() << "\nservice:\n"
                      << h.ServiceLog().substr(h.ServiceLog().size() > 6000 ? h.ServiceLog().size() - 6000
                                                                            : 0);
        return v;
    }
    std::string Speaker(std::string const& name) { return (h.Dir() / (name + "-speaker.wav")).string(); }
};

// Samples of a 16-bit mono WAV file (the canonical 44-byte header).
std::vector<int16_t> ReadWav(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out;
    if (bytes.size() <= 44) return out;
    out.resize((bytes.size() - 44) / 2);
    std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
    return out;
}

// Power at `hz` (Goertzel) over the loud part of the samples.
double PowerAt(std::vector<int16_t> const& s, double hz, double rate = 16000) {
    const double w = 2 * M_PI * hz / rate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int16_t v : s) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// sox's rough frequency of the file; -1 when sox said none.
double SoxFrequency(std::string const& path) {
    std::string cmd = "sox '" + path + "' -n stat 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256];
    double hz = -1;
    while (fgets(buf, sizeof buf, p)) {
        std::string line = buf;
        if (line.rfind("Rough   frequency:", 0) == 0) hz = std::atof(line.substr(18).c_str());
    }
    pclose(p);
    return hz;
}

// One feedback window of a client's video receiver, as its QoS log wrote
// it when the report went to the relay.
struct FeedbackWindow {
    int seq = 0, plr = 0, fplc = 0, fplr = 0;
};

// The windows the client in `clientDir` reported on the video of `from`,
// in the order they were sent.
std::vector<FeedbackWindow> VideoFeedback(fs::path const& clientDir, uint32_t from) {
    std::vector<FeedbackWindow> out;
    const std::regex line("QosClientR Feedback state,mediatype = 2,fromid = " + std::to_string(from) +
                          ",fromParam = [0-9]+,seqnum = ([0-9]+),plr = ([0-9]+),pld = [0-9]+,"
                          "fplc = ([0-9]+),fplr = ([0-9]+),");
    std::error_code ec;
    std::vector<fs::path> logs;
    for (fs::recursive_directory_iterator it(clientDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("AVQuality-", 0) == 0 && it->path().extension() == ".log") logs.push_back(it->path());
    }
    std::sort(logs.begin(), logs.end());
    for (auto const& path : logs) {
        std::ifstream in(path);
        std::string l;
        std::smatch m;
        while (std::getline(in, l))
            if (std::regex_search(l, m, line))
                out.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
    }
    return out;
}

using MediaTest = qve2e::HarnessTest<int>;

// Alice sends 440 Hz and her camera, bob 1000 Hz and his: each sees the
// other's frame numbers rise and hears the other's tone, not his own.
TEST_F(MediaTest, TwoClientsHearAndSeeEachOther) {
    ASSERT_TRUE(StartService({}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    // Both publish their audio: each starts to hear the other.
    r.Do(a, "state self audio 0 2");
    r.Do(b, "state self audio 0 2");
    r.Do(a, "media-video 1002 0");
    r.Do(b, "media-video 1001 0");
    const VideoSeen first = r.WaitFrames(a, 1002, 0);
    const VideoSeen back = r.WaitFrames(b, 1001, 0);
    const VideoSeen later = r.WaitFrames(a, 1002, first.stamp + 10);
    EXPECT_GT(later.frames, first.frames);
    EXPECT_GT(back.frames, 0);
    // Over the loopback relay a frame arrives well within a second.
    EXPECT_GE(later.age, 0);
    EXPECT_LT(later.age, 1000);
    // What alice's render shows, saved and read back by ffmpeg.
    r.Do(a, "media-video-save 1002 0 bob-seen.bmp");
    const fs::path bmp = r.h.Home(a) / "Documents" / "bob-seen.bmp";
    const char* artifacts = std::getenv("QV_ARTIFACT_DIR");
    const fs::path png =
        fs::path(artifacts && *artifacts ? artifacts : r.h.Dir().c_str()) / "media-bob-seen.png";
    fs::create_directories(png.parent_path());
    EXPECT_EQ(
        std::system(("ffmpeg -y -loglevel error -i '" + bmp.string() + "' '" + png.string() + "'").c_str()),
        0);
    FILE* probe = popen(
        ("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + png.string() + "'").c_str(),
        "r");
    char dims[64] = {};
    if (probe) {
        if (!fgets(dims, sizeof dims, probe)) dims[0] = 0;
        pclose(probe);
    }
    // The picture the render decoded, at the size it reports.
    EXPECT_EQ(std::string(dims), r.Report(a, 1002).size + "\n");
    r.h.Pump(3000);
    r.Leave(a);
    r.Leave(b);
    const auto heardByBob = ReadWav(r.Speaker("bob"));
    const auto heardByAlice = ReadWav(r.Speaker("alice"));
    ASSERT_GT(heardByBob.size(), 16000u) << "bob's speaker kept under a second";
    ASSERT_GT(heardByAlice.size(), 16000u) << "alice's speaker kept under a second";
    EXPECT_GT(PowerAt(heardByBob, 440), 20 * PowerAt(heardByBob, 1000));
    EXPECT_GT(PowerAt(heardByAlice, 1000), 20 * PowerAt(heardByAlice, 440));
    const double bobHz = SoxFrequency(r.Speaker("bob"));
    const double aliceHz = SoxFrequency(r.Speaker("alice"));
    std::printf(
        "alice saw %lld frames of bob up to stamp %lld (age %lld ms); bob heard %.0f Hz, alice %.0f Hz\n",
        later.frames, later.stamp, later.age, bobHz, aliceHz);
    EXPECT_NEAR(bobHz, 440, 60);
    EXPECT_NEAR(aliceHz, 1000, 100);
}

// A receiver that joins late gets pictures from the next key frame on; a
// paused receiver gets nothing until it resumes.
TEST_F(MediaTest, LateJoinerSeesVideoAndAPausedReceiverResumes) {
    ASSERT_TRUE(StartService({}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.Do(b, "media-video 1001 0");
    const VideoSeen early = r.WaitFrames(b, 1001, 0);
    const int c = r.EnterWithDevices("carol", 700);
    r.Do(c, "media-video 1001 0");
    const VideoSeen late = r.WaitFrames(c, 1001, early.stamp);
    EXPECT_GT(late.frames, 0);
    // Bob pauses: the server stops his copy; what was under way drains.
    r.Do(b, "media-pause 1001 video 0 1");
    r.h.Pump(1500);
    const VideoSeen paused = r.Report(b, 1001);
    r.h.Pump(2000);
    const VideoSeen still = r.Report(b, 1001);
    EXPECT_LE(still.frames - paused.frames, 1) << "frames arrived while paused";
    // Carol's copy went on meanwhile.
    const VideoSeen carolOn = r.WaitFrames(c, 1001, late.stamp + 20);
    EXPECT_GT(carolOn.frames, late.frames);
    r.Do(b, "media-pause 1001 video 0 0");
    const VideoSeen resumed = r.WaitFrames(b, 1001, still.stamp + 5);
    EXPECT_GT(resumed.frames, still.frames);
}

// New video parameters from the driver (kbit/s, as its usage says) keep
// the video going at the new size: the bit rate reaches the encoder in
// bit/s, so its rate control does not skip every picture.
TEST_F(MediaTest, NewVideoParametersKeepTheVideoGoingAtTheirSize) {
    ASSERT_TRUE(StartService({}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.Do(b, "media-video 1001 0");
    const VideoSeen before = r.WaitFrames(b, 1001, 0);
    EXPECT_EQ(before.size, "352,288");
    r.Do(a, "media-video-param 640 480 15 300");
    const auto end = std::chrono::steady_clock::now() + 20s;
    VideoSeen now = r.Report(b, 1001);
    while (now.size != "640,480" && std::chrono::steady_clock::now() < end) {
        r.h.Pump(300);
        now = r.Report(b, 1001);
    }
    ASSERT_EQ(now.size, "640,480") << r.h.Tails();
    const VideoSeen more = r.WaitFrames(b, 1001, now.stamp + 15);
    EXPECT_GT(more.frames, now.frames);
    EXPECT_EQ(more.size, "640,480");
}

// The server kills a receive channel and then a send channel without a
// bye: each side notices, the server offers the channel again and media
// resumes.
TEST_F(MediaTest, KilledChannelsAreOfferedAgainAndMediaResumes) {
    ASSERT_TRUE(StartService({"media:kill:recv:1500@1", "media:kill:send:4000@1"}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.Do(b, "media-video 1001 0");
    r.WaitFrames(b, 1001, 0);
    auto kills = [&] {
        int n = 0;
        for (auto const& l : r.h.ServiceLogLines())
            n += l.find("killed by a fault rule") != std::string::npos;
        return n;
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (kills() < 2 && std::chrono::steady_clock::now() < end) r.h.Pump(200);
    ASSERT_EQ(kills(), 2) << r.h.ServiceLog();
    EXPECT_TRUE(r.h.WaitServiceLog("lost without a bye"));
    // After both, pictures go on rising.
    const VideoSeen after = r.Report(b, 1001);
    const VideoSeen more = r.WaitFrames(b, 1001, after.stamp + 15);
    EXPECT_GT(more.frames, after.frames);
}

// 10 % random loss towards bob only: FEC repairs most of it (what is left
// after FEC stays well under the raw loss), the relay raises bob's parity
// share and not carol's.
TEST_F(MediaTest, LossOnOneReceiverRaisesOnlyItsParityShare) {
    ASSERT_TRUE(StartService({"media:loss:1002:10"}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    const int c = r.EnterWithDevices("carol", 700);
    r.See(a, "Main.OnUserEnter(1003,Carol,");
    r.Do(b, "media-video 1001 0");
    r.Do(c, "media-video 1001 0");
    r.WaitFrames(b, 1001, 0);
    r.WaitFrames(c, 1001, 0);
    // Feedback every 5 s; the share moves one step per state or two.
    // Generous: a loaded machine slows the feedback's five-second windows.
    const auto end = std::chrono::steady_clock::now() + 100s;
    int bobR = -1, carolR = -1, bobFirstR = -1, carolMaxR = -1;
    // R follows the stream's K as well (0 before its first unit, lower
    // when a new frame length lowers K); the scale only what the
    // receiver's own reports did to it.
    double carolFirstScale = -1, carolMaxScale = -1;
    const std::regex share(
        "media relay: video of user 1001 to user (100[23]) R=([0-9]+) plr=([0-9]+) fplr=([0-9]+) "
        "scale=([0-9.]+)");
    while (std::chrono::steady_clock::now() < end) {
        r.h.Pump(500);
        for (auto const& l : r.h.ServiceLogLines()) {
            std::smatch m;
            if (!std::regex_search(l, m, share)) continue;
            const int R = std::stoi(m[2]);
            const double scale = std::stod(m[5]);
            if (m[1] == "1002") {
                if (bobFirstR < 0) bobFirstR = R;
                bobR = R;
            } else {
                carolR = R;
                carolMaxR = std::max(carolMaxR, R);
                if (carolFirstScale < 0) carolFirstScale = scale;
                carolMaxScale = std::max(carolMaxScale, scale);
            }
        }
        // The sender's K may change on the way (a new frame length), and
        // both shares with it: bob's is compared with carol's of the moment.
        if (carolR >= 0 && bobR > carolR) break;
    }
    EXPECT_GT(bobR, carolR) << r.h.ServiceLog();
    EXPECT_GE(carolR, 0);
    EXPECT_GT(carolFirstScale, 0);
    EXPECT_LE(carolMaxScale, carolFirstScale) << "carol's share rose without loss" << r.h.ServiceLog();
    // Bob's own windows: raw loss near 10 %, and once the share had risen
    // well under half of it left after FEC. A window covers five seconds or
    // more but may hold as few as 37 units, too few to judge a 10 % loss by
    // one or two of them: the raw loss is taken over every window he sent
    // (it does not depend on the share), what FEC left over four windows
    // after the rise. The window open when the relay raised the share still
    // partly carries the old one (the relay itself waits a report before it
    // judges a change): it is skipped.
    const size_t risenAt = VideoFeedback(r.h.Dir() / "bob", 1001).size();
    constexpr size_t kWindows = 4;
    std::vector<FeedbackWindow> seen;
    const auto windowsEnd = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < windowsEnd) {
        seen = VideoFeedback(r.h.Dir() / "bob", 1001);
        if (seen.size() >= risenAt + 1 + kWindows) break;
        r.h.Pump(500);
    }
    ASSERT_GE(seen.size(), risenAt + 1 + kWindows)
        << "bob reported " << seen.size() << " windows, " << risenAt << " of them before the share rose";
    int rawSum = 0;
    std::string all;
    for (auto const& w : seen) {
        rawSum += w.plr;
        all += " #" + std::to_string(w.seq) + " " + std::to_string(w.plr) + "/" + std::to_string(w.fplr);
    }
    const int raw = rawSum / static_cast<int>(seen.size());
    EXPECT_GE(raw, 4) << "window raw/after FEC:" << all;
    EXPECT_LE(raw, 20) << "window raw/after FEC:" << all;
    int plrSum = 0, fplrSum = 0;
    for (size_t i = risenAt + 1; i < risenAt + 1 + kWindows; ++i) {
        plrSum += seen[i].plr;
        fplrSum += seen[i].fplr;
    }
    const int plr = plrSum / static_cast<int>(kWindows), fplr = fplrSum / static_cast<int>(kWindows);
    EXPECT_LT(fplrSum * 2, plrSum) << "FEC left " << fplr << " % of " << plr << " % after the share rose"
                                   << " (windows " << risenAt + 1 << " to " << risenAt + kWindows
                                   << "; window raw/after FEC:" << all << ")";
    std::printf(
        "bob: plr %d %% over %zu windows; after the rise %d %%, after FEC %d %%; his share %d -> %d, "
        "carol's up to %d (scale %.3f, from %.3f)\n",
        raw, seen.size(), plr, fplr, bobFirstR, bobR, carolMaxR, carolMaxScale, carolFirstScale);
}

// A refused media sign-in shows as the start-up's media-failed step; the
// room goes on. A Bye from the media server later shows as a lost control
// session.
TEST_F(MediaTest, RefusedSignInAndAByeAreShownAndTheRoomGoesOn) {
    ASSERT_TRUE(StartService({"result:8702:5@1", "media:bye:1000@1"}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    r.Saw(a, "Startup.OnState(11)");
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.DoSeen(b, "chat 0 still here", {a}, "Main.OnChatMsg(1002,0,0,still here)");
    // Bob was let in; a second later the server says Bye to him.
    ASSERT_TRUE(r.h.WaitServiceLog("send media#")) << r.h.ServiceLog();
    const auto end = std::chrono::steady_clock::now() + 20s;
    bool lost = false;
    while (!lost && std::chrono::steady_clock::now() < end) {
        r.h.Send(b, "media-report");
        lost = !r.See(b, "driver: media control lost=").empty() &&
               r.h.IndexOf(b, "driver: media control lost=1") >= 0;
        r.h.Pump(300);
    }
    EXPECT_TRUE(lost) << r.h.Tails();
    EXPECT_LT(r.h.IndexOf(b, "Startup.OnState(11)"), 0) << "bob's sign-in was not refused";
}

// Alice shares media (a 660 Hz tone as audio 1, a camera of its own as
// video 7) while her microphone plays 440 Hz unpublished: bob asks for both
// and gets the share's pictures and tone only; what alice does not share is
// refused; carol, coming in later, finds the share in alice's record. Bob's
// stop and alice's end of the share each stop what they concern at the
// service.
TEST_F(MediaTest, AMediaShareReachesWhoAsksForItWhileItLasts) {
    ASSERT_TRUE(StartService({}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.Do(a, "media-share 1 7 660");
    r.See(b, "Main.OnUserMediaShare(1001,1,7)");
    r.Do(b, "media-audio 1001 2");
    EXPECT_TRUE(r.h.WaitServiceLog("asks for audio 2 of user 1001, which that user does not share; refused"));
    r.Do(b, "media-audio-stop 1001 2");
    r.Do(b, "media-video 1001 7");
    r.Do(b, "media-audio 1001 1");
    const VideoSeen first = r.WaitFrames(b, 1001, 0);
    const VideoSeen later = r.WaitFrames(b, 1001, first.stamp + 10);
    EXPECT_GT(later.frames, first.frames);
    EXPECT_EQ(later.size, "640,480");
    // Carol comes in while it runs: alice's record carries the share, and
    // carol gets the pictures too.
    const int c = r.EnterWithDevices("carol", 700);
    r.Saw(c, "Main.OnUserEnter(1001,Alice,");
    r.Show(c, "user 1001", "share=1:7");
    r.Do(c, "media-video 1001 7");
    EXPECT_GT(r.WaitFrames(c, 1001, later.stamp).frames, 0);
    r.Do(c, "media-video-stop 1001 7");
    r.h.Pump(2000);
    // Bob closes the picture: the service sees it and tells alice to stop.
    r.Do(b, "media-video-stop 1001 7");
    EXPECT_TRUE(r.h.WaitServiceLog("user 1002 stops receiving video 7 of user 1001"));
    EXPECT_TRUE(r.h.WaitServiceLog("<MediaID val=\"7\" /><MediaType val=\"2\" /><Send val=\"0\" />"));
    // Alice ends the share: bob hears of it, the service relays no more.
    r.Do(a, "media-share-stop");
    r.See(b, "Main.OnUserMediaShare(1001,0,0)");
    EXPECT_TRUE(r.h.WaitServiceLog("media share of user 1001 ended: audio 1 no longer relayed"));
    r.Do(b, "media-audio-stop 1001 1");
    r.Leave(a);
    r.Leave(b);
    r.Leave(c);
    const auto heard = ReadWav(r.Speaker("bob"));
    ASSERT_GT(heard.size(), 16000u) << "bob's speaker kept under a second";
    EXPECT_GT(PowerAt(heard, 660), 20 * PowerAt(heard, 440));
    const double hz = SoxFrequency(r.Speaker("bob"));
    std::printf("bob saw %lld frames of alice's share up to stamp %lld; heard %.0f Hz\n", later.frames,
                later.stamp, hz);
    EXPECT_NEAR(hz, 660, 80);
}

// Units duplicated, reordered, delayed or lost in bursts on the way to bob:
// his pictures still arrive in order, their stamps rising.
using MediaFaultTest = qve2e::HarnessTest<char const*>;

TEST_P(MediaFaultTest, VideoStillArrivesInOrder) {
    ASSERT_TRUE(StartService({GetParam()}));
    Media r(*harness);
    const int a = r.EnterWithDevices("alice", 440);
    const int b = r.EnterWithDevices("bob", 1000);
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.Do(b, "media-video 1001 0");
    VideoSeen last = r.WaitFrames(b, 1001, 0);
    EXPECT_TRUE(r.h.WaitServiceLog(std::string("media fault rule ") + GetParam() + " applied"));
    for (int i = 0; i < 3; ++i) {
        const VideoSeen next = r.WaitFrames(b, 1001, last.stamp + 5);
        EXPECT_GT(next.frames, last.frames);
        last = next;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MediaFaultTest,
                         ::testing::Values("media:dup:30", "media:reorder:30", "media:delay:150",
                                           "media:burst:1002:3:40"));

}  // namespace
