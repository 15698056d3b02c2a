/*
 * Adapts the data container to the interface the in-room procedures work through, and plugs
 * procedures built on that adapter into the container's state controller. Most calls forward
 * straight to the container or hand out references to its own members, so a write by a procedure
 * changes the container at once and nothing is cached here. Calls on a device object first check
 * that it exists. InstallInRoomProcedures ties this together: it builds one adapter, has the
 * factory filled with makers that use it, and wraps three of them so the adapter lives as long as
 * they do.
 */
#include "meetingcore/inroom/ContainerRoomContext.h"

#include <memory>

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/inroom/InRoomProcedures.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/SessionMsgHandler.h"

namespace {

// Device names are read into buffers of this many characters.
constexpr uint32_t kNameLength = 256;

// `read` gets the buffer and its size in characters and returns an HRESULT. On failure `name`
// keeps its old value, so a caller that reuses one string must clear it first.
template <typename Read>
bool ReadName(Read read, std::wstring& name) {
    // Zero-filled, so a read that succeeds without writing gives an empty name.
    wchar_t text[kNameLength] = {};
    if (FAILED(read(text, kNameLength))) return false;
    // A read that fills all 256 characters leaves no terminator; this cuts the name to 255 so the
    // assignment below stops inside the buffer.
    text[kNameLength - 1] = L'\0';
    name = text;
    return true;
}

}  // namespace

IConfMsgWriter& ContainerRoomContext::Writer() {
    return m_Container.m_ConfMsgProcessor;
}
// The configuration is held by pointer, unlike the writer, so it must be set before a procedure
// asks for it.
IConfConfig& ContainerRoomContext::Config() {
    return *m_Container.m_pConfConfig;
}
IUserManager& ContainerRoomContext::UserManager() {
    return m_Container.m_UserManager;
}
IUserManager& ContainerRoomContext::MainRoomUserManager() {
    return m_Container.m_MainRoomUserManager;
}
RoomInfo& ContainerRoomContext::CurRoomInfo() {
    return m_Container.m_CurRoomInfo;
}
RoomInfo& ContainerRoomContext::MainRoomInfo() {
    return m_Container.m_MainRoomInfo;
}
std::list<RoomInfo>& ContainerRoomContext::RoomList() {
    return m_Container.m_lsRoomInfo;
}
RoomConfig& ContainerRoomContext::RoomConfigOfRoom() {
    return m_Container.m_RoomConfig;
}
RoomSrvInfo& ContainerRoomContext::RoomServers() {
    return m_Container.m_RoomSrvInfo;
}
LoginParam& ContainerRoomContext::LoginParamCache() {
    return m_Container.m_LoginParamCache;
}
// Assigning to the result replaces the id held in the container, while LoginSessionID returns a
// copy that can only be read.
uint16_t& ContainerRoomContext::MainSessionID() {
    return m_Container.m_wMainSessionID;
}
uint16_t& ContainerRoomContext::MainRoomSessionID() {
    return m_Container.m_wMainRoomSessionID;
}
uint16_t ContainerRoomContext::LoginSessionID() {
    return m_Container.m_wLoginSessionID;
}

// A missing manager, handler or address gives 0, the same value as a session that cannot be made,
// so callers need one test.
uint16_t ContainerRoomContext::CreateRoomSession(char const* addrLink, uint16_t appID) {
    if (!m_Container.m_pSessionManager || !m_Container.m_pSessionMsgHandler || !addrLink) return 0;
    WBASE_NOTIFY notify;
    // Must come before CreateSession: it fills in the notify through which the new session's
    // events reach the message handler.
    m_Container.m_pSessionMsgHandler->GetSessionNotify(notify);
    return m_Container.m_pSessionManager->CreateSession(addrLink, SESSIONTYPE_RELIABLE, appID, &notify);
}

void ContainerRoomContext::CloseMainSession() {
    m_Container.CloseMainSession();
}
void ContainerRoomContext::CloseLoginSession() {
    m_Container.CloseLoginSession();
}
void ContainerRoomContext::ExitRoom() {
    m_Container.ExitRoom();
}
void ContainerRoomContext::OnTimer(uint32_t timerID) {
    m_Container.OnTimer(timerID);
}
// `owner` serves as the key of the entry, so RemoveWorkerStop needs the same pointer.
void ContainerRoomContext::AddWorkerStop(void const* owner, std::function<void()> release) {
    m_Container.AddWorkerStop(owner, std::move(release));
}
void ContainerRoomContext::RemoveWorkerStop(void const* owner) {
    m_Container.RemoveWorkerStop(owner);
}
// Tells only that the transport object exists, not that it is logged in.
bool ContainerRoomContext::HasMediaTransport() {
    return m_Container.m_pMultiAVMP != nullptr;
}
void ContainerRoomContext::StartRecvUserAudio(uint32_t userID) {
    m_Container.StartRecvUserAudio(userID);
}
void ContainerRoomContext::StopRecvUserAudio(uint32_t userID) {
    m_Container.StopRecvUserAudio(userID);
}
bool ContainerRoomContext::SwitchGroupRoom(WBASE_NOTIFY* notify) {
    return m_Container.SwitchGroupRoom(notify);
}
bool ContainerRoomContext::SwitchMainRoom(WBASE_NOTIFY* notify) {
    return m_Container.SwitchMainRoom(notify);
}
void ContainerRoomContext::UpdateWBAccessMode() {
    m_Container.UpdateWBAccessMode();
}
// Any non-zero value mutes, so -1 counts as 1. False means either no device or a failed call.
bool ContainerRoomContext::SetPlaySoftMute(int8_t mute) {
    if (!m_Container.m_pAudioDevice) return false;
    return SUCCEEDED(m_Container.m_pAudioDevice->SetPlaySoftMute(mute != 0));
}
bool ContainerRoomContext::ApplyAudioParam(AudioParam& param) {
    return m_Container.ApplyAudioParam(param);
}
bool ContainerRoomContext::ApplyVideoParam(VideoParam& param) {
    return m_Container.ApplyVideoParam(param);
}
bool ContainerRoomContext::ApplyCameraParem(CameraParam& param, uint8_t channel) {
    return m_Container.ApplyCameraParem(param, channel);
}
bool ContainerRoomContext::ApplyNetParam(NetworkParam& param) {
    return m_Container.ApplyNetParam(param);
}

// The lists are cleared only once a device is found, so on false they keep what they held.
bool ContainerRoomContext::GetAudioDeviceNames(std::list<std::wstring>& capture,
                                               std::list<std::wstring>& playback) {
    IAudioDevice* device = m_Container.m_pAudioDevice;
    if (!device) return false;
    capture.clear();
    playback.clear();
    std::wstring name;
    for (int i = 0, n = device->GetCapDevicesCount(); i < n; ++i) {
        // Without this, a device whose name cannot be read would be listed under the name of the
        // one before it.
        name.clear();
        ReadName([&](wchar_t* text, uint32_t size) { return device->GetCapDeviceInfo(i, text, size); }, name);
        // Added even when the read failed, to keep list position equal to device index: with three
        // devices and the second unreadable, the list is first name, empty, third name.
        capture.push_back(name);
    }
    for (int i = 0, n = device->GetPlayDevicesCount(); i < n; ++i) {
        name.clear();
        ReadName([&](wchar_t* text, uint32_t size) { return device->GetPlayDeviceInfo(i, text, size); },
                 name);
        playback.push_back(name);
    }
    return true;
}

int ContainerRoomContext::GetVideoDevCount() {
    return m_Container.m_nVideoDevCount;
}

// The range tests come first, so the array is not read outside 0 to MAX_VIDEOCHANNEL_COUNT - 1.
bool ContainerRoomContext::HasVideoDevice(int index) {
    return index >= 0 && index < MAX_VIDEOCHANNEL_COUNT && m_Container.m_pVideoDevice[index] != nullptr;
}

int ContainerRoomContext::GetVideoCapDeviceCount() {
    IVideoDevice* first = m_Container.m_pVideoDevice[0];
    return first ? first->GetCapDevicesCount() : 0;
}

// `camera` counts the cameras listed by device object 0, not the device objects: with two cameras,
// 0 and 1 are accepted. On false `name` is unchanged.
bool ContainerRoomContext::GetVideoCapDeviceName(int camera, std::wstring& name) {
    IVideoDevice* first = m_Container.m_pVideoDevice[0];
    if (!first || camera < 0 || camera >= first->GetCapDevicesCount()) return false;
    return ReadName([&](wchar_t* text, uint32_t size) { return first->GetCapDeviceInfo(camera, text, size); },
                    name);
}

// `device` is the index of a device object here, and HasVideoDevice checks both its range and its
// pointer before the array is used.
bool ContainerRoomContext::GetVideoInputNames(int device, std::list<std::wstring>& inputs) {
    if (!HasVideoDevice(device)) return false;
    IVideoDevice* video = m_Container.m_pVideoDevice[device];
    inputs.clear();
    for (int i = 0, n = video->GetVideoInputCount(); i < n; ++i) {
        std::wstring name;
        // The call wants somewhere to put the input's type; only the name is passed on.
        int type = 0;
        ReadName([&](wchar_t* text, uint32_t size) { return video->GetVideoInputInfo(i, text, size, &type); },
                 name);
        inputs.push_back(name);
    }
    return true;
}

void ContainerRoomContext::AddGroupRoom(std::list<GroupRoomInfo> const& rooms) {
    m_Container.AddGroupRoom(rooms);
}
void ContainerRoomContext::DelGroupRoom(std::list<uint32_t>& roomIDs) {
    m_Container.DelGroupRoom(roomIDs);
}
void ContainerRoomContext::UpdateGroupRoomInfo(GroupRoomInfo const& room) {
    m_Container.UpdateGroupRoomInfo(room);
}

namespace inroom {

void InstallInRoomProcedures(CConfDataContainer& container) {
    if (!container.m_pStateController) return;
    // Lives as long as the factory that makes the procedures.
    auto context = std::make_shared<ContainerRoomContext>(container);
    // A local factory: changes to it reach the controller only through SetProcedureFactory below,
    // and makers not touched here go back as they came.
    ConfProcedureFactory factory = container.m_pStateController->GetProcedureFactory();
    // This overload gets a bare reference, which does not keep the context alive; the wrapping
    // below does.
    InstallInRoomProcedures(factory, *context);
    // Returns a maker that holds a share of the context and calls the given one. The share sits in
    // the maker, not in the procedure it returns, so a procedure must not outlive the last copy of
    // these makers.
    auto keep = [context](auto maker) { return [context, maker](auto... args) { return maker(args...); }; };
    // Wrapping has to follow the install above; done earlier, it would wrap the maker that was
    // there before.
    factory.CreateConfMainAction = keep(factory.CreateConfMainAction);
    factory.CreateSwitchGroupRoomAction = keep(factory.CreateSwitchGroupRoomAction);
    factory.CreateSwitchMainRoomAction = keep(factory.CreateSwitchMainRoomAction);
    container.m_pStateController->SetProcedureFactory(std::move(factory));
}

}  // namespace inroom
