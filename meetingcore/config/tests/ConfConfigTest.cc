/*
 * Checks the configuration object end to end against real files in a temporary home: the product's
 * config.xml and the user's settings file. The tests write these files as text, load a fresh
 * object, read its records, save, and then look at the settings file through XPath, so that a
 * mistake shared by reader and writer still shows. One table with a row per stored value drives
 * the broad load-save-load test. The other tests cover what a table cannot express: lists and
 * their limits, passwords, video channels, login links, room limits and failing saves.
 */
#include "meetingcore/config/ConfConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "framecore/zarivuve/WUtf8Field.h"
#include "framecore/zarivuve/tests/TiXmlParseWatch.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/config/PasswordCipher.h"
#include "meetingcore/config/tests/ConfigTestSupport.h"

using namespace conftest;

namespace {

// These overloads bring every field type to one text form, so that one table can hold them all. An
// int8_t prints as a number, not as a character.
std::string Text(int8_t v) {
    return std::to_string(v);
}
std::string Text(uint16_t v) {
    return std::to_string(v);
}
std::string Text(int32_t v) {
    return std::to_string(v);
}
// The cast mirrors the stored form, where integers are signed 32-bit text: 4294967295 is shown as
// "-1".
std::string Text(uint32_t v) {
    return std::to_string(static_cast<int32_t>(v));
}  // as the file holds it
std::string Text(const std::string& v) {
    return v;
}

// Enough for the table's inputs, such as "Speakers & co". A raw ">" is legal in element text, so
// it needs no case of its own.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// Adds the product file and short access to the settings file to the temporary home; the paths
// dir_, data_, file_ and keyFile_ come from the base class.
class ConfConfigTest : public TempHome {
protected:
    // The base has to run first, because dir_ is used right after it. One default server is
    // configured because an empty server list changes the login defaults: SetServerAddr would then
    // start as 1 and not as the 0 the table expects.
    void SetUp() override {
        TempHome::SetUp();
        configXml_ = dir_ + "/config.xml";
        WriteConfigXml("<DefaultServerList><Server>127.0.0.1</Server></DefaultServerList>");
    }
    // The body goes in as raw XML. This file's root element is "root" in lower case, while the
    // settings file uses "Root".
    void WriteConfigXml(const std::string& body) {
        WriteFile(configXml_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>" + body + "</root>\n");
    }
    // A configuration loaded the way the data container loads it.
    std::unique_ptr<CConfConfig> Load() {
        // Each call builds a new object, so whatever a test sees afterwards came from the files
        // and not from memory.
        auto c = std::make_unique<CConfConfig>();
        c->SetConfigPath(configXml_.c_str(), data_.c_str());
        // Hides what loading prints. GoogleTest allows one stdout capture at a time, so this
        // helper must not be called while a test is capturing stdout itself.
        testing::internal::CaptureStdout();
        c->LoadConfig(nullptr);
        testing::internal::GetCapturedStdout();
        return c;
    }
    // Replaces the whole settings file. Call it before Load, as a loaded object does not see later
    // changes to the file.
    void WriteSettings(const std::string& sections) {
        WriteFile(file_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>" + sections + "</Root>\n");
    }
    // An absent element and an empty one both give an empty string here; use Count to tell them
    // apart.
    std::string Value(const std::string& section, const std::string& name) {
        return XPathString(file_, "/Root/" + section + "/" + name);
    }
    int Count(const std::string& section, const std::string& name) {
        return XPathCount(file_, "/Root/" + section + "/" + name);
    }

    std::string configXml_;
};

// --- Every section's values: name, width, default, load-save-load -------------

enum class Kind { RW, R, W, Password };

// One stored value and its life. RW is read and saved. R is read but not added by a save. W is
// saved, yet what the file holds is ignored on load. Password is saved in the sealed form. The get
// function fetches the value from a configuration as text.
struct Row {
    std::string section;
    std::string name;
    std::string dflt;    // "$D" stands for the data folder
    std::string input;   // what an older file holds
    std::string expect;  // what is read, and saved again
    Kind kind;
    std::function<std::string(CConfConfig&)> get;
};

// Builds a getter from two member pointers: the method that reads a section into record R, and the
// field wanted from it. Each call reads into a fresh record, so rows cannot influence each other.
template <class R, class M>
std::function<std::string(CConfConfig&)> Get(bool (CConfConfig::*read)(R&), M R::*member) {
    return [=](CConfConfig& c) {
        R p;
        (c.*read)(p);
        return Text(p.*member);
    };
}

// Like Get, but the channel number is bound into the getter, since the video reader takes it as a
// second argument.
template <class M>
std::function<std::string(CConfConfig&)> VideoGet(uint8_t ch, M VideoParam::*member) {
    return [=](CConfConfig& c) {
        VideoParam p;
        c.ReadVideoParam(p, ch);
        return Text(p.*member);
    };
}

// The same for the camera sections, which are also numbered by channel.
template <class M>
std::function<std::string(CConfConfig&)> CamGet(uint8_t ch, M CameraParam::*member) {
    return [=](CConfConfig& c) {
        CameraParam p;
        c.ReadCameraParam(p, ch);
        return Text(p.*member);
    };
}

// Builds the table in steps, since some rows depend on the channel number or share helper lambdas.
// Inputs differ from the defaults in every row, so a value that is not loaded at all cannot pass
// for one that is.
std::vector<Row> AllRows() {
    using C = CConfConfig;
    // The 255-byte limit falls inside the last character, which occupies bytes 254 to 256. It has
    // to go as a whole, so 253 bytes are expected and not 255.
    const std::string longText =
        std::string(253, 'v') + "\xE4\xB8\xAD";  // 256 bytes, a 3-byte character at the cut
    // 62 + 2 + 4 = 68 bytes. A cut at 63 bytes would split the two-byte character, so the expected
    // text ends after the 62 letters.
    const std::string longName = std::string(62, 'u') + "\xC3\xA9" + "zzzz";
    // Some inputs are too wide on purpose. Language 65537 is 65536 + 1 and narrows to 1 in 16
    // bits; ShowDept 257 is 256 + 1 and narrows to 1 in 8 bits. The two W rows hold 0 in the file
    // but expect 1, both when read and when saved again.
    std::vector<Row> rows = {
        {"System", "Language", "0", "65537", "1", Kind::RW, Get(&C::ReadSysParam, &SysParam::wLanguage)},
        {"System", "NotifyP2PSW", "1", "0", "0", Kind::RW,
         Get(&C::ReadSysParam, &SysParam::bNotifyP2PSoftware)},
        {"System", "UpgradeSilentVersion", "", longText, std::string(253, 'v'), Kind::RW,
         Get(&C::ReadSysParam, &SysParam::strUpgradeSilentVersion)},
        {"System", "AutoRun", "0", "1", "1", Kind::RW, Get(&C::ReadSysParam, &SysParam::bAutoRun)},
        {"System", "ShowDept", "0", "257", "1", Kind::RW, Get(&C::ReadSysParam, &SysParam::bShowDept)},

        {"Login", "LastNickName", "", "Nick 名", "Nick 名", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::strLastNickName)},
        {"Login", "LastServerAddr", "", "10.1.2.3", "10.1.2.3", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::strLastServerAddr)},
        {"Login", "LastUserName", "", "alice", "alice", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::strLastUserName)},
        {"Login", "SavePwd", "0", "1", "1", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::bSaveUserPassword)},
        {"Login", "LoginRoomID", "0", "-1", "-1", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::dwLoginRoomID)},
        {"Login", "UnRegister", "0", "1", "1", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::bLoginWithUnRegister)},
        {"Login", "SetServerAddr", "0", "1", "1", Kind::RW,
         Get(&C::ReadLoginParam, &LoginParam::bSetServerAddr)},
        {"Login", "AutoLogin", "0", "1", "1", Kind::RW, Get(&C::ReadLoginParam, &LoginParam::bAutoLogin)},
        {"Login", "UserPwd", "", "login-secret", "login-secret", Kind::Password,
         Get(&C::ReadLoginParam, &LoginParam::strUserPassword)},

        {"Audio", "AudioCapture", "0", "2", "2", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::nCapDevIndex)},
        {"Audio", "AudioPlayer", "0", "3", "3", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::nPlayDevIndex)},
        {"Audio", "AudioInput", "0", "1", "1", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nCapInput)},
        {"Audio", "CaptureVolume", "100", "55", "55", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::nCapVolume)},
        {"Audio", "PlayerVolume", "100", "66", "66", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::nPlayVolume)},
        {"Audio", "CapVolumeAutoAdjust", "1", "0", "0", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::bCapVolumeAutoAdjust)},
        {"Audio", "AudioEncoder", "6", "8", "8", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nEncoderID)},
        {"Audio", "AEC", "1", "0", "0", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nAEC)},
        {"Audio", "ANS", "1", "0", "0", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nANS)},
        {"Audio", "AGC", "1", "2", "2", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nAGC)},
        {"Audio", "FEC", "1", "0", "0", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nFEC)},
        {"Audio", "VAD", "0", "1", "1", Kind::RW, Get(&C::ReadAudioParam, &AudioParam::nVAD)},
        {"Audio", "AutoAdjust", "1", "0", "1", Kind::W, Get(&C::ReadAudioParam, &AudioParam::bAutoAdjust)},
        {"Audio", "AudioEngine", "1", "0", "1", Kind::W, Get(&C::ReadAudioParam, &AudioParam::bAudioEngine)},
        {"Audio", "LastCapDevName", "", "Mic (USB)", "Mic (USB)", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::strLastCapDevName)},
        {"Audio", "LastPlayDevName", "", "Speakers & co", "Speakers & co", Kind::RW,
         Get(&C::ReadAudioParam, &AudioParam::strLastPlayDevName)},
    };
    // Every channel gets its own full set of rows, for its Video section and its Cam section.
    for (uint8_t ch = 0; ch < MAX_VIDEOCHANNEL_COUNT; ++ch) {
        const std::string v = "Video" + std::to_string(ch), c = "Cam" + std::to_string(ch);
        // Adds the channel number to a base value so that channels differ. For channel 3 the frame
        // rate is 23 and the bitrate 512003, so a record stored under the wrong channel is
        // noticed.
        auto n = [ch](int base) { return std::to_string(base + ch); };
        std::vector<Row> more = {
            // With several cameras each channel's capture index is its number.
            {v, "VideoCapture", n(0), "9", n(0), Kind::RW, VideoGet(ch, &VideoParam::nCapDevIndex)},
            {v, "VideoEncoder", "3", "4", "4", Kind::RW, VideoGet(ch, &VideoParam::nEncoderID)},
            {v, "EncoderMode", "2", "1", "1", Kind::RW, VideoGet(ch, &VideoParam::nEncoderMode)},
            {v, "FrameRate", "10", n(20), n(20), Kind::RW, VideoGet(ch, &VideoParam::nFrameRate)},
            {v, "VBRQuality", "70", "80", "80", Kind::RW, VideoGet(ch, &VideoParam::nVBRQuality)},
            {v, "Bitrate", "307200", n(512000), n(512000), Kind::RW, VideoGet(ch, &VideoParam::nBitrate)},
            {v, "KeyFrameInterval", "20", "50", "50", Kind::RW, VideoGet(ch, &VideoParam::nKeyFrameInterval)},
            {v, "VideoWidth", "352", n(640), n(640), Kind::RW, VideoGet(ch, &VideoParam::nWidth)},
            {v, "VideoHeight", "288", n(480), n(480), Kind::RW, VideoGet(ch, &VideoParam::nHeigth)},
            {v, "VideoInput", "0", "1", "1", Kind::RW, VideoGet(ch, &VideoParam::nVideoInput)},
            {v, "VideoStandand", "1", "2", "2", Kind::RW, VideoGet(ch, &VideoParam::nVideoStandand)},
            {v, "AutoAdjust", "1", "0", "1", Kind::W, VideoGet(ch, &VideoParam::bAutoAdjust)},
            {v, "Denoise", "1", "0", "0", Kind::RW, VideoGet(ch, &VideoParam::bDenoise)},
            {v, "VSlip", "0", "1", "1", Kind::RW, VideoGet(ch, &VideoParam::bVSlip)},
            {v, "ShowSysTime", "0", "1", "1", Kind::RW, VideoGet(ch, &VideoParam::bShowSysTime)},
            {v, "ShowUserName", "1", "0", "0", Kind::RW, VideoGet(ch, &VideoParam::bShowUserName)},
            {c, "DevIndex", n(0), n(10), n(10), Kind::RW, CamGet(ch, &CameraParam::nDevIndex)},
            {c, "CameraType", "0", "1", "1", Kind::RW, CamGet(ch, &CameraParam::nCameraType)},
            {c, "ControlPort", "0", "2", "2", Kind::RW, CamGet(ch, &CameraParam::nControlPort)},
            {c, "BaudRate", "9600", "4800", "4800", Kind::RW, CamGet(ch, &CameraParam::nBaudRate)},
            {c, "AddrCode", "1", n(2), n(2), Kind::RW, CamGet(ch, &CameraParam::nAddrCode)},
        };
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // More wrapping values: ProxyPort 70000 - 65536 = 4464, and MaxFileSize 3000000000 -
    // 4294967296 = -1294967296. ProxyType 16387 and 16385 are 0x4003 and 0x4001, the numbers of
    // WNET_PROXY_SOCKS5 and WNET_PROXY_HTTP. The two R rows, FileFixedFolder and
    // TestSoundAudioPath, are expected to be absent after a first save.
    std::vector<Row> rest = {
        {"File", "DownloadPath", "$DRecvFiles", "/srv/in", "/srv/in", Kind::RW,
         Get(&C::ReadFileParam, &FileParam::strDownloadFilePath)},
        {"File", "FileFixedFolder", "$D", "/srv/fixed", "/srv/fixed", Kind::R,
         Get(&C::ReadFileParam, &FileParam::strFileFixedFolder)},

        {"Record", "RecordType", "2", "3", "3", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordType)},
        {"Record", "RecordQuality", "2", "1", "1", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordQuality)},
        {"Record", "RecordProfile", "2", "4", "4", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordProfile)},
        {"Record", "RecordRect", "1", "0", "0", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordRect)},
        {"Record", "RecordLeft", "0", "-10", "-10", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordLeft)},
        {"Record", "RecordTop", "0", "20", "20", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordTop)},
        {"Record", "RecordWidth", "0", "640", "640", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordWidth)},
        {"Record", "RecordHeight", "0", "480", "480", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::nRecordHeight)},
        {"Record", "ClipUponWnd", "0", "1", "1", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::bClipUponWnd)},
        {"Record", "RecordAudio", "1", "0", "0", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::bRecordAudio)},
        {"Record", "RecordVideo", "1", "0", "0", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::bRecordVideo)},
        {"Record", "RecordChat", "1", "0", "0", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::bRecordChat)},
        {"Record", "RecordWB", "1", "0", "0", Kind::RW, Get(&C::ReadRecordParam, &RecordParam::bRecordWB)},
        {"Record", "RecordWE", "1", "0", "0", Kind::RW, Get(&C::ReadRecordParam, &RecordParam::bRecordWE)},
        {"Record", "RecordVNC", "1", "0", "0", Kind::RW, Get(&C::ReadRecordParam, &RecordParam::bRecordVNC)},
        {"Record", "MaxFileSize", "500", "3000000000", "-1294967296", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::dwMaxFileSize)},
        {"Record", "RecordPath", "$DRecord", "/srv/rec", "/srv/rec", Kind::RW,
         Get(&C::ReadRecordParam, &RecordParam::strRecordPath)},

        {"SubTitles", "ScrollSpeed", "100", "50", "50", Kind::RW,
         Get(&C::ReadCaptionParam, &CaptionParam::nScrollStep)},
        {"SubTitles", "Color", "16711680", "255", "255", Kind::RW,
         Get(&C::ReadCaptionParam, &CaptionParam::dwColor)},
        {"SubTitles", "RollCount", "3", "7", "7", Kind::RW,
         Get(&C::ReadCaptionParam, &CaptionParam::dwRollTime)},

        {"Network", "SetServerPort", "0", "1", "1", Kind::RW,
         Get(&C::ReadNetParam, &NetworkParam::bSetServerPort)},
        {"Network", "ServerPort", "1089", "21089", "21089", Kind::RW,
         Get(&C::ReadNetParam, &NetworkParam::dwServerPort)},
        {"Network", "UseProxy", "0", "1", "1", Kind::RW, Get(&C::ReadNetParam, &NetworkParam::bUserProxy)},
        {"Network", "ProxyType", "16387", "16385", "16385", Kind::RW,
         [](CConfConfig& c) {
             // The proxy fields sit in a record nested inside NetworkParam. Get accepts only a
             // pointer to a direct member, so these rows carry their own lambdas.
             NetworkParam p;
             c.ReadNetParam(p);
             return Text(p.Proxy.dwType);
         }},
        {"Network", "ProxyPort", "1080", "70000", "4464", Kind::RW,
         [](CConfConfig& c) {
             NetworkParam p;
             c.ReadNetParam(p);
             return Text(p.Proxy.wProxyPort);
         }},
        {"Network", "ProxyAddr", "", "proxy.local", "proxy.local", Kind::RW,
         Get(&C::ReadNetParam, &NetworkParam::strProxyAddr)},
        {"Network", "ProxyUserName", "", longName, std::string(62, 'u'), Kind::RW,
         [](CConfConfig& c) {
             NetworkParam p;
             c.ReadNetParam(p);
             // The name is held in a fixed-size character array, so FieldText is given the array's
             // size along with it.
             return ZARIVUVE::FieldText(p.Proxy.szUserName, sizeof(p.Proxy.szUserName));
         }},
        {"Network", "ProxyUserPassword", "", "proxy-secret", "proxy-secret", Kind::Password,
         [](CConfConfig& c) {
             NetworkParam p;
             c.ReadNetParam(p);
             return ZARIVUVE::FieldText(p.Proxy.szPassword, sizeof(p.Proxy.szPassword));
         }},
        {"Network", "QOS", "0", "1", "1", Kind::RW, Get(&C::ReadNetParam, &NetworkParam::bEnableQos)},
        {"Network", "PreferLoginIP", "1", "0", "0", Kind::RW,
         Get(&C::ReadNetParam, &NetworkParam::bPreferLoginIP)},
        {"Network", "ReusePort", "1", "0", "0", Kind::RW,
         Get(&C::ReadNetParam, &NetworkParam::bReuseUdpPort)},
        {"Network", "MTU", "1024", "1400", "1400", Kind::RW, Get(&C::ReadNetParam, &NetworkParam::dwMTU)},

        {"AVSetting", "PhotoSavePath", "$DPhoto", "/srv/photo", "/srv/photo", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::strPhotoPath)},
        {"AVSetting", "TestSoundAudioPath", "$DSound/LoopyMusic.wav", "/srv/loop.wav", "/srv/loop.wav",
         Kind::R, Get(&C::ReadAVParam, &AVParam::strTestSoundAudioPath)},
        {"AVSetting", "VideoPollTime", "15", "30", "30", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::wVideoPollTime)},
        {"AVSetting", "VideoDispMode", "2", "1", "1", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::nVideoDispMode)},
        {"AVSetting", "OpenScreenDevice", "0", "1", "1", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::bOpenScreenDevice)},
        {"AVSetting", "VNCShareStopVideoBrd", "1", "0", "0", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::bVNCShareStopVideoBrd)},
        {"AVSetting", "MediaShareStopVideoBrd", "1", "0", "0", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::bMediaShareStopVideoBrd)},
        {"AVSetting", "LastAudioCapDevCount", "0", "2", "2", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::nLastAudioCapDevCount)},
        {"AVSetting", "LastAudioPlayDevCount", "0", "3", "3", Kind::RW,
         Get(&C::ReadAVParam, &AVParam::nLastAudioPlayDevCount)},

        {"LocalRecord", "Enable", "0", "1", "1", Kind::RW,
         Get(&C::ReadLocalRecordParam, &LocalRecordParam::bEnableLocalRecord)},
        {"LocalRecord", "RecordAudio", "1", "0", "0", Kind::RW,
         Get(&C::ReadLocalRecordParam, &LocalRecordParam::bRecordAudio)},
        {"LocalRecord", "RecordVideo", "1", "0", "0", Kind::RW,
         Get(&C::ReadLocalRecordParam, &LocalRecordParam::bRecordVideo)},
        {"LocalRecord", "RecordPath", "$DLocalRecord", "/srv/local", "/srv/local", Kind::RW,
         Get(&C::ReadLocalRecordParam, &LocalRecordParam::strRecordPath)},
        {"LocalRecord", "SaveDays", "7", "30", "30", Kind::RW,
         Get(&C::ReadLocalRecordParam, &LocalRecordParam::dwSaveDays)},
        {"LocalRecord", "MaxFileSize", "500", "800", "800", Kind::RW,
         Get(&C::ReadLocalRecordParam, &LocalRecordParam::dwMaxFileSize)},

        {"MediaShare", "AudioCodec", "7", "6", "6", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::nAudioEncoderID)},
        {"MediaShare", "AudioFEC", "1", "0", "0", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::nAudioFEC)},
        {"MediaShare", "VideoCodec", "3", "4", "4", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::nVideoEncoderID)},
        {"MediaShare", "VideoFrameRate", "15", "20", "20", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::nVideoFrameRate)},
        {"MediaShare", "VideoBitrate", "500", "800", "800", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::nVideoBitrate)},
        {"MediaShare", "ShareAudio", "1", "0", "0", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::bShareAudio)},
        {"MediaShare", "ShareVideo", "1", "0", "0", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::bShareVideo)},
        {"MediaShare", "UseRawVideoSize", "1", "0", "0", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::bUserRawVideSize)},
        {"MediaShare", "AutoAdjust", "1", "0", "0", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::bAutoAdjust)},
        {"MediaShare", "ShowPlayList", "1", "0", "0", Kind::RW,
         Get(&C::ReadMediaShareParam, &MediaShareParam::bShowPlayList)},

        {"MsgNotify", "MsgFlashWnd", "1", "0", "0", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bMsgFlashWindow)},
        {"MsgNotify", "MsgPopupWindow", "0", "1", "1", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bMsgPopupWindow)},
        {"MsgNotify", "MsgHotShow", "1", "0", "0", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bMsgHotShow)},
        {"MsgNotify", "MsgAudioNotify", "0", "1", "1", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bMsgAudioNotify)},
        {"MsgNotify", "KnockWndNotify", "1", "0", "0", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bKnockWndNotify)},
        {"MsgNotify", "KnockAudioNotify", "1", "0", "0", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bKnockAudioNotify)},
        {"MsgNotify", "ShowUserTips", "0", "1", "1", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bShowUserTips)},
        {"MsgNotify", "SaveChatMsg", "0", "1", "1", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::bSaveChatMsg)},
        {"MsgNotify", "ChatMsgSavePath", "$DChat", "/srv/chat", "/srv/chat", Kind::RW,
         Get(&C::ReadMsgNotifyParam, &MsgNotifyParam::strChatmsgSavePath)},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());

    // One OSD record holds two settings of the same shape, for the date and for the user name. The
    // flag picks the setting and the member pointer picks the field.
    auto osd = [](bool dateTime, int32_t OSDSetting::*m) {
        return [=](CConfConfig& c) {
            VideoOSDParam p;
            c.ReadOSDParam(p);
            return Text((dateTime ? p.DateTime : p.UserName).*m);
        };
    };
    // The same choice for the colour, which is read directly and not through the int32_t member
    // pointer.
    auto osdColor = [](bool dateTime) {
        return [=](CConfConfig& c) {
            VideoOSDParam p;
            c.ReadOSDParam(p);
            return Text((dateTime ? p.DateTime : p.UserName).dwColor);
        };
    };
    std::vector<Row> tail = {
        {"OSD", "DateTimePos", "3", "1", "1", Kind::RW, osd(true, &OSDSetting::nPos)},
        {"OSD", "DateTimeSize", "2", "3", "3", Kind::RW, osd(true, &OSDSetting::nSize)},
        {"OSD", "DateTimeColor", "16744448", "65280", "65280", Kind::RW, osdColor(true)},
        {"OSD", "UserNamePos", "1", "2", "2", Kind::RW, osd(false, &OSDSetting::nPos)},
        {"OSD", "UserNameSize", "2", "1", "1", Kind::RW, osd(false, &OSDSetting::nSize)},
        {"OSD", "UserNameColor", "16744448", "255", "255", Kind::RW, osdColor(false)},

        {"DocShare", "OutType", "2", "1", "1", Kind::RW,
         Get(&C::ReadDocShareParam, &DocShareParam::nOutType)},
        {"DocShare", "SaveInServer", "0", "1", "1", Kind::RW,
         Get(&C::ReadDocShareParam, &DocShareParam::bSaveInServer)},
        {"DocShare", "SaveNotify", "1", "0", "0", Kind::RW,
         Get(&C::ReadDocShareParam, &DocShareParam::bSaveNotify)},

        {"HotKey", "Enable", "0", "1", "1", Kind::RW, Get(&C::ReadHotKeyDefParam, &HotKeyDef::bEnableHotKey)},
        {"HotKey", "Quit", "0", "101", "101", Kind::RW, Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyQuit)},
        {"HotKey", "Speak", "0", "102", "102", Kind::RW, Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeySpeak)},
        {"HotKey", "DataControl", "0", "103", "103", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyDataControl)},
        {"HotKey", "Record", "0", "104", "104", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyRecord)},
        {"HotKey", "FullScreen", "0", "105", "105", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyFullWnd)},
        {"HotKey", "CycleVideoLayout", "0", "106", "106", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyCycleVideoLayout)},
        {"HotKey", "MicMute", "0", "107", "107", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyMicMute)},
        {"HotKey", "SoundMute", "0", "108", "108", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeySoundMute)},
        {"HotKey", "DecVolume", "0", "109", "109", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyDecVolume)},
        {"HotKey", "IncVolume", "0", "-110", "-110", Kind::RW,
         Get(&C::ReadHotKeyDefParam, &HotKeyDef::dwKeyIncVolume)},

        {"WaterMark", "Timer", "1", "5", "5", Kind::RW,
         [](CConfConfig& c) {
             // This reader fills a bare int, not a record, so Get does not fit here either.
             int t = 0;
             c.ReadWaterMarkParam(t);
             return Text(static_cast<int32_t>(t));
         }},
    };
    rows.insert(rows.end(), tail.begin(), tail.end());

    // The OEM texts all follow one pattern, so names and members are paired here and the rows are
    // generated from the pairs.
    const std::pair<const char*, std::string tagOEMInfo::*> oem[] = {
        {"ProductName", &tagOEMInfo::sProductName},   {"CopyRight", &tagOEMInfo::sCopyRight},
        {"CopyRightURL", &tagOEMInfo::sCopyRightURL}, {"MsgBoxTitle", &tagOEMInfo::sMsgBoxTitle},
        {"MainTitle", &tagOEMInfo::sMainTitle},       {"HotLine", &tagOEMInfo::sHotLine},
        {"ServiceLink", &tagOEMInfo::sServiceLink},   {"ManualFile", &tagOEMInfo::sManualFile},
        {"TutorialLink", &tagOEMInfo::sTutorialLink}, {"FAQLink", &tagOEMInfo::sFAQLink},
        {"ErrSrvAddr", &tagOEMInfo::sErrSrvAddr},     {"ErrUserName", &tagOEMInfo::sErrUserName},
        {"ErrUserPwd", &tagOEMInfo::sErrUserPwd},     {"ErrSrvPath", &tagOEMInfo::sErrSrvPath},
        {"ErrReportExe", &tagOEMInfo::sErrReportExe}, {"Version", &tagOEMInfo::sVersion},
        {"AboutInfo", &tagOEMInfo::sAboutInfo},
    };
    for (const auto& [name, member] : oem) {
        // The element name is part of the value, which makes every text different: two members
        // swapped in the reader or the writer would show.
        std::string value = std::string("oem ") + name;
        // Defaults are empty for all OEM texts. ErrUserPwd is the one that must be sealed in the
        // file, so it alone gets the Password kind.
        rows.push_back({"OEM", name, "", value, value,
                        std::string(name) == "ErrUserPwd" ? Kind::Password : Kind::RW,
                        Get(&C::ReadOEMInfoParam, member)});
    }
    return rows;
}

// Replaces a leading "$D" by the data folder, which already ends in a slash: "$DRecvFiles" becomes
// the folder followed by "RecvFiles", and "$D" alone is the folder itself.
std::string Expand(const std::string& text, const std::string& data) {
    return text.rfind("$D", 0) == 0 ? data + text.substr(2) : text;
}

}  // namespace

// Runs the table through three objects. The first starts without a settings file and shows the
// defaults, the second loads a hand-written file and saves it, and the third proves that the saved
// file reads back the same.
TEST_F(ConfConfigTest, EverySectionValueHasItsNameDefaultAndWidthThroughLoadSaveLoad) {
    const std::vector<Row> rows = AllRows();

    // First start: no settings file.
    auto first = Load();
    for (const Row& r : rows)
        EXPECT_EQ(r.get(*first), Expand(r.dflt, data_)) << "default of " << r.section << "/" << r.name;
    ASSERT_TRUE(first->SaveConfig());
    ASSERT_TRUE(XmlLintAccepts(file_));
    // Password rows need no case of their own in this pass: their default is empty, and an empty
    // password is stored as an empty element.
    for (const Row& r : rows) {
        std::string where = r.section + "/" + r.name;
        if (r.kind == Kind::R)
            EXPECT_EQ(Count(r.section, r.name), 0) << where << " is never written";
        else
            EXPECT_EQ(Value(r.section, r.name), Expand(r.dflt, data_)) << "saved default of " << where;
    }
    // The first object has to be gone before the file is replaced, so that it cannot write its own
    // state over the new content.
    first.reset();

    // An older file holding a value other than the default for every row.
    std::map<std::string, std::string> sections;
    std::vector<std::string> order;
    for (const Row& r : rows) {
        // The map sorts sections by name, so the order of first appearance is kept separately.
        // Rows of one section are gathered under it wherever they stand in the table.
        if (!sections.count(r.section)) order.push_back(r.section);
        // Inputs are escaped because they become element text; expected values are compared
        // unescaped, after XPath has decoded them.
        sections[r.section] += "<" + r.name + ">" + Escape(r.input) + "</" + r.name + ">";
    }
    std::string body;
    for (const std::string& s : order) body += "<" + s + ">" + sections[s] + "</" + s + ">\n";
    WriteSettings(body);

    auto second = Load();
    for (const Row& r : rows) EXPECT_EQ(r.get(*second), r.expect) << "loaded " << r.section << "/" << r.name;
    // The input sets SavePwd to 1, which is what lets the login password reach the file in this
    // pass.
    ASSERT_TRUE(second->SaveConfig());
    ASSERT_TRUE(XmlLintAccepts(file_));
    // The raw text of the file, needed to search for a clear password anywhere in it and not just
    // in the password's own element.
    const std::string written = ReadFile(file_);
    for (const Row& r : rows) {
        std::string where = r.section + "/" + r.name;
        std::string saved = Value(r.section, r.name);
        switch (r.kind) {
            case Kind::R:  // kept as found
                // A save leaves such an element alone: it neither adds one, as the first pass
                // showed, nor drops or changes one that the file already has.
                EXPECT_EQ(saved, r.input) << where;
                break;
            case Kind::Password:
                // The sealed text differs on every save, so only its form can be checked here.
                // That it holds the right password is shown by the third load.
                EXPECT_TRUE(CPasswordCipher::IsProtected(saved)) << where << ": " << saved;
                EXPECT_EQ(written.find(r.expect), std::string::npos) << where << " in clear";
                break;
            default:
                // Covers RW and W. For W rows the file had 0 and must now hold 1, the value the
                // configuration insists on.
                EXPECT_EQ(saved, r.expect) << "saved " << where;
        }
    }
    second.reset();

    // Password rows now go through opening with the key file, so this pass also proves that the
    // key was kept between objects.
    auto third = Load();
    for (const Row& r : rows) EXPECT_EQ(r.get(*third), r.expect) << "reloaded " << r.section << "/" << r.name;
}

// Checks both the sequence of the sections and, by two samples, the sequence of values within a
// section.
TEST_F(ConfConfigTest, SectionsAreWrittenInTheirOrder) {
    auto c = Load();
    ASSERT_TRUE(c->SaveConfig());
    const char* expected[] = {"System",   "Login",     "Audio",       "Video0",     "Video1",    "Video2",
                              "Video3",   "Video4",    "Video5",      "Cam0",       "Cam1",      "Cam2",
                              "Cam3",     "Cam4",      "Cam5",        "File",       "Record",    "SubTitles",
                              "Network",  "AVSetting", "LocalRecord", "MediaShare", "MsgNotify", "OSD",
                              "DocShare", "HotKey",    "WaterMark",   "OEM"};
    // The count comes first: 28 sections, six of them Video and six Cam. Without it, an extra
    // section after the last expected one would go unnoticed.
    ASSERT_EQ(XPathCount(file_, "/Root/*"), static_cast<int>(std::size(expected)));
    // XPath positions start at 1 while the array starts at 0, hence i + 1.
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(XPathString(file_, "name(/Root/*[" + std::to_string(i + 1) + "])"), expected[i]);
    // Values in table order within a section.
    EXPECT_EQ(XPathString(file_, "name(/Root/Audio/*[13])"), "AutoAdjust");
    // The login section begins with three lists of ten entries each, for servers, user names and
    // nicknames. They take positions 1 to 30, so the first single value is number 31.
    EXPECT_EQ(XPathString(file_, "name(/Root/Login/*[31])"), "LastNickName");
}

TEST_F(ConfConfigTest, FirstStartWithoutConfigXmlKeepsProductDefaults) {
    // SetUp has already written a product file; this test needs the case where there is none.
    std::filesystem::remove(configXml_);
    auto c = Load();
    ClientConfig cc;
    c->ReadClientConfig(cc);
    EXPECT_EQ(cc.strClientVersion, "03.09.00.01");
    EXPECT_EQ(cc.strGroupName, "Velmora");
    EXPECT_EQ(cc.strProductName, "QVDesktop");
    EXPECT_EQ(cc.strProductID, "QVS001");
    EXPECT_EQ(cc.wFrontSrvAppID, 20);
    EXPECT_EQ(cc.wRoomAppID, 11);
    EXPECT_EQ(cc.ClientCapa.nDownloadBitrate, 1000);
    EXPECT_EQ(cc.nMaxVideoSplitCount, 16);
    EXPECT_EQ(cc.bOverlayNameOnLocal, 1);
    EXPECT_EQ(cc.bDataFullMode, 1);
    EXPECT_TRUE(cc.lsDefServer.empty());
    EXPECT_EQ(cc.config.bEnablePhoneInvite, 0);
    EXPECT_EQ(cc.config.bEnableAVMix, 1);
    EXPECT_EQ(cc.config.dwVideoRcvCountAttender, 300u);
    EXPECT_EQ(cc.config.dwVideoBitrate, 512u);
    EXPECT_EQ(cc.config.dwMediaBitrate, 256u);
    EXPECT_FALSE(c->IsHardwareClient());
    LoginParam lp;
    c->ReadLoginParam(lp);
    EXPECT_EQ(lp.bSetServerAddr, 1);  // no server list: the user must type one
    EXPECT_EQ(lp.nUserLoginType, 1);
    // The settings file is there after loading alone; SaveConfig has not been called.
    EXPECT_TRUE(Exists(file_));
    EXPECT_TRUE(XmlLintAccepts(file_));
}

// Covers narrowing, cutting, empty list entries and repeated parameters of the product file in one
// load.
TEST_F(ConfConfigTest, ConfigXmlKeysAndLists) {
    // The odd entries are deliberate. FrontSrvAppID is 65536 + 20, the group name is 254 + 2 = 256
    // bytes, one server is empty, the parameter "k" appears twice, "only" has no value element,
    // and "e" has an empty one.
    WriteConfigXml(
        "<Version>04.01.00.02</Version><ProductID>QVX</ProductID><TerminalType>2</TerminalType>"
        "<FrontSrvAppID>65556</FrontSrvAppID><EnableVNC>0</EnableVNC><SupportMultiVideoChannel>0"
        "</SupportMultiVideoChannel><MaxVideoWidth>1280</MaxVideoWidth><MaxMediaBitrate>128</MaxMediaBitrate>"
        "<GroupName>" +
        std::string(254, 'g') +
        "\xC3\xA9</GroupName>"
        "<DefaultServerList><Server>10.0.0.1</Server><Server/><Server>meet.example</Server></"
        "DefaultServerList>"
        "<AppCustomParam><Param><Name>k</Name><Value>first</Value></Param><Param><Name>k</Name><Value>second"
        "</Value></Param><Param><Name>only</Name></Param><Param><Name>e</Name><Value/></Param></"
        "AppCustomParam>");
    auto c = Load();
    ClientConfig cc;
    c->ReadClientConfig(cc);
    EXPECT_EQ(cc.strClientVersion, "04.01.00.02");
    EXPECT_EQ(cc.strProductID, "QVX");
    EXPECT_EQ(cc.wFrontSrvAppID, 20);  // narrowed to 16 bits
    // TerminalType 2 is what marks a hardware client here; without that element the answer is
    // false, as the first-start test shows.
    EXPECT_TRUE(c->IsHardwareClient());
    // Two keys whose names differ from the fields they set: EnableVNC controls bEnableApp, and
    // SupportMultiVideoChannel controls bEnableMultiVideo.
    EXPECT_EQ(cc.config.bEnableApp, 0);
    EXPECT_EQ(cc.config.bEnableMultiVideo, 0);
    EXPECT_EQ(cc.config.dwVideoWidth, 1280u);
    EXPECT_EQ(cc.config.dwMediaBitrate, 128u);
    EXPECT_EQ(cc.strGroupName, std::string(254, 'g'));  // cut at 255 bytes, not inside "é"
    // The empty server between the two is skipped and does not become an empty list entry.
    EXPECT_EQ(cc.lsDefServer, (std::list<std::string>{"10.0.0.1", "meet.example"}));
    std::string v;
    // Of two parameters with the same name, the first one wins.
    EXPECT_TRUE(c->ReadAppCustomParam("k", v));
    EXPECT_EQ(v, "first");
    // A parameter without a value element counts as absent, whereas an empty value element counts
    // as present and gives an empty text.
    EXPECT_FALSE(c->ReadAppCustomParam("only", v));
    EXPECT_TRUE(c->ReadAppCustomParam("e", v));
    EXPECT_EQ(v, "");
    // A null name is answered with false, just like a name that is not there.
    EXPECT_FALSE(c->ReadAppCustomParam(nullptr, v));
    EXPECT_FALSE(c->ReadAppCustomParam("absent", v));
    LoginParam lp;
    c->ReadLoginParam(lp);
    EXPECT_EQ(lp.bSetServerAddr, 0);
}

TEST_F(ConfConfigTest, ConfigXmlCutInsideACharacterIsReportedWithoutAReadPastIt) {
    // The file stops right after 0xF0, the first byte of a four-byte UTF-8 sequence whose other
    // three bytes never come. A decoder that trusts the lead byte would look beyond the end of the
    // text.
    WriteFile(configXml_, "<root><Version>04.01.00.02</Version><GroupName>x\xF0");
    auto c = std::make_unique<CConfConfig>();
    c->SetConfigPath(configXml_.c_str(), data_.c_str());
    // The watch must exist before loading, since it observes the parse made there. One parse is
    // expected, and none that it counts as unpadded.
    zarivuvetest::TiXmlParseWatch watch;
    testing::internal::CaptureStdout();
    // Called directly and not through Load, so that the result can be checked and the output kept.
    EXPECT_FALSE(c->LoadClientConfig());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("config.xml ErrorId:"), std::string::npos) << out;
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
    ClientConfig cc;
    c->ReadClientConfig(cc);
    // The version element was complete before the damage, yet its value is not taken: a file that
    // fails to parse changes nothing.
    EXPECT_EQ(cc.strClientVersion, "03.09.00.01") << "the defaults stay";
}

TEST_F(ConfConfigTest, BrokenConfigXmlIsReportedAndDefaultsStay) {
    // The root element is never closed, so parsing fails although the version in it is well
    // formed.
    WriteFile(configXml_, "<root><Version>9</Version>");
    auto c = std::make_unique<CConfConfig>();
    c->SetConfigPath(configXml_.c_str(), data_.c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c->LoadClientConfig());
    std::string out = testing::internal::GetCapturedStdout();
    // The report must name the path as well as the error, so that a user can find the file
    // concerned.
    EXPECT_NE(out.find("config.xml:" + configXml_), std::string::npos) << out;
    EXPECT_NE(out.find("config.xml ErrorId:"), std::string::npos) << out;
    ClientConfig cc;
    c->ReadClientConfig(cc);
    EXPECT_EQ(cc.strClientVersion, "03.09.00.01");
    // Well-formed XML, but with another root element. This is refused in the same way as a file
    // that does not parse.
    WriteFile(configXml_, "<other><Version>9</Version></other>");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c->LoadClientConfig());
    testing::internal::GetCapturedStdout();
    // An object that was never given a path has nothing to load and has to say so.
    CConfConfig none;
    EXPECT_FALSE(none.LoadClientConfig());
}

// Uses the product file from the source tree, so an edit to it that breaks the connection to the
// local service fails here.
TEST_F(ConfConfigTest, ShippedConfigXmlReachesTheLocalService) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    // A run without this variable counts as a failure and is not skipped.
    ASSERT_NE(src, nullptr);
    // Only the product file is switched to the source tree; the settings still go to the temporary
    // home.
    configXml_ = std::string(src) + "/resources/bundle/config.xml";
    ASSERT_TRUE(XmlLintAccepts(configXml_));
    auto c = Load();
    ClientConfig cc;
    c->ReadClientConfig(cc);
    EXPECT_EQ(cc.lsDefServer, (std::list<std::string>{"127.0.0.1"}));
    EXPECT_EQ(cc.wFrontSrvAppID, 20);
    EXPECT_EQ(cc.wRoomAppID, 11);
    LoginParam lp;
    NetworkParam np;
    c->ReadLoginParam(lp);
    c->ReadNetParam(np);
    EXPECT_EQ(lp.bSetServerAddr, 0);
    ASSERT_TRUE(c->MakeLoginAddrLink(lp, np));
    // Built from the one configured server and the default port 1089. Links made from the server
    // list close every entry with a semicolon, the last one included.
    EXPECT_EQ(lp.strLoginAddrLink, "TCP:127.0.0.1:1089;");
}

TEST_F(ConfConfigTest, LoginListsSkipEmptyAndRepeatedEntriesAndAlwaysWriteTen) {
    // ServerAddr3 repeats ServerAddr0, ServerAddr1 is empty, and ServerAddr10 lies beyond the ten
    // slots numbered 0 to 9. UserName2 has no predecessors, which shows that a gap does not end
    // the list.
    WriteSettings(
        "<Login><ServerAddr0>srv.a</ServerAddr0><ServerAddr1></ServerAddr1><ServerAddr3>srv.a</ServerAddr3>"
        "<ServerAddr9>srv.b</ServerAddr9><ServerAddr10>srv.c</ServerAddr10><UserName2>bob</UserName2>"
        "<NickName0>n1</NickName0><NickName1>n2</NickName1></Login>");
    auto c = Load();
    LoginParam lp;
    c->ReadLoginParam(lp);
    EXPECT_EQ(lp.lsServerAddr, (std::list<std::string>{"srv.a", "srv.b"}));
    EXPECT_EQ(lp.lsUserName, (std::list<std::string>{"bob"}));
    EXPECT_EQ(lp.lsNickName, (std::list<std::string>{"n1", "n2"}));

    // Fewer servers than slots and more user names than slots, so that one write shows both the
    // filling and the cutting.
    lp.lsServerAddr = {"srv.a"};
    lp.lsUserName.clear();
    for (int i = 0; i < 12; ++i) lp.lsUserName.push_back("user" + std::to_string(i));
    ASSERT_TRUE(c->WriteLoginParam(lp));
    EXPECT_EQ(Value("Login", "ServerAddr0"), "srv.a");
    for (int i = 1; i < 10; ++i) {
        // Count and value are both needed: the element has to exist and be empty. Writing the
        // unused slots clears entries left by a longer earlier list.
        EXPECT_EQ(Count("Login", "ServerAddr" + std::to_string(i)), 1) << i;
        EXPECT_EQ(Value("Login", "ServerAddr" + std::to_string(i)), "") << i;
    }
    EXPECT_EQ(Value("Login", "UserName9"), "user9");
    // Of the twelve names, user0 to user9 are kept and the last two are dropped.
    EXPECT_EQ(Count("Login", "UserName10"), 0);
    EXPECT_EQ(Count("Login", "NickName9"), 1);
}

TEST_F(ConfConfigTest, UserPasswordIsSavedOnlyWhenAskedAndNeverInClear) {
    auto c = Load();
    LoginParam lp;
    c->ReadLoginParam(lp);
    lp.strUserPassword = "hunter2-secret";
    // The password is in the record, but the flag forbids saving it, so the element has to be
    // empty and the text absent from the whole file.
    lp.bSaveUserPassword = 0;
    ASSERT_TRUE(c->WriteLoginParam(lp));
    EXPECT_EQ(Value("Login", "UserPwd"), "");
    EXPECT_EQ(ReadFile(file_).find("hunter2"), std::string::npos);

    lp.bSaveUserPassword = 1;
    ASSERT_TRUE(c->WriteLoginParam(lp));
    EXPECT_EQ(ReadFile(file_).find("hunter2"), std::string::npos);
    EXPECT_TRUE(CPasswordCipher::IsProtected(Value("Login", "UserPwd")));
    struct stat st;
    // Saving a password is what calls for the key, so the key file has to exist by now, readable
    // and writable by its owner only.
    ASSERT_EQ(stat(keyFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new object has no key in memory, so the password can only come back through the key file.
    c.reset();
    auto again = Load();
    again->ReadLoginParam(lp);
    EXPECT_EQ(lp.strUserPassword, "hunter2-secret");
}

TEST_F(ConfConfigTest, OlderPlainPasswordsAreReadAndReplacedByTheProtectedForm) {
    // One plain password in each of the three sections that hold any. They share the beginning
    // "plain-", so a single search of the file can rule out all of them.
    WriteSettings(
        "<Login><SavePwd>1</SavePwd><UserPwd>plain-login</UserPwd></Login>"
        "<Network><ProxyUserPassword>plain-proxy</ProxyUserPassword></Network>"
        "<OEM><ErrUserPwd>plain-oem</ErrUserPwd></OEM>");
    auto c = Load();
    LoginParam lp;
    NetworkParam np;
    tagOEMInfo oem;
    c->ReadLoginParam(lp);
    c->ReadNetParam(np);
    c->ReadOEMInfoParam(oem);
    // The caller gets the old values unchanged; only their form in the file differs.
    EXPECT_EQ(lp.strUserPassword, "plain-login");
    EXPECT_EQ(ZARIVUVE::FieldText(np.Proxy.szPassword, sizeof(np.Proxy.szPassword)), "plain-proxy");
    EXPECT_EQ(oem.sErrUserPwd, "plain-oem");
    // Loading alone already replaced them.
    const std::string file = ReadFile(file_);
    EXPECT_EQ(file.find("plain-"), std::string::npos) << file;
    EXPECT_TRUE(XmlLintAccepts(file_));
    // The second load meets only sealed values and has to give the same three passwords.
    c.reset();
    auto again = Load();
    again->ReadLoginParam(lp);
    again->ReadNetParam(np);
    again->ReadOEMInfoParam(oem);
    EXPECT_EQ(lp.strUserPassword, "plain-login");
    EXPECT_EQ(ZARIVUVE::FieldText(np.Proxy.szPassword, sizeof(np.Proxy.szPassword)), "plain-proxy");
    EXPECT_EQ(oem.sErrUserPwd, "plain-oem");
}

TEST_F(ConfConfigTest, SubTitlesReadAtMostTenAndSkipMissingOnes) {
    // The count and the number of titles agree, so it is the limit of ten that ends the reading.
    std::string twelve = "<SubTitles><SubTitleCount>12</SubTitleCount>";
    for (int i = 0; i < 12; ++i)
        twelve += "<SubTitle" + std::to_string(i) + ">t" + std::to_string(i) + "</SubTitle" +
                  std::to_string(i) + ">";
    WriteSettings(twelve + "</SubTitles>");
    auto c = Load();
    CaptionParam cp;
    c->ReadCaptionParam(cp);
    ASSERT_EQ(cp.lsTitles.size(), 10u);
    EXPECT_EQ(cp.lsTitles[9], "t9");

    // The limit applies to reading only. Writing twelve titles stores all twelve together with the
    // count 12.
    cp.lsTitles = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    ASSERT_TRUE(c->WriteCaptionParam(cp));
    EXPECT_EQ(Value("SubTitles", "SubTitleCount"), "12");  // every text is written
    EXPECT_EQ(Value("SubTitles", "SubTitle11"), "l");

    // A count of 3 covers the indices 0 to 2. Title 1 is missing and is skipped, title 2 is still
    // read, and title 3 lies outside the count and is ignored.
    WriteSettings(
        "<SubTitles><SubTitleCount>3</SubTitleCount><SubTitle0>x</SubTitle0><SubTitle2>z</SubTitle2>"
        "<SubTitle3>beyond</SubTitle3></SubTitles>");
    c = Load();
    c->ReadCaptionParam(cp);
    EXPECT_EQ(cp.lsTitles, (std::vector<std::string>{"x", "z"}));

    // Without a count no titles are read, even though one is there.
    WriteSettings("<SubTitles><SubTitle0>no count</SubTitle0></SubTitles>");
    c = Load();
    c->ReadCaptionParam(cp);
    EXPECT_TRUE(cp.lsTitles.empty());
}

TEST_F(ConfConfigTest, PlayListEndsAtTheFirstMissingItemAndHoldsAtMostAHundred) {
    // Item 2 is missing, so reading stops there and items 3 and 4 are not taken although the count
    // of 5 covers them. Subtitles differ: there a gap is only skipped.
    WriteSettings(
        "<MediaShare><PlayListCount>5</PlayListCount><PlayItem0>a.mp4</PlayItem0><PlayItem1>b.mp4"
        "</PlayItem1><PlayItem3>d.mp4</PlayItem3><PlayItem4>e.mp4</PlayItem4></MediaShare>");
    auto c = Load();
    MediaShareParam mp;
    c->ReadMediaShareParam(mp);
    EXPECT_EQ(mp.lsPlayList, (std::vector<std::string>{"a.mp4", "b.mp4"}));

    // All 150 items exist, so only the limit of one hundred can end the list.
    std::string many = "<MediaShare><PlayListCount>150</PlayListCount>";
    for (int i = 0; i < 150; ++i)
        many += "<PlayItem" + std::to_string(i) + ">p</PlayItem" + std::to_string(i) + ">";
    WriteSettings(many + "</MediaShare>");
    c = Load();
    c->ReadMediaShareParam(mp);
    EXPECT_EQ(mp.lsPlayList.size(), 100u);

    // Unlike subtitles, the play list is cut on writing as well: 120 items give a count of 100,
    // and the last element is number 99.
    mp.lsPlayList.assign(120, "q.mp4");
    ASSERT_TRUE(c->WriteMediaShareParam(mp));
    EXPECT_EQ(Value("MediaShare", "PlayListCount"), "100");
    EXPECT_EQ(Value("MediaShare", "PlayItem99"), "q.mp4");

    // As with subtitles, a missing count means an empty list.
    WriteSettings("<MediaShare><PlayItem0>a.mp4</PlayItem0></MediaShare>");
    c = Load();
    c->ReadMediaShareParam(mp);
    EXPECT_TRUE(mp.lsPlayList.empty());
}

TEST_F(ConfConfigTest, NotifySoundsAreKeptByFileNameInTheSoundFolder) {
    // Each case gives the text in the file and the full path expected after loading. Only the part
    // after the last slash or backslash counts, so paths from another system or another home still
    // lead to this sound folder.
    struct Case {
        const char* stored;
        std::string loaded;
    } cases[] = {
        {"ding.wav", data_ + "Sound/ding.wav"},
        {"Sound\\old.wav", data_ + "Sound/old.wav"},                     // a Windows path
        {"/home/x/Documents/Sound/full.wav", data_ + "Sound/full.wav"},  // an earlier full path
        {"", data_ + "Sound/notify.wav"},                                // no name: the default stays
    };
    for (const auto& k : cases) {
        // The same text is stored for both sounds, the message and the knock.
        WriteSettings(std::string("<MsgNotify><MsgAudioPath>") + k.stored +
                      "</MsgAudioPath><KnockAudioPath>" + k.stored + "</KnockAudioPath></MsgNotify>");
        auto c = Load();
        MsgNotifyParam mp;
        c->ReadMsgNotifyParam(mp);
        EXPECT_EQ(mp.strMsgNotifyAudioPath, k.loaded) << k.stored;
        ASSERT_TRUE(c->WriteMsgNotifyParam(mp));
        // The full path in memory shrinks to its file name when saved. For the empty case this
        // stores "notify.wav", the default that loading had put in its place.
        EXPECT_EQ(Value("MsgNotify", "MsgAudioPath"), confcfg::FileNamePart(k.loaded)) << k.stored;
    }
    auto c = Load();
    MsgNotifyParam mp;
    // The knock sound has a default of its own, which is also saved by name alone.
    c->GetDefaultMsgNotifyParam(mp);
    EXPECT_EQ(mp.strKnockNotifyAudioPath, data_ + "Sound/knocking.wav");
    ASSERT_TRUE(c->WriteMsgNotifyParam(mp));
    EXPECT_EQ(Value("MsgNotify", "KnockAudioPath"), "knocking.wav");
}

TEST_F(ConfConfigTest, FileFixedFolderIsReadOnlyOnceAndNeverWritten) {
    // The first three cases end at the data folder: no section, a section without the value, and a
    // drive path of another system. The last is an absolute path whose backslash is read as a
    // slash.
    struct Case {
        std::string section;
        std::string fixed;
    } cases[] = {
        {"", data_},
        {"<File><DownloadPath>C:\\in\\box</DownloadPath></File>", data_},
        {"<File><FileFixedFolder>D:\\</FileFixedFolder></File>", data_},
        {"<File><FileFixedFolder>/srv/share\\sub</FileFixedFolder></File>", "/srv/share/sub"},
    };
    for (const auto& k : cases) {
        WriteSettings(k.section);
        auto c = Load();
        FileParam fp;
        c->ReadFileParam(fp);
        EXPECT_EQ(fp.strFileFixedFolder, k.fixed) << k.section;
        // A changed value in the record must not reach the file. The element count stays 1 where
        // the file already had the element and 0 where it did not.
        fp.strFileFixedFolder = "/elsewhere";
        ASSERT_TRUE(c->WriteFileParam(fp));
        EXPECT_EQ(Count("File", "FileFixedFolder"),
                  k.section.find("FileFixedFolder") != std::string::npos ? 1 : 0);
        // Proves that the section itself was written, so the missing fixed folder is not due to a
        // save that did nothing.
        EXPECT_NE(ReadFile(file_).find("DownloadPath"), std::string::npos);
    }
    FileParam fp;
    WriteSettings("<File><DownloadPath>in\\box</DownloadPath></File>");
    // The temporary configuration lives until the end of this statement, long enough for the read.
    Load()->ReadFileParam(fp);
    EXPECT_EQ(fp.strDownloadFilePath, "in/box");  // "\" of older files read as "/"
}

TEST_F(ConfConfigTest, AudioSectionWithoutEncoderKeepsTheDefault) {
    // The section exists but lacks the encoder; a missing value must keep its default of 6 and not
    // turn into 0.
    WriteSettings("<Audio><AudioCapture>1</AudioCapture></Audio>");
    auto c = Load();
    AudioParam ap;
    c->ReadAudioParam(ap);
    EXPECT_EQ(ap.nEncoderID, 6);
    EXPECT_EQ(ap.nCapDevIndex, 1);
    AudioParam d;
    // Fetching the defaults overwrites only part of the record: the volume set here survives,
    // while bAudioEngine is set to 1. Callers have to pass in a record that is already filled
    // sensibly.
    d.nCapVolume = 33;
    c->GetDefaultAudioParam(d);
    EXPECT_EQ(d.nCapVolume, 33);  // left as it was
    EXPECT_EQ(d.bAudioEngine, 1);
}

TEST_F(ConfConfigTest, VideoAndCameraChannels) {
    // Channels 0 and 3 get different frame rates, 5 and 25, so the value read tells which record
    // was used.
    WriteSettings(
        "<Video0><VideoWidth>1280</VideoWidth><FrameRate>5</FrameRate></Video0>"
        "<Video3><FrameRate>25</FrameRate><VideoCapture>0</VideoCapture></Video3>"
        "<Cam3><BaudRate>2400</BaudRate></Cam3>");
    // First the single-channel product, with a width limit below the stored 1280.
    WriteConfigXml(
        "<SupportMultiVideoChannel>0</SupportMultiVideoChannel><MaxVideoWidth>720</MaxVideoWidth>"
        "<DefaultServerList><Server>127.0.0.1</Server></DefaultServerList>");
    auto single = Load();
    VideoParam vp;
    ASSERT_TRUE(single->ReadVideoParam(vp, 3));
    EXPECT_EQ(vp.nFrameRate, 5);  // channel 0's record serves every channel
    EXPECT_EQ(vp.nWidth, 720);    // lowered to the product limit in the copy
    // Channels run from 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE(single->ReadVideoParam(vp, 6));
    CameraParam cp;
    ASSERT_TRUE(single->ReadCameraParam(cp, 3));
    // Channel 3's own 2400 is ignored. Camera 0 has no section, so its default of 9600 is
    // returned.
    EXPECT_EQ(cp.nBaudRate, 9600);
    EXPECT_FALSE(single->ReadCameraParam(cp, 6));
    EXPECT_FALSE(single->WriteCameraParam(cp, 200));
    ASSERT_TRUE(single->SaveConfig());
    EXPECT_EQ(Value("Video0", "VideoWidth"), "1280");  // the stored value is not lowered

    // No camera: the index is not stored as -1, in memory or in the file.
    single->ReadVideoParam(vp, 0);
    // -1 is the index of "no camera". The changed frame rate next to it shows that the rest of the
    // record is still saved.
    vp.nCapDevIndex = -1;
    vp.nFrameRate = 12;
    // Keeps any log lines of the write out of the test output; the text itself is not checked.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(single->WriteVideoParam(vp, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Value("Video0", "VideoCapture"), "0");
    EXPECT_EQ(Value("Video0", "FrameRate"), "12");
    cp.nDevIndex = -1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(single->WriteCameraParam(cp, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Value("Cam0", "DevIndex"), "0");
    EXPECT_FALSE(single->WriteVideoParam(vp, 6));

    // Now the product with several channels: leaving out SupportMultiVideoChannel is enough to
    // switch to it.
    WriteConfigXml("<DefaultServerList><Server>127.0.0.1</Server></DefaultServerList>");
    WriteSettings(
        "<Video3><FrameRate>25</FrameRate><VideoCapture>0</VideoCapture></Video3>"
        "<Video4><VideoCapture>-1</VideoCapture></Video4>");
    auto multi = Load();
    ASSERT_TRUE(multi->ReadVideoParam(vp, 3));
    EXPECT_EQ(vp.nFrameRate, 25);
    // With several channels the capture index is the channel's own number, so the 0 in the file
    // becomes 3.
    EXPECT_EQ(vp.nCapDevIndex, 3);
    // Writing another index does not stick either: the file gets 3 again.
    vp.nCapDevIndex = 0;
    ASSERT_TRUE(multi->WriteVideoParam(vp, 3));
    EXPECT_EQ(Value("Video3", "VideoCapture"), "3");
    EXPECT_EQ(Value("Video4", "VideoCapture"), "4");  // -1 of an older file is not taken
}

// One row of the login link test. setServerAddr chooses the source: 1 uses the address the user
// typed, lastServer, and 0 uses the product's list, defaults. setPort says whether port is used in
// place of 1089.
struct LinkCase {
    const char* what;
    int8_t setServerAddr;
    std::string lastServer;
    std::list<std::string> defaults;
    int8_t setPort;
    uint32_t port;
    bool ok;
    std::string link;  // expected link; "(unchanged)" keeps the old one
};

TEST_F(ConfConfigTest, MakeLoginAddrLinkCases) {
    // Replaces name look-up by a fixed table, so the cases need no network. Dotted addresses are
    // listed too, since they go through the same resolver; a name not in the table fails to
    // resolve.
    confcfg::SetHostResolverForTest([](const std::string& host, std::string& ip) {
        static const std::map<std::string, std::string> names = {
            {"meet.example", "192.0.2.7"}, {"10.0.0.5", "10.0.0.5"}, {"127.0.0.1", "127.0.0.1"}};
        auto it = names.find(host);
        if (it == names.end()) return false;
        ip = it->second;
        return true;
    });
    // A typed address gives one entry without a closing semicolon and fails when it is empty, too
    // long or unknown. The list gives one closed entry per server and succeeds even when it is
    // empty; a server that does not resolve keeps its place with an empty host.
    const LinkCase cases[] = {
        {"typed address with its port", 1, "10.0.0.5", {}, 1, 2000, true, "TCP:10.0.0.5:2000"},
        {"typed name, default port", 1, "meet.example", {}, 0, 2000, true, "TCP:192.0.2.7:1089"},
        {"typed name that does not resolve", 1, "nowhere.invalid", {}, 0, 0, false, "(unchanged)"},
        {"typed but empty", 1, "", {"127.0.0.1"}, 0, 0, false, "(unchanged)"},
        {"typed but too long", 1, std::string(256, 'h'), {}, 0, 0, false, "(unchanged)"},
        {"two configured servers",
         0,
         "ignored",
         {"127.0.0.1", "meet.example"},
         0,
         0,
         true,
         "TCP:127.0.0.1:1089;TCP:192.0.2.7:1089;"},
        {"configured server that does not resolve",
         0,
         "",
         {"nowhere.invalid", "10.0.0.5"},
         1,
         21089,
         true,
         "TCP::21089;TCP:10.0.0.5:21089;"},
        {"no configured server", 0, "", {}, 0, 0, true, ""},
    };
    for (const LinkCase& k : cases) {
        std::string servers;
        for (const auto& s : k.defaults) servers += "<Server>" + s + "</Server>";
        // The list is part of the product file, so each case writes its own file and loads a new
        // object.
        WriteConfigXml("<DefaultServerList>" + servers + "</DefaultServerList>");
        auto c = Load();
        LoginParam lp;
        NetworkParam np;
        c->ReadLoginParam(lp);
        c->ReadNetParam(np);
        // Only the fields that matter to the link are overridden; the rest of both records is what
        // loading gave.
        lp.bSetServerAddr = k.setServerAddr;
        lp.strLastServerAddr = k.lastServer;
        // A marker that no link can equal, to show that a failed call leaves the old link alone.
        lp.strLoginAddrLink = "(unchanged)";
        np.bSetServerPort = k.setPort;
        np.dwServerPort = k.port;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c->MakeLoginAddrLink(lp, np), k.ok) << k.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(lp.strLoginAddrLink, k.link) << k.what;
    }
    // The system look-up: dotted text as it is, and the local name.
    confcfg::SetHostResolverForTest(nullptr);
    std::string ip;
    // With the system resolver back in place, dotted text has to come back as it is.
    EXPECT_TRUE(confcfg::DNSToIPString("10.9.8.7", ip));
    EXPECT_EQ(ip, "10.9.8.7");
    // Relies on the machine mapping its local name to the IPv4 loopback address.
    EXPECT_TRUE(confcfg::DNSToIPString("localhost", ip));
    EXPECT_EQ(ip, "127.0.0.1");
}

TEST_F(ConfConfigTest, AdjustByRoomConfigCases) {
    // A room that allows everything and sets limits far above the client's. Each case then edits
    // only what it is about, so any other change in the result comes from the client's own limits.
    auto room = [] {
        RoomConfig r;
        r.bEnableWB = r.bEnableWEB = r.bEnableApp = r.bEnableMedia = r.bEnableChat = r.bEnableFile = 1;
        r.bEnableVote = r.bEnablePhoneInvite = r.bEnableAudio = r.bEnableVideo = 1;
        r.bEnableMultiVideo = r.bEnableDualDisp = r.bEnableAVMix = 1;
        r.dwAudioBrdCount = r.dwVideoBrdCount = r.dwVideoRcvCountChair = r.dwVideoRcvCountAttender = 1000;
        r.dwVideoWidth = r.dwVideoHeight = r.dwVideoBitrate = r.dwVideoFrameRate = r.dwMediaBitrate = 100000;
        return r;
    };
    // edit changes the generous room, check looks at the client configuration afterwards, and
    // result is the expected return value, which equals the room's window mode.
    struct Case {
        const char* what;
        std::function<void(RoomConfig&)> edit;
        std::function<void(const ClientConfig&)> check;
        uint8_t result;
    } cases[] = {
        {"room without chat, 200 receivers",
         [](RoomConfig& r) {
             // The lower of the two limits wins: 200 is below the client's 300 and is taken, while
             // the chair's 1000 is above it and leaves 300.
             r.bEnableChat = 0;
             r.dwVideoRcvCountAttender = 200;
             r.bEnablePhoneInvite = 1;
         },
         [](const ClientConfig& c) {
             EXPECT_EQ(c.config.bEnableChat, 0);
             EXPECT_EQ(c.config.dwVideoRcvCountAttender, 200u);
             EXPECT_EQ(c.config.dwVideoRcvCountChair, 300u);
             EXPECT_EQ(c.config.bEnablePhoneInvite, 0);  // stays as configured
             EXPECT_EQ(c.config.bEnableWB, 1);
             EXPECT_EQ(c.nInitWndMode, 1);
         },
         0},
        {"room allows more than the client", [](RoomConfig&) {},
         [](const ClientConfig& c) {
             // The room offers 100000 for each of these, so the client's own values remain.
             EXPECT_EQ(c.config.dwVideoWidth, 720u);
             EXPECT_EQ(c.config.dwVideoBitrate, 512u);
             EXPECT_EQ(c.config.dwMediaBitrate, 256u);
             EXPECT_EQ(c.config.bEnableAVMix, 1);
         },
         0},
        {"room turns everything off and sets a window mode",
         [](RoomConfig& r) {
             // Replaces the whole room by a default one, in which the features are off and the
             // limits are zero, and then sets only the window mode.
             RoomConfig off;
             off.bWndMode = 3;
             r = off;
         },
         [](const ClientConfig& c) {
             // One sum stands for twelve switches, which are all expected to be off.
             EXPECT_EQ(c.config.bEnableWB + c.config.bEnableWEB + c.config.bEnableApp +
                           c.config.bEnableMedia + c.config.bEnableChat + c.config.bEnableFile +
                           c.config.bEnableVote + c.config.bEnableAudio + c.config.bEnableVideo +
                           c.config.bEnableMultiVideo + c.config.bEnableDualDisp + c.config.bEnableAVMix,
                       0);
             EXPECT_EQ(c.config.dwAudioBrdCount + c.config.dwVideoFrameRate + c.config.dwVideoHeight, 0u);
             EXPECT_EQ(c.config.bWndMode, 3);
             EXPECT_EQ(c.nInitWndMode, 3);
         },
         3},
    };
    for (const auto& k : cases) {
        // Adjusting changes the configuration that is held, so every case needs a new object;
        // otherwise an earlier room's limits would carry over.
        auto c = Load();
        RoomConfig r = room();
        k.edit(r);
        EXPECT_EQ(c->AdjustByRoomConfig(r), k.result) << k.what;
        ClientConfig cc;
        c->ReadClientConfig(cc);
        // Names the case in any failure reported from inside the check function, which does not
        // know it.
        SCOPED_TRACE(k.what);
        k.check(cc);
    }
    // A window mode of 0 replaces an earlier room's.
    auto c = Load();
    RoomConfig r = room();
    // The first room asks for mode 2 and the second for none. The room's mode goes back to 0, but
    // the initial window mode keeps the last mode that was not 0.
    r.bWndMode = 2;
    c->AdjustByRoomConfig(r);
    r.bWndMode = 0;
    EXPECT_EQ(c->AdjustByRoomConfig(r), 0);
    ClientConfig cc;
    c->ReadClientConfig(cc);
    EXPECT_EQ(cc.config.bWndMode, 0);
    EXPECT_EQ(cc.nInitWndMode, 2);
}

TEST_F(ConfConfigTest, FailedSaveIsReportedAndThePreviousSettingsSurvive) {
    auto c = Load();
    SysParam sp;
    c->ReadSysParam(sp);
    // A first change that is saved properly, so there is known content to compare with after the
    // failure.
    sp.wLanguage = 2;
    ASSERT_TRUE(c->WriteSysParam(sp));
    const std::string before = ReadFile(file_);

    // The temporary file cannot be made: the write fails.
    std::filesystem::create_directory(file_ + ".tmp");
    // A folder now occupies the temporary file's name, so opening it for writing fails. Unlike
    // removed permissions, this also works when the tests run as root.
    sp.wLanguage = 7;
    testing::internal::CaptureStderr();
    // Both the single writer and the full save have to report the failure; neither may touch the
    // file.
    EXPECT_FALSE(c->WriteSysParam(sp));
    EXPECT_FALSE(c->SaveConfig());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("previous file stays"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(file_), before);
    c->ReadSysParam(sp);
    // The change is lost for the file only. Memory holds the new value, and a later save can still
    // deliver it.
    EXPECT_EQ(sp.wLanguage, 7);  // kept in memory

    std::filesystem::remove(file_ + ".tmp");
    AVParam av;
    c->ReadAVParam(av);
    // Each save writes the whole document, so storing another section also brings the pending
    // language to disk.
    ASSERT_TRUE(c->WriteAVParam(av));  // any later save writes the pending change too
    EXPECT_EQ(Value("System", "Language"), "7");

    // Without a settings store nothing can be saved, and the writers say so.
    CConfConfig unopened;
    // Logging is expected for an object without a store, so stderr is captured; only the return
    // values are checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unopened.WriteSysParam(sp));
    EXPECT_FALSE(unopened.WriteWaterMarkParam(3));
    testing::internal::GetCapturedStderr();
}

TEST_F(ConfConfigTest, OemRecordComparisonAndUntouchedByInit) {
    auto c = Load();
    tagOEMInfo oem;
    oem.sProductName = "Brand";
    oem.sAboutInfo = "About";
    ASSERT_TRUE(c->WriteOEMInfoParam(oem));
    EXPECT_TRUE(c->IsEqualOEMInfo(oem));
    tagOEMInfo other = oem;
    // Differs by a single character in one field, so the comparison has to look at the texts
    // themselves.
    other.sAboutInfo = "About!";
    EXPECT_FALSE(c->IsEqualOEMInfo(other));
    // Resetting the configuration to its defaults has to leave the OEM record as it was written.
    c->InitConfig();
    tagOEMInfo kept;
    c->ReadOEMInfoParam(kept);
    EXPECT_EQ(kept.sProductName, "Brand");
    HotKeyDef hk;
    // Like the audio defaults, this call sets only part of the record: the switch goes to 0 while
    // the key code 81 stays.
    hk.bEnableHotKey = 1;
    hk.dwKeyQuit = 81;
    c->GetDefaultHotKeyDefParam(hk);
    EXPECT_EQ(hk.bEnableHotKey, 0);
    EXPECT_EQ(hk.dwKeyQuit, 81u);
    std::map<uint32_t, std::string> found;
    // The search reports success even though it finds nothing; callers have to look at the map and
    // not at the result.
    EXPECT_TRUE(c->SearchP2PSoftware(found));
    EXPECT_TRUE(found.empty());
}
