#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"

#include <cstring>

#include "Adaptor/MeetingCoreAdaptor/MirrorConvert.h"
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

// ---------------------------------------------------------------- what the field lists copy through

// Every record converter below is generated from its mirror's field list
// (QVDataTypeAdaptor.h, QVConfigDataTypeAdaptor.h). An entry copies through
// the ToMirror and ToRecord overloads of namespace qvmirror: numbers in
// MirrorConvert.h; the public converters above and below (texts, lists of
// texts, sub-mirrors with converters of their own) through the two
// fallbacks; the few fields of their own kind through the overloads here.
namespace qvmirror {

template <typename R, typename M>
static void ToMirror(const R& r, M& m) {
    QVTypeConvert::CPPTOOC(r, m);
}

template <typename M, typename R>
static void ToRecord(const M& m, R& r) {
    QVTypeConvert::OCTOCPP(m, r);
}

// A list of records toward an array of new mirrors, emptied first.
template <typename R, typename M>
static void ToMirror(const std::list<R>& records, std::vector<std::shared_ptr<M>>& mirrors) {
    mirrors.clear();
    for (const R& r : records) {
        auto item = std::make_shared<M>();
        QVTypeConvert::CPPTOOC(r, item);
        mirrors.push_back(item);
    }
}

// Fixed character arrays: up to the first NUL toward the mirror; cut to fit,
// at a character boundary and terminated, toward the record.
template <size_t N>
static void ToMirror(const char (&field)[N], std::string& m) {
    m = Utf8OrEmpty(ZARIVUVE::FieldText(field, N));
}

template <size_t N>
static void ToRecord(const std::string& m, char (&field)[N]) {
    ZARIVUVE::CopyToField(field, N, m);
}

// A wide field of a file list item, never read past its end.
template <size_t N>
static void ToMirror(const wchar_t (&field)[N], std::string& m) {
    size_t n = 0;
    while (n < N && field[n] != L'\0') ++n;
    m = ZARIVUVE::WideToUtf8Replacing(std::wstring(field, n));
}

static void ToMirror(const GUID& guid, _guid_adaptor& m) {
    m = QVTypeConvert::ToGuidAdaptor(guid);
}

// A GUID as its text form.
static void ToMirror(const GUID& guid, std::string& m) {
    char text[ZARIVUVE::kGuidTextLength + 1] = {};
    ZARIVUVE::StringFromGUID2(guid, text, sizeof text);
    m = text;
}

// Custom parameters: toward the mirror a name replaces its entry; toward the
// record a name already present keeps its value. Neither side is emptied.
static void ToMirror(const std::map<std::string, std::string>& params, AppCustomParamDict& m) {
    for (const auto& [name, value] : params) {
        std::string key, text;
        QVTypeConvert::CPPTOOC(name, key);
        QVTypeConvert::CPPTOOC(value, text);
        m[key] = text;
    }
}

static void ToRecord(const AppCustomParamDict& m, std::map<std::string, std::string>& params) {
    for (const auto& [key, value] : m) {
        std::string name, text;
        QVTypeConvert::OCTOCPP(key, name);
        QVTypeConvert::OCTOCPP(value, text);
        params.emplace(name, text);
    }
}

// Without a proxy object the type and port read as zeros; the texts stay.
static void ToRecord(const std::shared_ptr<WNetProxyObj>& m, WNET_PROXY& proxy) {
    if (QVTypeConvert::OCTOCPP(m, proxy)) return;
    proxy.dwType = 0;
    proxy.wProxyPort = 0;
}

}  // namespace qvmirror

// A record whose converters are public, and one that only others use.
#define QV_CONVERT_TO_MIRROR(Record, Mirror, FIELDS)                                 \
    namespace qvmirror {                                                             \
    QV_MIRROR_FILL_TO_MIRROR(Record, Mirror, FIELDS)                                 \
    }                                                                                \
    bool QVTypeConvert::CPPTOOC(const Record& r, const std::shared_ptr<Mirror>& m) { \
        return m && qvmirror::ToMirror(r, *m);                                       \
    }
#define QV_CONVERT_BOTH(Record, Mirror, FIELDS)                                \
    QV_CONVERT_TO_MIRROR(Record, Mirror, FIELDS)                               \
    namespace qvmirror {                                                       \
    QV_MIRROR_FILL_TO_RECORD(Record, Mirror, FIELDS)                           \
    }                                                                          \
    bool QVTypeConvert::OCTOCPP(const std::shared_ptr<Mirror>& m, Record& r) { \
        if (!m) return false;                                                  \
        qvmirror::ToRecord(*m, r);                                             \
        return true;                                                           \
    }
#define QV_FILL_BOTH(Record, Mirror, FIELDS)         \
    namespace qvmirror {                             \
    QV_MIRROR_FILL_TO_MIRROR(Record, Mirror, FIELDS) \
    QV_MIRROR_FILL_TO_RECORD(Record, Mirror, FIELDS) \
    }

// ---------------------------------------------------------------- rooms and users

QV_FILL_BOTH(RoomServiceInfo, RoomServiceInfoObj, QV_ROOMSERVICEINFO_FIELDS)

namespace qvmirror {

// The service list is appended to toward the mirror (every caller hands a
// new one) and toward the record; a nil item is skipped.
static void ToMirror(const std::list<RoomServiceInfo>& services, RoomServiceList& m) {
    for (const RoomServiceInfo& s : services) {
        auto item = std::make_shared<RoomServiceInfoObj>();
        ToMirror(s, *item);
        m.push_back(item);
    }
}

static void ToRecord(const RoomServiceList& m, std::list<RoomServiceInfo>& services) {
    for (const auto& s : m) {
        if (!s) continue;
        RoomServiceInfo item;
        ToRecord(*s, item);
        services.push_back(item);
    }
}

}  // namespace qvmirror

// Every field both ways, so that a room built in the user interface (the
// room list of a link) reaches the core whole.
QV_CONVERT_BOTH(RoomInfo, RoomInfoObj, QV_ROOMINFO_FIELDS)

bool QVTypeConvert::CPPTOOC(const std::list<RoomInfo>& rooms, std::vector<std::shared_ptr<RoomInfoObj>>& m) {
    qvmirror::ToMirror(rooms, m);
    return true;
}

QV_CONVERT_BOTH(AudioChannel, AudioChannelObj, QV_AUDIOCHANNEL_FIELDS)
QV_CONVERT_BOTH(VideoChannel, VideoChannelObj, QV_VIDEOCHANNEL_FIELDS)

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

QV_CONVERT_BOTH(RoomUserInfo, RoomUserInfoObj, QV_ROOMUSERINFO_FIELDS)
QV_CONVERT_TO_MIRROR(PRIVATETALKINFO, PrivatetalkInfoObj, QV_PRIVATETALKINFO_FIELDS)
QV_CONVERT_TO_MIRROR(DeptNodeInfo, DeptNodeInfoObj, QV_DEPTNODEINFO_FIELDS)

// ---------------------------------------------------------------- window layout

QV_FILL_BOTH(FullVideoMedia, RecordMediaItemObj, QV_RECORDMEDIAITEM_FIELDS)
QV_CONVERT_BOTH(RoomWndState, RoomWndStateObj, QV_ROOMWNDSTATE_FIELDS)
QV_CONVERT_BOTH(RECORD_VIDEOITEMPOS, RecordVideoItemPosObj, QV_RECORDVIDEOITEMPOS_FIELDS)

bool QVTypeConvert::CPPTOOC(const std::list<RECORD_VIDEOITEMPOS>& positions,
                            std::vector<std::shared_ptr<RecordVideoItemPosObj>>& m) {
    qvmirror::ToMirror(positions, m);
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

QV_CONVERT_BOTH(VideoParam, VideoParamObj, QV_VIDEOPARAM_FIELDS)
QV_CONVERT_BOTH(AudioParam, AudioParamObj, QV_AUDIOPARAM_FIELDS)
QV_CONVERT_BOTH(CameraParam, CameraParamObj, QV_CAMERAPARAM_FIELDS)
QV_CONVERT_TO_MIRROR(RemoteAudioParam, RemoteAudioParamObj, QV_REMOTEAUDIOPARAM_FIELDS)
QV_CONVERT_TO_MIRROR(RemoteVideoParamItem, RemoteVideoParamItemObj, QV_REMOTEVIDEOPARAMITEM_FIELDS)
QV_CONVERT_TO_MIRROR(RemoteVideoParam, RemoteVideoParamObj, QV_REMOTEVIDEOPARAM_FIELDS)
QV_CONVERT_TO_MIRROR(RemoteCameraParam, RemoteCameraParamObj, QV_REMOTECAMERAPARAM_FIELDS)

bool QVTypeConvert::CPPTOOC(const std::list<RemoteCameraParam>& params,
                            std::vector<std::shared_ptr<RemoteCameraParamObj>>& m) {
    qvmirror::ToMirror(params, m);
    return true;
}

QV_CONVERT_TO_MIRROR(AudioMixParam, AudioMixParamObj, QV_AUDIOMIXPARAM_FIELDS)
QV_CONVERT_TO_MIRROR(VideoMixParam, VideoMixParamObj, QV_VIDEOMIXPARAM_FIELDS)
QV_CONVERT_TO_MIRROR(WFILELISTITEM, FileListItemObj, QV_FILELISTITEM_FIELDS)

// ---------------------------------------------------------------- group rooms

QV_CONVERT_BOTH(GroupRoomUser, GroupRoomUserObj, QV_GROUPROOMUSER_FIELDS)

namespace qvmirror {

// A group room's users: a mirror without a dictionary receives none; toward
// the record an id already present keeps its entry. Neither side is emptied.
static void ToMirror(const std::map<uint32_t, GroupRoomUser>& users, std::shared_ptr<GroupRoomUserDict>& m) {
    if (!m) return;
    for (const auto& [id, user] : users) {
        auto item = std::make_shared<GroupRoomUserObj>();
        ToMirror(user, *item);
        (*m)[id] = item;
    }
}

static void ToRecord(const std::shared_ptr<GroupRoomUserDict>& m, std::map<uint32_t, GroupRoomUser>& users) {
    if (!m) return;
    for (const auto& [key, value] : *m) {
        if (!value) continue;
        GroupRoomUser user;
        ToRecord(*value, user);
        users.emplace(static_cast<uint32_t>(key), user);
    }
}

}  // namespace qvmirror

QV_CONVERT_BOTH(GroupRoomInfo, GroupRoomInfoObj, QV_GROUPROOMINFO_FIELDS)

// ---------------------------------------------------------------- configuration

QV_CONVERT_BOTH(RoomConfig, RoomConfigObj, QV_ROOMCONFIG_FIELDS)
QV_FILL_BOTH(ClientCapability, ClientCapabilityObj, QV_CLIENTCAPABILITY_FIELDS)
QV_CONVERT_BOTH(ClientConfig, ClientConfigObj, QV_CLIENTCONFIG_FIELDS)
QV_CONVERT_BOTH(CaptionParam, CaptionParamObj, QV_CAPTIONPARAM_FIELDS)
QV_CONVERT_BOTH(LoginParam, LoginParamObj, QV_LOGINPARAM_FIELDS)
QV_CONVERT_BOTH(WNET_PROXY, WNetProxyObj, QV_WNETPROXY_FIELDS)
// The proxy address crosses too: the core resolves the proxy's host from
// it, so a settings write from the mirror keeps the proxy the user set.
QV_CONVERT_BOTH(NetworkParam, NetworkParamObj, QV_NETWORKPARAM_FIELDS)
QV_CONVERT_BOTH(SysParam, SysParamObj, QV_SYSPARAM_FIELDS)
QV_CONVERT_BOTH(AVParam, AVParamObj, QV_AVPARAM_FIELDS)
QV_CONVERT_BOTH(FileParam, FileParamObj, QV_FILEPARAM_FIELDS)
QV_CONVERT_BOTH(RecordParam, RecordParamObj, QV_RECORDPARAM_FIELDS)
QV_CONVERT_BOTH(LocalRecordParam, LocalRecordParamObj, QV_LOCALRECORDPARAM_FIELDS)
// The play list toward the mirror replaces the array (a mirror read twice
// holds the list once).
QV_CONVERT_BOTH(MediaShareParam, MediaShareParamObj, QV_MEDIASHAREPARAM_FIELDS)
QV_CONVERT_BOTH(MsgNotifyParam, MsgNotifyParamObj, QV_MSGNOTIFYPARAM_FIELDS)
QV_FILL_BOTH(OSDSetting, OSDSettingObj, QV_OSDSETTING_FIELDS)
QV_CONVERT_BOTH(VideoOSDParam, VideoOSDParamObj, QV_VIDEOOSDPARAM_FIELDS)
QV_CONVERT_BOTH(DocShareParam, DocShareParamObj, QV_DOCSHAREPARAM_FIELDS)
QV_CONVERT_BOTH(HotKeyDef, HotKeyDefObj, QV_HOTKEYDEF_FIELDS)
QV_CONVERT_BOTH(tagOEMInfo, tagOEMInfoObj, QV_TAGOEMINFO_FIELDS)
