// MultiAVMPAdaptor: the windows' way to the room's media transport (its
// senders, the reception of remote users' audio and video, data sinks, the
// loss summary); SpeakerAudioDataCallBack, whose sink brings the samples the
// transport hands it to a receiver on the main thread.
//
// The adaptor borrows the data container's transport and answers as the
// audio wrapper does (AudioDeviceAdaptor.h): the transport's 32-bit result
// widened with its sign, 0 without a transport (also once the container no
// longer holds the one it was made over). User ids and user data are cut
// to 32 bits.
//
// Main thread only, except the sink, which any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Adaptor/AVAdaptor/AVAdaptorTypes.h"
#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"

class CConfDataContainer;
class IMultiAVMP;
class IMediaDataSink;

// The receiver of media samples on the main thread, and the owner of the
// sink to register for them.
class IMediaDataSinkAdaptor {
public:
    // The copy of the data lives during the call; the answer is not used.
    virtual int64_t OnMediaData(uint8_t mediaType, uint8_t mediaID, uint8_t* data, uint64_t dataLen,
                                uint64_t userID, uint64_t userData) = 0;
    // The sink to register with setDataSink (an IMediaDataSink*).
    virtual void* getMediaDataSink() = 0;

protected:
    ~IMediaDataSinkAdaptor() = default;
};

// What a sample carries to the main thread: "bMediaType", "bMediaID",
// "pbData" (a copy), "dwDataLen", "dwUserID".
struct MediaDataDict {
    uint8_t bMediaType = 0;
    uint8_t bMediaID = 0;
    std::vector<uint8_t> pbData;
    uint32_t dwDataLen = 0;
    uint32_t dwUserID = 0;
};

// The sink of a SpeakerAudioDataCallBack (an IMediaDataSink).
class AudioDataSink;

class SpeakerAudioDataCallBack {
public:
    // init: makes its sink.
    SpeakerAudioDataCallBack();
    // The sink stays valid for the process (a transport may still hold it)
    // but from now on drops every sample.
    ~SpeakerAudioDataCallBack();
    SpeakerAudioDataCallBack(const SpeakerAudioDataCallBack&) = delete;
    SpeakerAudioDataCallBack& operator=(const SpeakerAudioDataCallBack&) = delete;

    // The sink as an untyped pointer (an IMediaDataSink*): what the owner
    // answers to getMediaDataSink.
    void* audioDataSink() const;
    std::weak_ptr<IMediaDataSinkAdaptor> obj_Ui() const;
    void setObj_Ui(const std::weak_ptr<IMediaDataSinkAdaptor>& receiver);

    // The main-thread half: the sample to the receiver, user data 0.
    void audioDataCallback(const MediaDataDict& dict);

private:
    AudioDataSink* m_pAudioDataSink;
    std::shared_ptr<SpeakerAudioDataCallBack*> m_pSelf;
    std::weak_ptr<IMediaDataSinkAdaptor> m_Receiver;
};

class MultiAVMPAdaptor {
public:
    // init: over the container's transport; null without one.
    static std::shared_ptr<MultiAVMPAdaptor> create(CConfDataContainer* container = nullptr);
    ~MultiAVMPAdaptor();
    MultiAVMPAdaptor(const MultiAVMPAdaptor&) = delete;
    MultiAVMPAdaptor& operator=(const MultiAVMPAdaptor&) = delete;

    // The borrowed transport while the container still holds it; else null.
    IMultiAVMP* multiAVMP() const;
    // Kept and never read.
    std::weak_ptr<void> target;

    int64_t addSource(uint8_t mediaType, uint8_t mediaID, void* source);
    int64_t removeSource(uint8_t mediaType, uint8_t mediaID);
    int64_t removeAllSource();
    int64_t enableAutoAdjust(uint8_t mediaType, uint8_t mediaID, BOOL enable);
    // A record of the mirror's four bounds (zeros for nil).
    int64_t setVideoSource(uint8_t mediaID, const std::shared_ptr<VideoMaxParamObj>& videoMaxParam);
    int64_t enableSend(uint8_t mediaType, uint8_t mediaID, BOOL enable);
    // The sink is a render id of the remote render manager (video) or a
    // mixer source id of the audio device (audio).
    int64_t startRecvMedia(uint64_t userID, uint8_t mediaType, uint8_t mediaID, uint64_t renderID);
    int64_t stopRecvMedia(uint64_t userID, uint8_t mediaType, uint8_t mediaID);
    int64_t pauseRecvMedia(uint64_t userID, uint8_t mediaType, uint8_t mediaID, BOOL pause);
    // The sink is the object's getMediaDataSink (none for nil).
    int64_t setDataSink(uint64_t userID, uint64_t userData, uint8_t mediaType, uint8_t mediaID,
                        IMediaDataSinkAdaptor* sink);
    // Through a 32-bit value; the result widened without sign.
    int64_t getMixerUserID(uint64_t* userID);
    // Fills the mirror (nil: the transport is still asked) from a zeroed
    // record.
    int64_t getQosState(const std::shared_ptr<MultiavQosStateObj>& state);
    int64_t enableReuseUdpPort(BOOL enable);
    // The transport itself (not the address of the adaptor's member, which
    // would not outlive the adaptor); null without one.
    IMultiAVMP* getMultiAVMPPtr() const;

private:
    MultiAVMPAdaptor(CConfDataContainer* container, IMultiAVMP* transport);

    CConfDataContainer* m_pContainer;
    IMultiAVMP* m_pMultiAVMP;
};
