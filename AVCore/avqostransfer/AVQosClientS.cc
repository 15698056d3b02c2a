/*
 * Turns media samples into FEC-protected data units and adapts the protection to returning
 * feedback. Audio samples go directly to OnFramePacket, while video passes through the packer,
 * which calls it for each frame; there the frame is encoded into m_out and cut into numbered units
 * for the parser. Feedback enters through WriteQosData and reaches m_adjust in OnState; new
 * parameters arrive in OnFECParam. m_out, m_nSeq and m_traceTails are used outside m_lock, so
 * samples must be written by one thread at a time.
 */
#include "AVCore/avqostransfer/AVQosClientS.h"

#include <algorithm>

#include "AVCore/avqostransfer/QosLog.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WStageTrace.h"

namespace AVQOS_TRANSFER {

namespace {
constexpr uint32_t kMaxAudioSample = 1000;
// The largest audio sample, 1000 bytes, fits exactly once its frame has grown by two bytes.
constexpr int kUnitFramesBytes = 1002;
}  // namespace

CAVQosClientS::CAVQosClientS(int mediaType, uint32_t toID, uint32_t toParam)
    : m_dwToID(toID), m_dwToParam(toParam), m_nMediaType(mediaType) {
    m_parser.Init(this);
    m_packer.SetCallback(this);
    m_adjust.Init(this, mediaType);
    QosLogPrint("Create qosclients,mediatype = %d,dwToID = %d,dwToParam = %d.\n", mediaType, toID, toParam);
}

CAVQosClientS::~CAVQosClientS() {
    QosLogPrint("Destroy qosclients,mediatype = %d,dwToID = %d,dwToParam = %d.\n", m_nMediaType, m_dwToID,
                m_dwToParam);
    m_packer.Release();
    m_adjust.Release();
    m_encoder.Destroy();
    m_parser.Release();
}

HRESULT CAVQosClientS::SetCallback(IAVQosMsgCallback* msg, IAVQosStateCallback* state) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    m_pMsgCallback = msg;
    m_pStateCallback = state;
    m_parser.SetCallback(msg);
    return S_OK;
}

HRESULT CAVQosClientS::WriteAudioSample(uint8_t* data, uint32_t len, uint32_t duration) {
    if (m_nMediaType != QOS_MEDIA_AUDIO) return E_INVALIDARG;
    // One audio sample is one FEC frame: the output area holds two of at most 1,002 bytes.
    if (len == 0 || len > kMaxAudioSample) return E_INVALIDARG;
    // The key is passed on only to the packer, which audio bypasses, so the 1 has no effect.
    return WriteSample(1, data, len, duration);
}

HRESULT CAVQosClientS::WriteVideoSample(uint8_t* data, uint32_t len, signed char key) {
    if (m_nMediaType != QOS_MEDIA_VIDEO) return E_INVALIDARG;
    return WriteSample(key, data, len, 0);
}

HRESULT CAVQosClientS::WriteSample(signed char key, uint8_t* data, uint32_t len, uint32_t duration) {
    if (data == nullptr) return E_POINTER;
    int frameLen = 0;
    {
        ZARIVUVE::WAutoLock guard(&m_lock);
        m_adjust.OnSample(len, duration);
        // The encoder takes the new parameters here, and the packer gets the matching frame length
        // below, before this sample is cut. frameLen stays 0 when nothing was pending, and the
        // packer then keeps its length.
        if (m_pending.set) {
            ApplyParam(m_pending.K, m_pending.R, m_pending.frameLen);
            frameLen = m_pending.frameLen;
            m_pending.set = false;
        }
    }
    if (m_nMediaType == QOS_MEDIA_AUDIO) {
        OnFramePacket(data, len);
    } else {
        if (frameLen > 0) m_packer.SetFrameLen(frameLen);  // lengths over 1,000 are ignored there
        const bool trace = ZARIVUVE::StageTraceOn();
        // A result of 0 also means "do not stamp", whether tracing is off or the sample is too
        // short.
        const uint32_t ts =
            trace && len > 7 ? (data[3] | data[4] << 8 | data[5] << 16 | uint32_t(data[6]) << 24) : 0;
        if (ts) ZARIVUVE::StageStamp("packin", ts, len);
        m_packer.WriteSample(key, data, len);
        if (ts) {
            if (m_packer.GetUsed() == 0) {  // its last frame went out in this call
                ZARIVUVE::StageStamp("packout", ts, m_packer.GetFrameLen());
                ZARIVUVE::StageStamp("sent", ts);
            } else {
                // Part of the sample still waits in the packer, so its stamps follow from
                // OnFramePacket when the next frame goes out.
                m_traceTails.push_back(ts);
            }
        }
    }
    return S_OK;
}

void CAVQosClientS::ApplyParam(int K, int R, int frameLen) {
    // Audio may have as many parity frames as data frames. Video is held to three quarters,
    // rounded down: K = 10 allows 7.
    const int maxR = m_nMediaType == QOS_MEDIA_AUDIO ? K : static_cast<int>(K * 0.75);
    m_encoder.AdjustFECParam(K, R, frameLen, maxR);  // a refusal keeps the previous parameters
}

void CAVQosClientS::OnFECParam(int K, int R, int frameLen) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    QosLogPrint("AdjustFECParam,MediaType = %d,K = %d,R = %d,FrameLen = %d.\n", m_nMediaType, K, R, frameLen);
    // Audio has no packer to keep in step, so it changes at once. Video waits for the next sample,
    // and a newer choice made before then replaces the waiting one. If m_adjust calls this from
    // within one of its own calls, m_lock is already held, so the lock has to be recursive.
    if (m_nMediaType == QOS_MEDIA_AUDIO) {
        ApplyParam(K, R, frameLen);
    } else {
        m_pending = {true, K, R, frameLen};
    }
}

void CAVQosClientS::OnFramePacket(uint8_t* frame, uint32_t len) {
    int count = 0, size = 0, K = 0, R = 0;
    {
        ZARIVUVE::WAutoLock guard(&m_lock);
        // Encoding adds two bytes: a frame of 1000 bytes passes, one of 1001 is dropped.
        if (static_cast<int>(len) + 2 > kUnitFramesBytes) return;
        m_encoder.Encode(frame, static_cast<int>(len), m_out, count, size);
        // Read under the same lock as the encoding, so the K and R sent with the units are those
        // the frames were made with.
        K = m_encoder.GetK();
        R = m_encoder.GetN() - K;
    }
    // This also protects the lines below: size is a divisor, and std::clamp needs an upper bound
    // of at least 1.
    if (count <= 0 || size <= 0) return;
    // The first frame out holds the tails of the samples that waited.
    std::vector<uint32_t> tails;
    // The swap empties the member, so each waiting sample is stamped once.
    tails.swap(m_traceTails);
    for (uint32_t t : tails) ZARIVUVE::StageStamp("packout", t, m_packer.GetFrameLen());
    // As many whole frames as fit in 1002 bytes go into one unit. With two frames of 302 bytes,
    // three would fit, so both share a unit; with two of 502 bytes, each gets its own.
    const int perUnit = std::clamp(kUnitFramesBytes / size, 1, count);
    for (int first = 0; first < count; first += perUnit) {
        const int n = std::min(perUnit, count - first);
        // Each unit takes the next number, which the receiver feeds to its loss count. The 16-bit
        // counter returns to 0 after 65535.
        m_parser.WriteDataUnit(m_nMediaType, K, R, m_nSeq++, m_out + first * size, n,
                               static_cast<uint32_t>(size), m_dwToID, m_dwToParam);
    }
    for (uint32_t t : tails) ZARIVUVE::StageStamp("sent", t);
}

HRESULT CAVQosClientS::WriteQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) {
    QV_DCHECK_RUN_ON(&m_ChannelThread);
    m_parser.Parse(data, len, p1, p2);
    return S_OK;
}

HRESULT CAVQosClientS::GetQosState(AVQosState* out) {
    // A null pointer is accepted and still answered with S_OK.
    if (out) {
        ZARIVUVE::WAutoLock guard(&m_lock);
        *out = m_lastState;
    }
    return S_OK;
}

HRESULT CAVQosClientS::SetFEC(signed char automatic, int K, int R) {
    QosLogPrint("Set FEC,mediatype = %d,AutoFEC = %d,K = %d,R = %d.\n", m_nMediaType, automatic, K, R);
    ZARIVUVE::WAutoLock guard(&m_lock);
    m_adjust.SetFEC(automatic, K, R);
    return S_OK;
}

// A sending client takes in no media, so an incoming unit is answered with 0.
int8_t CAVQosClientS::OnDataUnit(int, int, uint16_t, uint8_t*, int, uint32_t, uint32_t, uint32_t) {
    return 0;
}

void CAVQosClientS::OnState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2) {
    AVQosState report;
    IAVQosStateCallback* cb;
    {
        ZARIVUVE::WAutoLock guard(&m_lock);
        // This must come before m_lastState is replaced, or the stored overload value would be
        // lost.
        state.overload = m_lastState.overload;  // the wire does not carry it
        m_adjust.OnState(state, seq);
        m_lastState = state;
        report = m_lastState;
        cb = m_pStateCallback;
    }
    // The callback gets a copy and runs without m_lock, so a slow one does not hold up the sending
    // thread.
    if (cb) cb->OnQosState(&report, p1, p2);
}

void CAVQosClientS::OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) {
    IAVQosStateCallback* cb;
    {
        ZARIVUVE::WAutoLock guard(&m_lock);
        cb = m_pStateCallback;
    }
    if (cb) cb->OnVideoWndSize(width, height, p1, p2);
}

}  // namespace AVQOS_TRANSFER
