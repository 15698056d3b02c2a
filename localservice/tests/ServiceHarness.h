// Drives the service core with raw command texts over fake endpoints and
// matches what comes back against expected texts.
//
// Expected texts are command elements compared by structure: element names,
// order and count, and every attribute. In an expected value, "*" matches any
// value and "$NAME" captures it (a later "$NAME" must then be equal).
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "localservice/LocalService.h"
#include "localservice/PayloadCodec.h"
#include "localservice/ServiceConfig.h"

namespace LOCALSERVICE::test {

class FakeEndpoint : public ServiceEndpoint {
public:
    bool Send(std::string_view payload) override {
        std::string text, why;
        if (!UnpackPayload(reinterpret_cast<uint8_t const*>(payload.data()), payload.size(), text, &why))
            text = "UNPACK FAILED: " + why;
        received.push_back(text);
        raw.emplace_back(payload);
        if (!payload.empty() && payload[0] == 1) ++compressed;
        return true;
    }
    size_t Queued() const override { return held; }
    void Close(CloseMode mode) override {
        closed = true;
        closeMode = mode;
    }
    std::vector<std::string> received;
    // The payloads as they came (the transfer service's are binary).
    std::vector<std::string> raw;
    // What Queued answers: a full session window.
    size_t held = 0;
    size_t taken = 0;
    int compressed = 0;
    bool closed = false;
    CloseMode closeMode = CloseMode::kBye;
};

// The result of matching: empty when it matched, else what differs.
std::string MatchCommand(std::string const& actual, std::string const& expected,
                         std::map<std::string, std::string>& captures);

// The value of the first element `name` (at any depth) of a command text.
std::string ValueOf(std::string const& text, char const* name);

// A configuration for tests: fixed ports, a few accounts and rooms.
ServiceConfig TestConfig();

class Harness {
public:
    static constexpr uint16_t kLoginPort = 21089;
    static constexpr uint16_t kRoomPort = 21090;
    static constexpr uint16_t kGroupPort = 21091;
    static constexpr uint16_t kFilePort = 21093;

    explicit Harness(ServiceConfig config = TestConfig(), std::vector<std::string> faults = {});

    // A session of that application to that port; 0 when refused.
    uint32_t Connect(uint16_t appId, uint16_t port);
    uint32_t Front() { return Connect(20, kLoginPort); }
    uint32_t Room(uint16_t port = kRoomPort) { return Connect(11, port); }
    // Sends one command text as the client would (compressed from 257 bytes).
    void Feed(uint32_t conn, std::string const& text);
    void FeedPayload(uint32_t conn, std::string const& payload);
    void PeerClosed(uint32_t conn);

    // The texts received since the last call.
    std::vector<std::string> Take(uint32_t conn);
    // Checks that exactly these texts arrived (in order) since the last take;
    // empty when they did, else a description of the difference.
    std::string Expect(uint32_t conn, std::vector<std::string> const& expected);

    void Advance(uint32_t ms) {
        tick += ms;
        service.Poll();
    }

    FakeEndpoint& Endpoint(uint32_t conn) { return *endpoints.at(conn); }
    std::string const& Capture(std::string const& name) { return captures[name]; }

    // Full entries, for the tests that need users in a room.
    // Logs in on a new front session, lists, and logs in to the room;
    // returns the front connection; captures $TOKEN, $UID.
    uint32_t FrontAccountLogin(std::string const& user, std::string const& password, uint32_t roomId);
    // Front login + room entry + InitComplete; returns the room connection.
    uint32_t EnterRoom(std::string const& user, std::string const& password, uint32_t roomId,
                       std::string const& roomPassword = "");

    std::vector<std::string> logLines;
    ServiceLog log;
    LocalService service;
    uint32_t tick = 5000;
    int64_t wall = 1700000000;
    std::map<std::string, std::string> captures;

private:
    std::map<uint32_t, std::unique_ptr<FakeEndpoint>> endpoints;
    uint32_t nextConn = 1;
};

// Command texts the client sends, written here from the wire tables.
std::string UserLogin(std::string const& user, std::string const& password, int userType = 1,
                      int loginType = 1, std::string const& product = "QVS001");
std::string RoomLogin(uint32_t roomId, uint32_t userId, std::string const& userName, int userType,
                      std::string const& token, std::string const& roomPassword = "",
                      std::string const& srvNode = "200");

}  // namespace LOCALSERVICE::test
