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

std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string Address(std::string const& host, uint16_t port) {
    return "TCP:" + host + ":" + std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
    std::string configPath = ProgramDir() + "/localservice.xml";
    std::vector<std::string> faults;
    std::string logFile, portsFile, filesDir, sharing;
    std::string logDir = (std::filesystem::temp_directory_path() / "qv-localservice").string();
    bool quiet = false, updateOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](char const* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qv-localservice: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--config")
            configPath = value("--config");
        else if (a == "--fault")
            faults.push_back(value("--fault"));
        else if (a == "--log")
            logFile = value("--log");
        else if (a == "--log-dir")
            logDir = value("--log-dir");
        else if (a == "--files-dir")
            filesDir = value("--files-dir");
        else if (a == "--sharing")
            sharing = value("--sharing");
        else if (a == "--ports-file")
            portsFile = value("--ports-file");
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--update-only")
            updateOnly = true;
        else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "qv-localservice: unknown argument %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    ServiceConfig config;
    std::string error;
    if (!LoadServiceConfig(configPath, config, error)) {
        std::fprintf(stderr, "qv-localservice: %s\n", error.c_str());
        return 1;
    }
    if (!sharing.empty()) config.sharer = sharing;
    if (!filesDir.empty()) config.filesDir = std::filesystem::absolute(filesDir).string();
    std::unique_ptr<ZARIVUVE::WLog> fileLog;
    if (!logFile.empty()) {
        std::filesystem::path p = std::filesystem::absolute(logFile);
        fileLog = std::make_unique<ZARIVUVE::WLog>(ZARIVUVE::WLOG_MODE_FILE, 3, p.c_str(), 0, nullptr);
    }
    ServiceLog log([&](std::string const& line) {
        if (!quiet) std::fprintf(stderr, "%s\n", line.c_str());
        if (fileLog) fileLog->Print("%s\n", line.c_str());
    });

    // Signals are taken by sigwait below; every thread started from here on
    // inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::vector<std::string> lines;
    std::unique_ptr<SessionTransport> sessions;
    std::unique_ptr<LocalService> updateCore;
    std::unique_ptr<UpdateResponder> responder;
    std::unique_ptr<UpdateServer> updateServer;
    if (updateOnly) {
        updateCore = std::make_unique<LocalService>(config, log, faults);
        if (!updateCore->ok()) {
            std::fprintf(stderr, "qv-localservice: %s\n", updateCore->error().c_str());
            return 2;
        }
        responder = std::make_unique<UpdateResponder>(updateCore->Config(), updateCore->Faults(), log);
        updateServer = std::make_unique<UpdateServer>(*responder, log);
        if (!updateServer->Listen(config.host, config.loginPort, error) || !updateServer->Start()) {
            std::fprintf(stderr, "qv-localservice: %s\n",
                         error.empty() ? "the update server did not start" : error.c_str());
            return 1;
        }
        lines.push_back("update check   " + Address(config.host, updateServer->Port()));
        config.loginPort = updateServer->Port();
    } else {
        std::error_code ec;
        std::filesystem::create_directories(logDir, ec);
        // The media relay's QoS library keeps its log and settings file below
        // HOME/Documents: the service gives it a folder of its own, so that
        // it never writes the user's (nor a client's on this machine).
        const std::string mediaHome = (std::filesystem::path(logDir) / "media-home").string();
        std::filesystem::create_directories(mediaHome, ec);
        setenv("HOME", mediaHome.c_str(), 1);
        sessions = std::make_unique<SessionTransport>(config, log, faults);
        SessionTransport::Options options;
        options.logDir = logDir;
        if (!sessions->Start(options, error)) {
            std::fprintf(stderr, "qv-localservice: %s\n", error.c_str());
            return 1;
        }
        lines.push_back("login          " + Address(config.host, sessions->LoginPort()) +
                        "  (update check; front server, application " + std::to_string(config.frontAppId) +
                        ")");
        lines.push_back("room server    " + Address(config.host, sessions->RoomPort()));
        for (uint16_t g : sessions->GroupPorts())
            lines.push_back("group rooms    " + Address(config.host, g));
        lines.push_back("file server    " + Address(config.host, sessions->FilePort()) + "  (applications " +
                        std::to_string(config.fileAppId) + " and " + std::to_string(config.transferAppId) +
                        "; sharing relay, application " + std::to_string(config.sharingAppId) + ")");
        lines.push_back("media server   " + Address(config.host, sessions->MediaPort()) +
                        "  (TCP and UDP, application " + std::to_string(config.mediaAppId) + ")");
    }
    std::printf("qv-localservice: %s\n", configPath.c_str());
    for (auto const& l : lines) std::printf("  %s\n", l.c_str());
    std::printf("  (accounts %zu, rooms %zu; stop with Ctrl+C)\n", config.accounts.size(),
                config.rooms.size());
    std::fflush(stdout);

    if (!portsFile.empty()) {
        std::ofstream out(portsFile + ".tmp");
        if (sessions) {
            out << "login=" << sessions->LoginPort() << "\nroom=" << sessions->RoomPort() << "\ngroup=";
            for (size_t i = 0; i < sessions->GroupPorts().size(); ++i)
                out << (i ? "," : "") << sessions->GroupPorts()[i];
            out << "\nfile=" << sessions->FilePort() << "\nmedia=" << sessions->MediaPort() << "\n";
        } else {
            out << "login=" << updateServer->Port() << "\n";
        }
        out.close();
        std::error_code renameError;
        std::filesystem::rename(portsFile + ".tmp", portsFile, renameError);
    }

    int sig = 0;
    sigwait(&stopSignals, &sig);
    log.Line(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    if (sessions) sessions->Stop();
    if (updateServer) updateServer->Stop();
    return 0;
}
