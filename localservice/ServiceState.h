// What the service keeps between commands: connections, entry tokens, rooms
// with their users, chair, lock, knocking users and group rooms. Plain data;
// the front and room servers change it, all on the service's one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "localservice/ServiceConfig.h"
#include "localservice/ServiceEndpoint.h"

namespace LOCALSERVICE {

// The file server speaks XML commands like the others; the transfer
// service's payloads are binary transfer messages. The media server's
// connections carry bare XML (control) or binary channel messages.
enum class ServerRole { kFront, kRoom, kFile, kTransfer, kWhiteboard, kSharing, kMedia };

struct Connection {
    uint32_t id = 0;
    ServiceEndpoint* endpoint = nullptr;
    ServerRole role = ServerRole::kFront;
    uint16_t appId = 0;
    uint16_t localPort = 0;
    bool silent = false;   // a fault: nothing more is sent on it
    bool closing = false;  // closed by the service; waits for its delayed sends

    // Front server: the user logged in on this session.
    bool loggedIn = false;
    bool registered = false;
    uint32_t userId = 0;
    std::string userName;

    // Room server: the room entered or knocked at.
    enum class RoomState { kNone, kKnocking, kInRoom, kLeft } roomState = RoomState::kNone;
    uint32_t roomId = 0;

    std::string Who() const;
};

// Issued by the front server's room login (30005) or a move into a group
// room (6624); the room login (6501) must bring it back.
struct EntryTicket {
    std::string token;
    uint32_t roomId = 0;
    uint32_t userId = 0;
    bool registered = false;
    std::string name;
    int right = kRightAttendee;
};

struct VideoState {
    int id = 0;
    int operation = 1;
    std::string name;
    int state = 0;
};

struct Member {
    uint32_t userId = 0;
    uint32_t connId = 0;
    bool ready = false;  // sent InitComplete (6517): receives the room's notices

    std::string name;
    std::string displayName;
    int right = kRightAttendee;
    int baseRight = kRightAttendee;  // the right to fall back to when the chair is given up
    int level = 1;
    int seat = 0;
    int userType = 0;
    int terminalType = 1;
    int sex = 0;
    std::string nodeId, deptId, ip, tel, mobile, email;

    int dataState = 0, vncState = 0, groupState = 0, wbMarkState = 0;
    int audioShareId = 0, videoShareId = 0, audioOutMute = 0, enableChat = 1;

    bool hasAudio = false;
    int audioId = 0;
    std::string audioName;
    int audioState = 0;
    std::map<int, VideoState> videos;

    bool hasPrivateTalk = false;
    uint32_t privateTalkDst = 0;
    int privateTalkState = 0;
};

struct Knocker {
    uint32_t connId = 0;
    Member member;  // who enters once admitted
};

struct MixParams {
    int audioFecType = 0, audioEncoderId = 8;
    int width = 320, height = 240, frameRate = 10, videoEncoderId = 3, encoderMode = 1, bitrate = 250,
        vbrQuality = 80, keyFrameInterval = 10;
};

struct Room {
    uint32_t id = 0;
    bool group = false;
    uint32_t parentId = 0;  // group rooms: their main room
    std::string name;       // group rooms: the theme
    RoomSwitches switches;
    std::vector<std::pair<std::string, int>> features;
    uint16_t port = 0;
    std::string srvNodeId;
    int64_t startTime = 0;
    uint32_t maxUsers = 0;
    std::string password;
    std::string welcome;

    // Group rooms.
    uint32_t creator = 0;
    int duration = 0;
    int enableJoin = 1;
    int enableLeave = 1;

    std::map<uint32_t, Member> members;
    std::map<uint32_t, Knocker> knocking;  // by user id
    uint32_t chairId = 0;
    MixParams mix;
    std::vector<uint32_t> groupIds;  // main rooms: their open group rooms
    // The shared whiteboard document's GUID (text) and check code, made when
    // the first member enters.
    std::string wbGuid;
    uint32_t wbCheckCode = 0;
};

struct ServiceState {
    std::map<uint32_t, std::unique_ptr<Connection>> connections;
    // Keyed by (room id << 32 | user id): one ticket per user and room.
    std::map<uint64_t, EntryTicket> tickets;
    std::map<uint32_t, Room> rooms;
    uint32_t nextGuestId = 0;
    uint32_t nextGroupId = 0;
    size_t nextGroupPort = 0;

    // The media server's credentials: one conference GUID per room, one
    // check code per user and room (TicketKey), made by the room login.
    std::map<uint32_t, GUID> mediaGuids;
    std::map<uint64_t, uint32_t> mediaCheckCodes;

    Connection* FindConnection(uint32_t id);
    Room* FindRoom(uint32_t id);
    static uint64_t TicketKey(uint32_t roomId, uint32_t userId) { return (uint64_t{roomId} << 32) | userId; }
};

// An unguessable entry token: 128 bits of the system's random source in hex.
std::string NewToken();
// Compares without an early exit, so that timing tells nothing of a secret.
bool SecretEquals(std::string const& a, std::string const& b);

}  // namespace LOCALSERVICE
