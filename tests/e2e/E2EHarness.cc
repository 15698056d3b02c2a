/*
 * Runs a service and its driver clients as child processes below one folder, and lets a test steer
 * and read them. StartService learns the login port that Spawn hands to each driver, so it comes
 * before the clients. Commands go down a client's input pipe; its output and errors come back
 * through one other pipe, which Pump cuts into lines for the waiting and searching methods. No
 * thread reads in the background: output moves on only while a method pumps. EndClients lets
 * clients finish, Reap kills them, and StopService ends the service.
 */
#include "tests/e2e/E2EHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qve2e {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as an empty string, so callers see a missing file and an
// empty one alike.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// Cuts text at newlines and drops a carriage return before them; empty lines stay. "a\r\n\nb"
// gives "a", "" and "b", the last one without needing a newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Waits (bounded) for a child; true with its status when it ended.
bool WaitChild(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        // An error such as ECHILD means there is nothing left to wait for, so it counts as ended
        // instead of using up the whole timeout. An interrupted call is tried again.
        if (r < 0 && errno != EINTR) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// The children's sanitizer options: the caller's, and a report file of
// each child's own below `dir` (KIND.PID), which the harness reads.
void SetSanitizerLogs(const fs::path& dir) {
    static const char* const kinds[][2] = {
        {"ASAN_OPTIONS", "asan"}, {"TSAN_OPTIONS", "tsan"}, {"UBSAN_OPTIONS", "ubsan"}};
    // Remembers what the variables held at the first call, because setenv below overwrites them. A
    // second Harness in the same process would otherwise append its log_path to that of the first.
    static std::map<std::string, std::string>* original = [] {
        auto* m = new std::map<std::string, std::string>;
        for (const auto& k : kinds)
            if (const char* v = std::getenv(k[0])) (*m)[k[0]] = v;
        return m;
    }();
    for (const auto& k : kinds) {
        // With ASAN_OPTIONS at "a=1" and dir at /tmp/x the result is "a=1:log_path=/tmp/x/asan". A
        // variable that was not set yields an empty string here and gets no leading colon.
        std::string v = (*original)[k[0]];
        if (!v.empty()) v += ':';
        v += "log_path=" + (dir / k[1]).string();
        setenv(k[0], v.c_str(), 1);
    }
}

}  // namespace

Harness::Harness(fs::path dir) : m_Dir(std::move(dir)) {
    // A driver that goes away while we write to it must not end the test.
    signal(SIGPIPE, SIG_IGN);
    fs::create_directories(m_Dir / "sanitizer");
    // This changes the environment of the test process itself. StartService passes that on as it
    // is and Spawn copies it, so it must be done before a child starts.
    SetSanitizerLogs(m_Dir / "sanitizer");
}

// Closes every open input first, so that the clients wind down side by side under one shared
// deadline, and then collects them in turn. The result has a line for each client that died of a
// signal, gave a non-zero status or had to be killed here. Clients collected earlier are passed
// over, whatever their status was.
std::vector<std::string> Harness::EndClients(std::chrono::milliseconds timeout) {
    std::vector<std::string> problems;
    for (size_t i = 0; i < m_Clients.size(); ++i)
        if (!m_Clients[i].ended) CloseInput(static_cast<int>(i));
    const auto deadline = Clock::now() + timeout;
    for (Client& c : m_Clients) {
        while (!c.ended && c.pid > 0) {
            int status = 0;
            const pid_t r = waitpid(c.pid, &status, WNOHANG);
            if (r == c.pid) {
                c.ended = true;
                c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                if (!WIFEXITED(status))
                    problems.push_back(c.name + " was killed by signal " + std::to_string(WTERMSIG(status)));
                else if (c.status != 0)
                    problems.push_back(c.name + " ended with status " + std::to_string(c.status));
                break;
            }
            // Looked at after waitpid, so a client that has ended by the deadline is still judged
            // by its own status and not as one that hung.
            if (Clock::now() >= deadline) {
                problems.push_back(c.name + " did not end at the end of its script");
                Reap(c, true);
                break;
            }
            // Keeps reading while it waits: a driver whose output pipe is full would block in its
            // write and never come to its end.
            Pump(20);
        }
    }
    return problems;
}

// Joins the non-empty report files, each under its file name. The children should have ended
// before, since a report still being written would be read in part. A folder that cannot be opened
// gives an empty result through ec instead of an exception.
std::string Harness::SanitizerReports() const {
    std::string out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_Dir / "sanitizer", ec)) {
        const std::string text = ReadFile(e.path());
        if (!text.empty()) out += "---- " + e.path().filename().string() + "\n" + text;
    }
    return out;
}

// Ends what the test left running. Children already collected are skipped by both calls, so a test
// may end them itself first.
Harness::~Harness() {
    KillClients();
    StopService();
}

void Harness::KillClients() {
    for (Client& c : m_Clients) Reap(c, true);
}

// Writes a copy of the configuration with its network settings replaced, starts the service on it
// and polls for the file that names its ports. On false, `error` tells the reason, together with
// the service's output if it had been started.
bool Harness::StartService(const std::vector<std::string>& faults, std::string& error,
                           const std::vector<std::string>& extraArgs) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    // An empty QV_SOURCE_DIR counts as unset, and the path built into the test is taken.
    const fs::path original =
        fs::path(src && *src ? src : QV_E2E_SOURCE_DIR) / "localservice" / "localservice.xml";
    std::string xml = ReadFile(original);
    // Every port 0: the service takes free ones itself and says which.
    const std::string from = "<Network ";
    const size_t at = xml.find(from);
    // A missing element passes npos on to `end`, so the one check below covers both a missing
    // start and a missing "/>".
    const size_t end = at == std::string::npos ? at : xml.find("/>", at);
    if (end == std::string::npos) {
        error = "no Network element in " + original.string();
        return false;
    }
    // The 2 takes in the "/>" itself: with `at` 10 and `end` 40, the 32 characters from 10 to 41
    // are replaced.
    xml.replace(
        at, end + 2 - at,
        "<Network host=\"127.0.0.1\" loginPort=\"0\" roomPort=\"0\" groupPorts=\"0 0\" filePort=\"0\"/>");
    const fs::path config = m_Dir / "localservice.xml";
    std::ofstream(config) << xml;
    const fs::path ports = m_Dir / "ports";
    std::vector<std::string> args = {QV_LOCALSERVICE, "--config",
                                     config.string(), "--quiet",
                                     "--ports-file",  ports.string(),
                                     "--log-dir",     (m_Dir / "log").string(),
                                     "--log",         (m_Dir / "service.log").string(),
                                     "--files-dir",   (m_Dir / "files").string()};
    for (const auto& f : faults) {
        args.push_back("--fault");
        args.push_back(f);
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not be changed or grown from here
    // until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = (m_Dir / "service.out").string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open of descriptor 1, so that errors land in service.out too; the other way
    // round they would go to the test's own output.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&m_Service, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself, which is why rc and not errno goes to strerror.
    if (rc != 0) {
        m_Service = -1;
        error = std::string("posix_spawn ") + QV_LOCALSERVICE + ": " + std::strerror(rc);
        return false;
    }
    const auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline) {
        // The service writes the file under another name and renames it, so
        // a file that exists is complete.
        if (fs::exists(ports)) {
            for (const auto& line : Lines(ReadFile(ports))) {
                // A line "login=4000" becomes the entry "login" with the value "4000"; a line
                // without "=" is passed over.
                const size_t eq = line.find('=');
                if (eq != std::string::npos) m_Ports[line.substr(0, eq)] = line.substr(eq + 1);
            }
            // A missing entry reads as an empty string and atoi makes 0 of it, so the check below
            // catches a missing login port as well as a port of 0.
            m_LoginPort = static_cast<uint16_t>(std::atoi(m_Ports["login"].c_str()));
            if (m_LoginPort != 0) return true;
            error = "no login port in " + ports.string();
            return false;
        }
        int status = 0;
        // This waitpid also collects the child, so the pid is forgotten at once; StopService would
        // otherwise signal a number that the system may have given to another process.
        if (waitpid(m_Service, &status, WNOHANG) == m_Service) {
            m_Service = -1;
            error = "the service ended early: " + ReadFile(out);
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    // m_Service stays set after a timeout, so that StopService can still end the process.
    error = "no ports file within 15 s: " + ReadFile(out);
    return false;
}

// Returns the service's exit status. -1 stands for no service to stop, one that outlasted the 10
// seconds after SIGTERM and was killed, or one that a signal ended.
int Harness::StopService() {
    if (m_Service <= 0) return -1;
    kill(m_Service, SIGTERM);
    int status = 0;
    if (!WaitChild(m_Service, 10s, status)) {
        kill(m_Service, SIGKILL);
        waitpid(m_Service, &status, 0);
        m_Service = -1;
        return -1;
    }
    m_Service = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Harness::ServiceOutput() const {
    return ReadFile(m_Dir / "service.out");
}

std::string Harness::ServiceLog() const {
    return ReadFile(m_Dir / "service.log");
}

// Searches the whole log anew each round, so text written before the call counts too. Pumping
// between the looks keeps the clients' pipes from filling up; even a timeout of 0 gets one look.
bool Harness::WaitServiceLog(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (ServiceLog().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        Pump(20);
    }
    return true;
}

std::vector<std::string> Harness::ServiceLogLines() const {
    return Lines(ServiceLog());
}

// Gives the client's index for use with the other methods, or -1 when it did not start.
int Harness::StartClient(const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--script"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Spawn(name, args);
}

// Runs a driver without --script to its end. -1 means that it did not start, ran out of time or
// died of a signal; `output` is left alone only when it did not start.
int Harness::RunDriver(const std::string& name, const std::vector<std::string>& args, std::string& output,
                       std::chrono::milliseconds timeout) {
    const int client = Spawn(name, args);
    if (client < 0) return -1;
    const int status = WaitExit(client, timeout);
    // Everything it printed, up to the end of its output.
    const auto deadline = Clock::now() + 5s;
    while (m_Clients[client].out >= 0 && Clock::now() < deadline) Pump(20);
    output = Output(client);
    return status;
}

// Starts a driver with pipes for its input and output and a home folder named after it; clients of
// the same name share that folder. Returns the index in m_Clients, or -1 with the pipes closed
// again.
int Harness::Spawn(const std::string& name, const std::vector<std::string>& extra) {
    Client c;
    c.name = name;
    c.home = m_Dir / name;
    fs::create_directories(c.home);
    int in[2], out[2];
    // Close-on-exec keeps these ends out of children started later. One that inherited the writing
    // end of this input would hold it open, and CloseInput would no longer give the driver an end
    // of file. The copies made by dup2 for the driver itself do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<std::string> args = {QV_DRIVER, "--server", "127.0.0.1", "--port",
                                     std::to_string(m_LoginPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The caller's environment without its XDG folders, HOME the client's.
    // No client reaches the machine's sound server: a client without the
    // virtual devices has none.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind from position 0 can match only at the very start, so this tests for a prefix:
        // "HOME=/a" is dropped, while "MYHOME=/a" stays.
        if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("XDG_CACHE_HOME=", 0) == 0 ||
            v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("PULSE_", 0) == 0 || v.rfind("QV_AUDIO_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + c.home.string());
    env.push_back("PULSE_SERVER=unix:" + (c.home / "no-sound-server").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    const int rc = posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The driver has its own copies of these two ends. If out[1] stayed open here, reading would
    // never reach the end of the output after the driver has gone.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    c.in = in[1];
    c.out = out[0];
    // Pump reads until nothing is left, which on a blocking pipe would stop the whole test at the
    // first quiet client.
    fcntl(c.out, F_SETFL, fcntl(c.out, F_GETFL) | O_NONBLOCK);
    m_Clients.push_back(std::move(c));
    return static_cast<int>(m_Clients.size()) - 1;
}

int Harness::StartAccount(const std::string& name, const std::string& password, uint32_t room,
                          const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--account",          name,        "--password", password, "--room",
                                     std::to_string(room), "--timeout", "120000"};
    args.insert(args.end(), more.begin(), more.end());
    return StartClient(name, args);
}

int Harness::StartGuest(const std::string& name, uint32_t room, const std::string& nick) {
    return StartClient(name, {"--room-number", std::to_string(room), "--nick", nick, "--timeout", "120000"});
}

// A negative index gives false at once, so the result of StartAccount or StartGuest can be passed
// in unchecked. It searches through WaitSeen and so leaves the client's cursor where it was.
bool Harness::WaitEntered(int client, uint32_t room, const std::string& user) {
    return client >= 0 &&
           WaitSeen(client, "driver: in room " + std::to_string(room) + " as user " + user) >= 0;
}

// Writes the line and its newline completely, going on after short or interrupted writes. Nothing
// is reported when the input is closed or the driver has gone; with SIGPIPE ignored, the write
// then just fails.
void Harness::Send(int client, const std::string& line) {
    Client& c = m_Clients[client];
    if (c.in < 0) return;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(c.in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Gives the driver an end of file on its input. The -1 makes a second call do nothing, where
// closing the old number again could hit a descriptor opened since.
void Harness::CloseInput(int client) {
    Client& c = m_Clients[client];
    if (c.in >= 0) close(c.in);
    c.in = -1;
}

// Waits up to `ms` for output from any client, then takes all that is there from each one that has
// some. It returns as soon as something arrives, so callers loop against a deadline of their own.
void Harness::Pump(int ms) {
    std::vector<pollfd> fds;
    std::vector<Client*> who;
    for (Client& c : m_Clients) {
        if (c.out < 0) continue;
        fds.push_back({c.out, POLLIN, 0});
        who.push_back(&c);
    }
    // Without an open output there is nothing to poll, and the sleep keeps the callers' loops from
    // spinning.
    if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i) {
        // A hang-up counts as well, since only a read that returns 0 closes the output and marks
        // it as finished.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Client& c = *who[i];
        char buf[8192];
        for (;;) {
            const ssize_t n = read(c.out, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;  // nothing more for now
            if (n == 0) {
                // Last words without a newline, as from a driver that died in mid-line, still
                // become a line.
                if (!c.partial.empty()) c.lines.push_back(c.partial);
                c.partial.clear();
                close(c.out);
                c.out = -1;
                break;
            }
            // `partial` carries an unfinished line from one read to the next: "ab\ncd" gives the
            // line "ab" and keeps "cd", which a later "e\n" completes to "cde".
            c.partial.append(buf, static_cast<size_t>(n));
            size_t eol;
            while ((eol = c.partial.find('\n')) != std::string::npos) {
                c.lines.push_back(c.partial.substr(0, eol));
                c.partial.erase(0, eol + 1);
            }
        }
    }
}

// Finds the next line with the text from the cursor on and moves the cursor behind it, so
// successive calls check an order. With the lines a, b, c, a wait for "b" sets the cursor to 2,
// and a later wait for "a" no longer sees the first line. Without a match the result is empty and
// the cursor stays.
std::string Harness::WaitFor(int client, const std::string& text, std::chrono::milliseconds timeout) {
    Client& c = m_Clients[client];
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (size_t i = c.cursor; i < c.lines.size(); ++i) {
            if (c.lines[i].find(text) != std::string::npos) {
                c.cursor = i + 1;
                return c.lines[i];
            }
        }
        const auto now = Clock::now();
        // Asked after the search, so lines already read are looked at even with a timeout of 0.
        // Once the output is closed no more lines can come, and waiting on would be in vain.
        if (now >= deadline || (c.out < 0 && c.partial.empty())) return {};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        Pump(static_cast<int>(std::min<long long>(left, 100)));
    }
}

// Like WaitFor, but searches from `from`, neither uses nor moves the cursor, and returns the
// line's index or -1. It therefore also finds lines that a WaitFor has passed; giving the last
// index plus 1 as `from` finds the next match.
int Harness::WaitSeen(int client, const std::string& text, std::chrono::milliseconds timeout, size_t from) {
    Client& c = m_Clients[client];
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const int at = IndexOf(client, text, from);
        if (at >= 0) return at;
        const auto now = Clock::now();
        if (now >= deadline || (c.out < 0 && c.partial.empty())) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        Pump(static_cast<int>(std::min<long long>(left, 100)));
    }
}

int Harness::IndexOf(int client, const std::string& text, size_t from) const {
    const Client& c = m_Clients[client];
    for (size_t i = from; i < c.lines.size(); ++i)
        if (c.lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// Counts lines and not occurrences: a line with the text twice adds 1. It does not pump, so only
// output read so far is counted.
int Harness::Count(int client, const std::string& text) const {
    int n = 0;
    for (const auto& l : m_Clients[client].lines) n += l.find(text) != std::string::npos;
    return n;
}

std::string Harness::Output(int client) const {
    std::string out;
    for (const auto& l : m_Clients[client].lines) out += l + "\n";
    return out;
}

std::string Harness::AllOutput() const {
    std::string out;
    for (size_t i = 0; i < m_Clients.size(); ++i)
        out += "---- " + m_Clients[i].name + " (" + std::to_string(i) + ")\n" + Output(static_cast<int>(i));
    return out;
}

// How a client that has gone ended, looked at without reaping it: a driver
// that dies silently (a signal) otherwise leaves only its missing lines.
std::string Harness::EndOf(Client const& c) {
    if (c.ended) return ", ended (status " + std::to_string(c.status) + ")";
    if (c.pid <= 0) return "";
    // Zeroed because waitid with WNOHANG also succeeds while the child still runs; an si_pid of 0
    // is what tells that case apart.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return "";
    // si_status has two meanings: the exit status for CLD_EXITED, otherwise the number of the
    // signal.
    if (info.si_code == CLD_EXITED) return ", exited with status " + std::to_string(info.si_status);
    return ", killed by signal " + std::to_string(info.si_status) + " (" + strsignal(info.si_status) + ")";
}

std::string Harness::Tails(size_t lines) const {
    std::string out;
    for (size_t i = 0; i < m_Clients.size(); ++i) {
        const auto& all = m_Clients[i].lines;
        out += "---- " + m_Clients[i].name + " (" + std::to_string(i) + "), cursor " +
               std::to_string(m_Clients[i].cursor) + " of " + std::to_string(all.size()) +
               EndOf(m_Clients[i]) + "\n";
        // Of 50 lines with `lines` at 20 it starts at 30. With fewer lines than asked for it
        // starts at 0, as the unsigned difference would wrap round.
        for (size_t j = all.size() > lines ? all.size() - lines : 0; j < all.size(); ++j)
            out += all[j] + "\n";
    }
    return out;
}

// Gives the exit status, or -1 for a signal or a timeout, after which the client is killed. A
// client already collected returns its recorded status, so asking twice does no harm.
int Harness::WaitExit(int client, std::chrono::milliseconds timeout) {
    Client& c = m_Clients[client];
    if (c.ended) return c.status;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Reads before each look, so that a driver with much to print can get to its end.
        Pump(20);
        int status = 0;
        const pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) {
            c.ended = true;
            c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // What it printed last.
            for (int i = 0; i < 10 && c.out >= 0; ++i) Pump(20);
            CloseInput(client);
            return c.status;
        }
    }
    Reap(c, true);
    return -1;
}

// Closes both pipes and collects the client if that has not been done. Its status is recorded as
// -1 however it ended, and output still in the pipe is lost; the lines already read remain.
void Harness::Reap(Client& c, bool killIt) {
    if (c.in >= 0) close(c.in);
    c.in = -1;
    // A collected pid must not be signalled again, as it may belong to another process by now.
    if (!c.ended && c.pid > 0) {
        int status = 0;
        // Without killIt the wait below lasts until the client ends by itself, for which its input
        // was closed above.
        if (killIt) kill(c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
        c.ended = true;
        c.status = -1;
    }
    if (c.out >= 0) close(c.out);
    c.out = -1;
}

}  // namespace qve2e
