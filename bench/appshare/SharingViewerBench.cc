// The sharing viewer's frame rate and CPU over the local relay: the service
// (its own process, qv-localservice) shares a 1920 x 1080 screen whose
// moving block changes about 10 % of it per frame, as fast as the viewer
// asks; this process is the viewer only (its component, decoders, frame
// buffer and sessions). Tight and ZRLE are measured beside Raw of the same
// screen in the same run; the ratios are printed at the end. Not part of the
// test run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "appshare/WVncMP/VncViewMP.h"
#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/zarivuve/WGuid.h"
#include "localservice/SessionHost.h"
#include "localservice/testing/SessionClient.h"

// Each benchmark run plays a whole viewing session for one encoding. Service starts the relay
// process and learns its ports; a SessionClient then logs in at the front port, uses the user id
// and token from there to enter the room, and finds the sharing relay's details in the reply. With
// those a CVncViewMP is started, and its count of drawn updates is polled until kFrames more have
// arrived. Frame rate and CPU share go into two maps, which main reads after all runs to compare
// the encodings with Raw.
extern char** environ;

namespace {

using namespace LOCALSERVICE;
constexpr int kFrames = 120;

// Keyed by encoding and filled only by a run that drew all its frames, so a missing key means
// there is no result to compare.
std::map<std::string, double> g_Fps, g_Cpu;

// The ports are 0, so the numbers in use are not known beforehand; Service::Start reads them back
// from the ports file.
std::string const kConfig = R"(<?xml version="1.0"?>
<LocalService>
  <Network host="127.0.0.1" loginPort="0" roomPort="0" groupPorts="" filePort="0"/>
  <Rooms><Room id="1001" name="Sharing" maxUsers="10" anonymous="1"/></Rooms>
</LocalService>)";

// A plain text search, not an XML parser: val has to be the first attribute, one space after the
// name, and entities stay undecoded. Gives an empty string when the element is not found at or
// after from.
std::string Field(std::string const& text, char const* name, size_t from = 0) {
    std::string key = std::string("<") + name + " val=\"";
    size_t p = text.find(key, from);
    if (p == std::string::npos) return {};
    p += key.size();
    return text.substr(p, text.find('"', p) - p);
}

// User plus system time of all threads in this process; the service, being a child process, is not
// included. For example, 1 s and 500000 us of user time with 250000 us of system time give 1.75.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Service {
    pid_t pid = -1;
    uint16_t login = 0, room = 0;
    bool Start(std::string const& dir, std::string const& sharing) {
        std::string cfg = dir + "/bench.xml", ports = dir + "/ports";
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the service starts.
        std::ofstream(cfg) << kConfig;
        std::vector<std::string> args = {
            QV_LOCALSERVICE_EXE, "--config", cfg,         "--quiet", "--log-dir", dir,
            "--ports-file",      ports,      "--sharing", sharing};
        // These pointers lead into the strings of args, which must stay unchanged until the spawn;
        // the list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
        // Up to 1000 tries 20 ms apart, so about 20 s. The file is opened afresh each time, since
        // it may not exist yet, and the loop ends as soon as both ports are known.
        for (int i = 0; i < 1000 && !(login && room); i++) {
            std::ifstream in(ports);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("login=", 0) == 0) login = static_cast<uint16_t>(std::stoi(line.substr(6)));
                if (line.rfind("room=", 0) == 0) room = static_cast<uint16_t>(std::stoi(line.substr(5)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return login && room;
    }
    ~Service() {
        // A pid of -1 means nothing was started, and kill with -1 would signal every process it
        // may reach. The wait reaps the child, so no run leaves one behind.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Takes every notification and does nothing with it; progress is read from UpdatesDrawn instead.
int8_t Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

void BM_ViewerOverRelay(benchmark::State& state, const char* encoding) {
    for (auto _ : state) {
        state.PauseTiming();
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/qv-sharing-bench-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        Service service;
        if (!service.Start(
                dir, std::string("width=1920 height=1080 format=rgb888 fps=1000 encoding=") + encoding)) {
            state.SkipWithError("the service did not start");
            return;
        }
        SessionHost host;
        std::string err;
        if (!host.Start(dir, 64, err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        // Declared after host and before the client, so on every way out the host is stopped once
        // the client is gone, but before the host itself is destroyed and the service ended.
        struct StopFirst {
            SessionHost& h;
            ~StopFirst() { h.Stop(); }
        } stopFirst{host};
        testing::SessionClient client(SessionHost::Interface(host.NewManager()));
        const uint16_t front = client.Open(service.login, 20);
        client.Send(
            front,
            "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><UserType "
            "val=\"0\" /><AppType val=\"11\" /><UserLoginType val=\"2\" /><UserName val=\"\" />"
            "<ProductName val=\"QVS001\" /><UserPassword val=\"\" /></cmd>");
        client.Send(front,
                    "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\" /><RoomNodeID val=\"100\" />"
                    "<RoomAppID val=\"11\" /></cmd>");
        // Both replies are needed: the first holds the user id, the second the token, and the room
        // login below sends both.
        auto got = client.Texts(front, 2);
        if (got.size() < 2) {
            state.SkipWithError("no front login");
            return;
        }
        const std::string user = Field(got[0], "LocalUserID"), token = Field(got[1], "Token");
        const uint16_t room = client.Open(service.room, 11);
        client.Send(room,
                    "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" />"
                    "<RoomSrvNodeID val=\"200\" /><RoomID val=\"1001\" /><UserID val=\"" +
                        user + "\" /><UserName val=\"viewer\" /><UserType val=\"0\" /><Token val=\"" + token +
                        "\" /><VerifyMode val=\"1\" /><RoomPassword val=\"\" /><LanCode val=\"1\" />"
                        "<Capability><Mode val=\"1\" /><DownBitrate val=\"0\" /></Capability></cmd>");
        auto reply = client.Texts(room, 1);
        // The fields below are searched from this position on, so elements of the same name
        // earlier in the reply are not picked up.
        const size_t vnc = reply.empty() ? std::string::npos : reply[0].find("<VNCServer>");
        if (vnc == std::string::npos) {
            state.SkipWithError("no sharing relay in the room login reply");
            return;
        }
        GUID guid{};
        ZARIVUVE::GUIDFromString(Field(reply[0], "Guid", vnc).c_str(), &guid);
        const uint32_t check = static_cast<uint32_t>(std::stoul(Field(reply[0], "CheckCode", vnc)));
        const std::string addr = Field(reply[0], "Addr", vnc);

        WSESSION::CStandaloneServices services("bench-viewer");
        auto* view = new CVncViewMP(nullptr, &services);
        // This reference keeps the view alive until the matching release after StopView.
        view->NonDelegatingAddRef();
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &Ignore;
        view->Initialize(SessionHost::Interface(host.NewManager()), &n);
        VNCViewConfig config;
        VNCClient_GetDefaultConfig(&config);
        view->StartView(guid, static_cast<uint32_t>(std::stoul(user)), 900, check, 50, addr.c_str(), &config);
        // From the first complete frame on.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The one deadline of 60 s covers this wait and the measured frames. If no frame ever
        // comes, the second loop ends at once and the run is reported as silent.
        while (view->UpdatesDrawn() < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t first = view->UpdatesDrawn();
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        // Several updates may arrive during one sleep, so the rate uses the number really drawn:
        // 123 frames in 2 s count as 61.5, not 60.
        while (view->UpdatesDrawn() < first + kFrames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        const uint32_t frames = view->UpdatesDrawn() - first;
        // Stopped only after the clock, the CPU time and the frame count have been read, so the
        // shutdown is not part of the result.
        view->StopView();
        view->NonDelegatingRelease();
        if (frames < kFrames) {
            state.SkipWithError("the viewer fell silent");
            return;
        }
        g_Fps[encoding] = frames / wall;
        // Relative to one core, so several busy threads can exceed 100: 3 s of CPU time in 2 s
        // give 150.
        g_Cpu[encoding] = 100.0 * cpu / wall;
        state.counters["fps"] = frames / wall;
        state.counters["viewer_cpu_percent"] = 100.0 * cpu / wall;
        std::filesystem::remove_all(dir);
        // The loop expects a running timer when it comes round, so this pairs with the pause
        // above.
        state.ResumeTiming();
    }
}

}  // namespace

// One iteration is enough, as it already averages over kFrames frames. Real time is used because
// this thread mostly sleeps, and its CPU time would say little.
BENCHMARK_CAPTURE(BM_ViewerOverRelay, Raw, "Raw")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewerOverRelay, ZRLE, "ZRLE")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewerOverRelay, Tight, "Tight")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* e : {"ZRLE", "Tight"}) {
        // A line needs both this encoding and Raw, so a filter or a failed run simply leaves it
        // out. At 90 frames/s against 60 for Raw it shows 1.50 x.
        if (g_Fps.count(e) && g_Fps.count("Raw"))
            std::printf("%s: %.1f frames/s (%.2f x Raw), viewer CPU %.0f %% (Raw %.0f %%)\n", e, g_Fps[e],
                        g_Fps[e] / g_Fps["Raw"], g_Cpu[e], g_Cpu["Raw"]);
    }
    return 0;
}
