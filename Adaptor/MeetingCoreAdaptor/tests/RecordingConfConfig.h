// Test support: a configuration (IConfConfig) that writes each call to a
// CallLog as "Operation" (with the channel for the per-channel records),
// keeps one record of each kind, hands a copy of it to every read and keeps
// what every write gives it. `answer` is what every operation returns.
#pragma once

#include <map>
#include <string>

#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/testing/CallLog.h"

namespace bridgetest {

// Lets code under test read and write settings held in plain public fields, with no file behind
// them. A test fills the fields, sets the answer, runs the code and then looks at the fields and
// the log. The plain record operations go through Read or Write, which log the name, copy the
// record and return the answer in that order. Calls with arguments to log, a range to check or a
// result of their own do their steps by hand. The log holds names rather than record contents, so
// what was written has to be checked in the fields.
class RecordingConfConfig : public IConfConfig {
public:
    qvtest::CallLog log;
    // Three operations take their result elsewhere: AdjustByRoomConfig from the room,
    // ReadAppCustomParam from the lookup and IsEqualOEMInfo from the comparison. A channel out of
    // range also gives false, whatever this holds.
    bool answer = true;

    ClientConfig client;
    // A copy of the room passed to the latest AdjustByRoomConfig. No read hands it out; it is here
    // for the test to inspect.
    RoomConfig adjustedBy;
    LoginParam login;
    SysParam sys;
    NetworkParam net;
    // The default records have no write operation, so they hold what the test puts there.
    // WriteNetParam changes net and leaves this one alone.
    NetworkParam defaultNet;
    AVParam av;
    // Keyed by channel. A read of a channel without an entry adds one, so the size counts channels
    // read as well as channels written.
    std::map<int, VideoParam> video;
    AudioParam audio;
    AudioParam defaultAudio;
    VideoParam defaultVideo;
    std::map<int, CameraParam> camera;
    FileParam file;
    RecordParam record;
    CaptionParam caption;
    LocalRecordParam localRecord;
    MediaShareParam mediaShare;
    MsgNotifyParam msgNotify;
    MsgNotifyParam defaultMsgNotify;
    VideoOSDParam osd;
    VideoOSDParam defaultOsd;
    DocShareParam docShare;
    HotKeyDef hotKey;
    // Filled by the test alone, since no operation here writes it; a name that is absent makes
    // ReadAppCustomParam fail.
    std::map<std::string, std::string> custom;
    std::map<uint32_t, std::string> p2p;
    int waterMark = 0;
    tagOEMInfo oem;
    // What MakeLoginAddrLink writes into the link.
    std::string link = "TCP:10.0.0.1:1089";

    bool SetConfigPath(char const* configFile, char const* dataFolder) override {
        log.Add("SetConfigPath", configFile, dataFolder);
        return answer;
    }
    bool IsHardwareClient() override { return Note("IsHardwareClient"); }
    bool InitConfig() override { return Note("InitConfig"); }
    // Logs 1 for a module and 0 for null, because the address itself would differ from run to run
    // and could not be compared.
    bool LoadConfig(void* module) override {
        log.Add("LoadConfig", module ? 1 : 0);
        return answer;
    }
    bool SaveConfig() override { return Note("SaveConfig"); }
    bool GetDefaultAudioParam(AudioParam& p) override {
        return Read("GetDefaultAudioParam", defaultAudio, p);
    }
    bool GetDefaultVideoParam(VideoParam& p) override {
        return Read("GetDefaultVideoParam", defaultVideo, p);
    }
    bool ReadClientConfig(ClientConfig& c) override { return Read("ReadClientConfig", client, c); }
    // The result is the room's own bWndMode, so a test steers it through the argument and not
    // through the answer. The room is left unchanged although it comes by non-const reference.
    uint8_t AdjustByRoomConfig(RoomConfig& room) override {
        log.Add("AdjustByRoomConfig");
        adjustedBy = room;
        return room.bWndMode;
    }
    bool WriteClientConfig(ClientConfig const& c) override { return Write("WriteClientConfig", client, c); }
    bool ReadLoginParam(LoginParam& p) override { return Read("ReadLoginParam", login, p); }
    bool WriteLoginParam(LoginParam const& p) override { return Write("WriteLoginParam", login, p); }
    bool MakeLoginAddrLink(LoginParam& l, NetworkParam& n) override {
        log.Add("MakeLoginAddrLink", static_cast<int>(l.bSetServerAddr), n.dwServerPort);
        // The link is written only on success. With a false answer the caller's strLoginAddrLink
        // stays as it was, unlike Read, which fills its target either way.
        if (answer) l.strLoginAddrLink = link;
        return answer;
    }
    bool ReadSysParam(SysParam& p) override { return Read("ReadSysParam", sys, p); }
    bool WriteSysParam(SysParam const& p) override { return Write("WriteSysParam", sys, p); }
    bool ReadNetParam(NetworkParam& p) override { return Read("ReadNetParam", net, p); }
    bool WriteNetParam(NetworkParam const& p) override { return Write("WriteNetParam", net, p); }
    bool GetDefaultNetParam(NetworkParam& p) override { return Read("GetDefaultNetParam", defaultNet, p); }
    bool ReadAVParam(AVParam& p) override { return Read("ReadAVParam", av, p); }
    bool WriteAVParam(AVParam const& p) override { return Write("WriteAVParam", av, p); }
    bool ReadVideoParam(VideoParam& p, uint8_t channel) override {
        log.Add("ReadVideoParam", channel);
        // The call is logged before this check, so a refused channel still shows in the log. Valid
        // channels run from 0 to MAX_VIDEOCHANNEL_COUNT - 1; for others the caller's record is
        // untouched.
        if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
        // The map's operator[] creates a value-initialised record for a channel not seen before,
        // so such a read still overwrites the caller's record.
        p = video[channel];
        return answer;
    }
    bool WriteVideoParam(VideoParam const& p, uint8_t channel) override {
        log.Add("WriteVideoParam", channel);
        if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
        // Stored even when the answer is false, so a test can see what was sent by a write that
        // reports failure.
        video[channel] = p;
        return answer;
    }
    bool ReadAudioParam(AudioParam& p) override { return Read("ReadAudioParam", audio, p); }
    bool WriteAudioParam(AudioParam const& p) override { return Write("WriteAudioParam", audio, p); }
    bool ReadCameraParam(CameraParam& p, uint8_t channel) override {
        log.Add("ReadCameraParam", channel);
        if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
        p = camera[channel];
        return answer;
    }
    bool WriteCameraParam(CameraParam const& p, uint8_t channel) override {
        log.Add("WriteCameraParam", channel);
        // Returns before the store, so the map never gains a key outside the channel range.
        if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
        camera[channel] = p;
        return answer;
    }
    bool ReadFileParam(FileParam& p) override { return Read("ReadFileParam", file, p); }
    bool WriteFileParam(FileParam const& p) override { return Write("WriteFileParam", file, p); }
    bool ReadRecordParam(RecordParam& p) override { return Read("ReadRecordParam", record, p); }
    bool WriteRecordParam(RecordParam const& p) override { return Write("WriteRecordParam", record, p); }
    bool WriteCaptionParam(CaptionParam const& p) override { return Write("WriteCaptionParam", caption, p); }
    bool ReadCaptionParam(CaptionParam& p) override { return Read("ReadCaptionParam", caption, p); }
    bool WriteLocalRecordParam(LocalRecordParam const& p) override {
        return Write("WriteLocalRecordParam", localRecord, p);
    }
    bool ReadLocalRecordParam(LocalRecordParam& p) override {
        return Read("ReadLocalRecordParam", localRecord, p);
    }
    bool WriteMediaShareParam(MediaShareParam const& p) override {
        return Write("WriteMediaShareParam", mediaShare, p);
    }
    bool ReadMediaShareParam(MediaShareParam& p) override {
        return Read("ReadMediaShareParam", mediaShare, p);
    }
    bool GetDefaultMsgNotifyParam(MsgNotifyParam& p) override {
        return Read("GetDefaultMsgNotifyParam", defaultMsgNotify, p);
    }
    bool WriteMsgNotifyParam(MsgNotifyParam const& p) override {
        return Write("WriteMsgNotifyParam", msgNotify, p);
    }
    bool ReadMsgNotifyParam(MsgNotifyParam& p) override { return Read("ReadMsgNotifyParam", msgNotify, p); }
    bool GetDefaultOSDParam(VideoOSDParam& p) override { return Read("GetDefaultOSDParam", defaultOsd, p); }
    bool WriteOSDParam(VideoOSDParam const& p) override { return Write("WriteOSDParam", osd, p); }
    bool ReadOSDParam(VideoOSDParam& p) override { return Read("ReadOSDParam", osd, p); }
    bool SearchP2PSoftware(std::map<uint32_t, std::string>& found) override {
        log.Add("SearchP2PSoftware");
        // Replaces the caller's map as a whole; entries it held before the call are gone.
        found = p2p;
        return answer;
    }
    bool WriteDocShareParam(DocShareParam const& p) override {
        return Write("WriteDocShareParam", docShare, p);
    }
    bool ReadDocShareParam(DocShareParam& p) override { return Read("ReadDocShareParam", docShare, p); }
    bool GetDefaultHotKeyDefParam(HotKeyDef& p) override {
        log.Add("GetDefaultHotKeyDefParam");
        // Only this field is set. The rest of the caller's record keeps its earlier values, and
        // the kept hotKey plays no part.
        p.bEnableHotKey = 0;
        return answer;
    }
    bool WriteHotKeyDefParam(HotKeyDef const& p) override { return Write("WriteHotKeyDefParam", hotKey, p); }
    bool ReadHotKeyDefParam(HotKeyDef& p) override { return Read("ReadHotKeyDefParam", hotKey, p); }
    bool ReadAppCustomParam(char const* name, std::string& value) override {
        log.Add("ReadAppCustomParam", name);
        // The null test comes first because find would build a std::string from the pointer, which
        // is undefined for null. A null name thus ends up as not found.
        auto it = name ? custom.find(name) : custom.end();
        // A missing name leaves the caller's value as it was.
        if (it == custom.end()) return false;
        value = it->second;
        return true;
    }
    bool WriteWaterMarkParam(int timer) override {
        log.Add("WriteWaterMarkParam", timer);
        waterMark = timer;
        return answer;
    }
    bool ReadWaterMarkParam(int& timer) override {
        log.Add("ReadWaterMarkParam");
        timer = waterMark;
        return answer;
    }
    bool ReadOEMInfoParam(tagOEMInfo& info) override { return Read("ReadOEMInfoParam", oem, info); }
    bool WriteOEMInfoParam(tagOEMInfo const& info) override { return Write("WriteOEMInfoParam", oem, info); }
    bool IsEqualOEMInfo(tagOEMInfo info) override {
        log.Add("IsEqualOEMInfo");
        // Compares with the kept record, so after WriteOEMInfoParam the same info compares against
        // what was just written.
        return info == oem;
    }

private:
    bool Note(const char* name) {
        log.Add(name);
        return answer;
    }
    // One T serves both parameters, so the kept record and the caller's must have exactly the same
    // type; a mismatched pair does not compile.
    template <typename T>
    bool Read(const char* name, const T& kept, T& out) {
        log.Add(name);
        // Copied before the answer is looked at: with answer false the caller gets both the record
        // and a failure.
        out = kept;
        return answer;
    }
    template <typename T>
    bool Write(const char* name, T& kept, const T& in) {
        log.Add(name);
        // A full copy, so later changes to the caller's record do not reach the kept one.
        kept = in;
        return answer;
    }
};

}  // namespace bridgetest
