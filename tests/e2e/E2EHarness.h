// End-to-end runs: one qv-localservice (every port chosen by the service
// itself, read back from its ports file) and any number of qv-driver
// processes, in script mode or run to their end, each with a HOME of its own
// and pipes on its standard input and output. Waits are bounded. The
// children's sanitizers write their reports to files below dir/sanitizer;
// the fixture ends every child as a user would and fails on a report.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qve2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& p);

// The generous bound of a single wait.
constexpr std::chrono::milliseconds kWait = 20s;

class Harness {
public:
    // Everything lives below `dir`, which must exist.
    explicit Harness(fs::path dir);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // The service with the default configuration, every port 0, and the
    // given --fault rules; false with the reason in `error`.
    bool StartService(const std::vector<std::string>& faults, std::string& error,
                      const std::vector<std::string>& extraArgs = {});
    // SIGTERM, a bounded wait, then SIGKILL; the exit status (-1 when killed).
    int StopService();
    bool ServiceRunning() const { return m_Service > 0; }
    pid_t ServicePid() const { return m_Service; }
    uint16_t LoginPort() const { return m_LoginPort; }
    // What the ports file says: "login", "room", "group" (a comma list).
    const std::map<std::string, std::string>& Ports() const { return m_Ports; }
    // What the service printed on its standard output and error.
    std::string ServiceOutput() const;
    std::string ServiceLog() const;
    std::vector<std::string> ServiceLogLines() const;
    // Waits (bounded) for a line of the service's log holding `text`.
    bool WaitServiceLog(const std::string& text, std::chrono::milliseconds timeout = kWait);

    // A driver in script mode with `args` after --server/--port; its HOME is
    // dir/<name>. Returns the client's index, -1 when it did not start.
    int StartClient(const std::string& name, const std::vector<std::string>& args);
    // An account client entering `room` from the room list.
    int StartAccount(const std::string& name, const std::string& password, uint32_t room,
                     const std::vector<std::string>& more = {});
    // A guest entering `room` by its number under `nick`.
    int StartGuest(const std::string& name, uint32_t room, const std::string& nick);
    // Waits (bounded) until the client prints "driver: in room <room> as
    // user <user>" (wherever its cursor stands); false when it did not.
    bool WaitEntered(int client, uint32_t room, const std::string& user = "");

    // A driver (not in script mode) with `args` after --server/--port, run
    // to its end; HOME is dir/<name>. Its exit status (-1 when it did not
    // start, was killed or did not end within `timeout`) and in `output`
    // everything it printed.
    int RunDriver(const std::string& name, const std::vector<std::string>& args, std::string& output,
                  std::chrono::milliseconds timeout = 90s);

    void Send(int client, const std::string& line);
    // Closes the client's standard input: the driver leaves the room.
    void CloseInput(int client);
    // Ends every client still running as its user would (the end of its
    // script: it leaves the room) and waits for each; what went wrong
    // (a client that did not end, or ended with a non-zero status).
    std::vector<std::string> EndClients(std::chrono::milliseconds timeout = 30s);
    // The reports the children's sanitizers wrote; empty when none did.
    std::string SanitizerReports() const;

    // The first line after the client's cursor holding `text`; the cursor
    // moves past it. Empty (and the cursor stays) when none came in time or
    // the client's output ended.
    std::string WaitFor(int client, const std::string& text, std::chrono::milliseconds timeout = kWait);
    // Index of the first line at or after `from` holding `text`, waiting
    // for it (the cursor stays); -1 when none came in time.
    int WaitSeen(int client, const std::string& text, std::chrono::milliseconds timeout = kWait,
                 size_t from = 0);
    // Index of the first line at or after `from` holding `text`, -1 if none
    // has been read yet.
    int IndexOf(int client, const std::string& text, size_t from = 0) const;
    // How many lines read so far hold `text`.
    int Count(int client, const std::string& text) const;
    size_t Cursor(int client) const { return m_Clients[client].cursor; }
    std::string Output(int client) const;
    // Everything every client printed, for a failure message.
    std::string AllOutput() const;
    // The last `lines` lines of each client, with where its cursor stands.
    std::string Tails(size_t lines = 40) const;
    fs::path Home(int client) const { return m_Clients[client].home; }
    pid_t Pid(int client) const { return m_Clients[client].pid; }
    // The folder everything lives below (the service's "log" folder too).
    const fs::path& Dir() const { return m_Dir; }

    // Waits for the client to end: its exit status, -1 when it did not end
    // in time (it is then killed).
    int WaitExit(int client, std::chrono::milliseconds timeout = kWait);
    // Kills every client that is still running.
    void KillClients();
    // Reads whatever the clients have printed, waiting at most `ms`.
    void Pump(int ms);

private:
    struct Client {
        std::string name;
        fs::path home;
        pid_t pid = -1;
        int in = -1;
        int out = -1;
        std::string partial;
        std::vector<std::string> lines;
        size_t cursor = 0;
        int status = -1;
        bool ended = false;
    };

    // A driver with `args` after --server/--port; the client's index or -1.
    int Spawn(const std::string& name, const std::vector<std::string>& args);
    void Reap(Client& c, bool kill);
    static std::string EndOf(Client const& c);

    fs::path m_Dir;
    pid_t m_Service = -1;
    uint16_t m_LoginPort = 0;
    std::map<std::string, std::string> m_Ports;
    std::vector<Client> m_Clients;
};

}  // namespace qve2e
