/*
 * Runs one media channel on top of its session. When the session opens, the channel asks for login
 * and repeats the request on a timer until a reply comes; incoming messages are sorted by their
 * first byte, and media and QoS data go to the subclass. A closed session or Stop removes the
 * timer and clears the login. Session events and timer ticks come on different threads, so the
 * session ID, timer ID and login flag are atomics.
 */
#include "AVCore/wmultiavmp/MediaSession.h"

#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/C2CTransfer.h"
#include "AVCore/wmultiavmp/ControlCommands.h"
#include "AVCore/wmultiavmp/GlobalInterface.h"
#include "AVCore/wmultiavmp/LiveRegistry.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

namespace {

// Channels whose login timer may fire. The timer thread calls a channel
// only under the registry's lock, and a channel leaves it before its timer
// is removed, so no call runs or follows once RemoveLoginTimer has returned.
LiveRegistry<CMediaSession>& Timers() {
    static LiveRegistry<CMediaSession> r;
    return r;
}

}  // namespace

CMediaSession::CMediaSession() : CBaseSession(SESSIONTYPE_UNRELIABLE), m_qwTimerKey(Timers().NewKey()) {}

CMediaSession::~CMediaSession() {
    // A subclass must call Stop in its own destructor, as the sender and receiver do: a tick calls
    // the virtual SendLoginReq, and the subclass's override is already gone here.
    RemoveLoginTimer();
}

int CMediaSession::TimerCallback(uint32_t timerId, uint64_t key) {
    Timers().With(key, [&](CMediaSession& s) { s.OnTimer(timerId); });
    return 0;
}

void CMediaSession::SetDataSink(IMediaDataSink* sink, uint32_t userData) {
    {
        ZARIVUVE::WMutexLock hold(m_SinkLock);
        m_pDataSink = sink;
        m_dwSinkUserData = userData;
    }
    // Called after the lock is released, because the sender's override takes m_SinkLock itself.
    OnSetDataSink();
}

void CMediaSession::OnMediaData(uint8_t* data, uint32_t length) {
    // The lock is held during the callback, so once SetDataSink has returned the old sink is not
    // called again.
    ZARIVUVE::WMutexLock hold(m_SinkLock);
    if (m_pDataSink)
        m_pDataSink->OnMediaData(m_bMediaType, m_bMediaID, data, length, m_dwUserID, m_dwSinkUserData);
}

void CMediaSession::OnSessionCreated(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != m_wSessionID.load()) return;
    AVNetLog("OnMediaSession Created! SessionID=%d,mediaid = %d,mediatype = %d\n", static_cast<int>(session),
             m_bMediaID, m_bMediaType);
    m_bMediaLost.store(false);
    if (m_dwLoginTimer.load() != 0) return;
    uint32_t id = 0;
    if (m_pServices && m_pServices->m_pTimerAllocator) {
        // Registered before the timer exists, so that the first tick can find this channel.
        // OnTimer ignores a tick that arrives before the ID is stored below, since the IDs do not
        // match.
        Timers().Add(m_qwTimerKey, this);
        WBASE_NOTIFY notify = MakeTimerNotify(&CMediaSession::TimerCallback, m_qwTimerKey);
        id = m_pServices->m_pTimerAllocator->AddTimer(kLoginRetryMs, &notify);
    }
    m_dwLoginTimer.store(id);
    // The first request goes at once, also without a timer (then it is the
    // only one).
    if (!m_bLoggedIn.load() && m_wSessionID.load() != 0) SendLoginReq();
}

uint32_t CMediaSession::OnTimer(uint32_t timerId) {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    if (timerId == m_dwLoginTimer.load() && !m_bLoggedIn.load() && m_wSessionID.load() != 0) SendLoginReq();
    return 0;
}

void CMediaSession::RemoveLoginTimer() {
    Timers().Remove(m_qwTimerKey);
    // The exchange gives the ID to one caller, so two threads cannot both remove the same timer.
    // The 0 left behind lets a later OnSessionCreated start a new one.
    uint32_t id = m_dwLoginTimer.exchange(0);
    if (id && m_pServices && m_pServices->m_pTimerAllocator) m_pServices->m_pTimerAllocator->RemoveTimer(id);
}

bool CMediaSession::OnSessionData(uint8_t* data, uint32_t length, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    // A message needs its type byte and at least two more bytes. A media message of length 3 is
    // handed on as data + 1 with length 2.
    if (!data || length < 3 || session == 0) return true;
    switch (data[0]) {
        case kChanAVData:
            OnNetAVData(data + 1, length - 1);
            break;
        case kChanQosData:
            OnNetQosData(data + 1, length - 1);
            break;
        case kChanSendLoginRep:
        case kChanRecvLoginRep: {
            if (length != kChanLoginRepLength) break;
            const int result = data[1];
            AVNetLog("%s,sessionid = %d,channelid = %d,mediaid = %d,mediatype = %d,result = %d.\n",
                     data[0] == kChanSendLoginRep ? "OnSendLoginRep" : "OnRecvLoginRep",
                     static_cast<int>(session), static_cast<int>(ChannelID()), m_bMediaID, m_bMediaType,
                     result);
            // A reply of the other channel kind answers nobody here.
            if (data[0] != LoginReplyType()) {
                AVNetLog("Login reply of type %d ignored on a channel that waits for %d.\n", data[0],
                         LoginReplyType());
                break;
            }
            // A matching reply ends the retries even when it is a refusal. The flag is passed on,
            // not the result, so a nonzero reply after an earlier 0 still reports a logged-in
            // channel.
            RemoveLoginTimer();
            if (result == 0) m_bLoggedIn.store(true);
            OnLoginResult(m_bLoggedIn.load());
            break;
        }
        default:
            break;
    }
    return true;
}

void CMediaSession::OnSessionClosed(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != m_wSessionID.load()) return;
    AVNetLog("Media channel lost,sessionid = %d,channelid = %d,mediaid = %d,mediatype = %d.\n",
             static_cast<int>(session), static_cast<int>(ChannelID()), m_bMediaID, m_bMediaType);
    RemoveLoginTimer();
    m_bLoggedIn.store(false);
    m_bMediaLost.store(true);
    CBaseSession::OnSessionClosed(session);
    // The subclass hears of the loss as a failed login. m_OnLost runs last, when the timer is gone
    // and the flags are up to date.
    OnLoginResult(false);
    if (m_OnLost) m_OnLost();
}

void CMediaSession::OnSessionCreatFailed(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != m_wSessionID.load()) return;
    m_bMediaLost.store(true);
    CBaseSession::OnSessionCreatFailed(session);
}

void CMediaSession::OnLoginResult(bool loggedIn) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (loggedIn && m_pServices && m_pServices->m_pC2CTransfer)
        m_pServices->m_pC2CTransfer->C2COpenChannel(m_dwUserID, m_bMediaType, m_bMediaID);
}

void CMediaSession::Stop() {
    if (m_pServices && m_pServices->m_pC2CTransfer)
        m_pServices->m_pC2CTransfer->C2CCloseChannel(m_dwUserID, m_bMediaType, m_bMediaID);
    RemoveLoginTimer();
    const uint16_t id = m_wSessionID.load();
    // The byes need the session, so they precede the base Stop. Several are sent because one can
    // be lost on an unreliable session; a channel that is not logged in, as on a second Stop,
    // sends none.
    if (m_bLoggedIn.load() && id != 0)
        for (int i = 0; i < kChannelByes; ++i) m_MsgWriter.WriteRecvBye(id);
    m_bLoggedIn.store(false);
    CBaseSession::Stop();
}

}  // namespace WMultiAVMP
