// The conference core's configuration: the read-only product configuration
// ("config.xml" in the bundle's Resources) and the user settings
// ("configData.xml" in the data folder). Used from the user-interface thread
// only.
//
// Read operations copy the kept record out. Write operations of a user
// settings record keep the caller's record and save that record's section at
// once; they return whether the section reached the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/records/ConfRecords.h"

class IConfConfig {
public:
    virtual bool SetConfigPath(char const* configFile, char const* dataFolder) = 0;
    virtual bool IsHardwareClient() = 0;
    virtual bool InitConfig() = 0;
    virtual bool LoadConfig(void* module) = 0;
    virtual bool SaveConfig() = 0;
    virtual bool GetDefaultAudioParam(AudioParam& param) = 0;
    virtual bool GetDefaultVideoParam(VideoParam& param) = 0;
    virtual bool ReadClientConfig(ClientConfig& config) = 0;
    // Lowers the client's switches and limits to the room's; returns the
    // room's window mode.
    virtual uint8_t AdjustByRoomConfig(RoomConfig& room) = 0;
    virtual bool WriteClientConfig(ClientConfig const& config) = 0;
    virtual bool ReadLoginParam(LoginParam& param) = 0;
    virtual bool WriteLoginParam(LoginParam const& param) = 0;
    // Builds login.strLoginAddrLink, the address link of the login servers.
    virtual bool MakeLoginAddrLink(LoginParam& login, NetworkParam& net) = 0;
    virtual bool ReadSysParam(SysParam& param) = 0;
    virtual bool WriteSysParam(SysParam const& param) = 0;
    virtual bool ReadNetParam(NetworkParam& param) = 0;
    virtual bool WriteNetParam(NetworkParam const& param) = 0;
    virtual bool GetDefaultNetParam(NetworkParam& param) = 0;
    virtual bool ReadAVParam(AVParam& param) = 0;
    virtual bool WriteAVParam(AVParam const& param) = 0;
    virtual bool ReadVideoParam(VideoParam& param, uint8_t channel) = 0;
    virtual bool WriteVideoParam(VideoParam const& param, uint8_t channel) = 0;
    virtual bool ReadAudioParam(AudioParam& param) = 0;
    virtual bool WriteAudioParam(AudioParam const& param) = 0;
    virtual bool ReadCameraParam(CameraParam& param, uint8_t channel) = 0;
    virtual bool WriteCameraParam(CameraParam const& param, uint8_t channel) = 0;
    virtual bool ReadFileParam(FileParam& param) = 0;
    virtual bool WriteFileParam(FileParam const& param) = 0;
    virtual bool ReadRecordParam(RecordParam& param) = 0;
    virtual bool WriteRecordParam(RecordParam const& param) = 0;
    virtual bool WriteCaptionParam(CaptionParam const& param) = 0;
    virtual bool ReadCaptionParam(CaptionParam& param) = 0;
    virtual bool WriteLocalRecordParam(LocalRecordParam const& param) = 0;
    virtual bool ReadLocalRecordParam(LocalRecordParam& param) = 0;
    virtual bool WriteMediaShareParam(MediaShareParam const& param) = 0;
    virtual bool ReadMediaShareParam(MediaShareParam& param) = 0;
    virtual bool GetDefaultMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual bool WriteMsgNotifyParam(MsgNotifyParam const& param) = 0;
    virtual bool ReadMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual bool GetDefaultOSDParam(VideoOSDParam& param) = 0;
    virtual bool WriteOSDParam(VideoOSDParam const& param) = 0;
    virtual bool ReadOSDParam(VideoOSDParam& param) = 0;
    // No peer-to-peer software is looked for on this platform.
    virtual bool SearchP2PSoftware(std::map<uint32_t, std::string>& found) = 0;
    virtual bool WriteDocShareParam(DocShareParam const& param) = 0;
    virtual bool ReadDocShareParam(DocShareParam& param) = 0;
    virtual bool GetDefaultHotKeyDefParam(HotKeyDef& param) = 0;
    virtual bool WriteHotKeyDefParam(HotKeyDef const& param) = 0;
    virtual bool ReadHotKeyDefParam(HotKeyDef& param) = 0;
    virtual bool ReadAppCustomParam(char const* name, std::string& value) = 0;
    virtual bool WriteWaterMarkParam(int timer) = 0;
    virtual bool ReadWaterMarkParam(int& timer) = 0;
    virtual bool ReadOEMInfoParam(tagOEMInfo& info) = 0;
    virtual bool WriteOEMInfoParam(tagOEMInfo const& info) = 0;
    virtual bool IsEqualOEMInfo(tagOEMInfo info) = 0;
    virtual ~IConfConfig() = default;
};
