// A PulseAudio server of the test's own: its runtime, state and home folders
// under a temporary folder, one null sink of 16 kHz mono (or the devices the
// test's own script loads), a socket that only this test uses, no D-Bus and
// no autospawn. Nothing of the system's sound set-up is read or touched, and
// the server dies with the test process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

class PrivatePulseServer {
public:
    PrivatePulseServer() = default;
    ~PrivatePulseServer() { Stop(); }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // The devices of a server started without a script of its own.
    static std::string DefaultDevices() {
        return "load-module module-null-sink sink_name=qvtest rate=16000 channels=1"
               " sink_properties=device.description=QvTestSink\n";
    }

    // Starts the server with `devices` (lines of a server script) and waits
    // until it answers; false with the reason.
    bool Start(std::string& error, const std::string& devices = DefaultDevices()) {
        namespace fs = std::filesystem;
        static std::atomic<int> started{0};
        m_dir = fs::temp_directory_path() /
                ("qv-pulse-" + std::to_string(::getpid()) + "-" + std::to_string(started.fetch_add(1)));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "runtime");
        fs::create_directories(m_dir / "state");
        ::chmod((m_dir / "runtime").c_str(), 0700);
        m_socket = (m_dir / "runtime" / "native").string();
        {
            std::ofstream script(m_dir / "server.pa");
            script << devices << "load-module module-native-protocol-unix socket=" << m_socket
                   << " auth-anonymous=1\n";
        }
        const std::string log = (m_dir / "server.log").string();
        ::setenv("PULSE_COOKIE", Cookie().c_str(), 1);
        m_pid = ::fork();
        if (m_pid < 0) {
            error = "fork failed";
            return false;
        }
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            const std::string home = "HOME=" + m_dir.string();
            const std::string runtime = "XDG_RUNTIME_DIR=" + (m_dir / "runtime").string();
            const std::string pulseRuntime = "PULSE_RUNTIME_PATH=" + (m_dir / "runtime").string();
            const std::string state = "PULSE_STATE_PATH=" + (m_dir / "state").string();
            const std::string config = "XDG_CONFIG_HOME=" + (m_dir / "config").string();
            const std::string cookie = "PULSE_COOKIE=" + Cookie();
            const std::string script = (m_dir / "server.pa").string();
            char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"),
                                 const_cast<char*>(home.c_str()),
                                 const_cast<char*>(runtime.c_str()),
                                 const_cast<char*>(pulseRuntime.c_str()),
                                 const_cast<char*>(state.c_str()),
                                 const_cast<char*>(config.c_str()),
                                 const_cast<char*>(cookie.c_str()),
                                 const_cast<char*>("DBUS_SESSION_BUS_ADDRESS=disabled:"),
                                 const_cast<char*>("DBUS_SYSTEM_BUS_ADDRESS=disabled:"),
                                 nullptr};
            char* const argv[] = {const_cast<char*>("pulseaudio"),
                                  const_cast<char*>("-n"),
                                  const_cast<char*>("-F"),
                                  const_cast<char*>(script.c_str()),
                                  const_cast<char*>("--daemonize=no"),
                                  const_cast<char*>("--exit-idle-time=-1"),
                                  const_cast<char*>("--use-pid-file=no"),
                                  const_cast<char*>("--disable-shm=yes"),
                                  const_cast<char*>("--log-target=stderr"),
                                  nullptr};
            ::execve("/usr/bin/pulseaudio", argv, env);
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                error = "the server ended at once: " + Log();
                return false;
            }
            if (fs::exists(m_socket) && Run("pactl info >/dev/null 2>&1") == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error = "the server did not answer: " + Log();
        Stop();
        return false;
    }

    // True when the server ended as asked: by its own exit with status 0
    // or by the SIGTERM sent (a crash or an earlier death is false).
    bool Stop() {
        bool clean = true;
        if (m_pid > 0) {
            clean = ::waitpid(m_pid, nullptr, WNOHANG) == 0;  // still running until asked
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            clean = clean && ((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                              (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM));
            m_pid = -1;
        }
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
            m_dir.clear();
        }
        return clean;
    }

    // The server as PulseAudio clients name it.
    std::string Address() const { return "unix:" + m_socket; }
    // Runs a shell command line against this server only, with a home
    // and a cookie of its own.
    int Run(const std::string& command) const {
        const std::string line = "export PULSE_SERVER='" + Address() + "' PULSE_COOKIE='" + Cookie() +
                                 "' HOME='" + m_dir.string() + "' XDG_CONFIG_HOME='" +
                                 (m_dir / "config").string() +
                                 "' DBUS_SESSION_BUS_ADDRESS=disabled:; unset DISPLAY; " + command;
        return std::system(line.c_str());
    }
    // The cookie file of the server's clients; this process uses it too
    // (PULSE_COOKIE), so that the library never writes one in the home folder.
    std::string Cookie() const { return (m_dir / "cookie").string(); }
    std::string Folder() const { return m_dir.string(); }
    std::string Log() const {
        std::ifstream in(m_dir / "server.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
};

}  // namespace audiotest
