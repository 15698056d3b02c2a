// qv-driver: plays the windows of the client on the core bridge, without
// windows: it drives the conference states through the bridge's state
// adaptors and receives every event as their receivers do, as
// "<callback>.<operation>(arguments)" lines; it answers as the windows
// would and moves the state machine on:
//
//   account:      login (update check, front-server login), room list, and
//                 with --room the start-up of that room from the list
//   room number:  the start-up's full sequence for --room-number
//   --virtual-devices: the virtual sound devices (a tone microphone, a
//                 speaker that keeps what it plays) and a camera by name;
//                 --mic-tone HZ sets the microphone's tone, --speaker-wav
//                 FILE keeps what the speaker plays in that WAV file
//   --script:     in the room, the meeting window (InRoomScript.h): every
//                 in-room event printed, commands read from standard input
//
// Exit status: 0 when the run ended as asked, 1 on a failure report, 2 when
// --timeout ran out (default 120 s; 0: never) or --wait-at-step's time did,
// 3 for a required update, 64 for bad arguments.
//
// --wait-at-step STEP:MS: once the start-up reports STEP, the run waits MS
// there and ends as timed out, so that a case can show that nothing more
// comes by itself, however long the steps before took.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/ConfHostModules.h"
#include "meetingcore/inroom/ContainerRoomContext.h"
#include "meetingcore/procedures/InstallProcedures.h"
#include "meetingcore/procedures/ProcedureSupport.h"
#include "platform/paths/Paths.h"
#include "platform/runloop/RunLoop.h"
#include "tools/driver/DriverOutput.h"
#include "tools/driver/InRoomScript.h"
#include "tools/driver/VirtualDevices.h"

namespace rl = platform::runloop;

namespace {

struct Options {
    std::string config;
    std::string dataDir;
    std::string server;
    int port = 0;
    std::string account;
    std::string password;
    std::string nick;
    std::string roomPassword;
    uint32_t room = 0;
    uint32_t roomNumber = 0;
    bool listRooms = false;
    bool script = false;
    bool virtualDevices = false;
    std::string micTone;
    std::string speakerWav;
    int stayMs = 0;
    int timeoutMs = 120000;
    int waitStep = 0;
    int waitStepMs = 0;
    uint32_t replyTimeoutMs = kReplyTimeoutMs;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: qv-driver [--config FILE] [--data-dir DIR] [--server HOST] [--port N]\n"
                 "                 (--account NAME --password PW [--list-rooms] [--room ID]\n"
                 "                  | --room-number ID --nick NAME)\n"
                 "                 [--room-password PW] [--stay MS] [--timeout MS] [--reply-timeout MS]\n"
                 "                 [--wait-at-step STEP:MS]\n"
                 "                 [--script] [--virtual-devices [--mic-tone HZ] [--speaker-wav FILE]]\n");
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto number = [&](auto& out) {
            std::string text;
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || v > 0xFFFFFFFFull) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(v);
            return true;
        };
        bool ok = true;
        if (a == "--config")
            ok = value(o.config);
        else if (a == "--data-dir")
            ok = value(o.dataDir);
        else if (a == "--server")
            ok = value(o.server);
        else if (a == "--port")
            ok = number(o.port) && o.port > 0 && o.port < 65536;
        else if (a == "--account")
            ok = value(o.account);
        else if (a == "--password")
            ok = value(o.password);
        else if (a == "--nick")
            ok = value(o.nick);
        else if (a == "--room-password")
            ok = value(o.roomPassword);
        else if (a == "--room")
            ok = number(o.room);
        else if (a == "--room-number")
            ok = number(o.roomNumber);
        else if (a == "--list-rooms")
            o.listRooms = true;
        else if (a == "--script")
            o.script = true;
        else if (a == "--virtual-devices")
            o.virtualDevices = true;
        else if (a == "--mic-tone")
            ok = value(o.micTone) && !o.micTone.empty() &&
                 o.micTone.find_first_not_of("0123456789") == std::string::npos;
        else if (a == "--speaker-wav")
            ok = value(o.speakerWav) && !o.speakerWav.empty();
        else if (a == "--stay")
            ok = number(o.stayMs);
        else if (a == "--timeout")
            ok = number(o.timeoutMs);
        else if (a == "--wait-at-step") {
            std::string text;
            const size_t colon = value(text) ? text.find(':') : std::string::npos;
            char* end = nullptr;
            ok = colon != std::string::npos && colon > 0 && colon + 1 < text.size();
            if (ok) {
                // Named: end points into them after strtoul returns.
                const std::string stepText = text.substr(0, colon);
                const std::string msText = text.substr(colon + 1);
                const unsigned long step = std::strtoul(stepText.c_str(), &end, 10);
                ok = *end == '\0' && step > 0 && step < 100;
                const unsigned long ms = std::strtoul(msText.c_str(), &end, 10);
                ok = ok && *end == '\0' && ms > 0 && ms <= 600000;
                o.waitStep = static_cast<int>(step);
                o.waitStepMs = static_cast<int>(ms);
            }
        } else if (a == "--reply-timeout")
            ok = number(o.replyTimeoutMs) && o.replyTimeoutMs > 0;
        else
            ok = false;
        if (!ok) return false;
    }
    const bool account = !o.account.empty();
    const bool byNumber = o.roomNumber != 0;
    return account != byNumber && (!byNumber || !o.nick.empty());
}

// Never prints a password: only whether one was given.
using qvdriver::Print;
using qvdriver::Text;

// The login, room-selection and start-up windows (and the application
// delegate before them), on the core bridge. Each receiver message prints
// one line named after the core callback it came through; the steps the
// windows take on their own print under the name of the state event that
// goes with them ("Login.didStartSelectRoom()",
// "SelectRoom.enterIntoStartupRoomView()", "SelectRoom.enterLoginView()",
// "Startup.enterIntoMainRoomView()"), for the bridge delivers no message
// there.
class Driver final : public NoneStateDelegate,
                     public LoginStateDelegate,
                     public SelectRoomStateDelegate,
                     public StartupRoomStateDelegate,
                     public std::enable_shared_from_this<Driver> {
public:
    Driver(ConfDataContainerAdaptor& facade, const Options& options) : f(facade), o(options) {}

    // The windows' adaptors, bound to this driver.
    void Start() {
        auto self = shared_from_this();
        none = std::make_unique<NoneStateAdaptor>(std::static_pointer_cast<NoneStateDelegate>(self));
        login = std::make_unique<LoginStateAdaptor>(std::static_pointer_cast<LoginStateDelegate>(self));
        select =
            std::make_unique<SelectRoomStateAdaptor>(std::static_pointer_cast<SelectRoomStateDelegate>(self));
        startup = std::make_unique<StartUpRoomStateAdaptor>(
            std::static_pointer_cast<StartupRoomStateDelegate>(self));
        if (!none->state() || !login->state() || !select->state() || !startup->state()) {
            Finish(1, "the state objects are missing");
            return;
        }
        if (o.roomNumber != 0) {
            f.setCurrentRoomInfo(o.roomNumber);
            Print("driver: entering room %u by its number as %s", o.roomNumber, o.nick.c_str());
            startup->StartupMeetingRoom();
        } else {
            Print("driver: logging in as %s", o.account.c_str());
            none->StartLoginServer();
        }
    }

    bool finished = false;
    int status = 0;
    // In script mode, the meeting window.
    qvdriver::InRoomScript* script = nullptr;
    std::unique_ptr<StartUpRoomStateAdaptor> startup;

    void Finish(int code, const char* why) {
        if (finished) return;
        finished = true;
        status = code;
        Print("driver: finished (%d): %s", code, why);
        rl::stop();
    }

    // ---- NoneStateDelegate ----
    void enterIntoLoginView() override {
        Print("None.DoLoginServer()");
        login->checkNeedUpdate();
    }

    // ---- what the login, selection and start-up windows share ----
    void OnActionResult(int64_t code) override {
        const int step = f.getAppStep();
        Print("%s.OnActionResult(%lld)", StepName(step), static_cast<long long>(code));
        if (code != 0) {
            Finish(1, "the server refused");
            return;
        }
        if (step == 1) {
            // The login window: save the login, then on to the room list.
            f.saveLoginInfoCacheToConfigOnLoginAction();
            Print("Login.didStartSelectRoom()");
            select->StartSelectRoom();
        } else if (step == 3) {
            auto room = std::make_shared<RoomInfoObj>();
            f.getCurrentRoomInfo(room);
            Print("driver: in room %llu (%s)", static_cast<unsigned long long>(room->dwRoomID),
                  Text(room->strRoomName).c_str());
            // The start-up window: save a login by room number, end the
            // start-up, and the meeting window takes the room.
            f.saveLoginInfoCacheToConfigOnStartupAction();
            startup->StartupSuccess();
            Print("Startup.enterIntoMainRoomView()");
            EnterMainRoomView();
        }
    }
    void OnSessionClosed() override {
        Print("%s.OnSessionClosed()", StepName(f.getAppStep()));
        Finish(1, "the session closed");
    }
    void OnSessionCreateFailed() override {
        Print("%s.OnSessionCreateFailed()", StepName(f.getAppStep()));
        Finish(1, "no server reached");
    }

    // ---- LoginStateDelegate ----
    BOOL OnNotNeedUpdate() override {
        Print("Login.OnNotNeedUpdate()");
        login->loginServer();
        return 1;
    }
    BOOL OnNeedUpdate_updataVersion_downloadUrl(BOOL mustUpdate, std::string& version,
                                                std::vector<std::string>& urls) override {
        if (!NeedUpdate("Login", mustUpdate, version, urls)) return 0;
        login->loginServer();
        return 0;
    }

    // ---- SelectRoomStateDelegate ----
    void LoadRoomList(std::vector<std::shared_ptr<RoomInfoObj>>& rooms) override {
        Print("SelectRoom.LoadRoomList(%zu)", rooms.size());
        for (const auto& r : rooms)
            Print("  room %llu \"%s\" node %s users %llu/%llu app %u",
                  static_cast<unsigned long long>(r->dwRoomID), Text(r->strRoomName).c_str(),
                  Text(r->strRoomNodeID).c_str(), static_cast<unsigned long long>(r->dwCurUserCount),
                  static_cast<unsigned long long>(r->dwMaxUserCount), r->wRoomAppID);
        if (o.room == 0) {
            // The list is shown; the window goes back to the login.
            select->CancelSelectRoom();
            Print("SelectRoom.enterLoginView()");
            Finish(0, "room list shown");
            return;
        }
        if (!f.setCurrentRoomIndexByRoomID(o.room)) {
            Finish(1, "the room is not in the list");
            return;
        }
        // The room-selection window: the room is chosen, the start-up
        // window takes over.
        select->SelectedRoom();
        Print("SelectRoom.enterIntoStartupRoomView()");
        startup->StartupMeetingRoomWhenUserSelectedRoom();
    }
    void ResetRoomList() override { Print("SelectRoom.ResetRoomList()"); }

    // ---- StartupRoomStateDelegate ----
    void OnUserCancel() override { Print("Startup.OnUserCancel()"); }
    void OnState(int64_t step) override {
        Print("Startup.OnState(%lld)", static_cast<long long>(step));
        if (o.waitStep != 0 && step == o.waitStep && !m_bWaitingAtStep) {
            m_bWaitingAtStep = true;
            rl::addTimer(std::chrono::milliseconds(o.waitStepMs),
                         [this] { Finish(2, "timed out waiting at the start-up's step"); });
        }
    }
    BOOL InputRoomPassword(std::string&) override {
        Print("Startup.InputRoomPassword()");
        if (o.roomPassword.empty() || m_bPasswordSent) {
            Finish(1, "the room wants a password");
            return 0;
        }
        m_bPasswordSent = true;
        // As the start-up window does: the typed password into the cache.
        auto cache = std::make_shared<LoginParamObj>();
        f.getLoginParamFromCache(cache);
        cache->strRoomPassword = o.roomPassword;
        f.setLoginParamToCache(cache);
        startup->StartupMeetingRoomWhenInputRoomPassWord();
        return 1;
    }
    BOOL OnNeedUpdate_updateVersion_lsDownloadUrl(BOOL mustUpdate, std::string& version,
                                                  std::vector<std::string>& urls) override {
        if (!NeedUpdate("Startup", mustUpdate, version, urls)) return 0;
        startup->StartupMeetingRoomWhenUpdateLater();
        return 0;
    }

private:
    static const char* StepName(int step) {
        switch (step) {
            case 1:
                return "Login";
            case 2:
                return "SelectRoom";
            case 3:
                return "Startup";
            default:
                return "None";
        }
    }

    // Prints the offer; false when the run ends on a required update.
    bool NeedUpdate(const char* window, BOOL mustUpdate, std::string const& version,
                    std::vector<std::string> const& urls) {
        Print("%s.OnNeedUpdate(%d,%s,%zu)", window, mustUpdate, Text(version).c_str(), urls.size());
        for (const auto& url : urls) Print("  download: %s", Text(url).c_str());
        if (mustUpdate) {
            Finish(3, "this version must be updated");
            return false;
        }
        return true;
    }

    void EnterMainRoomView() {
        if (script) {
            script->EnterMainRoom();
            return;
        }
        if (o.stayMs <= 0) {
            Finish(0, "room entered");
            return;
        }
        rl::addTimer(std::chrono::milliseconds(o.stayMs), [this] { Finish(0, "room entered and left"); });
    }

    ConfDataContainerAdaptor& f;
    const Options& o;
    std::unique_ptr<NoneStateAdaptor> none;
    std::unique_ptr<LoginStateAdaptor> login;
    std::unique_ptr<SelectRoomStateAdaptor> select;
    bool m_bPasswordSent = false;
    bool m_bWaitingAtStep = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return 64;
    }
    if (o.config.empty()) o.config = platform::paths::join(platform::paths::resourceFolder(), "config.xml");
    if (o.dataDir.empty()) o.dataDir = platform::paths::documentsFolder();
    if (!o.dataDir.empty() && o.dataDir.back() != '/') o.dataDir += '/';
    platform::paths::makeFolders(o.dataDir);
    Print("driver: config %s, data folder %s", o.config.c_str(), o.dataDir.c_str());

    // What the program installs into the core before it starts, as the
    // client's own start does; then the core through the bridge.
    CConfDataContainer* c = CConfDataContainer::getInstance();
    ProcedureOptions procedures;
    procedures.replyTimeoutMs = o.replyTimeoutMs;
    InstallConfProcedures(*c, procedures);
    if (o.script) inroom::InstallInRoomProcedures(*c);
    if (!InstallConfHostModules()) Print("driver: a module of this program could not be installed");
    // The virtual devices read these when they are made.
    if (!o.micTone.empty()) setenv("QV_AUDIO_VIRTUAL_MIC", ("tone:" + o.micTone).c_str(), 1);
    if (!o.speakerWav.empty()) setenv("QV_AUDIO_VIRTUAL_SPEAKER_WAV", o.speakerWav.c_str(), 1);
    if (o.virtualDevices && !qvdriver::InstallVirtualDevices())
        Print("driver: the virtual devices were refused");
    ConfDataContainerAdaptor& facade = *ConfDataContainerAdaptor::getInstance();
    facade.str_configFilePath = o.config;
    facade.str_localDirPath = o.dataDir;
    if (!facade.initDataContainer()) {
        Print("driver: the conference core did not start (see the QVDeskTop log)");
        facade.releaseDataContainer();
        return 1;
    }
    // The login window's working copies, from the settings and the arguments.
    auto login = std::make_shared<LoginParamObj>();
    auto network = std::make_shared<NetworkParamObj>();
    facade.config->ReadLoginParam(login);
    facade.config->ReadNetParam(network);
    if (!o.server.empty()) {
        login->bSetServerAddr = 1;
        login->strLastServerAddr = o.server;
    }
    if (o.port != 0) {
        network->bSetServerPort = 1;
        network->dwServerPort = static_cast<uint32_t>(o.port);
    }
    if (o.roomNumber != 0) {
        login->bLoginWithUnRegister = 1;
        login->nUserLoginType = 2;
        login->strLastNickName = o.nick;
        login->dwLoginRoomID = o.roomNumber;
    } else {
        login->bLoginWithUnRegister = 0;
        login->nUserLoginType = 1;
        login->strLastUserName = o.account;
        login->strUserPassword = o.password;
    }
    login->strRoomPassword.clear();
    facade.setLoginParamToCache(login);
    facade.setLoginNetworkParamToCache(network);

    auto driver = std::make_shared<Driver>(facade, o);
    std::unique_ptr<qvdriver::InRoomScript> script;
    if (o.script) {
        script = std::make_unique<qvdriver::InRoomScript>(
            facade, o.dataDir, [&](int code, const char* why) { driver->Finish(code, why); },
            [&] { driver->startup->StartupMeetingRoom(); });
        if (!script->Start()) {
            Print("driver: the script mode did not start");
            facade.releaseDataContainer();
            return 1;
        }
        driver->script = script.get();
    }
    rl::post([&] { driver->Start(); });
    // A stand-in participant stays as long as its input is open: no timeout.
    if (o.timeoutMs > 0)
        rl::addTimer(std::chrono::milliseconds(o.timeoutMs), [&] { driver->Finish(2, "timed out"); });
    rl::run();
    if (script) script->Stop();
    facade.exitRoom();
    facade.releaseDataContainer();
    rl::runUntilIdle();
    return driver->status;
}
