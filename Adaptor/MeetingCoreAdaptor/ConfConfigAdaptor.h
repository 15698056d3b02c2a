// ConfConfigAdaptor: the user interface's only way to the settings of the
// conference core, the product settings read from "config.xml" and the user
// settings kept in "configData.xml". One message per record and direction:
// a read lets the core fill a fresh record and copies it into the caller's
// mirror; a write copies the mirror into a fresh record and hands it to the
// core, which keeps it and saves that section of "configData.xml" at once
// (the product settings only in memory).
//
// Made by the data container facade (ConfDataContainerAdaptor::config) over
// the container's configuration, which it never owns. Main thread only;
// with no configuration behind it every message answers NO and does nothing.
//
// Results: the core's answer, except where a comment says otherwise. A write
// given nil writes nothing and answers NO; a read given nil still asks the
// core and answers as it does. The per-channel messages take channels 0 to 5
// (the core refuses others, and the mirror of a refused read is zeroed).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"

class IConfConfig;

class ConfConfigAdaptor {
public:
    // initWithConfig:
    explicit ConfConfigAdaptor(IConfConfig* config);

    IConfConfig* confConfig() const { return m_pConfConfig; }
    void setConfConfig(IConfConfig* config) { m_pConfConfig = config; }

    // ---- whole configuration ----
    BOOL isHardwareClient();
    // Every setting back to its default, in memory only.
    BOOL initConfig();
    BOOL saveConfig();
    // The module handle is passed on unchanged.
    BOOL loadConfig(void* module);
    // Re-reads "config.xml"; NO unless the configuration is the core's own
    // class.
    BOOL loadClientConfig();

    // ---- records with converters ----
    void GetDefaultVideoParam(const std::shared_ptr<VideoParamObj>& param);
    void GetDefaultAudioParam(const std::shared_ptr<AudioParamObj>& param);
    BOOL ReadClientConfig(const std::shared_ptr<ClientConfigObj>& config);
    // Replaces the product settings in memory.
    BOOL WriteClientConfig(const std::shared_ptr<ClientConfigObj>& config);
    // Lowers the client's switches and limits to the room's; the mirror is
    // only read.
    void AdjustByRoomConfig(const std::shared_ptr<RoomConfigObj>& config);
    // NO for nil.
    BOOL ReadLoginParam(const std::shared_ptr<LoginParamObj>& param);
    BOOL WriteLoginParam(const std::shared_ptr<LoginParamObj>& param);
    // Builds the login server link into the login mirror's strLoginAddrLink
    // (the whole login mirror is written back whatever the core answered);
    // NO without calling the core when either mirror is nil.
    BOOL MakeLoginAddrLink(const std::shared_ptr<LoginParamObj>& login,
                           const std::shared_ptr<NetworkParamObj>& NetParam);
    // NO for nil.
    BOOL ReadNetParam(const std::shared_ptr<NetworkParamObj>& param);
    BOOL WriteNetParam(const std::shared_ptr<NetworkParamObj>& param);
    void GetDefaultNetParam(const std::shared_ptr<NetworkParamObj>& param);
    BOOL ReadVideoParam(const std::shared_ptr<VideoParamObj>& param, uint8_t MediaID);
    BOOL WriteVideoParam(const std::shared_ptr<VideoParamObj>& param, uint8_t MediaID);
    BOOL ReadAudioParam(const std::shared_ptr<AudioParamObj>& param);
    BOOL WriteAudioParam(const std::shared_ptr<AudioParamObj>& param);
    BOOL WriteCaptionParam(const std::shared_ptr<CaptionParamObj>& param);
    BOOL ReadCaptionParam(const std::shared_ptr<CaptionParamObj>& param);

    // ---- the other sections ----
    BOOL ReadSysParam(const std::shared_ptr<SysParamObj>& param);
    BOOL WriteSysParam(const std::shared_ptr<SysParamObj>& param);
    BOOL ReadAVParam(const std::shared_ptr<AVParamObj>& param);
    BOOL WriteAVParam(const std::shared_ptr<AVParamObj>& param);
    BOOL ReadCameraParam(const std::shared_ptr<CameraParamObj>& param, uint8_t MediaID);
    BOOL WriteCameraParam(const std::shared_ptr<CameraParamObj>& param, uint8_t MediaID);
    BOOL ReadFileParam(const std::shared_ptr<FileParamObj>& param);
    BOOL WriteFileParam(const std::shared_ptr<FileParamObj>& param);
    BOOL ReadRecordParam(const std::shared_ptr<RecordParamObj>& param);
    BOOL WriteRecordParam(const std::shared_ptr<RecordParamObj>& param);
    BOOL ReadLocalRecordParam(const std::shared_ptr<LocalRecordParamObj>& param);
    BOOL WriteLocalRecordParam(const std::shared_ptr<LocalRecordParamObj>& param);
    // The play list replaces what the mirror's array held.
    BOOL ReadMediaShareParam(const std::shared_ptr<MediaShareParamObj>& param);
    BOOL WriteMediaShareParam(const std::shared_ptr<MediaShareParamObj>& param);
    void GetDefaultMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param);
    BOOL ReadMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param);
    BOOL WriteMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param);
    void GetDefaultOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    BOOL ReadOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    BOOL WriteOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    BOOL ReadDocShareParam(const std::shared_ptr<DocShareParamObj>& param);
    BOOL WriteDocShareParam(const std::shared_ptr<DocShareParamObj>& param);
    // Only the switch gets a default (NO); the keys reach the mirror as 0.
    BOOL GetDefaultHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param);
    BOOL ReadHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param);
    BOOL WriteHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param);

    // ---- values without a record ----
    // The core keeps a 32-bit value: the write passes the low 32 bits, the
    // read stores the value sign-extended (also when the core answers NO).
    BOOL WriteWaterMarkParam(int64_t timer);
    BOOL ReadWaterMarkParam(int64_t& timer);
    // The custom parameter of "config.xml" of that name; Value is set in
    // every case (empty when the parameter is absent).
    BOOL ReadAppCustomParam(const std::string& name, std::string& Value);
    // Adds what the core found, key by key; the core finds nothing on this
    // platform.
    BOOL SearchP2PSoftware(std::map<uint64_t, std::string>& found);
    // Whether the stored branding equals the mirror's 17 texts (nil compares
    // 17 empty texts).
    BOOL IsEqualOEMInfo(const std::shared_ptr<tagOEMInfoObj>& info);
    BOOL WriteOEMInfoParam(const std::shared_ptr<tagOEMInfoObj>& info);
    BOOL ReadOEMInfoParam(const std::shared_ptr<tagOEMInfoObj>& info);

private:
    IConfConfig* m_pConfConfig;
};
