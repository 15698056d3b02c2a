// What the in-room procedures (the in-room action and the two room switches)
// need of the data container: its room data, its sessions, the protocol
// writer and the room's components. The data container implements it in the
// client; tests implement it with recording doubles. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "framecore/zarivuve/WNotify.h"
#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/protocol/IConfMsgWriter.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/room/IUserManager.h"

class IRoomContext {
public:
    // ---- room data ----
    virtual IConfMsgWriter& Writer() = 0;
    virtual IConfConfig& Config() = 0;
    // The users of the current room.
    virtual IUserManager& UserManager() = 0;
    // The main room's users, kept while a group room is current.
    virtual IUserManager& MainRoomUserManager() = 0;
    virtual RoomInfo& CurRoomInfo() = 0;
    // The main room, kept while a group room is current.
    virtual RoomInfo& MainRoomInfo() = 0;
    // The front server's room list.
    virtual std::list<RoomInfo>& RoomList() = 0;
    // The current room's configuration from its room login reply.
    virtual RoomConfig& RoomConfigOfRoom() = 0;
    virtual RoomSrvInfo& RoomServers() = 0;
    // The login dialog's working copy of the login parameters.
    virtual LoginParam& LoginParamCache() = 0;

    // ---- sessions ----
    // The room session (0 when none).
    virtual uint16_t& MainSessionID() = 0;
    // The main room's session kept open while a group room is current.
    virtual uint16_t& MainRoomSessionID() = 0;
    virtual uint16_t LoginSessionID() = 0;
    // A reliable session whose events reach the session event processors;
    // 0 when it cannot be made.
    virtual uint16_t CreateRoomSession(char const* addrLink, uint16_t appID) = 0;
    // Close the session without sending anything and forget its id.
    virtual void CloseMainSession() = 0;
    virtual void CloseLoginSession() = 0;
    // Leaves every room and front-server login and destroys the components.
    virtual void ExitRoom() = 0;
    virtual void OnTimer(uint32_t timerID) = 0;
    // What a procedure must let go of before the states that own it are
    // deleted (its message handler): `release` runs at the container's
    // shutdown. The owner removes its entry before it is destroyed.
    virtual void AddWorkerStop(void const* owner, std::function<void()> release) = 0;
    virtual void RemoveWorkerStop(void const* owner) = 0;

    // ---- components ----
    virtual bool HasMediaTransport() = 0;
    // Receive or stop receiving a user's audio: one playback source per user,
    // so a second start or a stop without a source does nothing.
    virtual void StartRecvUserAudio(uint32_t userID) = 0;
    virtual void StopRecvUserAudio(uint32_t userID) = 0;
    // Logs the media transport in to the current room's media server; the
    // answer comes through `notify`. False when it does not start.
    virtual bool SwitchGroupRoom(WBASE_NOTIFY* notify) = 0;
    virtual bool SwitchMainRoom(WBASE_NOTIFY* notify) = 0;
    virtual void UpdateWBAccessMode() = 0;
    // False without an audio device.
    virtual bool SetPlaySoftMute(int8_t mute) = 0;
    virtual bool ApplyAudioParam(AudioParam& param) = 0;
    virtual bool ApplyVideoParam(VideoParam& param) = 0;
    virtual bool ApplyCameraParem(CameraParam& param, uint8_t channel) = 0;
    virtual bool ApplyNetParam(NetworkParam& param) = 0;

    // ---- devices ----
    // The audio device's capture and playback device names; false without
    // an audio device.
    virtual bool GetAudioDeviceNames(std::list<std::wstring>& capture, std::list<std::wstring>& playback) = 0;
    // Video device objects made for the room (one per local channel).
    virtual int GetVideoDevCount() = 0;
    virtual bool HasVideoDevice(int index) = 0;
    // Cameras as the first video device object lists them (0 without one).
    virtual int GetVideoCapDeviceCount() = 0;
    virtual bool GetVideoCapDeviceName(int camera, std::wstring& name) = 0;
    // The video inputs of one device object; false when it does not exist.
    virtual bool GetVideoInputNames(int device, std::list<std::wstring>& inputs) = 0;

    // ---- group rooms ----
    virtual void AddGroupRoom(std::list<GroupRoomInfo> const& rooms) = 0;
    virtual void DelGroupRoom(std::list<uint32_t>& roomIDs) = 0;
    virtual void UpdateGroupRoomInfo(GroupRoomInfo const& room) = 0;

protected:
    ~IRoomContext() = default;
};
