// QVTypeConvert: the one place where a record of the conference core
// becomes a user-interface mirror (CPPTOOC) and a mirror becomes a record
// (OCTOCPP). Every adaptor and callback of the bridge converts through it.
// Stateless; main thread only, like the mirrors. The record converters are
// generated from the mirrors' field lists (MirrorFields.h), so a field added
// to a mirror's list crosses both ways with no other change.
//
// Rules every overload keeps:
// - A nil mirror changes nothing and answers false; otherwise the answer is
//   true, also when a nested part (a nil sub-mirror) was left as it was.
// - Record to mirror writes every field the mirror names, into the mirror's
//   existing sub-mirrors. A sub-mirror whose scalars are read straight
//   (fullVideoMedia, ClientCapa, Proxy, DateTime, UserName) reads as zeros
//   toward the record when it is nil.
// - Mirror to record writes only the fields the mirror names; the caller
//   passes a record that is default-constructed or the one it updates.
// - A 64-bit mirror number of a 32-bit field keeps its low 32 bits toward
//   the record and is zero-extended from it; flags cross as bytes.
// - Texts cross as UTF-8 up to their first NUL. A record text that is not
//   valid UTF-8 arrives empty. Fixed-size record fields (the proxy's host,
//   user and password) take at most their size less one byte, cut at a
//   character boundary, and are always terminated.
// - Sequences keep their order. Toward a mirror an array is emptied first;
//   toward a record a list is appended to. Dictionaries are not emptied in
//   either direction (the video channel map toward a record excepted) and a
//   key already present keeps its entry toward a record.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/dispatch/IConfMainNotify.h"
#include "meetingcore/protocol/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"

struct WFILELISTITEM;

class QVTypeConvert {
public:
    // ---- texts ----
    static bool CPPTOOC(const std::string& text, std::string& mirror);
    static bool OCTOCPP(const std::string& mirror, std::string& text);
    // The text of a C string from the core: nullopt for null and for bytes
    // that are not UTF-8 (the events' nil).
    static std::optional<std::string> TextOrNil(const char* text);
    // Wide text (one 32-bit unit per code point) through its UTF-8 form;
    // units that are no code point become U+FFFD.
    static bool CPPTOOC(const std::wstring& text, std::string& mirror);
    static bool OCTOCPP(const std::string& mirror, std::wstring& text);
    static bool CPPTOOC(const std::vector<std::string>& texts, std::vector<std::string>& mirror);
    static bool OCTOCPP(const std::vector<std::string>& mirror, std::vector<std::string>& texts);
    static bool CPPTOOC(const std::list<std::string>& texts, std::vector<std::string>& mirror);
    static bool OCTOCPP(const std::vector<std::string>& mirror, std::list<std::string>& texts);
    static bool CPPTOOC(const std::list<std::wstring>& texts, std::vector<std::string>& mirror);
    static bool OCTOCPP(const std::vector<std::string>& mirror, std::list<std::wstring>& texts);

    // ---- GUIDs, by value ----
    static _guid_adaptor ToGuidAdaptor(const GUID& guid);
    // Data1 keeps its low 32 bits.
    static GUID FromGuidAdaptor(const _guid_adaptor& guid);

    // ---- rooms and users ----
    static bool CPPTOOC(const RoomInfo& room, const std::shared_ptr<RoomInfoObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<RoomInfoObj>& mirror, RoomInfo& room);
    static bool CPPTOOC(const std::list<RoomInfo>& rooms, std::vector<std::shared_ptr<RoomInfoObj>>& mirror);
    static bool CPPTOOC(const AudioChannel& channel, const std::shared_ptr<AudioChannelObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<AudioChannelObj>& mirror, AudioChannel& channel);
    static bool CPPTOOC(const VideoChannel& channel, const std::shared_ptr<VideoChannelObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<VideoChannelObj>& mirror, VideoChannel& channel);
    static bool CPPTOOC(const std::map<uint32_t, VideoChannel>& channels, VideoChannelDict& mirror);
    static bool OCTOCPP(const VideoChannelDict& mirror, std::map<uint32_t, VideoChannel>& channels);
    // Hands the adaptor a new copy of the manager.
    static bool CPPTOOC(const CVideoChannelManager& manager,
                        const std::shared_ptr<VideoChannelMgrAdaptor>& mirror);
    // False (the record's manager unchanged) when the adaptor holds none.
    static bool OCTOCPP(const std::shared_ptr<VideoChannelMgrAdaptor>& mirror, CVideoChannelManager& manager);
    static bool CPPTOOC(const RoomUserInfo& user, const std::shared_ptr<RoomUserInfoObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<RoomUserInfoObj>& mirror, RoomUserInfo& user);
    static bool CPPTOOC(const PRIVATETALKINFO& info, const std::shared_ptr<PrivatetalkInfoObj>& mirror);
    static bool CPPTOOC(const DeptNodeInfo& node, const std::shared_ptr<DeptNodeInfoObj>& mirror);

    // ---- window layout ----
    static bool CPPTOOC(const RoomWndState& state, const std::shared_ptr<RoomWndStateObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<RoomWndStateObj>& mirror, RoomWndState& state);
    static bool CPPTOOC(const RECORD_VIDEOITEMPOS& pos, const std::shared_ptr<RecordVideoItemPosObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<RecordVideoItemPosObj>& mirror, RECORD_VIDEOITEMPOS& pos);
    static bool CPPTOOC(const std::list<RECORD_VIDEOITEMPOS>& positions,
                        std::vector<std::shared_ptr<RecordVideoItemPosObj>>& mirror);
    // An element that is nil is skipped.
    static bool OCTOCPP(const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& mirror,
                        std::list<RECORD_VIDEOITEMPOS>& positions);

    // ---- media settings ----
    static bool CPPTOOC(const VideoParam& param, const std::shared_ptr<VideoParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<VideoParamObj>& mirror, VideoParam& param);
    static bool CPPTOOC(const AudioParam& param, const std::shared_ptr<AudioParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<AudioParamObj>& mirror, AudioParam& param);
    static bool CPPTOOC(const CameraParam& param, const std::shared_ptr<CameraParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<CameraParamObj>& mirror, CameraParam& param);
    // False, and nothing written, when the mirror has no `param`.
    static bool CPPTOOC(const RemoteAudioParam& param, const std::shared_ptr<RemoteAudioParamObj>& mirror);
    static bool CPPTOOC(const RemoteVideoParamItem& item,
                        const std::shared_ptr<RemoteVideoParamItemObj>& mirror);
    static bool CPPTOOC(const RemoteVideoParam& param, const std::shared_ptr<RemoteVideoParamObj>& mirror);
    static bool CPPTOOC(const RemoteCameraParam& param, const std::shared_ptr<RemoteCameraParamObj>& mirror);
    static bool CPPTOOC(const std::list<RemoteCameraParam>& params,
                        std::vector<std::shared_ptr<RemoteCameraParamObj>>& mirror);
    static bool CPPTOOC(const AudioMixParam& param, const std::shared_ptr<AudioMixParamObj>& mirror);
    static bool CPPTOOC(const VideoMixParam& param, const std::shared_ptr<VideoMixParamObj>& mirror);
    static bool CPPTOOC(const WFILELISTITEM& item, const std::shared_ptr<FileListItemObj>& mirror);

    // ---- group rooms ----
    static bool CPPTOOC(const GroupRoomUser& user, const std::shared_ptr<GroupRoomUserObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<GroupRoomUserObj>& mirror, GroupRoomUser& user);
    static bool CPPTOOC(const GroupRoomInfo& room, const std::shared_ptr<GroupRoomInfoObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<GroupRoomInfoObj>& mirror, GroupRoomInfo& room);

    // ---- configuration ----
    static bool CPPTOOC(const RoomConfig& config, const std::shared_ptr<RoomConfigObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<RoomConfigObj>& mirror, RoomConfig& config);
    static bool CPPTOOC(const ClientConfig& config, const std::shared_ptr<ClientConfigObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<ClientConfigObj>& mirror, ClientConfig& config);
    static bool CPPTOOC(const CaptionParam& param, const std::shared_ptr<CaptionParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<CaptionParamObj>& mirror, CaptionParam& param);
    static bool CPPTOOC(const LoginParam& param, const std::shared_ptr<LoginParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<LoginParamObj>& mirror, LoginParam& param);
    static bool CPPTOOC(const WNET_PROXY& proxy, const std::shared_ptr<WNetProxyObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<WNetProxyObj>& mirror, WNET_PROXY& proxy);
    static bool CPPTOOC(const NetworkParam& param, const std::shared_ptr<NetworkParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<NetworkParamObj>& mirror, NetworkParam& param);
    static bool CPPTOOC(const SysParam& param, const std::shared_ptr<SysParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<SysParamObj>& mirror, SysParam& param);
    static bool CPPTOOC(const AVParam& param, const std::shared_ptr<AVParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<AVParamObj>& mirror, AVParam& param);
    static bool CPPTOOC(const FileParam& param, const std::shared_ptr<FileParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<FileParamObj>& mirror, FileParam& param);
    static bool CPPTOOC(const RecordParam& param, const std::shared_ptr<RecordParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<RecordParamObj>& mirror, RecordParam& param);
    static bool CPPTOOC(const LocalRecordParam& param, const std::shared_ptr<LocalRecordParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<LocalRecordParamObj>& mirror, LocalRecordParam& param);
    static bool CPPTOOC(const MediaShareParam& param, const std::shared_ptr<MediaShareParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<MediaShareParamObj>& mirror, MediaShareParam& param);
    static bool CPPTOOC(const MsgNotifyParam& param, const std::shared_ptr<MsgNotifyParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<MsgNotifyParamObj>& mirror, MsgNotifyParam& param);
    static bool CPPTOOC(const VideoOSDParam& param, const std::shared_ptr<VideoOSDParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<VideoOSDParamObj>& mirror, VideoOSDParam& param);
    static bool CPPTOOC(const DocShareParam& param, const std::shared_ptr<DocShareParamObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<DocShareParamObj>& mirror, DocShareParam& param);
    static bool CPPTOOC(const HotKeyDef& param, const std::shared_ptr<HotKeyDefObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<HotKeyDefObj>& mirror, HotKeyDef& param);
    static bool CPPTOOC(const tagOEMInfo& info, const std::shared_ptr<tagOEMInfoObj>& mirror);
    static bool OCTOCPP(const std::shared_ptr<tagOEMInfoObj>& mirror, tagOEMInfo& info);
};
