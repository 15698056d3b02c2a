// The room's components: creation, sign-in, devices, reception, sharing
// viewer and teardown.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/OwnedMsgHandler.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/log/DesktopLog.h"
#include "platform/runloop/MainThread.h"

using meetingcore::DesktopLogPrint;

namespace {

// Name buffers hold this many wchar_t with the terminator, so ReadName yields at most 255
// characters. CutWide uses the same number as a limit on the text alone, without the terminator.
constexpr uint32_t kDevNameChars = 256;
constexpr uint32_t kWhiteBoardMaxCount = 5;
// Access mask with the low 16 bits set. UpdateWBAccessMode passes either this or 0, with nothing
// in between.
constexpr uint32_t kWBFullAccess = 0xFFFF;

// Takes the pointer by reference so that the member itself becomes null, not a copy. That makes
// repeated teardown harmless and lets the "if (!m_p...)" checks in the creation methods build the
// component again.
template <typename T>
void ReleaseAndClear(T*& component) {
    if (component) {
        component->Release();
        component = nullptr;
    }
}

std::string WideName(const wchar_t* name) {
    return ZARIVUVE::WideToUtf8Replacing(name);
}

// Converts first and cuts afterwards, so the limit counts wide characters and not UTF-8 bytes, and
// the cut never lands inside a UTF-8 sequence.
std::wstring CutWide(const std::string& utf8) {
    std::wstring wide = ZARIVUVE::Utf8ToWideReplacing(utf8);
    if (wide.size() > kDevNameChars) wide.resize(kDevNameChars);
    return wide;
}

// Reads one device name through the getter passed as a member pointer, so capture and playback
// share the same checks. On a null device, a failed call or an empty name it returns false and
// leaves the output untouched; callers rely on this to keep the name they already had.
template <typename Device>
bool ReadName(Device* device, HRESULT (Device::*read)(int, wchar_t*, uint32_t), int index,
              std::string& name) {
    if (!device) return false;
    wchar_t text[kDevNameChars] = {};
    if (FAILED((device->*read)(index, text, kDevNameChars))) return false;
    // The terminator is forced in case the device filled the whole buffer; without it the
    // conversion could read past the end of the array.
    text[kDevNameChars - 1] = L'\0';
    if (text[0] == L'\0') return false;
    name = WideName(text);
    return true;
}

// Compares without regard to letter case, so a stored device name still matches when only its case
// differs.
bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Changes only the bytes a to z. The bytes of multi-byte UTF-8 characters lie outside that range
// and pass through unchanged.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A component of the factory as its interface; nullptr, with the failure
// logged, when it cannot be made.
template <typename Interface>
Interface* MakeComponent(IComponentFactory& factory, GUID const& clsid, GUID const& iid,
                         const char* failure) {
    void* out = nullptr;
    // A success code with a null pointer counts as a failure too, so callers need to test only the
    // returned pointer.
    if (FAILED(factory.CreateComponent(clsid, iid, nullptr, &out)) || !out) {
        DesktopLogPrint("%s", failure);
        return nullptr;
    }
    // The cast from void* is unchecked: Interface must be the very type that iid names. The caller
    // takes over the reference and gives it back through ReleaseAndClear.
    return static_cast<Interface*>(out);
}

}  // namespace

bool CConfDataContainer::CapDevName(int index, std::string& name) {
    return ReadName(m_pAudioDevice, &IAudioDevice::GetCapDeviceInfo, index, name);
}

bool CConfDataContainer::PlayDevName(int index, std::string& name) {
    return ReadName(m_pAudioDevice, &IAudioDevice::GetPlayDeviceInfo, index, name);
}

// Builds the devices before the transport, because CreateMultiAVMP hands the audio device and the
// remote render manager to the transport and adds the devices as its sources. Only a missing
// framework or a failed transport setup gives false; a device that cannot be made is logged and
// the room goes on without it.
bool CConfDataContainer::CreateComponent() {
    QV_ASSERT_MAIN_THREAD();
    ClientConfig config;
    m_pConfConfig->ReadClientConfig(config);
    const RoomConfig& room = config.config;
    if (!m_pComponentFactory) {
        DesktopLogPrint("CreateComponent: the framework is not started.\n");
        return false;
    }
    if (room.bEnableAudio || room.bEnableVideo) DesktopLogPrint("Createing AVPlugin manager.\n");
    DesktopLogPrint("Creating audio device.\n");
    if (room.bEnableAudio && !m_pAudioDevice)
        m_pAudioDevice =
            MakeComponent<IAudioDevice>(*m_pComponentFactory, CLSID_AudioDevice, IID_IAudioDevice,
                                        "Create Audio Device Component Failed.\n");

    DesktopLogPrint("Creating video device.\n");
    // Reset before the video switch is tested, so with video disabled the loops that run up to
    // this count do nothing.
    m_nVideoDevCount = 0;
    if (room.bEnableVideo) CreateVideoDevices(room);

    DesktopLogPrint("Initializing multiavmp component.\n");
    // With both audio and video disabled no transport is made and creation still succeeds. Methods
    // that use m_pMultiAVMP therefore test it for null.
    if ((room.bEnableAudio || room.bEnableVideo) && !CreateMultiAVMP(room)) return false;

    NetworkParam net;
    m_pConfConfig->ReadNetParam(net);
    ApplyNetParam(net);
    DesktopLogPrint("Initializing cameral control component.\n");
    DesktopLogPrint("Initializing record component.\n");
    DesktopLogPrint("Finished to create component.\n");
    return true;
}

// Makes one device per camera and fills the slots by channel number. With three cameras and
// bEnableMultiVideo set, device 0 raises count from 1 to 3 and the loop goes on to make devices 1
// and 2; with the switch off, count stays 1. A slot above 0 that fails stays null while
// m_nVideoDevCount still includes it, so users of the array must check each pointer.
void CConfDataContainer::CreateVideoDevices(const RoomConfig& room) {
    // The count is known after the first device: it reports the cameras.
    int count = 1;
    for (int i = 0; i < count && i < MAX_VIDEOCHANNEL_COUNT; ++i) {
        IVideoDevice* device =
            MakeComponent<IVideoDevice>(*m_pComponentFactory, CLSID_VideoDevice, IID_IVideoDevice,
                                        "Create Video Device Component Failed.\n");
        if (!device) {
            // Without the first device the number of cameras is unknown, so the loop ends and
            // m_nVideoDevCount keeps the 0 set by CreateComponent. A later failure costs only its
            // own channel.
            if (i == 0) break;
            continue;
        }
        m_pVideoDevice[i] = device;
        if (i == 0) {
            count = m_pVideoDevice[0]->GetCapDevicesCount();
            // Device 0 was needed only to ask for the count. With no camera it is released again,
            // so a non-null slot 0 means that at least one camera was reported.
            if (count <= 0) {
                ReleaseAndClear(m_pVideoDevice[0]);
                count = 0;
                break;
            }
            if (count > MAX_VIDEOCHANNEL_COUNT) count = MAX_VIDEOCHANNEL_COUNT;
            if (!room.bEnableMultiVideo) count = 1;
            m_nVideoDevCount = count;
        }
    }
    // The local render manager is another interface of the video device, obtained with a reference
    // of its own. DestroyComponent therefore releases it separately from the device.
    for (int i = 0; i < m_nVideoDevCount; ++i) {
        if (!m_pVideoDevice[i]) continue;
        void* out = nullptr;
        if (FAILED(m_pVideoDevice[i]->QueryInterface(IID_IVideoRenderManager, &out)) || !out) {
            DesktopLogPrint("Query Local VideoRenderManager Interface Failed.\n");
        } else {
            m_pLocalRenderManager[i] = static_cast<IVideoRenderManager*>(out);
        }
    }
    // Made even when no camera was found: StartRecvVideo needs only the transport, so a user
    // without a camera can still receive video.
    if (!m_pRemoteRenderManager)
        m_pRemoteRenderManager = MakeComponent<IVideoRenderManager>(
            *m_pComponentFactory, CLSID_VideoRenderManager, IID_IVideoRenderManager,
            "Create Remote VideoRenderManager Failed.\n");
}

// Creates the transport once, but initializes it and adds the sources on each call. The two media
// are treated differently: a video source that fails is logged and skipped, while a failed audio
// source makes the whole call fail. An audio device that was never made is not a failure here.
bool CConfDataContainer::CreateMultiAVMP(const RoomConfig& room) {
    if (!m_pMultiAVMP) {
        m_pMultiAVMP = MakeComponent<IMultiAVMP>(*m_pComponentFactory, CLSID_MultiAVMP, IID_IMultiAVMP,
                                                 "Create videomp component failed.\n");
        if (!m_pMultiAVMP) return false;
    }
    if (FAILED(m_pMultiAVMP->Initialize(m_pAudioDevice, m_pRemoteRenderManager, m_pSessionManager))) {
        DesktopLogPrint("Initialize videomp failed.\n");
        return false;
    }
    if (room.bEnableVideo) {
        // The configured bit rate is multiplied by 1000, the same scaling CheckVideoParam uses for
        // its limit: a setting of 512 becomes 512000. Both places must keep the same unit.
        const VideoMaxParam limits{room.dwVideoWidth, room.dwVideoHeight, room.dwVideoFrameRate,
                                   room.dwVideoBitrate * 1000};
        // The slot index doubles as the media id of the source, so channel i of the transport
        // always belongs to m_pVideoDevice[i]. A skipped slot leaves a gap and does not shift the
        // later ids.
        for (int i = 0; i < m_nVideoDevCount; ++i) {
            // A channel whose device could not be made has no source.
            if (!m_pVideoDevice[i] || FAILED(m_pMultiAVMP->AddSource(
                                          AVMP_MEDIA_VIDEO, static_cast<uint8_t>(i), m_pVideoDevice[i]))) {
                DesktopLogPrint("add video device failed.\n");
                continue;
            }
            m_pMultiAVMP->SetVideoSourceMaxParam(static_cast<uint8_t>(i), &limits);
        }
    }
    if (room.bEnableAudio && m_pAudioDevice) {
        if (FAILED(m_pMultiAVMP->AddSource(AVMP_MEDIA_AUDIO, 0, m_pAudioDevice))) {
            DesktopLogPrint("add audio device failed.\n");
            return false;
        }
    }
    return true;
}

// Signs in with the server data held in m_RoomSrvInfo and the room user id in m_CurRoomInfo, so
// both must be filled beforehand. True means only that the request was handed over; the result of
// Login is not looked at.
bool CConfDataContainer::LoginMediaAVMP(WBASE_NOTIFY* notify) {
    if (!m_pMultiAVMP) return false;
    const RoomSrvAVItem& av = m_RoomSrvInfo.AVServer;
    m_pMultiAVMP->Login(av.guid, m_CurRoomInfo.dwRoomUserID, av.dwCheckCode, av.wAppID, av.strAddr.c_str(),
                        notify);
    return true;
}

// Can be called again: an existing file manager is kept, then initialized and signed in anew. The
// session manager must be set by then, as it is passed on here.
bool CConfDataContainer::InitFileComponent() {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pComponentFactory) return false;
    if (!m_pFileManager) {
        m_pFileManager =
            MakeComponent<IFileManager>(*m_pComponentFactory, CLSID_FileManager2, IID_IFileManager,
                                        "Create FileManager Component failed.\n");
        if (!m_pFileManager) return false;
    }
    if (FAILED(m_pFileManager->Initialize(m_pSessionManager, nullptr, nullptr))) {
        DesktopLogPrint("Initialize FileManager failed.\n");
        return false;
    }
    return LoginFileSvr();
}

// Signs in to the file server with the current room and login data. Having no file manager counts
// as success, since there is nothing to sign in; a local user missing from the user manager gives
// false, before the old session is touched.
bool CConfDataContainer::LoginFileSvr() {
    if (!m_pFileManager) return true;
    RoomUserInfo local;
    if (!m_UserManager.GetUser(m_UserManager.GetLocalUserID(), local)) return false;
    const LoginParam login = m_LoginParamCache;
    // Ends an earlier session first, so the method also serves to sign in again after the server
    // data or the login has changed.
    m_pFileManager->Logout();
    // An unregistered login is known by its nickname and gets login type 0 below; otherwise the
    // user name goes with the configured type. Name and type must be chosen by the same flag.
    const std::wstring name =
        CutWide(login.bLoginWithUnRegister ? login.strLastNickName : login.strLastUserName);
    const RoomSrvFileItem& files = m_RoomSrvInfo.FilesServer;
    // The file server's login-name type is one byte.
    const uint8_t loginType = login.bLoginWithUnRegister ? 0 : static_cast<uint8_t>(login.nUserLoginType);
    return SUCCEEDED(m_pFileManager->Login(
        files.wAppID, files.strAddr.c_str(), m_CurRoomInfo.strRoomNodeID.c_str(), m_CurRoomInfo.dwRoomID,
        loginType, m_LocalDoMainInfo.LocalNodeID.c_str(), name.c_str(), login.strUserPassword.c_str(),
        login.strRoomPassword.c_str(), m_pFileNotifyDispatcher));
}

// Returns true when the whiteboard is switched off or the framework is not started, so false means
// that an enabled whiteboard could not be set up. InitFileComponent should run first: the file
// manager is passed to Initialize as it stands, and would be null before that.
bool CConfDataContainer::InitWBComponent(WBASE_NOTIFY* notify) {
    QV_ASSERT_MAIN_THREAD();
    ClientConfig config;
    m_pConfConfig->ReadClientConfig(config);
    if (!m_pComponentFactory || !config.config.bEnableWB) return true;
    if (!m_pWhiteBoard) {
        m_pWhiteBoard = MakeComponent<IWMultiWhiteBoard>(*m_pComponentFactory, CLSID_WMultiWhiteBoard,
                                                         IID_IWMultiWhiteBoard,
                                                         "Create MultiWhiteBoard Component Failed.\n");
        if (!m_pWhiteBoard) return false;
    }
    DesktopLogPrint("Create MultiWhiteBoard Component success.\n");
    if (FAILED(m_pWhiteBoard->Initialize(m_pSessionManager, m_pFileManager, notify))) {
        DesktopLogPrint("Initialize MultiWhiteBoard Failed.\n");
        return false;
    }
    // Only a hardware client is given a fixed folder for files; for others SetFileFixedFolder is
    // not called at all.
    if (m_pConfConfig->IsHardwareClient()) {
        FileParam files;
        m_pConfConfig->ReadFileParam(files);
        const std::wstring folder = CutWide(files.strFileFixedFolder);
        m_pWhiteBoard->SetFileFixedFolder(folder.c_str());
    }
    DocShareParam share;
    m_pConfConfig->ReadDocShareParam(share);
    // The settings are narrowed to the field widths of the whiteboard's own record.
    // ApplyDocShareParam builds the same record, so a new field has to be added in both places.
    const WBDocShareSetting setting{static_cast<int32_t>(share.nOutType),
                                    static_cast<uint8_t>(share.bSaveNotify),
                                    static_cast<uint8_t>(share.bSaveInServer)};
    m_pWhiteBoard->SetDocShareSetting(&setting);
    return true;
}

// Stops each component before releasing it and leaves every pointer null, so a second call does
// nothing and CreateComponent can start afresh. The transport drops its sources and signs out
// before the video devices and render managers are released.
void CConfDataContainer::DestroyComponent() {
    QV_ASSERT_MAIN_THREAD();
    // A channel above 0 may have failed, and a query may have found no render
    // manager: every pointer is checked. The sharing viewer's thread ends
    // here too, before the framework that its events come from can go.
    StopVncView();
    StopMediaShare();
    if (m_pAudioDevice) {
        m_pAudioDevice->StopAudioDevice();
        ReleaseAndClear(m_pAudioDevice);
    }
    if (m_pMultiAVMP) {
        m_pMultiAVMP->RemoveAllSource();
        m_pMultiAVMP->Logout();
        ReleaseAndClear(m_pMultiAVMP);
    }
    ReleaseAndClear(m_pRemoteRenderManager);
    // Runs over all slots and not just m_nVideoDevCount, so the cleanup does not depend on the
    // count being right.
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i) {
        ReleaseAndClear(m_pLocalRenderManager[i]);
        if (m_pVideoDevice[i]) {
            m_pVideoDevice[i]->StopCapture();
            ReleaseAndClear(m_pVideoDevice[i]);
        }
    }
    m_nVideoDevCount = 0;
    if (m_pFileManager) {
        m_pFileManager->Logout();
        ReleaseAndClear(m_pFileManager);
    }
    if (m_pWhiteBoard) {
        m_pWhiteBoard->Destroy();
        ReleaseAndClear(m_pWhiteBoard);
    }
}

// ---- whiteboard ----

IWMultiWhiteBoard* CConfDataContainer::CreateWhiteBoard(void* adaptor) {
    // Opens the room's whiteboard in the given adaptor with the server data from m_RoomSrvInfo.
    // The result is the container's own pointer with no reference added here, and it becomes
    // invalid once DestroyComponent has run.
    if (!m_pWhiteBoard) return nullptr;
    RoomUserInfo local;
    m_UserManager.GetUser(m_UserManager.GetLocalUserID(), local);
    // Closes the board of an earlier call before Create, so the method can be called again with
    // another adaptor.
    m_pWhiteBoard->Destroy();
    const RoomSrvDocItem& doc = m_RoomSrvInfo.WBDoc;
    if (FAILED(m_pWhiteBoard->Create(adaptor, 2, &doc.guid, local.dwUserID, doc.dwCheckCode, doc.wAppID,
                                     doc.strAddr.c_str()))) {
        DesktopLogPrint("Create WhiteBoard Failed.\n");
        return nullptr;
    }
    m_pWhiteBoard->SetMaxCount(kWhiteBoardMaxCount);
    // The new board gets its access mode at once from the local user's present data state; later
    // changes of that state need another call of UpdateWBAccessMode.
    UpdateWBAccessMode();
    return m_pWhiteBoard;
}

// Full access goes only to a local user whose data state is kMain. If the user is not found the
// mode is 0, so a missing record never grants rights.
void CConfDataContainer::UpdateWBAccessMode() {
    if (!m_pWhiteBoard) return;
    RoomUserInfo local;
    const bool data =
        m_UserManager.GetUser(m_UserManager.GetLocalUserID(), local) && local.bDataState == DataState::kMain;
    m_pWhiteBoard->SetAccessMode(data ? kWBFullAccess : 0);
}

// Passes the settings to a whiteboard that already exists. Without one it still returns true;
// InitWBComponent reads the stored settings when it creates the board.
bool CConfDataContainer::ApplyDocShareParam(DocShareParam& param) {
    if (m_pWhiteBoard) {
        const WBDocShareSetting setting{static_cast<int32_t>(param.nOutType),
                                        static_cast<uint8_t>(param.bSaveNotify),
                                        static_cast<uint8_t>(param.bSaveInServer)};
        m_pWhiteBoard->SetDocShareSetting(&setting);
    }
    return true;
}

void CConfDataContainer::OnAddWB() {
    if (m_pWhiteBoard) m_pWhiteBoard->Open(nullptr);
}
void CConfDataContainer::OnCloseWBReq(uint32_t) {}
void CConfDataContainer::OnSelectWB(uint32_t, bool) {}
void CConfDataContainer::OnAddWBNotify(uint32_t, char const*) {}
void CConfDataContainer::OnCloseWBNotify(uint32_t) {}
void CConfDataContainer::OnSelectWBNotify(uint32_t, bool) {}

// ---- audio ----

void CConfDataContainer::AdjustAudioParam(AudioParam& p) {
    if (!m_pAudioDevice) return;
    // Indexes shift when devices come and go, so the stored name decides over the stored index.
    // Given index 1 and the name "Headset" with the devices Speakers, Monitor and Headset, entry 1
    // does not match and the search sets the index to 2. If no name matches, the index stays as it
    // is.
    const int plays = m_pAudioDevice->GetPlayDevicesCount();
    // An index out of range becomes 0, also when there is no device at all, so 0 does not prove
    // that a device exists.
    if (p.nPlayDevIndex >= plays || p.nPlayDevIndex < 0) p.nPlayDevIndex = 0;
    std::string name;
    // With fewer than two devices the index is already 0 and a search could not change it. With a
    // matching name at the stored index the search is skipped too, which keeps the right one of
    // two devices with equal names.
    if (plays >= 2 && !p.strLastPlayDevName.empty() &&
        !(PlayDevName(p.nPlayDevIndex, name) && SameName(name, p.strLastPlayDevName))) {
        for (int i = 0; i < plays; ++i) {
            if (PlayDevName(i, name) && SameName(name, p.strLastPlayDevName)) {
                p.nPlayDevIndex = i;
                break;
            }
        }
    }
    // Stores the name of the device finally chosen, so the next search looks for that one. If the
    // name cannot be read, the old name is kept.
    if (PlayDevName(p.nPlayDevIndex, name)) p.strLastPlayDevName = name;

    const int caps = m_pAudioDevice->GetCapDevicesCount();
    if (p.nCapDevIndex >= caps || p.nCapDevIndex < 0) p.nCapDevIndex = 0;
    if (caps >= 2) {
        if (!p.strLastCapDevName.empty()) {
            if (!(CapDevName(p.nCapDevIndex, name) && SameName(name, p.strLastCapDevName))) {
                for (int i = 0; i < caps; ++i) {
                    if (CapDevName(i, name) && SameName(name, p.strLastCapDevName)) {
                        p.nCapDevIndex = i;
                        break;
                    }
                }
            }
        } else {
            // A camera's microphone is passed over: the last other readable
            // device is taken.
            for (int i = 0; i < caps; ++i) {
                if (!CapDevName(i, name)) continue;
                const std::string upper = Upper(name);
                // Both words must occur, in any letter case. With Built-in, USB Webcam and Headset
                // the index goes to 0, skips 1 and ends at 2. If each readable device is such a
                // camera, the range-checked index from above remains.
                if (upper.find("USB") != std::string::npos && upper.find("WEBCAM") != std::string::npos)
                    continue;
                p.nCapDevIndex = i;
            }
        }
    }
    if (CapDevName(p.nCapDevIndex, name)) p.strLastCapDevName = name;
}

// The caller must have checked m_pAudioDevice. SetParam takes an address and a size in bytes: 4
// for the int32_t values and 1 for the last flag. The one variable is reused for several settings,
// which relies on SetParam reading it before it returns.
void CConfDataContainer::ApplyAudioSettingsToDevice(AudioParam const& p) {
    int32_t value = p.nAEC;
    m_pAudioDevice->SetParam(AUDIO_PARAM_AEC, &value, 4);
    value = p.nANS;
    m_pAudioDevice->SetParam(AUDIO_PARAM_ANS, &value, 4);
    value = p.nVAD;
    m_pAudioDevice->SetParam(AUDIO_PARAM_VAD, &value, 4);
    value = p.nAGC;
    m_pAudioDevice->SetParam(AUDIO_PARAM_AGC, &value, 4);
    value = p.nEncoderID;
    m_pAudioDevice->SetParam(AUDIO_PARAM_ENCODER, &value, 4);
    int8_t autoVolume = p.bCapVolumeAutoAdjust;
    m_pAudioDevice->SetParam(AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST, &autoVolume, 1);
}

// Starts capture and playback from the stored settings. A failed start is remembered in ok but
// does not end the method: volumes, processing settings and the configuration are still written,
// and false is returned only at the end.
bool CConfDataContainer::StartAudioDevices() {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pAudioDevice) return false;
    AudioParam p;
    m_pConfConfig->ReadAudioParam(p);
    // The engine is selected before the devices are counted and started, so the indexes chosen in
    // AdjustAudioParam refer to the list in use with that engine.
    m_pAudioDevice->SetAudioEngine(p.bAudioEngine);
    AdjustAudioParam(p);
    bool ok = true;
    if (FAILED(m_pAudioDevice->StartAudioDevice(p.nCapDevIndex, p.nPlayDevIndex))) {
        DesktopLogPrint("Start Audio Device Failed,CapDev = %d,PlayDev = %d.\n", p.nCapDevIndex,
                        p.nPlayDevIndex);
        ok = false;
    }
    m_pAudioDevice->SetCapInputType(static_cast<uint32_t>(p.nCapInput));
    m_pAudioDevice->SetCapVolume(p.nCapVolume);
    m_pAudioDevice->SetPlayVolume(p.nPlayVolume);
    m_pAudioDevice->SetCapMute(false);
    m_pAudioDevice->SetPlayMute(false);
    ApplyAudioSettingsToDevice(p);
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(AVMP_MEDIA_AUDIO, 0, p.bAutoAdjust != 0);
    // Writes back the indexes and names that AdjustAudioParam may have corrected, so the
    // configuration agrees with the devices that were tried.
    m_pConfConfig->WriteAudioParam(p);
    return ok;
}

// Compares the new settings with the stored ones and passes only the differences to the device, so
// changing a volume does not interrupt running sound. The return value tells whether the local
// user has capture audio; a playback failure shows only in m_nErrorCode, and a capture failure in
// the same call overwrites that code.
bool CConfDataContainer::ApplyAudioParam(AudioParam& p) {
    QV_ASSERT_MAIN_THREAD();
    m_nErrorCode = CONF_DEVERR_NONE;
    if (!m_pAudioDevice) return false;
    AudioParam stored;
    m_pConfConfig->ReadAudioParam(stored);
    RoomUserInfo local;
    const bool haveLocal = m_UserManager.GetUser(m_UserManager.GetLocalUserID(), local);
    const int8_t hadAudio = local.audioChannel.bHasAudio;

    if (p.bAudioEngine != stored.bAudioEngine) m_pAudioDevice->SetAudioEngine(p.bAudioEngine);
    std::string name;
    if (p.nPlayDevIndex != stored.nPlayDevIndex) {
        if (PlayDevName(p.nPlayDevIndex, name)) p.strLastPlayDevName = name;
        m_pAudioDevice->StopPlay();
        if (FAILED(m_pAudioDevice->StartPlay(p.nPlayDevIndex))) {
            DesktopLogPrint("Start Audio Play Device %d Failed.\n", p.nPlayDevIndex);
            m_nErrorCode = CONF_DEVERR_AUDIO_PLAY;
        }
    }
    // Capture is left alone only when it is running on the same device. If bHasAudio is 0,
    // applying unchanged settings tries the capture device again, which is how a user can recover
    // after an earlier failure.
    if (!(local.audioChannel.bHasAudio && p.nCapDevIndex == stored.nCapDevIndex)) {
        if (CapDevName(p.nCapDevIndex, name)) p.strLastCapDevName = name;
        m_pAudioDevice->StopCapture();
        if (FAILED(m_pAudioDevice->StartCapture(p.nCapDevIndex))) {
            DesktopLogPrint("Start Audio Capture Device %d Failed.\n", p.nCapDevIndex);
            m_nErrorCode = CONF_DEVERR_AUDIO_CAPTURE;
            local.audioChannel.bHasAudio = 0;
        } else {
            local.audioChannel.bHasAudio = 1;
            local.audioChannel.nCapDevIndex = p.nCapDevIndex;
        }
        // The user record is written only when the audio flag flips, from 0 to 1 or back, and only
        // if the local user was found; otherwise local holds just defaults.
        if (haveLocal && local.audioChannel.bHasAudio != hadAudio)
            m_UserManager.ModifyUser(local.dwUserID, local);
    }
    if (p.nCapInput != stored.nCapInput) m_pAudioDevice->SetCapInputType(static_cast<uint32_t>(p.nCapInput));
    if (p.nCapVolume != stored.nCapVolume) m_pAudioDevice->SetCapVolume(p.nCapVolume);
    if (p.nPlayVolume != stored.nPlayVolume) m_pAudioDevice->SetPlayVolume(p.nPlayVolume);
    int32_t value;
    // The assignment inside the argument yields value itself, so its address points to an int32_t
    // of the 4 bytes announced, whatever the type of the field.
    if (p.nAEC != stored.nAEC) m_pAudioDevice->SetParam(AUDIO_PARAM_AEC, &(value = p.nAEC), 4);
    if (p.nANS != stored.nANS) m_pAudioDevice->SetParam(AUDIO_PARAM_ANS, &(value = p.nANS), 4);
    if (p.nVAD != stored.nVAD) m_pAudioDevice->SetParam(AUDIO_PARAM_VAD, &(value = p.nVAD), 4);
    if (p.nAGC != stored.nAGC) m_pAudioDevice->SetParam(AUDIO_PARAM_AGC, &(value = p.nAGC), 4);
    if (p.nEncoderID != stored.nEncoderID)
        m_pAudioDevice->SetParam(AUDIO_PARAM_ENCODER, &(value = p.nEncoderID), 4);
    if (p.bCapVolumeAutoAdjust != stored.bCapVolumeAutoAdjust) {
        int8_t autoVolume = p.bCapVolumeAutoAdjust;
        m_pAudioDevice->SetParam(AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST, &autoVolume, 1);
    }
    if (p.bAutoAdjust != stored.bAutoAdjust && m_pMultiAVMP)
        m_pMultiAVMP->EnableAutoAdjust(AVMP_MEDIA_AUDIO, 0, p.bAutoAdjust != 0);
    // Written after all comparisons and also when a device failed to start, so the user's choice
    // is kept for the next attempt.
    m_pConfConfig->WriteAudioParam(p);
    return local.audioChannel.bHasAudio != 0;
}

// Adds exactly one entry per device, an empty string where the name cannot be read. The position
// in the list thus equals the device index, which FirstNew and its callers depend on; skipping
// unreadable devices would make them select the wrong one.
void CConfDataContainer::LoadDevNames(std::vector<std::string>& play, std::vector<std::string>& cap) {
    play.clear();
    cap.clear();
    if (!m_pAudioDevice) return;
    std::string name;
    const int plays = m_pAudioDevice->GetPlayDevicesCount();
    for (int i = 0; i < plays; ++i)
        play.push_back(PlayDevName(i, name) ? ZARIVUVE::CutUtf8(name, 511) : std::string());
    const int caps = m_pAudioDevice->GetCapDevicesCount();
    for (int i = 0; i < caps; ++i)
        cap.push_back(CapDevName(i, name) ? ZARIVUVE::CutUtf8(name, 511) : std::string());
}

// Takes the snapshot against which GetCapDevWhileAdd and GetPlayDevWhileAdd look for new devices.
// It has to be taken before a device is plugged in.
void CConfDataContainer::InitAudioDevName() {
    if (!m_pAudioDevice) return;
    LoadDevNames(m_vecPlayDevName, m_vecCapDevName);
}

// Stopping the audio device ends playback as well, so both directions are started again, with the
// playback index taken from the configuration. The index is used as given, and the choice is
// stored whatever the start returns.
void CConfDataContainer::ApplyCapDev(int index) {
    if (!m_pAudioDevice) return;
    AudioParam p;
    m_pConfConfig->ReadAudioParam(p);
    p.nCapDevIndex = index;
    m_pAudioDevice->StopAudioDevice();
    m_pAudioDevice->StartAudioDevice(p.nCapDevIndex, p.nPlayDevIndex);
    DesktopLogPrint("ApplyCapDev=%d\n", index);
    std::string name;
    if (CapDevName(index, name)) p.strLastCapDevName = name;
    m_pConfConfig->WriteAudioParam(p);
}

// The counterpart of ApplyCapDev: capture is restarted too, on its stored index.
void CConfDataContainer::ApplyPlayDev(int index) {
    if (!m_pAudioDevice) return;
    AudioParam p;
    m_pConfConfig->ReadAudioParam(p);
    p.nPlayDevIndex = index;
    m_pAudioDevice->StopAudioDevice();
    m_pAudioDevice->StartAudioDevice(p.nCapDevIndex, p.nPlayDevIndex);
    DesktopLogPrint("ApplyPlayDev=%d\n", index);
    std::string name;
    if (PlayDevName(index, name)) p.strLastPlayDevName = name;
    m_pConfConfig->WriteAudioParam(p);
}

namespace {

// Returns the index of the first name that is absent from the earlier list, or -1. With Mic before
// and Mic, Headset now, the result is 1. The comparison goes by name alone, so a second device
// with a name already listed is not seen as new.
int FirstNew(const std::vector<std::string>& now, const std::vector<std::string>& before) {
    for (size_t i = 0; i < now.size(); ++i)
        if (std::find(before.begin(), before.end(), now[i]) == before.end()) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Reads the names into temporary lists and leaves the snapshot alone, so asking twice gives the
// same answer while the devices stay the same.
int CConfDataContainer::GetCapDevWhileAdd() {
    std::vector<std::string> play, cap;
    LoadDevNames(play, cap);
    return FirstNew(cap, m_vecCapDevName);
}

int CConfDataContainer::GetPlayDevWhileAdd() {
    std::vector<std::string> play, cap;
    LoadDevNames(play, cap);
    return FirstNew(play, m_vecPlayDevName);
}

void CConfDataContainer::ApplyCapDevWhileAdd() {
    // The search must come before InitAudioDevName: once the snapshot contains the new device, the
    // result would be -1. The refresh replaces both the playback and the capture list, even when
    // nothing new was found.
    const int index = GetCapDevWhileAdd();
    InitAudioDevName();
    if (index >= 0) ApplyCapDev(index);
}

void CConfDataContainer::ApplyPlayDevWhileAdd() {
    const int index = GetPlayDevWhileAdd();
    InitAudioDevName();
    if (index >= 0) ApplyPlayDev(index);
}

bool CConfDataContainer::GetDefaultCapDev(std::string&) {
    return false;
}
bool CConfDataContainer::GetDefaultPlayDev(std::string&) {
    return false;
}
void CConfDataContainer::OnDeviceChange(uint64_t, int64_t) {}
void CConfDataContainer::DeviceChangeActive() {}

// ---- video ----

void CConfDataContainer::CheckVideoParam(Video_CapEnc_Param& p) {
    ClientConfig config;
    m_pConfConfig->ReadClientConfig(config);
    const RoomConfig& limits = config.config;
    // The comparison is unsigned, so a negative value looks huge and is set to the limit as well:
    // with a limit of 1280, both 1920 and -1 become 1280.
    auto cap = [](int32_t& value, uint32_t limit) {
        if (static_cast<uint32_t>(value) > limit) value = static_cast<int32_t>(limit);
    };
    cap(p.capture.nWidth, limits.dwVideoWidth);
    cap(p.capture.nHeight, limits.dwVideoHeight);
    cap(p.encoder.nBitRate, limits.dwVideoBitrate * 1000);
    // Lowers the capture rate and scales the other two values to match. With a limit of 15,
    // capture 30, encoder 15 and key-frame interval 60, r1 is 0.5 and r2 is 4; the results are
    // capture 15, encoder 7 (7.5 truncated) and interval 28.
    if (static_cast<uint32_t>(p.capture.nFrameRate) > limits.dwVideoFrameRate) {
        // The division cannot be by zero, since a capture rate above an unsigned limit is not 0.
        // Both ratios must be taken before the assignments below overwrite the old rates.
        const double r1 = static_cast<double>(p.encoder.nFrameRate) / p.capture.nFrameRate;
        // An encoder frame rate of 0 has no key-frame ratio to keep.
        const double r2 = p.encoder.nFrameRate != 0
                              ? static_cast<double>(p.encoder.nKeyFrameInterval) / p.encoder.nFrameRate
                              : 0.0;
        p.capture.nFrameRate = static_cast<int32_t>(limits.dwVideoFrameRate);
        p.encoder.nFrameRate = static_cast<int32_t>(std::trunc(limits.dwVideoFrameRate * r1));
        // Uses the encoder rate already lowered and truncated, so the interval keeps its length in
        // time relative to the rate really used.
        p.encoder.nKeyFrameInterval = static_cast<int32_t>(std::trunc(p.encoder.nFrameRate * r2));
    }
    // Mode 1 is kept and every other value becomes 2, so the encoder receives only these two.
    p.encoder.nEncoderMode = p.encoder.nEncoderMode == 1 ? 1 : 2;
}

// Turns stored settings into the record for the device, limits included. Capture and encoder get
// the same frame rate here, so CheckVideoParam lowers them together. The source v is not changed:
// what is stored may exceed the limits, and they are applied anew on each build.
void CConfDataContainer::BuildCapEncParam(VideoParam const& v, Video_CapEnc_Param& p) {
    p = Video_CapEnc_Param{};
    p.capture.nCapDevIndex = v.nCapDevIndex;
    p.capture.nWidth = v.nWidth;
    p.capture.nHeight = v.nHeigth;
    p.capture.nFrameRate = v.nFrameRate;
    p.capture.nVideoInputIndex = v.nVideoInput;
    p.capture.nVideoStandand = v.nVideoStandand;
    p.capture.bVideoDenoise = static_cast<uint8_t>(v.bDenoise);
    p.capture.bVFlip = static_cast<uint8_t>(v.bVSlip);
    p.encoder.nEncoderID = v.nEncoderID;
    p.encoder.nEncoderMode = v.nEncoderMode;
    p.encoder.nFrameRate = v.nFrameRate;
    p.encoder.nVBRQuality = v.nVBRQuality;
    p.encoder.nQuality = 100;
    p.encoder.nBitRate = v.nBitrate;
    p.encoder.nKeyFrameInterval = v.nKeyFrameInterval;
    CheckVideoParam(p);
}

// Starts the camera of one channel with that channel's stored settings. The range test must stand
// before the array access, and a channel without a device gives false.
bool CConfDataContainer::StartVideoDevices(uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT || !m_pVideoDevice[channel]) return false;
    VideoParam v;
    m_pConfConfig->ReadVideoParam(v, channel);
    Video_CapEnc_Param p;
    BuildCapEncParam(v, p);
    if (FAILED(m_pVideoDevice[channel]->StartCapture(&p))) {
        DesktopLogPrint("Start Video Capture Device %d Failed.\n", v.nCapDevIndex);
        return false;
    }
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(AVMP_MEDIA_VIDEO, channel, v.bAutoAdjust != 0);
    return true;
}

// Applies the stored settings to a device without starting capture. Unlike StartVideoDevices it
// first checks the camera index against the number of cameras, which device 0 reports for all
// channels.
bool CConfDataContainer::SetVideoDeviceParam(uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT || !m_pVideoDevice[channel]) return false;
    VideoParam v;
    m_pConfConfig->ReadVideoParam(v, channel);
    const int cameras = m_pVideoDevice[0] ? m_pVideoDevice[0]->GetCapDevicesCount() : 0;
    // Without a camera there is no index to fall back to; -1 is never stored.
    if (cameras <= 0) {
        DesktopLogPrint("Failed to set video capture device %d's param.\n", v.nCapDevIndex);
        return false;
    }
    // An index past the end moves to the last camera and is stored: index 3 with two cameras
    // becomes 1.
    if (v.nCapDevIndex >= cameras) {
        v.nCapDevIndex = cameras - 1;
        m_pConfConfig->WriteVideoParam(v, channel);
    }
    Video_CapEnc_Param p;
    BuildCapEncParam(v, p);
    if (FAILED(m_pVideoDevice[channel]->SetParam(&p))) {
        DesktopLogPrint("Failed to set video capture device %d's param.\n", v.nCapDevIndex);
        return false;
    }
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(AVMP_MEDIA_VIDEO, channel, v.bAutoAdjust != 0);
    return true;
}

// Applies new settings to the channel they belong to and returns whether that channel has video
// afterwards. The early returns come before any device or setting is changed.
bool CConfDataContainer::ApplyVideoParam(VideoParam& v) {
    QV_ASSERT_MAIN_THREAD();
    RoomUserInfo local;
    const bool haveLocal = m_UserManager.GetUser(m_UserManager.GetLocalUserID(), local);
    ClientConfig config;
    m_pConfConfig->ReadClientConfig(config);
    Video_CapEnc_Param p;
    BuildCapEncParam(v, p);
    // With several videos enabled, the camera index is also the channel: camera 2 uses channel 2.
    // Otherwise there is only channel 0, and camera 2 is opened through device 0.
    const int m = config.config.bEnableMultiVideo ? v.nCapDevIndex : 0;
    if (m < 0 || m >= MAX_VIDEOCHANNEL_COUNT || !m_pVideoDevice[m] || !haveLocal) return false;
    const uint8_t channelID = static_cast<uint8_t>(m);
    VideoChannel channel;
    if (!local.vclMgr.GetChannel(channelID, channel)) return false;
    channel.nCapDevIndex = v.nCapDevIndex;
    const uint8_t hadVideo = channel.bHasVideo;
    // A channel that is already capturing takes the settings while running; if it refuses them it
    // is marked as having no video. A channel without video is started instead, so applying the
    // settings again is also the way to retry.
    if (channel.bHasVideo) {
        if (FAILED(m_pVideoDevice[m]->SetParam(&p))) channel.bHasVideo = 0;
        DesktopLogPrint(
            "Set Video Param,MediaID = %d,DevIndex = %d,InputIndex = %d,Width = %d,Height = %d,Codec = %d.\n",
            m, channel.nCapDevIndex, p.capture.nVideoInputIndex, p.capture.nWidth, p.capture.nHeight,
            p.encoder.nEncoderID);
    } else if (FAILED(m_pVideoDevice[m]->StartCapture(&p))) {
        DesktopLogPrint("Start Video Capture Device %d Failed.\n", v.nCapDevIndex);
        m_nErrorCode = CONF_DEVERR_VIDEO_CAPTURE;
    } else {
        channel.bHasVideo = 1;
    }
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(AVMP_MEDIA_VIDEO, channelID, v.bAutoAdjust != 0);
    // This changes only the record in local. The user manager learns of it through ModifyUser,
    // which is called just when the video flag has flipped.
    local.vclMgr.ModifyChannel(channelID, channel);
    if (channel.bHasVideo != hadVideo) m_UserManager.ModifyUser(local.dwUserID, local);
    m_pConfConfig->WriteVideoParam(v, channelID);
    return channel.bHasVideo != 0;
}

// Passes the switch to the existing devices only; null slots left by failed channels are skipped.
void CConfDataContainer::EnableVideoDevices(bool enable) {
    for (int i = 0; i < m_nVideoDevCount && i < MAX_VIDEOCHANNEL_COUNT; ++i)
        if (m_pVideoDevice[i]) m_pVideoDevice[i]->Enable(enable);
}

bool CConfDataContainer::ApplyCameraParem(CameraParam&, uint8_t) {
    return true;
}

// ---- reception ----

bool CConfDataContainer::StartRecvVideo(uint32_t userID, uint32_t renderID, uint8_t mediaID) {
    if (!m_pMultiAVMP) return false;
    return SUCCEEDED(m_pMultiAVMP->StartRecvMedia(userID, AVMP_MEDIA_VIDEO, mediaID, renderID));
}

void CConfDataContainer::StopRecvVideo(uint32_t userID, uint8_t mediaID) {
    if (m_pMultiAVMP) m_pMultiAVMP->StopRecvMedia(userID, AVMP_MEDIA_VIDEO, mediaID);
}

// Gives a remote speaker a playback source and then directs the received audio to it. The source
// id is kept in the user's record, or in m_dwMixerSourceID for the mixer when it is not a listed
// user; 0 means no source in both places. The local user is left out, so nobody hears their own
// voice.
void CConfDataContainer::StartRecvUserAudio(uint32_t userID) {
    if (!m_pMultiAVMP || !m_pAudioDevice || userID == m_UserManager.GetLocalUserID()) return;
    uint32_t source = 0;
    RoomUserInfo user;
    if (m_UserManager.GetUser(userID, user)) {
        // A user already heard keeps the one source it has.
        if (user.audioChannel.dwSourceID != 0) return;
        source = m_pAudioDevice->AddSource();
        // The id is stored even if AddSource gave 0. As 0 stands for no source, the user does not
        // count as heard and a later call tries again.
        user.audioChannel.dwSourceID = source;
        m_UserManager.ModifyUser(userID, user);
    } else {
        uint32_t mixer = 0;
        m_pMultiAVMP->GetMixerUserID(mixer);
        // An unknown id that is not the mixer's is ignored, and a mixer already being heard keeps
        // its one source.
        if (userID != mixer || m_dwMixerSourceID != 0) return;
        source = m_pAudioDevice->AddSource();
        m_dwMixerSourceID = source;
    }
    // Reception starts only once a source exists, because its id tells the transport where the
    // audio goes.
    if (source != 0) m_pMultiAVMP->StartRecvMedia(userID, AVMP_MEDIA_AUDIO, 0, source);
}

// Undoes StartRecvUserAudio through the same two places for the source id. Clearing the id to 0 is
// what allows the user to be heard again later; with an id of 0 there is nothing to stop, so
// repeated calls do no harm.
void CConfDataContainer::StopRecvUserAudio(uint32_t userID) {
    if (!m_pMultiAVMP || !m_pAudioDevice || userID == m_UserManager.GetLocalUserID()) return;
    RoomUserInfo user;
    if (m_UserManager.GetUser(userID, user)) {
        if (user.audioChannel.dwSourceID == 0) return;
        m_pAudioDevice->RemoveSource(user.audioChannel.dwSourceID);
        user.audioChannel.dwSourceID = 0;
        m_UserManager.ModifyUser(userID, user);
        m_pMultiAVMP->StopRecvMedia(userID, AVMP_MEDIA_AUDIO, 0);
        return;
    }
    uint32_t mixer = 0;
    m_pMultiAVMP->GetMixerUserID(mixer);
    if (userID == mixer && m_dwMixerSourceID != 0) {
        m_pAudioDevice->RemoveSource(m_dwMixerSourceID);
        m_dwMixerSourceID = 0;
        m_pMultiAVMP->StopRecvMedia(userID, AVMP_MEDIA_AUDIO, 0);
    }
}

// ---- sharing viewer ----

IVncViewMP* CConfDataContainer::StartVncViewEx(uint32_t hostUserID, VNCViewConfig& config,
                                               WBASE_NOTIFY const& notify) {
    // The previous viewer ends first, even if sharing turns out to be disabled and null is
    // returned. Pointers from an earlier call must not be used after this.
    StopVncView();
    ClientConfig client;
    m_pConfConfig->ReadClientConfig(client);
    if (!client.config.bEnableApp) return nullptr;
    return OpenVncView(hostUserID, config, notify);
}

// Takes its notification from the common message handler instead of the caller. Without a handler
// the record stays zeroed and is passed on like that.
IVncViewMP* CConfDataContainer::StartVncView(uint32_t hostUserID, VNCViewConfig& config) {
    StopVncView();
    WBASE_NOTIFY notify{};
    if (m_pCommonMsgHandler) m_pCommonMsgHandler->GetVNCViewNotify(notify);
    return OpenVncView(hostUserID, config, notify);
}

// Expects m_pVncViewMP to be null, as it overwrites the pointer without releasing it; both callers
// run StopVncView first. The returned pointer still belongs to the container and is valid until
// the next StopVncView.
IVncViewMP* CConfDataContainer::OpenVncView(uint32_t hostUserID, VNCViewConfig& config,
                                            WBASE_NOTIFY const& notify) {
    if (!m_pComponentFactory) return nullptr;
    m_pVncViewMP = MakeComponent<IVncViewMP>(*m_pComponentFactory, CLSID_VncViewMP, IID_IVncViewMP,
                                             "Create VncViewMP Component Failed.\n");
    if (!m_pVncViewMP) return nullptr;
    // After a failed Initialize the viewer stays in m_pVncViewMP, and the next StopVncView
    // releases it.
    if (FAILED(m_pVncViewMP->Initialize(m_pSessionManager, &notify))) {
        DesktopLogPrint("Initialize VncViewMP Failed.\n");
        return nullptr;
    }
    const RoomSrvAVItem& vnc = m_RoomSrvInfo.VNCServer;
    // The result of StartView is not looked at, so a non-null return means that the viewer exists
    // and was asked to start, not that a picture is arriving.
    m_pVncViewMP->StartView(vnc.guid, m_UserManager.GetLocalUserID(), hostUserID, vnc.dwCheckCode, vnc.wAppID,
                            vnc.strAddr.c_str(), &config);
    return m_pVncViewMP;
}

// The view is stopped before the release. Without a viewer it does nothing, so the start methods
// and DestroyComponent can call it unconditionally.
void CConfDataContainer::StopVncView() {
    if (!m_pVncViewMP) return;
    m_pVncViewMP->StopView();
    ReleaseAndClear(m_pVncViewMP);
}

// ---- media sharing (not available) ----

bool CConfDataContainer::StartMediaShare(wchar_t*, void*) {
    return false;
}
void CConfDataContainer::StopMediaShare() {}
void CConfDataContainer::MediaShareNext() {}
void* CConfDataContainer::GetMediaGraber() {
    return nullptr;
}
bool CConfDataContainer::ApplyMediaShareParam(MediaShareParam&) {
    return true;
}

// Asks for each of the local user's channels that is being broadcast to be switched off; channels
// in other states are left alone. Only the message is sent here, and the stored channel states are
// not changed by this method.
void CConfDataContainer::AssuranceDataQuality() {
    RoomUserInfo local;
    if (!m_UserManager.GetUser(m_UserManager.GetLocalUserID(), local)) return;
    for (const auto& entry : local.vclMgr.GetChannelMap()) {
        if (entry.second.bState == VideoState::kBroadcast)
            m_ConfMsgProcessor.WriteUserVideoState(local.dwUserID, entry.second.bID, VideoState::kOff);
    }
}
