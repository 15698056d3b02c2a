#include "meetingcore/config/ConfConfig.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSupport.h"

using confcfg::DesktopLog;

namespace {

constexpr uint32_t kDefaultServerPort = 1089;
constexpr size_t kMaxText = 255;
constexpr int kMaxListEntries = 10;     // "ServerAddr%d", "UserName%d", "NickName%d"
constexpr uint32_t kMaxSubTitles = 10;  // read back at most
constexpr uint32_t kMaxPlayItems = 100;

// --- Section tables ----------------------------------------------------------
// A section is a table of values in file order. Plain values name a field of
// the record; values with their own rules carry a load and a save function.

enum class Dir { RW, R, W };

template <class R>
using Member =
    std::variant<std::monostate, int8_t R::*, uint16_t R::*, int32_t R::*, uint32_t R::*, std::string R::*>;

template <class R>
struct Field {
    const char* name = nullptr;
    Member<R> member;
    Dir dir = Dir::RW;
    std::function<void(CXmlPersist&, R&)> load;        // own rule on load (may be empty)
    std::function<bool(CXmlPersist&, const R&)> save;  // own rule on save (may be empty)
};

template <class R, class M>
Field<R> V(const char* name, M R::*member, Dir dir = Dir::RW) {
    Field<R> f;
    f.name = name;
    f.member = member;
    f.dir = dir;
    return f;
}

template <class R>
Field<R> Rule(std::function<void(CXmlPersist&, R&)> load, std::function<bool(CXmlPersist&, const R&)> save) {
    Field<R> f;
    f.load = std::move(load);
    f.save = std::move(save);
    return f;
}

template <class R>
void LoadSection(CXmlPersist& x, const char* section, R& rec, const std::vector<Field<R>>& fields) {
    if (!x.OpenKey(section)) return;  // missing: the record keeps its values
    for (const Field<R>& f : fields) {
        if (f.load) {
            f.load(x, rec);
            continue;
        }
        if (f.dir == Dir::W || !f.name) continue;
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                    using T = std::remove_cvref_t<decltype(rec.*m)>;
                    if constexpr (std::is_same_v<T, std::string>)
                        x.ReadStringValueA(f.name, rec.*m);
                    else
                        x.ReadValue(f.name, rec.*m);
                }
            },
            f.member);
    }
    x.CloseKey();
}

template <class R>
bool SaveSection(CXmlPersist& x, const char* section, const R& rec, const std::vector<Field<R>>& fields) {
    if (!x.CreateKey(section)) {
        DesktopLog("CConfConfig: section %s cannot be saved: the settings store is not open.\n", section);
        return false;
    }
    bool ok = true;
    for (const Field<R>& f : fields) {
        if (f.save) {
            ok = f.save(x, rec) && ok;
            continue;
        }
        if (f.dir == Dir::R || !f.name || f.load) continue;
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                    using T = std::remove_cvref_t<decltype(rec.*m)>;
                    if constexpr (std::is_same_v<T, std::string>)
                        x.WriteStringValueA(f.name, (rec.*m).c_str());
                    else
                        x.WriteValue(f.name, rec.*m);
                }
            },
            f.member);
    }
    return x.CloseKey() && ok;
}

std::string Indexed(const char* base, int i) {
    return std::string(base) + std::to_string(i);
}

bool IsDrivePath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A path value of an older file: "\" is read as "/".
template <class R>
Field<R> PathValue(const char* name, std::string R::*member, Dir dir = Dir::RW) {
    Field<R> f = V(name, member, dir);
    f.load = [name, member](CXmlPersist& x, R& r) {
        std::string v;
        if (x.ReadStringValueA(name, v)) r.*member = confcfg::SlashPath(v);
    };
    if (dir != Dir::R)
        f.save = [name, member](CXmlPersist& x, const R& r) {
            x.WriteStringValueA(name, (r.*member).c_str());
            return true;
        };
    else
        f.save = [](CXmlPersist&, const R&) { return true; };
    return f;
}

// A list of up to ten texts stored as name0 .. name9.
void LoadTextList(CXmlPersist& x, const char* base, std::list<std::string>& list) {
    list.clear();
    for (int i = 0; i < kMaxListEntries; ++i) {
        std::string v;
        if (x.ReadStringValueA(Indexed(base, i).c_str(), v) && !v.empty() &&
            std::find(list.begin(), list.end(), v) == list.end())
            list.push_back(v);
    }
}

void SaveTextList(CXmlPersist& x, const char* base, const std::list<std::string>& list) {
    auto it = list.begin();
    for (int i = 0; i < kMaxListEntries; ++i) {
        // All ten values always exist; the unused ones are empty.
        x.WriteStringValueA(Indexed(base, i).c_str(), it != list.end() ? it->c_str() : "");
        if (it != list.end()) ++it;
    }
}

// --- config.xml ----------------------------------------------------------------

const char* ElementText(TiXmlElement* root, const char* key) {
    TiXmlElement* el = root->FirstChildElement(key);
    return el ? el->GetText() : nullptr;
}

void ReadText(TiXmlElement* root, const char* key, std::string& out) {
    if (const char* t = ElementText(root, key)) out = ZARIVUVE::CutUtf8(t, kMaxText);
}

template <class T>
void ReadNumber(TiXmlElement* root, const char* key, T& out) {
    if (const char* t = ElementText(root, key))
        out = static_cast<T>(static_cast<int32_t>(static_cast<uint32_t>(strtol(t, nullptr, 10))));
}

}  // namespace

CConfConfig::CConfConfig() {
    InitConfig();
}

CConfConfig::~CConfConfig() {
    m_XmlPersist.Release();
}

bool CConfConfig::SetConfigPath(char const* configFile, char const* dataFolder) {
    m_strConfigFile = configFile ? configFile : "";
    m_strDataFolder = dataFolder ? dataFolder : "";
    if (!m_strDataFolder.empty() && m_strDataFolder.back() != '/') m_strDataFolder += '/';
    return true;
}

bool CConfConfig::IsHardwareClient() {
    return m_ClientConfig.TerminalType == 2;
}

bool CConfConfig::InitConfig() {
    const std::string data = std::string(ZARIVUVE::GetModulePath());

    ClientConfig& c = m_ClientConfig;
    c.strClientVersion = "03.09.00.01";
    c.strGroupName = "Velmora";
    c.strProductName = "QVDesktop";
    c.strProductID = "QVS001";
    c.wFrontSrvAppID = 20;
    c.wRoomAppID = 11;
    c.Series = 1;
    c.ClientType = 1;
    c.TerminalType = 1;
    c.ClientCapa.nDownloadBitrate = 1000;
    c.ClientCapa.nClientMode = 1;
    c.bUseVirtualChannel = 0;
    c.bSupportScreenDevice = 0;
    c.bShowUserListTree = 0;
    c.bOverlayNameOnLocal = 1;
    c.bOverlayNameOnRemote = 0;
    c.nInitWndMode = 1;
    c.nInitWndVideoRelayID = 0;
    c.nInitWndDataActive = 1;
    c.nMaxVideoSplitCount = 16;
    c.bDataFullMode = 1;
    c.strAdConfigLink.clear();
    c.lsDefServer.clear();
    c.mapAppCustomParam.clear();
    RoomConfig& rc = c.config;
    rc.bEnableWB = rc.bEnableWEB = rc.bEnableApp = rc.bEnableMedia = rc.bEnableChat = 1;
    rc.bEnableFile = rc.bEnableVote = 1;
    rc.bEnablePhoneInvite = 0;
    rc.bEnableAudio = rc.bEnableVideo = rc.bEnableMultiVideo = rc.bEnableDualDisp = rc.bEnableAVMix = 1;
    rc.bWndMode = 0;
    rc.dwAudioBrdCount = rc.dwVideoBrdCount = rc.dwVideoRcvCountChair = rc.dwVideoRcvCountAttender = 300;
    rc.dwVideoWidth = 720;
    rc.dwVideoHeight = 576;
    rc.dwVideoBitrate = 512;
    rc.dwVideoFrameRate = 30;
    rc.dwMediaBitrate = 256;

    m_LoginParam = LoginParam();
    m_LoginParam.nUserLoginType = 1;

    m_SysParam = SysParam();
    m_SysParam.bNotifyP2PSoftware = 1;

    m_NetworkParam = NetworkParam();
    GetDefaultNetParam(m_NetworkParam);

    m_AVParam = AVParam();
    m_AVParam.wVideoPollTime = 15;
    m_AVParam.nVideoDispMode = 2;
    m_AVParam.bVNCShareStopVideoBrd = 1;
    m_AVParam.bMediaShareStopVideoBrd = 1;
    m_AVParam.strPhotoPath = data + "Photo";
    m_AVParam.strTestSoundAudioPath = data + "Sound/LoopyMusic.wav";

    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i) {
        m_VideoParam[i] = VideoParam();
        GetDefaultVideoParam(m_VideoParam[i]);
        m_VideoParam[i].nCapDevIndex = i;
        m_CameraParam[i] = CameraParam();
        m_CameraParam[i].nDevIndex = i;
        m_CameraParam[i].nBaudRate = 9600;
        m_CameraParam[i].nAddrCode = 1;
    }

    m_AudioParam = AudioParam();
    m_AudioParam.nCapVolume = 100;
    m_AudioParam.nPlayVolume = 100;
    GetDefaultAudioParam(m_AudioParam);

    m_FileParam = FileParam();
    m_FileParam.strDownloadFilePath = data + "RecvFiles";

    m_RecordParam = RecordParam();
    m_RecordParam.nRecordType = m_RecordParam.nRecordQuality = m_RecordParam.nRecordProfile = 2;
    m_RecordParam.nRecordRect = 1;
    m_RecordParam.bRecordAudio = m_RecordParam.bRecordVideo = m_RecordParam.bRecordChat = 1;
    m_RecordParam.bRecordWB = m_RecordParam.bRecordWE = m_RecordParam.bRecordVNC = 1;
    m_RecordParam.dwMaxFileSize = 500;
    m_RecordParam.strRecordPath = data + "Record";

    m_CaptionParam = CaptionParam();
    m_CaptionParam.nScrollStep = 100;
    m_CaptionParam.dwColor = 0xFF0000;
    m_CaptionParam.dwRollTime = 3;

    m_LocalRecordParam = LocalRecordParam();
    m_LocalRecordParam.bRecordAudio = m_LocalRecordParam.bRecordVideo = 1;
    m_LocalRecordParam.strRecordPath = data + "LocalRecord";
    m_LocalRecordParam.dwSaveDays = 7;
    m_LocalRecordParam.dwMaxFileSize = 500;

    m_MediaShareParam = MediaShareParam();
    m_MediaShareParam.nAudioEncoderID = 7;
    m_MediaShareParam.nAudioFEC = 1;
    m_MediaShareParam.nVideoEncoderID = 3;
    m_MediaShareParam.nVideoFrameRate = 15;
    m_MediaShareParam.nVideoBitrate = 500;
    m_MediaShareParam.bShareAudio = m_MediaShareParam.bShareVideo = m_MediaShareParam.bUserRawVideSize = 1;
    m_MediaShareParam.bAutoAdjust = m_MediaShareParam.bShowPlayList = 1;

    GetDefaultMsgNotifyParam(m_MsgNotifyParam);
    GetDefaultOSDParam(m_VideoOSDParam);

    m_DocShareParam = DocShareParam();
    m_DocShareParam.nOutType = 2;
    m_DocShareParam.bSaveNotify = 1;
    m_DocShareParam.bSaveInServer = 0;

    m_HotKeyDef = HotKeyDef();
    m_nWaterMarkTimer = 1;
    // The branding texts are left as they are.
    return true;
}

bool CConfConfig::LoadClientConfig() {
    if (m_strConfigFile.empty()) return false;
    printf("config.xml:%s\n", m_strConfigFile.c_str());
    TiXmlDocument doc;
    if (!doc.LoadFile(m_strConfigFile.c_str(), TIXML_ENCODING_UTF8)) {
        // TinyXML's row and column already count from 1.
        printf("config.xml ErrorId:%d ErrorCol:%d ErrorRow:%d.\nErrorDesc:%s\n", doc.ErrorId(),
               doc.ErrorCol(), doc.ErrorRow(), doc.ErrorDesc());
        return false;
    }
    TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) return false;

    ClientConfig& c = m_ClientConfig;
    RoomConfig& rc = c.config;
    ReadText(root, "Version", c.strClientVersion);
    ReadText(root, "GroupName", c.strGroupName);
    ReadText(root, "ProductName", c.strProductName);
    ReadText(root, "ProductID", c.strProductID);
    ReadNumber(root, "FrontSrvAppID", c.wFrontSrvAppID);
    ReadNumber(root, "RoomAppID", c.wRoomAppID);
    ReadNumber(root, "ProductSeries", c.Series);
    ReadNumber(root, "ClientType", c.ClientType);
    ReadNumber(root, "TerminalType", c.TerminalType);
    ReadNumber(root, "DownloadBitrate", c.ClientCapa.nDownloadBitrate);
    ReadNumber(root, "ClientMode", c.ClientCapa.nClientMode);
    ReadNumber(root, "SupportScreenDevice", c.bSupportScreenDevice);
    ReadNumber(root, "ShowUserListTree", c.bShowUserListTree);
    ReadNumber(root, "OverlayNameOnLocalVideo", c.bOverlayNameOnLocal);
    ReadNumber(root, "OverlayNameOnRemoteVideo", c.bOverlayNameOnRemote);
    ReadNumber(root, "InitWndMode", c.nInitWndMode);
    ReadNumber(root, "InitWndVideoRelayID", c.nInitWndVideoRelayID);
    ReadNumber(root, "InitWndDataActive", c.nInitWndDataActive);
    ReadNumber(root, "MaxVideoSplitCount", c.nMaxVideoSplitCount);
    ReadNumber(root, "EnableWB", rc.bEnableWB);
    ReadNumber(root, "EnableWEB", rc.bEnableWEB);
    ReadNumber(root, "EnableVNC", rc.bEnableApp);
    ReadNumber(root, "EnableMedia", rc.bEnableMedia);
    ReadNumber(root, "EnableChat", rc.bEnableChat);
    ReadNumber(root, "EnableFile", rc.bEnableFile);
    ReadNumber(root, "EnableVote", rc.bEnableVote);
    ReadNumber(root, "EnablePhoneInvite", rc.bEnablePhoneInvite);
    ReadNumber(root, "EnableAudio", rc.bEnableAudio);
    ReadNumber(root, "EnableVideo", rc.bEnableVideo);
    ReadNumber(root, "SupportMultiVideoChannel", rc.bEnableMultiVideo);
    ReadNumber(root, "SupportDualMode", rc.bEnableDualDisp);
    ReadNumber(root, "MaxVideoWidth", rc.dwVideoWidth);
    ReadNumber(root, "MaxVideoHeight", rc.dwVideoHeight);
    ReadNumber(root, "MaxVideoBitrate", rc.dwVideoBitrate);
    ReadNumber(root, "MaxFrameRate", rc.dwVideoFrameRate);
    ReadNumber(root, "MaxMediaBitrate", rc.dwMediaBitrate);
    ReadText(root, "AdConfig", c.strAdConfigLink);

    c.lsDefServer.clear();
    if (TiXmlElement* list = root->FirstChildElement("DefaultServerList")) {
        for (TiXmlElement* s = list->FirstChildElement("Server"); s; s = s->NextSiblingElement("Server"))
            if (const char* t = s->GetText()) c.lsDefServer.push_back(t);
    }
    if (c.lsDefServer.empty()) m_LoginParam.bSetServerAddr = 1;  // the user must enter a server

    if (TiXmlElement* params = root->FirstChildElement("AppCustomParam")) {
        for (TiXmlElement* p = params->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param")) {
            TiXmlElement* name = p->FirstChildElement("Name");
            TiXmlElement* value = p->FirstChildElement("Value");
            if (!name || !value || !name->GetText()) continue;
            // The first entry of a repeated name stays.
            c.mapAppCustomParam.emplace(name->GetText(), value->GetText() ? value->GetText() : "");
        }
    }
    return true;
}

bool CConfConfig::LoadConfig(void* module) {
    m_hModule = module;
    LoadClientConfig();  // a missing or broken file keeps the product defaults
    if (!m_XmlPersist.Init(m_strDataFolder.c_str()))
        DesktopLog("CConfConfig::LoadConfig: no settings store in \"%s\"; defaults stay.\n",
                   m_strDataFolder.c_str());
    LoadSysParam();
    LoadLoginParam();
    LoadAudioParam();
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i) LoadVideoParam(i);
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i) LoadCameraParam(i);
    LoadFileParam();
    LoadRecordParam();
    LoadCaptionParam();
    LoadNetParam();
    LoadAVParam();
    LoadLocalRecordParam();
    LoadMediaShareParam();
    LoadMsgNotifyParam();
    LoadOSDParam();
    LoadDocShareParam();
    LoadHotKeyParam();
    LoadWaterMarkParam();
    LoadOEMParam();
    return true;
}

bool CConfConfig::SaveConfig() {
    bool ok = SaveSysParam();
    ok = SaveLoginParam() && ok;
    ok = SaveAudioParam() && ok;
    ok = SaveVideoParams() && ok;
    ok = SaveCameraParams() && ok;
    ok = SaveFileParam() && ok;
    ok = SaveRecordParam() && ok;
    ok = SaveCaptionParam() && ok;
    ok = SaveNetParam() && ok;
    ok = SaveAVParam() && ok;
    ok = SaveLocalRecordParam() && ok;
    ok = SaveMediaShareParam() && ok;
    ok = SaveMsgNotifyParam() && ok;
    ok = SaveOSDParam() && ok;
    ok = SaveDocShareParam() && ok;
    ok = SaveHotKeyParam() && ok;
    ok = SaveWaterMarkParam() && ok;
    ok = SaveOEMParam() && ok;
    return ok;
}

// --- Defaults ------------------------------------------------------------------

bool CConfConfig::GetDefaultAudioParam(AudioParam& p) {
    p.nCapInput = 0;
    p.nEncoderID = 6;
    p.nAEC = p.nANS = p.nFEC = p.nAGC = 1;
    p.nVAD = 0;
    p.bCapVolumeAutoAdjust = 1;
    p.bAutoAdjust = 1;
    p.bAudioEngine = 1;
    return true;
}

bool CConfConfig::GetDefaultVideoParam(VideoParam& p) {
    p.nEncoderID = 3;
    p.nEncoderMode = 2;
    p.nFrameRate = 10;
    p.nVBRQuality = 70;
    p.nBitrate = 307200;
    p.nKeyFrameInterval = 20;
    p.nWidth = 352;
    p.nHeigth = 288;
    p.nVideoStandand = 1;
    p.bAutoAdjust = 1;
    p.bDenoise = 1;
    p.bShowSysTime = 0;
    p.bShowUserName = 1;
    p.bVSlip = 0;
    return true;
}

bool CConfConfig::GetDefaultNetParam(NetworkParam& p) {
    p.bSetServerPort = 0;
    p.dwServerPort = kDefaultServerPort;
    p.bUserProxy = 0;
    p.Proxy = WNET_PROXY();
    p.Proxy.dwType = WNET_PROXY_SOCKS5;
    p.Proxy.wProxyPort = 1080;
    p.bEnableQos = 0;
    p.bPreferLoginIP = 1;
    p.bReuseUdpPort = 1;
    p.dwMTU = 1024;
    return true;
}

bool CConfConfig::GetDefaultMsgNotifyParam(MsgNotifyParam& p) {
    const std::string data = std::string(ZARIVUVE::GetModulePath());
    p.bMsgFlashWindow = 1;
    p.bMsgAudioNotify = 0;
    p.bMsgPopupWindow = 0;
    p.bMsgHotShow = 1;
    p.strMsgNotifyAudioPath = data + "Sound/notify.wav";
    p.bKnockWndNotify = 1;
    p.bKnockAudioNotify = 1;
    p.strKnockNotifyAudioPath = data + "Sound/knocking.wav";
    p.bShowUserTips = 0;
    p.bSaveChatMsg = 0;
    p.strChatmsgSavePath = data + "Chat";
    return true;
}

bool CConfConfig::GetDefaultOSDParam(VideoOSDParam& p) {
    p.DateTime.nPos = 3;
    p.DateTime.nSize = 2;
    p.DateTime.dwColor = 0xFF8000;
    p.UserName.nPos = 1;
    p.UserName.nSize = 2;
    p.UserName.dwColor = 0xFF8000;
    return true;
}

bool CConfConfig::GetDefaultHotKeyDefParam(HotKeyDef& p) {
    p.bEnableHotKey = 0;
    return true;
}

// --- Product configuration ---------------------------------------------------

bool CConfConfig::ReadClientConfig(ClientConfig& config) {
    config = m_ClientConfig;
    return true;
}

bool CConfConfig::WriteClientConfig(ClientConfig const& config) {
    m_ClientConfig = config;
    return true;
}

uint8_t CConfConfig::AdjustByRoomConfig(RoomConfig& room) {
    RoomConfig& c = m_ClientConfig.config;
    auto lower = [](int8_t& mine, int8_t theirs) { mine = (mine && theirs) ? 1 : 0; };
    lower(c.bEnableWB, room.bEnableWB);
    lower(c.bEnableWEB, room.bEnableWEB);
    lower(c.bEnableApp, room.bEnableApp);
    lower(c.bEnableMedia, room.bEnableMedia);
    lower(c.bEnableChat, room.bEnableChat);
    lower(c.bEnableFile, room.bEnableFile);
    lower(c.bEnableVote, room.bEnableVote);
    lower(c.bEnableAudio, room.bEnableAudio);
    lower(c.bEnableVideo, room.bEnableVideo);
    lower(c.bEnableMultiVideo, room.bEnableMultiVideo);
    lower(c.bEnableDualDisp, room.bEnableDualDisp);
    lower(c.bEnableAVMix, room.bEnableAVMix);
    // The phone-invite switch stays the client's.
    c.bWndMode = room.bWndMode;
    c.dwAudioBrdCount = std::min(c.dwAudioBrdCount, room.dwAudioBrdCount);
    c.dwVideoBrdCount = std::min(c.dwVideoBrdCount, room.dwVideoBrdCount);
    c.dwVideoRcvCountChair = std::min(c.dwVideoRcvCountChair, room.dwVideoRcvCountChair);
    c.dwVideoRcvCountAttender = std::min(c.dwVideoRcvCountAttender, room.dwVideoRcvCountAttender);
    c.dwVideoWidth = std::min(c.dwVideoWidth, room.dwVideoWidth);
    c.dwVideoHeight = std::min(c.dwVideoHeight, room.dwVideoHeight);
    c.dwVideoBitrate = std::min(c.dwVideoBitrate, room.dwVideoBitrate);
    c.dwVideoFrameRate = std::min(c.dwVideoFrameRate, room.dwVideoFrameRate);
    c.dwMediaBitrate = std::min(c.dwMediaBitrate, room.dwMediaBitrate);
    if (room.bWndMode != 0) m_ClientConfig.nInitWndMode = room.bWndMode;
    return room.bWndMode;
}

bool CConfConfig::ReadAppCustomParam(char const* name, std::string& value) {
    if (!name) return false;
    auto it = m_ClientConfig.mapAppCustomParam.find(name);
    if (it == m_ClientConfig.mapAppCustomParam.end()) return false;
    value = it->second;
    return true;
}

bool CConfConfig::SearchP2PSoftware(std::map<uint32_t, std::string>&) {
    return true;
}

// --- Login ---------------------------------------------------------------------

bool CConfConfig::MakeLoginAddrLink(LoginParam& login, NetworkParam& net) {
    const uint32_t port = net.bSetServerPort ? net.dwServerPort : kDefaultServerPort;
    const std::string portText = std::to_string(static_cast<int32_t>(port));
    if (login.bSetServerAddr) {
        const std::string& addr = login.strLastServerAddr;
        if (addr.empty()) return false;
        if (addr.size() > kMaxText) {
            // No host name is that long; cutting it would name another host.
            DesktopLog("MakeLoginAddrLink: server address of %zu bytes refused.\n", addr.size());
            return false;
        }
        std::string ip;
        if (!confcfg::DNSToIPString(addr, ip)) {
            DesktopLog("MakeLoginAddrLink: %s cannot be resolved.\n", addr.c_str());
            return false;
        }
        login.strLoginAddrLink = "TCP:" + ip + ":" + portText;
        return true;
    }
    // The link holds every configured server; it is not cut to a fixed size.
    std::string link;
    for (const std::string& server : m_ClientConfig.lsDefServer) {
        std::string ip;
        // An entry that cannot be resolved stays, with an empty address, which
        // the link parser skips.
        if (!confcfg::DNSToIPString(server, ip)) {
            DesktopLog("MakeLoginAddrLink: %s cannot be resolved.\n", server.c_str());
            ip.clear();
        }
        link += "TCP:" + ip + ":" + portText + ";";
    }
    login.strLoginAddrLink = link;
    return true;
}

bool CConfConfig::ReadLoginParam(LoginParam& param) {
    param = m_LoginParam;
    return true;
}

bool CConfConfig::WriteLoginParam(LoginParam const& param) {
    m_LoginParam = param;
    return SaveLoginParam();
}

namespace {

std::vector<Field<LoginParam>> LoginFields() {
    using R = LoginParam;
    return {
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                LoadTextList(x, "ServerAddr", r.lsServerAddr);
                LoadTextList(x, "UserName", r.lsUserName);
                LoadTextList(x, "NickName", r.lsNickName);
            },
            [](CXmlPersist& x, const R& r) {
                SaveTextList(x, "ServerAddr", r.lsServerAddr);
                SaveTextList(x, "UserName", r.lsUserName);
                SaveTextList(x, "NickName", r.lsNickName);
                return true;
            }),
        V("LastNickName", &R::strLastNickName),
        V("LastServerAddr", &R::strLastServerAddr),
        V("LastUserName", &R::strLastUserName),
        V("SavePwd", &R::bSaveUserPassword),
        V("LoginRoomID", &R::dwLoginRoomID),
        V("UnRegister", &R::bLoginWithUnRegister),
        V("SetServerAddr", &R::bSetServerAddr),
        V("AutoLogin", &R::bAutoLogin),
        Rule<R>([](CXmlPersist& x, R& r) { x.ReadPassword("UserPwd", r.strUserPassword); },
                [](CXmlPersist& x, const R& r) {
                    return x.WritePassword("UserPwd", r.bSaveUserPassword ? r.strUserPassword.c_str() : "");
                }),
    };
}

}  // namespace

void CConfConfig::LoadLoginParam() {
    LoadSection(m_XmlPersist, "Login", m_LoginParam, LoginFields());
    if (!m_LoginParam.bSetServerAddr && m_ClientConfig.lsDefServer.empty()) m_LoginParam.bSetServerAddr = 1;
}

bool CConfConfig::SaveLoginParam() {
    return SaveSection(m_XmlPersist, "Login", m_LoginParam, LoginFields());
}

// --- System ----------------------------------------------------------------------

namespace {

std::vector<Field<SysParam>> SysFields() {
    using R = SysParam;
    return {
        V("Language", &R::wLanguage),
        V("NotifyP2PSW", &R::bNotifyP2PSoftware),
        V("UpgradeSilentVersion", &R::strUpgradeSilentVersion),
        V("AutoRun", &R::bAutoRun),
        V("ShowDept", &R::bShowDept),
    };
}

}  // namespace

void CConfConfig::LoadSysParam() {
    LoadSection(m_XmlPersist, "System", m_SysParam, SysFields());
}
bool CConfConfig::SaveSysParam() {
    return SaveSection(m_XmlPersist, "System", m_SysParam, SysFields());
}

bool CConfConfig::ReadSysParam(SysParam& param) {
    param = m_SysParam;
    return true;
}

bool CConfConfig::WriteSysParam(SysParam const& param) {
    m_SysParam = param;
    return SaveSysParam();
}

// --- Audio -----------------------------------------------------------------------

namespace {

std::vector<Field<AudioParam>> AudioFields() {
    using R = AudioParam;
    return {
        V("AudioCapture", &R::nCapDevIndex),
        V("AudioPlayer", &R::nPlayDevIndex),
        V("AudioInput", &R::nCapInput),
        V("CaptureVolume", &R::nCapVolume),
        V("PlayerVolume", &R::nPlayVolume),
        V("CapVolumeAutoAdjust", &R::bCapVolumeAutoAdjust),
        V("AudioEncoder", &R::nEncoderID),
        V("AEC", &R::nAEC),
        V("ANS", &R::nANS),
        V("AGC", &R::nAGC),
        V("FEC", &R::nFEC),
        V("VAD", &R::nVAD),
        V("AutoAdjust", &R::bAutoAdjust, Dir::W),
        V("AudioEngine", &R::bAudioEngine, Dir::W),
        V("LastCapDevName", &R::strLastCapDevName),
        V("LastPlayDevName", &R::strLastPlayDevName),
    };
}

}  // namespace

void CConfConfig::LoadAudioParam() {
    LoadSection(m_XmlPersist, "Audio", m_AudioParam, AudioFields());
}
bool CConfConfig::SaveAudioParam() {
    return SaveSection(m_XmlPersist, "Audio", m_AudioParam, AudioFields());
}

bool CConfConfig::ReadAudioParam(AudioParam& param) {
    param = m_AudioParam;
    return true;
}

bool CConfConfig::WriteAudioParam(AudioParam const& param) {
    m_AudioParam = param;
    return SaveAudioParam();
}

// --- Video and camera channels ---------------------------------------------------

namespace {

std::vector<Field<VideoParam>> VideoFields() {
    using R = VideoParam;
    Field<R> capture = V("VideoCapture", &R::nCapDevIndex);
    // Without a camera no index is valid; an older file may hold -1 for it.
    capture.load = [](CXmlPersist& x, R& r) {
        int32_t v;
        if (x.ReadValue("VideoCapture", v) && v >= 0) r.nCapDevIndex = v;
    };
    capture.save = [](CXmlPersist& x, const R& r) {
        x.WriteValue("VideoCapture", r.nCapDevIndex);
        return true;
    };
    return {
        capture,
        V("VideoEncoder", &R::nEncoderID),
        V("EncoderMode", &R::nEncoderMode),
        V("FrameRate", &R::nFrameRate),
        V("VBRQuality", &R::nVBRQuality),
        V("Bitrate", &R::nBitrate),
        V("KeyFrameInterval", &R::nKeyFrameInterval),
        V("VideoWidth", &R::nWidth),
        V("VideoHeight", &R::nHeigth),
        V("VideoInput", &R::nVideoInput),
        V("VideoStandand", &R::nVideoStandand),
        V("AutoAdjust", &R::bAutoAdjust, Dir::W),
        V("Denoise", &R::bDenoise),
        V("VSlip", &R::bVSlip),
        V("ShowSysTime", &R::bShowSysTime),
        V("ShowUserName", &R::bShowUserName),
    };
}

std::vector<Field<CameraParam>> CameraFields() {
    using R = CameraParam;
    Field<R> dev = V("DevIndex", &R::nDevIndex);
    dev.load = [](CXmlPersist& x, R& r) {
        int32_t v;
        if (x.ReadValue("DevIndex", v) && v >= 0) r.nDevIndex = v;
    };
    dev.save = [](CXmlPersist& x, const R& r) {
        x.WriteValue("DevIndex", r.nDevIndex);
        return true;
    };
    return {
        dev,
        V("CameraType", &R::nCameraType),
        V("ControlPort", &R::nControlPort),
        V("BaudRate", &R::nBaudRate),
        V("AddrCode", &R::nAddrCode),
    };
}

}  // namespace

void CConfConfig::LoadVideoParam(int channel) {
    LoadSection(m_XmlPersist, Indexed("Video", channel).c_str(), m_VideoParam[channel], VideoFields());
}

bool CConfConfig::SaveVideoParams() {
    bool ok = true;
    auto fields = VideoFields();
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        ok = SaveSection(m_XmlPersist, Indexed("Video", i).c_str(), m_VideoParam[i], fields) && ok;
    return ok;
}

void CConfConfig::LoadCameraParam(int channel) {
    LoadSection(m_XmlPersist, Indexed("Cam", channel).c_str(), m_CameraParam[channel], CameraFields());
}

bool CConfConfig::SaveCameraParams() {
    bool ok = true;
    auto fields = CameraFields();
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        ok = SaveSection(m_XmlPersist, Indexed("Cam", i).c_str(), m_CameraParam[i], fields) && ok;
    return ok;
}

int CConfConfig::VideoSlot(uint8_t channel) const {
    return m_ClientConfig.config.bEnableMultiVideo ? channel : 0;
}

bool CConfConfig::ReadVideoParam(VideoParam& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    VideoParam& stored = m_VideoParam[VideoSlot(channel)];
    if (m_ClientConfig.config.bEnableMultiVideo) stored.nCapDevIndex = channel;
    param = stored;
    const RoomConfig& rc = m_ClientConfig.config;
    if (param.nWidth > 0 && static_cast<uint32_t>(param.nWidth) > rc.dwVideoWidth)
        param.nWidth = static_cast<int32_t>(rc.dwVideoWidth);
    if (param.nHeigth > 0 && static_cast<uint32_t>(param.nHeigth) > rc.dwVideoHeight)
        param.nHeigth = static_cast<int32_t>(rc.dwVideoHeight);
    return true;
}

bool CConfConfig::WriteVideoParam(VideoParam const& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    VideoParam& stored = m_VideoParam[VideoSlot(channel)];
    const int32_t previous = stored.nCapDevIndex;
    stored = param;
    if (m_ClientConfig.config.bEnableMultiVideo) {
        stored.nCapDevIndex = channel;
    } else if (param.nCapDevIndex < 0) {
        // No camera: keep the last real index instead of storing -1.
        DesktopLog("WriteVideoParam: camera index %d not stored, %d kept.\n", param.nCapDevIndex, previous);
        stored.nCapDevIndex = previous;
    }
    return SaveVideoParams();
}

bool CConfConfig::ReadCameraParam(CameraParam& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    param = m_CameraParam[VideoSlot(channel)];
    return true;
}

bool CConfConfig::WriteCameraParam(CameraParam const& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    CameraParam& stored = m_CameraParam[VideoSlot(channel)];
    const int32_t previous = stored.nDevIndex;
    stored = param;
    if (param.nDevIndex < 0) {
        DesktopLog("WriteCameraParam: camera index %d not stored, %d kept.\n", param.nDevIndex, previous);
        stored.nDevIndex = previous;
    }
    return SaveCameraParams();
}

// --- File --------------------------------------------------------------------------

namespace {

std::vector<Field<FileParam>> FileFields() {
    using R = FileParam;
    return {
        PathValue("DownloadPath", &R::strDownloadFilePath),
        // Read only while the field is empty, never written.
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                std::string v;
                if (r.strFileFixedFolder.empty() && x.ReadStringValueA("FileFixedFolder", v))
                    r.strFileFixedFolder = confcfg::SlashPath(v);
            },
            [](CXmlPersist&, const R&) { return true; }),
    };
}

}  // namespace

void CConfConfig::LoadFileParam() {
    LoadSection(m_XmlPersist, "File", m_FileParam, FileFields());
    // A drive letter names nothing here; the data folder stands in for it.
    if (m_FileParam.strFileFixedFolder.empty() || IsDrivePath(m_FileParam.strFileFixedFolder))
        m_FileParam.strFileFixedFolder = std::string(ZARIVUVE::GetModulePath());
}

bool CConfConfig::SaveFileParam() {
    return SaveSection(m_XmlPersist, "File", m_FileParam, FileFields());
}

bool CConfConfig::ReadFileParam(FileParam& param) {
    param = m_FileParam;
    return true;
}

bool CConfConfig::WriteFileParam(FileParam const& param) {
    m_FileParam = param;
    return SaveFileParam();
}

// --- Record ------------------------------------------------------------------------

namespace {

std::vector<Field<RecordParam>> RecordFields() {
    using R = RecordParam;
    return {
        V("RecordType", &R::nRecordType),
        V("RecordQuality", &R::nRecordQuality),
        V("RecordProfile", &R::nRecordProfile),
        V("RecordRect", &R::nRecordRect),
        V("RecordLeft", &R::nRecordLeft),
        V("RecordTop", &R::nRecordTop),
        V("RecordWidth", &R::nRecordWidth),
        V("RecordHeight", &R::nRecordHeight),
        V("ClipUponWnd", &R::bClipUponWnd),
        V("RecordAudio", &R::bRecordAudio),
        V("RecordVideo", &R::bRecordVideo),
        V("RecordChat", &R::bRecordChat),
        V("RecordWB", &R::bRecordWB),
        V("RecordWE", &R::bRecordWE),
        V("RecordVNC", &R::bRecordVNC),
        V("MaxFileSize", &R::dwMaxFileSize),
        PathValue("RecordPath", &R::strRecordPath),
    };
}

}  // namespace

void CConfConfig::LoadRecordParam() {
    LoadSection(m_XmlPersist, "Record", m_RecordParam, RecordFields());
}
bool CConfConfig::SaveRecordParam() {
    return SaveSection(m_XmlPersist, "Record", m_RecordParam, RecordFields());
}

bool CConfConfig::ReadRecordParam(RecordParam& param) {
    param = m_RecordParam;
    return true;
}

bool CConfConfig::WriteRecordParam(RecordParam const& param) {
    m_RecordParam = param;
    return SaveRecordParam();
}

// --- SubTitles ---------------------------------------------------------------------

namespace {

std::vector<Field<CaptionParam>> CaptionFields() {
    using R = CaptionParam;
    return {
        V("ScrollSpeed", &R::nScrollStep),
        V("Color", &R::dwColor),
        V("RollCount", &R::dwRollTime),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                r.lsTitles.clear();
                uint32_t n = 0;
                x.ReadValue("SubTitleCount", n);
                n = std::min(n, kMaxSubTitles);
                for (uint32_t i = 0; i < n; ++i) {
                    std::string v;
                    if (x.ReadStringValueA(Indexed("SubTitle", static_cast<int>(i)).c_str(), v))
                        r.lsTitles.push_back(v);
                }
            },
            [](CXmlPersist& x, const R& r) {
                x.WriteValue("SubTitleCount", static_cast<uint32_t>(r.lsTitles.size()));
                for (size_t i = 0; i < r.lsTitles.size(); ++i)
                    x.WriteStringValueA(Indexed("SubTitle", static_cast<int>(i)).c_str(),
                                        r.lsTitles[i].c_str());
                return true;
            }),
    };
}

}  // namespace

void CConfConfig::LoadCaptionParam() {
    LoadSection(m_XmlPersist, "SubTitles", m_CaptionParam, CaptionFields());
}
bool CConfConfig::SaveCaptionParam() {
    return SaveSection(m_XmlPersist, "SubTitles", m_CaptionParam, CaptionFields());
}

bool CConfConfig::WriteCaptionParam(CaptionParam const& param) {
    m_CaptionParam = param;
    return SaveCaptionParam();
}

bool CConfConfig::ReadCaptionParam(CaptionParam& param) {
    param = m_CaptionParam;
    return true;
}

// --- Network -----------------------------------------------------------------------

namespace {

std::vector<Field<NetworkParam>> NetFields() {
    using R = NetworkParam;
    return {
        V("SetServerPort", &R::bSetServerPort),
        V("ServerPort", &R::dwServerPort),
        V("UseProxy", &R::bUserProxy),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                int32_t type;
                if (x.ReadValue("ProxyType", type)) r.Proxy.dwType = static_cast<uint32_t>(type);
                x.ReadValue("ProxyPort", r.Proxy.wProxyPort);
            },
            [](CXmlPersist& x, const R& r) {
                x.WriteValue("ProxyType", static_cast<int32_t>(r.Proxy.dwType));
                x.WriteValue("ProxyPort", r.Proxy.wProxyPort);
                return true;
            }),
        V("ProxyAddr", &R::strProxyAddr),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                char buf[sizeof(r.Proxy.szUserName)];
                uint32_t size = sizeof(buf);
                if (x.ReadStringValueA("ProxyUserName", buf, size))
                    ZARIVUVE::CopyToField(r.Proxy.szUserName, sizeof(r.Proxy.szUserName),
                                          std::string(buf, size));
                std::string pwd;
                if (x.ReadPassword("ProxyUserPassword", pwd))
                    ZARIVUVE::CopyToField(r.Proxy.szPassword, sizeof(r.Proxy.szPassword), pwd);
            },
            [](CXmlPersist& x, const R& r) {
                x.WriteStringValueA(
                    "ProxyUserName",
                    ZARIVUVE::FieldText(r.Proxy.szUserName, sizeof(r.Proxy.szUserName)).c_str());
                return x.WritePassword(
                    "ProxyUserPassword",
                    ZARIVUVE::FieldText(r.Proxy.szPassword, sizeof(r.Proxy.szPassword)).c_str());
            }),
        V("QOS", &R::bEnableQos),
        V("PreferLoginIP", &R::bPreferLoginIP),
        V("ReusePort", &R::bReuseUdpPort),
        V("MTU", &R::dwMTU),
    };
}

}  // namespace

void CConfConfig::LoadNetParam() {
    LoadSection(m_XmlPersist, "Network", m_NetworkParam, NetFields());
}
bool CConfConfig::SaveNetParam() {
    return SaveSection(m_XmlPersist, "Network", m_NetworkParam, NetFields());
}

bool CConfConfig::ReadNetParam(NetworkParam& param) {
    param = m_NetworkParam;
    return true;
}

bool CConfConfig::WriteNetParam(NetworkParam const& param) {
    m_NetworkParam = param;
    return SaveNetParam();
}

// --- AVSetting ---------------------------------------------------------------------

namespace {

std::vector<Field<AVParam>> AVFields() {
    using R = AVParam;
    return {
        PathValue("PhotoSavePath", &R::strPhotoPath),
        PathValue("TestSoundAudioPath", &R::strTestSoundAudioPath, Dir::R),
        V("VideoPollTime", &R::wVideoPollTime),
        V("VideoDispMode", &R::nVideoDispMode),
        V("OpenScreenDevice", &R::bOpenScreenDevice),
        V("VNCShareStopVideoBrd", &R::bVNCShareStopVideoBrd),
        V("MediaShareStopVideoBrd", &R::bMediaShareStopVideoBrd),
        V("LastAudioCapDevCount", &R::nLastAudioCapDevCount),
        V("LastAudioPlayDevCount", &R::nLastAudioPlayDevCount),
    };
}

}  // namespace

void CConfConfig::LoadAVParam() {
    LoadSection(m_XmlPersist, "AVSetting", m_AVParam, AVFields());
}
bool CConfConfig::SaveAVParam() {
    return SaveSection(m_XmlPersist, "AVSetting", m_AVParam, AVFields());
}

bool CConfConfig::ReadAVParam(AVParam& param) {
    param = m_AVParam;
    return true;
}

bool CConfConfig::WriteAVParam(AVParam const& param) {
    m_AVParam = param;
    return SaveAVParam();
}

// --- LocalRecord -------------------------------------------------------------------

namespace {

std::vector<Field<LocalRecordParam>> LocalRecordFields() {
    using R = LocalRecordParam;
    return {
        V("Enable", &R::bEnableLocalRecord), V("RecordAudio", &R::bRecordAudio),
        V("RecordVideo", &R::bRecordVideo),  PathValue("RecordPath", &R::strRecordPath),
        V("SaveDays", &R::dwSaveDays),       V("MaxFileSize", &R::dwMaxFileSize),
    };
}

}  // namespace

void CConfConfig::LoadLocalRecordParam() {
    LoadSection(m_XmlPersist, "LocalRecord", m_LocalRecordParam, LocalRecordFields());
}
bool CConfConfig::SaveLocalRecordParam() {
    return SaveSection(m_XmlPersist, "LocalRecord", m_LocalRecordParam, LocalRecordFields());
}

bool CConfConfig::WriteLocalRecordParam(LocalRecordParam const& param) {
    m_LocalRecordParam = param;
    return SaveLocalRecordParam();
}

bool CConfConfig::ReadLocalRecordParam(LocalRecordParam& param) {
    param = m_LocalRecordParam;
    return true;
}

// --- MediaShare --------------------------------------------------------------------

namespace {

std::vector<Field<MediaShareParam>> MediaShareFields() {
    using R = MediaShareParam;
    return {
        V("AudioCodec", &R::nAudioEncoderID),
        V("AudioFEC", &R::nAudioFEC),
        V("VideoCodec", &R::nVideoEncoderID),
        V("VideoFrameRate", &R::nVideoFrameRate),
        V("VideoBitrate", &R::nVideoBitrate),
        V("ShareAudio", &R::bShareAudio),
        V("ShareVideo", &R::bShareVideo),
        V("UseRawVideoSize", &R::bUserRawVideSize),
        V("AutoAdjust", &R::bAutoAdjust),
        V("ShowPlayList", &R::bShowPlayList),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                r.lsPlayList.clear();
                uint32_t n = 0;
                if (!x.ReadValue("PlayListCount", n)) return;
                n = std::min(n, kMaxPlayItems);
                for (uint32_t i = 0; i < n; ++i) {
                    std::string v;
                    if (!x.ReadStringValueA(Indexed("PlayItem", static_cast<int>(i)).c_str(), v)) break;
                    r.lsPlayList.push_back(v);
                }
            },
            [](CXmlPersist& x, const R& r) {
                uint32_t n = std::min(static_cast<uint32_t>(r.lsPlayList.size()), kMaxPlayItems);
                x.WriteValue("PlayListCount", n);
                for (uint32_t i = 0; i < n; ++i)
                    x.WriteStringValueA(Indexed("PlayItem", static_cast<int>(i)).c_str(),
                                        r.lsPlayList[i].c_str());
                return true;
            }),
    };
}

}  // namespace

void CConfConfig::LoadMediaShareParam() {
    LoadSection(m_XmlPersist, "MediaShare", m_MediaShareParam, MediaShareFields());
}
bool CConfConfig::SaveMediaShareParam() {
    return SaveSection(m_XmlPersist, "MediaShare", m_MediaShareParam, MediaShareFields());
}

bool CConfConfig::WriteMediaShareParam(MediaShareParam const& param) {
    m_MediaShareParam = param;
    return SaveMediaShareParam();
}

bool CConfConfig::ReadMediaShareParam(MediaShareParam& param) {
    param = m_MediaShareParam;
    return true;
}

// --- MsgNotify ---------------------------------------------------------------------

namespace {

// A notification sound is kept by file name; it lives in the data folder's
// "Sound" folder. Older files may hold a "\" path or a full path.
Field<MsgNotifyParam> SoundFile(const char* name, std::string MsgNotifyParam::*member) {
    return Rule<MsgNotifyParam>(
        [name, member](CXmlPersist& x, MsgNotifyParam& r) {
            std::string v;
            if (!x.ReadStringValueA(name, v)) return;
            std::string file = confcfg::FileNamePart(v);
            if (!file.empty()) r.*member = std::string(ZARIVUVE::GetModulePath()) + "Sound/" + file;
        },
        [name, member](CXmlPersist& x, const MsgNotifyParam& r) {
            x.WriteStringValueA(name, confcfg::FileNamePart(r.*member).c_str());
            return true;
        });
}

std::vector<Field<MsgNotifyParam>> MsgNotifyFields() {
    using R = MsgNotifyParam;
    return {
        V("MsgFlashWnd", &R::bMsgFlashWindow),
        V("MsgPopupWindow", &R::bMsgPopupWindow),
        V("MsgHotShow", &R::bMsgHotShow),
        V("MsgAudioNotify", &R::bMsgAudioNotify),
        SoundFile("MsgAudioPath", &R::strMsgNotifyAudioPath),
        V("KnockWndNotify", &R::bKnockWndNotify),
        V("KnockAudioNotify", &R::bKnockAudioNotify),
        SoundFile("KnockAudioPath", &R::strKnockNotifyAudioPath),
        V("ShowUserTips", &R::bShowUserTips),
        V("SaveChatMsg", &R::bSaveChatMsg),
        PathValue("ChatMsgSavePath", &R::strChatmsgSavePath),
    };
}

}  // namespace

void CConfConfig::LoadMsgNotifyParam() {
    LoadSection(m_XmlPersist, "MsgNotify", m_MsgNotifyParam, MsgNotifyFields());
}
bool CConfConfig::SaveMsgNotifyParam() {
    return SaveSection(m_XmlPersist, "MsgNotify", m_MsgNotifyParam, MsgNotifyFields());
}

bool CConfConfig::WriteMsgNotifyParam(MsgNotifyParam const& param) {
    m_MsgNotifyParam = param;
    return SaveMsgNotifyParam();
}

bool CConfConfig::ReadMsgNotifyParam(MsgNotifyParam& param) {
    param = m_MsgNotifyParam;
    return true;
}

// --- OSD -------------------------------------------------------------------------

namespace {

std::vector<Field<VideoOSDParam>> OSDFields() {
    using R = VideoOSDParam;
    auto setting = [](const char* prefix, OSDSetting R::*member) {
        std::string pos = std::string(prefix) + "Pos", size = std::string(prefix) + "Size",
                    color = std::string(prefix) + "Color";
        return Rule<R>(
            [=](CXmlPersist& x, R& r) {
                x.ReadValue(pos.c_str(), (r.*member).nPos);
                x.ReadValue(size.c_str(), (r.*member).nSize);
                x.ReadValue(color.c_str(), (r.*member).dwColor);
            },
            [=](CXmlPersist& x, const R& r) {
                x.WriteValue(pos.c_str(), (r.*member).nPos);
                x.WriteValue(size.c_str(), (r.*member).nSize);
                x.WriteValue(color.c_str(), (r.*member).dwColor);
                return true;
            });
    };
    return {setting("DateTime", &R::DateTime), setting("UserName", &R::UserName)};
}

}  // namespace

void CConfConfig::LoadOSDParam() {
    LoadSection(m_XmlPersist, "OSD", m_VideoOSDParam, OSDFields());
}
bool CConfConfig::SaveOSDParam() {
    return SaveSection(m_XmlPersist, "OSD", m_VideoOSDParam, OSDFields());
}

bool CConfConfig::WriteOSDParam(VideoOSDParam const& param) {
    m_VideoOSDParam = param;
    return SaveOSDParam();
}

bool CConfConfig::ReadOSDParam(VideoOSDParam& param) {
    param = m_VideoOSDParam;
    return true;
}

// --- DocShare --------------------------------------------------------------------

namespace {

std::vector<Field<DocShareParam>> DocShareFields() {
    using R = DocShareParam;
    return {
        V("OutType", &R::nOutType),
        V("SaveInServer", &R::bSaveInServer),
        V("SaveNotify", &R::bSaveNotify),
    };
}

}  // namespace

void CConfConfig::LoadDocShareParam() {
    LoadSection(m_XmlPersist, "DocShare", m_DocShareParam, DocShareFields());
}
bool CConfConfig::SaveDocShareParam() {
    return SaveSection(m_XmlPersist, "DocShare", m_DocShareParam, DocShareFields());
}

bool CConfConfig::WriteDocShareParam(DocShareParam const& param) {
    m_DocShareParam = param;
    return SaveDocShareParam();
}

bool CConfConfig::ReadDocShareParam(DocShareParam& param) {
    param = m_DocShareParam;
    return true;
}

// --- HotKey ------------------------------------------------------------------------

namespace {

std::vector<Field<HotKeyDef>> HotKeyFields() {
    using R = HotKeyDef;
    return {
        V("Enable", &R::bEnableHotKey),
        V("Quit", &R::dwKeyQuit),
        V("Speak", &R::dwKeySpeak),
        V("DataControl", &R::dwKeyDataControl),
        V("Record", &R::dwKeyRecord),
        V("FullScreen", &R::dwKeyFullWnd),
        V("CycleVideoLayout", &R::dwKeyCycleVideoLayout),
        V("MicMute", &R::dwKeyMicMute),
        V("SoundMute", &R::dwKeySoundMute),
        V("DecVolume", &R::dwKeyDecVolume),
        V("IncVolume", &R::dwKeyIncVolume),
    };
}

}  // namespace

void CConfConfig::LoadHotKeyParam() {
    LoadSection(m_XmlPersist, "HotKey", m_HotKeyDef, HotKeyFields());
}
bool CConfConfig::SaveHotKeyParam() {
    return SaveSection(m_XmlPersist, "HotKey", m_HotKeyDef, HotKeyFields());
}

bool CConfConfig::WriteHotKeyDefParam(HotKeyDef const& param) {
    m_HotKeyDef = param;
    return SaveHotKeyParam();
}

bool CConfConfig::ReadHotKeyDefParam(HotKeyDef& param) {
    param = m_HotKeyDef;
    return true;
}

// --- WaterMark ---------------------------------------------------------------------

void CConfConfig::LoadWaterMarkParam() {
    if (!m_XmlPersist.OpenKey("WaterMark")) return;
    m_XmlPersist.ReadValue("Timer", m_nWaterMarkTimer);
    m_XmlPersist.CloseKey();
}

bool CConfConfig::SaveWaterMarkParam() {
    if (!m_XmlPersist.CreateKey("WaterMark")) {
        DesktopLog("CConfConfig: section WaterMark cannot be saved: the settings store is not open.\n");
        return false;
    }
    m_XmlPersist.WriteValue("Timer", m_nWaterMarkTimer);
    return m_XmlPersist.CloseKey();
}

bool CConfConfig::WriteWaterMarkParam(int timer) {
    m_nWaterMarkTimer = timer;
    return SaveWaterMarkParam();
}

bool CConfConfig::ReadWaterMarkParam(int& timer) {
    timer = m_nWaterMarkTimer;
    return true;
}

// --- OEM -------------------------------------------------------------------------

namespace {

std::vector<Field<tagOEMInfo>> OEMFields() {
    using R = tagOEMInfo;
    return {
        V("ProductName", &R::sProductName),
        V("CopyRight", &R::sCopyRight),
        V("CopyRightURL", &R::sCopyRightURL),
        V("MsgBoxTitle", &R::sMsgBoxTitle),
        V("MainTitle", &R::sMainTitle),
        V("HotLine", &R::sHotLine),
        V("ServiceLink", &R::sServiceLink),
        V("ManualFile", &R::sManualFile),
        V("TutorialLink", &R::sTutorialLink),
        V("FAQLink", &R::sFAQLink),
        V("ErrSrvAddr", &R::sErrSrvAddr),
        V("ErrUserName", &R::sErrUserName),
        Rule<R>(
            [](CXmlPersist& x, R& r) { x.ReadPassword("ErrUserPwd", r.sErrUserPwd); },
            [](CXmlPersist& x, const R& r) { return x.WritePassword("ErrUserPwd", r.sErrUserPwd.c_str()); }),
        V("ErrSrvPath", &R::sErrSrvPath),
        V("ErrReportExe", &R::sErrReportExe),
        V("Version", &R::sVersion),
        V("AboutInfo", &R::sAboutInfo),
    };
}

}  // namespace

void CConfConfig::LoadOEMParam() {
    LoadSection(m_XmlPersist, "OEM", m_OEMInfo, OEMFields());
}
bool CConfConfig::SaveOEMParam() {
    return SaveSection(m_XmlPersist, "OEM", m_OEMInfo, OEMFields());
}

bool CConfConfig::ReadOEMInfoParam(tagOEMInfo& info) {
    info = m_OEMInfo;
    return true;
}

bool CConfConfig::WriteOEMInfoParam(tagOEMInfo const& info) {
    m_OEMInfo = info;
    return SaveOEMParam();
}

bool CConfConfig::IsEqualOEMInfo(tagOEMInfo info) {
    const tagOEMInfo& s = m_OEMInfo;
    return info.sProductName == s.sProductName && info.sCopyRight == s.sCopyRight &&
           info.sCopyRightURL == s.sCopyRightURL && info.sMsgBoxTitle == s.sMsgBoxTitle &&
           info.sMainTitle == s.sMainTitle && info.sHotLine == s.sHotLine &&
           info.sServiceLink == s.sServiceLink && info.sManualFile == s.sManualFile &&
           info.sTutorialLink == s.sTutorialLink && info.sFAQLink == s.sFAQLink &&
           info.sErrSrvAddr == s.sErrSrvAddr && info.sErrUserName == s.sErrUserName &&
           info.sErrUserPwd == s.sErrUserPwd && info.sErrSrvPath == s.sErrSrvPath &&
           info.sErrReportExe == s.sErrReportExe && info.sVersion == s.sVersion &&
           info.sAboutInfo == s.sAboutInfo;
}
