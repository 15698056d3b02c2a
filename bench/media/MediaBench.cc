// Media through the local relay, measured end to end: qv-localservice and
// two qv-driver processes with the virtual camera and microphone, alice
// sending, bob receiving. Not a test: it prints figures beside their goals.
//
//   camera to screen  the age of each picture bob decodes, from the capture
//                     tick the sender's virtual camera burns in (goal 100 ms),
//                     at the room's default rate and at 15 frame/s, with the
//                     median time of each stage of the path (stage stamps,
//                     framecore/zarivuve/WStageTrace.h)
//   mouth to ear      how far bob's play clock of alice stands behind the
//                     capture ticks of the audio it plays, plus the speaker's
//                     30 ms of device buffers (goal 150 ms)
//   CPU at 720p30     the cores each driver process uses while alice sends
//                     1280 x 720 at 30 frame/s and bob decodes it
//
// Run by hand: build/bench/media/bench_media [seconds per part]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2EHarness.h"

namespace {

using qve2e::Harness;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;) f.push_back(w);
    if (f.size() < 13) return 0;
    const double ticks = std::stod(f[11]) + std::stod(f[12]);  // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// The numbers after `key=` in the client's lines holding `marker`, from
// line `from` on.
std::vector<double> Values(Harness& h, int c, std::string const& marker, std::string const& key,
                           size_t from) {
    std::vector<double> out;
    std::istringstream all(h.Output(c));
    size_t i = 0;
    const std::regex re(key + "=(-?[0-9]+)");
    for (std::string line; std::getline(all, line); ++i) {
        if (i < from || line.find(marker) == std::string::npos) continue;
        std::smatch m;
        if (std::regex_search(line, m, re)) out.push_back(std::stod(m[1]));
    }
    return out;
}

// Reads the clients' output for `ms` (Pump returns as soon as something
// arrives).
void Wait(Harness& h, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
        h.Pump(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) +
               1);
}

// The size of alice's pictures as bob's render last reported it.
std::string LastSize(Harness& h, int b) {
    std::string size = "?";
    std::istringstream all(h.Output(b));
    const std::regex re("size=([0-9]+x[0-9]+)");
    for (std::string line; std::getline(all, line);) {
        std::smatch m;
        if (line.find("driver: media video user=1001") != std::string::npos && std::regex_search(line, m, re))
            size = m[1];
    }
    return size;
}

long long MonotonicUs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The stage stamps of every process in `dir`, joined per picture: the
// camera's capture tick names a picture up to the encoder, which stamps the
// frame header's time beside it; that time names it from there on. Prints
// the median of each step over the pictures captured in [fromUs, toUs).
void PrintStages(fs::path const& dir, long long fromUs, long long toUs) {
    struct Stamp {
        long long value, us;
    };
    std::map<std::string, std::map<uint32_t, Stamp>> stages;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path());
        std::string stage;
        unsigned long key;
        long long value, us;
        while (in >> stage >> key >> value >> us)
            if (key != 0) stages[stage].emplace(static_cast<uint32_t>(key), Stamp{value, us});
    }
    static const char* const kByCapture[] = {"capture", "handoff", "encin", "encout"};
    static const char* const kByHeader[] = {"packin", "packout", "sent",   "unpacked",
                                            "queued", "due",     "decoded"};
    static const char* const kSteps[][3] = {
        {"capture", "handoff", "camera to encoder queue (processing)"},
        {"handoff", "encin", "encoder queue"},
        {"encin", "encout", "encode"},
        {"encout", "packin", "to the frame packer"},
        {"packin", "packout", "frame packer (tail waits for the next sample)"},
        {"packout", "sent", "FEC and send"},
        {"sent", "unpacked", "relay, receive, FEC and unpack"},
        {"unpacked", "queued", "to the render queue"},
        {"queued", "due", "render queue (pacing against the play clock)"},
        {"due", "decoded", "decode (to the picture tap)"},
    };
    std::map<std::string, std::vector<double>> steps;
    std::vector<double> total, clockLead, dueLag;
    for (auto const& [capture, enc] : stages["encout"]) {
        std::map<std::string, long long> t;
        for (const char* st : kByCapture) {
            auto it = stages[st].find(capture);
            if (it != stages[st].end()) t[st] = it->second.us;
        }
        for (const char* st : kByHeader) {
            auto it = stages[st].find(static_cast<uint32_t>(enc.value));
            if (it != stages[st].end()) t[st] = it->second.us;
        }
        if (t.size() != 11 || t["capture"] < fromUs || t["capture"] >= toUs) continue;
        for (auto const& step : kSteps) steps[step[2]].push_back((t[step[1]] - t[step[0]]) / 1000.0);
        total.push_back((t["decoded"] - t["capture"]) / 1000.0);
        clockLead.push_back(static_cast<double>(stages["queued"][static_cast<uint32_t>(enc.value)].value));
        dueLag.push_back(static_cast<double>(stages["due"][static_cast<uint32_t>(enc.value)].value));
    }
    std::printf("  stages over %zu pictures (median, p95 in ms):\n", total.size());
    for (auto const& step : kSteps)
        std::printf("    %-48s %6.1f %6.1f\n", step[2], Percentile(steps[step[2]], 0.5),
                    Percentile(steps[step[2]], 0.95));
    std::printf("    %-48s %6.1f %6.1f\n", "capture to decoded", Percentile(total, 0.5),
                Percentile(total, 0.95));
    std::printf(
        "    play clock minus the frame's time when it is queued: median %.0f ms (negative: it waits)\n",
        Percentile(clockLead, 0.5));
    // Lip sync: a picture is due once the sender's audio, as this client
    // plays it, has reached the picture's time; how far past that it went.
    std::printf(
        "    lip sync: play clock past the frame's time when it is taken: min %.0f, median %.0f, max %.0f "
        "ms\n",
        Percentile(dueLag, 0), Percentile(dueLag, 0.5), Percentile(dueLag, 1));
}

// What every process stamped as `stage` between fromUs and toUs: the
// values.
std::vector<double> StageValues(fs::path const& dir, std::string const& stage, long long fromUs,
                                long long toUs) {
    std::vector<double> out;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path());
        std::string name;
        unsigned long key;
        long long value, us;
        while (in >> name >> key >> value >> us)
            if (name == stage && us >= fromUs && us < toUs) out.push_back(static_cast<double>(value));
    }
    return out;
}

bool Enter(Harness& h, int c, uint32_t room) {
    if (c < 0 || !h.WaitEntered(c, room)) {
        std::fprintf(stderr, "a driver did not get into the room:\n%s\n", h.Tails().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    char tmpl[] = "/tmp/qv-bench-media-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    // The service's configuration with room 1001 allowing 720p30 at 4 Mbit/s.
    {
        const char* src = std::getenv("QV_SOURCE_DIR");
        std::string xml = qve2e::ReadFile(fs::path(src && *src ? src : QV_E2E_SOURCE_DIR) / "localservice" /
                                          "localservice.xml");
        const std::string room = "<Room id=\"1001\"";
        const size_t at = xml.find(room);
        const size_t end = at == std::string::npos ? at : xml.find('>', at);
        if (end == std::string::npos) return 1;
        xml.insert(end + 1,
                   "<Features VideoWidth=\"1280\" VideoHeight=\"720\" VideoBitrate=\"4000\" "
                   "VideoFrameRate=\"30\"/>");
        fs::create_directories(fs::path(tmpl) / "src" / "localservice");
        std::ofstream(fs::path(tmpl) / "src" / "localservice" / "localservice.xml") << xml;
        setenv("QV_SOURCE_DIR", (fs::path(tmpl) / "src").c_str(), 1);
    }
    // Every process of the run writes its stage stamps here.
    const fs::path stagesDir = fs::path(tmpl) / "stages";
    fs::create_directories(stagesDir);
    setenv("QV_MEDIA_STAGES", stagesDir.c_str(), 1);
    int status = 0;
    {
        Harness h{fs::path(tmpl)};
        std::string error;
        if (!h.StartService({}, error)) {
            std::fprintf(stderr, "service: %s\n", error.c_str());
            return 1;
        }
        const int a = h.StartAccount("alice", "alice-1089", 1001, {"--virtual-devices", "--mic-tone", "440"});
        if (!Enter(h, a, 1001)) return 1;
        const int b = h.StartAccount("bob", "bob-1089", 1001, {"--virtual-devices", "--mic-tone", "1000"});
        if (!Enter(h, b, 1001)) return 1;
        h.WaitFor(a, "Main.OnUserEnter(1002,Bob,");
        h.Send(a, "state self audio 0 2");
        h.Send(b, "media-video 1001 0");
        h.WaitFor(b, "driver: ok media-video");
        Wait(h, 3000);  // past the first key frame and the jitter buffer's start

        // Latencies at the room's default video (352 x 288, 10 frame/s), then
        // at 15 frame/s.
        auto latency = [&](char const* what) {
            const std::string before = h.Output(b);
            const size_t from = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
            const long long fromUs = MonotonicUs();
            for (int i = 0; i < seconds * 4; ++i) {
                h.Send(b, "media-report");
                Wait(h, 250);
            }
            const long long toUs = MonotonicUs();
            const auto video = Values(h, b, "driver: media video user=1001", "age", from);
            const auto audio = Values(h, b, "driver: media receiver user=1001 type=1", "age", from);
            const auto frames = Values(h, b, "driver: media video user=1001", "frames", from);
            std::vector<double> videoOk, audioOk;
            for (double v : video)
                if (v >= 0) videoOk.push_back(v);
            for (double v : audio)
                if (v >= 0) audioOk.push_back(v + 30);  // the speaker's device buffers
            const double fps = frames.size() < 2 ? 0
                                                 : (frames.back() - frames.front()) * 1e6 /
                                                       static_cast<double>(toUs - fromUs) *
                                                       (frames.size() / (frames.size() - 1.0));
            // Every decoded picture's age (the driver stamps each one); the
            // youngest picture at each report alone hides the pictures that
            // waited longer and came in the same burst.
            const auto ages = StageValues(stagesDir, "shown", fromUs, toUs);
            const auto frameLens = StageValues(stagesDir, "packout", fromUs, toUs);
            std::printf(
                "camera to screen (%s, %s, %.1f frame/s decoded, loopback relay): per picture median %.0f "
                "ms, "
                "p95 %.0f ms over %zu pictures; goal 100 ms\n"
                "  (the youngest picture at each quarter second: median %.0f ms, p95 %.0f ms; packer frame "
                "length %.0f bytes)\n",
                LastSize(h, b).c_str(), what, fps, Percentile(ages, 0.5), Percentile(ages, 0.95), ages.size(),
                Percentile(videoOk, 0.5), Percentile(videoOk, 0.95), Percentile(frameLens, 0.5));
            std::printf(
                "mouth to ear (capture tick to play clock + 30 ms device): median %.0f ms, p95 %.0f ms over "
                "%zu samples; goal 150 ms\n",
                Percentile(audioOk, 0.5), Percentile(audioOk, 0.95), audioOk.size());
            PrintStages(stagesDir, fromUs, toUs - 500000);
        };
        latency("the room's default rate, first seconds");
        // The sender's FEC adaptation fits the frame length to the byte rate
        // 15 s after the stream starts (at a state unit, every 5 s).
        Wait(h, std::max(0, 25000 - (seconds + 3) * 1000));
        latency("the room's default rate, after the adaptation");
        // The camera keeps the rate it was opened with while the size stays
        // (a raised rate does nothing then): a detour through another size
        // opens it again at 15 frame/s.
        for (char const* param : {"media-video-param 640 480 15 300", "media-video-param 352 288 15 300"}) {
            h.Send(a, param);
            h.WaitFor(a, "driver: ok media-video-param");
            Wait(h, 1000);
        }
        Wait(h, 5000);
        latency("15 frame/s asked");

        // CPU at 720p30.
        h.Send(a, "media-video-param 1280 720 30 2500");
        h.WaitFor(a, "driver: ok media-video-param");
        Wait(h, 4000);
        const double a0 = CpuSeconds(h.Pid(a)), b0 = CpuSeconds(h.Pid(b));
        const auto t0 = std::chrono::steady_clock::now();
        const size_t from720 = h.Cursor(b);
        Wait(h, seconds * 1000);
        h.Send(b, "media-report");
        Wait(h, 500);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double aCores = (CpuSeconds(h.Pid(a)) - a0) / wall, bCores = (CpuSeconds(h.Pid(b)) - b0) / wall;
        const auto frames = Values(h, b, "driver: media video user=1001", "frames", from720);
        const std::string size = LastSize(h, b);
        std::printf(
            "720p30: sending client %.2f cores, receiving client %.2f cores over %.1f s (bob decodes %s, "
            "%.0f "
            "frames so far)\n",
            aCores, bCores, wall, size.c_str(), frames.empty() ? 0.0 : frames.back());
        h.KillClients();
        status = h.StopService() == 0 ? 0 : 1;
    }
    std::error_code ec;
    if (std::getenv("QV_BENCH_KEEP"))
        std::printf("kept %s\n", tmpl);
    else
        fs::remove_all(tmpl, ec);
    return status;
}
