// CConfMainAction's relayed settings: what other participants ask of this client's devices or set on them.
#include "meetingcore/inroom/ConfMainAction.h"

#include <cstdio>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/inroom/IRoomContext.h"
#include "meetingcore/inroom/RoomParamRules.h"

namespace {

// The server's own relays carry no user as their source.
constexpr uint32_t kServerUserID = 0;
// A name of 256 bytes or more is cut to 255 in the video reply, which leaves space for a
// terminator in a buffer of this size.
constexpr int kDeviceNameLength = 256;

}  // namespace

// ---- settings asked for or set by other participants ----

bool CConfMainAction::MayChangeLocalDevices(uint32_t srcUserID) {
    if (srcUserID == kServerUserID) return true;
    RoomUserInfo source;
    // GetUser comes first because it fills source; a sender who is not in the user list is refused
    // like one who is not a chair.
    return m_Context.UserManager().GetUser(srcUserID, source) && source.bUserRight == UserRight::kChair;
}

void CConfMainAction::OnSetAudioParam(unsigned int src, unsigned int /*dst*/, AudioParam& param) {
    if (!MayChangeLocalDevices(src)) {
        confcfg::DesktopLog("Audio settings from user %u ignored: not a chair.\n", src);
        return;
    }
    // The stored settings are read first because the clamp judges the request against them. The
    // context and the window then both get param as the clamp left it, not as the sender wrote it.
    AudioParam stored;
    m_Context.Config().ReadAudioParam(stored);
    inroom::ClampRemoteAudioParam(param, stored);
    m_Context.ApplyAudioParam(param);
    if (m_pNotify) m_pNotify->OnSetAudioParamByRemote(param);
}

void CConfMainAction::OnSetVideoParam(unsigned int src, unsigned int /*dst*/, signed char enableQos,
                                      VideoParam& param) {
    if (!MayChangeLocalDevices(src)) {
        confcfg::DesktopLog("Video settings from user %u ignored: not a chair.\n", src);
        return;
    }
    IConfConfig& config = m_Context.Config();
    NetworkParam net;
    config.ReadNetParam(net);
    // Brought to 0 or 1 before the comparison, so that a flag of 5 and a stored 1 count as equal
    // and the network settings are not written and applied again.
    const int8_t qos = enableQos ? 1 : 0;
    if (net.bEnableQos != qos) {
        net.bEnableQos = qos;
        config.WriteNetParam(net);
        m_Context.ApplyNetParam(net);
    }
    ClientConfig client;
    config.ReadClientConfig(client);
    // The limits come from the client configuration as it stands now, so a changed configuration
    // counts from the next request on.
    inroom::ClampRemoteVideoParam(param, inroom::LimitsOf(client.config));
    std::printf("apply video param :w:%d,h%d,b:%d,f:%d.\n", param.nWidth, param.nHeigth, param.nBitrate,
                param.nFrameRate);
    m_Context.ApplyVideoParam(param);
    if (m_pNotify) m_pNotify->OnSetVideoParamByRemote(param);
}

void CConfMainAction::OnSetCameraParam(unsigned int /*src*/, unsigned int /*dst*/, RemoteCameraParam& param) {
    m_Context.ApplyCameraParem(param.param, static_cast<uint8_t>(param.nMediaID));
}

// The answer goes back with the two IDs swapped: dst, who was asked, becomes its source. If the
// device names can't be had, no answer is sent.
void CConfMainAction::OnAudioParamReq(unsigned int src, unsigned int dst) {
    RemoteAudioParam reply;
    if (!m_Context.GetAudioDeviceNames(reply.lsCapDevice, reply.lsPlayDevice)) return;
    m_Context.Config().ReadAudioParam(reply.param);
    m_Context.Writer().WriteAudioParamRep(dst, src, reply);
}

void CConfMainAction::OnVideoParamReq(unsigned int src, unsigned int dst) {
    if (!m_Context.HasVideoDevice(0)) return;
    IConfConfig& config = m_Context.Config();
    ClientConfig client;
    config.ReadClientConfig(client);
    NetworkParam net;
    config.ReadNetParam(net);
    // These are the limits that OnSetVideoParam clamps to, so the asker learns what a later
    // setting can reach.
    const inroom::VideoLimits limits = inroom::LimitsOf(client.config);
    RemoteVideoParam reply;
    reply.nMaxVideoWidth = limits.nMaxWidth;
    reply.nMaxVideoHeight = limits.nMaxHeight;
    // Whole-number division drops the rest: a limit of 1999999 is reported as 1999.
    reply.nMaxBitrate = limits.nMaxBitrate / 1000;
    reply.nMaxFrameRate = limits.nMaxFrameRate;
    reply.nMaxQuality = 100;
    reply.bEnableQos = net.bEnableQos;
    VideoParam first;
    config.ReadVideoParam(first, 0);
    // With several cameras enabled there is no single current one, and -1 says so.
    reply.nIndexCur = client.config.bEnableMultiVideo ? -1 : first.nCapDevIndex;

    int count = m_Context.GetVideoCapDeviceCount();
    if (count > MAX_VIDEOCHANNEL_COUNT) count = MAX_VIDEOCHANNEL_COUNT;
    if (count < 0) count = 0;
    confcfg::DesktopLog("OnVideoParamReq, Device Count = %d.\n", count);
    const int created = m_Context.GetVideoDevCount();
    for (int i = 0; i < count; ++i) {
        RemoteVideoParamItem item;
        m_Context.GetVideoCapDeviceName(i, item.szCapDevice);
        if (item.szCapDevice.size() >= kDeviceNameLength) item.szCapDevice.resize(kDeviceNameLength - 1);
        config.ReadVideoParam(item.param, static_cast<uint8_t>(i));
        // Capture devices can outnumber the created video devices. With 2 created and 4 captured,
        // indexes 2 and 3 fall back to device 0.
        int device = i < created ? i : 0;
        if (!m_Context.HasVideoDevice(device) && i == first.nCapDevIndex) device = 0;
        // Input names are added when the settings stored under this index refer to this same
        // capture device; otherwise the list stays as it was constructed. The test must come
        // before nCapDevIndex is overwritten with i below.
        if (m_Context.HasVideoDevice(device) && item.param.nCapDevIndex == i)
            m_Context.GetVideoInputNames(device, item.lsInput);
        item.param.nCapDevIndex = i;
        reply.lsVideoParam.push_back(std::move(item));
    }
    m_Context.Writer().WriteVideoParamRep(dst, src, reply);
}

void CConfMainAction::OnCameraParamReq(unsigned int src, unsigned int /*dst*/) {
    int created = m_Context.GetVideoDevCount();
    if (created <= 0 || !m_Context.HasVideoDevice(0)) return;
    if (created > MAX_VIDEOCHANNEL_COUNT) created = MAX_VIDEOCHANNEL_COUNT;
    IConfConfig& config = m_Context.Config();
    std::list<RemoteCameraParam> cameras;
    // This walks the created video devices, where OnVideoParamReq walks the capture devices. The
    // name is therefore looked up through the stored capture index, which can differ from i.
    for (int i = 0; i < created; ++i) {
        RemoteCameraParam camera;
        camera.nMediaID = i;
        VideoParam video;
        config.ReadVideoParam(video, static_cast<uint8_t>(i));
        m_Context.GetVideoCapDeviceName(video.nCapDevIndex, camera.strName);
        config.ReadCameraParam(camera.param, static_cast<uint8_t>(i));
        cameras.push_back(std::move(camera));
    }
    m_Context.Writer().WriteCameraParamRep(m_Context.UserManager().GetLocalUserID(), src, cameras);
}
