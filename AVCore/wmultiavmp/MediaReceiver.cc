/*
 * Takes data units from the session or the client-to-client path, feeds them to a QoS client and
 * passes the finished samples it calls back with to the playback device or renderer and to the
 * local media sink. The client is created on a successful login and destroyed in Stop, and
 * m_ClientLock covers its use in between. Feedback runs the other way: OnQosData sends the
 * client's reports over the session, and the render size measured during video playback is given
 * to the client.
 */
#include "AVCore/wmultiavmp/MediaReceiver.h"

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/C2CTransfer.h"
#include "AVCore/wmultiavmp/GlobalInterface.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WTime.h"

namespace WMultiAVMP {

namespace {
constexpr int kRecvSocketBuffer = 65536;
constexpr int kRecvQueueLimit = 262144;
}  // namespace

CMediaReceiver::~CMediaReceiver() {
    CMediaReceiver::Stop();
}

// The clock is attached under the sink ID that samples are later written with. The ID is kept even
// without services, and Stop uses it to detach the clock; with 0 Stop skips that step.
bool CMediaReceiver::Init(uint32_t sinkID, IPlaySyncTime* clock) {
    if (m_pServices) {
        if (m_bMediaType == MEDIATYPE_AUDIO && m_pServices->m_pAudioDevice)
            m_pServices->m_pAudioDevice->SetSyncTime(sinkID, clock);
        else if (m_bMediaType == MEDIATYPE_VIDEO && m_pServices->m_pRenderManager)
            m_pServices->m_pRenderManager->SetSyncTime(sinkID, clock);
    }
    m_dwSinkID = sinkID;
    return true;
}

bool CMediaReceiver::StartRecv(uint32_t channelID, uint32_t checkCode) {
    const uint16_t id = m_wSessionID.load();
    // Only a video channel that already has a session gets explicit buffer sizes; otherwise this
    // step is skipped and the channel is still set.
    if (m_bMediaType == MEDIATYPE_VIDEO && id != 0 && m_pServices && m_pServices->m_pSessionManager) {
        int v = kRecvSocketBuffer;
        m_pServices->m_pSessionManager->SetSessionParam(id, SESSION_PARAM_RCVBUF,
                                                        reinterpret_cast<char const*>(&v), sizeof v);
        v = kRecvQueueLimit;
        m_pServices->m_pSessionManager->SetSessionParam(id, SESSION_PARAM_RECV_BUFFER,
                                                        reinterpret_cast<char const*>(&v), sizeof v);
    }
    SetChannel(channelID, checkCode);
    return true;
}

bool CMediaReceiver::HandleRecvPauseRep(int8_t, uint16_t, uint8_t, uint8_t) {
    return true;
}

bool CMediaReceiver::GetQosState(AVQOS_TRANSFER::AVQosState& state) {
    // Reset first, so that a false return leaves default values and not those of an earlier call.
    state = AVQOS_TRANSFER::AVQosState{};
    ZARIVUVE::WAutoLock hold(&m_ClientLock);
    if (!m_pQosClient) return false;
    m_pQosClient->GetQosState(&state);
    return true;
}

bool CMediaReceiver::HasClient() {
    ZARIVUVE::WAutoLock hold(&m_ClientLock);
    return m_pQosClient != nullptr;
}

void CMediaReceiver::SendLoginReq() {
    const uint16_t id = m_wSessionID.load();
    if (id != 0) m_MsgWriter.WriteRecvLoginReq(m_dwChannelID.load(), m_dwChannelCheckCode.load(), id);
}

void CMediaReceiver::OnNetAVData(uint8_t* unit, uint32_t length) {
    {
        ZARIVUVE::WAutoLock hold(&m_ClientLock);
        if (m_pQosClient) m_pQosClient->WriteDataUnit(unit, length);
    }
    // Relayed after the client's lock is released. The transfer takes a 16-bit length, so a longer
    // unit is left out: 65536 would be cast to 0.
    if (m_bC2C.load() && m_pServices && m_pServices->m_pC2CTransfer && length <= 0xFFFF)
        m_pServices->m_pC2CTransfer->C2CSendData(m_dwUserID, m_bMediaType, m_bMediaID, unit,
                                                 static_cast<uint16_t>(length));
}

void CMediaReceiver::OnNetQosData(uint8_t* unit, uint32_t length) {
    ZARIVUVE::WAutoLock hold(&m_ClientLock);
    if (m_pQosClient) m_pQosClient->WriteQosData(unit, length);
}

void CMediaReceiver::OnAudioSample(uint8_t* sample, uint32_t length, uint32_t, uint32_t) {
    ++m_qwSamples;
    if (m_pServices && m_pServices->m_pAudioDevice)
        m_pServices->m_pAudioDevice->WriteSource(m_dwSinkID, sample, length);
    OnMediaData(sample, length);
}

void CMediaReceiver::OnVideoSample(uint8_t* sample, uint32_t length, uint32_t, uint32_t) {
    ++m_qwSamples;
    IVideoRenderManager* renders = m_pServices ? m_pServices->m_pRenderManager : nullptr;
    if (renders) {
        renders->Write(m_dwSinkID, sample, length);
        const uint32_t now = ZARIVUVE::GetTickCount();
        // Unsigned subtraction keeps the interval right when the tick count wraps: last 4294967196
        // and now 100 give 200, below 500, so no check is due. The position is queried once per
        // interval at most, whatever the frame rate.
        if (static_cast<uint32_t>(now - m_dwLastWndCheck) >= kWndCheckMs) {
            tagRECT rect{};
            renders->GetRenderPos(m_dwSinkID, &rect);
            const uint16_t w = static_cast<uint16_t>(rect.right - rect.left);
            const uint16_t h = static_cast<uint16_t>(rect.bottom - rect.top);
            if (w != m_wLastWidth || h != m_wLastHeight) {
                // Called with the client's lock held (from inside
                // WriteDataUnit); the lock is recursive.
                ZARIVUVE::WAutoLock hold(&m_ClientLock);
                if (m_pQosClient) m_pQosClient->SetVideoWndSize(w, h);
                m_wLastWidth = w;
                m_wLastHeight = h;
            }
            m_dwLastWndCheck = now;
        }
    }
    OnMediaData(sample, length);
}

void CMediaReceiver::OnQosData(uint8_t* unit, uint32_t length, uint32_t, uint32_t) {
    // Takes no client lock, as this may run on the library's timer thread. The ID is read once, so
    // the value tested is the value used.
    const uint16_t id = m_wSessionID.load();
    if (id != 0 && m_bLoggedIn.load()) m_MsgWriter.WriteQosData(unit, length, id);
}

void CMediaReceiver::OnLoginResult(bool loggedIn) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (!loggedIn) {
        CloseSession();
    } else {
        ZARIVUVE::WAutoLock hold(&m_ClientLock);
        // A repeated login keeps the existing client. If creation fails the pointer stays null and
        // the null checks skip the client.
        if (!m_pQosClient) {
            m_pQosClient = AVQOS_TRANSFER::AVQosCreateClientR(m_bMediaType, m_dwUserID, m_bMediaID);
            if (m_pQosClient) m_pQosClient->SetCallback(this, this);
        }
    }
    CMediaSession::OnLoginResult(loggedIn);
}

void CMediaReceiver::Stop() {
    CMediaSession::Stop();
    if (m_dwSinkID != 0 && m_pServices) {
        if (m_bMediaType == MEDIATYPE_AUDIO && m_pServices->m_pAudioDevice)
            m_pServices->m_pAudioDevice->SetSyncTime(m_dwSinkID, nullptr);
        else if (m_bMediaType == MEDIATYPE_VIDEO && m_pServices->m_pRenderManager)
            m_pServices->m_pRenderManager->SetSyncTime(m_dwSinkID, nullptr);
    }
    // Destroying and clearing are one locked step, so a data thread finds either a live client or
    // null.
    ZARIVUVE::WAutoLock hold(&m_ClientLock);
    if (m_pQosClient) AVQOS_TRANSFER::AVQosDestroyClientR(m_pQosClient);
    m_pQosClient = nullptr;
}

}  // namespace WMultiAVMP
