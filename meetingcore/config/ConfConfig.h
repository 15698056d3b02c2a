// The configuration object of the conference core (see IConfConfig.h). Its
// settings file is read and written section by section from tables
// (ConfigSection.h); each group of sections lives in a file of its own with
// the defaults of its records beside its tables: ConfConfigLogin.cc (login,
// system, network), ConfConfigMedia.cc (audio, video, cameras, AV, media
// sharing, on-screen display), ConfConfigRecords.cc (files, recording,
// captions, local recording, document sharing), ConfConfigWindow.cc
// (notifications, hot keys, watermark, OEM). ConfConfig.cc holds the product
// configuration ("config.xml") and the whole-file load and save.
#pragma once

#include <string>

#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/config/XmlPersist.h"

class CConfConfig : public IConfConfig {
public:
    CConfConfig();
    ~CConfConfig() override;

    bool SetConfigPath(char const* configFile, char const* dataFolder) override;
    bool IsHardwareClient() override;
    bool InitConfig() override;
    bool LoadConfig(void* module) override;
    bool SaveConfig() override;
    bool GetDefaultAudioParam(AudioParam& param) override;
    bool GetDefaultVideoParam(VideoParam& param) override;
    bool ReadClientConfig(ClientConfig& config) override;
    uint8_t AdjustByRoomConfig(RoomConfig& room) override;
    bool WriteClientConfig(ClientConfig const& config) override;
    bool ReadLoginParam(LoginParam& param) override;
    bool WriteLoginParam(LoginParam const& param) override;
    bool MakeLoginAddrLink(LoginParam& login, NetworkParam& net) override;
    bool ReadSysParam(SysParam& param) override;
    bool WriteSysParam(SysParam const& param) override;
    bool ReadNetParam(NetworkParam& param) override;
    bool WriteNetParam(NetworkParam const& param) override;
    bool GetDefaultNetParam(NetworkParam& param) override;
    bool ReadAVParam(AVParam& param) override;
    bool WriteAVParam(AVParam const& param) override;
    bool ReadVideoParam(VideoParam& param, uint8_t channel) override;
    bool WriteVideoParam(VideoParam const& param, uint8_t channel) override;
    bool ReadAudioParam(AudioParam& param) override;
    bool WriteAudioParam(AudioParam const& param) override;
    bool ReadCameraParam(CameraParam& param, uint8_t channel) override;
    bool WriteCameraParam(CameraParam const& param, uint8_t channel) override;
    bool ReadFileParam(FileParam& param) override;
    bool WriteFileParam(FileParam const& param) override;
    bool ReadRecordParam(RecordParam& param) override;
    bool WriteRecordParam(RecordParam const& param) override;
    bool WriteCaptionParam(CaptionParam const& param) override;
    bool ReadCaptionParam(CaptionParam& param) override;
    bool WriteLocalRecordParam(LocalRecordParam const& param) override;
    bool ReadLocalRecordParam(LocalRecordParam& param) override;
    bool WriteMediaShareParam(MediaShareParam const& param) override;
    bool ReadMediaShareParam(MediaShareParam& param) override;
    bool GetDefaultMsgNotifyParam(MsgNotifyParam& param) override;
    bool WriteMsgNotifyParam(MsgNotifyParam const& param) override;
    bool ReadMsgNotifyParam(MsgNotifyParam& param) override;
    bool GetDefaultOSDParam(VideoOSDParam& param) override;
    bool WriteOSDParam(VideoOSDParam const& param) override;
    bool ReadOSDParam(VideoOSDParam& param) override;
    bool SearchP2PSoftware(std::map<uint32_t, std::string>& found) override;
    bool WriteDocShareParam(DocShareParam const& param) override;
    bool ReadDocShareParam(DocShareParam& param) override;
    bool GetDefaultHotKeyDefParam(HotKeyDef& param) override;
    bool WriteHotKeyDefParam(HotKeyDef const& param) override;
    bool ReadHotKeyDefParam(HotKeyDef& param) override;
    bool ReadAppCustomParam(char const* name, std::string& value) override;
    bool WriteWaterMarkParam(int timer) override;
    bool ReadWaterMarkParam(int& timer) override;
    bool ReadOEMInfoParam(tagOEMInfo& info) override;
    bool WriteOEMInfoParam(tagOEMInfo const& info) override;
    bool IsEqualOEMInfo(tagOEMInfo info) override;

    // Reads "config.xml" into the client configuration; false when no path
    // was set, the file does not parse or has no "root".
    bool LoadClientConfig();

private:
    // The records' first values, one group each (the product configuration's
    // are InitConfig's own); `data` is the data folder.
    void InitLoginDefaults();
    void InitMediaDefaults(const std::string& data);
    void InitRecordDefaults(const std::string& data);
    void InitWindowDefaults();

    void LoadSysParam();
    void LoadLoginParam();
    void LoadAudioParam();
    void LoadVideoParam(int channel);
    void LoadCameraParam(int channel);
    void LoadFileParam();
    void LoadRecordParam();
    void LoadCaptionParam();
    void LoadNetParam();
    void LoadAVParam();
    void LoadLocalRecordParam();
    void LoadMediaShareParam();
    void LoadMsgNotifyParam();
    void LoadOSDParam();
    void LoadDocShareParam();
    void LoadHotKeyParam();
    void LoadWaterMarkParam();
    void LoadOEMParam();

    bool SaveSysParam();
    bool SaveLoginParam();
    bool SaveAudioParam();
    bool SaveVideoParams();
    bool SaveCameraParams();
    bool SaveFileParam();
    bool SaveRecordParam();
    bool SaveCaptionParam();
    bool SaveNetParam();
    bool SaveAVParam();
    bool SaveLocalRecordParam();
    bool SaveMediaShareParam();
    bool SaveMsgNotifyParam();
    bool SaveOSDParam();
    bool SaveDocShareParam();
    bool SaveHotKeyParam();
    bool SaveWaterMarkParam();
    bool SaveOEMParam();

    int VideoSlot(uint8_t channel) const;

    std::string m_strConfigFile;
    std::string m_strDataFolder;
    CXmlPersist m_XmlPersist;
    void* m_hModule = nullptr;
    ClientConfig m_ClientConfig;
    LoginParam m_LoginParam;
    SysParam m_SysParam;
    NetworkParam m_NetworkParam;
    AVParam m_AVParam;
    VideoParam m_VideoParam[MAX_VIDEOCHANNEL_COUNT];
    AudioParam m_AudioParam;
    CameraParam m_CameraParam[MAX_VIDEOCHANNEL_COUNT];
    FileParam m_FileParam;
    RecordParam m_RecordParam;
    CaptionParam m_CaptionParam;
    LocalRecordParam m_LocalRecordParam;
    MediaShareParam m_MediaShareParam;
    MsgNotifyParam m_MsgNotifyParam;
    VideoOSDParam m_VideoOSDParam;
    DocShareParam m_DocShareParam;
    HotKeyDef m_HotKeyDef;
    tagOEMInfo m_OEMInfo;
    int32_t m_nWaterMarkTimer = 1;
};
