// The data container as the in-room procedures see it.
#pragma once

#include "meetingcore/inroom/IRoomContext.h"

// A forward declaration is enough because this header only holds a reference; the source file
// includes the full type.
class CConfDataContainer;

// Its one member is a reference to the container, so several contexts on one container would see
// the same data. IRoomContext has a protected, non-virtual destructor, so a context is owned and
// destroyed through this class, not through the interface.
class ContainerRoomContext final : public IRoomContext {
public:
    // The container must outlive the context, and with it the procedure makers that share the
    // context.
    explicit ContainerRoomContext(CConfDataContainer& container) : m_Container(container) {}

    IConfMsgWriter& Writer() override;
    IConfConfig& Config() override;
    IUserManager& UserManager() override;
    IUserManager& MainRoomUserManager() override;
    RoomInfo& CurRoomInfo() override;
    RoomInfo& MainRoomInfo() override;
    std::list<RoomInfo>& RoomList() override;
    RoomConfig& RoomConfigOfRoom() override;
    RoomSrvInfo& RoomServers() override;
    LoginParam& LoginParamCache() override;
    uint16_t& MainSessionID() override;
    uint16_t& MainRoomSessionID() override;
    uint16_t LoginSessionID() override;
    uint16_t CreateRoomSession(char const* addrLink, uint16_t appID) override;
    void CloseMainSession() override;
    void CloseLoginSession() override;
    void ExitRoom() override;
    void OnTimer(uint32_t timerID) override;
    // `release` is passed on by move, so what it captured is not copied again on the way.
    void AddWorkerStop(void const* owner, std::function<void()> release) override;
    void RemoveWorkerStop(void const* owner) override;
    bool HasMediaTransport() override;
    void StartRecvUserAudio(uint32_t userID) override;
    void StopRecvUserAudio(uint32_t userID) override;
    bool SwitchGroupRoom(WBASE_NOTIFY* notify) override;
    bool SwitchMainRoom(WBASE_NOTIFY* notify) override;
    void UpdateWBAccessMode() override;
    bool SetPlaySoftMute(int8_t mute) override;
    bool ApplyAudioParam(AudioParam& param) override;
    bool ApplyVideoParam(VideoParam& param) override;
    bool ApplyCameraParem(CameraParam& param, uint8_t channel) override;
    bool ApplyNetParam(NetworkParam& param) override;
    // Replaces the contents of both lists rather than adding to them.
    bool GetAudioDeviceNames(std::list<std::wstring>& capture, std::list<std::wstring>& playback) override;
    int GetVideoDevCount() override;
    bool HasVideoDevice(int index) override;
    int GetVideoCapDeviceCount() override;
    // Check `camera` against GetVideoCapDeviceCount, not GetVideoDevCount, which counts device
    // objects.
    bool GetVideoCapDeviceName(int camera, std::wstring& name) override;
    bool GetVideoInputNames(int device, std::list<std::wstring>& inputs) override;
    void AddGroupRoom(std::list<GroupRoomInfo> const& rooms) override;
    void DelGroupRoom(std::list<uint32_t>& roomIDs) override;
    void UpdateGroupRoomInfo(GroupRoomInfo const& room) override;

private:
    // Not owned. Being a reference, it is fixed at construction and the context cannot be
    // assigned.
    CConfDataContainer& m_Container;
};

namespace inroom {

// Makes the in-room action and the two room switches the procedures of the
// container's states, working on the container. Call before the first
// state object is taken; the other procedures stay as they are.
void InstallInRoomProcedures(CConfDataContainer& container);

}  // namespace inroom
