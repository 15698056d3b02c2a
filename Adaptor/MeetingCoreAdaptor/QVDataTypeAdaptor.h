// The user interface's mirrors of the conference core's records: rooms,
// users and their channels, the window layout, media settings, group rooms,
// remote parameters, mixing and the file list; and VideoChannelMgrAdaptor,
// the user interface's face of one user's video channels. Plain data besides
// the few methods below; the converters (QVTypeConvert.h) fill them from the
// records and the records from them. Main thread only.
//
// Each record mirror is its field list (MirrorFields.h), written once: the
// class declares its members from it and QVTypeConvert.cc generates the
// converters from it. A new mirror has every number 0 and every text empty
// unless a comment says otherwise, and the sub-mirrors of its SUB entries
// made. Properties that carry a 32-bit field are 64 bits wide here (toward
// the record their low 32 bits are kept). The state fields carry the values
// named in QVStateValues.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/MirrorFields.h"
#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"

class CVideoChannelManager;
class VideoChannelObj;

// Video channels by channel id (the id read as a signed 32-bit number).
using VideoChannelDict = std::map<int64_t, std::shared_ptr<VideoChannelObj>>;

// ---- rooms and users ----

// RoomServiceInfo: one server of a room's service list.
#define QV_ROOMSERVICEINFO_FIELDS(X)  \
    X(FIELD, std::string, strSrvAddr) \
    X(FIELD, std::string, strSrvName)
class RoomServiceInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_ROOMSERVICEINFO_FIELDS)
};

// RoomInfo: one room of the room list, or the current room. Its service
// list toward the mirror is appended to (every caller hands a new mirror).
using RoomServiceList = std::vector<std::shared_ptr<RoomServiceInfoObj>>;
#define QV_ROOMINFO_FIELDS(X)                                            \
    X(FIELD, uint64_t, dwRoomID)                                         \
    X(FIELD, uint16_t, wRoomAppID)                                       \
    X(FIELD, uint64_t, dwRoomUserID)                                     \
    X(FIELD, uint64_t, dwMaxUserCount)                                   \
    X(FIELD, uint64_t, dwCurUserCount)                                   \
    X(FIELD, std::string, strRoomName)                                   \
    X(FIELD, int32_t, nVerifyMode)                                       \
    X(FIELD, BOOL, bIsTopNode)                                           \
    X(FIELD, RoomServiceList, lsService)                                 \
    X(FIELD, std::string, strRoomNodeID)                                 \
    X(FIELD, std::string, strRoomSrvNodeID)                              \
    X(FIELD, std::string, strToken)                                      \
    X(FIELD, uint8_t, bRoomMode)                                         \
    X(FIELD, uint8_t, bRoomLock)                                         \
    X(FIELD, BOOL, bEnableRecord)                                        \
    X(FIELD, BOOL, bEnableChat)                                          \
    X(FIELD, BOOL, bEnableP2PChat)                                       \
    X(FIELD, BOOL, bEnablePubChat)                                       \
    X(FIELD, BOOL, bEnableSendFile)                                      \
    X(FIELD, BOOL, bEnableSaveWB)                                        \
    X(FIELD, BOOL, bReservePresenterVideo)                               \
    X(FIELD, BOOL, bWaterMarkState)                                      \
    X(FIELD, uint8_t, bUserSrvAVSetting)                                 \
    X(FIELD, uint8_t, bUserRight) /* this client's: a UserRight value */ \
    X(FIELD, int64_t, tStartTime)
class RoomInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_ROOMINFO_FIELDS)
};

// AudioChannel: a user's audio channel. dwSourceID (the playback source)
// does not cross either way.
#define QV_AUDIOCHANNEL_FIELDS(X)                       \
    X(FIELD, int32_t, nCapDevIndex)                     \
    X(FIELD, int32_t, nOperation)                       \
    X(FIELD, uint8_t, bID)                              \
    X(FIELD, uint8_t, bState) /* an AudioState value */ \
    X(FIELD, uint8_t, bHasAudio)                        \
    X(MIRROR_ONLY, uint64_t, dwSourceID)                \
    X(FIELD, std::string, strName)
class AudioChannelObj {
public:
    QV_MIRROR_MEMBERS(QV_AUDIOCHANNEL_FIELDS)
};

// VideoChannel: one video channel of a user.
#define QV_VIDEOCHANNEL_FIELDS(X)                      \
    X(FIELD, int32_t, nCapDevIndex)                    \
    X(FIELD, int32_t, nOperation)                      \
    X(FIELD, uint8_t, bID)                             \
    X(FIELD, uint8_t, bState) /* a VideoState value */ \
    X(FIELD, uint8_t, bHasVideo)                       \
    X(FIELD, uint8_t, bRecvVideo)                      \
    X(FIELD, std::string, strName)
class VideoChannelObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEOCHANNEL_FIELDS)
};

// One user's video channels. It owns the copy of the core's channel manager
// it holds (the core's own is never shared): setting another destroys the
// one held before. Changes reach the room's user list only when the owning
// user mirror is stored again. Without a manager it answers as an empty one
// would (NO, 0, 255 for a channel state, -1 for the virtual device, an empty
// map) and changes do nothing.
class VideoChannelMgrAdaptor {
public:
    VideoChannelMgrAdaptor();
    ~VideoChannelMgrAdaptor();
    VideoChannelMgrAdaptor(const VideoChannelMgrAdaptor&) = delete;
    VideoChannelMgrAdaptor& operator=(const VideoChannelMgrAdaptor&) = delete;

    CVideoChannelManager* videoChannelManager() const { return m_pManager.get(); }
    void setVideoChannelManager(std::unique_ptr<CVideoChannelManager> manager);

    BOOL isRecvVideo(uint8_t mediaID);
    BOOL isRecvVideo();
    // Added when the mirror converts (not nil).
    void addChannel(const std::shared_ptr<VideoChannelObj>& channel);
    void rmvChannel(uint8_t mediaID);
    void clear();
    // Tells the room that the user's published channels are no longer
    // published (the user id cut to 32 bits).
    void clearStateDone(uint64_t userID);
    BOOL motifyChannel(uint8_t mediaID, const std::shared_ptr<VideoChannelObj>& Channel);
    // Fills the mirror when the channel exists; NO and the mirror unchanged
    // when not.
    BOOL getChannel(uint8_t mediaID, const std::shared_ptr<VideoChannelObj>& Channel);
    uint8_t getChannelState(uint8_t mediaID);
    BOOL setChannelState(uint8_t mediaID, uint8_t State);
    BOOL setChannelDevIndex(uint8_t mediaID, int32_t Index);
    BOOL hasStateDone();
    uint64_t getChannelCount();
    void setCurVirtualDev(int32_t index);
    int32_t getCurVirtualDev();
    // A new copy of every channel.
    VideoChannelDict getChannelMap();
    BOOL hasVideo();

private:
    std::unique_ptr<CVideoChannelManager> m_pManager;
};

// RoomUserInfo: one room user. dwBuyServer crosses neither way.
#define QV_ROOMUSERINFO_FIELDS(X)                           \
    X(FIELD, uint64_t, dwUserID)                            \
    X(FIELD, int32_t, nSeatList)                            \
    X(FIELD, uint64_t, dwPrivateTalkDstUserID)              \
    X(FIELD, int32_t, TerminalType) /* a Terminal value */  \
    X(FIELD, uint8_t, bUserState)   /* a UserState value */ \
    X(FIELD, uint8_t, bUserType)                            \
    X(FIELD, uint8_t, bUserRight) /* a UserRight value */   \
    X(FIELD, uint8_t, bUserLevel)                           \
    X(FIELD, uint8_t, bSex)                                 \
    X(FIELD, uint8_t, bCallRight)                           \
    X(MIRROR_ONLY, uint64_t, dwBuyServer)                   \
    X(FIELD, uint8_t, bDataState) /* a DataState value */   \
    X(FIELD, uint8_t, bVNCState)                            \
    X(FIELD, uint8_t, bPrivateTalkState)                    \
    X(FIELD, uint8_t, bAudioShareID)                        \
    X(FIELD, uint8_t, bVideoShareID)                        \
    X(FIELD, uint8_t, bAudioOutMute)                        \
    X(FIELD, uint8_t, bGroupState) /* a GroupState value */ \
    X(FIELD, uint8_t, bEnableChat)                          \
    X(FIELD, uint8_t, bWBMarkState)                         \
    X(FIELD, uint8_t, bEnableWaterMark)                     \
    X(SUB, VideoChannelMgrAdaptor, vclMgr)                  \
    X(SUB, AudioChannelObj, audioChannel)                   \
    X(FIELD, std::string, strUserIP)                        \
    X(FIELD, std::string, strDeptID)                        \
    X(FIELD, std::string, strNodeID)                        \
    X(FIELD, std::string, strUserName)                      \
    X(FIELD, std::string, strNickName)                      \
    X(FIELD, std::string, strTel)                           \
    X(FIELD, std::string, strMobile)                        \
    X(FIELD, std::string, strEMail)
class RoomUserInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_ROOMUSERINFO_FIELDS)
};

// DeptNodeInfo: one department or node of the user tree.
#define QV_DEPTNODEINFO_FIELDS(X)      \
    X(FIELD, int32_t, nNodeType)       \
    X(FIELD, std::string, strNodeID)   \
    X(FIELD, std::string, strNodeName) \
    X(FIELD, std::string, strParentID) \
    X(FIELD, int32_t, nLevel)
class DeptNodeInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_DEPTNODEINFO_FIELDS)
};

// PRIVATETALKINFO: one private-talk state change.
#define QV_PRIVATETALKINFO_FIELDS(X)  \
    X(FIELD, uint64_t, dwOptUserID)   \
    X(FIELD, uint64_t, dwStateUserID) \
    X(FIELD, uint64_t, dwDstUserID)   \
    X(FIELD, uint8_t, bPrivateTalkState)
class PrivatetalkInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_PRIVATETALKINFO_FIELDS)
};

// ---- window layout ----

// The full-screen video of a RoomWndStateObj.
#define QV_RECORDMEDIAITEM_FIELDS(X) \
    X(FIELD, uint64_t, dwUserID)     \
    X(FIELD, uint8_t, bMediaID)
class RecordMediaItemObj {
public:
    QV_MIRROR_MEMBERS(QV_RECORDMEDIAITEM_FIELDS)
};

// RoomWndState: the room window layout. A new mirror has the train layout
// and bDataActive 1 (a new record has the standard layout).
#define QV_ROOMWNDSTATE_FIELDS(X)                                                  \
    X(FIELD, uint8_t, bMode) /* a LayoutMode value */                              \
    X(FIELD, uint8_t, bFull) /* a FullScreen value */                              \
    X(FIELD, uint8_t, bDataActive)                                                 \
    X(FIELD, uint8_t, bVideoRelayID) /* a VideoSplit value or a number of tiles */ \
    X(SUB_FLAT, RecordMediaItemObj, fullVideoMedia)
class RoomWndStateObj {
public:
    QV_MIRROR_MEMBERS(QV_ROOMWNDSTATE_FIELDS)

    RoomWndStateObj() : bMode(LayoutMode::kTrain), bDataActive(1) {}

    // The four bytes and the full-screen user and media ids are equal; nil
    // (and a nil full-screen video) reads as all zeros.
    BOOL isEqualTo(const std::shared_ptr<RoomWndStateObj>& other) const;
    // Copies the four bytes and the full-screen ids into the other mirror,
    // which keeps its own full-screen object; nil changes nothing.
    void copyTo(const std::shared_ptr<RoomWndStateObj>& other) const;
};

// RECORD_VIDEOITEMPOS: one video tile position.
#define QV_RECORDVIDEOITEMPOS_FIELDS(X) \
    X(FIELD, uint64_t, dwUserID)        \
    X(FIELD, uint8_t, bMediaID)         \
    X(FIELD, uint8_t, bPos)
class RecordVideoItemPosObj {
public:
    QV_MIRROR_MEMBERS(QV_RECORDVIDEOITEMPOS_FIELDS)
};

// ---- media settings ----

// VideoParam: the capture and encoder settings of one media id.
#define QV_VIDEOPARAM_FIELDS(X)          \
    X(FIELD, int32_t, nEncoderID)        \
    X(FIELD, int32_t, nEncoderMode)      \
    X(FIELD, int32_t, nFrameRate)        \
    X(FIELD, int32_t, nVBRQuality)       \
    X(FIELD, int32_t, nBitrate)          \
    X(FIELD, int32_t, nKeyFrameInterval) \
    X(FIELD, int32_t, nCapDevIndex)      \
    X(FIELD, int32_t, nWidth)            \
    X(FIELD, int32_t, nHeigth)           \
    X(FIELD, int32_t, nVideoInput)       \
    X(FIELD, int32_t, nVideoStandand)    \
    X(FIELD, BOOL, bAutoAdjust)          \
    X(FIELD, BOOL, bDenoise)             \
    X(FIELD, BOOL, bShowSysTime)         \
    X(FIELD, BOOL, bShowUserName)        \
    X(FIELD, BOOL, bVSlip)
class VideoParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEOPARAM_FIELDS)
};

// AudioParam: the audio settings.
#define QV_AUDIOPARAM_FIELDS(X)              \
    X(FIELD, int32_t, nCapDevIndex)          \
    X(FIELD, int32_t, nPlayDevIndex)         \
    X(FIELD, int32_t, nCapInput)             \
    X(FIELD, int32_t, nCapVolume)            \
    X(FIELD, int32_t, nPlayVolume)           \
    X(FIELD, BOOL, bCapVolumeAutoAdjust)     \
    X(FIELD, int32_t, nEncoderID)            \
    X(FIELD, int32_t, nAEC)                  \
    X(FIELD, int32_t, nANS)                  \
    X(FIELD, int32_t, nFEC)                  \
    X(FIELD, int32_t, nAGC)                  \
    X(FIELD, int32_t, nVAD)                  \
    X(FIELD, BOOL, bAutoAdjust)              \
    X(FIELD, int32_t, bAudioEngine)          \
    X(FIELD, std::string, strLastCapDevName) \
    X(FIELD, std::string, strLastPlayDevName)
class AudioParamObj {
public:
    QV_MIRROR_MEMBERS(QV_AUDIOPARAM_FIELDS)
};

// CameraParam: the camera control settings of one media id.
#define QV_CAMERAPARAM_FIELDS(X)    \
    X(FIELD, int32_t, nDevIndex)    \
    X(FIELD, int32_t, nCameraType)  \
    X(FIELD, int32_t, nControlPort) \
    X(FIELD, int32_t, nBaudRate)    \
    X(FIELD, int32_t, nAddrCode)
class CameraParamObj {
public:
    QV_MIRROR_MEMBERS(QV_CAMERAPARAM_FIELDS)
};

// ---- group rooms ----

// GroupRoomUser: a user assigned to a group room.
#define QV_GROUPROOMUSER_FIELDS(X) \
    X(FIELD, uint64_t, dwUserID)   \
    X(FIELD, uint8_t, bUserRight)
class GroupRoomUserObj {
public:
    QV_MIRROR_MEMBERS(QV_GROUPROOMUSER_FIELDS)
};

using GroupRoomUserDict = std::map<uint64_t, std::shared_ptr<GroupRoomUserObj>>;

// GroupRoomInfo: one group room. A new mirror has no user dictionary (nil):
// it receives users only once a caller gives it one.
#define QV_GROUPROOMINFO_FIELDS(X)          \
    X(FIELD, uint64_t, dwRoomID)            \
    X(FIELD, uint64_t, dwCreator)           \
    X(FIELD, uint64_t, dwLocalTime)         \
    X(FIELD, uint64_t, dwDuration)          \
    X(FIELD, uint64_t, dwMaxUserCount)      \
    X(FIELD, uint8_t, bEnableJoin)          \
    X(FIELD, uint8_t, bEnableLeave)         \
    X(FIELD, std::string, strTheme)         \
    X(FIELD, std::string, strRoomSrvNodeID) \
    X(FIELD, std::string, strSrvAddr)       \
    X(FIELD, std::string, strToken)         \
    X(FIELD, std::shared_ptr<GroupRoomUserDict>, mapUser)
class GroupRoomInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_GROUPROOMINFO_FIELDS)
};

// ---- remote parameters, mixing and files ----

// RemoteAudioParam: a remote user's audio settings and device names.
#define QV_REMOTEAUDIOPARAM_FIELDS(X)                \
    X(SUB_FIRST, AudioParamObj, param)               \
    X(FIELD, std::vector<std::string>, lsPlayDevice) \
    X(FIELD, std::vector<std::string>, lsCapDevice)
class RemoteAudioParamObj {
public:
    QV_MIRROR_MEMBERS(QV_REMOTEAUDIOPARAM_FIELDS)
};

// RemoteVideoParamItem: one channel of a RemoteVideoParam.
#define QV_REMOTEVIDEOPARAMITEM_FIELDS(X) \
    X(SUB, VideoParamObj, param)          \
    X(FIELD, std::string, szCapDevice)    \
    X(FIELD, std::vector<std::string>, lsInput)
class RemoteVideoParamItemObj {
public:
    QV_MIRROR_MEMBERS(QV_REMOTEVIDEOPARAMITEM_FIELDS)
};

// RemoteVideoParam: a remote user's video limits and channel settings.
#define QV_REMOTEVIDEOPARAM_FIELDS(X)  \
    X(FIELD, int32_t, nMaxVideoWidth)  \
    X(FIELD, int32_t, nMaxVideoHeight) \
    X(FIELD, int32_t, nMaxQuality)     \
    X(FIELD, int32_t, nMaxBitrate)     \
    X(FIELD, int32_t, nMaxFrameRate)   \
    X(FIELD, int32_t, nIndexCur)       \
    X(FIELD, BOOL, bEnableQos)         \
    X(FIELD, std::vector<std::shared_ptr<RemoteVideoParamItemObj>>, lsVideoParam)
class RemoteVideoParamObj {
public:
    QV_MIRROR_MEMBERS(QV_REMOTEVIDEOPARAM_FIELDS)
};

// RemoteCameraParam: the camera settings of one of a remote user's channels.
#define QV_REMOTECAMERAPARAM_FIELDS(X) \
    X(FIELD, int32_t, nMediaID)        \
    X(FIELD, std::string, strName)     \
    X(SUB, CameraParamObj, param)
class RemoteCameraParamObj {
public:
    QV_MIRROR_MEMBERS(QV_REMOTECAMERAPARAM_FIELDS)
};

// AudioMixParam: the room's audio mixing.
#define QV_AUDIOMIXPARAM_FIELDS(X) \
    X(FIELD, int32_t, nEncoderID)  \
    X(FIELD, int32_t, nFecType)
class AudioMixParamObj {
public:
    QV_MIRROR_MEMBERS(QV_AUDIOMIXPARAM_FIELDS)
};

// VideoMixParam: the room's video mixing.
#define QV_VIDEOMIXPARAM_FIELDS(X)  \
    X(FIELD, int32_t, nWidth)       \
    X(FIELD, int32_t, nHeight)      \
    X(FIELD, int32_t, nFrameRate)   \
    X(FIELD, int32_t, nEncoderID)   \
    X(FIELD, int32_t, nEncoderMode) \
    X(FIELD, int32_t, nBitrate)     \
    X(FIELD, int32_t, nVBRQuality)  \
    X(FIELD, int32_t, nKeyFrameInterval)
class VideoMixParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEOMIXPARAM_FIELDS)
};

// WFILELISTITEM: one file or folder of the room's file list. The parent
// folder's GUID is its text form.
#define QV_FILELISTITEM_FIELDS(X)                              \
    X(FIELD, _guid_adaptor, guidFile)                          \
    X(FIELD, std::string, guidParent)                          \
    X(FIELD, std::string, strFileDisplayName, FileDisplayName) \
    X(FIELD, std::string, strFileName, FileName)               \
    X(FIELD, std::string, strFileExName, FileExName)           \
    X(FIELD, uint64_t, dwFileSize, FileSize)                   \
    X(FIELD, uint64_t, dwCheckCode, CheckCode)                 \
    X(FIELD, uint64_t, dwCreatorID, CreatorID)                 \
    X(FIELD, uint16_t, wFileType, FileType)                    \
    X(FIELD, uint16_t, wFileWidth, FileWidth)                  \
    X(FIELD, uint16_t, wFileHeight, FileHeight)                \
    X(FIELD, uint16_t, wSubFileCount, SubFileCount)            \
    X(FIELD, std::string, strFileUrl, FileUrl)                 \
    X(FIELD, uint16_t, wFileServerAppID, ServerAppID)          \
    X(FIELD, std::string, strFileServerAddrLink, ServerAddrLink)
class FileListItemObj {
public:
    QV_MIRROR_MEMBERS(QV_FILELISTITEM_FIELDS)
};
