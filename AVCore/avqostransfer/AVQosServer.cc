/*
 * Relays one sender's stream to many receivers, giving each its own amount of FEC parity. Incoming
 * frames go once through the engine, which offers as much parity as data, and Forward picks each
 * receiver's part. Receivers' states come back through the same parser and move their parity
 * share, while OnTimer condenses them with the relay's own loss figures into a report for the
 * sender. m_lock guards the receiver map and the stream's parameters, and the callback runs with
 * it held.
 */
#include "AVCore/avqostransfer/AVQosServer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AVCore/avqostransfer/AVQosManager.h"
#include "AVCore/avqostransfer/FECAdjust.h"
#include "AVCore/avqostransfer/QosClock.h"
#include "AVCore/avqostransfer/QosLog.h"
#include "framecore/zarivuve/WLock.h"

namespace AVQOS_TRANSFER {

namespace {
constexpr uint32_t kFeedbackMs = 5000;
constexpr uint32_t kMinFeedbackUnits = 37;
constexpr int kUnitMaxFrames = 15;
// Equal to the longest frame OnDataUnit accepts, so one such frame still fills a unit alone.
constexpr int kUnitMaxBytes = 1002;
// A receiving client reports once per feedback period (5 s, on a 1 s
// timer): a receiver earns one report a period and may keep two in hand, so
// that one delayed on the way and the next on time are both taken, but what
// comes faster is not a receiver's own account.
constexpr uint32_t kStatePeriodMs = 5000;
constexpr uint32_t kStateCreditMs = 2 * kStatePeriodMs;
// State units lost on the way skip a few numbers; more is a jump.
constexpr uint16_t kMaxStateStep = 16;
// A receiver's state counts in the sender's summary for two periods.
constexpr uint32_t kStateFreshMs = 12000;
}  // namespace

CAVQosServer::CAVQosServer(int mediaType)
    : m_nMediaType(mediaType), m_pReceiverAllocator(&CAVQosManager::ReceiverAllocator()) {
    m_parser.Init(this);
    QosLogPrint("Create qosserver,mediatype = %d.\n", mediaType);
}

// The items go back to the pool shared by all endpoints, which the manager empties once its free
// and allocated counts agree. No lock is taken, so nothing else may be using the endpoint by now.
CAVQosServer::~CAVQosServer() {
    QosLogPrint("Destroy qosserver,mediatype = %d,fromid = %d,fromparam = %d.\n", m_nMediaType, m_dwFromID,
                m_dwFromParam);
    m_engine.Destroy();
    m_parser.Release();
    for (auto& [id, r] : m_receivers) m_pReceiverAllocator->Free(r);
}

HRESULT CAVQosServer::SetCallback(IAVQosMsgCallback* callback) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    m_pCallback = callback;
    m_parser.SetCallback(callback);
    return S_OK;
}

// The unit's kind decides what happens, not the entry point it came through. Parse's answer is not
// passed on, so a dropped unit still gives S_OK.
HRESULT CAVQosServer::WriteDataUnit(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) {
    QV_DCHECK_RUN_ON(&m_ChannelThread);
    if (data == nullptr) return E_POINTER;
    m_parser.Parse(data, len, p1, p2);
    return S_OK;
}

HRESULT CAVQosServer::WriteQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) {
    QV_DCHECK_RUN_ON(&m_ChannelThread);
    // A null pointer needs no test here because Parse ignores it.
    m_parser.Parse(data, len, p1, p2);
    return S_OK;
}

HRESULT CAVQosServer::AddReceiver(uint32_t toID, uint32_t toParam) {
    QosLogPrint("Add Receiver,FromID = %d,FromParam = %d,MediaType = %d,ToID = %u,ToParam = %u.\n",
                m_dwFromID, m_dwFromParam, m_nMediaType, toID, toParam);
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    if (it != m_receivers.end()) {
        // Adding a known ID again just updates its parameter; the learned parity share and the
        // numbering carry on.
        it->second->toParam = toParam;
        return S_OK;
    }
    ReceiverItem* item = m_pReceiverAllocator->Alloc();
    if (!item) return E_OUTOFMEMORY;
    // Pooled items keep what their last user left in them.
    *item = ReceiverItem{};
    item->toID = toID;
    item->toParam = toParam;
    // The share is parity relative to K. These are starting values below the ceilings OnState
    // uses, 1.0 for audio and 0.75 for video, so loss can still raise them.
    item->RScale = m_nMediaType == QOS_MEDIA_AUDIO ? 0.75 : 0.25;
    item->R = static_cast<uint32_t>(CFECAdjust::ComputeR(m_nK, item->RScale));
    try {
        m_receivers.emplace(toID, item);
    } catch (const std::bad_alloc&) {
        // The map did not take the item, so it must go back to the pool here or it would be lost.
        m_pReceiverAllocator->Free(item);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CAVQosServer::RemoveReceiver(uint32_t toID, uint32_t toParam) {
    QosLogPrint("Remove Receiver,FromID = %d,FromParam = %d,MediaType = %d,ToID = %u,ToParam = %u.\n",
                m_dwFromID, m_dwFromParam, m_nMediaType, toID, toParam);
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    // The lookup goes by ID alone, and removing an unknown receiver counts as success.
    if (it == m_receivers.end()) return S_OK;
    m_pReceiverAllocator->Free(it->second);
    m_receivers.erase(it);
    return S_OK;
}

HRESULT CAVQosServer::PauseReceiver(uint32_t toID, uint32_t toParam, signed char pause) {
    QosLogPrint(
        "Pause Receiver,FromID = %d,FromParam = %d,MediaType = %d,ToID = %u,ToParam = %u,Pause = %d.\n",
        m_dwFromID, m_dwFromParam, m_nMediaType, toID, toParam, pause);
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    // A paused receiver stays listed and its states still count. Its unit numbers stand still
    // meanwhile, so it sees no gap when forwarding resumes.
    if (it != m_receivers.end()) it->second->paused = pause ? 1 : 0;
    return S_OK;
}

HRESULT CAVQosServer::GetReceiverQosState(AVQosState* out, uint32_t toID, uint32_t) {
    if (out == nullptr) return E_POINTER;
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    if (it == m_receivers.end()) return E_FAIL;
    *out = it->second->lastState;
    return S_OK;
}

HRESULT CAVQosServer::GetSenderQosState(AVQosState* out) {
    if (out == nullptr) return E_POINTER;
    ZARIVUVE::WAutoLock guard(&m_lock);
    *out = m_lastSummary;
    return S_OK;
}

int CAVQosServer::GetReceiverR(uint32_t toID) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    // -1 marks an unknown receiver, since 0 could be a real amount of parity.
    return it == m_receivers.end() ? -1 : static_cast<int>(it->second->R);
}

double CAVQosServer::GetReceiverRScale(uint32_t toID) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    return it == m_receivers.end() ? -1.0 : it->second->RScale;
}

// Sends one receiver its part of the engine's output, packed into as few units as the limits
// allow. Ordinals count through a group, data first and then parity, so with K = 10 and R = 3
// ordinals 0 to 12 pass, 13 and up are skipped, and 12 is marked as the last.
void CAVQosServer::Forward(ReceiverItem& r, uint8_t** out, int outLen, int outCount,
                           const uint8_t* ordinals) {
    const int take = m_nK + static_cast<int>(r.R);
    int frames = 0;
    auto flush = [&]() QV_REQUIRES(m_lock) {
        if (frames == 0) return;
        // Each receiver has its own numbering, so gaps it sees come from its own link and not from
        // units the relay missed.
        m_parser.WriteDataUnit(m_nMediaType, m_nK, static_cast<int>(r.R), r.seq++, m_out, frames,
                               static_cast<uint32_t>(outLen), r.toID, r.toParam);
        frames = 0;
    };
    for (int c = 0; c < outCount; c++) {
        if (ordinals[c] >= take) continue;
        // Flushes before a frame that would pass either limit. With 202-byte frames four make 808
        // bytes and a fifth would make 1010, so four go out together; small frames stop at 15, the
        // most the unit header can describe.
        if (frames >= kUnitMaxFrames || (frames + 1) * outLen >= kUnitMaxBytes + 1) flush();
        uint8_t* dst = m_out + frames * outLen;
        // Copied because the output is shared by all receivers, while the end mark set below
        // depends on this receiver's R.
        std::memcpy(dst, out[c], outLen);
        const FECFRAME* f = AsFecFrame(dst);
        WFECFrame_SetHeader(dst, WFECFrame_GetSeqnum(f), WFECFrame_GetSubSeqnum(f), ordinals[c] == take - 1);
        frames++;
    }
    // Nothing is held back for the next call, so a part-filled unit goes out at once.
    flush();
}

int8_t CAVQosServer::OnDataUnit(int K, int, uint16_t seq, uint8_t* frames, int frameCount, uint32_t frameLen,
                                uint32_t p1, uint32_t p2) {
    // A frame is a 2-byte header and up to 1000 bytes of payload.
    if (frameLen < 2 || frameLen > 1002 || frameCount <= 0) {
        QosLogPrint(
            "ERROR: QosServer Recieved Invalid FrameLen = %d,Frames = %d,FromID = %d,FromParam = %d.\n",
            static_cast<int>(frameLen), frameCount, p1, p2);
        return 0;
    }
    // The report period starts with the first unit, so the first report waits a full period.
    if (!m_lost.HasReceived()) {
        ZARIVUVE::WAutoLock guard(&m_lock);
        m_dwLastFeedback = QosGetTickCount();
    }
    // Counted before the engine sees the frames, so a unit whose parameters the engine refuses
    // still counts as received.
    m_lost.OnReceivePacket(seq, frameLen * static_cast<uint32_t>(frameCount));
    // Parity is set equal to K whatever the sender used, so that a receiver with a share of 1.0
    // can be served.
    if (!m_engine.SetFECParam(K, K, static_cast<int>(frameLen) - 2)) return 0;
    ZARIVUVE::WAutoLock guard(&m_lock);
    // Reports go to the source of the latest data unit.
    m_dwFromID = p1;
    m_dwFromParam = p2;
    if (K != m_nK) {
        m_nK = K;
        // The shares stay as learned; just the frame counts are worked out again for the new group
        // size, before anything is forwarded with it.
        for (auto& [id, r] : m_receivers) r->R = static_cast<uint32_t>(CFECAdjust::ComputeR(K, r->RScale));
    }
    uint8_t** out = nullptr;
    uint8_t* ordinals = nullptr;
    int outLen = 0, outCount = 0;
    m_engine.Write(frames, static_cast<int>(frameLen), frameCount, out, outLen, outCount, ordinals);
    // One pass through the engine serves all receivers; its output arrays are not freed here.
    for (auto& [id, r] : m_receivers)
        if (!r->paused) Forward(*r, out, outLen, outCount, ordinals);
    return 1;
}

// Decides whether a state may count, using credit in milliseconds that grows with time and costs
// 5000 per state taken. After one taken at 0 s leaves no credit, one delayed to 8 s earns 8000 and
// leaves 3000, and the next, on time at 10 s, has exactly 5000 and is taken too. The caller must
// hold m_lock and set hasState on success.
bool CAVQosServer::TakeState(ReceiverItem& r, const AVQosState& state, uint16_t seq, uint32_t now) {
    // What the receiver earned since its last unit, taken or not.
    if (r.hasState) {
        // The unsigned difference stays right when the tick counter wraps. Capping it before the
        // addition keeps the sum at 20000 or less, so it cannot overflow.
        const uint32_t earned = std::min(kStateCreditMs, now - r.creditTick);
        r.stateCredit = std::min(kStateCreditMs, r.stateCredit + earned);
    } else {
        r.stateCredit = kStatePeriodMs;
    }
    r.creditTick = now;
    char const* why = nullptr;
    // pld is left out because it is a run length, not a percentage.
    if (state.plr > 100 || state.fplr > 100 || state.bovr > 100 || state.bplr > 100 || state.bfplr > 100) {
        why = "a rate above 100";
    } else if (r.stateCredit < kStatePeriodMs) {
        why = "too soon after the last";
    } else if (r.hasState && static_cast<uint16_t>(seq - r.lastStateSeq - 1) >= kMaxStateStep) {
        why = "a jump of its sequence number";
        // The next unit counts from here: a receiver whose reports were
        // lost for long comes back after one.
        r.lastStateSeq = seq;
    }
    if (why == nullptr) {
        // Paid for taken states alone, so a refused one does not use up the credit of the next.
        r.stateCredit -= kStatePeriodMs;
        return true;
    }
    // One line per receiver until a state is taken again: a flood does not
    // flood the log.
    if (r.droppedStates++ == 0)
        QosLogPrint(
            "Receiver state dropped,mediatype = %d,fromid = %d,toid = %u,seqnum = %d,plr = %u,fplr = %u: "
            "%s.\n",
            m_nMediaType, m_dwFromID, r.toID, seq, state.plr, state.fplr, why);
    return false;
}

void CAVQosServer::OnState(AVQosState& state, uint16_t seq, uint32_t toID, uint32_t toParam) {
    const uint32_t now = QosGetTickCount();
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    // A state from an ID that was not added, or was removed meanwhile, is ignored.
    if (it == m_receivers.end()) return;
    ReceiverItem& r = *it->second;
    if (!TakeState(r, state, seq, now)) return;
    // The first dropped state was logged by TakeState itself, so a count of 1 has nothing to add.
    if (r.droppedStates > 1)
        QosLogPrint("Receiver states dropped before this one,toid = %u,count = %u.\n", r.toID,
                    r.droppedStates);
    r.droppedStates = 0;
    r.hasState = true;
    r.lastStateTick = now;
    // The flag is not in the unit; the previous one stands while the check below is skipped.
    state.overload = r.lastState.overload;
    // The state right after a change of R may still describe units sent with the old R. If R
    // changed at state 20, state 21 is stored but not judged, and 22 is the first to move the
    // share again.
    if (static_cast<uint16_t>(seq - r.lastRChangeSeq) >= 2) {
        const double ceiling = m_nMediaType == QOS_MEDIA_AUDIO ? 1.0 : 0.75;
        // Overload means the share in use was already at its ceiling and at least 3 % of the
        // frames were still missing.
        state.overload = (r.RScale >= ceiling && state.fplr >= 3) ? 1 : 0;
        const double scale =
            CFECAdjust::ComputeRScale(m_nMediaType, r.RScale, r.calm, static_cast<int>(state.plr & 0xFF),
                                      static_cast<int>(state.fplr & 0xFF));
        if (scale != r.RScale) {
            r.RScale = scale;
            const uint32_t R = static_cast<uint32_t>(CFECAdjust::ComputeR(m_nK, r.RScale));
            // A share can move without changing the whole number of parity frames; the receiver
            // then gets the same as before and no waiting starts.
            if (R != r.R) {
                r.R = R;
                r.lastRChangeSeq = seq;
            }
        }
    }
    r.lastState = state;
    r.lastStateSeq = seq;
    QosLogPrint(
        "Receiver recv state,mediatype = %d,fromid = %d,fromParam = %d,toid = %d,toparam = %d,seqnum = "
        "%d,plr = %d,"
        "pld = %d,fplr = %d,bitrate = %u,overload = %d,rscale = %.3f,r = %d.\n",
        m_nMediaType, m_dwFromID, m_dwFromParam, toID, toParam, seq, state.plr, state.pld, state.fplr,
        state.bitrate, state.overload, r.RScale, r.R);
}

void CAVQosServer::OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t toID, uint32_t) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    auto it = m_receivers.find(toID);
    if (it == m_receivers.end()) return;
    it->second->wndWidth = width;
    it->second->wndHeight = height;
    // A wider window is flagged so that the next timer step can tell the sender without waiting
    // for a report. A narrower one waits for the report, where the maximum is taken anew.
    if (width > m_nWndWidth) {
        m_nWndWidth = width;
        m_nWndHeight = height;
        m_bWndPending = 1;
    }
}

// Sends the sender a report once the period has passed and enough units were seen; until both
// hold, at most a pending window size goes out. The manager calls it from its check timer.
void CAVQosServer::OnTimer() {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    const uint32_t now = QosGetTickCount();
    ZARIVUVE::WAutoLock guard(&m_lock);
    const bool due = m_lost.HasReceived() && now - m_dwLastFeedback >= kFeedbackMs &&
                     m_lost.GetWindowUnits() >= kMinFeedbackUnits;
    if (!due) {
        if (m_bWndPending && m_nMediaType == QOS_MEDIA_VIDEO) {
            m_bWndPending = 0;
            m_parser.WriteVideoWndWidth(m_nWndWidth, m_nWndHeight, m_dwFromID, m_dwFromParam);
        }
        return;
    }
    AVQosState s{};
    m_lost.State(s);
    uint32_t fplc = 0;
    // The share of frames missing after FEC comes from the engine; the second figure, fplc, goes
    // to the log alone.
    s.fplr = m_engine.GetFECPacketLostRate(fplc);
    uint16_t maxW = 0, maxH = 0;
    // The receivers' part is what every receiver with a recent report
    // suffers, field by field the least of them: the sender's K and codec
    // serve all receivers, so one receiver's loss (or what it claims) does
    // not move them; its own parity share covers it.
    bool first = true;
    for (auto& [id, item] : m_receivers) {
        ReceiverItem& r = *item;
        // Window sizes count even without a recent state, so this stands before the freshness
        // test.
        if (r.wndHeight != 0 && r.wndWidth > maxW) {
            maxW = r.wndWidth;
            maxH = r.wndHeight;
        }
        if (!r.hasState || now - r.lastStateTick > kStateFreshMs) continue;
        const AVQosState& x = r.lastState;
        // The flag becomes 0 or 100 so that it compares with the percentage a relay reports.
        uint32_t ovr = x.overload ? 100 : 0, plr = x.plr, pld = x.pld, fplr = x.fplr;
        s.bc += 1;
        if (x.bc != 0) {
            // A relay further down: it counts for the receivers behind it,
            // which suffer the worse of its loss and theirs.
            s.bc += x.bc;
            ovr = std::max(ovr, x.bovr);
            plr = std::max(plr, x.bplr);
            pld = std::max(pld, x.bpld);
            fplr = std::max(fplr, x.bfplr);
        }
        // The first receiver sets the values, because a minimum against the initial zeros would
        // stay zero. Receivers with plr 20 and 2 give bplr 2.
        s.bovr = first ? ovr : std::min(s.bovr, ovr);
        s.bplr = first ? plr : std::min(s.bplr, plr);
        s.bpld = first ? pld : std::min(s.bpld, pld);
        s.bfplr = first ? fplr : std::min(s.bfplr, fplr);
        first = false;
        r.usedStateSeq = r.lastStateSeq;
    }
    const uint16_t seq = m_nFeedbackSeq++;
    QosLogPrint(
        "QosServer Feedback state,mediatype = %d,fromid = %d,fromParam = %d,seqnum = %d,plr = %d,pld = "
        "%d,fplc = %d,"
        "fplr = %d,bitrate = %u,bc = %d,bovr = %d,bplr = %d,bpld = %d,bfplr = %d.\n",
        m_nMediaType, m_dwFromID, m_dwFromParam, seq, s.plr, s.pld, fplc, s.fplr, s.bitrate, s.bc, s.bovr,
        s.bplr, s.bpld, s.bfplr);
    m_parser.WriteState(s, seq, m_dwFromID, m_dwFromParam);
    m_lastSummary = s;
    if (m_nMediaType == QOS_MEDIA_VIDEO) {
        // The current maximum replaces the old one, so it shrinks when the widest receiver leaves,
        // and later sizes are compared with it. With no sizes known, 0 x 0 is sent.
        m_nWndWidth = maxW;
        m_nWndHeight = maxH;
        m_bWndPending = 0;
        m_parser.WriteVideoWndWidth(maxW, maxH, m_dwFromID, m_dwFromParam);
    }
    m_dwLastFeedback = now;
}

}  // namespace AVQOS_TRANSFER
