/*
 * Moves encoded samples from a local source through a QoS client onto the network, and carries
 * receiver feedback back to the encoder. The source calls OnAudioData or OnVideoData, the client
 * turns samples into data units, and OnDataUnit writes these to the session and, when enabled, to
 * the client-to-client path. Capture is switched by need: a local sink, or a logged-in channel
 * with sending enabled. m_ClientLock is held while samples or feedback are in the client. The
 * source list at the end owns a sender for each entry and guards the entries with its own lock.
 */
#include "AVCore/wmultiavmp/MediaSender.h"

#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/C2CTransfer.h"
#include "AVCore/wmultiavmp/GlobalInterface.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

namespace {
// A media id whose video takes the largest FEC groups.
constexpr uint8_t kWideGroupMediaID = 240;
constexpr int kSendSocketBuffer = 65536;
constexpr int kSendQueueLimit = 262144;
// The audio header's byte 1: the packet's duration in ms.
constexpr uint32_t kAudioHeaderLength = 6;
}  // namespace

CMediaSender::~CMediaSender() {
    // Stop comes before the releases, because it unregisters this object from the source through
    // these pointers.
    CMediaSender::Stop();
    if (m_pAudioSource) m_pAudioSource->Release();
    if (m_pVideoSource) m_pVideoSource->Release();
    m_pAudioSource = nullptr;
    m_pVideoSource = nullptr;
    if (m_pAdjust) m_pAdjust->Release();
    m_pAdjust.reset();
}

// Keeps a reference to the source until the destructor. The adjuster receives the stored
// auto-adjust flag, so EnableAutoAdjust also takes effect when called before the source is set.
bool CMediaSender::InitVideo(IVideoEncSource* source) {
    if (!source) return false;
    source->AddRef();
    m_pVideoSource = source;
    auto adjust = std::make_unique<CVideoParamAdjust>();
    adjust->Init(source);
    adjust->EnableAutoAdjust(m_bAutoAdjust.load());
    m_pAdjust = std::move(adjust);
    return true;
}

bool CMediaSender::InitAudio(IAudioEncSource* source) {
    if (!source) return false;
    source->AddRef();
    m_pAudioSource = source;
    auto adjust = std::make_unique<CAudioParamAdjust>();
    adjust->Init(source);
    adjust->EnableAutoAdjust(m_bAutoAdjust.load());
    m_pAdjust = std::move(adjust);
    return true;
}

void CMediaSender::SetVideoSourceMaxParam(VideoMaxParam const* param) {
    if (m_pAdjust && param) m_pAdjust->SetMaxParam(param, sizeof(VideoMaxParam));
}

void CMediaSender::EnableAutoAdjust(bool enable) {
    m_bAutoAdjust.store(enable);
    if (m_pAdjust) m_pAdjust->EnableAutoAdjust(enable);
}

bool CMediaSender::GetQosState(AVQOS_TRANSFER::AVQosState& state) {
    state = AVQOS_TRANSFER::AVQosState{};
    ZARIVUVE::WMutexLock hold(m_ClientLock);
    if (!m_pQosClient) return false;
    m_pQosClient->GetQosState(&state);
    return true;
}

HRESULT CMediaSender::OnAudioData(uint8_t* data, uint32_t length, uint32_t) {
    // Samples are dropped for the network, not queued, until the channel is logged in and sending
    // is on. The length test also guarantees that data[1] exists. The local sink below gets the
    // sample in either case.
    if (data && length >= kAudioHeaderLength && m_bSendEnable.load() && m_bLoggedIn.load() &&
        m_wSessionID.load() != 0) {
        ZARIVUVE::WMutexLock hold(m_ClientLock);
        if (m_pQosClient) m_pQosClient->WriteAudioSample(data, length, data[1]);
    }
    OnMediaData(data, length);
    return static_cast<HRESULT>(length);
}

HRESULT CMediaSender::OnVideoData(uint64_t, uint8_t* data, uint32_t length, bool keyFrame) {
    if (data && length > 0 && m_bSendEnable.load() && m_bLoggedIn.load() && m_wSessionID.load() != 0) {
        ZARIVUVE::WMutexLock hold(m_ClientLock);
        if (m_pQosClient) m_pQosClient->WriteVideoSample(data, length, keyFrame ? 1 : 0);
    }
    OnMediaData(data, length);
    return S_OK;
}

void CMediaSender::OnDataUnit(int, uint8_t* unit, uint32_t length, uint32_t, uint32_t) {
    const uint16_t id = m_wSessionID.load();
    if (id != 0) m_MsgWriter.WriteAVData(unit, length, id);
    // A unit can go out both over the session and over the client-to-client path. The latter takes
    // a 16-bit length: 65535 passes, while 65536 is skipped, as the cast would make it 0.
    if (m_bC2C.load() && m_pServices && m_pServices->m_pC2CTransfer && length <= 0xFFFF)
        m_pServices->m_pC2CTransfer->C2CSendData(m_dwUserID, m_bMediaType, m_bMediaID, unit,
                                                 static_cast<uint16_t>(length));
}

void CMediaSender::OnQosData(uint8_t* unit, uint32_t length, uint32_t, uint32_t) {
    const uint16_t id = m_wSessionID.load();
    if (id != 0) m_MsgWriter.WriteQosData(unit, length, id);
}

void CMediaSender::OnNetQosData(uint8_t* unit, uint32_t length) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    // The client reports states and window sizes from inside WriteQosData;
    // they reach the encoder only after the client's lock is let go, since
    // changing the encoder may wait for the encoding thread, which may be
    // waiting for that lock with a sample.
    {
        ZARIVUVE::WMutexLock hold(m_ClientLock);
        if (!m_pQosClient) return;
        m_bInFeedback = true;
        m_pQosClient->WriteQosData(unit, length, 0, 0);
        m_bInFeedback = false;
    }
    std::optional<AVQOS_TRANSFER::AVQosState> state;
    std::optional<std::pair<uint16_t, uint16_t>> wnd;
    // Swapping takes the report and leaves the member empty, so the next call does not apply it
    // again. If several reports arrive during one WriteQosData, the last one wins.
    state.swap(m_PendingState);
    wnd.swap(m_PendingWnd);
    if (state) ApplyQosState(*state);
    if (wnd) ApplyWndSize(wnd->first, wnd->second);
}

void CMediaSender::OnQosState(AVQOS_TRANSFER::AVQosState* state, uint32_t, uint32_t) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (!state) return;
    // Inside WriteQosData the state is copied, not kept by pointer, because OnNetQosData applies
    // it after that call has returned.
    if (m_bInFeedback)
        m_PendingState = *state;
    else
        ApplyQosState(*state);
}

void CMediaSender::ApplyQosState(AVQOS_TRANSFER::AVQosState state) {
    AVNetLog("QosState:mediaid = %d,mediatype = %d,plc = %d,fplc = %d,bitrate = %d.\n", m_bMediaID,
             m_bMediaType, static_cast<int>(state.plr), static_cast<int>(state.fplr),
             static_cast<int>(state.bitrate));
    m_dwLastPlr.store(state.plr);
    m_dwLastBc.store(state.bc);
    if (m_pAdjust) m_pAdjust->OnQosState(&state);
}

void CMediaSender::OnVideoWndSize(uint16_t width, uint16_t height, uint32_t, uint32_t) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (m_bInFeedback)
        m_PendingWnd = std::make_pair(width, height);
    else
        ApplyWndSize(width, height);
}

void CMediaSender::ApplyWndSize(uint16_t width, uint16_t height) {
    AVNetLog("OnVideoWndSize:mediaid = %d,mediatype = %d,width = %d,height = %d.\n", m_bMediaID, m_bMediaType,
             width, height);
    if (m_pVideoSource && m_bAutoAdjust.load()) m_pVideoSource->AdjustVideoParamByWndSize(width, height);
}

void CMediaSender::SendLoginReq() {
    const uint16_t id = m_wSessionID.load();
    if (id != 0) m_MsgWriter.WriteSendLoginReq(m_dwChannelID.load(), m_dwChannelCheckCode.load(), id);
}

void CMediaSender::OnSessionCreated(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != m_wSessionID.load()) return;
    // Buffers are set before the base call, which may send the login request at once. Before the
    // first login there is no client, so AdjustQos does nothing here and OnLoginResult calls it
    // again.
    if (m_bMediaType == MEDIATYPE_VIDEO && m_pServices && m_pServices->m_pSessionManager) {
        int v = kSendSocketBuffer;
        m_pServices->m_pSessionManager->SetSessionParam(session, SESSION_PARAM_SNDBUF,
                                                        reinterpret_cast<char const*>(&v), sizeof v);
        v = kSendQueueLimit;
        m_pServices->m_pSessionManager->SetSessionParam(session, SESSION_PARAM_SEND_BUFFER,
                                                        reinterpret_cast<char const*>(&v), sizeof v);
    }
    AdjustQos();
    CMediaSession::OnSessionCreated(session);
}

void CMediaSender::OnSessionReconnected(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    // The reconnected session may report a different dwTcp, so the FEC choice is made again.
    AdjustQos();
    CMediaSession::OnSessionReconnected(session);
}

void CMediaSender::OnLoginResult(bool loggedIn) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (loggedIn) {
        {
            ZARIVUVE::WMutexLock hold(m_ClientLock);
            // A client left from an earlier login is reused. AdjustQos takes m_ClientLock itself,
            // so it is called after this scope ends.
            if (!m_pQosClient) {
                m_pQosClient = AVQOS_TRANSFER::AVQosCreateClientS(m_bMediaType, 0, 0);
                if (m_pQosClient) m_pQosClient->SetCallback(this, this);
            }
        }
        AdjustQos();
    } else {
        CloseSession();
    }
    // Runs for both outcomes: a login can start capture, and a failed login or lost channel ends
    // it unless a local sink still wants samples.
    TryCaptureDevice();
    CMediaSession::OnLoginResult(loggedIn);
}

void CMediaSender::AdjustQos() {
    const uint16_t id = m_wSessionID.load();
    if (id == 0 || !m_pServices || !m_pServices->m_pSessionManager) return;
    ZARIVUVE::WMutexLock hold(m_ClientLock);
    if (!m_pQosClient) return;
    SESSIONINFO info{};
    m_pServices->m_pSessionManager->GetSessionInfo(id, &info);
    // FEC is on when dwTcp is 0. Media ID 240 with dwTcp 0 gives SetFEC(1, 16, 0); media ID 1 with
    // a nonzero dwTcp gives SetFEC(0, 0, 0).
    const int k = m_bMediaID == kWideGroupMediaID ? 16 : 0;
    m_pQosClient->SetFEC(info.dwTcp == 0 ? 1 : 0, k, 0);
}

void CMediaSender::OnSetDataSink() {
    TryCaptureDevice();
}

void CMediaSender::TryCaptureDevice() {
    // The sink is read in its own scope, so m_SinkLock is not held while CaptureDevice takes its
    // lock and calls the source. Without a sink, a logged-in channel with sending on gives true
    // and a logout gives false; a sink alone keeps it true.
    bool sink = false;
    {
        ZARIVUVE::WMutexLock hold(m_SinkLock);
        sink = m_pDataSink != nullptr;
    }
    CaptureDevice(sink || (m_bSendEnable.load() && m_bLoggedIn.load()));
}

void CMediaSender::CaptureDevice(bool on) {
    ZARIVUVE::WMutexLock hold(m_CaptureLock);
    // Test and change share one lock, so threads asking for the same state register or unregister
    // this object once.
    if (on == m_bCapturing.load()) return;
    if (m_pAudioSource) {
        if (on)
            m_pAudioSource->AddDataSink(static_cast<IAudioDataSink*>(this), reinterpret_cast<uint64_t>(this));
        else
            m_pAudioSource->RemoveDataSink(static_cast<IAudioDataSink*>(this));
    } else if (m_pVideoSource) {
        if (on)
            m_pVideoSource->AddDataSink(static_cast<IVideoDataSink*>(this), reinterpret_cast<uint64_t>(this));
        else
            m_pVideoSource->RemoveDataSink(static_cast<IVideoDataSink*>(this));
    }
    m_bCapturing.store(on);
}

void CMediaSender::DestroyClient() {
    ZARIVUVE::WMutexLock hold(m_ClientLock);
    if (m_pQosClient) AVQOS_TRANSFER::AVQosDestroyClientS(m_pQosClient);
    m_pQosClient = nullptr;
}

void CMediaSender::Stop() {
    CMediaSession::Stop();
    // The base Stop has cleared the login flag, so this ends capture unless a local sink remains.
    // The client goes after that, once no sample is inside it.
    TryCaptureDevice();
    DestroyClient();
}

// ---------------------------------------------------------------- source list

CSourceManager::SourceItem* CSourceManager::AddSource(uint8_t mediaType, uint8_t mediaID, IUnknown* source) {
    // Duplicates are not rejected: a second entry with the same type and ID is appended, and
    // FindItem and RemoveSource reach the first. The new sender has no source until InitVideo or
    // InitAudio is called on it.
    ZARIVUVE::WAutoLock hold(&m_Lock);
    auto item = std::make_unique<SourceItem>();
    item->mediaType = mediaType;
    item->mediaID = mediaID;
    item->source = source;
    if (source) source->AddRef();
    item->sender = std::make_unique<CMediaSender>();
    m_Items.push_back(std::move(item));
    // Items are held by pointer, so growth of the vector does not move them; the result stays
    // valid until the entry is removed.
    return m_Items.back().get();
}

int CSourceManager::RemoveSource(uint8_t mediaType, uint8_t mediaID) {
    ZARIVUVE::WAutoLock hold(&m_Lock);
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
        SourceItem& item = **it;
        if (item.mediaType != mediaType || item.mediaID != mediaID) continue;
        // The sender is stopped while the list still holds its source reference. Erasing
        // invalidates the iterator, so the loop ends after the first match; the result is 1 even
        // when nothing matched.
        item.sender->Stop();
        if (item.source) item.source->Release();
        item.sender.reset();
        m_Items.erase(it);
        break;
    }
    return 1;
}

int CSourceManager::RemoveAllSource() {
    ZARIVUVE::WAutoLock hold(&m_Lock);
    AVNetLog("CSourceManager::RemoveAllSource:We'll remove all sources.\n");
    AVNetLog("CSourceManager::RemveSource:There are totally %u sources.\n",
             static_cast<unsigned>(m_Items.size()));
    for (auto& p : m_Items) {
        AVNetLog("CSourceManager::RemoveAllSource:First, stop this source.\n");
        p->sender->Stop();
        AVNetLog("CSourceManager::RemoveAllSource:Second, release this source-%p.\n",
                 static_cast<void*>(p->source));
        if (p->source) p->source->Release();
        p->source = nullptr;
        AVNetLog("CSourceManager::RemoveAllSource:Third, delete media sender of this source.\n");
        p->sender.reset();
        AVNetLog("CSourceManager::RemoveAllSource:Then, delete this source.\n");
        AVNetLog("CSourceManager::RemoveAllSource:Finally, erase this source.\n");
    }
    m_Items.clear();
    return 1;
}

void CSourceManager::CloseAllSender() {
    // Ends the channels but keeps the entries, with their senders and source references.
    ZARIVUVE::WAutoLock hold(&m_Lock);
    for (auto& p : m_Items) p->sender->Stop();
}

CSourceManager::SourceItem* CSourceManager::FindItem(uint8_t mediaType, uint8_t mediaID) {
    // The caller must hold m_Lock, and keep it while using the result if another thread may remove
    // entries.
    for (auto& p : m_Items)
        if (p->mediaType == mediaType && p->mediaID == mediaID) return p.get();
    return nullptr;
}

}  // namespace WMultiAVMP
