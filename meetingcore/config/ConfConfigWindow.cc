// The message-notification, hot-key, watermark and OEM sections of the configuration: their defaults, field
// tables and rules.
#include "meetingcore/config/ConfConfig.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSection.h"
#include "meetingcore/config/ConfigSupport.h"

using confcfg::DesktopLog;
using namespace confcfg::section;

// --- MsgNotify ---------------------------------------------------------------------

namespace {

// What GetDefaultMsgNotifyParam sets (every field).
void SetDefaults(MsgNotifyParam& p) {
    // File names are appended to this path with no separator between, so GetModulePath must
    // already end in one. With "/data/" the notification sound becomes "/data/Sound/notify.wav".
    const std::string data = std::string(ZARIVUVE::GetModulePath());
    p.bMsgFlashWindow = 1;
    p.bMsgAudioNotify = 0;
    p.bMsgPopupWindow = 0;
    p.bMsgHotShow = 1;
    // A full path is kept in memory; SoundFile cuts it to "notify.wav" on saving and rebuilds it
    // on loading.
    p.strMsgNotifyAudioPath = data + "Sound/notify.wav";
    p.bKnockWndNotify = 1;
    p.bKnockAudioNotify = 1;
    p.strKnockNotifyAudioPath = data + "Sound/knocking.wav";
    p.bShowUserTips = 0;
    p.bSaveChatMsg = 0;
    p.strChatmsgSavePath = data + "Chat";
}

// A notification sound is kept by file name; it lives in the data folder's
// "Sound" folder. Older files may hold a "\" path or a full path.
Field<MsgNotifyParam> SoundFile(const char* name, std::string MsgNotifyParam::*member) {
    // Both directions need a rule, because the file holds a bare name and the record a full path.
    // A stored "C:\App\Sound\ding.wav" loads as the module path plus "Sound/ding.wav" and is next
    // saved as "ding.wav".
    return Rule<MsgNotifyParam>(
        [name, member](CXmlPersist& x, MsgNotifyParam& r) {
            std::string v;
            // A value that cannot be read leaves the field as it was, which is how the default
            // path survives.
            if (!x.ReadStringValueA(name, v)) return;
            std::string file = confcfg::FileNamePart(v);
            // An empty text, or one ending in a separator such as "Sound/", yields no file name.
            // The field then keeps its earlier path instead of pointing at the folder itself.
            if (!file.empty()) r.*member = std::string(ZARIVUVE::GetModulePath()) + "Sound/" + file;
        },
        [name, member](CXmlPersist& x, const MsgNotifyParam& r) {
            // The folder part is dropped here: "/tmp/a.wav" is stored as "a.wav" and comes back
            // under the "Sound" folder.
            x.WriteStringValueA(name, confcfg::FileNamePart(r.*member).c_str());
            return true;
        });
}

// Load and save share this table, so each key is spelled once for both directions. The keys are
// the names in users' files; after a rename the old value is no longer found and the field keeps
// its default.
std::vector<Field<MsgNotifyParam>> MsgNotifyFields() {
    using R = MsgNotifyParam;
    // The sounds go through SoundFile, but the chat folder uses PathValue, which keeps the whole
    // path and only turns "\" into "/" on loading.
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

// Fills the caller's record only; the kept m_MsgNotifyParam and the file stay as they are.
bool CConfConfig::GetDefaultMsgNotifyParam(MsgNotifyParam& p) {
    SetDefaults(p);
    return true;
}

// Values are read over the kept record, so InitWindowDefaults has to run first. Afterwards it
// would wipe what was loaded.
void CConfConfig::LoadMsgNotifyParam() {
    LoadSection(m_XmlPersist, "MsgNotify", m_MsgNotifyParam, MsgNotifyFields());
}
bool CConfConfig::SaveMsgNotifyParam() {
    return SaveSection(m_XmlPersist, "MsgNotify", m_MsgNotifyParam, MsgNotifyFields());
}

// The kept record is replaced before the save, so on a false result later reads still return the
// new values although the file may lack them.
bool CConfConfig::WriteMsgNotifyParam(MsgNotifyParam const& param) {
    m_MsgNotifyParam = param;
    return SaveMsgNotifyParam();
}

bool CConfConfig::ReadMsgNotifyParam(MsgNotifyParam& param) {
    param = m_MsgNotifyParam;
    return true;
}

// --- HotKey ------------------------------------------------------------------------

namespace {

// What GetDefaultHotKeyDefParam sets.
void SetDefaults(HotKeyDef& p) {
    // Only the switch is set. Key codes already in the record stay, so a caller who wants a blank
    // record must pass a fresh HotKeyDef.
    p.bEnableHotKey = 0;
}

// Entries pair by member pointer, not by position, so the order here may differ from that in
// HotKeyDef. "FullScreen", for instance, is stored from dwKeyFullWnd.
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

bool CConfConfig::GetDefaultHotKeyDefParam(HotKeyDef& p) {
    SetDefaults(p);
    return true;
}

// A missing section or key leaves the kept codes alone, which are zero after InitWindowDefaults.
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

namespace {

constexpr int32_t kDefaultWaterMarkTimer = 1;

}  // namespace

void CConfConfig::LoadWaterMarkParam() {
    // A single number needs no field table. Returning here keeps the current timer, and CloseKey
    // is reached only after a successful OpenKey.
    if (!m_XmlPersist.OpenKey("WaterMark")) return;
    m_XmlPersist.ReadValue("Timer", m_nWaterMarkTimer);
    m_XmlPersist.CloseKey();
}

bool CConfConfig::SaveWaterMarkParam() {
    // Follows SaveSection by hand: if the section cannot be created, log it and report failure
    // before anything is written.
    if (!m_XmlPersist.CreateKey("WaterMark")) {
        DesktopLog("CConfConfig: section WaterMark cannot be saved: the settings store is not open.\n");
        return false;
    }
    m_XmlPersist.WriteValue("Timer", m_nWaterMarkTimer);
    // The result of the save is that of CloseKey; the write above does not contribute to it.
    return m_XmlPersist.CloseKey();
}

bool CConfConfig::WriteWaterMarkParam(int timer) {
    // Taken as given, zero and negative numbers included; a caller with a valid range has to apply
    // it first.
    m_nWaterMarkTimer = timer;
    return SaveWaterMarkParam();
}

bool CConfConfig::ReadWaterMarkParam(int& timer) {
    timer = m_nWaterMarkTimer;
    return true;
}

// --- OEM -------------------------------------------------------------------------

namespace {

// The password entry has its own rule so that it passes through ReadPassword and WritePassword
// instead of the plain text calls that V leads to. Keep it that way when editing the table.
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

// InitWindowDefaults does not touch m_OEMInfo, so texts missing from the file keep whatever the
// record already held.
void CConfConfig::LoadOEMParam() {
    LoadSection(m_XmlPersist, "OEM", m_OEMInfo, OEMFields());
}
// If WritePassword reports failure the result is false, yet SaveSection still goes on to write the
// entries after it.
bool CConfConfig::SaveOEMParam() {
    return SaveSection(m_XmlPersist, "OEM", m_OEMInfo, OEMFields());
}

bool CConfConfig::ReadOEMInfoParam(tagOEMInfo& info) {
    // The copy includes sErrUserPwd, so it must not be logged as a whole.
    info = m_OEMInfo;
    return true;
}

bool CConfConfig::WriteOEMInfoParam(tagOEMInfo const& info) {
    m_OEMInfo = info;
    return SaveOEMParam();
}

// Compares all 17 texts exactly, case included. The list is written out by hand: a text added to
// tagOEMInfo must be added here too, or a difference in it goes unnoticed.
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

// --- The group's defaults ----------------------------------------------------------

void CConfConfig::InitWindowDefaults() {
    // Must come before the Load methods, which overwrite only what the file provides.
    SetDefaults(m_MsgNotifyParam);
    // A fresh record also clears the key codes, which SetDefaults for HotKeyDef would leave
    // standing; the switch ends up 0 either way.
    m_HotKeyDef = HotKeyDef();
    m_nWaterMarkTimer = kDefaultWaterMarkTimer;
}
