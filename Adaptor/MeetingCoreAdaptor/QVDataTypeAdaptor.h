// The user interface's mirrors of the conference core's records: rooms,
// users and their channels, the window layout, media settings, group rooms,
// remote parameters, mixing and the file list; and VideoChannelMgrAdaptor,
// the user interface's face of one user's video channels. Plain data besides
// the few methods below; the converters (QVTypeConvert.h) fill them from the
// records and the records from them. Main thread only.
//
// A new mirror has every number 0 and every text empty unless a comment says
// otherwise; the constructor makes the sub-mirrors the class owns.
// Properties that carry a 32-bit field are 64 bits wide here (toward the
// record their low 32 bits are kept).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"

class CVideoChannelManager;
class VideoChannelObj;

// Video channels by channel id (the id read as a signed 32-bit number).
using VideoChannelDict = std::map<int64_t, std::shared_ptr<VideoChannelObj>>;

// ---- rooms and users ----

// RoomServiceInfo: one server of a room's service list.
class RoomServiceInfoObj {
public:
    std::string strSrvAddr;
    std::string strSrvName;
};

// RoomInfo: one room of the room list, or the current room.
class RoomInfoObj {
public:
    uint64_t dwRoomID = 0;
    uint16_t wRoomAppID = 0;
    uint64_t dwRoomUserID = 0;
    uint64_t dwMaxUserCount = 0;
    uint64_t dwCurUserCount = 0;
    std::string strRoomName;
    int32_t nVerifyMode = 0;
    BOOL bIsTopNode = 0;
    std::vector<std::shared_ptr<RoomServiceInfoObj>> lsService;
    std::string strRoomNodeID;
    std::string strRoomSrvNodeID;
    std::string strToken;
    uint8_t bRoomMode = 0;
    uint8_t bRoomLock = 0;
    BOOL bEnableRecord = 0;
    BOOL bEnableChat = 0;
    BOOL bEnableP2PChat = 0;
    BOOL bEnablePubChat = 0;
    BOOL bEnableSendFile = 0;
    BOOL bEnableSaveWB = 0;
    BOOL bReservePresenterVideo = 0;
    BOOL bWaterMarkState = 0;
    uint8_t bUserSrvAVSetting = 0;
    uint8_t bUserRight = 0;
    int64_t tStartTime = 0;
};

// AudioChannel: a user's audio channel. dwSourceID (the playback source)
// does not cross either way.
class AudioChannelObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0;
    uint8_t bID = 0;
    uint8_t bState = 0;
    uint8_t bHasAudio = 0;
    uint64_t dwSourceID = 0;
    std::string strName;
};

// VideoChannel: one video channel of a user.
class VideoChannelObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0;
    uint8_t bID = 0;
    uint8_t bState = 0;  // 2: published
    uint8_t bHasVideo = 0;
    uint8_t bRecvVideo = 0;
    std::string strName;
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
class RoomUserInfoObj {
public:
    uint64_t dwUserID = 0;
    int32_t nSeatList = 0;
    uint64_t dwPrivateTalkDstUserID = 0;
    int32_t TerminalType = 0;
    uint8_t bUserState = 0;
    uint8_t bUserType = 0;
    uint8_t bUserRight = 0;  // 1 listener, 2 attender, 3 chair
    uint8_t bUserLevel = 0;
    uint8_t bSex = 0;
    uint8_t bCallRight = 0;
    uint64_t dwBuyServer = 0;
    uint8_t bDataState = 0;
    uint8_t bVNCState = 0;
    uint8_t bPrivateTalkState = 0;
    uint8_t bAudioShareID = 0;
    uint8_t bVideoShareID = 0;
    uint8_t bAudioOutMute = 0;
    uint8_t bGroupState = 0;
    uint8_t bEnableChat = 0;
    uint8_t bWBMarkState = 0;
    uint8_t bEnableWaterMark = 0;
    std::shared_ptr<VideoChannelMgrAdaptor> vclMgr = std::make_shared<VideoChannelMgrAdaptor>();
    std::shared_ptr<AudioChannelObj> audioChannel = std::make_shared<AudioChannelObj>();
    std::string strUserIP;
    std::string strDeptID;
    std::string strNodeID;
    std::string strUserName;
    std::string strNickName;
    std::string strTel;
    std::string strMobile;
    std::string strEMail;
};

// DeptNodeInfo: one department or node of the user tree.
class DeptNodeInfoObj {
public:
    int32_t nNodeType = 0;
    std::string strNodeID;
    std::string strNodeName;
    std::string strParentID;
    int32_t nLevel = 0;
};

// PRIVATETALKINFO: one private-talk state change.
class PrivatetalkInfoObj {
public:
    uint64_t dwOptUserID = 0;
    uint64_t dwStateUserID = 0;
    uint64_t dwDstUserID = 0;
    uint8_t bPrivateTalkState = 0;
};

// ---- window layout ----

// The full-screen video of a RoomWndStateObj.
class RecordMediaItemObj {
public:
    uint64_t dwUserID = 0;
    uint8_t bMediaID = 0;
};

// RoomWndState: the room window layout. A new mirror has bMode 2 and
// bDataActive 1 (a new record has bMode 1).
class RoomWndStateObj {
public:
    uint8_t bMode = 2;
    uint8_t bFull = 0;
    uint8_t bDataActive = 1;
    uint8_t bVideoRelayID = 0;
    std::shared_ptr<RecordMediaItemObj> fullVideoMedia = std::make_shared<RecordMediaItemObj>();

    // The four bytes and the full-screen user and media ids are equal; nil
    // (and a nil full-screen video) reads as all zeros.
    BOOL isEqualTo(const std::shared_ptr<RoomWndStateObj>& other) const;
    // Copies the four bytes and the full-screen ids into the other mirror,
    // which keeps its own full-screen object; nil changes nothing.
    void copyTo(const std::shared_ptr<RoomWndStateObj>& other) const;
};

// RECORD_VIDEOITEMPOS: one video tile position.
class RecordVideoItemPosObj {
public:
    uint64_t dwUserID = 0;
    uint8_t bMediaID = 0;
    uint8_t bPos = 0;
};

// ---- media settings ----

// VideoParam: the capture and encoder settings of one media id.
class VideoParamObj {
public:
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
    BOOL bAutoAdjust = 0;
    BOOL bDenoise = 0;
    BOOL bShowSysTime = 0;
    BOOL bShowUserName = 0;
    BOOL bVSlip = 0;
};

// AudioParam: the audio settings.
class AudioParamObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nPlayDevIndex = 0;
    int32_t nCapInput = 0;
    int32_t nCapVolume = 0;
    int32_t nPlayVolume = 0;
    BOOL bCapVolumeAutoAdjust = 0;
    int32_t nEncoderID = 0;
    int32_t nAEC = 0;
    int32_t nANS = 0;
    int32_t nFEC = 0;
    int32_t nAGC = 0;
    int32_t nVAD = 0;
    BOOL bAutoAdjust = 0;
    int32_t bAudioEngine = 0;
    std::string strLastCapDevName;
    std::string strLastPlayDevName;
};

// CameraParam: the camera control settings of one media id.
class CameraParamObj {
public:
    int32_t nDevIndex = 0;
    int32_t nCameraType = 0;
    int32_t nControlPort = 0;
    int32_t nBaudRate = 0;
    int32_t nAddrCode = 0;
};

// ---- group rooms ----

// GroupRoomUser: a user assigned to a group room.
class GroupRoomUserObj {
public:
    uint64_t dwUserID = 0;
    uint8_t bUserRight = 0;
};

using GroupRoomUserDict = std::map<uint64_t, std::shared_ptr<GroupRoomUserObj>>;

// GroupRoomInfo: one group room. A new mirror has no user dictionary (nil):
// it receives users only once a caller gives it one.
class GroupRoomInfoObj {
public:
    uint64_t dwRoomID = 0;
    uint64_t dwCreator = 0;
    uint64_t dwLocalTime = 0;
    uint64_t dwDuration = 0;
    uint64_t dwMaxUserCount = 0;
    uint8_t bEnableJoin = 0;
    uint8_t bEnableLeave = 0;
    std::string strTheme;
    std::string strRoomSrvNodeID;
    std::string strSrvAddr;
    std::string strToken;
    std::shared_ptr<GroupRoomUserDict> mapUser;
};

// ---- remote parameters, mixing and files ----

// RemoteAudioParam: a remote user's audio settings and device names.
class RemoteAudioParamObj {
public:
    std::shared_ptr<AudioParamObj> param = std::make_shared<AudioParamObj>();
    std::vector<std::string> lsPlayDevice;
    std::vector<std::string> lsCapDevice;
};

// RemoteVideoParamItem: one channel of a RemoteVideoParam.
class RemoteVideoParamItemObj {
public:
    std::shared_ptr<VideoParamObj> param = std::make_shared<VideoParamObj>();
    std::string szCapDevice;
    std::vector<std::string> lsInput;
};

// RemoteVideoParam: a remote user's video limits and channel settings.
class RemoteVideoParamObj {
public:
    int32_t nMaxVideoWidth = 0;
    int32_t nMaxVideoHeight = 0;
    int32_t nMaxQuality = 0;
    int32_t nMaxBitrate = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nIndexCur = 0;
    BOOL bEnableQos = 0;
    std::vector<std::shared_ptr<RemoteVideoParamItemObj>> lsVideoParam;
};

// RemoteCameraParam: the camera settings of one of a remote user's channels.
class RemoteCameraParamObj {
public:
    int32_t nMediaID = 0;
    std::string strName;
    std::shared_ptr<CameraParamObj> param = std::make_shared<CameraParamObj>();
};

// AudioMixParam: the room's audio mixing.
class AudioMixParamObj {
public:
    int32_t nEncoderID = 0;
    int32_t nFecType = 0;
};

// VideoMixParam: the room's video mixing.
class VideoMixParamObj {
public:
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nBitrate = 0;
    int32_t nVBRQuality = 0;
    int32_t nKeyFrameInterval = 0;
};

// WFILELISTITEM: one file or folder of the room's file list. The parent
// folder's GUID is its text form.
class FileListItemObj {
public:
    _guid_adaptor guidFile;
    std::string guidParent;
    std::string strFileDisplayName;
    std::string strFileName;
    std::string strFileExName;
    uint64_t dwFileSize = 0;
    uint64_t dwCheckCode = 0;
    uint64_t dwCreatorID = 0;
    uint16_t wFileType = 0;
    uint16_t wFileWidth = 0;
    uint16_t wFileHeight = 0;
    uint16_t wSubFileCount = 0;
    std::string strFileUrl;
    uint16_t wFileServerAppID = 0;
    std::string strFileServerAddrLink;
};
