// What the local meeting service serves: its ports, accounts, rooms and the
// faults it injects, read from one XML file ("localservice.xml" ships as the
// default; the format is described there).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace LOCALSERVICE {

// User rights as the room reports them: 3 is the chair.
constexpr int kRightAttendee = 2;
constexpr int kRightChair = 3;

struct AccountConfig {
    uint32_t id = 0;
    std::string name;
    std::string password;
    std::string displayName;
    int right = kRightAttendee;  // right in every room; 3 enters as chair
    int level = 1;
    int sex = 0;
    std::string tel, mobile, email, deptId;
};

// The room switches of the room login reply and of 6510/6610, in wire order.
struct RoomSwitches {
    int mode = 0;
    int lock = 0;
    int enableRecord = 0;
    int enableChat = 1;
    int enableP2PChat = 1;
    int enablePubChat = 1;
    int enableSendFile = 1;
    int enableSaveWB = 0;
    int enableKeepVideo = 0;
};

struct RoomConfigEntry {
    uint32_t id = 0;
    std::string name;
    uint16_t appId = 11;
    uint32_t maxUsers = 500;
    // Empty: no room password.
    std::string password;
    // Room-number (unregistered) logins may enter.
    bool anonymous = true;
    // Account names that may enter; empty: every account.
    std::vector<std::string> members;
    RoomSwitches switches;
    // The "RoomConfig" record of the room login reply: every element, in
    // wire order, with the room's value.
    std::vector<std::pair<std::string, int>> features;
    // Sent as a system notice (6618) after the user list; empty: none.
    std::string welcome;
};

struct ServiceConfig {
    std::string host = "127.0.0.1";
    // 0 takes a free port (tests).
    uint16_t loginPort = 1089;
    uint16_t roomPort = 1090;
    std::vector<uint16_t> groupPorts{1091};
    // The file server and its transfer service share this port; a
    // configuration that names none gets a free one (the room server hands
    // out the port taken), so that no older configuration collides on it.
    uint16_t filePort = 0;

    uint16_t frontAppId = 20;
    std::string frontNodeId = "100";
    std::string roomSrvNodeId = "200";
    uint32_t firstGuestId = 100000;
    bool compress = true;

    std::string productId = "QVS001";
    std::string newVersion = "03.09.00.01";
    std::string minVersion;
    std::vector<std::string> downloadUrls;

    // The file server: its application id, the transfer service's, whether
    // uploads may be kept in the room's library, and the limits of one
    // upload.
    uint16_t fileAppId = 40;
    uint16_t transferAppId = 41;
    // The whiteboard server's application id (on the file port).
    uint16_t wbAppId = 42;
    bool enableSaveFile = true;
    uint64_t maxFileBytes = 0xFFFFFFFFull;
    uint32_t maxSubFiles = 4096;
    // Where uploads are kept (the command line's --files-dir); empty: a
    // folder of the run's own below the system's temporary folder, removed
    // when the service ends.
    std::string filesDir;

    // The sharing relay: its application id (on the file port), the user
    // id of the service's own test sharer and what that sharer shows
    // (TestSharer.h; "width=640 height=480 format=rgb888 encoding=ZRLE").
    uint16_t sharingAppId = 50;
    uint32_t sharerUserId = 900;
    std::string sharer;
    // The media server: its application id and the port of its control
    // sessions and media channels (TCP and UDP); 0 takes a free one.
    uint16_t mediaAppId = 51;
    uint16_t mediaPort = 0;

    std::string chairPassword;
    std::vector<AccountConfig> accounts;
    std::vector<RoomConfigEntry> rooms;
    // Fault rules (FaultPlan.h), in the order given.
    std::vector<std::string> faults;

    AccountConfig const* FindAccount(std::string const& name) const;
    AccountConfig const* FindAccount(uint32_t id) const;
    RoomConfigEntry const* FindRoom(uint32_t id) const;
};

// The "RoomConfig" elements in wire order with the values a client assumes
// when one is absent.
std::vector<std::pair<std::string, int>> DefaultRoomFeatures();

// Both return false with a line saying what is wrong (the file, an element,
// a value); `config` is then left as it was.
bool ParseServiceConfig(std::string const& text, ServiceConfig& config, std::string& error);
bool LoadServiceConfig(std::string const& path, ServiceConfig& config, std::string& error);

}  // namespace LOCALSERVICE
