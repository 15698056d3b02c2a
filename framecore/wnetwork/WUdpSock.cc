/*
 * Sends and receives datagrams on one bound socket, directly or through a SOCKS5 relay. Send
 * copies data into a packet, appends it to a queue and tries to empty the queue at once; what
 * remains is left to the worker. InternalTryRead turns received datagrams into queued events,
 * which the owner is notified of and pulls with PopupMsg; reading stops while too much lies
 * unread, and a pull starts it again. Init must come before Create, and Close resets the object so
 * that it can be reused. Separate locks guard sending, receiving, the close state and the notify
 * target.
 */
#include "framecore/wnetwork/WUdpSock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framecore/wnetwork/WProxyChannel.h"
#include "framecore/wnetwork/WSockParam.h"
#include "framecore/zarivuve/WTime.h"

namespace WNET_NETWORK {

// Writes 10 bytes, for which the caller must have left room. `ip` is already in network order and
// is copied as it stands, while `port` is in host order and goes out high byte first: 8080 is
// 0x1F90 and becomes 0x1F, 0x90.
void BuildSocks5UdpHeader(uint8_t* out, uint32_t ip, uint16_t port) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;  // fragment number
    out[3] = 1;  // IPv4
    std::memcpy(out + 4, &ip, 4);
    out[8] = static_cast<uint8_t>(port >> 8);
    out[9] = static_cast<uint8_t>(port & 0xFF);
}

bool ParseSocks5UdpHeader(uint8_t const* data, uint32_t length, uint32_t& ip, uint16_t& port) {
    // Fragments and addresses other than IPv4 are refused. `ip` and `port` are written after the
    // checks have passed, so on false they keep the caller's values.
    if (!data || length < kSocks5UdpHeaderSize || data[2] != 0 || data[3] != 1) return false;
    std::memcpy(&ip, data + 4, 4);
    port = static_cast<uint16_t>((data[8] << 8) | data[9]);
    return true;
}

uint32_t CUdpPacket::Release() {
    uint32_t count;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        count = m_dwRefCount > 0 ? --m_dwRefCount : 0;
        // The packet goes back to its pool with one reference already counted, since Alloc does
        // not set the count.
        if (count == 0) m_dwRefCount = 1;
    }
    // The lock is a member of the packet, so it is given up before Free hands the object back,
    // when another thread may take it.
    if (count != 0) return count;
    if (m_pBuffer) m_pBuffer->Release();
    m_pBuffer = nullptr;
    m_pNext = nullptr;
    if (m_pAllocator) m_pAllocator->Free(this);
    return 0;
}

CUdpPacket* CUdpPackAllocator::Alloc(uint32_t length) {
    if (!m_pMemoryAllocator) return nullptr;
    CUdpPacket* packet = m_Packets.Alloc();
    if (!packet) return nullptr;
    packet->m_pAllocator = this;
    packet->m_pNext = nullptr;
    packet->m_pBuffer = m_pMemoryAllocator->Alloc(length);
    // The packet goes straight back to the pool here: it has no buffer to release, and its count
    // is untouched.
    if (!packet->m_pBuffer) {
        m_Packets.Free(packet);
        return nullptr;
    }
    // InternalTrySend takes the size of the datagram from this length, and subtracts the same
    // number from the queued bytes.
    packet->m_pBuffer->SetLength(length);
    return packet;
}

namespace {

bool BypassesRelay(uint32_t ip) {
    const uint8_t first = static_cast<uint8_t>(ip & 0xFF);
    return ip == 0xFFFFFFFFu || (first >= 224 && first <= 239);
}

}  // namespace

CUdpSock::CUdpSock() = default;

CUdpSock::~CUdpSock() {
    Close();
}

void CUdpSock::Init(CUdpPackAllocator* packets) {
    // Close clears this pointer and stops the event queue, so each reuse of the object needs Init
    // again before Create.
    m_pPackets = packets;
    // For the id the manager gave it just before.
    m_EventQueue.Start(m_dwSockID);
}

bool CUdpSock::Announce(int eventType) {
    WBASE_NOTIFY target;
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        target = m_Notify;
    }
    // Delivered after the lock is given up, so a target that calls SetNotify in response does not
    // wait for this thread.
    return WNET_Notify(m_dwSockID, eventType, &target) != 0;
}

void CUdpSock::WakeWorker() {
    CSockWorkThread* worker = m_pWorker.load();
    if (worker) worker->Wake();
}

// Asks the proxy for a relay for the port bound by Create. When that fails the socket is still
// usable: m_bRelay stays false and datagrams go out directly.
void CUdpSock::OpenProxyRelay(WNET_PROXY const& proxy, uint16_t port) {
    if (!IsDottedIPv4(proxy.szProxyHost)) {
        WNET_LOG("Proxy host is not a dotted IPv4 address, udp sock %d sends directly.\n",
                 static_cast<int>(m_dwSockID));
        return;
    }
    char relayHost[16] = {};
    uint16_t relayPort = 0;
    const int control = g_pfnSock5CreateUdpProxyChannel(
        port, proxy.szProxyHost, proxy.wProxyPort, proxy.szUserName, proxy.szPassword, relayHost, relayPort);
    in_addr relay{};
    relayHost[sizeof relayHost - 1] = 0;
    if (control >= 0 && inet_pton(AF_INET, relayHost, &relay) == 1 && relayPort != 0) {
        // The control connection stays open until Close, because a SOCKS5 proxy ends the relay
        // when that connection ends.
        m_nRelaySock = control;
        m_bRelay = true;
        // RFC 1928: an unspecified relay address means the proxy's own.
        m_dwRelayIP = relay.s_addr != 0 ? relay.s_addr : inet_addr(proxy.szProxyHost);
        m_wRelayPort = relayPort;
    } else {
        if (control >= 0) close(control);
        WNET_LOG("Udp relay through proxy %s:%d not available (%s), udp sock %d sends directly.\n",
                 proxy.szProxyHost, proxy.wProxyPort,
                 control >= 0 ? "bad relay address" : GetProxyChannelError(), static_cast<int>(m_dwSockID));
    }
}

// The starting options of a new socket: broadcast off and multicast not looped back, both of which
// the owner can change through SetParam. A failure to set the loop option is ignored; the other
// two make Create fail.
bool CUdpSock::SetDatagramOptions(int fd) {
    int off = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) {
        WNET_LOG("setsockopt SO_BROADCAST failed,error = %d.\n", errno);
        return false;
    }
    int ttl = 64;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        WNET_LOG("setsockopt IP_MULTICAST_TTL failed,error = %d.\n", errno);
        return false;
    }
    unsigned char loop = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    return true;
}

int CUdpSock::Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    // Port 0 is refused, so the system never picks the port: m_wBindPort, the events and the proxy
    // request use the number given here.
    if (!notify || port == 0) return WNET_ERR_INVALID_ARG;
    WNET_PROXY proxy;
    CGlobalConfig::GetProxy(proxy);
    if (proxy.dwType != WNET_PROXY_NONE && proxy.dwType != WNET_PROXY_SOCKS5) return WNET_ERR_FAILED;
    m_qwUserData.store(user);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("socket failed,error = %d.\n", errno);
        return WNET_ERR_FAILED;
    }
    m_nSock.store(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = ip;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        WNET_LOG("bind failed,ip = %s,port = %d,error = %d.\n", IPText(ip).c_str(), port, errno);
        Close();
        return WNET_ERR_FAILED;
    }
    // After the bind, so that the port named to the proxy is already held by this socket.
    if (proxy.dwType == WNET_PROXY_SOCKS5) OpenProxyRelay(proxy, port);
    if (!SetDatagramOptions(fd)) {
        Close();
        return WNET_ERR_FAILED;
    }
    m_dwBindIP = ip;
    m_wBindPort = port;
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        m_Notify = *notify;
    }
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        // Taken now, so that a later close can be reported even when no event can be allocated at
        // that time.
        m_pCloseEvent = AllocEvent();
        if (!m_pCloseEvent) {
            Close();
            return WNET_ERR_NO_MEMORY;
        }
        m_bCloseQueued = false;
        // The socket counts as open from here on, after its addresses and notify target are in
        // place: InternalTryRead does not read while this is true.
        m_bClosed.store(false);
        m_bCloseAnnounced.store(false);
    }
    // Counts as a first receipt, so that InternalPopupMsg does not take a new socket for one that
    // has long been silent.
    m_dwLastRecv.store(ZARIVUVE::GetTickCount());
    InternalCreate();
    WNET_LOG("Create udp sock success,sockID = %d,winsock = %d,bind ip = %s,port = %d.\n",
             static_cast<int>(m_dwSockID), fd, IPText(ip).c_str(), port);
    return 0;
}

int CUdpSock::Send(char const* data, int length, uint32_t ip, uint16_t port) {
    if (!data || length <= 0 || ip == 0 || port == 0) return WNET_ERR_INVALID_ARG;
    if (!m_pPackets) return WNET_ERR_NOT_READY;
    IPText dest(ip);
    // An owner that does not pull its events is held back in sending too, until the event queue
    // has room.
    if (m_EventQueue.IsFull()) {
        WNET_LOG("Udp sock msg queue full,sock = %d,destip = %s,destport = %d.\n",
                 static_cast<int>(m_dwSockID), dest.c_str(), port);
        return WNET_ERR_WOULD_BLOCK;
    }
    // The limit is checked before the new datagram is added, so the queue can exceed it by one.
    // With a limit of 1000 and 900 bytes queued, 500 more are accepted and make 1400; the next
    // call first tries to send, and is refused if more than 1000 are still queued.
    if (m_dwQueuedBytes.load() > m_dwSendLimit.load()) {
        if (InternalTrySend() < 0) return WNET_ERR_SOCKET;
        if (m_dwQueuedBytes.load() > m_dwSendLimit.load()) {
            WNET_LOG(
                "Udp sock send buffer full full,sock = %d,buffer size = %d,max size = %d,destip = "
                "%s,destport "
                "= %d.\n",
                static_cast<int>(m_dwSockID), static_cast<int>(m_dwQueuedBytes.load()),
                static_cast<int>(m_dwSendLimit.load()), dest.c_str(), port);
            return WNET_ERR_WOULD_BLOCK;
        }
    }
    const bool relayed = m_bRelay && !BypassesRelay(ip);
    // The relay header counts towards the datagram limit, so a relayed payload can be 10 bytes
    // shorter at most than a direct one.
    const uint32_t total = static_cast<uint32_t>(length) + (relayed ? kSocks5UdpHeaderSize : 0);
    if (static_cast<uint32_t>(length) > kMaxUdpDatagram || total > kMaxUdpDatagram)
        return WNET_ERR_INVALID_ARG;
    CUdpPacket* packet = m_pPackets->Alloc(total);
    if (!packet) return WNET_ERR_NO_MEMORY;
    uint8_t* out = packet->m_pBuffer->GetBuffer();
    // The datagram is addressed to the relay, and the real destination travels in the header in
    // front of the data.
    if (relayed) {
        BuildSocks5UdpHeader(out, ip, port);
        packet->m_dwDestIP = m_dwRelayIP;
        packet->m_wDestPort = m_wRelayPort;
        out += kSocks5UdpHeaderSize;
    } else {
        packet->m_dwDestIP = ip;
        packet->m_wDestPort = port;
    }
    std::memcpy(out, data, static_cast<size_t>(length));
    {
        ZARIVUVE::WAutoLock lock(&m_SendLock);
        // Appended at the tail while InternalTrySend takes from the head, so datagrams leave in
        // the order they were queued. The scope ends before that call, which takes the same lock.
        if (m_pSendTail)
            m_pSendTail->m_pNext = packet;
        else
            m_pSendHead = packet;
        m_pSendTail = packet;
        m_dwQueuedBytes.fetch_add(total);
    }
    if (InternalTrySend() < 0) return WNET_ERR_SOCKET;
    // What the system did not take is left to the worker, which has to look at GetEvent again to
    // start watching for writing.
    if (m_dwQueuedBytes.load() > 0) WakeWorker();
    return 0;
}

// Sends past the queue and the relay. A datagram the system has no room for is dropped, and the
// result is still 0.
int CUdpSock::DirectSend(char const* data, int length, uint32_t ip, uint16_t port) {
    if (!data || length <= 0) return -1;
    ZARIVUVE::WAutoLock lock(&m_SendLock);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = htons(port);
    const ssize_t r = sendto(m_nSock.load(), data, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r < 0 && !WouldBlock(errno)) return -1;
    return 0;
}

bool CUdpSock::ReadBlocked() const {
    return m_EventQueue.IsAlmostFull() || m_dwPendingBytes.load() > m_dwRecvLimit.load();
}

int CUdpSock::InternalOnRecvedData(uint32_t ip, uint16_t port, uint32_t length) {
    // A sender without address or port cannot be answered, so its datagram is dropped. The buffer
    // stays for the next read.
    if (ip == 0 || port == 0 || !m_pRecvBuffer) return 0;
    uint32_t offset = 0;
    // Data from the relay carries the real sender in its header, which replaces `ip` and `port`
    // here. Datagrams from other senders are taken as they come.
    if (m_bRelay && ip == m_dwRelayIP && port == m_wRelayPort) {
        if (!ParseSocks5UdpHeader(m_pRecvBuffer->GetBuffer(), length, ip, port)) return 0;
        offset = kSocks5UdpHeaderSize;
    }
    WNET_EVENT2* e = AllocEvent();
    if (!e) return 0;  // the datagram is lost; the buffer stays for the next
    ZARIVUVE::WBuffer* buffer = m_pRecvBuffer;
    // The buffer now belongs to the event, and the next read allocates a new one.
    m_pRecvBuffer = nullptr;
    buffer->SetLength(length);
    e->type = WNET_EVENT_UDP_DATA;
    e->sockId = m_dwSockID;
    e->dwRemoteIP = ip;
    e->wRemotePort = port;
    e->dwLocalIP = m_dwBindIP;
    e->wLocalPort = m_wBindPort;
    e->qwUserData = m_qwUserData.load();
    e->pBuffer = buffer;
    // Skips the relay header without moving the data: of 110 bytes from the relay the owner sees
    // the last 100.
    e->pData = buffer->GetBuffer() + offset;
    e->dwLength = length - offset;
    // Counted before the push, since the owner can pull the event at once and PopupMsg then takes
    // the same bytes off again.
    m_dwPendingBytes.fetch_add(e->dwLength);
    if (!m_EventQueue.Push(e)) {
        m_dwPendingBytes.fetch_sub(e->dwLength);
        FreeEvent(e);
        return 0;
    }
    // After the push the event may already be in the owner's hands, so `e` is not touched any
    // more.
    Announce(WNET_EVENT_UDP_DATA);
    m_dwLastRecv.store(ZARIVUVE::GetTickCount());
    // Tells the loop in InternalTryRead to stop after this datagram, and PopupMsg to start reading
    // again.
    m_bReadBlocked.store(m_EventQueue.IsAlmostFull() || m_dwPendingBytes.load() >= m_dwRecvLimit.load());
    return 0;
}

WNET_EVENT* CUdpSock::PopupMsg(uint32_t id, uint32_t) {
    WNET_EVENT2* e = m_EventQueue.Pop(id);
    if (!e) return nullptr;
    // The owner gets the user data of the moment of the pull, not the value stored when the event
    // was queued.
    e->qwUserData = m_qwUserData.load();
    if (e->type == WNET_EVENT_UDP_DATA) TakePendingBytes(m_dwPendingBytes, e->dwLength);
    if (!IsClosed()) {
        // This pull may have made room. The worker has to be woken as well, because GetEvent left
        // reading out of its watch while the socket was blocked.
        if (m_bReadBlocked.load()) {
            InternalTryRead();
            WakeWorker();
        }
        InternalPopupMsg();
    }
    return e;
}

int CUdpSock::GetEvent() {
    int bits = WSOCK_EVENT_CLOSE;
    // Reading that would stop at once is not watched: the worker would spin.
    // The owner's pull reads again and wakes the worker.
    if (!ReadBlocked()) bits |= WSOCK_EVENT_READ;
    // Writing is watched while something is queued; a socket with room is ready nearly all the
    // time, and the worker would keep waking for nothing.
    if (m_dwQueuedBytes.load() > 0) bits |= WSOCK_EVENT_WRITE;
    return bits;
}

int CUdpSock::OnClose() {
    ZARIVUVE::WAutoLock lock(&m_StateLock);
    // Nothing is left to do once the close has been announced, or after the owner's Close, which
    // sets both flags.
    if (m_bClosed.load() && m_bCloseAnnounced.load()) return 0;
    if (m_bCloseQueued) {
        // Queued once already: only its announcement is repeated.
        if (!m_bCloseAnnounced.load()) m_bCloseAnnounced.store(Announce(WNET_EVENT_UDP_CLOSED));
        return 0;
    }
    // Shut down here but closed in Close, so that the descriptor number cannot go to another file
    // while a thread may still use it.
    if (!m_bClosed.load() && m_nSock.load() >= 0) shutdown(m_nSock.load(), SHUT_RDWR);
    WNET_EVENT2* e = m_pCloseEvent;
    m_pCloseEvent = nullptr;
    // If the queue refused the close event, the socket is closed but not announced. A later
    // OnClose comes back here without the kept event and takes a new one.
    if (!e) e = AllocEvent();
    if (e) {
        e->type = WNET_EVENT_UDP_CLOSED;
        e->sockId = m_dwSockID;
        e->dwLocalIP = m_dwBindIP;
        e->wLocalPort = m_wBindPort;
        e->qwUserData = m_qwUserData.load();
        if (m_EventQueue.PushClose(e)) {
            m_bCloseQueued = true;
            m_bCloseAnnounced.store(Announce(WNET_EVENT_UDP_CLOSED));
        } else {
            FreeEvent(e);
        }
    }
    m_bClosed.store(true);
    return 0;
}

void CUdpSock::RetryCloseAnnouncement() {
    // Under the state lock: a close that is under way has finished first.
    ZARIVUVE::WAutoLock lock(&m_StateLock);
    if (m_bCloseQueued && !m_bCloseAnnounced.load()) m_bCloseAnnounced.store(Announce(WNET_EVENT_UDP_CLOSED));
}

int CUdpSock::WaitForEmpty() {
    // Waits at most 10 times 100 ms, about one second, and returns 0 even if data is still queued.
    for (int i = 0; i < 10 && m_nSock.load() >= 0 && m_dwQueuedBytes.load() > 0; ++i) ZARIVUVE::Sleep(100);
    return 0;
}

// Can be called repeatedly, as the destructor does after the manager's Close: each part finds its
// fields already reset. The locks are taken one after another, not nested.
void CUdpSock::Close() {
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        // With both flags set first, a read loop ends at its next round and OnClose no longer
        // queues or announces anything.
        m_bClosed.store(true);
        m_bCloseAnnounced.store(true);
        // The exchange hands the descriptor to one caller, so it is closed once.
        const int fd = m_nSock.exchange(-1);
        if (fd >= 0) close(fd);
        if (m_nRelaySock >= 0) close(m_nRelaySock);
        m_nRelaySock = -1;
        m_bRelay = false;
        m_dwRelayIP = 0;
        m_wRelayPort = 0;
    }
    InternalClose();
    {
        ZARIVUVE::WAutoLock lock(&m_SendLock);
        while (m_pSendHead) {
            CUdpPacket* packet = m_pSendHead;
            m_pSendHead = packet->m_pNext;
            packet->Release();
        }
        m_pSendTail = nullptr;
        m_dwQueuedBytes.store(0);
        // Both limits go back to their defaults, so that the next use of the object does not
        // inherit what SetParam set in this one.
        m_dwSendLimit.store(kDefaultSendLimit);
    }
    m_dwPendingBytes.store(0);
    m_dwRecvLimit.store(kDefaultRecvLimit);
    {
        ZARIVUVE::WAutoLock lock(&m_RecvLock);
        while (WNET_EVENT2* e = m_EventQueue.Pop()) FreeEvent(e);
        m_EventQueue.Stop();
        if (m_pRecvBuffer) m_pRecvBuffer->Release();
        m_pRecvBuffer = nullptr;
        m_bReadBlocked.store(false);
    }
    {
        ZARIVUVE::WAutoLock lock(&m_StateLock);
        // Still here when the owner closes a socket for which OnClose never ran.
        if (m_pCloseEvent) FreeEvent(m_pCloseEvent);
        m_pCloseEvent = nullptr;
        m_bCloseQueued = false;
    }
    // From here on Send returns WNET_ERR_NOT_READY until Init is called again.
    m_pPackets = nullptr;
    m_qwUserData.store(0);
    {
        ZARIVUVE::WAutoLock lock(&m_NotifyLock);
        m_Notify = WBASE_NOTIFY{};
    }
}

int CUdpSock::SetNotify(WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_ARG;
    ZARIVUVE::WAutoLock lock(&m_NotifyLock);
    m_Notify = *notify;
    return 0;
}

int CUdpSock::JoinGroup(uint32_t group) {
    return ChangeGroup(IP_ADD_MEMBERSHIP, group);
}

int CUdpSock::LeaveGroup(uint32_t group) {
    return ChangeGroup(IP_DROP_MEMBERSHIP, group);
}

int CUdpSock::ChangeGroup(int option, uint32_t group) {
    const int fd = m_nSock.load();
    if (fd < 0) return WNET_ERR_NOT_INITIALIZED;
    ip_mreq req{};
    req.imr_multiaddr.s_addr = group;
    // Joining and leaving name the same interface, the bound address, so that a leave matches its
    // join. With a bound address of 0 the system chooses the interface.
    req.imr_interface.s_addr = m_dwBindIP;
    return setsockopt(fd, IPPROTO_IP, option, &req, sizeof req) == 0 ? 0 : WNET_ERR_SOCKET;
}

int CUdpSock::SetParam(int code, void* value, int* size) {
    const int fd = m_nSock.load();
    switch (code) {
        // These two are the library's own limits on queued and unread bytes; the system's socket
        // buffers have their own codes below.
        case WNET_PARAM_SEND_BUFFER:
        case WNET_PARAM_RECV_BUFFER: {
            if (int r = CheckParamValue(value, size)) return r;
            uint32_t v;
            std::memcpy(&v, value, 4);
            (code == WNET_PARAM_SEND_BUFFER ? m_dwSendLimit : m_dwRecvLimit).store(v);
            *size = 4;
            // A higher receive limit can end a blocked state, and the worker learns of it by
            // asking GetEvent again.
            WakeWorker();
            return 0;
        }
        case WNET_PARAM_MULTICAST_TTL:
        case WNET_PARAM_MULTICAST_LOOP:
        case WNET_PARAM_BROADCAST: {
            // The value goes to the system as given, with the caller's size, so the owner must
            // pass the type the option expects.
            if (!value || !size || *size <= 0) return WNET_ERR_FAILED;
            const int level = code == WNET_PARAM_BROADCAST ? SOL_SOCKET : IPPROTO_IP;
            const int name = code == WNET_PARAM_MULTICAST_TTL    ? IP_MULTICAST_TTL
                             : code == WNET_PARAM_MULTICAST_LOOP ? IP_MULTICAST_LOOP
                                                                 : SO_BROADCAST;
            if (fd < 0 || setsockopt(fd, level, name, value, static_cast<socklen_t>(*size)) != 0)
                return WNET_ERR_SOCKET;
            return 0;
        }
        case WNET_PARAM_SNDBUF:
        case WNET_PARAM_RCVBUF:
            return SetSystemBuffer(fd, code, value, size);
        default:
            return WNET_ERR_INVALID_PARAM;
    }
}

int CUdpSock::GetParam(int code, void* value, int* size) {
    const int fd = m_nSock.load();
    switch (code) {
        case WNET_PARAM_SEND_BUFFER:
        case WNET_PARAM_RECV_BUFFER: {
            if (int r = CheckParamValue(value, size)) return r;
            const uint32_t v = (code == WNET_PARAM_SEND_BUFFER ? m_dwSendLimit : m_dwRecvLimit).load();
            std::memcpy(value, &v, 4);
            *size = 4;
            return 0;
        }
        case WNET_PARAM_MULTICAST_TTL:
        case WNET_PARAM_MULTICAST_LOOP:
        case WNET_PARAM_BROADCAST:
        case WNET_PARAM_SNDBUF:
        case WNET_PARAM_RCVBUF: {
            if (!value || !size || *size <= 0) return WNET_ERR_FAILED;
            const int level = (code == WNET_PARAM_MULTICAST_TTL || code == WNET_PARAM_MULTICAST_LOOP)
                                  ? IPPROTO_IP
                                  : SOL_SOCKET;
            const int name = code == WNET_PARAM_MULTICAST_TTL    ? IP_MULTICAST_TTL
                             : code == WNET_PARAM_MULTICAST_LOOP ? IP_MULTICAST_LOOP
                             : code == WNET_PARAM_BROADCAST      ? SO_BROADCAST
                             : code == WNET_PARAM_SNDBUF         ? SO_SNDBUF
                                                                 : SO_RCVBUF;
            // `size` works both ways: on entry the room in `value`, on return the bytes written.
            socklen_t len = static_cast<socklen_t>(*size);
            if (fd < 0 || getsockopt(fd, level, name, value, &len) != 0) return WNET_ERR_SOCKET;
            *size = static_cast<int>(len);
            return 0;
        }
        default:
            return WNET_ERR_INVALID_PARAM;
    }
}

int CEventUdpSock::InternalPopupMsg() {
    // When no datagram has been delivered for a while, the pull looks at the socket itself instead
    // of relying on the worker. PopupMsg comes here after a pull that returned an event, not on an
    // empty queue.
    if (ZARIVUVE::GetTickCount() - m_dwLastRecv.load() >= kPullReadAfterMs) InternalTryRead();
    return 0;
}

int CEventUdpSock::InternalTrySend() {
    // Senders and the worker can both get here; the lock keeps two of them from sending the same
    // head packet.
    ZARIVUVE::WAutoLock lock(&m_SendLock);
    const int fd = m_nSock.load();
    while (m_pSendHead) {
        CUdpPacket* packet = m_pSendHead;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = packet->m_dwDestIP;
        to.sin_port = htons(packet->m_wDestPort);
        const uint32_t length = packet->m_pBuffer->GetLength();
        const ssize_t r = sendto(fd, packet->m_pBuffer->GetBuffer(), length, MSG_NOSIGNAL,
                                 reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (r < 0) {
            if (errno == EINTR) continue;
            // The packet stays at the head and goes first next time. A datagram is taken whole or
            // not at all, so no offset into it is needed.
            if (WouldBlock(errno)) return 0;
            WNET_LOG("Udp sock send failed,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
                     static_cast<int>(m_dwSockID), static_cast<unsigned>(errno),
                     IPText(packet->m_dwDestIP).c_str(), packet->m_wDestPort);
            return -1;
        }
        // Unlinked after the system has taken it, and released last, since its next pointer is
        // still needed here.
        m_pSendHead = packet->m_pNext;
        m_dwQueuedBytes.fetch_sub(length);
        packet->Release();
    }
    // The last packet has been released, so the tail must not point to it: Send would link the
    // next one behind it and leave the head empty.
    m_pSendTail = nullptr;
    return 0;
}

int CEventUdpSock::InternalTryRead() {
    // The worker and a pulling owner can both read. The lock keeps them off the same buffer and
    // keeps the events in the order the datagrams were read.
    ZARIVUVE::WAutoLock lock(&m_RecvLock);
    if (m_EventQueue.IsAlmostFull()) {
        m_bReadBlocked.store(true);
        return 0;
    }
    // Worked out anew each time, so that a pull that made room clears the flag and the read goes
    // on.
    m_bReadBlocked.store(m_dwPendingBytes.load() > m_dwRecvLimit.load());
    if (m_bReadBlocked.load()) return 0;
    const int fd = m_nSock.load();
    if (fd < 0) return 0;
    while (!IsClosed()) {
        // Empty on the first read and after each delivered datagram; a dropped one leaves its
        // buffer here for reuse.
        if (!m_pRecvBuffer) {
            ZARIVUVE::WMemoryAllocator* pool = m_pPackets ? m_pPackets->GetMemoryAllocator() : nullptr;
            m_pRecvBuffer = pool ? pool->Alloc(kRecvBufferSize) : nullptr;
            if (!m_pRecvBuffer) return -1;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC reports the real size, so a datagram that did not fit
        // is recognised and dropped rather than delivered cut.
        const ssize_t n = recvfrom(fd, m_pRecvBuffer->GetBuffer(), kRecvBufferSize, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            // These concern a single datagram or an earlier send, or mean that nothing is waiting.
            // The socket stays usable, so they do not count as a failure.
            if (WouldBlock(err) || err == EMSGSIZE || err == ENETRESET || err == ECONNRESET ||
                err == ECONNREFUSED)
                return 0;
            WNET_LOG("Udp sock recv failed,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
                     static_cast<int>(m_dwSockID), static_cast<unsigned>(err),
                     IPText(from.sin_addr.s_addr).c_str(), ntohs(from.sin_port));
            return -1;
        }
        // A socket shut down by its close reads 0 bytes from nobody.
        if (n == 0 && (len < sizeof from || from.sin_family != AF_INET || from.sin_port == 0)) return 0;
        if (static_cast<uint32_t>(n) > kRecvBufferSize) continue;
        InternalOnRecvedData(from.sin_addr.s_addr, ntohs(from.sin_port), static_cast<uint32_t>(n));
        // Set while the last datagram was delivered. The rest waits in the system's buffer until
        // the owner pulls.
        if (m_bReadBlocked.load()) return 0;
    }
    return 0;
}

}  // namespace WNET_NETWORK
