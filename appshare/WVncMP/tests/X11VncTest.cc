// The viewer against a real RFB server: x11vnc (run black-box) on a virtual
// X display (Xvfb) whose root window shows a known tiling, reached through a
// test adaptor (fixtures/rfb_relay_adaptor.py) that carries its stream in
// the system's sharing frames over a session. The viewer's frame buffer
// equals a capture of the display (ImageMagick's import), in each lossless
// encoding, from displays of depth 24 and 16.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appshare/WVncMP/VncViewMP.h"
#include "appshare/rfb/util.h"
#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/WNetwork.h"
#include "framecore/zarivuve/testing/DebianPython.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kW = 160, kH = 96;

bool Have(const char* tool) {
    return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// `fd3` (when not -1) becomes the child's descriptor 3.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out, int fd3 = -1) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&fa, fd3, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Listening(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// True when the process listens on display `number`'s abstract socket, the
// one clients try first. Xvfb with -displayfd writes no lock file, so the
// number it tells is checked against the sockets it holds.
bool OwnsDisplay(pid_t pid, const std::string& number) {
    std::ifstream table("/proc/net/unix");
    std::string line, inode;
    const std::string name = "@/tmp/.X11-unix/X" + number;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, proto, flags, type, state, ino, path;
        if (fields >> num >> refs >> proto >> flags >> type >> state >> ino >> path && path == name &&
            state == "01") {
            inode = ino;
            break;
        }
    }
    if (inode.empty()) return false;
    const std::string want = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(fd.path(), lec).string() == want) return true;
    }
    return false;
}

struct Heard {
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> codes;
    static int8_t Callback(uint32_t, uint64_t, int64_t, uint32_t code, uint64_t user) {
        Heard* h = reinterpret_cast<Heard*>(user);
        std::lock_guard<std::mutex> hold(h->m);
        h->codes.push_back(code);
        h->cv.notify_all();
        return 1;
    }
    bool Wait(uint32_t code) {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, 30s, [&] {
            for (uint32_t c : codes)
                if (c == code) return true;
            return false;
        });
    }
};

struct ServerCase {
    const char* encoding;
    int depth;           // of the X display: 24 serves rgb888, 16 rgb565
    const char* format;  // asked of the server and told with message type 10; "" none
    int bits[3];         // the bits of red, green and blue both sides keep
};

class X11Vnc : public ::testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(qvtest::MissingPython(), "");
        if (!Have("Xvfb") || !Have("x11vnc") || !Have("xsetroot") || !Have("import") ||
            !getenv("QV_SOURCE_DIR"))
            GTEST_SKIP() << "Xvfb, x11vnc, xsetroot or ImageMagick missing";
        rfb::setStderrLines(false);
        char tmpl[] = "/tmp/qv-x11vnc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The server picks a free display itself and tells its number, so
        // that runs side by side never share one; two servers starting at
        // once can still race for a number, and the loser gives up at once;
        // either is started again, as is one whose display is not its own.
        // Without -noreset it resets as each xsetroot leaves, and drops the
        // next client if that one connects meanwhile.
        std::string number;
        for (int attempt = 0; attempt < 5 && number.empty(); attempt++) {
            if (attempt > 0) {
                if (xvfb > 0) {
                    kill(xvfb, SIGTERM);
                    waitpid(xvfb, nullptr, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + 150 * attempt));
            }
            int pipeFds[2];
            ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
            xvfb =
                Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                       std::to_string(kW) + "x" + std::to_string(kH) + "x" + std::to_string(GetParam().depth),
                       "-nolisten", "tcp", "-noreset"},
                      dir + "/xvfb.out", pipeFds[1]);
            close(pipeFds[1]);
            char ch;
            pollfd pfd{pipeFds[0], POLLIN, 0};
            while (poll(&pfd, 1, 10000) > 0 && read(pipeFds[0], &ch, 1) == 1 && ch != '\n') number += ch;
            close(pipeFds[0]);
            if (!number.empty() && !OwnsDisplay(xvfb, number)) {
                fprintf(stderr, "display :%s is not this run's Xvfb (pid %d); starting another\n",
                        number.c_str(), static_cast<int>(xvfb));
                number.clear();
            }
        }
        ASSERT_FALSE(number.empty()) << Slurp(dir + "/xvfb.out");
        display = ":" + number;
        ASSERT_GT(xvfb, 0);
        bool up = false;
        for (int i = 0; i < 200 && !up; i++) {
            up = system(("xsetroot -display " + display + " -solid black >/dev/null 2>&1").c_str()) == 0;
            if (!up) std::this_thread::sleep_for(25ms);
        }
        ASSERT_TRUE(up) << Slurp(dir + "/xvfb.out");
        // A tiling of 23 x 13 bits in two colours.
        std::ofstream xbm(dir + "/tile.xbm");
        // (The bitmap reader wants white space after the brace.)
        xbm << "#define t_width 23\n#define t_height 13\nstatic unsigned char t_bits[] = {\n";
        for (int y = 0; y < 13; y++) {
            for (int b = 0; b < 3; b++) {
                unsigned bits = 0;
                for (int k = 0; k < 8; k++) {
                    const int x = b * 8 + k;
                    if (x < 23 && ((x + y) % 7 < 3 || (x * y) % 11 == 1)) bits |= 1u << k;
                }
                char hex[8];
                snprintf(hex, sizeof hex, "%s0x%02x", y || b ? ", " : "   ", bits);
                xbm << hex;
            }
        }
        xbm << "};\n";
        xbm.close();
        ASSERT_EQ(system(("xsetroot -display " + display + " -bitmap " + dir +
                          "/tile.xbm -fg '#d04010' -bg '#1030c0'")
                             .c_str()),
                  0);
        // x11vnc takes the first free port from a base of this run's own and
        // says which ("PORT=n"); IPv6 is left out, whose name look-ups only
        // stall it here.
        const int base = 20000 + static_cast<int>(getpid() % 20000);
        x11vnc = Spawn({"x11vnc", "-display", display, "-localhost", "-noipv6", "-autoport",
                        std::to_string(base), "-nopw", "-forever", "-shared", "-nocursor", "-noxdamage"},
                       dir + "/x11vnc.out");
        ASSERT_GT(x11vnc, 0);
        for (int i = 0; i < 1200 && !port; i++) {
            const std::string said = Slurp(dir + "/x11vnc.out");
            const size_t at = said.find("\nPORT=");
            if (at != std::string::npos) port = static_cast<uint16_t>(atoi(said.c_str() + at + 6));
            if (!port) std::this_thread::sleep_for(25ms);
        }
        ASSERT_TRUE(port && Listening(port)) << Slurp(dir + "/x11vnc.out");
    }
    void TearDown() override {
        if (view) {
            view->StopView();
            view->NonDelegatingRelease();
        }
        if (manager) manager->NonDelegatingRelease();
        framework.reset();
        if (netStarted) WNET_Release();
        Stop(adaptor);
        Stop(x11vnc);
        Stop(xvfb);
        rfb::setStderrLines(true);
        if (!dir.empty() && !HasFailure()) std::filesystem::remove_all(dir);
    }

    std::vector<uint8_t> Capture() {
        const std::string cmd = "import -display " + display + " -window root -depth 8 rgb:-";
        FILE* p = popen(cmd.c_str(), "r");
        std::vector<uint8_t> out;
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
        pclose(p);
        return out;
    }

    std::string dir, display;
    uint16_t port = 0;
    pid_t xvfb = -1, x11vnc = -1, adaptor = -1;
    bool netStarted = false;
    std::unique_ptr<WSESSION::CStandaloneServices> framework;
    WSESSION::CWSessionManager* manager = nullptr;
    CVncViewMP* view = nullptr;
    Heard heard;
};

TEST_P(X11Vnc, TheViewersFrameEqualsTheDisplay) {
    const std::string out = dir + "/adaptor.out";
    adaptor =
        Spawn({qvtest::kDebianPython,
               std::string(getenv("QV_SOURCE_DIR")) + "/appshare/WVncMP/tests/fixtures/rfb_relay_adaptor.py",
               std::to_string(port), GetParam().encoding, GetParam().format},
              out);
    ASSERT_GT(adaptor, 0);
    uint16_t relay = 0;
    for (int i = 0; i < 400 && !relay; i++) {
        unsigned p = 0;
        if (sscanf(Slurp(out).c_str(), "PORT %u", &p) == 1) relay = static_cast<uint16_t>(p);
        if (!relay) std::this_thread::sleep_for(25ms);
    }
    ASSERT_NE(relay, 0) << Slurp(out);

    ASSERT_EQ(WNET_Init(1, 0, 64, 0, dir.c_str()), 0);
    netStarted = true;
    framework = std::make_unique<WSESSION::CStandaloneServices>("x11vnc-test");
    manager = new WSESSION::CWSessionManager(nullptr, framework.get());
    manager->NonDelegatingAddRef();
    ASSERT_EQ(static_cast<ISessionManager2*>(manager)->Start(), S_OK);
    view = new CVncViewMP(nullptr, framework.get());
    view->NonDelegatingAddRef();
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = &Heard::Callback;
    n.dwNotifyMsg = 207;
    n.dwUserData = reinterpret_cast<uint64_t>(&heard);
    ASSERT_EQ(view->Initialize(static_cast<ISessionManager2*>(manager), &n), S_OK);
    VNCViewConfig config;
    VNCClient_GetDefaultConfig(&config);
    const GUID relayGuid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const std::string link = "TCP:127.0.0.1:" + std::to_string(relay);
    ASSERT_EQ(view->StartView(relayGuid, 1, 2, 3, 50, link.c_str(), &config), S_OK);
    ASSERT_TRUE(heard.Wait(VNCVIEW_NOTIFY_STARTED)) << Slurp(out);

    const std::vector<uint8_t> want = Capture();
    ASSERT_EQ(want.size(), static_cast<size_t>(kW * kH * 3));
    // The display still shows the tiling (a server reset would have put
    // back a black root, which any viewer matches): the tile's first pixel
    // has the foreground, its fourth the background, within the step a
    // depth of 16 narrows them to.
    const int fgbg[6] = {0xd0, 0x40, 0x10, 0x10, 0x30, 0xc0};
    for (int k = 0; k < 6; k++)
        ASSERT_LE(std::abs(want[k < 3 ? k : 6 + k] - fgbg[k]), 10)
            << "channel " << k % 3 << " of pixel " << (k < 3 ? 0 : 3);
    // With fewer bits than 8 both sides widen the server's values by their
    // own rule: they agree on the top bits (the server's rounding may move
    // them by one when it narrows the display's colours itself).
    const int* bits = GetParam().bits;
    const int slack = GetParam().format[0] ? 1 : 0;
    bool same = false;
    std::vector<uint8_t> got;
    for (int attempt = 0; attempt < 100 && !same; attempt++) {
        int w = 0, h = 0;
        if (view->CopyFrame(got, w, h, 2000) && w == kW && h == kH) {
            same = true;
            for (int i = 0; i < kW * kH && same; i++) {
                for (int c = 0; c < 3 && same; c++)
                    same = std::abs((got[i * 4 + 2 - c] >> (8 - bits[c])) -
                                    (want[i * 3 + c] >> (8 - bits[c]))) <= slack;
            }
        }
        if (!same) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(same) << "the viewer's frame never equalled the display; adaptor: " << Slurp(out)
                      << " x11vnc: " << Slurp(dir + "/x11vnc.out");
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, X11Vnc,
    ::testing::Values(ServerCase{"Raw", 24, "", {8, 8, 8}}, ServerCase{"RRE", 24, "", {8, 8, 8}},
                      ServerCase{"Hextile", 24, "", {8, 8, 8}}, ServerCase{"ZRLE", 24, "", {8, 8, 8}},
                      ServerCase{"Tight", 24, "", {8, 8, 8}}, ServerCase{"Raw", 16, "", {5, 6, 5}},
                      ServerCase{"Hextile", 16, "", {5, 6, 5}}, ServerCase{"ZRLE", 16, "", {5, 6, 5}},
                      ServerCase{"Tight", 16, "", {5, 6, 5}}, ServerCase{"ZRLE", 24, "rgb565", {5, 6, 5}},
                      ServerCase{"Hextile", 24, "bgr233", {3, 3, 2}}),
    [](const auto& info) {
        return std::string(info.param.encoding) + std::to_string(info.param.depth) + info.param.format;
    });

}  // namespace
