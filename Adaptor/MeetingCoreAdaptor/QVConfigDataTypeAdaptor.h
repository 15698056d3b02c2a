// The user interface's mirrors of the configuration records: the product
// settings of "config.xml" (ClientConfigObj with its capability and room
// switches) and every section of the user settings. Plain data; the
// converters (QVTypeConvert.h) and the configuration adaptor
// (ConfConfigAdaptor.h) copy them to and from the core's records. Any code
// on the main thread may create and fill them.
//
// Each mirror is its field list (MirrorFields.h), written once: the class
// declares its members from it and QVTypeConvert.cc generates both
// converters from it. A new mirror has every number 0, every flag NO and
// every text empty, and the sub-mirrors of its SUB entries made. Properties
// that carry a 32-bit field of the record are 64 bits wide here (their names
// begin with dw): toward the record their low 32 bits are kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/MirrorFields.h"
#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"

// ClientCapability; made by ClientConfigObj.
#define QV_CLIENTCAPABILITY_FIELDS(X)   \
    X(FIELD, int32_t, nDownloadBitrate) \
    X(FIELD, int32_t, nClientMode)
class ClientCapabilityObj {
public:
    QV_MIRROR_MEMBERS(QV_CLIENTCAPABILITY_FIELDS)
};

// RoomConfig: the room's switches and limits; made by ClientConfigObj.
#define QV_ROOMCONFIG_FIELDS(X)                 \
    X(FIELD, uint8_t, bEnableWB)                \
    X(MIRROR_ONLY, uint8_t, bEnableWEB)         \
    X(FIELD, uint8_t, bEnableApp)               \
    X(FIELD, uint8_t, bEnableMedia)             \
    X(FIELD, uint8_t, bEnableChat)              \
    X(FIELD, uint8_t, bEnableFile)              \
    X(FIELD, BOOL, bEnableVote)                 \
    X(FIELD, BOOL, bEnablePhoneInvite)          \
    X(FIELD, uint8_t, bEnableAudio)             \
    X(FIELD, uint8_t, bEnableVideo)             \
    X(FIELD, uint8_t, bEnableMultiVideo)        \
    X(FIELD, uint8_t, bEnableDualDisp)          \
    X(FIELD, uint8_t, bEnableAVMix)             \
    X(FIELD, uint8_t, bWndMode)                 \
    X(FIELD, uint64_t, dwAudioBrdCount)         \
    X(FIELD, uint64_t, dwVideoBrdCount)         \
    X(FIELD, uint64_t, dwVideoRcvCountChair)    \
    X(FIELD, uint64_t, dwVideoRcvCountAttender) \
    X(FIELD, uint64_t, dwVideoWidth)            \
    X(FIELD, uint64_t, dwVideoHeight)           \
    X(FIELD, uint64_t, dwVideoBitrate)          \
    X(FIELD, uint64_t, dwVideoFrameRate)        \
    X(FIELD, uint64_t, dwMediaBitrate)
class RoomConfigObj {
public:
    QV_MIRROR_MEMBERS(QV_ROOMCONFIG_FIELDS)
};

// CaptionParam: the scrolling caption.
#define QV_CAPTIONPARAM_FIELDS(X)  \
    X(FIELD, int32_t, nScrollStep) \
    X(FIELD, uint64_t, dwColor)    \
    X(FIELD, uint64_t, dwRollTime) \
    X(FIELD, uint64_t, dwDuration) \
    X(FIELD, std::vector<std::string>, lsTitles)
class CaptionParamObj {
public:
    QV_MIRROR_MEMBERS(QV_CAPTIONPARAM_FIELDS)
};

// ClientConfig: the product settings of "config.xml".
using AppCustomParamDict = std::map<std::string, std::string>;
#define QV_CLIENTCONFIG_FIELDS(X)                                                 \
    X(FIELD, std::string, strClientVersion)                                       \
    X(FIELD, std::string, strGroupName)                                           \
    X(FIELD, std::string, strProductName)                                         \
    X(FIELD, std::string, strProductID)                                           \
    X(FIELD, uint16_t, wFrontSrvAppID)                                            \
    X(FIELD, uint16_t, wRoomAppID)                                                \
    X(FIELD, int32_t, Series)                                                     \
    X(FIELD, int32_t, ClientType)                                                 \
    X(FIELD, int32_t, TerminalType) /* a Terminal value */                        \
    X(SUB_FLAT, ClientCapabilityObj, ClientCapa)                                  \
    X(FIELD, BOOL, bUseVirtualChannel)                                            \
    X(FIELD, BOOL, bSupportScreenDevice)                                          \
    X(FIELD, BOOL, bShowUserListTree)                                             \
    X(FIELD, BOOL, bOverlayNameOnLocal)                                           \
    X(FIELD, BOOL, bOverlayNameOnRemote)                                          \
    X(FIELD, int32_t, nInitWndMode) /* a LayoutMode value */                      \
    X(FIELD, int32_t, nInitWndVideoRelayID)                                       \
    X(FIELD, int32_t, nInitWndDataActive)                                         \
    X(FIELD, int32_t, nMaxVideoSplitCount)                                        \
    X(FIELD, BOOL, bDataFullMode)                                                 \
    X(FIELD, std::string, strAdConfigLink)                                        \
    X(FIELD, std::vector<std::string>, lsDefServer) /* the default servers */     \
    X(FIELD, AppCustomParamDict, mapAppCustomParam) /* parameter name -> value */ \
    X(SUB, RoomConfigObj, config)
class ClientConfigObj {
public:
    QV_MIRROR_MEMBERS(QV_CLIENTCONFIG_FIELDS)
};

// LoginParam: the Login section.
#define QV_LOGINPARAM_FIELDS(X)                                         \
    X(FIELD, BOOL, bSetServerAddr)                                      \
    X(FIELD, std::vector<std::string>, lsServerAddr)                    \
    X(FIELD, std::string, strLastServerAddr)                            \
    X(FIELD, std::vector<std::string>, lsUserName)                      \
    X(FIELD, std::vector<std::string>, lsNickName)                      \
    X(FIELD, std::string, strLastUserName)                              \
    X(FIELD, std::string, strLastNickName)                              \
    X(FIELD, std::string, strUserPassword) /* a secret: never logged */ \
    X(FIELD, std::string, strRoomPassword) /* a secret: never logged */ \
    X(FIELD, BOOL, bLoginWithUnRegister)                                \
    X(FIELD, BOOL, bSaveUserPassword)                                   \
    X(FIELD, int32_t, nUserLoginType)                                   \
    X(FIELD, std::string, strLoginAddrLink)                             \
    X(FIELD, uint64_t, dwLoginRoomID)                                   \
    X(FIELD, BOOL, bAutoLogin)                                          \
    X(FIELD, BOOL, bRunFromCmdLine)                                     \
    X(FIELD, std::string, strRunSeq)
class LoginParamObj {
public:
    QV_MIRROR_MEMBERS(QV_LOGINPARAM_FIELDS)
};

// WNET_PROXY: the proxy of the network settings. The host, user and password
// fit fields of 32, 64 and 64 bytes in the record: longer texts are cut at a
// character boundary on their way there.
#define QV_WNETPROXY_FIELDS(X)                     \
    X(FIELD, int32_t, nProxyType, dwType)          \
    X(FIELD, std::string, strProxyIP, szProxyHost) \
    X(FIELD, uint16_t, wProxyPort)                 \
    X(FIELD, std::string, strUserName, szUserName) \
    X(FIELD, std::string, strPassword, szPassword) /* a secret: never logged */
class WNetProxyObj {
public:
    QV_MIRROR_MEMBERS(QV_WNETPROXY_FIELDS)
};

// NetworkParam: the Network section. It owns its proxy and carries the
// proxy's address, so that the proxy settings survive a read and a write.
#define QV_NETWORKPARAM_FIELDS(X)                                                    \
    X(FIELD, BOOL, bSetServerPort)                                                   \
    X(FIELD, uint64_t, dwServerPort)                                                 \
    X(FIELD, BOOL, bUserProxy)                                                       \
    X(SUB, WNetProxyObj, Proxy)                                                      \
    X(FIELD, std::string, strProxyAddr) /* the proxy's host, as the user typed it */ \
    X(FIELD, BOOL, bEnableQos)                                                       \
    X(FIELD, BOOL, bPreferLoginIP)                                                   \
    X(FIELD, BOOL, bReuseUdpPort)                                                    \
    X(FIELD, uint64_t, dwMTU)
class NetworkParamObj {
public:
    QV_MIRROR_MEMBERS(QV_NETWORKPARAM_FIELDS)
};

// SysParam: the System section.
#define QV_SYSPARAM_FIELDS(X)                      \
    X(FIELD, uint16_t, wLanguage)                  \
    X(FIELD, BOOL, bNotifyP2PSoftware)             \
    X(FIELD, std::string, strUpgradeSilentVersion) \
    X(FIELD, BOOL, bAutoRun)                       \
    X(FIELD, BOOL, bShowDept)
class SysParamObj {
public:
    QV_MIRROR_MEMBERS(QV_SYSPARAM_FIELDS)
};

// AVParam: the AVSetting section.
#define QV_AVPARAM_FIELDS(X)                  \
    X(FIELD, int32_t, wVideoPollTime)         \
    X(FIELD, int32_t, nVideoDispMode)         \
    X(FIELD, BOOL, bOpenScreenDevice)         \
    X(FIELD, BOOL, bVNCShareStopVideoBrd)     \
    X(FIELD, BOOL, bMediaShareStopVideoBrd)   \
    X(FIELD, int32_t, nLastAudioCapDevCount)  \
    X(FIELD, int32_t, nLastAudioPlayDevCount) \
    X(FIELD, std::string, strPhotoPath)       \
    X(FIELD, std::string, strTestSoundAudioPath)
class AVParamObj {
public:
    QV_MIRROR_MEMBERS(QV_AVPARAM_FIELDS)
};

// FileParam: the File section.
#define QV_FILEPARAM_FIELDS(X)                 \
    X(FIELD, std::string, strDownloadFilePath) \
    X(FIELD, std::string, strFileFixedFolder)
class FileParamObj {
public:
    QV_MIRROR_MEMBERS(QV_FILEPARAM_FIELDS)
};

// RecordParam: the Record section.
#define QV_RECORDPARAM_FIELDS(X)      \
    X(FIELD, int32_t, nRecordType)    \
    X(FIELD, int32_t, nRecordQuality) \
    X(FIELD, int32_t, nRecordProfile) \
    X(FIELD, int32_t, nRecordRect)    \
    X(FIELD, int32_t, nRecordLeft)    \
    X(FIELD, int32_t, nRecordTop)     \
    X(FIELD, int32_t, nRecordWidth)   \
    X(FIELD, int32_t, nRecordHeight)  \
    X(FIELD, BOOL, bClipUponWnd)      \
    X(FIELD, BOOL, bRecordAudio)      \
    X(FIELD, BOOL, bRecordVideo)      \
    X(FIELD, BOOL, bRecordChat)       \
    X(FIELD, BOOL, bRecordWB)         \
    X(FIELD, BOOL, bRecordWE)         \
    X(FIELD, BOOL, bRecordVNC)        \
    X(FIELD, uint64_t, dwMaxFileSize) \
    X(FIELD, std::string, strRecordPath)
class RecordParamObj {
public:
    QV_MIRROR_MEMBERS(QV_RECORDPARAM_FIELDS)
};

// LocalRecordParam: the LocalRecord section.
#define QV_LOCALRECORDPARAM_FIELDS(X)    \
    X(FIELD, BOOL, bEnableLocalRecord)   \
    X(FIELD, BOOL, bRecordAudio)         \
    X(FIELD, BOOL, bRecordVideo)         \
    X(FIELD, std::string, strRecordPath) \
    X(FIELD, uint64_t, dwSaveDays)       \
    X(FIELD, uint64_t, dwMaxFileSize)
class LocalRecordParamObj {
public:
    QV_MIRROR_MEMBERS(QV_LOCALRECORDPARAM_FIELDS)
};

// MediaShareParam: the MediaShare section.
#define QV_MEDIASHAREPARAM_FIELDS(X)   \
    X(FIELD, int32_t, nAudioEncoderID) \
    X(FIELD, int32_t, nAudioFEC)       \
    X(FIELD, int32_t, nVideoEncoderID) \
    X(FIELD, int32_t, nVideoFrameRate) \
    X(FIELD, int32_t, nVideoBitrate)   \
    X(FIELD, BOOL, bShareAudio)        \
    X(FIELD, BOOL, bShareVideo)        \
    X(FIELD, BOOL, bUserRawVideSize)   \
    X(FIELD, BOOL, bAutoAdjust)        \
    X(FIELD, BOOL, bShowPlayList)      \
    X(FIELD, std::vector<std::string>, lsPlayList)
class MediaShareParamObj {
public:
    QV_MIRROR_MEMBERS(QV_MEDIASHAREPARAM_FIELDS)
};

// MsgNotifyParam: the MsgNotify section.
#define QV_MSGNOTIFYPARAM_FIELDS(X)                \
    X(FIELD, BOOL, bMsgFlashWindow)                \
    X(FIELD, BOOL, bMsgAudioNotify)                \
    X(FIELD, BOOL, bMsgPopupWindow)                \
    X(FIELD, BOOL, bMsgHotShow)                    \
    X(FIELD, std::string, strMsgNotifyAudioPath)   \
    X(FIELD, BOOL, bKnockWndNotify)                \
    X(FIELD, BOOL, bKnockAudioNotify)              \
    X(FIELD, std::string, strKnockNotifyAudioPath) \
    X(FIELD, BOOL, bShowUserTips)                  \
    X(FIELD, BOOL, bSaveChatMsg)                   \
    X(FIELD, std::string, strChatmsgSavePath)
class MsgNotifyParamObj {
public:
    QV_MIRROR_MEMBERS(QV_MSGNOTIFYPARAM_FIELDS)
};

// One item of VideoOSDParam; made by VideoOSDParamObj.
#define QV_OSDSETTING_FIELDS(X) \
    X(FIELD, int32_t, nPos)     \
    X(FIELD, int32_t, nSize)    \
    X(FIELD, uint64_t, dwColor)
class OSDSettingObj {
public:
    QV_MIRROR_MEMBERS(QV_OSDSETTING_FIELDS)
};

// VideoOSDParam: the OSD section.
#define QV_VIDEOOSDPARAM_FIELDS(X)       \
    X(SUB_FLAT, OSDSettingObj, DateTime) \
    X(SUB_FLAT, OSDSettingObj, UserName)
class VideoOSDParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEOOSDPARAM_FIELDS)
};

// DocShareParam: the DocShare section.
#define QV_DOCSHAREPARAM_FIELDS(X) \
    X(FIELD, int32_t, nOutType)    \
    X(FIELD, BOOL, bSaveNotify)    \
    X(FIELD, BOOL, bSaveInServer)
class DocShareParamObj {
public:
    QV_MIRROR_MEMBERS(QV_DOCSHAREPARAM_FIELDS)
};

// HotKeyDef: the HotKey section; the keys carry 32-bit key codes.
#define QV_HOTKEYDEF_FIELDS(X)                \
    X(FIELD, BOOL, bEnableHotKey)             \
    X(FIELD, uint64_t, dwKeyMicMute)          \
    X(FIELD, uint64_t, dwKeySoundMute)        \
    X(FIELD, uint64_t, dwKeyFullWnd)          \
    X(FIELD, uint64_t, dwKeyCycleVideoLayout) \
    X(FIELD, uint64_t, dwKeyIncVolume)        \
    X(FIELD, uint64_t, dwKeyDecVolume)        \
    X(FIELD, uint64_t, dwKeySpeak)            \
    X(FIELD, uint64_t, dwKeyDataControl)      \
    X(FIELD, uint64_t, dwKeyRecord)           \
    X(FIELD, uint64_t, dwKeyQuit)
class HotKeyDefObj {
public:
    QV_MIRROR_MEMBERS(QV_HOTKEYDEF_FIELDS)
};

// tagOEMInfo: the product's branding texts (the OEM section), in record
// order.
#define QV_TAGOEMINFO_FIELDS(X)                                     \
    X(FIELD, std::string, sProductName)                             \
    X(FIELD, std::string, sCopyRight)                               \
    X(FIELD, std::string, sCopyRightURL)                            \
    X(FIELD, std::string, sMsgBoxTitle)                             \
    X(FIELD, std::string, sMainTitle)                               \
    X(FIELD, std::string, sHotLine)                                 \
    X(FIELD, std::string, sServiceLink)                             \
    X(FIELD, std::string, sManualFile)                              \
    X(FIELD, std::string, sTutorialLink)                            \
    X(FIELD, std::string, sFAQLink)                                 \
    X(FIELD, std::string, sErrSrvAddr)                              \
    X(FIELD, std::string, sErrUserName)                             \
    X(FIELD, std::string, sErrUserPwd) /* a secret: never logged */ \
    X(FIELD, std::string, sErrSrvPath)                              \
    X(FIELD, std::string, sErrReportExe)                            \
    X(FIELD, std::string, sVersion)                                 \
    X(FIELD, std::string, sAboutInfo)
class tagOEMInfoObj {
public:
    QV_MIRROR_MEMBERS(QV_TAGOEMINFO_FIELDS)
};
