// qv-driver: plays the user-interface bridge of the conference core without
// windows. Every call the core makes on the bridge is printed as
// "<callback>.<operation>(arguments)"; the driver answers as the windows
// would and moves the state machine on:
//
//   account:      login (update check, front-server login), room list, and
//                 with --room the start-up of that room from the list
//   room number:  the start-up's full sequence for --room-number
//   --virtual-devices: the virtual sound devices (a tone microphone, a
//                 speaker that keeps what it plays) and a camera by name
//   --script:     in the room, the meeting window (InRoomScript.h): every
//                 in-room event printed, commands read from standard input
//
// Exit status: 0 when the run ended as asked, 1 on a failure report, 2 when
// --timeout ran out, 3 for a required update, 64 for bad arguments.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/ConfHostModules.h"
#include "meetingcore/inroom/ContainerRoomContext.h"
#include "meetingcore/procedures/ProcedureSupport.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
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
    int stayMs = 0;
    int timeoutMs = 120000;
    uint32_t replyTimeoutMs = kReplyTimeoutMs;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: qv-driver [--config FILE] [--data-dir DIR] [--server HOST] [--port N]\n"
                 "                 (--account NAME --password PW [--list-rooms] [--room ID]\n"
                 "                  | --room-number ID --nick NAME)\n"
                 "                 [--room-password PW] [--stay MS] [--timeout MS] [--reply-timeout MS]\n"
                 "                 [--script] [--virtual-devices]\n");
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
        else if (a == "--stay")
            ok = number(o.stayMs);
        else if (a == "--timeout")
            ok = number(o.timeoutMs);
        else if (a == "--reply-timeout")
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

class Driver : public NoneConfStateCallBack,
               public LoginConfStateCallback,
               public SelectRoomConfStateCallback,
               public StartuptRoomConfStateCallback {
public:
    Driver(CConfDataContainer& container, const Options& options) : c(container), o(options) {}

    void Start() {
        none = dynamic_cast<NoneConfState*>(c.m_pStateController->getStateObj(ConfState_None));
        login = dynamic_cast<LoginConfState*>(c.m_pStateController->getStateObj(ConfState_Login));
        select = dynamic_cast<SelectRoomConfState*>(c.m_pStateController->getStateObj(ConfState_SelectRoom));
        startup =
            dynamic_cast<StartupRoomConfState*>(c.m_pStateController->getStateObj(ConfState_StartupRoom));
        if (!none || !login || !select || !startup) {
            Finish(1, "the state objects are missing");
            return;
        }
        none->m_pCallBack = this;
        login->SetCallback(this);
        select->SetCallback(static_cast<SelectRoomConfStateCallback*>(this));
        startup->SetCallback(static_cast<StartuptRoomConfStateCallback*>(this));
        if (o.roomNumber != 0) {
            ClientConfig config;
            c.m_pConfConfig->ReadClientConfig(config);
            c.m_CurRoomInfo = RoomInfo{};
            c.m_CurRoomInfo.dwRoomID = o.roomNumber;
            c.m_CurRoomInfo.wRoomAppID = config.wRoomAppID;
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

    void Finish(int code, const char* why) {
        if (finished) return;
        finished = true;
        status = code;
        Print("driver: finished (%d): %s", code, why);
        rl::stop();
    }

    // ---- NoneConfStateCallBack ----
    void DoLoginServer() override {
        Print("None.DoLoginServer()");
        login->CheakUpdate();
    }
    void DoStartUpRoom() override { Print("None.DoStartUpRoom()"); }

    // ---- IActionNotify (login, selection and start-up share it) ----
    void OnActionResult(int code) override {
        const ConfStateEnum current = c.m_pStateController->getCurState();
        Print("%s.OnActionResult(%d)", StateName(current), code);
        if (code != 0) {
            Finish(1, "the server refused");
            return;
        }
        if (current == ConfState_Login) {
            login->StartSelectRoom();
        } else if (current == ConfState_StartupRoom) {
            Print("driver: in room %u (%s)", c.m_CurRoomInfo.dwRoomID,
                  Text(c.m_CurRoomInfo.strRoomName).c_str());
            startup->StartupSuccess();
        }
    }

    // ---- ILoginActionNotify / ISelectRoomNotify / IStartupRoomNotify ----
    void OnSessionClosed() override {
        Print("%s.OnSessionClosed()", StateName(c.m_pStateController->getCurState()));
        Finish(1, "the session closed");
    }
    void OnSessionCreateFailed() override {
        Print("%s.OnSessionCreateFailed()", StateName(c.m_pStateController->getCurState()));
        Finish(1, "no server reached");
    }
    void OnNotNeedUpdate() override {
        Print("Login.OnNotNeedUpdate()");
        login->LoginServer();
    }
    bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion, std::list<std::string>& urls) override {
        const ConfStateEnum current = c.m_pStateController->getCurState();
        Print("%s.OnNeedUpdate(%d,%s,%zu)", StateName(current), mustUpdate, Text(newVersion).c_str(),
              urls.size());
        for (const auto& url : urls) Print("  download: %s", Text(url).c_str());
        if (mustUpdate) {
            Finish(3, "this version must be updated");
            return false;
        }
        if (current == ConfState_StartupRoom) {
            startup->StartupMeetingRoomWhenUpdateLater();
        } else {
            login->LoginServer();
        }
        return false;
    }
    void didStartupRoom() override { Print("Login.didStartupRoom()"); }
    void didStartSelectRoom() override {
        Print("Login.didStartSelectRoom()");
        select->SelectRoom();
    }
    void didCancelLogin() override { Print("Login.didCancelLogin()"); }

    void LoadRoomList(std::list<RoomInfo>& rooms) override {
        Print("SelectRoom.LoadRoomList(%zu)", rooms.size());
        for (const RoomInfo& r : rooms)
            Print("  room %u \"%s\" node %s users %u/%u app %u", r.dwRoomID, Text(r.strRoomName).c_str(),
                  Text(r.strRoomNodeID).c_str(), r.dwCurUserCount, r.dwMaxUserCount, r.wRoomAppID);
        if (o.room == 0) {
            select->CancelSelectRoom();
            return;
        }
        int index = 0;
        for (const RoomInfo& r : c.m_lsRoomInfo) {
            if (r.dwRoomID == o.room) {
                c.SetCurrentRoomIndex(index);
                select->SelectedRoom();
                return;
            }
            ++index;
        }
        Finish(1, "the room is not in the list");
    }
    void ResetRoomList() override { Print("SelectRoom.ResetRoomList()"); }
    void enterIntoStartupRoomView() override {
        Print("SelectRoom.enterIntoStartupRoomView()");
        startup->StartupMeetingRoomWhenUserSelectedRoom();
    }
    void enterLoginView() override {
        Print("SelectRoom.enterLoginView()");
        if (o.room == 0) Finish(0, "room list shown");
    }

    void OnUserCancel() override { Print("Startup.OnUserCancel()"); }
    void OnState(int step) override { Print("Startup.OnState(%d)", step); }
    bool InputRoomPassword(std::string const&) override {
        Print("Startup.InputRoomPassword()");
        if (o.roomPassword.empty() || m_bPasswordSent) {
            Finish(1, "the room wants a password");
            return false;
        }
        m_bPasswordSent = true;
        c.m_LoginParamCache.strRoomPassword = o.roomPassword;
        startup->StartupMeetingRoomWhenInputRoomPassWord();
        return true;
    }
    void enterIntoLoginView() override { Print("Startup.enterIntoLoginView()"); }
    void enterIntoMainRoomView() override {
        Print("Startup.enterIntoMainRoomView()");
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
    void exitStartUp() override { Print("Startup.exitStartUp()"); }

private:
    static const char* StateName(ConfStateEnum state) {
        switch (state) {
            case ConfState_Login:
                return "Login";
            case ConfState_SelectRoom:
                return "SelectRoom";
            case ConfState_StartupRoom:
                return "Startup";
            default:
                return "None";
        }
    }

    CConfDataContainer& c;
    const Options& o;
    NoneConfState* none = nullptr;
    LoginConfState* login = nullptr;
    SelectRoomConfState* select = nullptr;
    StartupRoomConfState* startup = nullptr;
    bool m_bPasswordSent = false;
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

    CConfDataContainer* c = CConfDataContainer::getInstance();
    c->m_pConfConfig->SetConfigPath(o.config.c_str(), o.dataDir.c_str());
    ProcedureOptions procedures;
    procedures.replyTimeoutMs = o.replyTimeoutMs;
    InstallConfProcedures(*c, procedures);
    if (o.script) inroom::InstallInRoomProcedures(*c);
    if (!InstallConfHostModules()) Print("driver: a module of this program could not be installed");
    if (o.virtualDevices && !qvdriver::InstallVirtualDevices())
        Print("driver: the virtual devices were refused");
    if (!c->Init(o.dataDir.c_str())) {
        Print("driver: the conference core did not start (see the QVDeskTop log)");
        c->Release();
        return 1;
    }
    // The login window's working copies, from the settings and the arguments.
    c->m_pConfConfig->ReadLoginParam(c->m_LoginParamCache);
    c->m_pConfConfig->ReadNetParam(c->m_NetworkParamCache);
    LoginParam& login = c->m_LoginParamCache;
    if (!o.server.empty()) {
        login.bSetServerAddr = 1;
        login.strLastServerAddr = o.server;
    }
    if (o.port != 0) {
        c->m_NetworkParamCache.bSetServerPort = 1;
        c->m_NetworkParamCache.dwServerPort = static_cast<uint32_t>(o.port);
    }
    if (o.roomNumber != 0) {
        login.bLoginWithUnRegister = 1;
        login.nUserLoginType = 2;
        login.strLastNickName = o.nick;
        login.dwLoginRoomID = o.roomNumber;
    } else {
        login.bLoginWithUnRegister = 0;
        login.nUserLoginType = 1;
        login.strLastUserName = o.account;
        login.strUserPassword = o.password;
    }
    login.strRoomPassword.clear();

    Driver driver(*c, o);
    std::unique_ptr<qvdriver::InRoomScript> script;
    if (o.script) {
        script = std::make_unique<qvdriver::InRoomScript>(
            *c, o.dataDir, [&](int code, const char* why) { driver.Finish(code, why); });
        if (!script->Start()) {
            Print("driver: the script mode did not start");
            c->Release();
            return 1;
        }
        driver.script = script.get();
    }
    rl::post([&] { driver.Start(); });
    rl::addTimer(std::chrono::milliseconds(o.timeoutMs), [&] { driver.Finish(2, "timed out"); });
    rl::run();
    if (script) script->Stop();
    c->ExitRoom();
    c->Release();
    rl::runUntilIdle();
    return driver.status;
}
