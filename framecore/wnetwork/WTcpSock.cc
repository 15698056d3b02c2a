#include "framecore/wnetwork/WTcpSock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "framecore/wnetwork/WProxyChannel.h"
#include "framecore/wnetwork/WSockParam.h"
#include "framecore/zarivuve/WLocalAddress.h"
#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WSpin.h"
#include "framecore/zarivuve/WTime.h"

namespace WNET_NETWORK {

namespace {

// Waits up to `timeoutMs` for `fd` to show `events`, across interruptions.
int PollFor(int fd, short events, uint32_t timeoutMs, short& revents) {
    const uint32_t start = ZARIVUVE::GetTickCount();
    for (;;) {
        const uint32_t spent = ZARIVUVE::GetTickCount() - start;
        const uint32_t left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, left > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        revents = p.revents;
        return r;
    }
}

}  // namespace

CTcpSock::CTcpSock() = default;

CTcpSock::~CTcpSock() {
    Close();
}

void CTcpSock::SetSockID(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_SendLock);
    m_dwSockID.store(id);
}

bool CTcpSock::Announce(int eventType, bool toAcceptTarget) {
    WBASE_NOTIFY target;
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        target = toAcceptTarget ? m_AcceptNotify : m_Notify;
    }
    return WNET_Notify(m_dwSockID, eventType, &target) != 0;
}

void CTcpSock::WakeWorker() {
    CSockWorkThread* worker = m_pWorker.load();
    if (worker) worker->Wake();
}

void CTcpSock::WakeIfReadWaits() {
    // An exchange after the unlock, and the worker's mark an exchange before its second try at
    // the lock: either it takes the lock or this sees the mark. (GetEvent clears a mark left with
    // the lock free as well.)
    if (m_bReadAfterSend.exchange(false)) WakeWorker();
}

void CTcpSock::FillAddresses(WNET_EVENT2* e) const {
    e->sockId = m_dwSockID;
    e->dwRemoteIP = m_dwRemoteIP;
    e->dwLocalIP = m_dwLocalIP;
    e->wRemotePort = m_wRemotePort;
    e->wLocalPort = m_wLocalPort;
    e->qwUserData = m_qwUserData.load();
}

void CTcpSock::ReadLocalAddress() {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(m_nSock.load(), reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        m_dwLocalIP = local.sin_addr.s_addr;
        m_wLocalPort = ntohs(local.sin_port);
        WNET_LOG("getsockname,sock = %d,local ip = %s,port = %d.\n", static_cast<int>(m_dwSockID),
                 IPText(m_dwLocalIP).c_str(), m_wLocalPort);
    } else {
        WNET_LOG("getsockname failed,sock = %d,error = %d.\n", static_cast<int>(m_dwSockID), errno);
    }
}

int CTcpSock::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t user,
                      bool& connectedNow) {
    connectedNow = false;
    if (ip == 0 || port == 0 || !notify) return WNET_ERR_INVALID_ARG;
    m_qwUserData.store(user);
    int result;
    if (CGlobalConfig::GetProxyType() != WNET_PROXY_NONE)
        result = ProxyConnect(ip, port, connectedNow);
    else
        result = DirectConnect(ip, port, timeoutMs, connectedNow);
    if (result == 0) {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        if (connectedNow) ReadLocalAddress();
        m_pRecvBuffer = m_pMemoryAllocator ? m_pMemoryAllocator->Alloc(kRecvBufferSize) : nullptr;
        m_pCloseEvent = AllocEvent();
        if (!m_pRecvBuffer || !m_pCloseEvent) result = WNET_ERR_NO_MEMORY;
    }
    if (result != 0) {
        Close();
        return result;
    }
    m_dwLastActivity.store(ZARIVUVE::GetTickCount());
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        m_Notify = *notify;
    }
    m_EventQueue.Start(m_dwSockID.load());
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        m_bCloseQueued = false;
        m_bClosed.store(false);
        m_bCloseAnnounced.store(false);
    }
    InternalConnect();
    if (timeoutMs != 0 && connectedNow) m_bConnected.store(true);
    return 0;
}

int CTcpSock::DirectConnect(uint32_t ip, uint16_t port, uint32_t timeoutMs, bool& connectedNow) {
    const int id = static_cast<int>(m_dwSockID);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("create socket failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", id,
                 IPText(ip).c_str(), port, errno);
        return WNET_ERR_FAILED;
    }
    m_nSock.store(fd);
    // Sessions answer small packets with small packets (acks, replies);
    // Nagle's rule would hold each behind the peer's delayed ack.
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (timeoutMs != WNET_TIMEOUT_INFINITE) ZARIVUVE::SetSockNonBlocking(static_cast<unsigned int>(fd), 1);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = ip;
    remote.sin_port = htons(port);
    bool pending = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
        connectedNow = true;
    } else if (errno == EINPROGRESS || WouldBlock(errno) ||
               (errno == EINTR && timeoutMs == WNET_TIMEOUT_INFINITE)) {
        // A blocking connect interrupted by a signal goes on by itself.
        pending = true;
    } else {
        WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", id,
                 IPText(ip).c_str(), port, errno);
        return WNET_ERR_FAILED;
    }
    m_dwRemoteIP = ip;
    m_wRemotePort = port;
    m_dwLocalIP = 0;
    m_wLocalPort = 0;
    if (timeoutMs == 0) return 0;  // finished by the worker
    if (!pending) {
        if (timeoutMs != WNET_TIMEOUT_INFINITE)
            ZARIVUVE::SetSockNonBlocking(static_cast<unsigned int>(fd), 0);
        return 0;
    }
    // Synchronous with a limit (or a blocking connect that was interrupted):
    // wait for the outcome here. A refused connect also becomes writable, so
    // the socket's error decides.
    short revents = 0;
    const int ready = PollFor(fd, POLLOUT, timeoutMs, revents);
    int err = 0;
    socklen_t len = sizeof err;
    if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    const bool ok = ready == 1 && err == 0 && (revents & POLLOUT) && !(revents & (POLLERR | POLLHUP));
    ZARIVUVE::SetSockNonBlocking(static_cast<unsigned int>(fd), 0);
    if (!ok) {
        WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,result = %d.\n", id,
                 IPText(ip).c_str(), port, ready == 1 ? err : ready);
        return WNET_ERR_FAILED;
    }
    WNET_LOG("connect sucess,sock = %d,remote ip = %s,remote port = %d,result = %d.\n", id,
             IPText(ip).c_str(), port, ready);
    connectedNow = true;
    return 0;
}

int CTcpSock::ProxyConnect(uint32_t ip, uint16_t port, bool& connectedNow) {
    const int id = static_cast<int>(m_dwSockID);
    WNET_PROXY proxy;
    CGlobalConfig::GetProxy(proxy);
    if (!IsDottedIPv4(proxy.szProxyHost)) {
        WNET_LOG("Proxy host is not a dotted IPv4 address, connect failed,sock = %d,proxy type = %u.\n", id,
                 proxy.dwType);
        return WNET_ERR_FAILED;
    }
    IPText dest(ip);
    int fd = -1;
    switch (proxy.dwType) {
        case WNET_PROXY_SOCKS5:
            fd = g_pfnSock5CreateTcpProxyChannel(proxy.szProxyHost, proxy.wProxyPort, proxy.szUserName,
                                                 proxy.szPassword, dest.c_str(), port);
            break;
        case WNET_PROXY_SOCKS4:
            fd = g_pfnSock4CreateProxyChannel(proxy.szProxyHost, proxy.wProxyPort, dest.c_str(), port);
            break;
        case WNET_PROXY_HTTP:
            fd = g_pfnHttpCreateProxyChannel(proxy.szProxyHost, proxy.wProxyPort, proxy.szUserName,
                                             proxy.szPassword, dest.c_str(), port);
            break;
        default:
            WNET_LOG("Unknown proxy type %u, connect failed,sock = %d.\n", proxy.dwType, id);
            return WNET_ERR_FAILED;
    }
    if (fd < 0) {
        WNET_LOG(
            "proxy connect failed,sock = %d,proxy type = %u,proxy ip = %s,proxy port = %d,remote ip = %s,"
            "remote port = %d,error = %d,reason = %s.\n",
            id, proxy.dwType, proxy.szProxyHost, proxy.wProxyPort, dest.c_str(), port, errno,
            GetProxyChannelError());
        return WNET_ERR_FAILED;
    }
    m_nSock.store(fd);
    connectedNow = true;
    m_dwRemoteIP = ip;
    m_wRemotePort = port;
    m_dwLocalIP = 0;
    m_wLocalPort = 0;
    return 0;
}

int CTcpSock::Create(AcceptItem* item) {
    if (!item) return WNET_ERR_INVALID_ARG;
    bool ready;
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        m_nSock.store(static_cast<int>(item->sock));
        m_dwLocalIP = item->dwLocalIP;
        m_wLocalPort = item->wLocalPort;
        m_dwRemoteIP = item->dwRemoteIP;
        m_wRemotePort = item->wRemotePort;
        m_bAccepting.store(true);
        m_bCloseQueued = false;
        m_bClosed.store(false);
        m_bCloseAnnounced.store(false);
        m_pRecvBuffer = m_pMemoryAllocator ? m_pMemoryAllocator->Alloc(kRecvBufferSize) : nullptr;
        m_pCloseEvent = AllocEvent();
        ready = m_pRecvBuffer && m_pCloseEvent;
    }
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        m_Notify = item->notify;
        m_AcceptNotify = item->acceptNotify;
    }
    m_EventQueue.Start(m_dwSockID.load());
    m_dwLastActivity.store(ZARIVUVE::GetTickCount());
    if (!ready) return WNET_ERR_NO_MEMORY;
    InternalCreate();
    return 0;
}

void CTcpSock::Accepted() {
    // Connected before the accept phase ends: an owner that can pull can
    // send. A reader that still saw the phase queued its event before it
    // ended, so the check below finds that event.
    m_bConnected.store(true);
    m_bAccepting.store(false);
    if (m_EventQueue.Count() > 0) Announce(WNET_EVENT_DATA, false);
    InternalAccept();
    WakeWorker();
}

int CTcpSock::OnConnect() {
    ZARIVUVE::WAutoLock lock(&m_StateLock);
    if (m_bConnected.load() || m_bClosed.load()) return 0;
    const int fd = m_nSock.load();
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
        WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n",
                 static_cast<int>(m_dwSockID), IPText(m_dwRemoteIP).c_str(), m_wRemotePort, err);
        return -1;
    }
    // The addresses first: readers that see the flag read them.
    ReadLocalAddress();
    m_bConnected.store(true);
    InternalOnConnect();
    WNET_EVENT2* e = AllocEvent();
    if (e) {
        FillAddresses(e);
        e->type = WNET_EVENT_CONNECTED;
        if (m_EventQueue.Push(e))
            Announce(WNET_EVENT_CONNECTED, false);
        else
            FreeEvent(e);
    }
    WNET_LOG("Connect server success,sock = %d,serverip = %s,serverpot = %d.\n", static_cast<int>(m_dwSockID),
             IPText(m_dwRemoteIP).c_str(), m_wRemotePort);
    return 0;
}

int CTcpSock::OnClose() {
    ZARIVUVE::WAutoLock lock(&m_StateLock);
    if (m_bClosed.load() && m_bCloseAnnounced.load()) return 0;
    if (m_bCloseQueued) {
        // Queued once already: only its announcement may be repeated.
        if (!m_bCloseAnnounced.load()) m_bCloseAnnounced.store(Announce(m_nCloseType, m_bAccepting.load()));
        return 0;
    }
    if (!m_bClosed.load() && m_nSock.load() >= 0) shutdown(m_nSock.load(), SHUT_RDWR);
    const bool accepting = m_bAccepting.load();
    WNET_EVENT2* e = m_pCloseEvent;
    m_pCloseEvent = nullptr;
    if (!e) e = AllocEvent();
    if (e) {
        FillAddresses(e);
        m_nCloseType = (accepting || m_bConnected.load()) ? WNET_EVENT_CLOSED : WNET_EVENT_CONNECT_FAILED;
        e->type = static_cast<uint32_t>(m_nCloseType);
        if (m_EventQueue.PushClose(e)) {
            m_bCloseQueued = true;
            m_bCloseAnnounced.store(Announce(m_nCloseType, accepting));
        } else {
            FreeEvent(e);
        }
    }
    m_bConnected.store(false);
    m_bClosed.store(true);
    return 0;
}

bool CTcpSock::RetryCloseAnnouncement() {
    // Under the state lock: a close that is under way has finished first.
    ZARIVUVE::WAutoLock lock(&m_StateLock);
    if (m_bCloseQueued && !m_bCloseAnnounced.load())
        m_bCloseAnnounced.store(Announce(m_nCloseType, m_bAccepting.load()));
    return m_bClosed.load();
}

void CTcpSock::ReleaseSendQueue() {
    while (m_pSendHead) {
        SendNode* node = m_pSendHead;
        m_pSendHead = node->next;
        if (node->buffer) node->buffer->Release();
        node->buffer = nullptr;
        node->next = nullptr;
        m_SendNodes.Free(node);
    }
    m_pSendTail = nullptr;
    m_dwQueuedBytes.store(0);
}

void CTcpSock::Close() {
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        m_bClosed.store(true);
        m_bCloseAnnounced.store(true);
        m_bConnected.store(false);
    }
    int fd;
    {
        // Reads run without the manager lock too (a pull reads on at once): one under way ends
        // before the descriptor is taken, and none after it reads a number the system may reuse.
        ZARIVUVE::WAutoLock lock(&m_RecvLock);
        fd = m_nSock.exchange(-1);
    }
    {
        // Senders run without the manager lock: a send under way finishes before the descriptor
        // goes, and none starts on a descriptor number the system may already have reused.
        SendHold lock(this);
        // Held bytes leave first: a close with received bytes unread resets the connection and
        // drops whatever the system still holds.
        PushHeld(fd);
        if (fd >= 0) close(fd);
    }
    InternalClose();
    {
        SendHold lock(this);
        ReleaseSendQueue();
        m_dwSendLimit.store(kDefaultSendLimit);
        m_bHeld.store(false);
        m_nStreamSends = 0;
        m_qwLastSendUs.store(0);
    }
    m_dwPendingBytes.store(0);
    m_dwRecvLimit.store(kDefaultRecvLimit);
    m_dwTimeout.store(kDefaultTimeout);
    {
        ZARIVUVE::WAutoLock lock(&m_RecvLock);
        while (WNET_EVENT2* e = m_EventQueue.Pop()) FreeEvent(e);
        m_EventQueue.Stop();
        if (m_pRecvBuffer) m_pRecvBuffer->Release();
        m_pRecvBuffer = nullptr;
    }
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        if (m_pCloseEvent) FreeEvent(m_pCloseEvent);
        m_pCloseEvent = nullptr;
        m_bCloseQueued = false;
        m_dwRemoteIP = m_dwLocalIP = 0;
        m_wRemotePort = m_wLocalPort = 0;
    }
    m_bSendBlocked.store(false);
    m_bReadPaused.store(false);
    m_bAccepting.store(false);
    m_bReadBlocked.store(false);
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        m_Notify = WBASE_NOTIFY{};
        m_AcceptNotify = WBASE_NOTIFY{};
    }
    m_qwUserData.store(0);
}

bool CTcpSock::ReadBlocked() const {
    return m_bReadPaused.load() || m_EventQueue.IsAlmostFull() ||
           m_dwPendingBytes.load() > m_dwRecvLimit.load();
}

int CTcpSock::GetEvent() {
    if (!m_bConnected.load() && !m_bAccepting.load()) return WSOCK_EVENT_CLOSE | WSOCK_EVENT_CONNECT;
    int bits = WSOCK_EVENT_CLOSE;
    // Reading that would stop at once is not watched, nor is writing while
    // the event queue is too full to send: the worker would only spin. The
    // marks go up before the look, so a pull either sees them or the worker
    // sees what the pull freed.
    m_bReadUnwatched.store(true);
    // A read left for after a send is watched again once the send lock is free, should a wake-up
    // have been missed.
    if (m_bReadAfterSend.load() && m_SendLock.TryLock()) {
        m_bReadAfterSend.store(false);
        m_SendLock.UnLock();
    }
    if (!ReadBlocked() && !m_bReadAfterSend.load()) {
        bits |= WSOCK_EVENT_READ;
        m_bReadUnwatched.store(false);
    }
    m_bWriteUnwatched.store(true);
    if (m_dwQueuedBytes.load() > 0 && !m_EventQueue.IsAlmostFull()) bits |= WSOCK_EVENT_WRITE;
    // Held-back bytes are pushed from OnSend: the socket is watched for writing until then.
    if (m_bHeld.load()) bits |= WSOCK_EVENT_WRITE;
    if ((bits & WSOCK_EVENT_WRITE) || m_dwQueuedBytes.load() == 0) m_bWriteUnwatched.store(false);
    return bits;
}

int CTcpSock::WaitForEmpty() {
    for (int i = 0; i < 10 && m_nSock.load() >= 0 && m_dwQueuedBytes.load() > 0; ++i) ZARIVUVE::Sleep(100);
    return 0;
}

int CTcpSock::Send(uint32_t id, char const* data, int length) {
    if (id != m_dwSockID.load()) return WNET_ERR_FAILED;
    if (!m_bConnected.load()) return WNET_ERR_NOT_CONNECTED;
    if (!data || length <= 0) return WNET_ERR_INVALID_ARG;
    if (m_EventQueue.IsFull()) {
        // Refused as for a full send queue, and marked the same way: the owner waits for the
        // send-complete event, and with nothing queued no completed buffer would ever raise it. The
        // pull that makes room raises it (PopupMsg); one that came between the look and the mark
        // saw no mark, so room found now is told here.
        m_bSendBlocked.store(true);
        SendHold lock(this);
        if (!m_EventQueue.IsFull()) RaiseSendCompleteIfSendable(true);
        return WNET_ERR_WOULD_BLOCK;
    }
    if (m_dwQueuedBytes.load() > m_dwSendLimit.load()) {
        if (InternalTrySend() < 0) return WNET_ERR_SOCKET;
        if (m_dwQueuedBytes.load() > m_dwSendLimit.load()) {
            if (!m_bSendBlocked.exchange(true))
                WNET_LOG("Sock %d send buffer too big, so blocked.\n", static_cast<int>(m_dwSockID));
            // The worker may have written the whole queue between the look and the mark, seeing no
            // mark to raise the send-complete event for: nothing would then end the owner's wait.
            // Buffers complete under the send lock, so one still queued here will see the mark.
            SendHold lock(this);
            if (!m_pSendHead && m_bSendBlocked.load()) RaiseSendComplete();
            return WNET_ERR_WOULD_BLOCK;
        }
    }
    if (static_cast<uint32_t>(length) > kMaxSend) return WNET_ERR_INVALID_ARG;
    SendHold lock(this);
    // Closed meanwhile by another thread, and perhaps taken again under a new id.
    if (id != m_dwSockID.load()) return WNET_ERR_FAILED;
    if (!m_bConnected.load() || m_nSock.load() < 0) return WNET_ERR_NOT_CONNECTED;
    const uint64_t now = ZARIVUVE::detail::MonotonicUs();
    m_nStreamSends = now - m_qwLastSendUs.load() < kStreamGapUs ? m_nStreamSends + 1 : 0;
    m_qwLastSendUs.store(now);
    // On one processor the worker that sends what is held would only take turns with the sender.
    const bool hold = m_nStreamSends >= kStreamAfter && static_cast<uint32_t>(length) < kHoldBelow &&
                      ZARIVUVE::ManyProcessors();
    uint32_t done = 0;
    if (!m_pSendHead) {
        const int sent = InternalPreSend(reinterpret_cast<uint8_t*>(const_cast<char*>(data)),
                                         static_cast<uint32_t>(length), hold);
        if (sent < 0) return WNET_ERR_SOCKET;
        if (sent == length) {
            if (hold && !m_bHeld.exchange(true)) WakeWorker();
            return 0;
        }
        done = static_cast<uint32_t>(sent);
    }
    const uint32_t rest = static_cast<uint32_t>(length) - done;
    ZARIVUVE::WBuffer* buffer = m_pMemoryAllocator ? m_pMemoryAllocator->Alloc(rest) : nullptr;
    if (!buffer) return WNET_ERR_NO_MEMORY;
    SendNode* node = m_SendNodes.Alloc();
    if (!node) {
        buffer->Release();
        return WNET_ERR_NO_MEMORY;
    }
    buffer->WriteData(reinterpret_cast<uint8_t const*>(data) + done, rest);
    node->buffer = buffer;
    node->offset = 0;
    node->next = nullptr;
    if (m_pSendTail)
        m_pSendTail->next = node;
    else
        m_pSendHead = node;
    m_pSendTail = node;
    m_dwQueuedBytes.fetch_add(rest);
    if (InternalTrySend() < 0) return WNET_ERR_SOCKET;
    if (m_dwQueuedBytes.load() > 0) WakeWorker();
    return 0;
}

int CTcpSock::SendDirect(uint8_t const* data, uint32_t length, bool hold) {
    SendHold lock(this);
    if (m_EventQueue.IsAlmostFull()) return 0;
    const int fd = m_nSock.load();
    uint32_t sent = 0;
    while (sent < length) {
        const uint32_t slice = length - sent < kSendSlice ? length - sent : kSendSlice;
        // The slices of one send leave as the whole would: without the hint
        // the system may hold a short last slice back (RFC 896) until the
        // peer's delayed acknowledgement.
        const int more = hold || sent + slice < length ? MSG_MORE : 0;
        const ssize_t r = send(fd, data + sent, slice, MSG_NOSIGNAL | more);
        if (r < 1) {
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && WouldBlock(errno)) return static_cast<int>(sent);
            WNET_LOG("sock send error,sock = %d,sockid = %d,error = %d.\n", fd, static_cast<int>(m_dwSockID),
                     errno);
            return -1;
        }
        sent += static_cast<uint32_t>(r);
    }
    if (m_bSendBlocked.load()) RaiseSendComplete();
    return static_cast<int>(sent);
}

bool CTcpSock::HeldAndPaused() const {
    return m_bHeld.load() && ZARIVUVE::detail::MonotonicUs() - m_qwLastSendUs.load() >= kStreamGapUs;
}

void CTcpSock::PushHeld(int fd) {
    if (!m_bHeld.load() || fd < 0) return;
    m_bHeld.store(false);
    m_nStreamSends = 0;
    // Turning the option on sends what waits, as a send without the hint would.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void CTcpSock::RaiseSendCompleteIfSendable(bool retryOnFailedAnnouncement) {
    if (m_bSendBlocked.load() && m_dwQueuedBytes.load() <= m_dwSendLimit.load())
        RaiseSendComplete(retryOnFailedAnnouncement);
}

void CTcpSock::RaiseSendComplete(bool retryOnFailedAnnouncement) {
    WNET_EVENT2* e = AllocEvent();
    if (e) {
        FillAddresses(e);
        e->type = WNET_EVENT_TCP_SEND_COMPLETE;
    }
    if (!e || !m_EventQueue.Push(e)) {
        // Nothing queued, nothing announced: the flag stays, so the next
        // completed buffer tries again.
        WNET_LOG("Sock %d push WNET_EVENT_TCP_SEND_COMPLETE msg failed, MsgQueue size %d !",
                 static_cast<int>(m_dwSockID), static_cast<int>(m_EventQueue.Count()));
        FreeEvent(e);
        WNET_LOG("Pending sock %d restore state %d.\n", static_cast<int>(m_dwSockID), -1);
        return;
    }
    m_bSendBlocked.store(false);
    if (!Announce(WNET_EVENT_TCP_SEND_COMPLETE, false) && retryOnFailedAnnouncement)
        m_bSendBlocked.store(true);
    WNET_LOG("Pending sock %d restore state %d.\n", static_cast<int>(m_dwSockID),
             m_bSendBlocked.load() ? -1 : 0);
}

int CTcpSock::InternalOnSendedData() {
    SendNode* node = m_pSendHead;
    if (!node) return 0;
    m_pSendHead = node->next;
    if (!m_pSendHead) m_pSendTail = nullptr;
    m_dwQueuedBytes.fetch_sub(node->buffer->GetLength());
    node->buffer->Release();
    node->buffer = nullptr;
    node->next = nullptr;
    m_SendNodes.Free(node);
    if (m_bSendBlocked.load()) RaiseSendComplete();
    return 0;
}

int CTcpSock::InternalOnRecvedData(uint8_t* data, uint32_t length, uint32_t, uint16_t) {
    WNET_EVENT2* e = AllocEvent();
    ZARIVUVE::WBuffer* buffer = m_pMemoryAllocator ? m_pMemoryAllocator->Alloc(length) : nullptr;
    if (!e || !buffer) {
        // The bytes are out of the socket already: losing them would corrupt
        // the stream, so the connection closes instead.
        WNET_LOG("Sock %d has no buffer for %u received bytes, closing.\n", static_cast<int>(m_dwSockID),
                 length);
        FreeEvent(e);
        if (buffer) buffer->Release();
        return -1;
    }
    buffer->WriteData(data, length);
    return QueueReceived(e, buffer, length);
}

int CTcpSock::QueueReceived(WNET_EVENT2* e, ZARIVUVE::WBuffer* buffer, uint32_t length) {
    FillAddresses(e);
    e->type = WNET_EVENT_DATA;
    e->pBuffer = buffer;
    e->pData = buffer->GetBuffer();
    e->dwLength = length;
    // Counted before it can be pulled, so the count never runs below 0.
    m_dwPendingBytes.fetch_add(length);
    if (!m_EventQueue.Push(e)) {
        m_dwPendingBytes.fetch_sub(length);
        WNET_LOG("Sock %d event queue refused %u received bytes, closing.\n", static_cast<int>(m_dwSockID),
                 length);
        FreeEvent(e);
        return -1;
    }
    const bool accepting = m_bAccepting.load();
    if (accepting)
        WNET_LOG(
            "InternalOnRecvedData:accepting sock %d received first packet,datalen = %d,dest ip = %s,dest "
            "port "
            "= %d.\n",
            static_cast<int>(m_dwSockID), static_cast<int>(length), IPText(m_dwRemoteIP).c_str(),
            m_wRemotePort);
    Announce(WNET_EVENT_DATA, accepting);
    m_dwLastActivity.store(ZARIVUVE::GetTickCount());
    m_bReadBlocked.store(m_EventQueue.IsAlmostFull() || m_dwPendingBytes.load() > m_dwRecvLimit.load());
    return 0;
}

WNET_EVENT* CTcpSock::PopupMsg(uint32_t id, uint32_t) {
    // Until the listen hands the connection over, its events are not the
    // owner's: the socket cannot send yet, and nobody was told of it; a pull
    // that comes now guessed the id. Accepted() announces what is queued.
    if (m_bAccepting.load()) return nullptr;
    const bool blockedBefore = ReadBlocked();
    const bool sendStalled = m_EventQueue.IsAlmostFull() && m_dwQueuedBytes.load() > 0;
    const bool wasFull = m_EventQueue.IsFull();
    WNET_EVENT2* e = m_EventQueue.Pop(id);
    if (!e) return nullptr;
    if (wasFull && m_bSendBlocked.load()) {
        // A send refused for the full event queue can go now. The owner is pulling, so a failed
        // announcement is not retried: the event waits for its pull like any other, and a retry at
        // each pull of a queue kept full by the retries would never end.
        SendHold lock(this);
        if (id == m_dwSockID.load()) RaiseSendCompleteIfSendable(false);
    }
    e->qwUserData = m_qwUserData.load();
    if (e->type == WNET_EVENT_DATA) TakePendingBytes(m_dwPendingBytes, e->dwLength);
    InternalPopupMsg();
    // The worker watches only what the socket can take; tell it at once when
    // pulling made room. What it saw may be newer than what this pull saw
    // before popping (it read on meanwhile), hence its own marks too.
    const bool readFreed = !ReadBlocked() && (blockedBefore || m_bReadUnwatched.load());
    const bool writeFreed = !m_EventQueue.IsAlmostFull() && (sendStalled || m_bWriteUnwatched.load());
    if (readFreed || writeFreed) {
        if (readFreed) m_bReadUnwatched.store(false);
        if (writeFreed) m_bWriteUnwatched.store(false);
        WakeWorker();
    }
    return e;
}

int CTcpSock::SetNotify(WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_ARG;
    ZARIVUVE::WAutoLock lock(&m_NotifyLock);
    m_Notify = *notify;
    return 0;
}

void CTcpSock::PauseRead(signed char pause) {
    m_bReadPaused.store(pause != 0);
    if (!pause) WakeWorker();
}

int CTcpSock::SetParam(int code, void* value, int* size) {
    switch (code) {
        case WNET_PARAM_SEND_BUFFER:
        case WNET_PARAM_RECV_BUFFER:
        case WNET_PARAM_TIMEOUT: {
            if (int r = CheckParamValue(value, size)) return r;
            uint32_t v;
            std::memcpy(&v, value, 4);
            // A zero inactivity timeout would close every socket at the next
            // check.
            if (code == WNET_PARAM_TIMEOUT && v == 0) return WNET_ERR_INVALID_ARG;
            if (code == WNET_PARAM_SEND_BUFFER) m_dwSendLimit.store(v);
            if (code == WNET_PARAM_RECV_BUFFER) m_dwRecvLimit.store(v);
            if (code == WNET_PARAM_TIMEOUT) m_dwTimeout.store(v);
            *size = 4;
            WakeWorker();
            return 0;
        }
        case WNET_PARAM_SNDBUF:
        case WNET_PARAM_RCVBUF:
            return SetSystemBuffer(m_nSock.load(), code, value, size);
        default:
            return WNET_ERR_INVALID_PARAM;
    }
}

int CTcpSock::GetParam(int code, void* value, int* size) {
    switch (code) {
        case WNET_PARAM_SEND_BUFFER:
        case WNET_PARAM_RECV_BUFFER:
        case WNET_PARAM_TIMEOUT: {
            if (int r = CheckParamValue(value, size)) return r;
            uint32_t v = code == WNET_PARAM_SEND_BUFFER   ? m_dwSendLimit.load()
                         : code == WNET_PARAM_RECV_BUFFER ? m_dwRecvLimit.load()
                                                          : m_dwTimeout.load();
            std::memcpy(value, &v, 4);
            *size = 4;
            return 0;
        }
        case WNET_PARAM_SNDBUF:
        case WNET_PARAM_RCVBUF: {
            if (!size || !value || *size <= 0) return WNET_ERR_FAILED;
            const int fd = m_nSock.load();
            socklen_t len = static_cast<socklen_t>(*size);
            if (fd < 0 || getsockopt(fd, SOL_SOCKET, code == WNET_PARAM_SNDBUF ? SO_SNDBUF : SO_RCVBUF, value,
                                     &len) != 0)
                return WNET_ERR_SOCKET;
            *size = static_cast<int>(len);
            return 0;
        }
        default:
            return WNET_ERR_INVALID_PARAM;
    }
}

int CEventTcpSock::InternalPreSend(uint8_t* data, uint32_t length, bool hold) {
    return SendDirect(data, length, hold);
}

int CEventTcpSock::InternalTrySend() {
    // While the stream goes on, its sender fills the held segment itself, without a wait here for
    // its send lock.
    if (m_dwQueuedBytes.load() == 0 && !HeldAndPaused()) return 0;
    SendHold lock(this);
    const int fd = m_nSock.load();
    if (!m_pSendHead) {
        if (HeldAndPaused()) PushHeld(fd);
        return 0;
    }
    if (fd < 0) return 0;
    int total = 0;
    while (m_pSendHead && !m_EventQueue.IsAlmostFull()) {
        SendNode* node = m_pSendHead;
        const uint32_t length = node->buffer->GetLength();
        const uint32_t left = length - node->offset;
        const uint32_t slice = left < kSendSlice ? left : kSendSlice;
        const int more = (slice < left || node->next) ? MSG_MORE : 0;
        const ssize_t r = send(fd, node->buffer->GetBuffer() + node->offset, slice, MSG_NOSIGNAL | more);
        if (r < 1) {
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && WouldBlock(errno)) break;
            WNET_LOG("sock send error,sock = %d,sockid = %d,error = %d.\n", fd, static_cast<int>(m_dwSockID),
                     errno);
            return -1;
        }
        node->offset += static_cast<uint32_t>(r);
        total += static_cast<int>(r);
        if (node->offset >= length) InternalOnSendedData();
    }
    if (!m_pSendHead) m_pSendTail = nullptr;
    return total;
}

bool CEventTcpSock::RecvBesideSend(int fd, uint8_t* to, uint32_t ask, ssize_t& n) {
    if (m_SendLock.TryLock()) {
        n = recv(fd, to, ask, 0);
        m_SendLock.UnLock();
    } else if (m_nReadsPutOff < kMaxReadsPutOff && ZARIVUVE::ManyProcessors()) {
        // Left for the sender to wake: the worker sleeps meanwhile rather than poll again.
        m_bReadAfterSend.exchange(true);
        if (!m_SendLock.TryLock()) {
            ++m_nReadsPutOff;
            return false;
        }
        m_bReadAfterSend.store(false);
        n = recv(fd, to, ask, 0);
        m_SendLock.UnLock();
    } else {
        n = recv(fd, to, ask, 0);
    }
    return true;
}

int CEventTcpSock::InternalTryRead() {
    if (m_bReadPaused.load()) return 0;
    ZARIVUVE::WAutoLock lock(&m_RecvLock);
    if (ReadBlocked()) {
        m_bReadBlocked.store(true);
        WNET_LOG(
            "InternalTryRead Blocked,MsgQueueCount = %d,MsgQueueMaxCount = %d, RecvBufferSize = %d "
            ",RecvMaxBufferSize = %d.\n",
            static_cast<int>(m_EventQueue.Count()), static_cast<int>(m_EventQueue.Capacity()),
            static_cast<int>(m_dwPendingBytes.load()), static_cast<int>(m_dwRecvLimit.load()));
        return 0;
    }
    m_bReadBlocked.store(false);
    if (!m_pRecvBuffer) return -1;
    // Reads go through one large buffer per worker thread rather than the socket's own: a read
    // costs a call, an event and a wake-up of the owner whatever its size, and a large buffer per
    // socket would cost memory for every idle connection.
    thread_local std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kReadSlice]);
    uint8_t* const into = scratch ? scratch.get() : m_pRecvBuffer->GetBuffer();
    const uint32_t capacity = scratch ? kReadSlice : kRecvBufferSize;
    const int fd = m_nSock.load();
    while (!ReadBlocked()) {
        // Never more than one receive buffer past the limit, as with reads of the socket's own
        // buffer size.
        const uint32_t pending = m_dwPendingBytes.load();
        const uint32_t room =
            m_dwRecvLimit.load() - std::min(pending, m_dwRecvLimit.load()) + kRecvBufferSize;
        const uint32_t want = std::min(capacity, room);
        // A send under way on another thread holds the system's lock of the socket for the whole
        // write (on loopback the peer's receiving as well): a read now would sleep until the write
        // ends, and every other socket of this worker would wait with it. The worker leaves the
        // socket's reading out of its poll until the sender gives the send lock up and wakes it,
        // and reads between two sends, holding the send lock for the call; put off kMaxReadsPutOff
        // times in a row, it reads anyway. On one processor the sender cannot go on while the
        // worker runs: it reads at once.
        // While reads come large, they go straight into the buffer the event will carry, which
        // spares a copy of every byte; a short read is copied into a buffer of its own size.
        ZARIVUVE::WBuffer* direct =
            m_bLargeReads && m_pMemoryAllocator ? m_pMemoryAllocator->Alloc(want) : nullptr;
        uint8_t* const to = direct ? direct->GetBuffer() : into;
        const uint32_t ask = direct ? std::min(want, direct->GetBufferSize()) : want;
        ssize_t n = 0;
        if (!RecvBesideSend(fd, to, ask, n)) {
            if (direct) direct->Release();
            return 0;
        }
        m_nReadsPutOff = 0;
        const int readError = n < 0 ? errno : 0;
        if (direct && n >= static_cast<ssize_t>(kLargeRead)) {
            WNET_EVENT2* e = AllocEvent();
            if (!e) {
                WNET_LOG("Sock %d has no event for %u received bytes, closing.\n",
                         static_cast<int>(m_dwSockID), static_cast<uint32_t>(n));
                direct->Release();
                return -1;
            }
            direct->SetLength(static_cast<uint32_t>(n));
            if (QueueReceived(e, direct, static_cast<uint32_t>(n)) < 0) return -1;
            if (static_cast<uint32_t>(n) < ask) return 0;
            continue;
        }
        // Anything shorter is copied into a buffer of its own size.
        const int queued = n > 0 ? InternalOnRecvedData(to, static_cast<uint32_t>(n), 0, 0) : 0;
        if (direct) direct->Release();
        if (n < 0 && readError == EINTR) continue;
        if (n < 0 && WouldBlock(readError)) return 0;
        if (n <= 0) {
            WNET_LOG("sock recv error,sock = %d,sockid = %d,error = %d.\n", fd, static_cast<int>(m_dwSockID),
                     n == 0 ? 0 : readError);
            return -1;
        }
        m_bLargeReads = n >= static_cast<ssize_t>(kLargeRead);
        if (queued < 0) return -1;
        // A short read emptied the system's queue: the worker hears of more.
        if (static_cast<uint32_t>(n) < ask) return 0;
    }
    return 0;
}

}  // namespace WNET_NETWORK
