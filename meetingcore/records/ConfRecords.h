// Plain records of the conference core: rooms, users, group rooms and the
// room's feature switches. Value types, copied freely.
#pragma once

#include <cstdint>

// Cameras (local video channels) a client can publish at most.
constexpr int MAX_VIDEOCHANNEL_COUNT = 6;

// The room's feature switches and limits. A default-constructed record is all
// zero; the room-login reader applies the defaults of absent elements, and the
// client's own defaults come from the product configuration.
struct RoomConfig {
    int8_t bEnableWB = 0;
    int8_t bEnableWEB = 0;
    int8_t bEnableApp = 0;
    int8_t bEnableMedia = 0;
    int8_t bEnableChat = 0;
    int8_t bEnableFile = 0;
    int8_t bEnableVote = 0;
    int8_t bEnablePhoneInvite = 0;
    int8_t bEnableAudio = 0;
    int8_t bEnableVideo = 0;
    int8_t bEnableMultiVideo = 0;
    int8_t bEnableDualDisp = 0;
    int8_t bEnableAVMix = 0;
    uint8_t bWndMode = 0;
    uint32_t dwAudioBrdCount = 0;
    uint32_t dwVideoBrdCount = 0;
    uint32_t dwVideoRcvCountChair = 0;
    uint32_t dwVideoRcvCountAttender = 0;
    uint32_t dwVideoWidth = 0;
    uint32_t dwVideoHeight = 0;
    uint32_t dwVideoBitrate = 0;
    uint32_t dwVideoFrameRate = 0;
    uint32_t dwMediaBitrate = 0;

    bool operator==(const RoomConfig&) const = default;
};

// The client's and terminal's kind as the room login carries them.
enum CLIENTTYPE : int32_t {};
enum TERMINALTYPE : int32_t {};

// What the front server's room list holds: 1 asks for every room.
enum MCUROOMLISTTYPE : int32_t {
    MCUROOMLIST_USER = 0,
    MCUROOMLIST_ALL = 1,
};
