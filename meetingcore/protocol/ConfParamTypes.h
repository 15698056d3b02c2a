// The configuration records the conference commands carry (audio, video,
// camera and on-screen-display settings, the client's capability, the room's
// switches) and the enums of the command signatures.
//
// The records belong to the configuration; until its headers are in this
// tree, the commands are built against the stand-ins below, which have the
// same names and fields (ClientConfig and LoginParam only the fields the
// front login reads). Once meetingcore/config/ConfigParams.h exists it is
// used instead and the stand-ins vanish.
#pragma once

#include <cstdint>
#include <string>

#if __has_include("meetingcore/config/ConfigParams.h")
#include "meetingcore/config/ConfigParams.h"
#else

constexpr int MAX_VIDEOCHANNEL_COUNT = 6;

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

struct ClientCapability {
    int32_t nDownloadBitrate = 0;
    int32_t nClientMode = 0;
};

struct ClientConfig {
    std::string strProductID;
    uint16_t wRoomAppID = 0;
    int32_t ClientType = 0;
    int32_t TerminalType = 0;
    ClientCapability ClientCapa;
};

struct LoginParam {
    std::string strLastUserName;
    std::string strLastNickName;
    std::string strUserPassword;
    int8_t bLoginWithUnRegister = 0;
    int32_t nUserLoginType = 0;
};

struct VideoParam {
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nFrameRate = 0;
    int32_t nVBRQuality = 0;
    int32_t nBitrate = 0;
    int32_t nKeyFrameInterval = 0;
    int32_t nCapDevIndex = 0;
    int32_t nWidth = 0;
    int32_t nHeigth = 0;
    int32_t nVideoInput = 0;
    int32_t nVideoStandand = 0;
    int8_t bAutoAdjust = 0;
    int8_t bDenoise = 0;
    int8_t bShowSysTime = 0;
    int8_t bShowUserName = 0;
    int8_t bVSlip = 0;
};

struct AudioParam {
    int32_t nCapDevIndex = 0;
    int32_t nPlayDevIndex = 0;
    int32_t nCapInput = 0;
    int32_t nCapVolume = 0;
    int32_t nPlayVolume = 0;
    int8_t bCapVolumeAutoAdjust = 0;
    int32_t nEncoderID = 0;
    int32_t nAEC = 0;
    int32_t nANS = 0;
    int32_t nFEC = 0;
    int32_t nAGC = 0;
    int32_t nVAD = 0;
    int8_t bAutoAdjust = 0;
    int32_t bAudioEngine = 0;
    std::string strLastCapDevName;
    std::string strLastPlayDevName;
};

struct CameraParam {
    int32_t nDevIndex = 0;
    int32_t nCameraType = 0;
    int32_t nControlPort = 0;
    int32_t nBaudRate = 0;
    int32_t nAddrCode = 0;
};

struct OSDSetting {
    int32_t nPos = 0;
    int32_t nSize = 0;
    uint32_t dwColor = 0;
};

struct VideoOSDParam {
    OSDSetting DateTime;
    OSDSetting UserName;
};

#endif

// The client's and terminal's kind as the room login carries them.
enum CLIENTTYPE : int32_t {};
enum TERMINALTYPE : int32_t {};

// What the front server's room list holds: 1 asks for every room.
enum MCUROOMLISTTYPE : int32_t {
    MCUROOMLIST_USER = 0,
    MCUROOMLIST_ALL = 1,
};
