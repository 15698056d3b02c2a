// qv-localservice: the meeting service's servers on this machine, for the
// client to sign in to, enter rooms and meet, and for tests to break in
// chosen ways.
//
//   qv-localservice [--config FILE] [--fault RULE]... [--log FILE] [--quiet]
//                   [--log-dir DIR] [--files-dir DIR] [--ports-file FILE]
//                   [--sharing SETTINGS]
//                   [--update-only]
//
// It prints the addresses it serves and runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framecore/zarivuve/WLog.h"
#include "localservice/ServiceConfig.h"
#include "localservice/SessionTransport.h"
#include "localservice/UpdateServer.h"

using namespace LOCALSERVICE;

namespace {

// The caller picks the stream: --help prints to stdout and exits 0, an unknown argument prints to
// stderr and exits 2. The text is written by hand and not built from the option tables below, so
// an option added there has to be added here too.
void Usage(FILE* to) {
    std::fprintf(
        to,
        "usage: qv-localservice [--config FILE] [--fault RULE]... [--log FILE] [--quiet]\n"
        "                       [--log-dir DIR] [--files-dir DIR] [--ports-file FILE] [--update-only]\n"
        "                       [--sharing SETTINGS]\n"
        "  --config FILE      accounts, rooms and ports (default: localservice.xml beside the program)\n"
        "  --fault RULE       inject a fault, e.g. delay:6601:500 or update:required (repeatable)\n"
        "  --sharing SETTINGS what the test sharer shows, e.g. \"width=800 height=600 format=rgb565\n"
        "                     encoding=Tight frames=10 fps=10 version=3.8\"\n"
        "  --log FILE         also write the service's log lines to FILE\n"
        "  --quiet            no log lines on standard error\n"
        "  --log-dir DIR      folder for the network library's log (default: the system's temp folder)\n"
        "  --files-dir DIR    keep what is uploaded below DIR, a folder per room (default: a folder\n"
        "                     of the run's own below the system's temp folder, removed at the end)\n"
        "  --ports-file FILE  write login=, room=, group= and file= lines once listening\n"
        "  --update-only      serve only the update check, on the login port\n");
}

// Resolves the link to the running binary, so the default configuration is found beside the
// program whatever the working directory is. When the link cannot be read the answer is ".", and
// the lookup falls back to the working directory.
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string Address(std::string const& host, uint16_t port) {
    return "TCP:" + host + ":" + std::to_string(port);
}

// An empty string in logFile, portsFile, filesDir or sharing means the option was not given; main
// tests for that, so passing "" on the command line has the same effect as leaving the option out.
struct Options {
    std::string configPath = ProgramDir() + "/localservice.xml";
    std::vector<std::string> faults;
    std::string logFile, portsFile, filesDir, sharing;
    std::string logDir = (std::filesystem::temp_directory_path() / "qv-localservice").string();
    bool quiet = false, updateOnly = false;
};

// Maps an option name to the string member it fills, so a new single-value option needs just a row
// here. Given twice, the later value replaces the earlier one; --fault is handled apart in
// ParseArgs because its values add up.
constexpr struct {
    char const* name;
    std::string Options::*field;
} kValueOptions[] = {
    {"--config", &Options::configPath}, {"--log", &Options::logFile},
    {"--log-dir", &Options::logDir},    {"--files-dir", &Options::filesDir},
    {"--sharing", &Options::sharing},   {"--ports-file", &Options::portsFile},
};

constexpr struct {
    char const* name;
    bool Options::*field;
} kFlags[] = {{"--quiet", &Options::quiet}, {"--update-only", &Options::updateOnly}};

// -1 when the program goes on, else its exit code.
int ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string const a = argv[i];
        // Captures i by reference, so taking the value also moves the argument loop past it. The
        // next argument is taken whatever it looks like: "--log --quiet" logs to a file named
        // --quiet and does not set the flag. With nothing left, the process ends here with code 2.
        auto value = [&](char const* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qv-localservice: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        bool known = false;
        for (auto const& v : kValueOptions) {
            if (a != v.name) continue;
            o.*v.field = value(v.name);
            known = true;
        }
        for (auto const& f : kFlags) {
            if (a != f.name) continue;
            o.*f.field = true;
            known = true;
        }
        if (known) continue;
        if (a == "--fault") {
            o.faults.push_back(value("--fault"));
        } else if (a == "--help" || a == "-h") {
            // Arguments are handled from left to right, so help counts only if nothing before it
            // was wrong: "--bad --help" exits 2, "--help --bad" exits 0.
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "qv-localservice: unknown argument %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    return -1;
}

// What serves, kept until the end; destroyed from the last member up, so
// that a server goes before what it answers from.
struct Servers {
    // Set in the normal mode, while the three members after it are set in update-only mode.
    // WritePortsFile and the shutdown in main tell the modes apart by which pointer is null.
    std::unique_ptr<SessionTransport> sessions;
    std::unique_ptr<LocalService> updateCore;
    std::unique_ptr<UpdateResponder> responder;
    std::unique_ptr<UpdateServer> updateServer;
    std::vector<std::string> lines;
};

// Each answers the program's exit code when it cannot start, else -1.
int StartUpdateOnly(ServiceConfig& config, ServiceLog& log, Options const& o, Servers& s) {
    std::string error;
    // The core is needed here although no sessions are served: it holds the configuration and the
    // parsed fault rules that the responder answers from. A rule that does not parse makes ok()
    // false, which exits with 2 like a bad argument, while a port that cannot be served exits with
    // 1.
    s.updateCore = std::make_unique<LocalService>(config, log, o.faults);
    if (!s.updateCore->ok()) {
        std::fprintf(stderr, "qv-localservice: %s\n", s.updateCore->error().c_str());
        return 2;
    }
    s.responder = std::make_unique<UpdateResponder>(s.updateCore->Config(), s.updateCore->Faults(), log);
    s.updateServer = std::make_unique<UpdateServer>(*s.responder, log);
    // The order matters: Start runs only once Listen has succeeded. Start is not handed the error
    // string, so when it is the one that fails, error may be empty and the fixed text is printed.
    if (!s.updateServer->Listen(config.host, config.loginPort, error) || !s.updateServer->Start()) {
        std::fprintf(stderr, "qv-localservice: %s\n",
                     error.empty() ? "the update server did not start" : error.c_str());
        return 1;
    }
    s.lines.push_back("update check   " + Address(config.host, s.updateServer->Port()));
    // Puts the port the server reports back into the configuration, which is why this function
    // takes config by non-const reference and StartSessions does not.
    config.loginPort = s.updateServer->Port();
    return -1;
}

int StartSessions(ServiceConfig const& config, ServiceLog& log, Options const& o, Servers& s) {
    std::error_code ec;
    std::filesystem::create_directories(o.logDir, ec);
    // The media relay's QoS library keeps its log and settings file below
    // HOME/Documents: the service gives it a folder of its own, so that
    // it never writes the user's (nor a client's on this machine).
    const std::string mediaHome = (std::filesystem::path(o.logDir) / "media-home").string();
    std::filesystem::create_directories(mediaHome, ec);
    // Has to come before the transport is created and started, since changing the environment is
    // not safe while other threads may read it. The 1 replaces a HOME that is already set; the
    // change holds for this process and what it starts, not for the calling shell.
    setenv("HOME", mediaHome.c_str(), 1);
    s.sessions = std::make_unique<SessionTransport>(config, log, o.faults);
    SessionTransport::Options options;
    options.logDir = o.logDir;
    std::string error;
    // The ports below are asked from the transport and not taken from config, so they may be read
    // only after this has succeeded.
    if (!s.sessions->Start(options, error)) {
        std::fprintf(stderr, "qv-localservice: %s\n", error.c_str());
        return 1;
    }
    SessionTransport const& t = *s.sessions;
    s.lines.push_back("login          " + Address(config.host, t.LoginPort()) +
                      "  (update check; front server, application " + std::to_string(config.frontAppId) +
                      ")");
    s.lines.push_back("room server    " + Address(config.host, t.RoomPort()));
    for (uint16_t g : t.GroupPorts()) s.lines.push_back("group rooms    " + Address(config.host, g));
    s.lines.push_back("file server    " + Address(config.host, t.FilePort()) + "  (applications " +
                      std::to_string(config.fileAppId) + " and " + std::to_string(config.transferAppId) +
                      "; sharing relay, application " + std::to_string(config.sharingAppId) + ")");
    s.lines.push_back("media server   " + Address(config.host, t.MediaPort()) +
                      "  (TCP and UDP, application " + std::to_string(config.mediaAppId) + ")");
    return -1;
}

// Written beside and renamed, so that a reader never sees half of it.
void WritePortsFile(std::string const& portsFile, Servers const& s) {
    // The temporary file lies in the same folder as the final one, so the rename stays within one
    // file system and replaces an older ports file in one step.
    std::ofstream out(portsFile + ".tmp");
    if (s.sessions) {
        SessionTransport const& t = *s.sessions;
        out << "login=" << t.LoginPort() << "\nroom=" << t.RoomPort() << "\ngroup=";
        // Ports are joined by commas, so 7001 and 7002 give "group=7001,7002"; without group ports
        // the line is "group=" with nothing after it.
        for (size_t i = 0; i < t.GroupPorts().size(); ++i) out << (i ? "," : "") << t.GroupPorts()[i];
        out << "\nfile=" << t.FilePort() << "\nmedia=" << t.MediaPort() << "\n";
    } else {
        out << "login=" << s.updateServer->Port() << "\n";
    }
    // Flushes and closes before the rename; otherwise the final name could appear while part of
    // the text is still in the stream's buffer.
    out.close();
    std::error_code renameError;
    std::filesystem::rename(portsFile + ".tmp", portsFile, renameError);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int const code = ParseArgs(argc, argv, o); code >= 0) return code;

    ServiceConfig config;
    std::string error;
    if (!LoadServiceConfig(o.configPath, config, error)) {
        std::fprintf(stderr, "qv-localservice: %s\n", error.c_str());
        return 1;
    }
    // The command line wins over the configuration file, so these two assignments must stay after
    // the load and before any server is built from config.
    if (!o.sharing.empty()) config.sharer = o.sharing;
    if (!o.filesDir.empty()) config.filesDir = std::filesystem::absolute(o.filesDir).string();
    std::unique_ptr<ZARIVUVE::WLog> fileLog;
    if (!o.logFile.empty()) {
        std::filesystem::path p = std::filesystem::absolute(o.logFile);
        fileLog = std::make_unique<ZARIVUVE::WLog>(ZARIVUVE::WLOG_MODE_FILE, 3, p.c_str(), 0, nullptr);
    }
    // The lambda refers to o and fileLog, so both are declared before log and outlive it. --quiet
    // silences standard error alone; the file still gets each line. Lines are passed through "%s",
    // so a percent sign in them is not read as a format.
    ServiceLog log([&](std::string const& line) {
        if (!o.quiet) std::fprintf(stderr, "%s\n", line.c_str());
        if (fileLog) fileLog->Print("%s\n", line.c_str());
    });

    // Signals are taken by sigwait below; every thread started from here on
    // inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must stay ahead of the start calls below. A server thread with these signals unblocked could
    // receive one and end the process by the default action, skipping Stop and the destructors. A
    // signal that arrives during startup stays pending and is taken by sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared after config, fileLog and log, so the servers are destroyed before the things they
    // were given references to.
    Servers s;
    int const code = o.updateOnly ? StartUpdateOnly(config, log, o, s) : StartSessions(config, log, o, s);
    if (code >= 0) return code;
    std::printf("qv-localservice: %s\n", o.configPath.c_str());
    for (auto const& l : s.lines) std::printf("  %s\n", l.c_str());
    std::printf("  (accounts %zu, rooms %zu; stop with Ctrl+C)\n", config.accounts.size(),
                config.rooms.size());
    // Into a pipe or file stdout is buffered, and the process now blocks in sigwait; without the
    // flush a reader would not see the addresses until the end.
    std::fflush(stdout);
    // Written only after a successful start, so a script can wait for the file to appear and then
    // connect.
    if (!o.portsFile.empty()) WritePortsFile(o.portsFile, s);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    log.Line(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    if (s.sessions) s.sessions->Stop();
    if (s.updateServer) s.updateServer->Stop();
    return 0;
}
