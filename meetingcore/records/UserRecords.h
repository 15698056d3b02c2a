// A room user and the user's audio channel. Value types; a record read from
// the wire starts all zero and empty, then the reader applies the defaults of
// absent elements. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "meetingcore/records/StateValues.h"
#include "meetingcore/records/VideoChannelManager.h"

struct AudioChannel {
    int32_t nCapDevIndex = 0;  // capture device feeding the channel (local user)
    int32_t nOperation = 0;    // operation code of the audio/video information commands
    uint8_t bID = 0;
    uint8_t bState = 0;  // an AudioState value
    int8_t bHasAudio = 0;
    uint32_t dwSourceID = 0;  // playback source in the audio device, 0 = none
    std::string strName;

    bool operator==(const AudioChannel&) const = default;
};

struct RoomUserInfo {
    uint32_t dwUserID = 0;
    int32_t nSeatList = 0;  // seat number, 0 = none
    uint32_t dwPrivateTalkDstUserID = 0;
    int32_t TerminalType = 0;  // a Terminal value
    uint8_t bUserState = 0;    // a UserState value
    uint8_t bUserType = 0;
    uint8_t bUserRight = 0;  // a UserRight value
    uint8_t bUserLevel = 0;
    uint8_t bSex = 0;
    uint8_t bCallRight = 0;
    uint32_t dwBuyServer = 0;
    uint8_t bDataState = 0;  // a DataState value
    uint8_t bVNCState = 0;
    uint8_t bPrivateTalkState = 0;
    uint8_t bAudioShareID = 0;
    uint8_t bVideoShareID = 0;
    uint8_t bAudioOutMute = 0;
    uint8_t bGroupState = 0;  // a GroupState value
    uint8_t bEnableChat = 0;
    uint8_t bWBMarkState = 0;
    uint8_t bEnableWaterMark = 0;
    CVideoChannelManager vclMgr;
    AudioChannel audioChannel;
    std::string strUserIP;
    std::string strDeptID;
    std::string strNodeID;
    std::string strUserName;  // account name
    std::string strNickName;  // display name
    std::string strTel;
    std::string strMobile;
    std::string strEMail;
};
