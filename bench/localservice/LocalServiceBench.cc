// One room, N participants: each logs in as a guest, enters the room and
// sends one public chat line, which reaches the N - 1 others.
//
// BM_ServiceRoom runs the real program (qv-localservice) as a child process
// held to one core, and drives it over loopback sessions from this process,
// whose client side keeps counts, not messages; it reports the child's CPU
// time and peak memory, so the clients' own cost is not counted.
// BM_CoreRoom runs the same traffic through the service core alone, without
// sessions, and reports its cost per delivered message.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "localservice/CommandXml.h"
#include "localservice/LocalService.h"
#include "localservice/PayloadCodec.h"
#include "localservice/SessionHost.h"
#include "localservice/testing/SessionClient.h"

// Both benchmarks walk the same steps with the same configuration text and command builders. A
// front connection logs in and asks for the room, the resulting user id and token go into the
// entry command on a second connection, and the chat lines follow once the entry loop is over for
// all participants. For the real program, Child spawns and pins the process and finds its ports,
// and Stats reads its usage from /proc while it still exists. For the core alone, CountingEndpoint
// takes the place of the sessions, and ids and tokens are read straight from the service's state.
extern char** environ;

using namespace LOCALSERVICE;

namespace {

// Port 0 leaves the choice to the system, so the real ports are read back from the ports file. The
// room id must match the RoomID in kRoomLogin and Enter, and maxUsers must stay above the largest
// participant count registered below (1000).
constexpr char const* kConfig = R"(<LocalService>
  <Network host="127.0.0.1" loginPort="0" roomPort="0" groupPorts="" filePort="0"/>
  <Rooms><Room id="1001" name="Big room" maxUsers="5000" anonymous="1"/></Rooms>
</LocalService>)";

std::string Login() {
    return "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><UserType "
           "val=\"0\" />"
           "<AppType val=\"11\" /><UserLoginType val=\"2\" /><UserName val=\"\" /><ProductName "
           "val=\"QVS001\" />"
           "<UserPassword val=\"\" /></cmd>";
}
std::string const kRoomLogin =
    "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\" /><RoomNodeID val=\"100\" /><RoomAppID val=\"11\" "
    "/></cmd>";

// Plain text search, not an XML parse: it finds the element only when val is its first attribute,
// and leaves entities undecoded. With name LocalUserID, the text <LocalUserID val="42" /> gives
// 42; an absent element gives an empty string.
std::string Field(std::string const& text, char const* name) {
    std::string key = std::string("<") + name + " val=\"";
    size_t p = text.find(key);
    if (p == std::string::npos) return {};
    p += key.size();
    return text.substr(p, text.find('"', p) - p);
}

// The user id and token must come from the same participant's front login; i only makes the
// display name distinct.
std::string Enter(uint32_t user, std::string const& token, int i) {
    return "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><RoomSrvNodeID "
           "val=\"200\" />"
           "<RoomID val=\"1001\" /><UserID val=\"" +
           std::to_string(user) + "\" /><UserName val=\"participant " + std::to_string(i) +
           "\" /><UserType val=\"0\" /><Token val=\"" + token +
           "\" /><VerifyMode val=\"1\" /><RoomPassword val=\"\" /><LanCode val=\"1\" /><Capability><Mode "
           "val=\"1\" />"
           "<DownBitrate val=\"0\" /></Capability></cmd>";
}

// DstUserID is 0 instead of one participant's id: the expected total of n * (n - 1) deliveries
// depends on the line going to everyone else.
std::string Chat(uint32_t user, int i) {
    return "<cmd id=\"6512\"><SrcUserID val=\"" + std::to_string(user) +
           "\" /><DstUserID val=\"0\" /><Color val=\"0\" /><Text val=\"hello from participant " +
           std::to_string(i) +
           "\" /><Font Name=\"Sans\" Width=\"0\" Height=\"-12\" Weight=\"400\" Underline=\"0\" "
           "StrikeOut=\"0\" "
           "CharSet=\"0\" Italic=\"0\" /></cmd>";
}

struct ChildStats {
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// The process must not have been reaped yet, as its /proc entries go away with it.
ChildStats Stats(pid_t pid) {
    ChildStats s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name in parentheses; utime and stime are the
    // 14th and 15th fields of the line.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // The first token after the parenthesis is the state letter, field 3 of the line, hence the
    // start at 3. The times are in clock ticks: utime 200 and stime 50 at 100 ticks a second make
    // 2.5 s.
    for (int i = 3; rest >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) {
            stime = std::stoull(f);
            break;
        }
    }
    s.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The value is in kB after some blanks; stod skips the blanks and stops at the unit, so 51200
    // kB becomes 50 MiB.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) s.peakMiB = std::stod(line.substr(6)) / 1024.0;
    return s;
}

class Child {
public:
    bool Start(std::string const& dir) {
        std::string cfg = dir + "/bench.xml", ports = dir + "/ports";
        std::ofstream(cfg) << kConfig;
        std::vector<std::string> args = {QV_LOCALSERVICE_EXE, "--config", cfg, "--quiet", "--log-dir", dir,
                                         "--ports-file",      ports};
        // The pointers lead into the strings of args, so args must stay unchanged until the spawn
        // is done; the null pointer ends the list, as posix_spawn requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Every thread of the service on one core, the last this process may use (a child inherits
        // the spawning thread's mask); the clients, started after it, run on the others.
        cpu_set_t one;
        CPU_ZERO(&one);
        if (sched_getaffinity(0, sizeof m_mask, &m_mask) == 0) {
            // Searches downwards and stops at the first hit: with processors 0 to 3 allowed, core
            // becomes 3 and the clients keep 0 to 2. If the mask can't be read, core stays -1 and
            // all pinning is skipped.
            for (int c = CPU_SETSIZE - 1; c >= 0 && core < 0; --c)
                if (CPU_ISSET(c, &m_mask)) core = c;
        }
        if (core >= 0) {
            CPU_SET(core, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (core >= 0) {
            // Moves this thread off the service's core at once, even when the spawn failed. With a
            // single allowed processor nothing would be left, so the full mask is used and both
            // sides share it.
            cpu_set_t others = m_mask;
            CPU_CLR(core, &others);
            sched_setaffinity(0, sizeof(cpu_set_t), CPU_COUNT(&others) > 0 ? &others : &m_mask);
        }
        if (rc != 0) return false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The file appears some time after the spawn, so it is reopened and read from the top
        // every 20 ms until both ports are non-zero, or for 20 s at most.
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(ports);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("login=", 0) == 0) login = static_cast<uint16_t>(std::stoi(line.substr(6)));
                if (line.rfind("room=", 0) == 0) room = static_cast<uint16_t>(std::stoi(line.substr(5)));
            }
            if (login && room) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Gives the calling thread its first mask back, then ends and reaps the process. Both members
    // return to -1, so the destructor does nothing after an explicit call.
    void Stop() {
        if (core >= 0) sched_setaffinity(0, sizeof m_mask, &m_mask);
        core = -1;
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Child() { Stop(); }
    pid_t pid = -1;
    int core = -1;
    uint16_t login = 0, room = 0;

private:
    // The affinity before pinning, kept for Stop to restore; meaningful only while core is not -1.
    cpu_set_t m_mask{};
};

void BM_ServiceRoom(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    ChildStats stats;
    size_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
        char tmpl[] = "/tmp/qv-localservice-bench-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        // The order of declaration matters: on an early exit the locals go in reverse, so the host
        // is stopped first, then the client is destroyed, then the host, and last the service
        // process is ended.
        Child child;
        SessionHost host;
        std::string err;
        if (!child.Start(dir) || !host.Start(dir, 8192, err)) {
            state.SkipWithError("the service or the client sessions did not start");
            break;
        }
        // The host stops before the client goes: its callbacks reach the client.
        struct StopFirst {
            SessionHost& h;
            ~StopFirst() { h.Stop(); }
        };
        testing::SessionClient client(SessionHost::Interface(host.NewManager()));
        StopFirst stopFirst{host};
        state.ResumeTiming();

        // Front logins, all at once.
        std::vector<uint16_t> fronts(n), rooms(n);
        std::vector<uint32_t> ids(n);
        std::vector<std::string> tokens(n);
        for (int i = 0; i < n; ++i) fronts[i] = client.Begin(child.login, 20);
        for (int i = 0; i < n; ++i) {
            client.WaitEvent(fronts[i], SESSION_EVENT_CREATED);
            client.Send(fronts[i], Login());
            client.Send(fronts[i], kRoomLogin);
        }
        for (int i = 0; i < n; ++i) {
            // The first answer belongs to the login and carries the user id; the second belongs to
            // the room login and carries the token.
            auto got = client.Texts(fronts[i], 2);
            if (got.size() < 2) {
                state.SkipWithError("a front login was not answered");
                return;
            }
            ids[i] = static_cast<uint32_t>(std::stoul(Field(got[0], "LocalUserID")));
            tokens[i] = Field(got[1], "Token");
            client.Close(fronts[i]);
        }
        // Room entries, all at once.
        for (int i = 0; i < n; ++i) {
            rooms[i] = client.Begin(child.room, 11);
            // Set before anything is sent on the session, so that no answer arrives ahead of the
            // switch to counting.
            client.CountOnly(rooms[i]);
        }
        for (int i = 0; i < n; ++i) {
            client.WaitEvent(rooms[i], SESSION_EVENT_CREATED);
            client.Send(rooms[i], Enter(ids[i], tokens[i], i));
            client.Send(rooms[i], "<cmd id=\"6517\" />");
        }
        // A user list (or an announcement) reaches a participant only once
        // it has finished entering: then it receives the room's chat.
        bool entered = client.WaitFor(
            [&] {
                for (int i = 0; i < n; ++i)
                    if (client.CountOf(rooms[i], 6602) == 0) return false;
                return true;
            },
            300000);
        if (!entered) {
            state.SkipWithError("not every participant entered");
            break;
        }
        for (int i = 0; i < n; ++i) client.Send(rooms[i], Chat(ids[i], i));
        // Each line reaches the n - 1 others.
        size_t const expected = static_cast<size_t>(n) * (n - 1);
        bool all = client.WaitFor([&] { return client.TotalOf(6612) >= expected; }, 300000);
        state.PauseTiming();
        if (!all) {
            state.SkipWithError("not every chat line arrived");
            break;
        }
        delivered = client.TotalReceived();
        // Must come before the child is stopped, which removes the figures.
        stats = Stats(child.pid);
        child.Stop();
        host.Stop();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["participants"] = n;
    state.counters["service_cores"] = 1;
    state.counters["messages_received"] = static_cast<double>(delivered);
    state.counters["service_cpu_s"] = stats.cpuSeconds;
    state.counters["service_peak_MiB"] = stats.peakMiB;
    // The CPU time covers the child's whole life, start and logins included, not just the timed
    // part: 2 s over 1000000 messages gives 2 us.
    state.counters["service_us_per_msg"] =
        delivered ? stats.cpuSeconds * 1e6 / static_cast<double>(delivered) : 0;
}
// Wall time is used because the service's work is done in another process, which this one's CPU
// time would not show.
BENCHMARK(BM_ServiceRoom)
    ->Arg(100)
    ->Arg(300)
    ->Arg(600)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Counts each payload the core sends and reports success, so no transport cost enters the figure.
class CountingEndpoint : public ServiceEndpoint {
public:
    bool Send(std::string_view payload) override {
        ++messages;
        bytes += payload.size();
        return true;
    }
    void Close(CloseMode) override {}
    size_t messages = 0, bytes = 0;
};

// Nothing is excluded from the timing here: building the service, the logins and the entries count
// along with the chat.
void BM_CoreRoom(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    size_t messages = 0;
    for (auto _ : state) {
        ServiceConfig cfg;
        std::string err;
        ParseServiceConfig(kConfig, cfg, err);
        cfg.loginPort = 1;
        cfg.roomPort = 2;
        ServiceLog log([](std::string const&) {});
        LocalService svc(cfg, log);
        // Sized once, as the service is handed pointers to the elements and growth would move
        // them. Connection c uses element c - 1.
        std::vector<CountingEndpoint> eps(static_cast<size_t>(n) * 2);
        auto feed = [&](uint32_t conn, std::string const& text) {
            std::string payload;
            PackPayload(text, true, payload);
            svc.OnData(conn, reinterpret_cast<uint8_t const*>(payload.data()), payload.size());
        };
        for (int i = 0; i < n; ++i) {
            // Participant 0 has connections 1 (front) and 2 (room), participant 3 has 7 and 8; the
            // chat loop relies on this when it computes 2 * i + 2.
            uint32_t f = static_cast<uint32_t>(2 * i + 1), r = f + 1;
            svc.OnAccepted(f, &eps[2 * i], 20, 1);
            feed(f, Login());
            feed(f, kRoomLogin);
            svc.OnClosed(f);
            svc.OnAccepted(r, &eps[2 * i + 1], 11, 2);
            // The guest ids and tokens come from the service's own state.
            auto& tickets = svc.State().tickets;
            // Takes the entry with the last key as the ticket of the login just fed, so this must
            // run before the next participant logs in.
            auto const& t = tickets.rbegin()->second;
            feed(r, Enter(t.userId, t.token, i));
            feed(r, "<cmd id=\"6517\" />");
        }
        for (int i = 0; i < n; ++i) {
            Connection* c = svc.State().FindConnection(static_cast<uint32_t>(2 * i + 2));
            feed(static_cast<uint32_t>(2 * i + 2), Chat(c->userId, i));
        }
        messages = 0;
        // Sums front and room endpoints alike, so login and entry answers count beside the chat
        // lines.
        for (auto& e : eps) messages += e.messages;
    }
    state.counters["participants"] = n;
    state.counters["messages_sent"] = static_cast<double>(messages);
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreRoom)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
