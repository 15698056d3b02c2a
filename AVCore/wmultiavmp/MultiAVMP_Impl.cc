/*
 * Signs a client in to a media server and connects its local sources and remote receivers to the
 * channels the server offers. Login opens the UDP listens and starts the control session; once
 * that is up the login request goes out, and later replies bring the channel ids and check codes
 * with which senders and receivers start. Channel losses and client-to-client notices are posted
 * to the session thread and handled in ProcessMessage. Receivers and their clocks are guarded by
 * m_ReceiversLock, sources by the source manager's lock, and remembered send channels by
 * m_SendChannelLock. Initialize must succeed before Login can.
 */
#include "AVCore/wmultiavmp/MultiAVMP_Impl.h"

#include <algorithm>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/AddrLinkFilter.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WTime.h"

namespace WMultiAVMP {

CMultiAVMP_Impl::CMultiAVMP_Impl(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MultiAVMP", outer, factory), CBaseSession(SESSIONTYPE_RELIABLE) {
    AVQOS_TRANSFER::AVQosInit(nullptr, 0);
}

// Users go before what they use: Logout ends the channels and the control session, RemoveAllSource
// drops the sources, and the shared interfaces follow, since senders and receivers were given a
// pointer to m_GlobalInterface. Logout has already called Stop, so Stop must bear a second call.
// AVQosRelease pairs with AVQosInit in the constructor.
CMultiAVMP_Impl::~CMultiAVMP_Impl() {
    Logout();
    RemoveAllSource();
    CBaseSession::Stop();
    m_GlobalInterface.Release();
    AVQOS_TRANSFER::AVQosRelease();
}

// A null result leaves nowhere to put an error, so the caller gets a null pointer and no code.
// With a null factory it gets both a null pointer and E_FAIL.
FRAMEWORKSDK::CFrameUnknown* CMultiAVMP_Impl::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                             int* result) {
    if (!result) return nullptr;
    if (!factory) {
        *result = E_FAIL;
        return nullptr;
    }
    *result = S_OK;
    return new CMultiAVMP_Impl(outer, factory);
}

HRESULT CMultiAVMP_Impl::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the IMultiAVMP base. The class has several bases, so a plain this could point
    // at the wrong one.
    if (iid == IID_IMultiAVMP) return GetComponentInterface(static_cast<IMultiAVMP*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// ---------------------------------------------------------------- sign-in

HRESULT CMultiAVMP_Impl::Initialize(IUnknown* audioDevice, IUnknown* remoteRenderManager,
                                    IUnknown* sessionManager) {
    // The session manager is the one argument required here; the other two are passed on as they
    // come.
    if (!sessionManager) return E_POINTER;
    ZARIVUVE::WMutexLock call(m_CallLock);
    HRESULT hr =
        m_GlobalInterface.Initialize(GetComponentFactory(), audioDevice, remoteRenderManager, sessionManager);
    if (FAILED(hr)) return hr;
    // The result is not checked: client-to-client transfer is optional, and Login and Logout test
    // m_pC2CTransfer before they use it.
    m_GlobalInterface.CreateC2C(GetComponentFactory());
    SetServices(&m_GlobalInterface);
    return S_OK;
}

// Gives the listen id that a channel's Start receives. It is 0 when port reuse is off, when the
// listen could not be opened, or for media other than audio and video.
uint32_t CMultiAVMP_Impl::ListenFor(uint8_t mediaType) const {
    if (!m_bReuseUdpPort.load()) return 0;
    if (mediaType == MEDIATYPE_AUDIO) return m_dwAudioUdpListen.load();
    if (mediaType == MEDIATYPE_VIDEO) return m_dwVideoUdpListen.load();
    return 0;
}

HRESULT CMultiAVMP_Impl::Login(GUID const& confGuid, uint32_t localUserID, uint32_t checkCode, uint16_t appID,
                               char const* serverAddrLink, WBASE_NOTIFY* notify) {
    AVNetLog("Login,Local UserID = %u,ServerAddrLink = %s.\n", localUserID,
             serverAddrLink ? serverAddrLink : "");
    if (!serverAddrLink || !notify) return E_POINTER;
    ZARIVUVE::WMutexLock call(m_CallLock);
    ISessionManager2* sessions = m_GlobalInterface.m_pSessionManager;
    if (!sessions) return E_FAIL;
    // The login data is stored before Start, because OnSessionCreated reads it on the session
    // thread to build the login request.
    m_ConfGuid = confGuid;
    m_dwLocalUserID.store(localUserID);
    m_dwCheckCode = checkCode;
    m_wServerAppID = appID;
    m_strAddrLinkRaw = serverAddrLink;
    m_LoginNotify = *notify;
    // The filtered link is for the media channels. The control session below starts with the link
    // as the caller gave it.
    m_strFilteredLink = CAddrLinkFilter().FilterAddrLink(serverAddrLink, true, true);
    m_bControlLost.store(false);
    m_bLoggingOut.store(false);

    // The listens of a previous login go first.
    if (m_dwAudioUdpListen) sessions->RemoveUdpListen(m_dwAudioUdpListen);
    if (m_dwVideoUdpListen) sessions->RemoveUdpListen(m_dwVideoUdpListen);
    // Both ids must be 0 here, since the loops below run only while their id is still 0.
    m_dwAudioUdpListen = m_dwVideoUdpListen = 0;
    // A listen id that looks like an error code is no listen.
    auto valid = [](uint32_t id) { return id != 0 && (id & 0x80000000u) == 0; };
    uint32_t port = kUdpListenFirstPort;
    // Tries one port after another until a listen opens, the tries run out or the end port is
    // reached. The port also moves on after a success: if the first port fails and the second
    // opens, the video search begins at the third.
    for (int tries = 0; tries < kUdpListenTries && port < kUdpListenEndPort && !m_dwAudioUdpListen;
         ++tries, ++port) {
        uint32_t id = sessions->AddUdpListen2(0, static_cast<uint16_t>(port), 0);
        if (valid(id)) m_dwAudioUdpListen = id;
    }
    // A missing listen does not fail the login. The id stays 0, and ListenFor then gives the
    // channels 0.
    if (!m_dwAudioUdpListen) AVNetLog("Create Audio Udp Listen Port Failed.\n");
    // The port is not reset, so the video listen does not try the ports the audio search has been
    // through. If that search reached the end port, this loop does not run.
    for (int tries = 0; tries < kUdpListenTries && port < kUdpListenEndPort && !m_dwVideoUdpListen;
         ++tries, ++port) {
        uint32_t id = sessions->AddUdpListen2(0, static_cast<uint16_t>(port), 0);
        if (valid(id)) m_dwVideoUdpListen = id;
    }
    if (!m_dwVideoUdpListen) AVNetLog("Create Video Udp Listen Port Failed.\n");

    if (!Start(appID, serverAddrLink, 0)) {
        CBaseSession::Stop();
        return E_FAIL;
    }
    // The transfer gets this object as its callback, through which OnRecvFromC2C, OnSendToC2C and
    // OnResData are reached.
    if (m_GlobalInterface.m_pC2CTransfer)
        m_GlobalInterface.m_pC2CTransfer->C2CLogin(&m_ConfGuid, localUserID, kC2CMulticastGroup, kC2CPort,
                                                   this);
    // Success here means that the session was started. Whether the server accepts the login comes
    // later through Notify: 1 when accepted, 0 when refused or when the session could not be
    // created.
    return S_OK;
}

// Reports a login result through the caller's callback. Another notify type, or a null callback,
// is passed over in silence.
void CMultiAVMP_Impl::Notify(uint64_t wParam) {
    WBASE_NOTIFY n = m_LoginNotify;
    if (n.nNotifyType == WBASE_NOTIFY_TYPE_CALLBACK && n.pNotifyProc)
        n.pNotifyProc(n.dwNotifyMsg, wParam, 0, 0, n.dwUserData);
}

void CMultiAVMP_Impl::OnSessionCreated(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    CBaseSession::OnSessionCreated(session);
    // The login request goes out only on this object's own session.
    if (session != SessionID()) return;
    m_MsgWriter.WriteLoginReq(m_ConfGuid, m_dwLocalUserID.load(), m_dwCheckCode, session);
}

void CMultiAVMP_Impl::OnSessionCreatFailed(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != SessionID()) return;
    CBaseSession::OnSessionCreatFailed(session);
    m_bLoginOk.store(false);
    Notify(0);
}

// m_bLoginOk is left set and no Notify is sent, so OnChannelLost keeps reacting to lost channels
// after the control session has gone.
void CMultiAVMP_Impl::OnSessionClosed(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != SessionID()) return;
    // The media server went away: said, so that it can be shown; the
    // channels keep going on their own sessions until they end too.
    AVNetLog("Media control session lost,sessionid = %d.\n", static_cast<int>(session));
    m_bControlLost.store(true);
    CBaseSession::OnSessionClosed(session);
}

void CMultiAVMP_Impl::OnSessionReconnecting(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    CBaseSession::OnSessionReconnecting(session);
}

void CMultiAVMP_Impl::OnSessionReconnected(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    CBaseSession::OnSessionReconnected(session);
}

// Reads one command and passes it to its handler. The return is true in every case, also for a
// payload that cannot be read or a command that is not known; of the failed reads, only a missing
// field is logged, with the field's name in why.
bool CMultiAVMP_Impl::OnSessionData(uint8_t* data, uint32_t length, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    ServerCommand cmd;
    std::string why;
    ReadResult r = ReadServerCommand(data, length, cmd, &why);
    if (r == ReadResult::kMissingField) {
        AVNetLog("Command %d without %s dropped.\n", static_cast<int>(cmd.id), why.c_str());
        return true;
    }
    if (r != ReadResult::kOk) return true;
    switch (cmd.id) {
        case kCmdLoginRep:
            OnLoginRep(cmd.login, session);
            break;
        case kCmdRecvRep:
            OnRecvRep(cmd.recv, session);
            break;
        case kCmdSendEnable:
            OnSendEnable(cmd.send, session);
            break;
        case kCmdRecvPauseRep:
            OnRecvPauseRep(cmd.pause, session);
            break;
        case kCmdBye:
            AVNetLog("OnBye,sessionid = %d.\n", static_cast<int>(session));
            m_bControlLost.store(true);
            CloseSession();
            break;
        default:
            break;
    }
    return true;
}

void CMultiAVMP_Impl::OnLoginRep(LoginRep const& r, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    // Stored before the result is looked at, so a refusal also replaces the mixer id.
    m_dwMixerUserID.store(r.mixerUserID);
    AVNetLog("OnLogin rep,sessionid = %d,result = %d.\n", static_cast<int>(session), r.result);
    if (r.Accepted()) {
        // Channels left from before are reset first. The flags and the callback follow, so the
        // caller hears of the success after that reset.
        LoginOk();
        m_bLoginOk.store(true);
        m_bLoggedIn.store(true);
        Notify(1);
        return;
    }
    // A refusal is a failure, also after an earlier success of this object.
    m_bLoginOk.store(false);
    m_bLoggedIn.store(false);
    CloseSession();
    Notify(0);
}

// Starts the channels afresh for the new login. Send channels remembered so far are forgotten, and
// senders are closed until OnSendEnable offers a channel again. Receivers are stopped and
// requested once more, which also covers those added by StartRecvMedia before the login was
// accepted.
void CMultiAVMP_Impl::LoginOk() {
    {
        ZARIVUVE::WMutexLock hold(m_SendChannelLock);
        m_SendChannels.clear();
    }
    {
        ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
        for (auto& rc : m_Receivers) {
            rc->Stop();
            m_MsgWriter.WriteRecvReq(rc->MediaType(), rc->MediaID(), m_ConfGuid, m_dwLocalUserID.load(), 1,
                                     rc->UserID(), m_dwCheckCode, SessionID());
        }
    }
    m_SourceManager.CloseAllSender();
}

// Callers hold the source manager's lock, so that the sender cannot be removed meanwhile, and have
// given the sender its channel id and check code first.
bool CMultiAVMP_Impl::StartSender(CMediaSender& sender) {
    return sender.Start(m_wServerAppID, m_strFilteredLink.c_str(), ListenFor(sender.MediaType()));
}

void CMultiAVMP_Impl::OnRecvRep(RecvRep const& r, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    AVNetLog(
        "OnRecvRep,sessionid = %d,recv = %d,channelid = %d,srcuserid = %u,mediaid = %d,mediatype = %d,.\n",
        static_cast<int>(session), r.recv, static_cast<int>(r.channelID), r.srcUserID, r.mediaID,
        r.mediaType);
    // Held from the lookup to the end of Start: StopRecvMedia erases receivers under the same lock
    // and could otherwise destroy this one in use.
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    CMediaReceiver* rc = FindReceiver(r.srcUserID, r.mediaType, r.mediaID);
    // StopRecvMedia may have removed the receiver while the reply was on its way. A reply that
    // does not turn receiving on changes nothing either.
    if (!rc || !r.On()) return;
    // The id and check code are set before Start, so that they are in place when the channel's
    // session comes up.
    rc->SetChannel(r.channelID, r.channelCheckCode);
    if (rc->Start(m_wServerAppID, m_strFilteredLink.c_str(), ListenFor(r.mediaType))) {
        rc->StartRecv(r.channelID, r.channelCheckCode);
    } else {
        AVNetLog(
            "Receiver connect failed,recv = %d,channelid = %d,srcuserid = %u,mediaid = %d,mediatype = %d,.\n",
            r.recv, static_cast<int>(r.channelID), r.srcUserID, r.mediaID, r.mediaType);
    }
}

void CMultiAVMP_Impl::OnSendEnable(SendEnable const& r, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    AVNetLog("OnSendEnable,sessionid = %d,send = %d,channelid = %d,mediaid = %d,mediatype = %d.\n",
             static_cast<int>(session), r.send, static_cast<int>(r.channelID), r.mediaID, r.mediaType);
    {
        ZARIVUVE::WMutexLock hold(m_SendChannelLock);
        // The old entry goes before a new one is added, so a media type and id has at most one
        // entry. If channel 10 was remembered and the server now enables 11, only 11 is left;
        // after a disable there is none, and OnChannelLost finds no channel to reopen.
        m_SendChannels.erase(std::remove_if(m_SendChannels.begin(), m_SendChannels.end(),
                                            [&](SendChannelInfo const& c) {
                                                return c.mediaType == r.mediaType && c.mediaID == r.mediaID;
                                            }),
                             m_SendChannels.end());
        if (r.On()) m_SendChannels.push_back({r.mediaType, r.mediaID, r.channelID, r.channelCheckCode});
    }
    m_SourceManager.Lock();
    CSourceManager::SourceItem* item = m_SourceManager.FindItem(r.mediaType, r.mediaID);
    // Without a source there is no reply to the server. The channel stays in m_SendChannels, and
    // AddSource starts the sender from there when the source arrives.
    if (item && item->sender) {
        CMediaSender& s = *item->sender;
        if (r.On()) {
            s.SetChannel(r.channelID, r.channelCheckCode);
            // Set again because a later Login may have changed the local user id since AddSource.
            s.SetUserID(m_dwLocalUserID.load());
            m_MsgWriter.WriteSendEnableRep(r.mediaType, r.mediaID, m_ConfGuid, m_dwLocalUserID.load(), 1,
                                           session);
            // A logged-in channel on the same channel id keeps going; a lost
            // or new one starts (again).
            if (!s.IsLoggedIn() || s.SessionID() == 0) StartSender(s);
        } else {
            m_MsgWriter.WriteSendEnableRep(r.mediaType, r.mediaID, m_ConfGuid, m_dwLocalUserID.load(), 0,
                                           session);
            s.Stop();
            // A loss of this channel noticed before the stop must not open
            // it again.
            s.SetChannel(0, 0);
        }
    }
    m_SourceManager.UnLock();
}

void CMultiAVMP_Impl::OnRecvPauseRep(RecvPauseRep const& r, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    AVNetLog(
        "OnPauseRecvRep,sessionid = %d,,pause = %d,result = %d,srcuserid = %u,mediaid = %d,mediatype = %d.\n",
        static_cast<int>(session), r.pause, r.result, r.srcUserID, r.mediaID, r.mediaType);
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    if (CMediaReceiver* rc = FindReceiver(r.srcUserID, r.mediaType, r.mediaID))
        rc->HandleRecvPauseRep(static_cast<int8_t>(r.pause), static_cast<uint16_t>(r.result), r.mediaType,
                               r.mediaID);
}

// Receivers are stopped before they are destroyed, under the lock that the other users of
// m_Receivers take.
void CMultiAVMP_Impl::ClearReceivers() {
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    for (auto& rc : m_Receivers) rc->Stop();
    m_Receivers.clear();
}

// Logout calls this after ClearReceivers, because Init gave each receiver a raw pointer to its
// clock.
void CMultiAVMP_Impl::ClearClocks() {
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    m_SyncTimes.clear();
}

// Takes the channels down first and the control session last. The destructor also calls this on an
// object that may not have logged in, so the steps allow for ids of 0 and absent services.
HRESULT CMultiAVMP_Impl::Logout() {
    ZARIVUVE::WMutexLock call(m_CallLock);
    AVNetLog("Start to logout.\n");
    // Before the senders close: the control thread, still running, must not
    // reopen a send channel it finds lost while they do.
    m_bLoggingOut.store(true);
    {
        ZARIVUVE::WMutexLock hold(m_SendChannelLock);
        m_SendChannels.clear();
    }
    // Client-to-client transfer ends before the receivers go, since OnResData delivers into them.
    if (m_GlobalInterface.m_pC2CTransfer) m_GlobalInterface.m_pC2CTransfer->C2CLogout();
    AVNetLog("ClearAllReceiver.\n");
    ClearReceivers();
    AVNetLog("ClearAllSender.\n");
    m_SourceManager.CloseAllSender();
    AVNetLog("ClearAllSyncTime.\n");
    ClearClocks();
    if (ISessionManager2* sessions = m_GlobalInterface.m_pSessionManager) {
        // The listens are removed after the channels that may have been started on them are
        // closed.
        if (m_dwAudioUdpListen) sessions->RemoveUdpListen(m_dwAudioUdpListen);
        if (m_dwVideoUdpListen) sessions->RemoveUdpListen(m_dwVideoUdpListen);
    }
    m_dwAudioUdpListen = m_dwVideoUdpListen = 0;
    CBaseSession::Stop();
    m_bLoginOk.store(false);
    m_bLoggedIn.store(false);
    {
        ZARIVUVE::WMutexLock hold(m_SinkLock);
        m_pDefaultSink = nullptr;
    }
    {
        ZARIVUVE::WMutexLock hold(m_SendChannelLock);
        // Cleared a second time: until Stop the control thread could still handle a SendEnable and
        // remember a channel, which a later AddSource would then start.
        m_SendChannels.clear();
    }
    AVNetLog("End to logout.\n");
    return S_OK;
}

// ---------------------------------------------------------------- sources

HRESULT CMultiAVMP_Impl::AddSource(uint8_t mediaType, uint8_t mediaID, IUnknown* source) {
    AVNetLog("AddSource,MediaType = %d,MediaID = %d,Source = 0x%08x.\n", mediaType, mediaID,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)));
    if (!source) return E_POINTER;
    // Holds the source manager's lock to the end of the method and gives it back on the early
    // returns too. The item found or added below stays valid for that time.
    CSourceManager::Hold unlock(m_SourceManager);
    // Adding a media type and id that is already there succeeds and leaves the first source in
    // place.
    if (m_SourceManager.FindItem(mediaType, mediaID)) return S_OK;
    CSourceManager::SourceItem* item = m_SourceManager.AddSource(mediaType, mediaID, source);
    CMediaSender& s = *item->sender;
    if (mediaType == MEDIATYPE_VIDEO || mediaType == MEDIATYPE_AUDIO) {
        void* p = nullptr;
        // The interface asked for must match the cast below, because the pointer comes back as
        // void*.
        HRESULT hr = source->QueryInterface(
            mediaType == MEDIATYPE_VIDEO ? IID_IVideoEncSource : IID_IAudioEncSource, &p);
        if (FAILED(hr) || !p) return FAILED(hr) ? hr : E_NOINTERFACE;
        s.SetUserID(m_dwLocalUserID.load());
        s.SetMedia(mediaType, mediaID);
        s.SetServices(&m_GlobalInterface);
        if (mediaType == MEDIATYPE_VIDEO) {
            s.InitVideo(static_cast<IVideoEncSource*>(p));
            // QueryInterface added a reference, which is given back once the sender has been
            // handed the source. The audio branch does the same.
            static_cast<IVideoEncSource*>(p)->Release();
        } else {
            s.InitAudio(static_cast<IAudioEncSource*>(p));
            static_cast<IAudioEncSource*>(p)->Release();
        }
    } else {
        s.SetMedia(mediaType, mediaID);
        s.SetServices(&m_GlobalInterface);
    }
    // A loss is noticed on the channel's thread, so it is posted to the session thread. User 0
    // stands for a send channel, and the low 16 bits hold type and id: type 2 with id 1 gives
    // 0x0201.
    s.SetOnLost([this, mediaType, mediaID] {
        PostMessage(kMsgChannelLost, 0, (static_cast<int64_t>(mediaType) << 8) | mediaID);
    });
    {
        ZARIVUVE::WMutexLock hold(m_SinkLock);
        if (m_pDefaultSink) s.SetDataSink(m_pDefaultSink, m_dwDefaultSinkData);
    }
    // The server may have enabled this channel before the source existed. OnSendEnable remembered
    // it then, and the sender starts from that entry now.
    SendChannelInfo remembered{};
    bool have = false;
    {
        ZARIVUVE::WMutexLock hold(m_SendChannelLock);
        for (auto const& c : m_SendChannels)
            if (c.mediaType == mediaType && c.mediaID == mediaID) {
                remembered = c;
                have = true;
            }
    }
    if (have) {
        s.SetChannel(remembered.channelID, remembered.checkCode);
        s.SetUserID(m_dwLocalUserID.load());
        StartSender(s);
    }
    return S_OK;
}

HRESULT CMultiAVMP_Impl::RemoveSource(uint8_t mediaType, uint8_t mediaID) {
    AVNetLog("RemoveSource,MediaType = %d,MediaID = %d.\n", mediaType, mediaID);
    m_SourceManager.RemoveSource(mediaType, mediaID);
    return S_OK;
}

HRESULT CMultiAVMP_Impl::RemoveAllSource() {
    AVNetLog("CMultiAVMP_Impl::RemoveAllSource:Call m_SourceManager.RemoveAllSource().\n");
    m_SourceManager.RemoveAllSource();
    return S_OK;
}

HRESULT CMultiAVMP_Impl::EnableAutoAdjust(uint8_t mediaType, uint8_t mediaID, bool enable) {
    AVNetLog("EnableAutoAdjust,MediaType = %d,MediaID = %d,Enable = %d.\n", mediaType, mediaID,
             enable ? 1 : 0);
    m_SourceManager.Lock();
    CSourceManager::SourceItem* item = m_SourceManager.FindItem(mediaType, mediaID);
    if (item) item->sender->EnableAutoAdjust(enable);
    m_SourceManager.UnLock();
    // The pointer is only compared with null here. After UnLock another thread may have removed
    // the item, so it must not be followed.
    return item ? S_OK : E_FAIL;
}

HRESULT CMultiAVMP_Impl::SetVideoSourceMaxParam(uint8_t mediaID, VideoMaxParam const* param) {
    if (!param) return E_POINTER;
    m_SourceManager.Lock();
    CSourceManager::SourceItem* item = m_SourceManager.FindItem(MEDIATYPE_VIDEO, mediaID);
    if (item) item->sender->SetVideoSourceMaxParam(param);
    m_SourceManager.UnLock();
    return item ? S_OK : E_FAIL;
}

HRESULT CMultiAVMP_Impl::EnableSend(uint8_t mediaType, uint8_t mediaID, bool enable) {
    AVNetLog("EnableSend,MediaType = %d,MediaID = %d,Enable = %d.\n", mediaType, mediaID, enable ? 1 : 0);
    m_SourceManager.Lock();
    CSourceManager::SourceItem* item = m_SourceManager.FindItem(mediaType, mediaID);
    if (item) item->sender->EnableSend(enable);
    m_SourceManager.UnLock();
    return item ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------- receivers

CMediaReceiver* CMultiAVMP_Impl::FindReceiver(uint32_t userID, uint8_t mediaType, uint8_t mediaID) {
    // The caller must hold m_ReceiversLock and may use the returned pointer only while it does,
    // since the receiver can be erased as soon as the lock is free.
    for (auto& rc : m_Receivers)
        if (rc->UserID() == userID && rc->MediaType() == mediaType && rc->MediaID() == mediaID)
            return rc.get();
    return nullptr;
}

HRESULT CMultiAVMP_Impl::StartRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID,
                                        uint32_t sinkID) {
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    AVNetLog("StartRecvMedia,RemoteUserID = %u,MediaType = %d,MediaID = %d.\n", remoteUserID, mediaType,
             mediaID);
    // One receiver per user, media type and id. Unlike AddSource, a second request for the same
    // one fails.
    if (FindReceiver(remoteUserID, mediaType, mediaID)) {
        AVNetLog(
            "Failed to StartRecvMedia,Receiver is existed,RemoteUserID = %u,MediaType = %d,MediaID = %d.\n",
            remoteUserID, mediaType, mediaID);
        return E_FAIL;
    }
    auto rc = std::make_unique<CMediaReceiver>();
    rc->SetUserID(remoteUserID);
    rc->SetMedia(mediaType, mediaID);
    rc->SetServices(&m_GlobalInterface);
    // One clock per remote user, shared by that user's audio and video receivers. It is held by
    // unique_ptr, so its address stays the same when the map changes, and it stays after
    // StopRecvMedia for the user's next receiver.
    auto& clock = m_SyncTimes[remoteUserID];
    if (!clock) clock = std::make_unique<AVQOS_TRANSFER::CAVPlaySyncTime>();
    rc->Init(sinkID, clock.get());
    // Set before the receiver is in the list, because OnRecvRep can start it from then on. The
    // remote user's id marks the loss as one of a receive channel.
    rc->SetOnLost([this, remoteUserID, mediaType, mediaID] {
        PostMessage(kMsgChannelLost, remoteUserID, (static_cast<int64_t>(mediaType) << 8) | mediaID);
    });
    {
        ZARIVUVE::WMutexLock sink(m_SinkLock);
        if (m_pDefaultSink) rc->SetDataSink(m_pDefaultSink, m_dwDefaultSinkData);
    }
    m_Receivers.push_back(std::move(rc));
    // Sent after the receiver is in the list, so OnRecvRep, which takes the same lock, will find
    // it. If the login is not yet accepted, LoginOk repeats the request.
    m_MsgWriter.WriteRecvReq(mediaType, mediaID, m_ConfGuid, m_dwLocalUserID.load(), 1, remoteUserID,
                             m_dwCheckCode, SessionID());
    return S_OK;
}

HRESULT CMultiAVMP_Impl::StopRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID) {
    AVNetLog("StopRecvMedia,RemoteUserID = %u,MediaType = %d,MediaID = %d.\n", remoteUserID, mediaType,
             mediaID);
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    for (auto it = m_Receivers.begin(); it != m_Receivers.end(); ++it) {
        CMediaReceiver& rc = **it;
        if (rc.UserID() != remoteUserID || rc.MediaType() != mediaType || rc.MediaID() != mediaID) continue;
        rc.Stop();
        m_Receivers.erase(it);
        // The request is built from the arguments, since erase has destroyed the receiver that rc
        // refers to. Leaving the loop at once also keeps the erased iterator from being advanced.
        m_MsgWriter.WriteRecvReq(mediaType, mediaID, m_ConfGuid, m_dwLocalUserID.load(), 0, remoteUserID,
                                 m_dwCheckCode, SessionID());
        break;
    }
    return S_OK;
}

HRESULT CMultiAVMP_Impl::PauseRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID,
                                        bool pause) {
    AVNetLog("PauseRecvMedia,RemoteUserID = %u,MediaType = %d,MediaID = %d,Pause = %d.\n", remoteUserID,
             mediaType, mediaID, pause ? 1 : 0);
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    CMediaReceiver* rc = FindReceiver(remoteUserID, mediaType, mediaID);
    if (!rc) return S_OK;
    // The server is asked to pause when the user paused or when the media comes from client to
    // client, and it is told only when that combined state changes. With C2CRecv true, a local
    // pause goes from true to true and sends nothing; if C2CRecv then ends, ProcessMessage stays
    // silent because of the local pause, and the later resume sends 0.
    const bool before = rc->LocalPause() || rc->C2CRecv();
    rc->SetLocalPause(pause);
    const bool after = pause || rc->C2CRecv();
    if (before != after)
        m_MsgWriter.WriteRecvPauseReq(mediaType, mediaID, m_ConfGuid, m_dwLocalUserID.load(), remoteUserID,
                                      after ? 1 : 0, SessionID());
    return S_OK;
}

HRESULT CMultiAVMP_Impl::SetDataSink(uint32_t userID, uint32_t userData, uint8_t mediaType, uint8_t mediaID,
                                     IMediaDataSink* sink) {
    AVNetLog("SetDataSink,UserID = %u,MediaType = %d,MediaID = %d,Sink = 0x%08x.\n", userID, mediaType,
             mediaID, static_cast<unsigned>(reinterpret_cast<uintptr_t>(sink)));
    // User 0 sets the default sink for senders and receivers, present and future. It is stored
    // before the lists are walked: a source or receiver being added meanwhile either reads the new
    // default or is reached by the walk. m_SinkLock is released first, because AddSource and
    // StartRecvMedia take it while holding their list's lock.
    if (userID == 0) {
        {
            ZARIVUVE::WMutexLock hold(m_SinkLock);
            m_pDefaultSink = sink;
            m_dwDefaultSinkData = userData;
        }
        m_SourceManager.Lock();
        for (auto& item : m_SourceManager.Items()) item->sender->SetDataSink(sink, userData);
        m_SourceManager.UnLock();
        ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
        for (auto& rc : m_Receivers) rc->SetDataSink(sink, userData);
        return S_OK;
    }
    // The local user's own media is looked up among the sources; another id means a receiver. When
    // nothing matches, the call still returns S_OK.
    if (userID == m_dwLocalUserID.load()) {
        m_SourceManager.Lock();
        if (auto* item = m_SourceManager.FindItem(mediaType, mediaID))
            item->sender->SetDataSink(sink, userData);
        m_SourceManager.UnLock();
        return S_OK;
    }
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    if (CMediaReceiver* rc = FindReceiver(userID, mediaType, mediaID)) rc->SetDataSink(sink, userData);
    return S_OK;
}

HRESULT CMultiAVMP_Impl::GetMixerUserID(uint32_t& id) {
    id = m_dwMixerUserID.load();
    return S_OK;
}

HRESULT CMultiAVMP_Impl::GetQosState(MULTIAV_QOSSTATE* state) {
    if (!state) return E_POINTER;
    *state = MULTIAV_QOSSTATE{};
    // Keeps maximum, minimum, sum and count over the channels. The first value sets both limits,
    // as a minimum starting at 0 would stay 0. Loss rates 2, 10 and 7 give maximum 10, minimum 2
    // and average 19 / 3 = 6, as the division cuts off the fraction.
    auto fold = [](uint32_t v, uint32_t& mx, uint32_t& mn, uint64_t& sum, uint32_t& n) {
        if (n == 0) {
            mx = mn = v;
        } else {
            mx = std::max(mx, v);
            mn = std::min(mn, v);
        }
        sum += v;
        ++n;
    };
    {
        uint32_t mx = 0, mn = 0, n = 0;
        uint64_t sum = 0;
        ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
        for (auto& rc : m_Receivers) {
            AVQOS_TRANSFER::AVQosState s{};
            if (rc->GetQosState(s)) fold(s.plr, mx, mn, sum, n);
        }
        // With no receiver reporting a state, the fields keep their initial values and there is no
        // division by zero.
        if (n) {
            state->nDownMaxLostRate = static_cast<int32_t>(mx);
            state->nDownMinLostRate = static_cast<int32_t>(mn);
            state->nDownAvgLostRate = static_cast<int32_t>(sum / n);
        }
    }
    uint32_t mx = 0, mn = 0, n = 0;
    uint64_t sum = 0;
    m_SourceManager.Lock();
    for (auto& item : m_SourceManager.Items()) {
        AVQOS_TRANSFER::AVQosState s{};
        if (item->sender->GetQosState(s)) fold(s.plr, mx, mn, sum, n);
    }
    m_SourceManager.UnLock();
    if (n) {
        state->nUpMaxLostRate = static_cast<int32_t>(mx);
        state->nUpMinLostRate = static_cast<int32_t>(mn);
        state->nUpAvgLostRate = static_cast<int32_t>(sum / n);
    }
    return S_OK;
}

HRESULT CMultiAVMP_Impl::EnableReuseUdpPort(bool enable) {
    AVNetLog("EnableReuseUdpPort,Enable = %d.\n", enable ? 1 : 0);
    // Channels read this when they start, through ListenFor, so those already running keep the
    // listen they have.
    m_bReuseUdpPort.store(enable);
    return S_OK;
}

std::vector<CMultiAVMP_Impl::ReceiverView> CMultiAVMP_Impl::Receivers() {
    std::vector<ReceiverView> out;
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    for (auto& rc : m_Receivers) {
        AVQOS_TRANSFER::AVQosState s{};
        // The result is ignored: a receiver that has no state yet is still listed, with the values
        // s was initialised with.
        rc->GetQosState(s);
        // Stays -1 while the user's clock has not been synchronised. The cast to int32_t lets the
        // difference be negative: a time stamp 5 ahead of the tick count gives -5.
        int64_t age = -1;
        auto clock = m_SyncTimes.find(rc->UserID());
        if (clock != m_SyncTimes.end() && clock->second->GetLastSyncTime() != 0)
            age = static_cast<int32_t>(ZARIVUVE::GetTickCount() - clock->second->GetTimeStamp());
        out.push_back({rc->UserID(), rc->MediaType(), rc->MediaID(), rc->IsLoggedIn(), rc->MediaLost(),
                       rc->Samples(), s.plr, s.fplr, age});
    }
    return out;
}

// ---------------------------------------------------------------- client to client

void CMultiAVMP_Impl::ProcessMessage(uint32_t id, uint64_t wParam, int64_t lParam) {
    // Unpacks what was posted to the session thread. A lost channel carries type and id in its low
    // 16 bits; the client-to-client messages use the layout of C2CParam.
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (id == kMsgChannelLost)
        return OnChannelLost(static_cast<uint32_t>(wParam), static_cast<uint8_t>(lParam >> 8),
                             static_cast<uint8_t>(lParam));
    if (id != kMsgC2CRecv && id != kMsgC2CSend) return;
    const uint32_t user = static_cast<uint32_t>(wParam);
    const bool flag = (lParam & 0xFFFF) != 0;
    const uint8_t mediaID = static_cast<uint8_t>((lParam >> 16) & 0xFF);
    const uint8_t mediaType = static_cast<uint8_t>((lParam >> 24) & 0xFF);
    if (id == kMsgC2CRecv) {
        AVNetLog("RecvFromC2C,MediaUserID = %u,MediaType = %d,MediaID = %d,Recv = %d.\n", user, mediaType,
                 mediaID, flag ? 1 : 0);
        ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
        CMediaReceiver* rc = FindReceiver(user, mediaType, mediaID);
        if (!rc) return;
        const bool before = rc->C2CRecv();
        rc->SetC2CRecv(flag);
        // Under a local pause the server has already been asked to pause, so the change is only
        // recorded. A repeated notice with the same flag sends nothing either.
        if (!rc->LocalPause() && before != flag)
            m_MsgWriter.WriteRecvPauseReq(mediaType, mediaID, m_ConfGuid, m_dwLocalUserID.load(), user,
                                          flag ? 1 : 0, SessionID());
        return;
    }
    AVNetLog("SendToC2C,MediaUserID = %u,MediaType = %d,MediaID = %d,Send = %d.\n", user, mediaType, mediaID,
             flag ? 1 : 0);
    // The notice can name the local user, whose sender is then switched, or another user, whose
    // receiver is switched.
    if (user == m_dwLocalUserID.load()) {
        m_SourceManager.Lock();
        if (auto* item = m_SourceManager.FindItem(mediaType, mediaID)) item->sender->SetC2C(flag);
        m_SourceManager.UnLock();
    } else {
        ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
        if (CMediaReceiver* rc = FindReceiver(user, mediaType, mediaID)) rc->SetC2C(flag);
    }
}

void CMultiAVMP_Impl::OnChannelLost(uint32_t user, uint8_t mediaType, uint8_t mediaID) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    // Without an accepted login there is nothing to restore. After a new one, LoginOk and the
    // server's offers open the channels again.
    if (!m_bLoginOk.load()) return;
    if (user == 0) {
        // The send channel again, with the id and check code it had: its
        // check code lets the new session take the channel over.
        uint32_t wanted = 0;  // the channel the server last enabled
        {
            // Read and released before the source manager's lock is taken. AddSource takes the two
            // in the other order, so holding both here could deadlock.
            ZARIVUVE::WMutexLock hold(m_SendChannelLock);
            for (SendChannelInfo const& c : m_SendChannels)
                if (c.mediaType == mediaType && c.mediaID == mediaID) wanted = c.channelID;
        }
        m_SourceManager.Lock();
        CSourceManager::SourceItem* item = m_SourceManager.FindItem(mediaType, mediaID);
        // Only while the server still wants that channel sent: a Send 0 may
        // have come since the loss was noticed.
        if (!m_bLoggingOut.load() && item && item->sender && !item->sender->IsLoggedIn() &&
            item->sender->ChannelID() != 0 && item->sender->ChannelID() == wanted) {
            AVNetLog("Send channel lost,so reopen it,mediaid = %d,mediatype = %d.\n", mediaID, mediaType);
            StartSender(*item->sender);
        }
        m_SourceManager.UnLock();
        return;
    }
    // A receiver asks for its channel again; the server answers with a new
    // RecvRep.
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    CMediaReceiver* rc = FindReceiver(user, mediaType, mediaID);
    // The receiver may have been removed, or have logged in again, between the posting of the loss
    // and now.
    if (!rc || rc->IsLoggedIn()) return;
    AVNetLog("Receive channel lost,so ask again,srcuserid = %u,mediaid = %d,mediatype = %d.\n", user, mediaID,
             mediaType);
    m_MsgWriter.WriteRecvReq(mediaType, mediaID, m_ConfGuid, m_dwLocalUserID.load(), 1, user, m_dwCheckCode,
                             SessionID());
}

namespace {
// Packs the type into bits 24 to 31, the id into bits 16 to 23 and the flag into bit 0: type 2, id
// 1, true gives 0x02010001. The shifts are done unsigned, so a type of 128 or more does not make
// the value negative.
int64_t C2CParam(uint8_t mediaType, uint8_t mediaID, bool flag) {
    return static_cast<int64_t>((static_cast<uint32_t>(mediaType) << 24) |
                                (static_cast<uint32_t>(mediaID) << 16) | (flag ? 1u : 0u));
}
}  // namespace

// Posted instead of handled here, so that the pause state changes on the session thread.
HRESULT CMultiAVMP_Impl::OnRecvFromC2C(uint32_t userID, uint8_t mediaType, uint8_t mediaID, bool receiving) {
    PostMessage(kMsgC2CRecv, userID, C2CParam(mediaType, mediaID, receiving));
    return S_OK;
}

HRESULT CMultiAVMP_Impl::OnSendToC2C(uint32_t userID, uint8_t mediaType, uint8_t mediaID, bool sending) {
    PostMessage(kMsgC2CSend, userID, C2CParam(mediaType, mediaID, sending));
    return S_OK;
}

HRESULT CMultiAVMP_Impl::OnResData(uint32_t userID, uint8_t mediaType, uint8_t mediaID, uint8_t* data,
                                   uint16_t length) {
    // Unlike the two notices above, the data is delivered on the calling thread, with the lock
    // keeping the receiver alive meanwhile. Data for an unknown receiver is dropped and still
    // answered with S_OK.
    ZARIVUVE::WAutoLock hold(&m_ReceiversLock);
    if (CMediaReceiver* rc = FindReceiver(userID, mediaType, mediaID)) rc->OnC2CNetAVData(data, length);
    return S_OK;
}

}  // namespace WMultiAVMP
