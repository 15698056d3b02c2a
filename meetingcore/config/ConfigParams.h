// Records of the product configuration ("config.xml") and of the user
// settings ("configData.xml"). Plain value types; a default-constructed record
// is all zero and empty, the configuration object gives the real defaults.
// Texts are UTF-8; a flag is an int8_t holding 0 or 1.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "framecore/wnetwork/WNetDefs.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/StateValues.h"

// Nested in ClientConfig as ClientCapa, so a difference in either number also makes two
// ClientConfig records unequal.
struct ClientCapability {
    int32_t nDownloadBitrate = 0;
    int32_t nClientMode = 0;

    // The defaulted comparison covers each member in turn, so a new member joins it without
    // further work. The same holds for the other records here that declare it.
    bool operator==(const ClientCapability&) const = default;
};

// The product configuration; read-only for the user.
struct ClientConfig {
    std::string strClientVersion;
    std::string strGroupName;
    std::string strProductName;
    std::string strProductID;
    uint16_t wFrontSrvAppID = 0;  // application id of the front server's sessions
    uint16_t wRoomAppID = 0;      // application id of the room server's sessions
    int32_t Series = 0;
    int32_t ClientType = 0;
    int32_t TerminalType = 0;  // a Terminal value
    ClientCapability ClientCapa;
    int8_t bUseVirtualChannel = 0;
    int8_t bSupportScreenDevice = 0;
    int8_t bShowUserListTree = 0;
    int8_t bOverlayNameOnLocal = 0;
    int8_t bOverlayNameOnRemote = 0;
    int32_t nInitWndMode = 0;
    int32_t nInitWndVideoRelayID = 0;
    int32_t nInitWndDataActive = 0;
    int32_t nMaxVideoSplitCount = 0;
    int8_t bDataFullMode = 0;
    std::string strAdConfigLink;
    // Equality of lists depends on order: the same addresses in another order make two
    // configurations unequal.
    std::list<std::string> lsDefServer;                    // default server addresses, file order
    // The map sorts by name and holds one value per name, so the order of the file is not kept
    // here.
    std::map<std::string, std::string> mapAppCustomParam;  // custom parameter name -> value
    // RoomConfig needs an operator== of its own; without one the defaulted comparison below would
    // be deleted.
    RoomConfig config;                                     // the client's own switches and limits

    bool operator==(const ClientConfig&) const = default;
};

// Fields meant for a section table need a type that Member in ConfigSection.h lists: int8_t,
// uint16_t, int32_t, uint32_t or std::string. A bool or a 64-bit number would not compile in V.
struct SysParam {
    uint16_t wLanguage = 0;
    int8_t bNotifyP2PSoftware = 0;
    std::string strUpgradeSilentVersion;
    int8_t bAutoRun = 0;
    int8_t bShowDept = 0;

    bool operator==(const SysParam&) const = default;
};

// Copies of this record carry the user and room passwords, so keep it out of log lines.
struct LoginParam {
    int8_t bSetServerAddr = 0;  // the user types a server instead of using the configured list
    // The text list helpers handle ten entries: SaveTextList writes the first ten of twelve and
    // drops two, and LoadTextList skips empty and repeated texts. Put entries that must survive at
    // the front.
    std::list<std::string> lsServerAddr;
    std::string strLastServerAddr;
    std::list<std::string> lsUserName;
    std::string strLastUserName;
    std::list<std::string> lsNickName;
    std::string strLastNickName;
    std::string strUserPassword;
    std::string strRoomPassword;
    int8_t bLoginWithUnRegister = 0;  // log in by room number without an account
    int8_t bSaveUserPassword = 0;
    int32_t nUserLoginType = 0;
    std::string strLoginAddrLink;  // address link built by MakeLoginAddrLink
    uint32_t dwLoginRoomID = 0;
    int8_t bAutoLogin = 0;
    int8_t bRunFromCmdLine = 0;
    std::string strRunSeq;

    bool operator==(const LoginParam&) const = default;
};

// Unlike the other records in this header it has no operator==, so a caller looking for changes
// must compare the fields itself.
struct NetworkParam {
    int8_t bSetServerPort = 0;
    // Wider than a port number, which ends at 65535; check the range before narrowing it to 16
    // bits. The 0 is just the blank record, while ConfigSection.h names 1089 as
    // kDefaultServerPort.
    uint32_t dwServerPort = 0;
    int8_t bUserProxy = 0;  // use a proxy
    // The initialisers are positional and must follow the member order of WNET_PROXY. They give no
    // proxy, with the remaining values zero or empty.
    WNET_PROXY Proxy = {WNET_PROXY_NONE, {}, 0, {}, {}};
    std::string strProxyAddr;
    int8_t bEnableQos = 0;
    int8_t bPreferLoginIP = 0;
    int8_t bReuseUdpPort = 0;
    uint32_t dwMTU = 0;
};

struct AVParam {
    // A signed 32-bit number despite the "w" prefix; a field table picks its read and write by the
    // declared type, not by the name.
    int32_t wVideoPollTime = 0;  // seconds
    int32_t nVideoDispMode = 0;
    int8_t bOpenScreenDevice = 0;
    int8_t bVNCShareStopVideoBrd = 0;
    int8_t bMediaShareStopVideoBrd = 0;
    int32_t nLastAudioCapDevCount = 0;
    int32_t nLastAudioPlayDevCount = 0;
    std::string strPhotoPath;
    std::string strTestSoundAudioPath;

    bool operator==(const AVParam&) const = default;
};

// One per local video channel.
struct VideoParam {
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nFrameRate = 0;
    int32_t nVBRQuality = 0;
    // A rate of 512 kbit/s is held as 512000, so convert before showing or entering kilobits.
    int32_t nBitrate = 0;  // bits per second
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

    bool operator==(const VideoParam&) const = default;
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
    // Declared int32_t, unlike the int8_t flags around it. Changing the type changes which
    // ReadValue and WriteValue a field table entry would use.
    int32_t bAudioEngine = 0;
    std::string strLastCapDevName;
    std::string strLastPlayDevName;

    bool operator==(const AudioParam&) const = default;
};

// One per local video channel: the camera's pan-tilt control.
struct CameraParam {
    int32_t nDevIndex = 0;
    int32_t nCameraType = 0;
    int32_t nControlPort = 0;
    int32_t nBaudRate = 0;
    int32_t nAddrCode = 0;

    bool operator==(const CameraParam&) const = default;
};

struct FileParam {
    std::string strDownloadFilePath;
    std::string strFileFixedFolder;

    bool operator==(const FileParam&) const = default;
};

// Separate from LocalRecordParam, which has its own audio and video flags, path and size limit;
// setting one record does not change the other.
struct RecordParam {
    int32_t nRecordType = 0;
    int32_t nRecordQuality = 0;
    int32_t nRecordProfile = 0;
    int32_t nRecordRect = 0;
    // Left and top are signed, so a position left of or above the origin, such as -1280, can be
    // held.
    int32_t nRecordLeft = 0;
    int32_t nRecordTop = 0;
    int32_t nRecordWidth = 0;
    int32_t nRecordHeight = 0;
    int8_t bClipUponWnd = 0;
    int8_t bRecordAudio = 0;
    int8_t bRecordVideo = 0;
    int8_t bRecordChat = 0;
    int8_t bRecordWB = 0;
    int8_t bRecordWE = 0;
    int8_t bRecordVNC = 0;
    uint32_t dwMaxFileSize = 0;
    std::string strRecordPath;

    bool operator==(const RecordParam&) const = default;
};

// Scrolling subtitles.
struct CaptionParam {
    int32_t nScrollStep = 0;
    uint32_t dwColor = 0;
    uint32_t dwRollTime = 0;
    uint32_t dwDuration = 0;
    // ConfigSection.h sets kMaxSubTitles to 10 as the most read back, so a longer list does not
    // survive a save and a load.
    std::vector<std::string> lsTitles;

    bool operator==(const CaptionParam&) const = default;
};

struct LocalRecordParam {
    int8_t bEnableLocalRecord = 0;
    int8_t bRecordAudio = 0;
    int8_t bRecordVideo = 0;
    std::string strRecordPath;
    uint32_t dwSaveDays = 0;
    uint32_t dwMaxFileSize = 0;

    bool operator==(const LocalRecordParam&) const = default;
};

// Has its own encoder, frame rate and bitrate values, independent of those in VideoParam and
// AudioParam.
struct MediaShareParam {
    int32_t nAudioEncoderID = 0;
    int32_t nAudioFEC = 0;
    int32_t nVideoEncoderID = 0;
    int32_t nVideoFrameRate = 0;
    int32_t nVideoBitrate = 0;
    int8_t bShareAudio = 0;
    int8_t bShareVideo = 0;
    int8_t bUserRawVideSize = 0;
    int8_t bAutoAdjust = 0;
    int8_t bShowPlayList = 0;
    std::vector<std::string> lsPlayList;

    bool operator==(const MediaShareParam&) const = default;
};

// The zeros are not the product's defaults: GetDefaultMsgNotifyParam switches on bMsgFlashWindow,
// bMsgHotShow, bKnockWndNotify and bKnockAudioNotify and fills the three paths.
struct MsgNotifyParam {
    int8_t bMsgFlashWindow = 0;
    int8_t bMsgAudioNotify = 0;
    int8_t bMsgPopupWindow = 0;
    int8_t bMsgHotShow = 0;
    // A full path in memory, while the settings file holds the file name alone, so a sound has to
    // lie in the "Sound" folder to be found after a reload.
    std::string strMsgNotifyAudioPath;
    int8_t bKnockWndNotify = 0;
    int8_t bKnockAudioNotify = 0;
    std::string strKnockNotifyAudioPath;
    int8_t bShowUserTips = 0;
    int8_t bSaveChatMsg = 0;
    // Saved as a whole path, unlike the two sounds.
    std::string strChatmsgSavePath;

    bool operator==(const MsgNotifyParam&) const = default;
};

struct OSDSetting {
    int32_t nPos = 0;
    int32_t nSize = 0;
    // Red is the high byte: 0xFF0000 is red and 0x0000FF is blue. Swap the outer bytes for an
    // interface that expects blue first.
    uint32_t dwColor = 0;  // 0xRRGGBB

    bool operator==(const OSDSetting&) const = default;
};

// On-screen display over local video.
struct VideoOSDParam {
    // Date and user name each have their own position, size and colour; changing one leaves the
    // other alone.
    OSDSetting DateTime;
    OSDSetting UserName;

    bool operator==(const VideoOSDParam&) const = default;
};

struct DocShareParam {
    int32_t nOutType = 0;
    int8_t bSaveNotify = 0;
    int8_t bSaveInServer = 0;

    bool operator==(const DocShareParam&) const = default;
};

// Key codes pass between record and file as plain numbers, unchecked. Clearing bEnableHotKey does
// not clear them, so the assignments are still there when it is set again.
struct HotKeyDef {
    int8_t bEnableHotKey = 0;
    uint32_t dwKeyMicMute = 0;
    uint32_t dwKeySoundMute = 0;
    uint32_t dwKeyFullWnd = 0;
    uint32_t dwKeyCycleVideoLayout = 0;
    uint32_t dwKeyIncVolume = 0;
    uint32_t dwKeyDecVolume = 0;
    uint32_t dwKeySpeak = 0;
    uint32_t dwKeyDataControl = 0;
    uint32_t dwKeyRecord = 0;
    uint32_t dwKeyQuit = 0;

    bool operator==(const HotKeyDef&) const = default;
};

// Branding texts.
struct tagOEMInfo {
    // A new text needs an entry in OEMFields to be stored and a term in IsEqualOEMInfo to be
    // compared; only the operator== below picks it up by itself.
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
    // Stored through WritePassword rather than as plain text like its neighbours.
    std::string sErrUserPwd;
    std::string sErrSrvPath;
    std::string sErrReportExe;
    std::string sVersion;
    std::string sAboutInfo;

    bool operator==(const tagOEMInfo&) const = default;
};
