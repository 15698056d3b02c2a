/*
 * Runs one file transfer's worker thread, its control session and its data channels. Session,
 * channel and sub-file notifications arrive through a static callback that only queues a node; the
 * worker passes each node through the bridge to the main thread, where handleMsg acts on it under
 * the state lock. Session events go from there to the control session's hooks, to the channels on
 * that session, or to the message processor, which calls back into this object. Init has to come
 * before Start, since Start refuses to run without a session manager. The first error stays in
 * m_dwLocalError, and Stop takes everything apart in a fixed order.
 */
#include "FileMP/FileTransfer.h"

#include <algorithm>
#include <cwchar>

#include "MsgHandlerBase/EventSinkCppToOc.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WTime.h"
#include "framecore/zarivuve/WUtf8.h"
#include "platform/runloop/MainThread.h"

namespace {
// Read when the timer is set in WaitForSignIn, so a changed value affects later sign-ins and not a
// wait already running.
std::atomic<uint32_t> g_SignInWaitMs{CFileTransfer::kSignInWaitMs};
}  // namespace

void CFileTransfer::SetSignInWaitForTesting(uint32_t ms) {
    g_SignInWaitMs = ms ? ms : kSignInWaitMs;
}

CFileTransfer::CFileTransfer() : m_NodePool(10), m_Queue(kQueueCapacity) {}

// A virtual call made from a destructor reaches this class's own Stop, so an override in a derived
// class does not run here. After an earlier Stop the call finds a null bridge, no channels and
// zero session ids.
CFileTransfer::~CFileTransfer() {
    Stop();
}

// A Bye from a data channel's session is refused with false, so it cannot fail the whole transfer.
bool CFileTransfer::OnBye(uint32_t, uint32_t, uint16_t session) {
    if (!IsControlSession(session)) return false;
    OnSessionClosed();
    return true;
}

// A close after the last sub-file is a normal end, so it is ignored once m_bFinished is set.
void CFileTransfer::OnSessionClosed() {
    if (!m_bFinished.load()) FailTransfer(FileErr::kSessionClosed);
}

void CFileTransfer::OnSessionCreateFailed() {
    FailTransfer(FileErr::kNoSession);
}

bool CFileTransfer::OnSendLoginRep(uint32_t, uint32_t, uint16_t, wchar_t*, uint16_t) {
    return false;
}

bool CFileTransfer::OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, wchar_t*, uint16_t) {
    return false;
}

bool CFileTransfer::OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) {
    return false;
}

bool CFileTransfer::OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem&, uint16_t, uint16_t) {
    return false;
}

// The object is passed twice, once as the reader of control messages and once as the reader of
// data messages. The two pointers are kept without taking ownership, and Stop still uses the
// session manager, so it must outlive the transfer.
bool CFileTransfer::Init(ISessionManager* sessionManager, IMemoryAllocator* allocator) {
    if (!sessionManager || !allocator) return false;
    m_pSessionManager = sessionManager;
    m_pAllocator = allocator;
    return m_Processor.Init(sessionManager, this, this);
}

// Every field is filled before StartThread, because the worker reads the address and the
// application id at once in CreateSession. m_bStopping is cleared before it as well, or the
// worker's loop would end on its first check.
HRESULT CFileTransfer::Start(GUID const& fileGuid, uint32_t transferID, uint32_t userID, uint32_t checkCode,
                             uint16_t serverAppID, char const* serverAddrLink, wchar_t const* folder,
                             WBASE_NOTIFY const& notify) {
    if (!serverAddrLink || !folder || !m_pSessionManager) return E_POINTER;
    m_FileGuid = fileGuid;
    m_dwTransferID = transferID;
    m_dwUserID = userID;
    m_dwCheckCode = checkCode;
    m_wAppID = serverAppID;
    m_strAddrLink = serverAddrLink;
    m_strFolder = folder;
    // Names are appended to the folder directly, so "/a/b" becomes "/a/b/", and an empty folder
    // becomes "/".
    if (m_strFolder.empty() || m_strFolder.back() != L'/') m_strFolder += L'/';
    m_Notify = notify;
    wchar_t name[40] = {};
    ZARIVUVE::StringFromGUID2(fileGuid, name, 40);
    // The GUID's text serves as the transfer's name until AcceptSignIn gets one from the server.
    m_strFileUrl = name;
    m_bStopping = false;
    if (!StartThread()) return E_FAIL;
    return S_OK;
}

std::string CFileTransfer::FolderUtf8() const {
    std::string out;
    ZARIVUVE::WideToUtf8(m_strFolder, out);
    return out;
}

void CFileTransfer::Stop() {
    m_bLogin = 0;
    // From here on Notify is silent, handleMsg only frees its node, and a sign-in timer that fires
    // returns at once.
    m_bStopping = true;
    // First nothing more reaches the main thread: the worker ends, then the
    // bridge goes (dropping what it still holds and waiting for a delivery
    // in progress), and so do the timers.
    StopThread();
    delete m_pBridge;
    m_pBridge = nullptr;
    m_Timers.invalidate();
    ZARIVUVE::WAutoLock hold(&m_StateLock);
    // The ids are copied first because CloseChannel erases from m_Channels, which would invalidate
    // the iterator of a loop over the map.
    std::vector<uint32_t> ids;
    for (auto const& [id, channel] : m_Channels) ids.push_back(id);
    for (uint32_t id : ids) CloseChannel(id);
    if (m_wSessionID && m_pSessionManager) {
        // The Bye has to be written while the session is still open.
        m_Processor.WriteBye(m_wSessionID);
        m_pSessionManager->CloseSession(m_wSessionID);
    }
    m_wSessionID = 0;
    // This runs after the channels are closed, since CloseChannel may have just parked their
    // sessions in these places.
    for (uint16_t& spare : m_wSpareSessions) {
        if (spare && m_pSessionManager) m_pSessionManager->CloseSession(spare);
        spare = 0;
    }
    while (CMsgMpNode* node = m_Queue.PopMsg(0, nullptr)) m_NodePool.Free(node);
}

// `first` and `second` become the node's wParam and lParam. A null context, an empty pool or a
// full queue gives 0 and the notification is dropped; a node the queue refuses goes back to the
// pool here, because nobody else holds it.
int8_t CFileTransfer::SessionNotify(uint32_t msgId, uint64_t first, int64_t second, uint32_t,
                                    uint64_t context) {
    auto* self = reinterpret_cast<CFileTransfer*>(context);
    if (!self) return 0;
    CMsgMpNode* node = self->m_NodePool.Alloc();
    if (!node) return 0;
    *node = CMsgMpNode{msgId, first, second, self};
    if (!self->m_Queue.PushMsg(node, nullptr)) {
        self->m_NodePool.Free(node);
        return 0;
    }
    return 1;
}

// Session events carry no more than a wake-up: the record makes the session manager call
// SessionNotify, and the events themselves are fetched later in RunQueued.
bool CFileTransfer::CreateSession() {
    WBASE_NOTIFY record{};
    record.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    record.pNotifyProc = &CFileTransfer::SessionNotify;
    record.dwNotifyMsg = FileQueueMsg::kSession;
    record.dwUserData = reinterpret_cast<uint64_t>(this);
    const uint16_t id =
        m_pSessionManager->CreateSession(m_strAddrLink.c_str(), SESSIONTYPE_RELIABLE, m_wAppID, &record);
    if (!id) {
        m_dwLocalError = FileErr::kNotStarted;
        return false;
    }
    // The worker starts forwarding nodes only after this method returns, so an early event of this
    // session waits in m_Queue until m_wSessionID can be matched against it.
    m_wSessionID = id;
    m_pSessionManager->SetUserData(id, m_dwTransferID, m_dwUserID);
    return true;
}

uint32_t CFileTransfer::ThreadProcEx() {
    if (!CreateSession()) {
        // CreateSession has already stored the error, and FailTransfer does nothing while one is
        // stored. Taking it out with exchange(0) lets FailTransfer store it again and send the
        // notification.
        const uint32_t error = m_dwLocalError.exchange(0);
        FailTransfer(error ? error : FileErr::kNotStarted);
        return 0;
    }
    uint32_t lastTick = ZARIVUVE::GetTickCount();
    while (!m_bStopping.load() && !WThread::IsStopping()) {
        // Short waits, so that a stop is seen quickly; the tick keeps its
        // second.
        if (CMsgMpNode* node = m_Queue.PopMsg(100, nullptr)) {
            // The bridge is made on first use. The cast matters because MsgHandler is one of
            // several bases, and its part of the object may lie at another address than `this`. If
            // the bridge refuses a node, the worker frees it; otherwise handleMsg does.
            if (!m_pBridge) m_pBridge = new EventSinkCppToOcWarp(static_cast<MsgHandler*>(this));
            if (!m_pBridge->sendMsgToMainMsg(node)) m_NodePool.Free(node);
        }
        const uint32_t now = ZARIVUVE::GetTickCount();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x2E8 it gives 0x3E8, which is 1000.
        if (now - lastTick >= kTickMs) {
            lastTick = now;
            // Progress is held back until the totals are known, and it ends with the first error
            // or the finish.
            if (m_dwLocalError.load() == 0 && m_dwTotalBytes.load() != 0 && m_dwSubFileCount.load() != 0 &&
                !m_bFinished.load())
                Notify(WFILE_NOTIFY_PROGRESS, 0);
        }
    }
    return 0;
}

bool CFileTransfer::handleMsg(void* msg) {
    QV_ASSERT_MAIN_THREAD();
    auto* node = static_cast<CMsgMpNode*>(msg);
    if (!node) return false;
    {
        // The lock covers the whole message but is released before the node is freed. A node that
        // arrives during a stop is not run, yet still goes back to the pool.
        ZARIVUVE::WAutoLock hold(&m_StateLock);
        if (!m_bStopping.load()) RunQueued(node);
    }
    m_NodePool.Free(node);
    return true;
}

void CFileTransfer::RunQueued(CMsgMpNode* node) {
    switch (node->message) {
        case FileQueueMsg::kSubFile:
            InternalTransferSubFile(static_cast<uint32_t>(node->wParam));
            break;
        case FileQueueMsg::kFileTask:
            if (node->wParam == 1)
                OnFileTaskFailed(static_cast<uint32_t>(node->lParam));
            else
                OnFileTaskComplete(static_cast<uint32_t>(node->lParam));
            break;
        case FileQueueMsg::kSession: {
            // Only the low 16 bits name the session, so an lParam of 0x10005 means session 5.
            const auto session = static_cast<uint16_t>(node->lParam & 0xFFFF);
            // One notification drains every waiting event, so a later one for the same session may
            // find none. Each event is freed after its handlers return, which means they must not
            // keep the pointer or its data. A stop raised meanwhile on another thread ends the
            // loop after the current event.
            while (SESSION_EVENT* e = m_pSessionManager->GetEvent(session)) {
                ProcessSessionEvent(e);
                m_pSessionManager->FreeEvent(session, e);
                if (m_bStopping.load()) break;
            }
            break;
        }
        case FileQueueMsg::kChannel:
            if (node->wParam == FileQueueMsg::kChannelDone)
                OnChannelFinished(static_cast<uint32_t>(node->lParam));
            else if (node->wParam == FileQueueMsg::kChannelFailed)
                OnChannelError(static_cast<uint32_t>(node->lParam));
            break;
        default:
            break;
    }
}

// Data is handed to the message processor without looking at who owns the session. The other
// events look for an owner in order: the control session, the channels, then the parked sessions.
void CFileTransfer::ProcessSessionEvent(SESSION_EVENT* e) {
    if (!e || e->dwEvent < SESSION_EVENT_CREATED || e->dwEvent > SESSION_EVENT_WRITABLE) return;
    const uint16_t session = e->wSessionID;
    if (e->dwEvent == SESSION_EVENT_DATA) {
        m_Processor.ProcessMsg(static_cast<uint32_t>(e->qwUserData1), static_cast<uint32_t>(e->qwUserData2),
                               e->pData, e->dwLength, session);
        return;
    }
    bool matched = false;
    if (IsControlSession(session)) {
        matched = true;
        switch (e->dwEvent) {
            case SESSION_EVENT_CREATED:
                OnSessionCreated();
                // The wait starts only once the session is up, so the time spent connecting does
                // not count towards it.
                WaitForSignIn();
                break;
            case SESSION_EVENT_CREATE_FAILED:
                OnSessionCreateFailed();
                break;
            case SESSION_EVENT_CLOSED:
                OnSessionClosed();
                break;
            case SESSION_EVENT_DISCONNECTED:
                OnSessionReconnecting();
                break;
            case SESSION_EVENT_RECONNECTED:
                OnSessionReconnected();
                break;
            case SESSION_EVENT_WRITABLE:
                OnSend();
                break;
        }
    }
    for (auto const& [id, channel] : m_Channels) {
        if (channel->GetSession() != session) continue;
        matched = true;
        switch (e->dwEvent) {
            case SESSION_EVENT_CREATED:
                channel->OnSessionCreated(session);
                break;
            case SESSION_EVENT_CREATE_FAILED:
                channel->OnSessionCreateFailed(session);
                break;
            case SESSION_EVENT_CLOSED:
                channel->OnSessionClosed(session);
                break;
            case SESSION_EVENT_DISCONNECTED:
                channel->OnSessionReconnecting(session);
                break;
            case SESSION_EVENT_RECONNECTED:
                channel->OnSessionReconnected(session);
                break;
            case SESSION_EVENT_WRITABLE:
                channel->OnSend(session);
                break;
        }
    }
    if (matched) return;
    for (uint16_t& spare : m_wSpareSessions) {
        // Empty places are skipped explicitly, so an event with session id 0 does not match one.
        if (!spare || spare != session) continue;
        // A parked session that has died is cleared from its place, or InitChannel would hand it
        // to the next channel. Its other events need no action.
        if (e->dwEvent == SESSION_EVENT_CREATE_FAILED || e->dwEvent == SESSION_EVENT_CLOSED) {
            m_pSessionManager->CloseSession(spare);
            spare = 0;
        }
        return;
    }
    // A session that belongs to nothing of this transfer.
    m_pSessionManager->CloseSession(session);
}

// The callback runs directly on the calling thread: the worker for progress, the main thread for
// reports raised while handling a message. In the latter case m_StateLock is held, so a callback
// that waited for another thread needing that lock would hang.
void CFileTransfer::Notify(uint32_t code, uint32_t extra) {
    if (m_bStopping.load() || m_Notify.nNotifyType != WBASE_NOTIFY_TYPE_CALLBACK || !m_Notify.pNotifyProc)
        return;
    m_Notify.pNotifyProc(m_Notify.dwNotifyMsg, code, m_dwTransferID, extra, m_Notify.dwUserData);
}

bool CFileTransfer::AcceptSignIn(uint16_t result, wchar_t const* name) {
    if (result != 0) {
        FailTransfer(ErrorCodeFromResult(result));
        return false;
    }
    if (name && *name) {
        // The name is stored before the notification, so a GetFileUrl call made in response reads
        // the new one. A null or empty name leaves the old one in place.
        m_strFileUrl = name;
        Notify(WFILE_NOTIFY_FILEURL, 0);
    }
    return true;
}

// Only the first error counts: if the server rejects the sign-in and then closes the session, the
// rejection's code remains. An error of 0 is replaced by kServer, since 0 in m_dwLocalError means
// no error. Sessions and worker stay as they are until Stop.
void CFileTransfer::FailTransfer(uint32_t error) {
    if (m_bFinished.load() || m_dwLocalError.load() != 0) return;
    m_dwLocalError = error ? error : FileErr::kServer;
    Notify(WFILE_NOTIFY_FAILED, 0);
}

void CFileTransfer::FinishTransfer() {
    // The exchange lets just one caller through, even if two arrive together.
    if (m_bFinished.exchange(true)) return;
    Notify(WFILE_NOTIFY_FINISHED, 0);
}

// A transfer service that takes the session but never answers the sign-in
// would leave the transfer waiting for good.
void CFileTransfer::WaitForSignIn() {
    // The timer is not cancelled by an answer; it checks m_bLogin when it fires. This class never
    // sets that flag to nonzero, so a derived class must do so on sign-in, or the transfer fails
    // when the time is up. The timer does not come through handleMsg and therefore takes the lock
    // itself.
    m_Timers.addTimer(std::chrono::milliseconds(g_SignInWaitMs.load()), [this] {
        ZARIVUVE::WAutoLock hold(&m_StateLock);
        if (IsTransferStopping() || m_bLogin.load()) return;
        FrameLogPrint(1, "FileTransfer: transfer %u had no answer to its sign-in\n", m_dwTransferID);
        FailTransfer(FileErr::kNotStarted);
    });
}

// On true the spare place holds the session; on false both places are taken and the caller still
// has to close it.
bool CFileTransfer::ParkSession(uint16_t session) {
    for (uint16_t& spare : m_wSpareSessions) {
        if (!spare) {
            spare = session;
            return true;
        }
    }
    return false;
}

bool CFileTransfer::InitChannel(CFileChannel* channel, uint32_t channelID, uint32_t channelTag, uint32_t size,
                                wchar_t const* path, int8_t isSender, int8_t resume) {
    if (!channel || !path) return false;
    // A repeated id would replace a live channel.
    if (m_Channels.count(channelID)) return false;
    uint16_t session = 0;
    bool spare = false;
    // Taking a parked session empties its place at once, so two channels cannot get the same one.
    for (uint16_t& s : m_wSpareSessions) {
        if (s) {
            session = s;
            s = 0;
            spare = true;
            break;
        }
    }
    if (!session) {
        WBASE_NOTIFY record{};
        record.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        record.pNotifyProc = &CFileTransfer::SessionNotify;
        record.dwNotifyMsg = FileQueueMsg::kSession;
        record.dwUserData = reinterpret_cast<uint64_t>(this);
        session =
            m_pSessionManager->CreateSession(m_strAddrLink.c_str(), SESSIONTYPE_RELIABLE, m_wAppID, &record);
        if (!session) return false;
    }
    m_pSessionManager->SetUserData(session, channelID, 0);
    WidenWindow(session);
    WBASE_NOTIFY channelRecord{};
    // Channel reports use the same callback as session events; only the message id differs, and
    // RunQueued tells them apart by it.
    channelRecord.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    channelRecord.pNotifyProc = &CFileTransfer::SessionNotify;
    channelRecord.dwNotifyMsg = FileQueueMsg::kChannel;
    channelRecord.dwUserData = reinterpret_cast<uint64_t>(this);
    if (!channel->Init(m_pAllocator, m_pSessionManager, &m_Processor) ||
        !channel->Open(channelID, channelTag, size, path, isSender, resume, m_bKeepSessions, session,
                       channelRecord)) {
        // The session is detached before Close because it outlives the failed channel: it is
        // parked for the next one, or closed here. The caller still owns the channel object.
        channel->DetachSession();
        channel->Close();
        if (!ParkSession(session)) m_pSessionManager->CloseSession(session);
        return false;
    }
    // Ownership passes to the table here, after the last step that can fail.
    m_Channels[channelID].reset(channel);
    // A parked session is up already.
    if (spare) channel->OnSessionCreated(session);
    return true;
}

// A channel's blocks keep flowing while the thread that sends them waits for a processor: with the
// default window (about ten blocks) a sender that was descheduled for a few milliseconds on a busy
// machine found the pipe empty when it came back.
void CFileTransfer::WidenWindow(uint16_t session) {
    void* found = nullptr;
    // A session manager without this interface is no error; the session then keeps its default
    // window.
    if (m_pSessionManager->QueryInterface(IID_ISessionManager2, &found) != S_OK || !found) return;
    auto* sessions = static_cast<ISessionManager2*>(found);
    const int32_t bytes = FileMsg::kChannelWindowBytes;
    sessions->SetSessionParam(session, SESSION_PARAM_MAX_UNACKED, reinterpret_cast<char const*>(&bytes),
                              sizeof bytes);
    // Gives back the reference that QueryInterface added.
    sessions->Release();
}

// An unknown id is ignored. When the channel keeps its session, the session is detached before
// Close so that it can live on for another channel. The erase deletes the channel, so pointers
// from FindChannel are invalid afterwards.
void CFileTransfer::CloseChannel(uint32_t channelID) {
    auto it = m_Channels.find(channelID);
    if (it == m_Channels.end()) return;
    CFileChannel& channel = *it->second;
    if (channel.KeepSession() && channel.GetSession()) {
        const uint16_t session = channel.GetSession();
        channel.DetachSession();
        if (!ParkSession(session)) m_pSessionManager->CloseSession(session);
    }
    channel.Close();
    m_Channels.erase(it);
}

bool CFileTransfer::ChannelIdTaken(uint32_t channelID, uint32_t index) const {
    if (channelID == 0 || m_Channels.count(channelID)) return true;
    // The sub-file's own earlier id is no conflict, and neither is the id of a finished one. If
    // sub-file 2 is done and had id 7, sub-file 3 may take 7 once no open channel uses it.
    for (SubFileItem const& s : m_SubFiles)
        if (s.dwIndex != index && s.dwChannelID == channelID && !s.bDone) return true;
    return false;
}

CFileChannel* CFileTransfer::FindChannel(uint32_t channelID) {
    auto it = m_Channels.find(channelID);
    return it == m_Channels.end() ? nullptr : it->second.get();
}

// Like the other data handlers below, this returns false when no open channel has the id, which
// covers messages that arrive after the channel was closed.
bool CFileTransfer::OnSendOK(uint32_t channelID, uint16_t session) {
    CFileChannel* c = FindChannel(channelID);
    return c && c->OnSendOK(session);
}

bool CFileTransfer::OnRecvOK(uint32_t channelID, uint16_t session) {
    CFileChannel* c = FindChannel(channelID);
    return c && c->OnRecvOK(session);
}

bool CFileTransfer::OnSeek(uint32_t channelID, uint32_t offset, uint16_t session) {
    CFileChannel* c = FindChannel(channelID);
    return c && c->OnSeek(offset, session);
}

bool CFileTransfer::OnFileData(uint32_t channelID, uint32_t offset, uint8_t* data, uint32_t length,
                               uint16_t session) {
    CFileChannel* c = FindChannel(channelID);
    return c && c->OnFileData(offset, data, length, session);
}

bool CFileTransfer::GetFileUrl(wchar_t* buffer, uint32_t size) {
    ZARIVUVE::WAutoLock hold(&m_StateLock);
    // `size` counts characters including the terminator, so a name of 38 characters needs at least
    // 39.
    if (!buffer || size <= m_strFileUrl.size()) return false;
    std::copy(m_strFileUrl.begin(), m_strFileUrl.end(), buffer);
    buffer[m_strFileUrl.size()] = 0;
    return true;
}

uint32_t CFileTransfer::GetSubFileCount() {
    return m_dwSubFileCount.load();
}

HRESULT CFileTransfer::GetSubFileInfo(uint32_t index, WSUBFILEITEM* out) {
    if (!out) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_StateLock);
    if (index >= m_SubFiles.size()) return E_INVALIDARG;
    SubFileItem const& item = m_SubFiles[index];
    out->dwFileSize = item.dwSize;
    uint32_t done = item.dwTransfered;
    // An open channel has the current count; without one the count stored in the item is used.
    if (CFileChannel* c = item.dwChannelID ? FindChannel(item.dwChannelID) : nullptr)
        done = c->GetTransfered();
    out->dwTransferedSize = done;
    out->bMainFile = item.bMainFile;
    const std::wstring path = m_strFolder + item.strName;
    // The longest path that fits is 255 characters, which leaves room for the terminator.
    if (path.size() < 256) {
        std::copy(path.begin(), path.end(), out->wszFilePath);
        out->wszFilePath[path.size()] = 0;
    }
    return S_OK;
}

// The window and limit are stored at once, while the index travels through the queue and reaches
// InternalTransferSubFile on the main thread. Before the start and during a stop the request is
// dropped, still with S_OK.
HRESULT CFileTransfer::TransferSubFile(uint32_t index, uint32_t range, int8_t limit) {
    if (!IsStarted() || m_bStopping.load()) return S_OK;
    m_dwRange = range;
    m_bLimit = limit;
    SessionNotify(FileQueueMsg::kSubFile, index, 0, 0, reinterpret_cast<uint64_t>(this));
    return S_OK;
}

uint32_t CFileTransfer::GetErrorCode() {
    return m_dwLocalError.load();
}

HRESULT CFileTransfer::GetProgress(uint32_t* total, uint32_t* done) {
    ZARIVUVE::WAutoLock hold(&m_StateLock);
    if (total) *total = m_dwTotalBytes.load();
    if (done) {
        // The sum is 64 bits wide so that adding the channels cannot wrap, and it is capped at the
        // total: with 600 bytes finished, 500 in open channels and a total of 1000, the answer is
        // 1000. Channels already finished are left out.
        uint64_t sum = m_dwFinishedBytes;
        for (auto const& [id, channel] : m_Channels)
            if (!channel->IsFinished()) sum += channel->GetTransfered();
        *done = static_cast<uint32_t>(std::min<uint64_t>(sum, m_dwTotalBytes.load()));
    }
    return S_OK;
}

// With 5 sub-files, request 3 and range 2 the order tried is 3, 4, 2, 1; index 5 is past the end
// and skipped. The 64-bit arithmetic keeps r + k from overflowing with a very large range. A
// request index outside the list, such as the initial -1, gives -1.
int32_t CFileTransfer::PickInWindow(bool (*candidate)(CFileTransfer&, SubFileItem const&)) {
    const int64_t count = static_cast<int64_t>(m_SubFiles.size());
    const int64_t r = m_nRequestIndex;
    if (r < 0 || r >= count) return -1;
    if (candidate(*this, m_SubFiles[r])) return static_cast<int32_t>(r);
    const int64_t range = m_dwRange.load();
    for (int64_t k = 1; k <= range; ++k) {
        if (r + k < count && candidate(*this, m_SubFiles[r + k])) return static_cast<int32_t>(r + k);
        if (r >= k && candidate(*this, m_SubFiles[r - k])) return static_cast<int32_t>(r - k);
    }
    return -1;
}

uint32_t CFileTransfer::ErrorCodeFromResult(uint16_t result) {
    return TransferResultToLocalError(result);
}
