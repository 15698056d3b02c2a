// PipeWire as Debian 12's desktop runs it, but of the test's own and headless:
// a session bus (dbus-daemon), pipewire, WirePlumber and pipewire-pulse, all
// with their runtime, configuration and state folders under a temporary
// folder, and two null devices: the sink "qvtest" (QvTestSink, 16 kHz mono,
// whose monitor records what it plays), the default speaker, and the source
// "qvtest-mic" (QvTestMic), the default microphone. Clients reach it through pipewire-pulse's socket
// (Address) or PipeWire's own tools (Run). Nothing of the system's sound set-up is read or touched; the
// servers die with the test process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

class PrivatePipeWire {
public:
    PrivatePipeWire() = default;
    ~PrivatePipeWire() { Stop(); }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Starts the four and waits until pipewire-pulse answers with the null
    // sink as its default (WirePlumber chose it) and the null source as the
    // default microphone; false with the reason.
    bool Start(std::string& error) {
        namespace fs = std::filesystem;
        m_dir = fs::temp_directory_path() / ("qv-pipewire-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        for (const char* d : {"runtime", "state", "config"}) fs::create_directories(m_dir / d);
        ::chmod((m_dir / "runtime").c_str(), 0700);
        const std::string bus = (m_dir / "runtime" / "bus").string();
        if (!Spawn("dbus-daemon", {"--session", "--address=unix:path=" + bus, "--nofork", "--nopidfile"},
                   error) ||
            !WaitFor(bus, error))
            return Fail(error);
        if (!Spawn("pipewire", {}, error) || !WaitFor((m_dir / "runtime" / "pipewire-0").string(), error))
            return Fail(error);
        if (!Spawn("wireplumber", {}, error) || !Spawn("pipewire-pulse", {}, error) ||
            !WaitFor(Socket(), error))
            return Fail(error);
        // The null devices as a user makes them on a PipeWire desktop (the
        // PulseAudio module pipewire-pulse implements); WirePlumber links
        // streams to these as to any device.
        if (Run("pactl load-module module-null-sink sink_name=qvtest rate=16000 channels=1 channel_map=mono "
                "sink_properties=device.description=QvTestSink >/dev/null") != 0 ||
            Run("pactl load-module module-null-sink media.class=Audio/Source/Virtual sink_name=qvtest-mic "
                "rate=16000 channels=1 channel_map=mono sink_properties=device.description=QvTestMic "
                ">/dev/null") != 0) {
            error = "pipewire-pulse made no null devices";
            return Fail(error);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!AllRunning(error)) return Fail(error);
            // WirePlumber takes the null sink as the default speaker, and
            // its monitor as the default microphone until one is chosen: the
            // source is chosen as a user would in the desktop's settings.
            if (Run("pactl info 2>/dev/null | grep -q '^Default Sink: qvtest$'") == 0 &&
                Run("pactl set-default-source qvtest-mic >/dev/null 2>&1 && "
                    "pactl info 2>/dev/null | grep -q '^Default Source: qvtest-mic$'") == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error = "WirePlumber chose no default sink (or took no default source) within 20 s";
        return Fail(error);
    }

    // Ends them in the reverse order (SIGTERM); true when each ended by it
    // (exit 0, or the signal's default action).
    bool Stop() {
        bool clean = true;
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            if (it->pid <= 0) continue;
            ::kill(it->pid, SIGTERM);
            int status = 0;
            ::waitpid(it->pid, &status, 0);
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) &&
                !(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) {
                clean = false;
                m_stopReport += it->name + " ended with status " + std::to_string(status) + "; ";
            }
            it->pid = -1;
        }
        m_children.clear();
        if (!m_dir.empty() && clean && !std::getenv("QV_KEEP_WORK")) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
            m_dir.clear();
        }
        return clean;
    }
    const std::string& StopReport() const { return m_stopReport; }

    // pipewire-pulse's socket, as PulseAudio clients name a server.
    std::string Address() const { return "unix:" + Socket(); }
    // The environment a client of this server gets (for setenv in the
    // test process too): the server, a cookie file of its own, the runtime
    // folder PipeWire's tools look in, the private session bus.
    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const {
        return {{"PULSE_SERVER", Address()},
                {"PULSE_COOKIE", (m_dir / "cookie").string()},
                {"XDG_RUNTIME_DIR", (m_dir / "runtime").string()},
                {"PIPEWIRE_RUNTIME_DIR", (m_dir / "runtime").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_dir / "runtime" / "bus").string()}};
    }
    // Runs a shell command line against this server only.
    int Run(const std::string& command) const {
        std::string line = "unset DISPLAY; export HOME='" + m_dir.string() + "' XDG_CONFIG_HOME='" +
                           (m_dir / "config").string() + "'";
        for (const auto& [k, v] : ClientEnvironment()) line += " " + k + "='" + v + "'";
        return std::system((line + "; " + command).c_str());
    }
    // What a command printed on standard output.
    std::string Output(const std::string& command) const {
        const std::string file = (m_dir / "out.txt").string();
        if (Run(command + " > '" + file + "' 2>/dev/null") != 0) return {};
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Folder() const { return m_dir.string(); }
    // The servers' logs, for failure messages.
    std::string Logs() const {
        std::string all;
        for (const char* name : {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"}) {
            std::ifstream in(m_dir / (std::string(name) + ".log"));
            all += std::string("--- ") + name + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

private:
    struct Child {
        std::string name;
        pid_t pid;
    };

    std::string Socket() const { return (m_dir / "runtime" / "pulse" / "native").string(); }

    bool Spawn(const std::string& program, const std::vector<std::string>& args, std::string& error) {
        const std::string log = (m_dir / (program + ".log")).string();
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + m_dir.string(),
            "XDG_RUNTIME_DIR=" + (m_dir / "runtime").string(),
            "XDG_CONFIG_HOME=" + (m_dir / "config").string(),
            "XDG_STATE_HOME=" + (m_dir / "state").string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (m_dir / "runtime" / "bus").string()};
        const pid_t pid = ::fork();
        if (pid < 0) {
            error = "fork failed";
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            ::execve(("/usr/bin/" + program).c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        m_children.push_back({program, pid});
        return true;
    }
    bool AllRunning(std::string& error) {
        for (auto& c : m_children) {
            int status = 0;
            if (c.pid > 0 && ::waitpid(c.pid, &status, WNOHANG) == c.pid) {
                error = c.name + " ended at once (status " + std::to_string(status) +
                        (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ": not installed" : "") + ")";
                c.pid = -1;
                return false;
            }
        }
        return true;
    }
    bool WaitFor(const std::string& socket, std::string& error) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!AllRunning(error)) return false;
            if (std::filesystem::exists(socket)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error = socket + " did not come within 20 s";
        return false;
    }
    bool Fail(std::string& error) {
        error += "\n" + Logs();
        Stop();
        return false;
    }

    std::filesystem::path m_dir;
    std::vector<Child> m_children;
    std::string m_stopReport;
};

}  // namespace audiotest
