// The media transport component "MultiAVMP" (class CLSID_MultiAVMP,
// interface IID_IMultiAVMP): signs in to the room's media server, sends the
// local encoded sources and receives the remote users' media.
//
// Callers: the conference core and the core bridge, as a rule on the main
// thread; every operation may be called from any thread. Only the outcome of
// the sign-in is reported (through the WBASE_NOTIFY given to Login, on the
// component's control thread); everything else is pulled.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

/// Media types of the sources and receivers.
constexpr uint8_t AVMP_MEDIA_AUDIO = 1;
constexpr uint8_t AVMP_MEDIA_VIDEO = 2;
constexpr uint8_t MEDIATYPE_AUDIO = AVMP_MEDIA_AUDIO;
constexpr uint8_t MEDIATYPE_VIDEO = AVMP_MEDIA_VIDEO;

/// Upper bounds of a video sender's automatic adjustment (16 bytes). A bound
/// of 0 is unset: the adjustment is not bounded by it.
struct VideoMaxParam {
    uint32_t nMaxWidth;
    uint32_t nMaxHeight;
    uint32_t nMaxFrameRate;
    uint32_t nMaxBitrate;  // bit/s
};
static_assert(sizeof(VideoMaxParam) == 16);

/// The loss summary in percent, over the send channels (Up) and the receive
/// channels (Down). A side without a running channel reads 0.
struct MULTIAV_QOSSTATE {
    int32_t nUpMaxLostRate;
    int32_t nUpMinLostRate;
    int32_t nUpAvgLostRate;
    int32_t nDownMaxLostRate;
    int32_t nDownMinLostRate;
    int32_t nDownAvgLostRate;
};

/// Receives every media sample a sender sends or a receiver reassembles:
/// the 6-byte audio or 7-byte video header in front of the payload. Called
/// on the thread that delivered the sample (an encoder thread, a channel
/// thread); the data is valid only during the call.
class IMediaDataSink {
public:
    virtual HRESULT OnMediaData(uint8_t mediaType, uint8_t mediaID, uint8_t* data, uint32_t length,
                                uint32_t userID, uint32_t userData) = 0;

protected:
    ~IMediaDataSink() = default;
};

class IMultiAVMP : public IUnknown {
public:
    /// Either device may be null; E_POINTER without a session manager.
    virtual HRESULT Initialize(IUnknown* audioDevice, IUnknown* remoteRenderManager,
                               IUnknown* sessionManager) = 0;
    /// Starts the sign-in; the outcome comes through `notify` (kind 5) with
    /// wParam 1 for success and 0 for a failure or a refusal. E_POINTER for a
    /// null link or notify, E_FAIL when the control session cannot start.
    virtual HRESULT Login(GUID const& confGuid, uint32_t localUserID, uint32_t checkCode, uint16_t appID,
                          char const* serverAddrLink, WBASE_NOTIFY* notify) = 0;
    /// Stops every channel and the control session; sources stay registered.
    virtual HRESULT Logout() = 0;
    /// Audio: media id 0 and the audio device; video: media id i and video
    /// device i. S_OK also when the pair is registered already (the first
    /// source stays).
    virtual HRESULT AddSource(uint8_t mediaType, uint8_t mediaID, IUnknown* source) = 0;
    virtual HRESULT RemoveSource(uint8_t mediaType, uint8_t mediaID) = 0;
    virtual HRESULT RemoveAllSource() = 0;
    /// E_FAIL when no such source is registered.
    virtual HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaID, bool enable) = 0;
    virtual HRESULT SetVideoSourceMaxParam(uint8_t mediaID, VideoMaxParam const* param) = 0;
    /// While off, the source's samples are not sent (capture goes on).
    virtual HRESULT EnableSend(uint8_t mediaType, uint8_t mediaID, bool enable) = 0;
    /// The sink is an audio playback source id (IAudioDevice::AddSource) or a
    /// render id (IVideoRenderManager::AddRender). E_FAIL when a receiver of
    /// that triple exists.
    virtual HRESULT StartRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID,
                                   uint32_t sinkID) = 0;
    virtual HRESULT StopRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID) = 0;
    virtual HRESULT PauseRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID, bool pause) = 0;
    /// userID 0: the default sink of every sender and receiver; the local
    /// user id: that sender's; any other: that receiver's. Null removes.
    virtual HRESULT SetDataSink(uint32_t userID, uint32_t userData, uint8_t mediaType, uint8_t mediaID,
                                IMediaDataSink* sink) = 0;
    /// The mixer user id of the last login reply (0 before).
    virtual HRESULT GetMixerUserID(uint32_t& id) = 0;
    /// Zeroes the record, then fills it; E_POINTER for null.
    virtual HRESULT GetQosState(MULTIAV_QOSSTATE* state) = 0;
    /// On (the initial state): media channels share the component's UDP
    /// listen of their media type.
    virtual HRESULT EnableReuseUdpPort(bool enable) = 0;

protected:
    ~IMultiAVMP() = default;
};
