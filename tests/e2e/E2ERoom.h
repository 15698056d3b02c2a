// What an end-to-end scenario works with: the harness and a few checked
// steps (enter a room, run a driver command, see what the drivers print),
// shared by the tables of in-room and file-sharing cases.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2EHarness.h"

namespace qve2e {

inline constexpr uint32_t kAlice = 1001, kBob = 1002, kCarol = 1003;

// Group 1 (the session) of the last line of the service's log that
// matches `line`; empty when none does.
inline std::string LastSession(Harness& h, const std::regex& line) {
    std::string session;
    for (const auto& l : h.ServiceLogLines()) {
        std::smatch m;
        if (std::regex_search(l, m, line)) session = m[1];
    }
    return session;
}

// The service's name of the session on which `userId` logged in to `roomId`.
inline std::string LoginSession(Harness& h, uint32_t roomId, uint32_t userId) {
    return LastSession(h, std::regex("^recv (room#[0-9]+) 6501 .*<RoomID val=\"" + std::to_string(roomId) +
                                     "\" /><UserID val=\"" + std::to_string(userId) + "\" />"));
}

// The user ids of the service's accounts.
inline uint32_t UserIdOf(const std::string& account) {
    const std::map<std::string, uint32_t> ids = {
        {"alice", 1001}, {"bob", 1002}, {"carol", 1003}, {"dave", 1004}};
    return ids.at(account);
}

// What a scenario works with: the harness and a few checked steps.
class Room {
public:
    explicit Room(Harness& h) : h(h) {}

    // Logs in with the account and enters `room` from the room list.
    int Enter(const std::string& name, uint32_t room = 1001, const std::vector<std::string>& more = {}) {
        const int c = h.StartAccount(name, name + "-1089", room, more);
        if (c < 0) {
            ADD_FAILURE() << "the driver for " << name << " did not start";
            return c;
        }
        // The room's events may come before this line: the cursor stays.
        if (!h.WaitEntered(c, room))
            ADD_FAILURE() << name << " never got into room " << room << ":\n" << h.Tails();
        Ready(room, UserIdOf(name));
        return c;
    }

    // Alice, then bob enter room 1001; alice sees bob come in.
    std::array<int, 2> EnterTwo() {
        const int a = Enter("alice");
        const int b = Enter("bob");
        See(a, "Main.OnUserEnter(1002,Bob,");
        return {a, b};
    }

    // Alice, bob (with `bobMore` on his command line) and carol enter room
    // 1001 in turn; alice, and with `bobSeesCarol` bob too, sees carol come in.
    std::array<int, 3> EnterThree(bool bobSeesCarol = false, const std::vector<std::string>& bobMore = {}) {
        const int a = Enter("alice");
        const int b = Enter("bob", 1001, bobMore);
        const int c = Enter("carol");
        See(a, "Main.OnUserEnter(1003,Carol,");
        if (bobSeesCarol) See(b, "Main.OnUserEnter(1003,Carol,");
        return {a, b, c};
    }

    // The guest "Gus" enters room 1001 by its number as user 100000.
    int EnterGuest() {
        const int g = h.StartGuest("guest", 1001, "Gus");
        EXPECT_TRUE(h.WaitEntered(g, 1001, "100000")) << h.Tails();
        return g;
    }

    // The service has taken the user's InitComplete in that room: from now
    // on what others send reaches the user.
    void Ready(uint32_t room, uint32_t user) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        std::string session;
        while (session.empty() && std::chrono::steady_clock::now() < deadline) {
            session = LoginSession(h, room, user);
            if (session.empty()) h.Pump(20);
        }
        if (session.empty() || !h.WaitServiceLog("recv " + session + " 6517"))
            ADD_FAILURE() << "user " << user << " never completed the entry into room " << room << ":\n"
                          << h.ServiceLog();
    }

    // The client prints a line holding `text` (after what was seen before).
    std::string See(int c, const std::string& text, std::chrono::milliseconds timeout = kWait) {
        std::string line = h.WaitFor(c, text, timeout);
        if (line.empty())
            ADD_FAILURE() << "client " << c << " never printed \"" << text << "\"; all output:\n"
                          << h.Tails();
        return line;
    }

    // Runs a command and waits for the driver to take it.
    void Do(int c, const std::string& command) {
        h.Send(c, command);
        See(c, "driver: ok " + command.substr(0, command.find(' ')));
    }

    // Runs a command; then each of `who`, in turn, prints a line holding
    // `text` (an event the command sends to several).
    void DoSeen(int c, const std::string& command, std::initializer_list<int> who, const std::string& text) {
        Do(c, command);
        for (int w : who) See(w, text);
    }

    // The client has printed (or prints) a line holding `text`, wherever
    // it stands: for events whose order against others is not fixed.
    void Saw(int c, const std::string& text) {
        if (h.WaitSeen(c, text) < 0)
            ADD_FAILURE() << "client " << c << " never printed \"" << text << "\"; all output:\n"
                          << h.Tails();
    }

    // Runs a command that prints a view; the view holds `expect`.
    void Show(int c, const std::string& command, const std::string& expect) {
        h.Send(c, command);
        See(c, expect);
        See(c, "driver: ok " + command.substr(0, command.find(' ')));
    }

    // `text` was not printed by the client before the line holding `marker`
    // (which is waited for): the positive way to show that something did
    // not arrive, when the server orders the two.
    void NotBefore(int c, const std::string& text, const std::string& marker) {
        const int at = h.WaitSeen(c, marker);
        if (at < 0)
            ADD_FAILURE() << "client " << c << " never printed \"" << marker << "\"; all output:\n"
                          << h.Tails();
        const int bad = h.IndexOf(c, text);
        EXPECT_TRUE(bad < 0 || (at >= 0 && bad > at))
            << "client " << c << " printed \"" << text << "\" before \"" << marker << "\":\n"
            << h.Output(c);
    }

    // The client leaves (end of its input) and ends with status 0.
    void Leave(int c) {
        h.CloseInput(c);
        EXPECT_EQ(h.WaitExit(c), 0) << h.Output(c);
    }

    // The first number that `pattern`'s group 1 matches in `line`.
    static uint32_t NumberIn(const std::string& line, const std::string& pattern) {
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(pattern))) {
            ADD_FAILURE() << "no " << pattern << " in \"" << line << "\"";
            return 0;
        }
        return static_cast<uint32_t>(std::strtoul(m[1].str().c_str(), nullptr, 10));
    }

    Harness& h;
};

}  // namespace qve2e
