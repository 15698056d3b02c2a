// The user interface's mirrors of the configuration records: the product
// settings of "config.xml" (ClientConfigObj with its capability and room
// switches) and every section of the user settings. Plain data; the
// converters (QVTypeConvert.h) and the configuration adaptor
// (ConfConfigAdaptor.h) copy them to and from the core's records. Any code
// on the main thread may create and fill them.
//
// A new mirror has every number 0, every flag NO and every text empty; the
// constructor makes the sub-mirrors the class owns. Properties that carry a
// 32-bit field of the record are 64 bits wide here (their names begin with
// dw): toward the record their low 32 bits are kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"

// ClientCapability; made by ClientConfigObj.
class ClientCapabilityObj {
public:
    int32_t nDownloadBitrate = 0;
    int32_t nClientMode = 0;
};

// RoomConfig: the room's switches and limits; made by ClientConfigObj.
class RoomConfigObj {
public:
    uint8_t bEnableWB = 0;
    uint8_t bEnableWEB = 0;  // does not cross either way
    uint8_t bEnableApp = 0;
    uint8_t bEnableMedia = 0;
    uint8_t bEnableChat = 0;
    uint8_t bEnableFile = 0;
    BOOL bEnableVote = 0;
    BOOL bEnablePhoneInvite = 0;
    uint8_t bEnableAudio = 0;
    uint8_t bEnableVideo = 0;
    uint8_t bEnableMultiVideo = 0;
    uint8_t bEnableDualDisp = 0;
    uint8_t bEnableAVMix = 0;
    uint8_t bWndMode = 0;
    uint64_t dwAudioBrdCount = 0;
    uint64_t dwVideoBrdCount = 0;
    uint64_t dwVideoRcvCountChair = 0;
    uint64_t dwVideoRcvCountAttender = 0;
    uint64_t dwVideoWidth = 0;
    uint64_t dwVideoHeight = 0;
    uint64_t dwVideoBitrate = 0;
    uint64_t dwVideoFrameRate = 0;
    uint64_t dwMediaBitrate = 0;
};

// CaptionParam: the scrolling caption.
class CaptionParamObj {
public:
    int32_t nScrollStep = 0;
    uint64_t dwColor = 0;
    uint64_t dwRollTime = 0;
    uint64_t dwDuration = 0;
    std::vector<std::string> lsTitles;
};

// ClientConfig: the product settings of "config.xml".
class ClientConfigObj {
public:
    std::string strClientVersion;
    std::string strGroupName;
    std::string strProductName;
    std::string strProductID;
    uint16_t wFrontSrvAppID = 0;
    uint16_t wRoomAppID = 0;
    int32_t Series = 0;
    int32_t ClientType = 0;
    int32_t TerminalType = 0;
    std::shared_ptr<ClientCapabilityObj> ClientCapa = std::make_shared<ClientCapabilityObj>();
    BOOL bUseVirtualChannel = 0;
    BOOL bSupportScreenDevice = 0;
    BOOL bShowUserListTree = 0;
    BOOL bOverlayNameOnLocal = 0;
    BOOL bOverlayNameOnRemote = 0;
    int32_t nInitWndMode = 0;
    int32_t nInitWndVideoRelayID = 0;
    int32_t nInitWndDataActive = 0;
    int32_t nMaxVideoSplitCount = 0;
    BOOL bDataFullMode = 0;
    std::string strAdConfigLink;
    std::vector<std::string> lsDefServer;                  // the default servers
    std::map<std::string, std::string> mapAppCustomParam;  // parameter name -> value
    std::shared_ptr<RoomConfigObj> config = std::make_shared<RoomConfigObj>();
};

// LoginParam: the Login section.
class LoginParamObj {
public:
    BOOL bSetServerAddr = 0;
    std::vector<std::string> lsServerAddr;
    std::string strLastServerAddr;
    std::vector<std::string> lsUserName;
    std::vector<std::string> lsNickName;
    std::string strLastUserName;
    std::string strLastNickName;
    std::string strUserPassword;  // a secret: never logged
    std::string strRoomPassword;  // a secret: never logged
    BOOL bLoginWithUnRegister = 0;
    BOOL bSaveUserPassword = 0;
    int32_t nUserLoginType = 0;
    std::string strLoginAddrLink;
    uint64_t dwLoginRoomID = 0;
    BOOL bAutoLogin = 0;
    BOOL bRunFromCmdLine = 0;
    std::string strRunSeq;
};

// WNET_PROXY: the proxy of the network settings. The host, user and password
// fit fields of 32, 64 and 64 bytes in the record: longer texts are cut at a
// character boundary on their way there.
class WNetProxyObj {
public:
    int32_t nProxyType = 0;
    std::string strProxyIP;
    uint16_t wProxyPort = 0;
    std::string strUserName;
    std::string strPassword;  // a secret: never logged
};

// NetworkParam: the Network section. It owns its proxy and carries the
// proxy's address, so that the proxy settings survive a read and a write.
class NetworkParamObj {
public:
    BOOL bSetServerPort = 0;
    uint64_t dwServerPort = 0;
    BOOL bUserProxy = 0;
    std::shared_ptr<WNetProxyObj> Proxy = std::make_shared<WNetProxyObj>();
    std::string strProxyAddr;  // the proxy's host, as the user typed it
    BOOL bEnableQos = 0;
    BOOL bPreferLoginIP = 0;
    BOOL bReuseUdpPort = 0;
    uint64_t dwMTU = 0;
};

// SysParam: the System section.
class SysParamObj {
public:
    uint16_t wLanguage = 0;
    BOOL bNotifyP2PSoftware = 0;
    std::string strUpgradeSilentVersion;
    BOOL bAutoRun = 0;
    BOOL bShowDept = 0;
};

// AVParam: the AVSetting section.
class AVParamObj {
public:
    int32_t wVideoPollTime = 0;
    int32_t nVideoDispMode = 0;
    BOOL bOpenScreenDevice = 0;
    BOOL bVNCShareStopVideoBrd = 0;
    BOOL bMediaShareStopVideoBrd = 0;
    int32_t nLastAudioCapDevCount = 0;
    int32_t nLastAudioPlayDevCount = 0;
    std::string strPhotoPath;
    std::string strTestSoundAudioPath;
};

// FileParam: the File section.
class FileParamObj {
public:
    std::string strDownloadFilePath;
    std::string strFileFixedFolder;
};

// RecordParam: the Record section.
class RecordParamObj {
public:
    int32_t nRecordType = 0;
    int32_t nRecordQuality = 0;
    int32_t nRecordProfile = 0;
    int32_t nRecordRect = 0;
    int32_t nRecordLeft = 0;
    int32_t nRecordTop = 0;
    int32_t nRecordWidth = 0;
    int32_t nRecordHeight = 0;
    BOOL bClipUponWnd = 0;
    BOOL bRecordAudio = 0;
    BOOL bRecordVideo = 0;
    BOOL bRecordChat = 0;
    BOOL bRecordWB = 0;
    BOOL bRecordWE = 0;
    BOOL bRecordVNC = 0;
    uint64_t dwMaxFileSize = 0;
    std::string strRecordPath;
};

// LocalRecordParam: the LocalRecord section.
class LocalRecordParamObj {
public:
    BOOL bEnableLocalRecord = 0;
    BOOL bRecordAudio = 0;
    BOOL bRecordVideo = 0;
    std::string strRecordPath;
    uint64_t dwSaveDays = 0;
    uint64_t dwMaxFileSize = 0;
};

// MediaShareParam: the MediaShare section.
class MediaShareParamObj {
public:
    int32_t nAudioEncoderID = 0;
    int32_t nAudioFEC = 0;
    int32_t nVideoEncoderID = 0;
    int32_t nVideoFrameRate = 0;
    int32_t nVideoBitrate = 0;
    BOOL bShareAudio = 0;
    BOOL bShareVideo = 0;
    BOOL bUserRawVideSize = 0;
    BOOL bAutoAdjust = 0;
    BOOL bShowPlayList = 0;
    std::vector<std::string> lsPlayList;
};

// MsgNotifyParam: the MsgNotify section.
class MsgNotifyParamObj {
public:
    BOOL bMsgFlashWindow = 0;
    BOOL bMsgAudioNotify = 0;
    BOOL bMsgPopupWindow = 0;
    BOOL bMsgHotShow = 0;
    std::string strMsgNotifyAudioPath;
    BOOL bKnockWndNotify = 0;
    BOOL bKnockAudioNotify = 0;
    std::string strKnockNotifyAudioPath;
    BOOL bShowUserTips = 0;
    BOOL bSaveChatMsg = 0;
    std::string strChatmsgSavePath;
};

// One item of VideoOSDParam; made by VideoOSDParamObj.
class OSDSettingObj {
public:
    int32_t nPos = 0;
    int32_t nSize = 0;
    uint64_t dwColor = 0;
};

// VideoOSDParam: the OSD section.
class VideoOSDParamObj {
public:
    std::shared_ptr<OSDSettingObj> DateTime = std::make_shared<OSDSettingObj>();
    std::shared_ptr<OSDSettingObj> UserName = std::make_shared<OSDSettingObj>();
};

// DocShareParam: the DocShare section.
class DocShareParamObj {
public:
    int32_t nOutType = 0;
    BOOL bSaveNotify = 0;
    BOOL bSaveInServer = 0;
};

// HotKeyDef: the HotKey section; the keys carry 32-bit key codes.
class HotKeyDefObj {
public:
    BOOL bEnableHotKey = 0;
    uint64_t dwKeyMicMute = 0;
    uint64_t dwKeySoundMute = 0;
    uint64_t dwKeyFullWnd = 0;
    uint64_t dwKeyCycleVideoLayout = 0;
    uint64_t dwKeyIncVolume = 0;
    uint64_t dwKeyDecVolume = 0;
    uint64_t dwKeySpeak = 0;
    uint64_t dwKeyDataControl = 0;
    uint64_t dwKeyRecord = 0;
    uint64_t dwKeyQuit = 0;
};

// tagOEMInfo: the product's branding texts (the OEM section), in record
// order.
class tagOEMInfoObj {
public:
    std::string sProductName;
    std::string sCopyRight;
    std::string sCopyRightURL;
    std::string sMsgBoxTitle;
    std::string sMainTitle;
    std::string sHotLine;
    std::string sServiceLink;
    std::string sManualFile;
    std::string sTutorialLink;
    std::string sFAQLink;
    std::string sErrSrvAddr;
    std::string sErrUserName;
    std::string sErrUserPwd;  // a secret: never logged
    std::string sErrSrvPath;
    std::string sErrReportExe;
    std::string sVersion;
    std::string sAboutInfo;
};
