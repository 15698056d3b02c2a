// The launcher as the session starts it: in a client bundle laid out for
// each case, with a stand-in client that notes each start. It brings a
// running client forward, starts one that is not running, and ends with a
// reason and a non-zero status when its settings are missing. The last case
// lets dex run the autostart entry, as a desktop session does at login.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/launch/DesktopEntry.h"
#include "platform/launch/InstanceChannel.h"

namespace {

namespace fs = std::filesystem;
using platform::launch::InstanceMessage;
using platform::launch::InstanceServer;

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// text check.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The body is inserted as it is, which lets a case pass broken markup to make the whole list
// unreadable.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

class LauncherBundle : public ::testing::Test {
protected:
    LauncherBundle() {
        // Process ID and test name keep parallel runs apart. The removal below clears what an
        // earlier run with the same ID may have left.
        dir = fs::temp_directory_path() / ("qv-kindler-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // A private runtime folder, set in this process before any server listens or launcher
        // starts. The forked launcher inherits it, so both sides use the same one and not the real
        // session's.
        runtime = dir / "run";
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The space in the bundle name puts every path used below through quoting and argument
        // passing.
        contents = dir / "Quorvane Test.app/Contents";
        // The launcher derives the client's path from this exact nesting; without
        // Library/LoginItems it would refuse to start anything.
        kindler = contents / "Library/LoginItems/Kindler.app/Contents";
        fs::create_directories(contents / "MacOS");
        fs::create_directories(kindler / "MacOS");
        fs::create_directories(kindler / "Resources");
        // A copy, not a link: the launcher finds its bundle through /proc/self/exe, which resolves
        // links and would lead to the build folder instead.
        fs::copy_file(QV_KINDLER, kindler / "MacOS/Kindler");
        marker = dir / "started";
        // The stand-in client notes that it ran.
        const fs::path client = contents / "MacOS/Quorvane";
        // The temporary stream closes at the end of the statement, so the script is complete
        // before anything can execute it. Its name has to match appName in kFullConfig.
        std::ofstream(client) << "#!/bin/sh\necho started >> '" << marker.string() << "'\n";
        fs::permissions(client, fs::perms::owner_all);
    }
    ~LauncherBundle() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir);
    }

    void WriteConfig(const std::string& body) {
        std::ofstream(kindler / "Resources/KindlerCfg.plist") << plist(body);
    }

    // Runs the launcher; its exit status (-1 when it did not end within 10 s)
    // and what it said on standard error.
    int Run(std::string& said, bool serve = false, InstanceServer* server = nullptr,
            std::vector<InstanceMessage>* got = nullptr) {
        const fs::path err = dir / "stderr";
        const pid_t pid = ::fork();
        // The child redirects its standard error to a file and then becomes the launcher. If exec
        // fails, _exit ends the child at once, so it never carries on with the tests.
        if (pid == 0) {
            const std::string exe = (kindler / "MacOS/Kindler").string();
            std::freopen(err.c_str(), "w", stderr);
            ::execl(exe.c_str(), exe.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls instead of blocking because this same process may have to answer the launcher
        // through the server while it runs.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            // With serve set, both server and got must be given, as they are used without a check.
            if (serve) server->serve([&](const InstanceMessage& m) { got->push_back(m); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        said = readFile(err);
        // A launcher killed by a signal also gives -1, the same as one that ran out of time.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The client is started detached and may write its marker after the launcher has ended, so the
    // tests wait for the file. The last look catches a marker that appears as time runs out.
    bool WaitStarted() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(marker)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return fs::exists(marker);
    }

    fs::path dir, runtime, contents, kindler, marker;
};

// appID is the name the test server listens on, appName the file name of the client script.
const char* kFullConfig =
    "<key>appID</key><string>org.test.client</string>\n<key>appName</key><string>Quorvane</string>\n";

TEST_F(LauncherBundle, StartsTheClientThatIsNotRunning) {
    WriteConfig(kFullConfig);
    std::string said;
    EXPECT_EQ(Run(said), 0) << said;
    EXPECT_TRUE(WaitStarted()) << said;
    EXPECT_NE(said.find("started"), std::string::npos) << said;
}

TEST_F(LauncherBundle, BringsTheRunningClientForward) {
    WriteConfig(kFullConfig);
    InstanceServer server;
    // The server must listen before the launcher runs; otherwise the launcher would find no
    // instance and start the script.
    ASSERT_EQ(server.listen("org.test.client"), InstanceServer::ListenResult::Listening);
    std::vector<InstanceMessage> got;
    std::string said;
    EXPECT_EQ(Run(said, true, &server, &got), 0) << said;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, InstanceMessage::Kind::Activate);
    // Gives a wrongly started client time to write its marker, since an immediate check could pass
    // too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(marker)) << "a second client was started";
}

// The last case has both settings, so it gets past the settings check. With no instance running,
// clientExecutable then turns the path down, and its empty result produces the bundle message.
TEST_F(LauncherBundle, EndsWithAReasonWhenItsSettingsAreIncomplete) {
    struct Case {
        const char* name;
        const char* body;  // nullptr: no file
        const char* reason;
    } cases[] = {
        {"no settings file", nullptr, "no launcher settings"},
        {"not a property list", "<key>appID</", "cannot be read"},
        {"no appName", "<key>appID</key><string>org.test.client</string>\n", "\"appName\""},
        {"no appID", "<key>appName</key><string>Quorvane</string>\n", "\"appID\""},
        {"a path for a name",
         "<key>appID</key><string>org.test.client</string>\n<key>appName</key><string>../../x</string>\n",
         "not inside a client bundle"},
    };
    for (const Case& c : cases) {
        // The cases share one bundle, so the previous settings must go before the case that
        // expects no file.
        fs::remove(kindler / "Resources/KindlerCfg.plist");
        if (c.body) WriteConfig(c.body);
        std::string said;
        const int status = Run(said);
        EXPECT_NE(status, 0) << c.name;
        // Needed as well as the check above, because -1 is non-zero too and would pass for a
        // reported failure.
        EXPECT_NE(status, -1) << c.name << ": the launcher did not end";
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.name << ": " << said;
        EXPECT_FALSE(fs::exists(marker)) << c.name;
    }
}

TEST_F(LauncherBundle, SessionAutostartRunsTheLauncher) {
    WriteConfig(kFullConfig);
    // A private configuration folder keeps the entry out of the user's own autostart. It has to be
    // set before the entry is written.
    const fs::path config = dir / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(platform::launch::setAutostartEntry("org.test.kindler", true, "Quorvane",
                                                    (kindler / "MacOS/Kindler").string()));
    // dex, as a session's autostart runs it, over the user's folder only.
    const std::string cmd = "dex --autostart --environment GNOME --search-paths '" +
                            (config / "autostart").string() + "' >'" + (dir / "dex.out").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(rc, 0) << readFile(dir / "dex.out");
    // dex starts the launcher, which starts the script detached, so the marker can appear after
    // dex has returned.
    EXPECT_TRUE(WaitStarted()) << readFile(dir / "dex.out");
}

}  // namespace
