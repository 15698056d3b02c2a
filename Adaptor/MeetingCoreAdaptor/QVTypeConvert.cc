#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"

#include <cstring>

#include "FileManager/IFileManager.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/records/VideoChannelManager.h"

namespace {

// The bytes up to the first NUL, when they are UTF-8.
std::optional<std::string> CheckedUtf8(const char* bytes, size_t size) {
    std::string text(bytes, strnlen(bytes, size));
    for (size_t i = 0; i < text.size();)
        if (ZARIVUVE::NextUtf8CodePoint(text, i) < 0) return std::nullopt;
    return text;
}

std::string Utf8OrEmpty(const std::string& text) {
    return CheckedUtf8(text.data(), text.size()).value_or(std::string());
}

// What a C string of the mirror hands the record: its bytes up to a NUL.
std::string UpToNul(const std::string& text) {
    return text.substr(0, strnlen(text.data(), text.size()));
}

// Copies one field both ways; the scalar rules are those of the assignment
// (64-bit mirror numbers keep their low 32 bits toward the record).
template <typename To, typename From>
void Put(To& to, const From& from) {
    to = static_cast<To>(from);
}

std::wstring UpToZero(const std::wstring& text) {
    return text.substr(0, text.find(L'\0'));
}

}  // namespace

// ---------------------------------------------------------------- texts

bool QVTypeConvert::CPPTOOC(const std::string& text, std::string& mirror) {
    mirror = Utf8OrEmpty(text);
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::string& mirror, std::string& text) {
    text = UpToNul(mirror);
    return true;
}

std::optional<std::string> QVTypeConvert::TextOrNil(const char* text) {
    if (!text) return std::nullopt;
    return CheckedUtf8(text, std::strlen(text));
}

bool QVTypeConvert::CPPTOOC(const std::wstring& text, std::string& mirror) {
    mirror = ZARIVUVE::WideToUtf8Replacing(UpToZero(text));
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::string& mirror, std::wstring& text) {
    text = ZARIVUVE::Utf8ToWideReplacing(UpToNul(mirror));
    return true;
}

namespace {

template <typename Texts>
void TextsToMirror(const Texts& texts, std::vector<std::string>& mirror) {
    mirror.clear();
    for (const auto& t : texts) {
        std::string item;
        QVTypeConvert::CPPTOOC(t, item);
        mirror.push_back(std::move(item));
    }
}

template <typename Texts>
void TextsToRecord(const std::vector<std::string>& mirror, Texts& texts) {
    for (const auto& m : mirror) {
        typename Texts::value_type item;
        QVTypeConvert::OCTOCPP(m, item);
        texts.push_back(std::move(item));
    }
}

}  // namespace

bool QVTypeConvert::CPPTOOC(const std::vector<std::string>& texts, std::vector<std::string>& mirror) {
    TextsToMirror(texts, mirror);
    return true;
}
bool QVTypeConvert::OCTOCPP(const std::vector<std::string>& mirror, std::vector<std::string>& texts) {
    TextsToRecord(mirror, texts);
    return true;
}
bool QVTypeConvert::CPPTOOC(const std::list<std::string>& texts, std::vector<std::string>& mirror) {
    TextsToMirror(texts, mirror);
    return true;
}
bool QVTypeConvert::OCTOCPP(const std::vector<std::string>& mirror, std::list<std::string>& texts) {
    TextsToRecord(mirror, texts);
    return true;
}
bool QVTypeConvert::CPPTOOC(const std::list<std::wstring>& texts, std::vector<std::string>& mirror) {
    TextsToMirror(texts, mirror);
    return true;
}
bool QVTypeConvert::OCTOCPP(const std::vector<std::string>& mirror, std::list<std::wstring>& texts) {
    TextsToRecord(mirror, texts);
    return true;
}

// ---------------------------------------------------------------- GUIDs

_guid_adaptor QVTypeConvert::ToGuidAdaptor(const GUID& guid) {
    _guid_adaptor out;
    out.Data1 = guid.Data1;
    out.Data2 = guid.Data2;
    out.Data3 = guid.Data3;
    std::memcpy(out.Data4, guid.Data4, sizeof out.Data4);
    return out;
}

GUID QVTypeConvert::FromGuidAdaptor(const _guid_adaptor& guid) {
    GUID out{};
    out.Data1 = static_cast<uint32_t>(guid.Data1);
    out.Data2 = guid.Data2;
    out.Data3 = guid.Data3;
    std::memcpy(out.Data4, guid.Data4, sizeof out.Data4);
    return out;
}

// ---------------------------------------------------------------- rooms and users

// The fields of RoomInfo both ways, in the mirror's order. `text` and
// `texts` carry the text rule of the direction.
#define QV_ROOMINFO_FIELDS(FIELD, TEXT) \
    FIELD(dwRoomID)                     \
    FIELD(wRoomAppID)                   \
    FIELD(dwRoomUserID)                 \
    FIELD(dwMaxUserCount)               \
    FIELD(dwCurUserCount)               \
    TEXT(strRoomName)                   \
    FIELD(nVerifyMode)                  \
    FIELD(bIsTopNode)                   \
    TEXT(strRoomNodeID)                 \
    TEXT(strRoomSrvNodeID)              \
    TEXT(strToken)                      \
    FIELD(bRoomMode)                    \
    FIELD(bRoomLock)                    \
    FIELD(bEnableRecord)                \
    FIELD(bEnableChat)                  \
    FIELD(bEnableP2PChat)               \
    FIELD(bEnablePubChat)               \
    FIELD(bEnableSendFile)              \
    FIELD(bEnableSaveWB)                \
    FIELD(bReservePresenterVideo)       \
    FIELD(bWaterMarkState)              \
    FIELD(bUserSrvAVSetting)            \
    FIELD(bUserRight)                   \
    FIELD(tStartTime)

// Record to mirror (r -> m) and mirror to record (m -> r) of one field.
#define QV_TO_MIRROR(f) Put(m->f, r.f);
#define QV_TO_MIRROR_TEXT(f) CPPTOOC(r.f, m->f);
#define QV_TO_RECORD(f) Put(r.f, m->f);
#define QV_TO_RECORD_TEXT(f) OCTOCPP(m->f, r.f);

bool QVTypeConvert::CPPTOOC(const RoomInfo& r, const std::shared_ptr<RoomInfoObj>& m) {
    if (!m) return false;
    QV_ROOMINFO_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    // Appended: every caller hands a new mirror.
    for (const RoomServiceInfo& s : r.lsService) {
        auto item = std::make_shared<RoomServiceInfoObj>();
        CPPTOOC(s.strSrvAddr, item->strSrvAddr);
        CPPTOOC(s.strSrvName, item->strSrvName);
        m->lsService.push_back(item);
    }
    return true;
}

// Every field, so that a room built in the user interface (the room list
// of a link) reaches the core whole.
bool QVTypeConvert::OCTOCPP(const std::shared_ptr<RoomInfoObj>& m, RoomInfo& r) {
    if (!m) return false;
    QV_ROOMINFO_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    for (const auto& s : m->lsService) {
        if (!s) continue;
        RoomServiceInfo item;
        OCTOCPP(s->strSrvAddr, item.strSrvAddr);
        OCTOCPP(s->strSrvName, item.strSrvName);
        r.lsService.push_back(item);
    }
    return true;
}

bool QVTypeConvert::CPPTOOC(const std::list<RoomInfo>& rooms, std::vector<std::shared_ptr<RoomInfoObj>>& m) {
    m.clear();
    for (const RoomInfo& r : rooms) {
        auto item = std::make_shared<RoomInfoObj>();
        CPPTOOC(r, item);
        m.push_back(item);
    }
    return true;
}

#define QV_AUDIOCHANNEL_FIELDS(FIELD, TEXT) \
    FIELD(nCapDevIndex)                     \
    FIELD(nOperation)                       \
    FIELD(bID)                              \
    FIELD(bState)                           \
    FIELD(bHasAudio)                        \
    TEXT(strName)

bool QVTypeConvert::CPPTOOC(const AudioChannel& r, const std::shared_ptr<AudioChannelObj>& m) {
    if (!m) return false;
    QV_AUDIOCHANNEL_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<AudioChannelObj>& m, AudioChannel& r) {
    if (!m) return false;
    QV_AUDIOCHANNEL_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

#define QV_VIDEOCHANNEL_FIELDS(FIELD, TEXT) \
    FIELD(nCapDevIndex)                     \
    FIELD(nOperation)                       \
    FIELD(bID)                              \
    FIELD(bState)                           \
    FIELD(bHasVideo)                        \
    FIELD(bRecvVideo)                       \
    TEXT(strName)

bool QVTypeConvert::CPPTOOC(const VideoChannel& r, const std::shared_ptr<VideoChannelObj>& m) {
    if (!m) return false;
    QV_VIDEOCHANNEL_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<VideoChannelObj>& m, VideoChannel& r) {
    if (!m) return false;
    QV_VIDEOCHANNEL_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

bool QVTypeConvert::CPPTOOC(const std::map<uint32_t, VideoChannel>& channels, VideoChannelDict& m) {
    for (const auto& [id, channel] : channels) {
        auto item = std::make_shared<VideoChannelObj>();
        CPPTOOC(channel, item);
        // The id as a signed 32-bit number, replacing an entry of that key.
        m[static_cast<int32_t>(id)] = item;
    }
    return true;
}

bool QVTypeConvert::OCTOCPP(const VideoChannelDict& m, std::map<uint32_t, VideoChannel>& channels) {
    channels.clear();
    for (const auto& [key, value] : m) {
        if (!value) continue;
        VideoChannel channel;
        OCTOCPP(value, channel);
        // The key decides the id, whatever the channel's own bID says.
        channels.emplace(static_cast<uint32_t>(static_cast<uint64_t>(key)), channel);
    }
    return true;
}

bool QVTypeConvert::CPPTOOC(const CVideoChannelManager& manager,
                            const std::shared_ptr<VideoChannelMgrAdaptor>& m) {
    if (!m) return false;
    m->setVideoChannelManager(std::make_unique<CVideoChannelManager>(manager));
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<VideoChannelMgrAdaptor>& m, CVideoChannelManager& manager) {
    if (!m || !m->videoChannelManager()) return false;
    CVideoChannelManager* held = m->videoChannelManager();
    if (held == &manager) return true;
    manager.m_nCurVirtualDev = held->m_nCurVirtualDev;
    manager.GetChannelMap() = held->GetChannelMap();
    return true;
}

#define QV_ROOMUSER_FIELDS(FIELD, TEXT) \
    FIELD(dwUserID)                     \
    FIELD(nSeatList)                    \
    FIELD(dwPrivateTalkDstUserID)       \
    FIELD(TerminalType)                 \
    FIELD(bUserState)                   \
    FIELD(bUserType)                    \
    FIELD(bUserRight)                   \
    FIELD(bUserLevel)                   \
    FIELD(bSex)                         \
    FIELD(bCallRight)                   \
    FIELD(bDataState)                   \
    FIELD(bVNCState)                    \
    FIELD(bPrivateTalkState)            \
    FIELD(bAudioShareID)                \
    FIELD(bVideoShareID)                \
    FIELD(bAudioOutMute)                \
    FIELD(bGroupState)                  \
    FIELD(bEnableChat)                  \
    FIELD(bWBMarkState)                 \
    FIELD(bEnableWaterMark)

#define QV_ROOMUSER_TEXTS(TEXT) \
    TEXT(strUserIP)             \
    TEXT(strDeptID)             \
    TEXT(strNodeID)             \
    TEXT(strUserName)           \
    TEXT(strNickName)           \
    TEXT(strTel)                \
    TEXT(strMobile)             \
    TEXT(strEMail)

bool QVTypeConvert::CPPTOOC(const RoomUserInfo& r, const std::shared_ptr<RoomUserInfoObj>& m) {
    if (!m) return false;
    QV_ROOMUSER_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    CPPTOOC(r.vclMgr, m->vclMgr);
    CPPTOOC(r.audioChannel, m->audioChannel);
    QV_ROOMUSER_TEXTS(QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<RoomUserInfoObj>& m, RoomUserInfo& r) {
    if (!m) return false;
    QV_ROOMUSER_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    OCTOCPP(m->vclMgr, r.vclMgr);
    OCTOCPP(m->audioChannel, r.audioChannel);
    QV_ROOMUSER_TEXTS(QV_TO_RECORD_TEXT)
    return true;
}

bool QVTypeConvert::CPPTOOC(const PRIVATETALKINFO& r, const std::shared_ptr<PrivatetalkInfoObj>& m) {
    if (!m) return false;
    Put(m->dwOptUserID, r.dwOptUserID);
    Put(m->dwStateUserID, r.dwStateUserID);
    Put(m->dwDstUserID, r.dwDstUserID);
    Put(m->bPrivateTalkState, r.bPrivateTalkState);
    return true;
}

bool QVTypeConvert::CPPTOOC(const DeptNodeInfo& r, const std::shared_ptr<DeptNodeInfoObj>& m) {
    if (!m) return false;
    Put(m->nNodeType, r.nNodeType);
    CPPTOOC(r.strNodeID, m->strNodeID);
    CPPTOOC(r.strNodeName, m->strNodeName);
    CPPTOOC(r.strParentID, m->strParentID);
    Put(m->nLevel, r.nLevel);
    return true;
}

// ---------------------------------------------------------------- window layout

bool QVTypeConvert::CPPTOOC(const RoomWndState& r, const std::shared_ptr<RoomWndStateObj>& m) {
    if (!m) return false;
    Put(m->bMode, r.bMode);
    Put(m->bFull, r.bFull);
    Put(m->bDataActive, r.bDataActive);
    Put(m->bVideoRelayID, r.bVideoRelayID);
    if (m->fullVideoMedia) {
        Put(m->fullVideoMedia->dwUserID, r.fullVideoMedia.dwUserID);
        Put(m->fullVideoMedia->bMediaID, r.fullVideoMedia.bMediaID);
    }
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<RoomWndStateObj>& m, RoomWndState& r) {
    if (!m) return false;
    Put(r.bMode, m->bMode);
    Put(r.bFull, m->bFull);
    Put(r.bDataActive, m->bDataActive);
    Put(r.bVideoRelayID, m->bVideoRelayID);
    const RecordMediaItemObj full = m->fullVideoMedia ? *m->fullVideoMedia : RecordMediaItemObj{};
    Put(r.fullVideoMedia.dwUserID, full.dwUserID);
    Put(r.fullVideoMedia.bMediaID, full.bMediaID);
    return true;
}

bool QVTypeConvert::CPPTOOC(const RECORD_VIDEOITEMPOS& r, const std::shared_ptr<RecordVideoItemPosObj>& m) {
    if (!m) return false;
    Put(m->dwUserID, r.dwUserID);
    Put(m->bMediaID, r.bMediaID);
    Put(m->bPos, r.bPos);
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<RecordVideoItemPosObj>& m, RECORD_VIDEOITEMPOS& r) {
    if (!m) return false;
    Put(r.dwUserID, m->dwUserID);
    Put(r.bMediaID, m->bMediaID);
    Put(r.bPos, m->bPos);
    return true;
}

bool QVTypeConvert::CPPTOOC(const std::list<RECORD_VIDEOITEMPOS>& positions,
                            std::vector<std::shared_ptr<RecordVideoItemPosObj>>& m) {
    m.clear();
    for (const auto& p : positions) {
        auto item = std::make_shared<RecordVideoItemPosObj>();
        CPPTOOC(p, item);
        m.push_back(item);
    }
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& m,
                            std::list<RECORD_VIDEOITEMPOS>& positions) {
    for (const auto& item : m) {
        RECORD_VIDEOITEMPOS p;
        if (OCTOCPP(item, p)) positions.push_back(p);
    }
    return true;
}

// ---------------------------------------------------------------- media settings

#define QV_VIDEOPARAM_FIELDS(FIELD, TEXT) \
    FIELD(nEncoderID)                     \
    FIELD(nEncoderMode)                   \
    FIELD(nFrameRate)                     \
    FIELD(nVBRQuality)                    \
    FIELD(nBitrate)                       \
    FIELD(nKeyFrameInterval)              \
    FIELD(nCapDevIndex)                   \
    FIELD(nWidth)                         \
    FIELD(nHeigth)                        \
    FIELD(nVideoInput)                    \
    FIELD(nVideoStandand)                 \
    FIELD(bAutoAdjust)                    \
    FIELD(bDenoise)                       \
    FIELD(bShowSysTime)                   \
    FIELD(bShowUserName)                  \
    FIELD(bVSlip)

bool QVTypeConvert::CPPTOOC(const VideoParam& r, const std::shared_ptr<VideoParamObj>& m) {
    if (!m) return false;
    QV_VIDEOPARAM_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<VideoParamObj>& m, VideoParam& r) {
    if (!m) return false;
    QV_VIDEOPARAM_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

#define QV_AUDIOPARAM_FIELDS(FIELD, TEXT) \
    FIELD(nCapDevIndex)                   \
    FIELD(nPlayDevIndex)                  \
    FIELD(nCapInput)                      \
    FIELD(nCapVolume)                     \
    FIELD(nPlayVolume)                    \
    FIELD(bCapVolumeAutoAdjust)           \
    FIELD(nEncoderID)                     \
    FIELD(nAEC)                           \
    FIELD(nANS)                           \
    FIELD(nFEC)                           \
    FIELD(nAGC)                           \
    FIELD(nVAD)                           \
    FIELD(bAutoAdjust)                    \
    FIELD(bAudioEngine)                   \
    TEXT(strLastCapDevName)               \
    TEXT(strLastPlayDevName)

bool QVTypeConvert::CPPTOOC(const AudioParam& r, const std::shared_ptr<AudioParamObj>& m) {
    if (!m) return false;
    QV_AUDIOPARAM_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<AudioParamObj>& m, AudioParam& r) {
    if (!m) return false;
    QV_AUDIOPARAM_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

#define QV_CAMERAPARAM_FIELDS(FIELD, TEXT) \
    FIELD(nDevIndex)                       \
    FIELD(nCameraType)                     \
    FIELD(nControlPort)                    \
    FIELD(nBaudRate)                       \
    FIELD(nAddrCode)

bool QVTypeConvert::CPPTOOC(const CameraParam& r, const std::shared_ptr<CameraParamObj>& m) {
    if (!m) return false;
    QV_CAMERAPARAM_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<CameraParamObj>& m, CameraParam& r) {
    if (!m) return false;
    QV_CAMERAPARAM_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

bool QVTypeConvert::CPPTOOC(const RemoteAudioParam& r, const std::shared_ptr<RemoteAudioParamObj>& m) {
    if (!m || !CPPTOOC(r.param, m->param)) return false;
    CPPTOOC(r.lsPlayDevice, m->lsPlayDevice);
    CPPTOOC(r.lsCapDevice, m->lsCapDevice);
    return true;
}

bool QVTypeConvert::CPPTOOC(const RemoteVideoParamItem& r,
                            const std::shared_ptr<RemoteVideoParamItemObj>& m) {
    if (!m) return false;
    CPPTOOC(r.param, m->param);
    CPPTOOC(r.szCapDevice, m->szCapDevice);
    CPPTOOC(r.lsInput, m->lsInput);
    return true;
}

bool QVTypeConvert::CPPTOOC(const RemoteVideoParam& r, const std::shared_ptr<RemoteVideoParamObj>& m) {
    if (!m) return false;
    Put(m->nMaxVideoWidth, r.nMaxVideoWidth);
    Put(m->nMaxVideoHeight, r.nMaxVideoHeight);
    Put(m->nMaxQuality, r.nMaxQuality);
    Put(m->nMaxBitrate, r.nMaxBitrate);
    Put(m->nMaxFrameRate, r.nMaxFrameRate);
    Put(m->nIndexCur, r.nIndexCur);
    Put(m->bEnableQos, r.bEnableQos);
    m->lsVideoParam.clear();
    for (const auto& item : r.lsVideoParam) {
        auto mirror = std::make_shared<RemoteVideoParamItemObj>();
        CPPTOOC(item, mirror);
        m->lsVideoParam.push_back(mirror);
    }
    return true;
}

bool QVTypeConvert::CPPTOOC(const RemoteCameraParam& r, const std::shared_ptr<RemoteCameraParamObj>& m) {
    if (!m) return false;
    Put(m->nMediaID, r.nMediaID);
    CPPTOOC(r.strName, m->strName);
    CPPTOOC(r.param, m->param);
    return true;
}

bool QVTypeConvert::CPPTOOC(const std::list<RemoteCameraParam>& params,
                            std::vector<std::shared_ptr<RemoteCameraParamObj>>& m) {
    m.clear();
    for (const auto& p : params) {
        auto item = std::make_shared<RemoteCameraParamObj>();
        CPPTOOC(p, item);
        m.push_back(item);
    }
    return true;
}

bool QVTypeConvert::CPPTOOC(const AudioMixParam& r, const std::shared_ptr<AudioMixParamObj>& m) {
    if (!m) return false;
    Put(m->nEncoderID, r.nEncoderID);
    Put(m->nFecType, r.nFecType);
    return true;
}

bool QVTypeConvert::CPPTOOC(const VideoMixParam& r, const std::shared_ptr<VideoMixParamObj>& m) {
    if (!m) return false;
    Put(m->nWidth, r.nWidth);
    Put(m->nHeight, r.nHeight);
    Put(m->nFrameRate, r.nFrameRate);
    Put(m->nEncoderID, r.nEncoderID);
    Put(m->nEncoderMode, r.nEncoderMode);
    Put(m->nBitrate, r.nBitrate);
    Put(m->nVBRQuality, r.nVBRQuality);
    Put(m->nKeyFrameInterval, r.nKeyFrameInterval);
    return true;
}

namespace {

// A wide field of a file list item, never read past its end.
template <size_t N>
std::string WideField(const wchar_t (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != L'\0') ++n;
    return ZARIVUVE::WideToUtf8Replacing(std::wstring(field, n));
}

}  // namespace

bool QVTypeConvert::CPPTOOC(const WFILELISTITEM& r, const std::shared_ptr<FileListItemObj>& m) {
    if (!m) return false;
    m->guidFile = ToGuidAdaptor(r.guidFile);
    char parent[ZARIVUVE::kGuidTextLength + 1] = {};
    ZARIVUVE::StringFromGUID2(r.guidParent, parent, sizeof parent);
    m->guidParent = parent;
    m->strFileDisplayName = WideField(r.FileDisplayName);
    m->strFileName = WideField(r.FileName);
    m->strFileExName = WideField(r.FileExName);
    Put(m->dwFileSize, r.FileSize);
    Put(m->dwCheckCode, r.CheckCode);
    Put(m->dwCreatorID, r.CreatorID);
    Put(m->wFileType, r.FileType);
    Put(m->wFileWidth, r.FileWidth);
    Put(m->wFileHeight, r.FileHeight);
    Put(m->wSubFileCount, r.SubFileCount);
    m->strFileUrl = WideField(r.FileUrl);
    Put(m->wFileServerAppID, r.ServerAppID);
    m->strFileServerAddrLink = Utf8OrEmpty(std::string(r.ServerAddrLink, sizeof r.ServerAddrLink));
    return true;
}

// ---------------------------------------------------------------- group rooms

bool QVTypeConvert::CPPTOOC(const GroupRoomUser& r, const std::shared_ptr<GroupRoomUserObj>& m) {
    if (!m) return false;
    Put(m->dwUserID, r.dwUserID);
    Put(m->bUserRight, r.bUserRight);
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<GroupRoomUserObj>& m, GroupRoomUser& r) {
    if (!m) return false;
    Put(r.dwUserID, m->dwUserID);
    Put(r.bUserRight, m->bUserRight);
    return true;
}

#define QV_GROUPROOM_FIELDS(FIELD, TEXT) \
    FIELD(dwRoomID)                      \
    FIELD(dwCreator)                     \
    FIELD(dwLocalTime)                   \
    FIELD(dwDuration)                    \
    FIELD(dwMaxUserCount)                \
    FIELD(bEnableJoin)                   \
    FIELD(bEnableLeave)                  \
    TEXT(strTheme)                       \
    TEXT(strRoomSrvNodeID)               \
    TEXT(strSrvAddr)                     \
    TEXT(strToken)

bool QVTypeConvert::CPPTOOC(const GroupRoomInfo& r, const std::shared_ptr<GroupRoomInfoObj>& m) {
    if (!m) return false;
    QV_GROUPROOM_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    if (m->mapUser) {
        for (const auto& [id, user] : r.mapUser) {
            auto item = std::make_shared<GroupRoomUserObj>();
            CPPTOOC(user, item);
            (*m->mapUser)[id] = item;
        }
    }
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<GroupRoomInfoObj>& m, GroupRoomInfo& r) {
    if (!m) return false;
    QV_GROUPROOM_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    if (m->mapUser) {
        for (const auto& [key, value] : *m->mapUser) {
            GroupRoomUser user;
            if (!OCTOCPP(value, user)) continue;
            r.mapUser.emplace(static_cast<uint32_t>(key), user);
        }
    }
    return true;
}

// ---------------------------------------------------------------- configuration

#define QV_ROOMCONFIG_FIELDS(FIELD, TEXT) \
    FIELD(bEnableWB)                      \
    FIELD(bEnableApp)                     \
    FIELD(bEnableMedia)                   \
    FIELD(bEnableChat)                    \
    FIELD(bEnableFile)                    \
    FIELD(bEnableVote)                    \
    FIELD(bEnablePhoneInvite)             \
    FIELD(bEnableAudio)                   \
    FIELD(bEnableVideo)                   \
    FIELD(bEnableMultiVideo)              \
    FIELD(bEnableDualDisp)                \
    FIELD(bEnableAVMix)                   \
    FIELD(bWndMode)                       \
    FIELD(dwAudioBrdCount)                \
    FIELD(dwVideoBrdCount)                \
    FIELD(dwVideoRcvCountChair)           \
    FIELD(dwVideoRcvCountAttender)        \
    FIELD(dwVideoWidth)                   \
    FIELD(dwVideoHeight)                  \
    FIELD(dwVideoBitrate)                 \
    FIELD(dwVideoFrameRate)               \
    FIELD(dwMediaBitrate)

// bEnableWEB crosses neither way.
bool QVTypeConvert::CPPTOOC(const RoomConfig& r, const std::shared_ptr<RoomConfigObj>& m) {
    if (!m) return false;
    QV_ROOMCONFIG_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<RoomConfigObj>& m, RoomConfig& r) {
    if (!m) return false;
    QV_ROOMCONFIG_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

#define QV_CLIENTCONFIG_FIELDS(FIELD, TEXT) \
    TEXT(strClientVersion)                  \
    TEXT(strGroupName)                      \
    TEXT(strProductName)                    \
    TEXT(strProductID)                      \
    FIELD(wFrontSrvAppID)                   \
    FIELD(wRoomAppID)                       \
    FIELD(Series)                           \
    FIELD(ClientType)                       \
    FIELD(TerminalType)

#define QV_CLIENTCONFIG_DISPLAY(FIELD, TEXT) \
    FIELD(bUseVirtualChannel)                \
    FIELD(bSupportScreenDevice)              \
    FIELD(bShowUserListTree)                 \
    FIELD(bOverlayNameOnLocal)               \
    FIELD(bOverlayNameOnRemote)              \
    FIELD(nInitWndMode)                      \
    FIELD(nInitWndVideoRelayID)              \
    FIELD(nInitWndDataActive)                \
    FIELD(nMaxVideoSplitCount)               \
    FIELD(bDataFullMode)                     \
    TEXT(strAdConfigLink)                    \
    TEXT(lsDefServer)

bool QVTypeConvert::CPPTOOC(const ClientConfig& r, const std::shared_ptr<ClientConfigObj>& m) {
    if (!m) return false;
    QV_CLIENTCONFIG_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    if (m->ClientCapa) {
        Put(m->ClientCapa->nDownloadBitrate, r.ClientCapa.nDownloadBitrate);
        Put(m->ClientCapa->nClientMode, r.ClientCapa.nClientMode);
    }
    QV_CLIENTCONFIG_DISPLAY(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    for (const auto& [name, value] : r.mapAppCustomParam) {
        std::string key, text;
        CPPTOOC(name, key);
        CPPTOOC(value, text);
        m->mapAppCustomParam[key] = text;
    }
    CPPTOOC(r.config, m->config);
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<ClientConfigObj>& m, ClientConfig& r) {
    if (!m) return false;
    QV_CLIENTCONFIG_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    const ClientCapabilityObj capa = m->ClientCapa ? *m->ClientCapa : ClientCapabilityObj{};
    Put(r.ClientCapa.nDownloadBitrate, capa.nDownloadBitrate);
    Put(r.ClientCapa.nClientMode, capa.nClientMode);
    QV_CLIENTCONFIG_DISPLAY(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    for (const auto& [key, value] : m->mapAppCustomParam) {
        std::string name, text;
        OCTOCPP(key, name);
        OCTOCPP(value, text);
        r.mapAppCustomParam.emplace(name, text);
    }
    OCTOCPP(m->config, r.config);
    return true;
}

bool QVTypeConvert::CPPTOOC(const CaptionParam& r, const std::shared_ptr<CaptionParamObj>& m) {
    if (!m) return false;
    Put(m->nScrollStep, r.nScrollStep);
    Put(m->dwColor, r.dwColor);
    Put(m->dwRollTime, r.dwRollTime);
    Put(m->dwDuration, r.dwDuration);
    CPPTOOC(r.lsTitles, m->lsTitles);
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<CaptionParamObj>& m, CaptionParam& r) {
    if (!m) return false;
    Put(r.nScrollStep, m->nScrollStep);
    Put(r.dwColor, m->dwColor);
    Put(r.dwRollTime, m->dwRollTime);
    Put(r.dwDuration, m->dwDuration);
    OCTOCPP(m->lsTitles, r.lsTitles);
    return true;
}

#define QV_LOGINPARAM_FIELDS(FIELD, TEXT) \
    FIELD(bSetServerAddr)                 \
    TEXT(lsServerAddr)                    \
    TEXT(strLastServerAddr)               \
    TEXT(lsUserName)                      \
    TEXT(lsNickName)                      \
    TEXT(strLastUserName)                 \
    TEXT(strLastNickName)                 \
    TEXT(strUserPassword)                 \
    TEXT(strRoomPassword)                 \
    FIELD(bLoginWithUnRegister)           \
    FIELD(bSaveUserPassword)              \
    FIELD(nUserLoginType)                 \
    TEXT(strLoginAddrLink)                \
    FIELD(dwLoginRoomID)                  \
    FIELD(bAutoLogin)                     \
    FIELD(bRunFromCmdLine)                \
    TEXT(strRunSeq)

bool QVTypeConvert::CPPTOOC(const LoginParam& r, const std::shared_ptr<LoginParamObj>& m) {
    if (!m) return false;
    QV_LOGINPARAM_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<LoginParamObj>& m, LoginParam& r) {
    if (!m) return false;
    QV_LOGINPARAM_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    return true;
}

bool QVTypeConvert::CPPTOOC(const WNET_PROXY& r, const std::shared_ptr<WNetProxyObj>& m) {
    if (!m) return false;
    Put(m->nProxyType, r.dwType);
    m->strProxyIP = Utf8OrEmpty(ZARIVUVE::FieldText(r.szProxyHost, sizeof r.szProxyHost));
    Put(m->wProxyPort, r.wProxyPort);
    m->strUserName = Utf8OrEmpty(ZARIVUVE::FieldText(r.szUserName, sizeof r.szUserName));
    m->strPassword = Utf8OrEmpty(ZARIVUVE::FieldText(r.szPassword, sizeof r.szPassword));
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<WNetProxyObj>& m, WNET_PROXY& r) {
    if (!m) return false;
    Put(r.dwType, m->nProxyType);
    ZARIVUVE::CopyToField(r.szProxyHost, sizeof r.szProxyHost, m->strProxyIP);
    Put(r.wProxyPort, m->wProxyPort);
    ZARIVUVE::CopyToField(r.szUserName, sizeof r.szUserName, m->strUserName);
    ZARIVUVE::CopyToField(r.szPassword, sizeof r.szPassword, m->strPassword);
    return true;
}

// The proxy address crosses too: the core resolves the proxy's host from
// it, so a settings write from the mirror keeps the proxy the user set.
#define QV_NETWORKPARAM_FIELDS(FIELD, TEXT) \
    FIELD(bSetServerPort)                   \
    FIELD(dwServerPort)                     \
    FIELD(bUserProxy)                       \
    TEXT(strProxyAddr)                      \
    FIELD(bEnableQos)                       \
    FIELD(bPreferLoginIP)                   \
    FIELD(bReuseUdpPort)                    \
    FIELD(dwMTU)

bool QVTypeConvert::CPPTOOC(const NetworkParam& r, const std::shared_ptr<NetworkParamObj>& m) {
    if (!m) return false;
    QV_NETWORKPARAM_FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)
    CPPTOOC(r.Proxy, m->Proxy);
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<NetworkParamObj>& m, NetworkParam& r) {
    if (!m) return false;
    QV_NETWORKPARAM_FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)
    if (!OCTOCPP(m->Proxy, r.Proxy)) {
        // Without a proxy object the type and port read as zeros.
        r.Proxy.dwType = 0;
        r.Proxy.wProxyPort = 0;
    }
    return true;
}

#define QV_DEFINE_BOTH(Record, Mirror, FIELDS)                                       \
    bool QVTypeConvert::CPPTOOC(const Record& r, const std::shared_ptr<Mirror>& m) { \
        if (!m) return false;                                                        \
        FIELDS(QV_TO_MIRROR, QV_TO_MIRROR_TEXT)                                      \
        return true;                                                                 \
    }                                                                                \
    bool QVTypeConvert::OCTOCPP(const std::shared_ptr<Mirror>& m, Record& r) {       \
        if (!m) return false;                                                        \
        FIELDS(QV_TO_RECORD, QV_TO_RECORD_TEXT)                                      \
        return true;                                                                 \
    }

#define QV_SYSPARAM_FIELDS(FIELD, TEXT) \
    FIELD(wLanguage)                    \
    FIELD(bNotifyP2PSoftware)           \
    TEXT(strUpgradeSilentVersion)       \
    FIELD(bAutoRun)                     \
    FIELD(bShowDept)
QV_DEFINE_BOTH(SysParam, SysParamObj, QV_SYSPARAM_FIELDS)

#define QV_AVPARAM_FIELDS(FIELD, TEXT) \
    FIELD(wVideoPollTime)              \
    FIELD(nVideoDispMode)              \
    FIELD(bOpenScreenDevice)           \
    FIELD(bVNCShareStopVideoBrd)       \
    FIELD(bMediaShareStopVideoBrd)     \
    FIELD(nLastAudioCapDevCount)       \
    FIELD(nLastAudioPlayDevCount)      \
    TEXT(strPhotoPath)                 \
    TEXT(strTestSoundAudioPath)
QV_DEFINE_BOTH(AVParam, AVParamObj, QV_AVPARAM_FIELDS)

#define QV_FILEPARAM_FIELDS(FIELD, TEXT) \
    TEXT(strDownloadFilePath)            \
    TEXT(strFileFixedFolder)
QV_DEFINE_BOTH(FileParam, FileParamObj, QV_FILEPARAM_FIELDS)

#define QV_RECORDPARAM_FIELDS(FIELD, TEXT) \
    FIELD(nRecordType)                     \
    FIELD(nRecordQuality)                  \
    FIELD(nRecordProfile)                  \
    FIELD(nRecordRect)                     \
    FIELD(nRecordLeft)                     \
    FIELD(nRecordTop)                      \
    FIELD(nRecordWidth)                    \
    FIELD(nRecordHeight)                   \
    FIELD(bClipUponWnd)                    \
    FIELD(bRecordAudio)                    \
    FIELD(bRecordVideo)                    \
    FIELD(bRecordChat)                     \
    FIELD(bRecordWB)                       \
    FIELD(bRecordWE)                       \
    FIELD(bRecordVNC)                      \
    FIELD(dwMaxFileSize)                   \
    TEXT(strRecordPath)
QV_DEFINE_BOTH(RecordParam, RecordParamObj, QV_RECORDPARAM_FIELDS)

#define QV_LOCALRECORD_FIELDS(FIELD, TEXT) \
    FIELD(bEnableLocalRecord)              \
    FIELD(bRecordAudio)                    \
    FIELD(bRecordVideo)                    \
    TEXT(strRecordPath)                    \
    FIELD(dwSaveDays)                      \
    FIELD(dwMaxFileSize)
QV_DEFINE_BOTH(LocalRecordParam, LocalRecordParamObj, QV_LOCALRECORD_FIELDS)

// The play list toward the mirror replaces the array (a mirror read twice
// holds the list once).
#define QV_MEDIASHARE_FIELDS(FIELD, TEXT) \
    FIELD(nAudioEncoderID)                \
    FIELD(nAudioFEC)                      \
    FIELD(nVideoEncoderID)                \
    FIELD(nVideoFrameRate)                \
    FIELD(nVideoBitrate)                  \
    FIELD(bShareAudio)                    \
    FIELD(bShareVideo)                    \
    FIELD(bUserRawVideSize)               \
    FIELD(bAutoAdjust)                    \
    FIELD(bShowPlayList)                  \
    TEXT(lsPlayList)
QV_DEFINE_BOTH(MediaShareParam, MediaShareParamObj, QV_MEDIASHARE_FIELDS)

#define QV_MSGNOTIFY_FIELDS(FIELD, TEXT) \
    FIELD(bMsgFlashWindow)               \
    FIELD(bMsgAudioNotify)               \
    FIELD(bMsgPopupWindow)               \
    FIELD(bMsgHotShow)                   \
    TEXT(strMsgNotifyAudioPath)          \
    FIELD(bKnockWndNotify)               \
    FIELD(bKnockAudioNotify)             \
    TEXT(strKnockNotifyAudioPath)        \
    FIELD(bShowUserTips)                 \
    FIELD(bSaveChatMsg)                  \
    TEXT(strChatmsgSavePath)
QV_DEFINE_BOTH(MsgNotifyParam, MsgNotifyParamObj, QV_MSGNOTIFY_FIELDS)

#define QV_DOCSHARE_FIELDS(FIELD, TEXT) \
    FIELD(nOutType)                     \
    FIELD(bSaveNotify)                  \
    FIELD(bSaveInServer)
QV_DEFINE_BOTH(DocShareParam, DocShareParamObj, QV_DOCSHARE_FIELDS)

#define QV_HOTKEY_FIELDS(FIELD, TEXT) \
    FIELD(bEnableHotKey)              \
    FIELD(dwKeyMicMute)               \
    FIELD(dwKeySoundMute)             \
    FIELD(dwKeyFullWnd)               \
    FIELD(dwKeyCycleVideoLayout)      \
    FIELD(dwKeyIncVolume)             \
    FIELD(dwKeyDecVolume)             \
    FIELD(dwKeySpeak)                 \
    FIELD(dwKeyDataControl)           \
    FIELD(dwKeyRecord)                \
    FIELD(dwKeyQuit)
QV_DEFINE_BOTH(HotKeyDef, HotKeyDefObj, QV_HOTKEY_FIELDS)

#define QV_OEMINFO_FIELDS(FIELD, TEXT) \
    TEXT(sProductName)                 \
    TEXT(sCopyRight)                   \
    TEXT(sCopyRightURL)                \
    TEXT(sMsgBoxTitle)                 \
    TEXT(sMainTitle)                   \
    TEXT(sHotLine)                     \
    TEXT(sServiceLink)                 \
    TEXT(sManualFile)                  \
    TEXT(sTutorialLink)                \
    TEXT(sFAQLink)                     \
    TEXT(sErrSrvAddr)                  \
    TEXT(sErrUserName)                 \
    TEXT(sErrUserPwd)                  \
    TEXT(sErrSrvPath)                  \
    TEXT(sErrReportExe)                \
    TEXT(sVersion)                     \
    TEXT(sAboutInfo)
QV_DEFINE_BOTH(tagOEMInfo, tagOEMInfoObj, QV_OEMINFO_FIELDS)

namespace {

void OsdToMirror(const OSDSetting& r, OSDSettingObj* m) {
    if (!m) return;
    Put(m->nPos, r.nPos);
    Put(m->nSize, r.nSize);
    Put(m->dwColor, r.dwColor);
}

void OsdToRecord(const OSDSettingObj* m, OSDSetting& r) {
    const OSDSettingObj item = m ? *m : OSDSettingObj{};
    Put(r.nPos, item.nPos);
    Put(r.nSize, item.nSize);
    Put(r.dwColor, item.dwColor);
}

}  // namespace

bool QVTypeConvert::CPPTOOC(const VideoOSDParam& r, const std::shared_ptr<VideoOSDParamObj>& m) {
    if (!m) return false;
    OsdToMirror(r.DateTime, m->DateTime.get());
    OsdToMirror(r.UserName, m->UserName.get());
    return true;
}

bool QVTypeConvert::OCTOCPP(const std::shared_ptr<VideoOSDParamObj>& m, VideoOSDParam& r) {
    if (!m) return false;
    OsdToRecord(m->DateTime.get(), r.DateTime);
    OsdToRecord(m->UserName.get(), r.UserName);
    return true;
}
