/*
 * Forwards messages to the media transport held by a CConfDataContainer, and carries the
 * transport's samples to a receiver on the main thread. Each message checks through multiAVMP()
 * that the container still holds the transport the adaptor was created over, and answers 0 if not.
 * A sample enters AudioDataSink on any thread, is copied and posted, and reaches the receiver
 * through SpeakerAudioDataCallBack::audioDataCallback. Sinks outlive their owners: the owner's
 * destructor first cuts the sink off and then parks it for the rest of the process.
 */
#include "Adaptor/AVAdaptor/MultiAVMPAdaptor.h"

#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "Adaptor/MeetingCoreAdaptor/MirrorConvert.h"
#include "framecore/zarivuve/WMutex.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

namespace qvmirror {
QV_MIRROR_FILL_TO_RECORD(VideoMaxParam, VideoMaxParamObj, QV_VIDEOMAXPARAM_FIELDS)
QV_MIRROR_FILL_TO_MIRROR(MULTIAV_QOSSTATE, MultiavQosStateObj, QV_MULTIAVQOSSTATE_FIELDS)
}  // namespace qvmirror

// Refers to its owner through a weak pointer to a small shared cell holding the owner's address.
// The owner has the only lasting reference to that cell, so the cell expires with the owner.
class AudioDataSink final : public IMediaDataSink {
public:
    explicit AudioDataSink(std::weak_ptr<SpeakerAudioDataCallBack*> owner) : m_Owner(std::move(owner)) {}

    // Any thread: a copy of the sample to the main thread, without waiting.
    HRESULT OnMediaData(uint8_t mediaType, uint8_t mediaID, uint8_t* data, uint32_t length, uint32_t userID,
                        uint32_t) override {
        std::weak_ptr<SpeakerAudioDataCallBack*> owner;
        {
            ZARIVUVE::WMutexLock hold(m_Lock);
            owner = m_Owner;
        }
        // An early exit that saves copying the sample. The check that counts is the one made again
        // on the main thread.
        if (owner.expired()) return 0;
        MediaDataDict dict;
        dict.bMediaType = mediaType;
        dict.bMediaID = mediaID;
        // The post returns before the main thread runs, so the bytes must be copied while the
        // transport's buffer is still valid.
        if (data && length) dict.pbData.assign(data, data + length);
        // Keeps the length equal to pbData.size(): null data with a length of 160 is delivered as
        // 0 bytes.
        dict.dwDataLen = data ? length : 0;
        dict.dwUserID = userID;
        m_Receiver.post([owner, dict = std::move(dict)] {
            // Skips a sample whose owner was destroyed after the post. Locking keeps the cell
            // alive, not the owner; the owner is protected because its destructor also runs on the
            // main thread.
            if (auto o = owner.lock()) (*o)->audioDataCallback(dict);
        });
        return 0;
    }

    // Main thread: no sample reaches the owner any more.
    void drop() {
        {
            // Clearing the owner under the lock stops later samples at the expired() check. The
            // receiver is invalidated afterwards, outside the lock, to deal with those already
            // posted.
            ZARIVUVE::WMutexLock hold(m_Lock);
            m_Owner.reset();
        }
        m_Receiver.invalidate();
    }

private:
    ZARIVUVE::WMutex m_Lock;
    std::weak_ptr<SpeakerAudioDataCallBack*> m_Owner QV_GUARDED_BY(m_Lock);
    platform::runloop::Receiver m_Receiver;
};

namespace {

// Sinks whose owner went: a transport may still call them, so they stay,
// reachable, until the process ends.
std::vector<std::unique_ptr<AudioDataSink>>& RetiredSinks() {
    // Allocated and never deleted, so no static destructor frees the sinks at process exit. The
    // vector has no lock of its own; it is used only from the main-thread destructor below.
    static auto* sinks = new std::vector<std::unique_ptr<AudioDataSink>>;
    return *sinks;
}

int64_t Wide(HRESULT hr) {
    return static_cast<int64_t>(static_cast<int32_t>(hr));
}

uint32_t Low(uint64_t v) {
    return static_cast<uint32_t>(v);
}

}  // namespace

// ---- SpeakerAudioDataCallBack ----

SpeakerAudioDataCallBack::SpeakerAudioDataCallBack()
    : m_pSelf(std::make_shared<SpeakerAudioDataCallBack*>(this)) {
    // Created in the body because m_pAudioDataSink is declared before m_pSelf: in the initializer
    // list it would be built from an m_pSelf that does not exist yet.
    m_pAudioDataSink = new AudioDataSink(m_pSelf);
}

SpeakerAudioDataCallBack::~SpeakerAudioDataCallBack() {
    QV_ASSERT_MAIN_THREAD();
    m_pAudioDataSink->drop();
    // Ownership of the raw pointer passes to the list here. It comes after drop(), so a parked
    // sink no longer has an owner to deliver to.
    RetiredSinks().emplace_back(m_pAudioDataSink);
}

void* SpeakerAudioDataCallBack::audioDataSink() const {
    // Cast to IMediaDataSink* before it becomes void*, because setDataSink casts the void* back to
    // exactly that type. Returning the AudioDataSink* directly would break that pairing.
    return static_cast<IMediaDataSink*>(m_pAudioDataSink);
}

std::weak_ptr<IMediaDataSinkAdaptor> SpeakerAudioDataCallBack::obj_Ui() const {
    return m_Receiver;
}

void SpeakerAudioDataCallBack::setObj_Ui(const std::weak_ptr<IMediaDataSinkAdaptor>& receiver) {
    QV_ASSERT_MAIN_THREAD();
    m_Receiver = receiver;
}

void SpeakerAudioDataCallBack::audioDataCallback(const MediaDataDict& dict) {
    QV_ASSERT_MAIN_THREAD();
    // The strong reference keeps the receiver alive until its call returns, even if the last other
    // owner lets go meanwhile.
    auto receiver = m_Receiver.lock();
    if (!receiver) return;
    // The receiver takes a non-const pointer while dict is const, so it gets a copy of its own
    // that it may write to.
    std::vector<uint8_t> copy = dict.pbData;
    receiver->OnMediaData(dict.bMediaType, dict.bMediaID, copy.data(), dict.dwDataLen, dict.dwUserID, 0);
}

// ---- MultiAVMPAdaptor ----

std::shared_ptr<MultiAVMPAdaptor> MultiAVMPAdaptor::create(CConfDataContainer* container) {
    QV_ASSERT_MAIN_THREAD();
    if (!container) container = CConfDataContainer::getInstance();
    if (!container->m_pMultiAVMP) return nullptr;
    return std::shared_ptr<MultiAVMPAdaptor>(new MultiAVMPAdaptor(container, container->m_pMultiAVMP));
}

MultiAVMPAdaptor::MultiAVMPAdaptor(CConfDataContainer* container, IMultiAVMP* transport)
    : m_pContainer(container), m_pMultiAVMP(transport) {}

MultiAVMPAdaptor::~MultiAVMPAdaptor() {
    m_pMultiAVMP = nullptr;
}

IMultiAVMP* MultiAVMPAdaptor::multiAVMP() const {
    QV_ASSERT_MAIN_THREAD();
    // Only addresses are compared, so a transport the container has let go of is not touched.
    return m_pContainer->m_pMultiAVMP == m_pMultiAVMP ? m_pMultiAVMP : nullptr;
}

// Declares t and returns from the calling method, so it belongs at the top of a body as a
// statement of its own.
#define QV_TRANSPORT_OR(missing) \
    IMultiAVMP* t = multiAVMP(); \
    if (!t) return missing

int64_t MultiAVMPAdaptor::addSource(uint8_t mediaType, uint8_t mediaID, void* source) {
    QV_TRANSPORT_OR(0);
    // source must have been an IUnknown* when it was turned into void*; the cast back adjusts
    // nothing and checks nothing.
    return Wide(t->AddSource(mediaType, mediaID, static_cast<IUnknown*>(source)));
}

int64_t MultiAVMPAdaptor::removeSource(uint8_t mediaType, uint8_t mediaID) {
    QV_TRANSPORT_OR(0);
    return Wide(t->RemoveSource(mediaType, mediaID));
}

int64_t MultiAVMPAdaptor::removeAllSource() {
    QV_TRANSPORT_OR(0);
    return Wide(t->RemoveAllSource());
}

int64_t MultiAVMPAdaptor::enableAutoAdjust(uint8_t mediaType, uint8_t mediaID, BOOL enable) {
    QV_TRANSPORT_OR(0);
    return Wide(t->EnableAutoAdjust(mediaType, mediaID, enable != 0));
}

int64_t MultiAVMPAdaptor::setVideoSource(uint8_t mediaID,
                                         const std::shared_ptr<VideoMaxParamObj>& videoMaxParam) {
    QV_TRANSPORT_OR(0);
    // A null videoMaxParam still reaches the transport, as a record of zeros; it does not skip the
    // call.
    VideoMaxParam record{};
    if (videoMaxParam) qvmirror::ToRecord(*videoMaxParam, record);
    return Wide(t->SetVideoSourceMaxParam(mediaID, &record));
}

int64_t MultiAVMPAdaptor::enableSend(uint8_t mediaType, uint8_t mediaID, BOOL enable) {
    QV_TRANSPORT_OR(0);
    return Wide(t->EnableSend(mediaType, mediaID, enable != 0));
}

int64_t MultiAVMPAdaptor::startRecvMedia(uint64_t userID, uint8_t mediaType, uint8_t mediaID,
                                         uint64_t renderID) {
    QV_TRANSPORT_OR(0);
    // Both ids are cut to their low 32 bits, so a userID of 0x100000007 starts reception for user
    // 7.
    return Wide(t->StartRecvMedia(Low(userID), mediaType, mediaID, Low(renderID)));
}

int64_t MultiAVMPAdaptor::stopRecvMedia(uint64_t userID, uint8_t mediaType, uint8_t mediaID) {
    QV_TRANSPORT_OR(0);
    return Wide(t->StopRecvMedia(Low(userID), mediaType, mediaID));
}

int64_t MultiAVMPAdaptor::pauseRecvMedia(uint64_t userID, uint8_t mediaType, uint8_t mediaID, BOOL pause) {
    QV_TRANSPORT_OR(0);
    return Wide(t->PauseRecvMedia(Low(userID), mediaType, mediaID, pause != 0));
}

int64_t MultiAVMPAdaptor::setDataSink(uint64_t userID, uint64_t userData, uint8_t mediaType, uint8_t mediaID,
                                      IMediaDataSinkAdaptor* sink) {
    QV_TRANSPORT_OR(0);
    // A null adaptor passes a null sink to the transport. Otherwise getMediaDataSink must return a
    // pointer that was an IMediaDataSink* before it became void*, as audioDataSink() does.
    auto* s = static_cast<IMediaDataSink*>(sink ? sink->getMediaDataSink() : nullptr);
    return Wide(t->SetDataSink(Low(userID), Low(userData), mediaType, mediaID, s));
}

int64_t MultiAVMPAdaptor::getMixerUserID(uint64_t* userID) {
    QV_TRANSPORT_OR(0);
    // With a null userID the transport is still asked, starting from 0. Otherwise the caller's
    // value comes back with its upper half cleared: 0x500000001, if left unchanged by the
    // transport, returns as 1.
    uint32_t id = userID ? Low(*userID) : 0;
    const HRESULT hr = t->GetMixerUserID(id);
    if (userID) *userID = id;
    return static_cast<int64_t>(static_cast<uint32_t>(hr));
}

int64_t MultiAVMPAdaptor::getQosState(const std::shared_ptr<MultiavQosStateObj>& state) {
    QV_TRANSPORT_OR(0);
    MULTIAV_QOSSTATE record{};
    const HRESULT hr = t->GetQosState(&record);
    // Copied whatever the result, so a failed query that wrote nothing leaves zeros in the mirror,
    // not old figures.
    if (state) qvmirror::ToMirror(record, *state);
    return Wide(hr);
}

int64_t MultiAVMPAdaptor::enableReuseUdpPort(BOOL enable) {
    QV_TRANSPORT_OR(0);
    return Wide(t->EnableReuseUdpPort(enable != 0));
}

// Makes the same check as the messages, so the pointer is good only for immediate use: ask again
// rather than keep it, since the container may let the transport go.
IMultiAVMP* MultiAVMPAdaptor::getMultiAVMPPtr() const {
    return multiAVMP();
}
