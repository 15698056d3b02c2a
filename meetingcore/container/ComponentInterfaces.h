// The interfaces of the room's components (media transport, audio and video
// devices, render managers, file manager, whiteboard, sharing viewer) as the
// data container calls them, with the records it passes.
//
// Components whose modules are not in this tree yet are declared here: the
// framework's stand-in entries offer their class ids and create nothing
// (CreateComponent answers E_FAIL), and the container goes on without them.
// When a module's own interface header lands, it is included here instead of
// its declaration (names, slots and arguments are the same). The file
// manager's is FileManager/IFileManager.h, the sharing viewer's
// appshare/WVncMP/IVncViewMP.h, the audio device's
// AVCore/WAVDevice/AudioDeviceInterfaces.h, the video device's and the render
// managers' AVCore/WAVDevice/VideoDeviceInterfaces.h.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "appshare/WVncMP/IVncViewMP.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

// Media types of the media transport's sources and receivers.
constexpr uint8_t AVMP_MEDIA_AUDIO = 1;
constexpr uint8_t AVMP_MEDIA_VIDEO = 2;

// Upper bounds of a video sender's automatic adjustment.
struct VideoMaxParam {
    uint32_t nMaxWidth;
    uint32_t nMaxHeight;
    uint32_t nMaxFrameRate;
    uint32_t nMaxBitrate;  // bit/s
};

// The media transport's loss summary, in percent, over its senders (Up) and
// its receivers (Down).
struct MULTIAV_QOSSTATE {
    int32_t nUpMaxLostRate;
    int32_t nUpMinLostRate;
    int32_t nUpAvgLostRate;
    int32_t nDownMaxLostRate;
    int32_t nDownMinLostRate;
    int32_t nDownAvgLostRate;
};

class IMultiAVMP : public IUnknown {
public:
    // Either device may be null.
    virtual HRESULT Initialize(IUnknown* audioDevice, IUnknown* remoteRenderManager,
                               IUnknown* sessionManager) = 0;
    // Signs in asynchronously; the outcome comes through `notify` (wParam
    // non-zero for success).
    virtual HRESULT Login(GUID const& guid, uint32_t localUserID, uint32_t checkCode, uint16_t appID,
                          char const* addrLink, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Logout() = 0;
    // Audio: media id 0 and the audio device; video: media id i and video
    // device i.
    virtual HRESULT AddSource(uint8_t mediaType, uint8_t mediaID, IUnknown* source) = 0;
    virtual HRESULT RemoveSource(uint8_t mediaType, uint8_t mediaID) = 0;
    virtual HRESULT RemoveAllSource() = 0;
    virtual HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaID, bool enable) = 0;
    virtual HRESULT SetVideoSourceMaxParam(uint8_t mediaID, VideoMaxParam const* param) = 0;
    // The sink is an audio playback source id or a render id.
    virtual HRESULT StartRecvMedia(uint32_t userID, uint8_t mediaType, uint8_t mediaID, uint32_t sinkID) = 0;
    virtual HRESULT StopRecvMedia(uint32_t userID, uint8_t mediaType, uint8_t mediaID) = 0;
    virtual HRESULT GetMixerUserID(uint32_t& userID) = 0;
    virtual HRESULT EnableReuseUdpPort(bool enable) = 0;
    // Zeroes the record, then fills it; E_POINTER for null.
    virtual HRESULT GetQosState(MULTIAV_QOSSTATE* state) = 0;

protected:
    ~IMultiAVMP() = default;
};

// The sharing viewer: appshare/WVncMP/IVncViewMP.h (included above).
