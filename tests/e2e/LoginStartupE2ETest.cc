// Login and room start-up of the conference core, end to end: qv-driver (the
// core behind a windowless bridge) against qv-localservice on loopback, each
// case with a service, a configuration and a HOME of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"

namespace {

namespace fs = std::filesystem;
using qve2e::Harness;
using qve2e::ReadFile;

struct Case {
    const char* name;
    std::vector<std::string> faults;      // qv-localservice --fault rules
    std::vector<std::string> driverArgs;  // after --server/--port
    int exitCode;
    // Printed lines expected, in this order; "A | B" takes either.
    std::vector<std::string> lines;
    std::vector<std::string> absent;  // printed lines that must not appear
    // The service's log: patterns (ECMAScript) that match lines in this
    // order, and patterns no line may match. "{room}" stands for the room
    // server's port.
    std::vector<std::string> serviceLines = {};
    std::vector<std::string> serviceAbsent = {};
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class LoginStartupE2E : public qve2e::HarnessTest<Case> {
protected:
    // The service, with its ports file naming a real port of each server.
    bool StartService(const std::vector<std::string>& faults) {
        if (!HarnessTest::StartService(faults)) return false;
        for (const char* key : {"login", "room", "group"}) {
            const std::string v = Port(key);
            EXPECT_TRUE(!v.empty() && v != "0" && v.find(",0") == std::string::npos && v.rfind("0,", 0) != 0)
                << key << "=" << v << " in the ports file";
        }
        return true;
    }

    std::string Port(const char* key) const {
        const auto it = harness->Ports().find(key);
        return it == harness->Ports().end() ? "" : it->second;
    }
};

// Files below ROOT that hold SECRET in clear.
std::vector<std::string> FilesHolding(const fs::path& root, const std::string& secret) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && ReadFile(it->path()).find(secret) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

// The printed lines, each without trailing blanks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        out.push_back(line);
    }
    return out;
}

TEST_P(LoginStartupE2E, DriverSeesTheCallbacks) {
    const Case& c = GetParam();
    ASSERT_TRUE(StartService(c.faults));
    std::string output;
    const int code = harness->RunDriver("home", c.driverArgs, output);
    EXPECT_EQ(code, c.exitCode) << output;

    // Expected lines appear in order (other lines may come between).
    const std::vector<std::string> lines = Lines(output);
    size_t at = 0;
    for (const auto& want : c.lines) {
        std::vector<std::string> either;
        for (size_t from = 0;;) {
            const size_t bar = want.find(" | ", from);
            either.push_back(want.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 3;
        }
        auto matches = [&](const std::string& line) {
            for (const auto& w : either)
                if (line.find(w) != std::string::npos) return true;
            return false;
        };
        size_t i = at;
        while (i < lines.size() && !matches(lines[i])) ++i;
        EXPECT_LT(i, lines.size()) << "missing \"" << want << "\" after line " << at << " in:\n" << output;
        if (i < lines.size()) at = i + 1;
    }
    for (const auto& bad : c.absent)
        EXPECT_EQ(output.find(bad), std::string::npos) << "unexpected \"" << bad << "\" in:\n" << output;

    // Neither side writes a password in clear: not the client's logs and
    // settings below HOME, not the service's log.
    StopService();
    const std::string serviceLog = harness->ServiceLog();
    EXPECT_FALSE(serviceLog.empty()) << "the service logged nothing";
    const std::vector<std::string> logLines = Lines(serviceLog);
    auto pattern = [&](std::string p) {
        for (size_t k; (k = p.find("{room}")) != std::string::npos;) p.replace(k, 6, Port("room"));
        return std::regex(p);
    };
    at = 0;
    for (const auto& want : c.serviceLines) {
        const std::regex re = pattern(want);
        size_t i = at;
        while (i < logLines.size() && !std::regex_search(logLines[i], re)) ++i;
        EXPECT_LT(i, logLines.size()) << "the service log has no /" << want << "/ after line " << at << ":\n"
                                      << serviceLog;
        if (i < logLines.size()) at = i + 1;
    }
    for (const auto& bad : c.serviceAbsent) {
        const std::regex re = pattern(bad);
        for (const auto& line : logLines)
            EXPECT_FALSE(std::regex_search(line, re)) << "the service log has /" << bad << "/: " << line;
    }
    for (size_t i = 0; i + 1 < c.driverArgs.size(); ++i) {
        if (c.driverArgs[i] != "--password" && c.driverArgs[i] != "--room-password") continue;
        EXPECT_TRUE(FilesHolding(dir / "home", c.driverArgs[i + 1]).empty()) << c.driverArgs[i + 1];
        EXPECT_TRUE(FilesHolding(dir / "log", c.driverArgs[i + 1]).empty()) << c.driverArgs[i + 1];
        EXPECT_EQ(serviceLog.find(c.driverArgs[i + 1]), std::string::npos);
        EXPECT_EQ(output.find(c.driverArgs[i + 1]), std::string::npos);
    }
}

const std::vector<std::string> kAlice = {"--account",  "alice",     "--password",
                                         "alice-1089", "--timeout", "20000"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

const std::vector<std::string> kQuick = {"--reply-timeout", "1500"};

// A guest entering the open room by its number.
const std::vector<std::string> kGuest = {"--room-number", "1001",      "--nick",
                                         "Guest One",     "--timeout", "20000"};

// Service log patterns: a command received from or sent to the client on a
// session of that role ("front" or "room"), and a session ended by the client.
std::string Recv(const char* role, int id) {
    return std::string("^recv ") + role + "#\\d+ " + std::to_string(id) + " ";
}
std::string Sent(const char* role, int id, const std::string& rest = "") {
    return std::string("^send ") + role + "#\\d+ " + std::to_string(id) + " " + rest;
}
std::string ClosedByClient(const char* role) {
    return std::string("^") + role + "#\\d+ closed by the peer";
}

const Case kCases[] = {
    {"AccountListsRooms",
     {},
     With(kAlice, {"--list-rooms"}),
     0,
     {"None.DoLoginServer()", "Login.OnNotNeedUpdate()", "Login.OnActionResult(0)",
      "Login.didStartSelectRoom()", "SelectRoom.LoadRoomList(4)", "room 1001 \"Open meeting\"",
      "room 1002 \"Board room\"", "room 1003 \"Team room\"", "room 1004 \"Locked room\"",
      "SelectRoom.enterLoginView()", "driver: finished (0): room list shown"},
     {"OnNeedUpdate", "OnSessionCreateFailed"}},
    {"WrongAccountPasswordRefused",
     {},
     {"--account", "alice", "--password", "alice-1088", "--list-rooms", "--timeout", "20000"},
     1,
     {"Login.OnNotNeedUpdate()", "Login.OnActionResult(8449)", "driver: finished (1): the server refused"},
     {"LoadRoomList", "Login.OnActionResult(0)"}},
    {"RoomWithPasswordEntered",
     {},
     With(kAlice, {"--room", "1002", "--room-password", "board-1089"}),
     0,
     {"Login.OnActionResult(0)", "SelectRoom.LoadRoomList(4)", "SelectRoom.enterIntoStartupRoomView()",
      "Startup.InputRoomPassword()", "Startup.OnActionResult(0)", "driver: in room 1002 (Board room)",
      "Startup.enterIntoMainRoomView()", "driver: finished (0): room entered"},
     {"the room wants a password"},
     // The service took its ports itself; the front server names the room
     // server's real one, and the room session reaches it.
     {R"(send front#\d+ 30005 .*<SrvAddr val="TCP:127\.0\.0\.1:{room}" />)",
      R"(\(application 11, port {room}\) accepted as room#)", R"(send room#\d+ 6601 .*<Result val="8457" />)",
      R"(\(application 11, port {room}\) accepted as room#)", R"(send room#\d+ 6601 .*<Result val="0" />)"}},
    {"RoomWithoutPasswordAsksForIt",
     {},
     With(kAlice, {"--room", "1002"}),
     1,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.InputRoomPassword()",
      "driver: finished (1): the room wants a password"},
     {"in room 1002", "enterIntoMainRoomView"}},
    // A wrong password asks for it again (8457 once more), so the window
    // can show its prompt with the line that says the last try was wrong.
    {"WrongRoomPasswordAskedAgain",
     {},
     With(kAlice, {"--room", "1002", "--room-password", "board-1088"}),
     1,
     {"Startup.InputRoomPassword()", "Startup.InputRoomPassword()",
      "driver: finished (1): the room wants a password"},
     {"in room 1002", "enterIntoMainRoomView", "OnActionResult(8458)"},
     {R"(send room#\d+ 6601 .*<Result val="8457" />)", R"(send room#\d+ 6601 .*<Result val="8457" />)"}},
    {"RoomNumberGuestEntersAnonymousRoom",
     {},
     kGuest,
     0,
     {"driver: entering room 1001 by its number as Guest One", "Startup.OnActionResult(0)",
      "driver: in room 1001 (Open meeting)", "Startup.enterIntoMainRoomView()",
      "driver: finished (0): room entered"},
     {"InputRoomPassword", "None.DoLoginServer()"}},
    {"RoomNumberGuestRefusedByMembersOnlyRoom",
     {},
     {"--room-number", "1003", "--nick", "Guest One", "--timeout", "20000"},
     1,
     {"driver: entering room 1003 by its number as Guest One", "Startup.OnActionResult(8452)",
      "driver: finished (1): the server refused"},
     {"in room 1003", "enterIntoMainRoomView"}},
    {"MembersOnlyRoomHiddenFromOthers",
     {},
     {"--account", "dave", "--password", "dave-1089", "--room", "1003", "--timeout", "20000"},
     1,
     {"Login.OnActionResult(0)", "SelectRoom.LoadRoomList(3)",
      "driver: finished (1): the room is not in the list"},
     {"room 1003 ", "enterIntoStartupRoomView"}},
    // A locked room: the client knocks (step 4) and waits for the chair, who
    // never comes; it must not get in on its own in 2.5 s of knocking (the
    // steps before take what the machine gives them).
    {"LockedRoomWaitsForTheChair",
     {},
     {"--account", "bob", "--password", "bob-1089", "--room", "1004", "--timeout", "60000", "--wait-at-step",
      "4:2500"},
     2,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.OnState(4)",
      "driver: finished (2): timed out waiting at the start-up's step"},
     {"in room 1004", "enterIntoMainRoomView", "Startup.OnActionResult(0)"}},
    {"OptionalUpdateThenLogin",
     {"update:newer"},
     With(kAlice, {"--list-rooms"}),
     0,
     {"None.DoLoginServer()", "Login.OnNeedUpdate(0,03.09.00.02,1)",
      "download: http://127.0.0.1:8080/quorvane/", "Login.OnActionResult(0)", "SelectRoom.LoadRoomList(4)",
      "driver: finished (0): room list shown"},
     {"OnNotNeedUpdate"}},
    {"RequiredUpdateStops",
     {"update:required"},
     With(kAlice, {"--list-rooms"}),
     3,
     {"None.DoLoginServer()", "Login.OnNeedUpdate(1,03.09.00.02,1)",
      "download: http://127.0.0.1:8080/quorvane/", "driver: finished (3): this version must be updated"},
     {"OnNotNeedUpdate", "OnActionResult", "LoadRoomList"}},
    {"BrokenUpdateAnswerFailsTheLogin",
     {"update:badxml"},
     With(kAlice, {"--list-rooms"}),
     1,
     {"None.DoLoginServer()", "Login.OnSessionCreateFailed()", "driver: finished (1): no server reached"},
     {"OnNeedUpdate", "OnNotNeedUpdate", "OnActionResult", "LoadRoomList"}},
    {"RefusedSessionCreateFails",
     {"refuse"},
     With(kAlice, {"--list-rooms"}),
     1,
     {"Login.OnNotNeedUpdate()", "Login.OnSessionCreateFailed()", "driver: finished (1): no server reached"},
     {"OnActionResult", "LoadRoomList"}},
    // A front server that answers nothing: the login's reply timer ends the wait.
    {"SilentServerEndsInTheReplyTimer",
     {"silent:0"},
     {"--account", "alice", "--password", "alice-1089", "--list-rooms", "--reply-timeout", "1500"},
     1,
     {"None.DoLoginServer()", "Login.OnNotNeedUpdate()", "Login.OnActionResult(512)", "driver: finished (1)"},
     {"LoadRoomList", "OnSessionCreateFailed", "timed out"}},

    // ---- Refusals of the front and room servers ----
    // A refused login logs the user out (30010) and closes the session.
    {"LoginRefusedLogsOut",
     {"result:30001:8462"},
     With(kAlice, {"--list-rooms"}),
     1,
     {"Login.OnNotNeedUpdate()", "Login.OnActionResult(8462)", "driver: finished (1): the server refused"},
     {"LoadRoomList", "OnSessionClosed", "Login.OnActionResult(0)"},
     {Sent("front", 30001, R"(.*<Result val="8462" />)"), Recv("front", 30010), ClosedByClient("front")},
     {Recv("front", 30002)}},
    // In the start-up's full sequence the refusal leaves everything.
    {"RoomNumberLoginRefusedLeavesAll",
     {"result:30001:8450"},
     kGuest,
     1,
     {"Startup.OnState(1)", "Startup.OnActionResult(8450)", "driver: finished (1): the server refused"},
     {"in room 1001", "OnSessionClosed"},
     {Sent("front", 30001, R"(.*<Result val="8450" />)"), Recv("front", 30008), Recv("front", 30010),
      ClosedByClient("front")},
     {Recv("front", 30004), "accepted as room#"}},
    // A refused room list closes the session without a logout.
    {"RoomListRefusedClosesWithoutLogout",
     {"result:30003:8450"},
     With(kAlice, {"--list-rooms"}),
     1,
     {"Login.OnActionResult(0)", "Login.didStartSelectRoom()", "SelectRoom.OnActionResult(8450)",
      "driver: finished (1): the server refused"},
     {"LoadRoomList", "OnSessionClosed"},
     {Sent("front", 30003, R"(.*<Result val="8450" />)"), ClosedByClient("front")},
     {Recv("front", 30010)}},
    // A refused front room login: the room logout, then the whole exit (the
    // room logout again and the user logout).
    {"FrontRoomLoginRefused",
     {"result:30005:8461"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.OnActionResult(8461)",
      "driver: finished (1): the server refused"},
     {"in room 1001", "Startup.OnState(2)", "OnSessionClosed"},
     {Sent("front", 30005, R"(.*<Result val="8461" />)"), Recv("front", 30008), Recv("front", 30008),
      Recv("front", 30010), ClosedByClient("front")},
     {"accepted as room#"}},
    {"FrontRoomLoginWithoutServer",
     {"omit:30005:Server"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.OnActionResult(8454)",
      "driver: finished (1): the server refused"},
     {"in room 1001", "Startup.OnState(2)"},
     {Sent("front", 30005, R"(.*<Result val="0" />)"), Recv("front", 30008), Recv("front", 30008),
      Recv("front", 30010), ClosedByClient("front")},
     {"accepted as room#", "<Server>"}},
    // A Server entry without its address is no usable server either.
    {"FrontRoomLoginServerWithoutAddress",
     {"omit:30005:SrvAddr"},
     kGuest,
     1,
     {"Startup.OnState(1)", "Startup.OnActionResult(8454)", "driver: finished (1): the server refused"},
     {"in room 1001", "Startup.OnState(2)"},
     {Sent("front", 30005, R"(.*<Server><SrvName val="RoomServer" /></Server>)"), Recv("front", 30008),
      Recv("front", 30008), Recv("front", 30010), ClosedByClient("front")},
     {"accepted as room#"}},
    // A refused room login closes the room session; the front session was
    // closed when the room server became known, so no front logout follows.
    {"RoomLoginRefused",
     {"result:6601:8453"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"Startup.OnState(2)", "Startup.OnState(3)", "Startup.OnActionResult(8453)",
      "driver: finished (1): the server refused"},
     {"in room 1001", "Startup.OnState(5)", "InputRoomPassword"},
     {ClosedByClient("front"), Sent("room", 6601, R"(.*<Result val="8453" />)"), ClosedByClient("room")},
     {Recv("front", 30008), Recv("front", 30010)}},
    {"RoomNumberRoomLoginRefused",
     {"result:6601:8459"},
     kGuest,
     1,
     {"Startup.OnState(3)", "Startup.OnActionResult(8459)", "driver: finished (1): the server refused"},
     {"in room 1001", "Startup.OnState(5)"},
     {Sent("room", 6601, R"(.*<Result val="8459" />)"), ClosedByClient("room")},
     {Recv("front", 30008), Recv("front", 30010)}},
    // The room server's application refuses every session (SessionAck 15):
    // after the session layer's passes the start-up reports create failed.
    {"RoomSessionRefused",
     {"refuse:11"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.OnState(2)", "Startup.OnSessionCreateFailed()",
      "driver: finished (1): no server reached"},
     {"Startup.OnState(3)", "Startup.OnActionResult", "in room 1001"},
     {"application 11 not registered", Sent("front", 30005, R"(.*<Result val="0" />)")},
     {"accepted as room#"}},
    // A room session ended right after it was accepted: closed, not failed.
    {"RoomSessionEndedAtOnce",
     {"refuse:11@1"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"Startup.OnState(2)", "Startup.OnSessionClosed()", "driver: finished (1): the session closed"},
     {"Startup.OnActionResult", "Startup.OnState(5)", "OnSessionCreateFailed"},
     {"refused by fault rule refuse:11@1"},
     {Recv("room", 6501)}},
    // ---- Bye from the server during login and start-up ----
    {"FrontByeDuringLogin",
     {"bye:30000"},
     With(kAlice, {"--list-rooms"}),
     1,
     {"Login.OnNotNeedUpdate()", "Login.OnSessionClosed()", "driver: finished (1): the session closed"},
     {"OnActionResult", "LoadRoomList"},
     {"closed with Bye by fault rule bye:30000"},
     {Sent("front", 30001)}},
    {"FrontByeDuringStartup",
     {"bye:30004"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.OnSessionClosed()",
      "driver: finished (1): the session closed"},
     {"Startup.OnActionResult", "Startup.OnState(2)"},
     {"closed with Bye by fault rule bye:30004"},
     {Sent("front", 30005), "accepted as room#"}},
    {"RoomNumberFrontByeDuringStartup",
     {"bye:30000"},
     kGuest,
     1,
     {"Startup.OnState(1)", "Startup.OnSessionClosed()", "driver: finished (1): the session closed"},
     {"Startup.OnActionResult", "Startup.OnState(2)"},
     {"closed with Bye by fault rule bye:30000"},
     {Sent("front", 30001)}},
    {"RoomByeDuringStartup",
     {"bye:6501"},
     With(kAlice, {"--room", "1001"}),
     1,
     {"Startup.OnState(2)", "Startup.OnState(3)", "Startup.OnSessionClosed()",
      "driver: finished (1): the session closed"},
     {"Startup.OnActionResult", "Startup.OnState(5)"},
     {"closed with Bye by fault rule bye:6501"},
     {Sent("room", 6601)}},
    // ---- A reply without a mandatory field is dropped; the reply timer
    // (shortened here) ends the wait with CONF_ERR_REPLY_TIMEOUT (512) ----
    {"LoginReplyWithoutNodeTimesOut",
     {"omit:30001:LocalNodeID"},
     With(With(kAlice, kQuick), {"--list-rooms"}),
     1,
     {"Login.OnNotNeedUpdate()", "Login.OnActionResult(512)", "driver: finished (1): the server refused"},
     {"Login.OnActionResult(0)", "LoadRoomList", "OnSessionClosed"},
     {Sent("front", 30001, R"(<cmd id="30001"><Result val="0" /><LocalUserID)"), ClosedByClient("front")},
     {"<LocalNodeID", Recv("front", 30002)}},
    {"RoomNumberLoginReplyWithoutNodeTimesOut",
     {"omit:30001:LocalNodeID"},
     With(kGuest, kQuick),
     1,
     {"Startup.OnState(1)", "Startup.OnActionResult(512)", "driver: finished (1): the server refused"},
     {"in room 1001", "OnSessionClosed"},
     {Sent("front", 30001, R"(<cmd id="30001"><Result val="0" /><LocalUserID)")},
     {Recv("front", 30004)}},
    {"RoomListWithoutNodeTimesOut",
     {"omit:30003:RoomNodeID"},
     With(With(kAlice, kQuick), {"--list-rooms"}),
     1,
     {"Login.OnActionResult(0)", "SelectRoom.OnActionResult(512)",
      "driver: finished (1): the server refused"},
     {"LoadRoomList", "OnSessionClosed"},
     {Sent("front", 30003, R"(<cmd id="30003"><Result val="0" /><IsTopNode)"), ClosedByClient("front")},
     {Recv("front", 30004)}},
    // ---- Slow, split and broken connections during login ----
    {"DelayedRepliesStillLogIn",
     {"delay:10000:300", "delay:30000:300", "delay:30002:300", "delay:30004:300", "delay:6501:300"},
     With(kAlice, {"--room", "1001"}),
     0,
     {"Login.OnNotNeedUpdate()", "Login.OnActionResult(0)", "SelectRoom.LoadRoomList(4)",
      "Startup.OnActionResult(0)", "driver: in room 1001 (Open meeting)",
      "driver: finished (0): room entered"},
     {"OnSessionClosed", "OnSessionCreateFailed"},
     {"update#\\d+ reply delayed 300 ms", "front#\\d+ answers to 30000 delayed 300 ms",
      "front#\\d+ answers to 30002 delayed 300 ms", "front#\\d+ answers to 30004 delayed 300 ms",
      "room#\\d+ answers to 6501 delayed 300 ms", Sent("room", 6601, R"(.*<Result val="0" />)")}},
    // The update reply in seven pieces: the client gathers it and reads the
    // newer version it announces.
    {"SplitUpdateReplyReassembled",
     {"update:newer", "split:10000:7"},
     With(kAlice, {"--list-rooms"}),
     0,
     {"Login.OnNeedUpdate(0,03.09.00.02,1)", "download: http://127.0.0.1:8080/quorvane/",
      "Login.OnActionResult(0)", "SelectRoom.LoadRoomList(4)", "driver: finished (0): room list shown"},
     {"OnNotNeedUpdate", "OnSessionCreateFailed"},
     {"update#\\d+ reply of \\d+ bytes sent in 7 pieces"}},
    // The room-number sequence checks for updates again before it logs in.
    {"RoomNumberSplitAndDelayedUpdate",
     {"split:10000:4", "delay:10000:200"},
     kGuest,
     0,
     {"Startup.OnState(1)", "Startup.OnActionResult(0)", "driver: in room 1001 (Open meeting)"},
     {"OnNeedUpdate", "OnSessionCreateFailed"},
     {"update#\\d+ reply delayed 200 ms", "update#\\d+ reply of \\d+ bytes sent in 4 pieces"}},
    // A connection broken without a word: the client reports the failure and
    // does not hang, through its (shortened) reply timer or, when its
    // reconnection is refused first, as a closed session.
    {"DropDuringLogin",
     {"drop:30000"},
     With(With(kAlice, kQuick), {"--list-rooms"}),
     1,
     {"Login.OnNotNeedUpdate()", "Login.OnActionResult(512) | Login.OnSessionClosed()",
      "driver: finished (1)"},
     {"LoadRoomList", "Login.OnActionResult(0)"},
     {"front#\\d+ dropped by fault rule drop:30000"},
     {Sent("front", 30001)}},
    {"DropDuringFrontRoomLogin",
     {"drop:30004"},
     With(With(kAlice, kQuick), {"--room", "1001"}),
     1,
     {"SelectRoom.enterIntoStartupRoomView()", "Startup.OnActionResult(512) | Startup.OnSessionClosed()",
      "driver: finished (1)"},
     {"in room 1001", "Startup.OnState(2)"},
     {"front#\\d+ dropped by fault rule drop:30004"},
     {Sent("front", 30005), "accepted as room#"}},
    {"DropDuringRoomLogin",
     {"drop:6501"},
     With(With(kAlice, kQuick), {"--room", "1001"}),
     1,
     {"Startup.OnState(3)", "Startup.OnActionResult(512) | Startup.OnSessionClosed()",
      "driver: finished (1)"},
     {"in room 1001", "Startup.OnState(5)"},
     {"room#\\d+ dropped by fault rule drop:6501"},
     {Sent("room", 6601)}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoginStartupE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
