// Plain records of rooms, group rooms, the user tree, the room's servers and
// its window layout, as the conference commands carry them. Value types; a
// default-constructed record is all zero and empty (the command reader
// applies the defaults of absent elements). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WWinTypes.h"
#include "meetingcore/records/StateValues.h"

// One service server of a room.
struct RoomServiceInfo {
    std::string strSrvAddr;
    std::string strSrvName;

    bool operator==(const RoomServiceInfo&) const = default;
};

// One room: an entry of the room list, or the current room.
struct RoomInfo {
    uint32_t dwRoomID = 0;
    uint16_t wRoomAppID = 0;    // application id of the room's server
    uint32_t dwRoomUserID = 0;  // this client's user id in the room
    uint32_t dwMaxUserCount = 0;
    uint32_t dwCurUserCount = 0;
    std::string strRoomName;
    int32_t nVerifyMode = 0;
    int8_t bIsTopNode = 0;
    std::list<RoomServiceInfo> lsService;
    std::string strRoomNodeID;
    std::string strRoomSrvNodeID;
    std::string strToken;  // entry token for the room server
    uint8_t bRoomMode = 0;
    uint8_t bRoomLock = 0;
    int8_t bEnableRecord = 0;
    int8_t bEnableChat = 0;
    int8_t bEnableP2PChat = 0;
    int8_t bEnablePubChat = 0;
    int8_t bEnableSendFile = 0;
    int8_t bEnableSaveWB = 0;
    int8_t bReservePresenterVideo = 0;
    int8_t bWaterMarkState = 0;
    uint8_t bUserSrvAVSetting = 0;  // use the server's audio/video settings
    uint8_t bUserRight = 0;         // this client's: a UserRight value
    int64_t tStartTime = 0;         // meeting start on the local clock, seconds

    bool operator==(const RoomInfo&) const = default;
};

// A user assigned to a group room.
struct GroupRoomUser {
    uint32_t dwUserID = 0;
    uint8_t bUserRight = 0;  // a UserRight value

    bool operator==(const GroupRoomUser&) const = default;
};

// One group (breakout) room.
struct GroupRoomInfo {
    uint32_t dwRoomID = 0;
    uint32_t dwCreator = 0;
    uint32_t dwLocalTime = 0;  // tick count when the creation notice was read
    uint32_t dwDuration = 0;
    uint32_t dwMaxUserCount = 0;
    int8_t bEnableJoin = 0;
    int8_t bEnableLeave = 0;
    std::string strTheme;
    std::string strRoomSrvNodeID;
    std::string strSrvAddr;  // address link of the group room's server
    std::string strToken;
    std::map<uint32_t, GroupRoomUser> mapUser;

    bool operator==(const GroupRoomInfo&) const = default;
};

// One node of the user tree.
struct DeptNodeInfo {
    int32_t nNodeType = 0;  // 1 node, 2 department
    std::string strNodeID;
    std::string strNodeName;
    std::string strParentID;  // empty at the root
    int32_t nLevel = 0;       // depth, computed by the user manager

    bool operator==(const DeptNodeInfo&) const = default;
};

// The front server's answer to the user login.
struct LocalDoMainInfo {
    uint32_t LocalUserID = 0;
    std::string LocalNodeID;

    bool operator==(const LocalDoMainInfo&) const = default;
};

// A server of the room login reply that proves admission with a check code.
struct RoomSrvAVItem {
    uint16_t wAppID = 0;
    uint32_t dwCheckCode = 0;
    std::string strAddr;  // address link
    GUID guid{};

    bool operator==(const RoomSrvAVItem&) const = default;
};

// A document server of the room login reply.
struct RoomSrvDocItem {
    uint16_t wAppID = 0;
    uint32_t dwCheckCode = 0;
    GUID guid{};
    std::string strAddr;

    bool operator==(const RoomSrvDocItem&) const = default;
};

struct RoomSrvFileItem {
    uint16_t wAppID = 0;
    std::string strAddr;

    bool operator==(const RoomSrvFileItem&) const = default;
};

// The room's servers from the room login reply.
struct RoomSrvInfo {
    std::string strVersion;   // "ver" of the reply
    RoomSrvAVItem AVServer;   // media server
    RoomSrvAVItem VNCServer;  // desktop-sharing server
    RoomSrvDocItem WBDoc;     // whiteboard document server
    RoomSrvDocItem WebDoc;    // web document server
    RoomSrvFileItem FilesServer;

    bool operator==(const RoomSrvInfo&) const = default;
};

// The video shown full screen.
struct FullVideoMedia {
    uint32_t dwUserID = 0;
    uint8_t bMediaID = 0;

    bool operator==(const FullVideoMedia&) const = default;
};

// The room's window layout.
struct RoomWndState {
    uint8_t bMode = LayoutMode::kStandard;
    uint8_t bFull = FullScreen::kNone;
    uint8_t bDataActive = 1;
    uint8_t bVideoRelayID = VideoSplit::kColumn;
    FullVideoMedia fullVideoMedia;

    bool operator==(const RoomWndState&) const = default;
};

// One video tile of the layout.
struct RECORD_VIDEOITEMPOS {
    uint32_t dwUserID = 0;
    uint8_t bMediaID = 0;
    uint8_t bPos = 0;

    bool operator==(const RECORD_VIDEOITEMPOS&) const = default;
};

// The room's audio mixing; defaults are those used when the room server
// leaves an element out.
struct AudioMixParam {
    int32_t nEncoderID = 8;
    int32_t nFecType = 0;

    bool operator==(const AudioMixParam&) const = default;
};

struct VideoMixParam {
    int32_t nWidth = 320;
    int32_t nHeight = 240;
    int32_t nFrameRate = 10;
    int32_t nEncoderID = 3;
    int32_t nEncoderMode = 1;
    int32_t nBitrate = 250;
    int32_t nVBRQuality = 80;
    int32_t nKeyFrameInterval = 10;

    bool operator==(const VideoMixParam&) const = default;
};
