/*
 * Holds the product configuration in memory and drives the loading and saving of the other
 * settings sections. The constructor fills in defaults, so the object can be read before any file
 * is. After SetConfigPath, LoadConfig lays config.xml over the defaults and then loads the stored
 * sections from the data folder, while SaveConfig runs the section saves. On entering a room,
 * AdjustByRoomConfig narrows the product configuration to what both sides permit.
 */
#include "meetingcore/config/ConfConfig.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WTiXmlParse.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSection.h"
#include "meetingcore/config/ConfigSupport.h"

using confcfg::DesktopLog;
using namespace confcfg::section;

namespace {

// --- config.xml ----------------------------------------------------------------

const char* ElementText(TiXmlElement* root, const char* key) {
    // A missing element and one without text both give null, so the readers below treat them
    // alike.
    TiXmlElement* el = root->FirstChildElement(key);
    return el ? el->GetText() : nullptr;
}

// Leaves the present value alone when there is no text, so an empty element cannot clear a
// default. Longer text is cut to the kMaxText limit.
void ReadText(TiXmlElement* root, const char* key, std::string& out) {
    if (const char* t = ElementText(root, key)) out = ZARIVUVE::CutUtf8(t, kMaxText);
}

// An absent or empty element keeps the default, but text without digits gives 0 and "12abc" gives
// 12. Going through 32 bits makes 4294967295 come out as -1 where long has 64 bits. The last cast
// narrows to the field, so 300 read into an 8-bit unsigned one becomes 44.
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

// Stores the paths without touching the disk, so it has to run before LoadConfig. Null counts as
// empty. An empty folder gets no slash, because "/" would name the file system root.
bool CConfConfig::SetConfigPath(char const* configFile, char const* dataFolder) {
    m_strConfigFile = configFile ? configFile : "";
    m_strDataFolder = dataFolder ? dataFolder : "";
    if (!m_strDataFolder.empty() && m_strDataFolder.back() != '/') m_strDataFolder += '/';
    return true;
}

// The answer follows TerminalType, so it can change once config.xml has been read.
bool CConfConfig::IsHardwareClient() {
    return m_ClientConfig.TerminalType == Terminal::kHardware;
}

bool CConfConfig::InitConfig() {
    // The media and recording defaults are built on the module path, not on the folder from
    // SetConfigPath, which is still empty when the constructor calls this.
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
    c.TerminalType = Terminal::kComputer;
    c.ClientCapa.nDownloadBitrate = 1000;
    c.ClientCapa.nClientMode = 1;
    c.bUseVirtualChannel = 0;
    c.bSupportScreenDevice = 0;
    c.bShowUserListTree = 0;
    c.bOverlayNameOnLocal = 1;
    c.bOverlayNameOnRemote = 0;
    c.nInitWndMode = LayoutMode::kStandard;
    c.nInitWndVideoRelayID = VideoSplit::kColumn;
    c.nInitWndDataActive = 1;
    c.nMaxVideoSplitCount = 16;
    c.bDataFullMode = 1;
    // Cleared explicitly because InitConfig can also be called on a loaded object, where entries
    // from config.xml would otherwise survive.
    c.strAdConfigLink.clear();
    c.lsDefServer.clear();
    c.mapAppCustomParam.clear();
    RoomConfig& rc = c.config;
    rc.bEnableWB = rc.bEnableWEB = rc.bEnableApp = rc.bEnableMedia = rc.bEnableChat = 1;
    rc.bEnableFile = rc.bEnableVote = 1;
    rc.bEnablePhoneInvite = 0;
    rc.bEnableAudio = rc.bEnableVideo = rc.bEnableMultiVideo = rc.bEnableDualDisp = rc.bEnableAVMix = 1;
    rc.bWndMode = 0;
    // LoadClientConfig reads no key for these four counts. They stand until a room lowers them:
    // 300 against a room's 16 becomes 16.
    rc.dwAudioBrdCount = rc.dwVideoBrdCount = rc.dwVideoRcvCountChair = rc.dwVideoRcvCountAttender = 300;
    rc.dwVideoWidth = 720;
    rc.dwVideoHeight = 576;
    rc.dwVideoBitrate = 512;
    rc.dwVideoFrameRate = 30;
    rc.dwMediaBitrate = 256;

    InitLoginDefaults();
    InitMediaDefaults(data);
    InitRecordDefaults(data);
    InitWindowDefaults();
    // The branding texts are left as they are.
    return true;
}

bool CConfConfig::LoadClientConfig() {
    if (m_strConfigFile.empty()) return false;
    printf("config.xml:%s\n", m_strConfigFile.c_str());
    TiXmlDocument doc;
    // Each early return up to the root check comes before the first field is written, so a broken
    // file leaves the configuration as it was.
    if (!ZARIVUVE::TiXmlLoadFile(doc, m_strConfigFile, TIXML_ENCODING_UTF8)) {
        // TinyXML's row and column already count from 1.
        printf("config.xml ErrorId:%d ErrorCol:%d ErrorRow:%d.\nErrorDesc:%s\n", doc.ErrorId(),
               doc.ErrorCol(), doc.ErrorRow(), doc.ErrorDesc());
        return false;
    }
    TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) return false;

    ClientConfig& c = m_ClientConfig;
    RoomConfig& rc = c.config;
    // Each call overlays one field and keeps its old value when the key is absent, so config.xml
    // may list just the settings that differ.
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
    // The keys do not all match their fields: EnableVNC sets bEnableApp, and further down
    // SupportDualMode sets bEnableDualDisp. A renamed field must keep its key, or existing files
    // lose the setting.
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

    // The file's list replaces the earlier one and is not added to it. A file without
    // DefaultServerList therefore ends with no servers, which the check below acts on.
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
            // Both elements must be present and the name must have text. An empty Value is kept as
            // "", so ReadAppCustomParam still reports the name as found.
            if (!name || !value || !name->GetText()) continue;
            // The first entry of a repeated name stays.
            c.mapAppCustomParam.emplace(name->GetText(), value->GetText() ? value->GetText() : "");
        }
    }
    return true;
}

// The product configuration is read first, then the store is opened, and the sections come last
// because they are read from it. Neither a bad config.xml nor a store that fails to open stops the
// sequence, and the result is true in both cases.
bool CConfConfig::LoadConfig(void* module) {
    m_hModule = module;
    LoadClientConfig();  // a missing or broken file keeps the product defaults
    if (!m_XmlPersist.Init(m_strDataFolder.c_str()))
        DesktopLog("CConfConfig::LoadConfig: no settings store in \"%s\"; defaults stay.\n",
                   m_strDataFolder.c_str());
    LoadSysParam();
    LoadLoginParam();
    LoadAudioParam();
    // Video and camera settings are kept per channel, so each index below MAX_VIDEOCHANNEL_COUNT
    // is loaded by itself.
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

// The save stands left of && so that it runs even after an earlier one failed; with ok first, one
// failure would skip all later sections. The result is true when every save succeeded.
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

// --- Product configuration ---------------------------------------------------

bool CConfConfig::ReadClientConfig(ClientConfig& config) {
    // Hands out a copy, so the caller's changes take effect when passed back through
    // WriteClientConfig.
    config = m_ClientConfig;
    return true;
}

// Replaces the configuration in memory and writes no file itself.
bool CConfConfig::WriteClientConfig(ClientConfig const& config) {
    m_ClientConfig = config;
    return true;
}

// Narrows the client's own settings and leaves the room's unchanged. The result is stored in
// place, so a later room with higher limits does not raise them again.
uint8_t CConfConfig::AdjustByRoomConfig(RoomConfig& room) {
    RoomConfig& c = m_ClientConfig.config;
    // On when both sides are nonzero, and stored as exactly 0 or 1: 1 with 0 gives 0, 2 with 3
    // gives 1.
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
    // The smaller limit wins: a client width of 720 stays 720 in a room that allows 1280. Zero has
    // no special meaning here, so a room value of 0 brings an unsigned limit down to 0.
    c.dwAudioBrdCount = std::min(c.dwAudioBrdCount, room.dwAudioBrdCount);
    c.dwVideoBrdCount = std::min(c.dwVideoBrdCount, room.dwVideoBrdCount);
    c.dwVideoRcvCountChair = std::min(c.dwVideoRcvCountChair, room.dwVideoRcvCountChair);
    c.dwVideoRcvCountAttender = std::min(c.dwVideoRcvCountAttender, room.dwVideoRcvCountAttender);
    c.dwVideoWidth = std::min(c.dwVideoWidth, room.dwVideoWidth);
    c.dwVideoHeight = std::min(c.dwVideoHeight, room.dwVideoHeight);
    c.dwVideoBitrate = std::min(c.dwVideoBitrate, room.dwVideoBitrate);
    c.dwVideoFrameRate = std::min(c.dwVideoFrameRate, room.dwVideoFrameRate);
    c.dwMediaBitrate = std::min(c.dwMediaBitrate, room.dwMediaBitrate);
    // Mode 0 from the room means no preference here, so the client keeps its own initial layout.
    // The caller gets the room's value back, not the layout in force.
    if (room.bWndMode != 0) m_ClientConfig.nInitWndMode = room.bWndMode;
    return room.bWndMode;
}

// On false the caller's value is left untouched, so it can hold a fallback. The null test comes
// first because the lookup builds a std::string from the name.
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
