/*
 * Turns incoming data units back into media samples and reports the loss seen on the way. The
 * parser hands each unit to OnDataUnit, which counts it and feeds its frames to the FEC decoder.
 * Restored frames arrive in OnFrameCallback: audio goes straight to the sample callback, video
 * first through the unpacker and OnSample. OnTimer runs on a different thread and sends the loss
 * report. m_lock guards the decoder and the last state, and is released before a report or window
 * size is written.
 */
#include "AVCore/avqostransfer/AVQosClientR.h"

#include "AVCore/avqostransfer/QosClock.h"
#include "AVCore/avqostransfer/QosLog.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WStageTrace.h"

namespace AVQOS_TRANSFER {

namespace {
constexpr uint32_t kFeedbackMs = 5000;
constexpr uint32_t kMinFeedbackUnits = 37;
}  // namespace

CAVQosClientR::CAVQosClientR(int mediaType, uint32_t fromID, uint32_t fromParam)
    : m_dwFromID(fromID), m_dwFromParam(fromParam), m_nMediaType(mediaType) {
    m_parser.Init(this);
    m_unpack.SetCallback(this);
    m_decoder.SetCallback(this);
    QosLogPrint("Create qosclientr,mediatype = %d,FromID = %d,FromParam = %d.\n", mediaType, fromID,
                fromParam);
}

CAVQosClientR::~CAVQosClientR() {
    QosLogPrint("Destroy qosclientr,mediatype = %d,FromID = %d,FromParam = %d.\n", m_nMediaType, m_dwFromID,
                m_dwFromParam);
    // The guard ends with this body, before the members, m_lock among them, are destroyed.
    ZARIVUVE::WAutoLock guard(&m_lock);
    m_decoder.Destroy();
    m_parser.Release();
}

HRESULT CAVQosClientR::SetCallback(IAVQosMsgCallback* msg, IAVQosSampleCallback* sample) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    m_pMsgCallback = msg;
    m_pSampleCallback = sample;
    m_parser.SetCallback(msg);
    return S_OK;
}

HRESULT CAVQosClientR::WriteDataUnit(uint8_t* data, uint32_t len) {
    QV_DCHECK_RUN_ON(&m_ChannelThread);
    m_parser.Parse(data, len, m_dwFromID, m_dwFromParam);
    return S_OK;
}

// Takes the same path as WriteDataUnit, so the parser has to tell the messages apart by their
// bytes.
HRESULT CAVQosClientR::WriteQosData(uint8_t* data, uint32_t len) {
    QV_DCHECK_RUN_ON(&m_ChannelThread);
    m_parser.Parse(data, len, m_dwFromID, m_dwFromParam);
    return S_OK;
}

HRESULT CAVQosClientR::GetQosState(AVQosState* out) {
    if (out == nullptr) return E_POINTER;
    // The state changes only when OnTimer prepares a report, so until the first one this returns
    // the initial values.
    ZARIVUVE::WAutoLock guard(&m_lock);
    *out = m_lastState;
    return S_OK;
}

HRESULT CAVQosClientR::GetProperty(int* mediaType, uint32_t* fromID, uint32_t* fromParam) {
    // These fields are set only in the constructor, so they are read without the lock. Each
    // pointer may be null.
    if (mediaType) *mediaType = m_nMediaType;
    if (fromID) *fromID = m_dwFromID;
    if (fromParam) *fromParam = m_dwFromParam;
    return S_OK;
}

HRESULT CAVQosClientR::SetVideoWndSize(uint16_t width, uint16_t height) {
    {
        ZARIVUVE::WAutoLock guard(&m_lock);
        // An unchanged size is not sent again. As both fields start at 0, a first call with 0 by 0
        // sends nothing either.
        if (width == m_nWndWidth && height == m_nWndHeight) return S_OK;
        m_nWndWidth = width;
        m_nWndHeight = height;
    }
    m_parser.WriteVideoWndWidth(width, height, m_dwFromID, m_dwFromParam);
    return S_OK;
}

int8_t CAVQosClientR::OnDataUnit(int K, int R, uint16_t seq, uint8_t* frames, int frameCount,
                                 uint32_t frameLen, uint32_t p1, uint32_t p2) {
    // Two bytes of each frame are not payload, so the limits keep the payload length passed on
    // below between 0 and 1000. frameCount must be positive because it is cast to unsigned for the
    // byte count.
    if (frameLen < 2 || frameLen > 1002 || frameCount <= 0) {
        QosLogPrint(
            "ERROR: QosClientR Recieved Invalid FrameLen = %d,Frames = %d,FromID = %d,FromParam = %d.\n",
            static_cast<int>(frameLen), frameCount, p1, p2);
        return 0;
    }
    // The first report comes five seconds after the first unit.
    if (!m_lost.HasReceived()) m_dwLastFeedback.store(QosGetTickCount());
    // Counting comes before the FEC step, so units the decoder refuses still enter the loss
    // figures.
    m_lost.OnReceivePacket(seq, frameLen * static_cast<uint32_t>(frameCount));
    ZARIVUVE::WAutoLock guard(&m_lock);
    // maxR = K: the receiving code covers any parity count the sender may use.
    if (!m_decoder.SetFECParam(K, R, K, static_cast<int>(frameLen) - 2)) return 0;
    // The frames lie back to back: with a frameLen of 202, three of them start at 0, 202 and 404.
    for (int i = 0; i < frameCount; i++)
        m_decoder.Write(frames + static_cast<size_t>(i) * frameLen, static_cast<int>(frameLen));
    return 1;
}

void CAVQosClientR::OnFrameCallback(uint8_t* payload, uint32_t len, uint16_t, uint8_t) {
    if (m_nMediaType == QOS_MEDIA_AUDIO) {
        if (m_pSampleCallback) m_pSampleCallback->OnAudioSample(payload, len, m_dwFromID, m_dwFromParam);
    } else {
        m_unpack.WriteFrame(payload, len);
    }
}

void CAVQosClientR::OnSample(signed char, uint8_t* data, uint32_t len) {
    // Bytes 3 to 6 form a little-endian number that labels the stamp: 0x10, 0x27, 0, 0 gives
    // 10000. The sending client builds the same number, so stamps from both ends can be matched.
    if (len > 7 && m_nMediaType == QOS_MEDIA_VIDEO)
        ZARIVUVE::StageStamp("unpacked", data[3] | data[4] << 8 | data[5] << 16 | uint32_t(data[6]) << 24);
    if (m_nMediaType == QOS_MEDIA_VIDEO && m_pSampleCallback)
        m_pSampleCallback->OnVideoSample(data, len, m_dwFromID, m_dwFromParam);
}

void CAVQosClientR::OnState(AVQosState&, uint16_t, uint32_t, uint32_t) {}
void CAVQosClientR::OnVideoWndWidth(uint16_t, uint16_t, uint32_t, uint32_t) {}

void CAVQosClientR::OnTimer() {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    const uint32_t now = QosGetTickCount();
    // The unsigned difference survives the tick's wrap: from 0xFFFFFF00 to 0x1300 is 5120 ms, so a
    // report is due.
    if (!m_lost.HasReceived() || now - m_dwLastFeedback.load() < kFeedbackMs) return;
    // With too few units the feedback time stays unchanged, so the next tick tries again.
    if (m_lost.GetWindowUnits() < kMinFeedbackUnits) return;
    AVQosState state;
    uint32_t fplc = 0;
    uint16_t seq;
    {
        ZARIVUVE::WAutoLock guard(&m_lock);
        m_lastState = AVQosState{};
        m_lost.State(m_lastState);
        m_lastState.fplr = m_decoder.GetFECPacketLostRate(fplc);
        // The copy lets logging and sending run without the lock.
        state = m_lastState;
        seq = m_nStateSeq++;
    }
    QosLogPrint(
        "QosClientR Feedback state,mediatype = %d,fromid = %d,fromParam = %d,seqnum = %d,plr = %d,pld = "
        "%d,fplc = %d,"
        "fplr = %d,bitrate = %u.\n",
        m_nMediaType, m_dwFromID, m_dwFromParam, seq, state.plr, state.pld, fplc, state.fplr, state.bitrate);
    m_parser.WriteState(state, seq, m_dwFromID, m_dwFromParam);
    m_dwLastFeedback.store(now);
}

}  // namespace AVQOS_TRANSFER
