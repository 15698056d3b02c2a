/*
 * Accepts TCP connections on a fixed set of listen slots and tells a listen's owner about a
 * connection only once its first data has arrived. One thread polls the listening sockets,
 * registers each accepted socket with the callback and keeps it in m_Pending. Reports from that
 * early phase come back as thread messages: data moves the connection to the listen's event queue
 * and to m_HandedOver, while a close or a timeout refuses it. m_Lock guards the slots, both maps
 * and the check period between the thread and the public calls. Start must run before AddListen,
 * because it creates the slots.
 */
#include "framecore/wnetwork/WListenManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framecore/zarivuve/WLocalAddress.h"
#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WTime.h"

namespace WNET_NETWORK {

namespace {
// Longest wait of one poll, and the pace of a pass that found nothing useful to do. It also bounds
// how long a stop request or a message can go unseen when no wake-up arrives.
constexpr int kCycleMs = 10;
}

// Nonblocking, because DrainWake reads until a read fails and would otherwise hang the listen
// thread. If eventfd fails, the descriptor stays negative, Wake does nothing and the thread relies
// on its poll timeout.
CListenManager::CListenManager() : m_nWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CListenManager::~CListenManager() {
    // The thread polls m_nWakeFd, so it has to be stopped before the descriptor is closed.
    Stop();
    if (m_nWakeFd >= 0) close(m_nWakeFd);
}

// Receives the socket events of the accept phase; context is the manager that AcceptOn stored in
// dwUserData. It only posts and wakes, without taking m_Lock, so the maps are changed later on the
// listen thread. The answer is 0 when the message could not be posted.
int8_t CListenManager::AcceptNotifyProc(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t,
                                        uint64_t context) {
    auto* self = reinterpret_cast<CListenManager*>(context);
    if (!PostThreadMessage(self, msgId, wParam, lParam)) return 0;
    self->Wake();
    return 1;
}

void CListenManager::Wake() {
    if (m_nWakeFd < 0) return;
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on failure.
    const ssize_t r = write(m_nWakeFd, &one, sizeof one);
    (void)r;
}

// One read takes the whole counter and resets it to zero: after three wake-ups the first read
// yields 3 and the next one fails, which ends the loop.
void CListenManager::DrainWake() {
    uint64_t value;
    while (read(m_nWakeFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
    }
}

int CListenManager::Start(IListenCallback* callback) {
    if (!callback) return WNET_ERR_INVALID_ARG;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        m_pCallback = callback;
        // Slots are created only when there are none, so calling Start again keeps the listens
        // that are already open.
        if (m_Items.empty()) {
            for (uint32_t i = 0; i < kMaxListens; ++i) m_Items.push_back(std::make_unique<ListenItem>());
        }
    }
    if (!StartThread(1, nullptr)) return WNET_ERR_FAILED;
    return 0;
}

int CListenManager::Stop() {
    // Done before taking m_Lock: the thread takes that lock in its passes, so holding it here
    // could leave both sides waiting for each other.
    if (IsStarted()) StopThread();
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // No slots means never started or already stopped, which lets the destructor call Stop again
    // after an explicit one.
    if (m_Items.empty()) return 0;
    for (uint32_t id = 1; id <= kMaxListens; ++id) {
        if (Used(id)) FreeListen(id);
    }
    m_Items.clear();
    // FreeListen has already refused the connections of the open listens. This refuses any entry
    // left without one before the records are dropped.
    for (auto& p : m_Pending) {
        if (m_pCallback) m_pCallback->Accept(p.first, 0);
    }
    m_Pending.clear();
    m_HandedOver.clear();
    return 0;
}

// Turns an id into its slot, or null when the id is out of range or the slot is free. Ids count
// from 1, so id 3 is m_Items[2], and a socket of -1 marks a free slot. Call it with m_Lock held
// and do not use the result after releasing the lock.
ListenItem* CListenManager::Used(uint32_t listenId) {
    if (listenId < WNET_LISTEN_ID_MIN || listenId > kMaxListens || m_Items.empty()) return nullptr;
    ListenItem* item = m_Items[listenId - 1].get();
    return item->sock >= 0 ? item : nullptr;
}

// Opens a listen in the first free slot and answers its id, or 0 on failure. The address is
// expected in network byte order, since it goes into s_addr unchanged, while the port is in host
// order and is converted by htons.
uint32_t CListenManager::AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    if (port == 0 || !notify) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (m_Items.empty()) return 0;
    IPText ipText(ip);
    WNET_LOG("AddListen,local ip = %s,port = %d.\n", ipText.c_str(), port);
    // With the first two slots taken, the search stops at slot 2 and the caller gets id 3. Ids are
    // therefore reused once a listen is removed.
    uint32_t slot = 0;
    while (slot < kMaxListens && m_Items[slot]->sock >= 0) ++slot;
    if (slot == kMaxListens) return 0;

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,socket failed,error = %d.\n", ipText.c_str(), port,
                 errno);
        return 0;
    }
    int one = 1;
    // Lets bind succeed while old connections on the same port are still in TIME_WAIT, for example
    // after a quick restart.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = ip;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,bind failed,error = %d.\n", ipText.c_str(), port,
                 errno);
        close(fd);
        return 0;
    }
    if (listen(fd, 128) != 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,listen failed,error = %d.\n", ipText.c_str(), port,
                 errno);
        close(fd);
        return 0;
    }
    // AcceptOn calls accept until nothing is left. On a blocking socket that last call would stall
    // the thread with m_Lock held.
    if (!ZARIVUVE::SetSockNonBlocking(static_cast<unsigned int>(fd), 1)) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,ioctlsocket failed,error = %d.\n", ipText.c_str(),
                 port, errno);
        close(fd);
        return 0;
    }
    // The slot is filled only after every socket step has succeeded, so a failed attempt leaves it
    // free.
    ListenItem* item = m_Items[slot].get();
    item->sock = fd;
    item->dwIP = ip;
    item->wPort = port;
    item->notify = *notify;
    item->dwAcceptTimeout = ListenItem::kDefaultAcceptTimeout;
    item->queue.Start();
    if (m_dwCheckPeriod > ListenItem::kDefaultAcceptTimeout)
        m_dwCheckPeriod = ListenItem::kDefaultAcceptTimeout;
    WNET_LOG("AddListen Success,local ip = %s,port = %d,socket = %d.\n", ipText.c_str(), port, fd);
    // The listen thread polls the new socket from its next pass on.
    Wake();
    return slot + 1;
}

// Closes a listen and settles everything tied to it. The caller holds m_Lock and has checked the
// id with Used, as the slot is indexed here without a test.
void CListenManager::FreeListen(uint32_t listenId) {
    ListenItem* item = m_Items[listenId - 1].get();
    shutdown(item->sock, SHUT_RDWR);
    close(item->sock);
    // From here on Used reports the slot as free, and AddListen may give the same id to a new
    // listen.
    item->sock = -1;
    item->dwIP = 0;
    item->wPort = 0;
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        if (it->second.dwListenID == listenId) {
            if (m_pCallback) m_pCallback->Accept(it->first, 0);
            it = m_Pending.erase(it);
        } else {
            ++it;
        }
    }
    // Only the records go. Connections whose accept event the owner has pulled stay open and are
    // the owner's to close.
    for (auto it = m_HandedOver.begin(); it != m_HandedOver.end();) {
        if (it->second.dwListenID == listenId)
            it = m_HandedOver.erase(it);
        else
            ++it;
    }
    // Connections the owner never pulled are closed with the listen.
    while (WNET_EVENT2* e = item->queue.Pop()) {
        // The type must be checked first: in a WNET_EVENT_LISTEN_ERROR event sockId holds the
        // listen id, not a connection to refuse.
        if (e->type == WNET_EVENT_ACCEPTED && m_pCallback) m_pCallback->Accept(e->sockId, 0);
        FreeEvent(e);
    }
    item->queue.Stop();
}

int CListenManager::RemoveListen(uint32_t listenId) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!Used(listenId)) return WNET_ERR_FAILED;
    FreeListen(listenId);
    return 0;
}

int CListenManager::SetNotify(uint32_t listenId, WBASE_NOTIFY* notify) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    ListenItem* item = Used(listenId);
    if (!item || !notify) return WNET_ERR_FAILED;
    // Takes effect for connections already pending too, because OnFirstData and the close reports
    // read the listen's target at the moment they notify.
    item->notify = *notify;
    return 0;
}

// Never waits: the second argument is unused, and null comes back at once for an unknown listen or
// an empty queue. A pulled event is no longer freed by FreeListen, so it is the caller's to free.
WNET_EVENT* CListenManager::PopupMsg(uint32_t listenId, uint32_t) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    ListenItem* item = Used(listenId);
    return item ? item->queue.Pop() : nullptr;
}

int CListenManager::SetParam(uint32_t listenId, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    ListenItem* item = Used(listenId);
    if (!item || code != WNET_PARAM_ACCEPT_TIMEOUT || !value || !size || *size != 4) return WNET_ERR_FAILED;
    uint32_t v;
    std::memcpy(&v, value, 4);
    // A zero accept timeout would drop every connection at once.
    if (v == 0) return WNET_ERR_INVALID_ARG;
    // Applies to connections accepted from now on. Those already pending keep the timeout that
    // AcceptOn copied into their record.
    item->dwAcceptTimeout = v;
    // The shared check period only goes down, so that the shortest timeout is still noticed in
    // time: a period of 1000 drops to 200 for a timeout of 200 and stays there if the timeout is
    // later raised.
    if (v < m_dwCheckPeriod) m_dwCheckPeriod = v;
    return 0;
}

int CListenManager::GetParam(uint32_t listenId, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    ListenItem* item = Used(listenId);
    // The caller must set *size to 4 beforehand; it is checked but not written.
    if (!item || code != WNET_PARAM_ACCEPT_TIMEOUT || !value || !size || *size != 4) return WNET_ERR_FAILED;
    std::memcpy(value, &item->dwAcceptTimeout, 4);
    return 0;
}

uint32_t CListenManager::GetAcceptCheckPeriod() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_dwCheckPeriod;
}

size_t CListenManager::GetPendingCount() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Pending.size();
}

// Takes every waiting connection of one listen. True means accept failed for a reason the owner
// should hear about; an emptied backlog, a full queue and an unknown listen all answer false. The
// caller holds m_Lock.
bool CListenManager::AcceptOn(uint32_t listenId, bool& acceptedAny) {
    ListenItem* item = Used(listenId);
    if (!item) return false;
    // Connections accepted now could not be announced later, so they are left waiting in the
    // kernel's backlog.
    if (item->queue.IsFull()) {
        WNET_LOG("Accept MsgQueue IsFull().\n");
        return false;
    }
    AcceptItem a{};
    a.notify = item->notify;
    a.dwLocalIP = item->dwIP;
    a.wLocalPort = item->wPort;
    a.dwAcceptTimeout = item->dwAcceptTimeout;
    a.dwAcceptTime = ZARIVUVE::GetTickCount();
    // Until the handover the socket reports to AcceptNotifyProc and not to the listen's owner,
    // which is how its first data or early close gets back to this thread.
    a.acceptNotify = WBASE_NOTIFY{};
    a.acceptNotify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    a.acceptNotify.pNotifyProc = &CListenManager::AcceptNotifyProc;
    a.acceptNotify.dwNotifyMsg = kAcceptMsg;
    a.acceptNotify.dwUserData = reinterpret_cast<uint64_t>(this);
    a.dwListenID = listenId;
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(item->sock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // These concern a single call or a single connection, so the loop goes on to the next
            // one.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // EAGAIN is the normal end, with the backlog empty. Something like EMFILE, no
            // descriptors left, answers true and becomes a listen error.
            return !(errno == EAGAIN || errno == EWOULDBLOCK);
        }
        acceptedAny = true;
        // As for connected sockets: no Nagle delay behind small replies.
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        a.sock = static_cast<uint32_t>(fd);
        a.dwRemoteIP = peer.sin_addr.s_addr;
        a.wRemotePort = ntohs(peer.sin_port);
        IPText remote(a.dwRemoteIP);
        const uint32_t id = m_pCallback ? m_pCallback->CreateSock(&a) : 0;
        if (id) {
            WNET_LOG("Start accept sock %d,remoteip = %s,remoteport = %d.\n", static_cast<int>(id),
                     remote.c_str(), a.wRemotePort);
            // Data may be reported before this entry exists, but the report is only a posted
            // message. This same thread reads it after AcceptOn has returned, so the entry is
            // there by then.
            m_Pending[id] = a;
        } else {
            WNET_LOG("CreateSock sock failed,remoteip = %s,remoteport = %d.\n", remote.c_str(),
                     a.wRemotePort);
            // An id of 0 means the callback did not take the socket, so it is closed here.
            // Otherwise it is refused later by id, through Accept with 0.
            close(fd);
        }
    }
}

// Queues an error event and notifies the owner. An error that persists comes here on each pass,
// and the full-queue test keeps the events from piling up without limit.
void CListenManager::RaiseListenError(uint32_t listenId) {
    ListenItem* item = Used(listenId);
    if (!item || item->queue.IsFull()) return;
    WNET_EVENT2* e = AllocEvent();
    if (!e) return;
    e->type = WNET_EVENT_LISTEN_ERROR;
    e->sockId = listenId;
    e->dwLocalIP = item->dwIP;
    e->wLocalPort = item->wPort;
    if (!item->queue.Push(e)) {
        FreeEvent(e);
        return;
    }
    WNET_Notify(listenId, WNET_EVENT_LISTEN_ERROR, &item->notify);
}

void CListenManager::OnFirstData(uint32_t sockId) {
    auto it = m_Pending.find(sockId);
    // The connection may have timed out, or its listen been removed, between the posting of the
    // message and its reading.
    if (it == m_Pending.end()) {
        WNET_LOG("Not found accept sock %d.\n", static_cast<int>(sockId));
        return;
    }
    // Copied because the erase destroys the entry that the rest of the method still needs.
    const AcceptItem a = it->second;
    m_Pending.erase(it);
    IPText remote(a.dwRemoteIP);
    ListenItem* item = Used(a.dwListenID);
    WNET_EVENT2* e = item ? AllocEvent() : nullptr;
    if (e) {
        e->type = WNET_EVENT_ACCEPTED;
        e->sockId = sockId;
        e->dwLocalIP = item->dwIP;
        e->wLocalPort = item->wPort;
        e->dwRemoteIP = a.dwRemoteIP;
        e->wRemotePort = a.wRemotePort;
        if (!item->queue.Push(e)) {
            FreeEvent(e);
            e = nullptr;
        }
    }
    if (!e) {
        // No listen any more, or its queue cannot take the event: the owner
        // would never learn of the connection.
        m_pCallback->Accept(sockId, 0);
        WNET_LOG("Accept sock %d failed,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockId),
                 remote.c_str(), a.wRemotePort);
        return;
    }
    // The event is queued before the notification, so an owner who pulls as soon as it is told
    // finds it there.
    const bool announced = WNET_Notify(a.dwListenID, WNET_EVENT_ACCEPTED, &item->notify) != 0;
    // Remembers the connection after the handover, because a close from the accept phase may still
    // be on its way as a message. OnAcceptClose uses the record to pass that close on to the
    // owner.
    HandedOver h;
    h.dwSockID = sockId;
    h.bAcceptAnnounced = announced;
    h.dwHandOverTime = ZARIVUVE::GetTickCount();
    h.dwFailedTime = announced ? 0 : h.dwHandOverTime;
    h.dwListenID = a.dwListenID;
    m_HandedOver[sockId] = h;
    m_pCallback->Accept(sockId, 1);
    WNET_LOG("Accept sock %d successed,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockId),
             remote.c_str(), a.wRemotePort);
}

// Handles a close reported during the accept phase. A connection sits in m_Pending or in
// m_HandedOver, since OnFirstData moves it from one to the other, and where it is found decides
// whether the owner is told or the socket is simply refused.
void CListenManager::OnAcceptClose(uint32_t sockId) {
    const bool wasPending = m_Pending.erase(sockId) > 0;
    auto h = m_HandedOver.find(sockId);
    if (h != m_HandedOver.end()) {
        if (h->second.bAcceptAnnounced) {
            h->second.bClosed = true;
            ListenItem* item = Used(h->second.dwListenID);
            // Sent under the connection's id, unlike the accept notice, which carries the listen's
            // id. If the owner does not take it, the record stays marked as closed and
            // CheckAcceptTimeouts tries again.
            if (item && WNET_Notify(sockId, WNET_EVENT_CLOSED, &item->notify)) {
                m_HandedOver.erase(h);
            } else {
                h->second.dwFailedTime = ZARIVUVE::GetTickCount();
            }
        } else {
            // Its WNET_EVENT_ACCEPTED still waits on the listen's queue and
            // owns the socket: the owner finds the close when it pulls, and
            // removing the listen closes it otherwise.
            m_HandedOver.erase(h);
        }
        return;
    }
    // A connection the owner never saw. Without any record the socket was
    // dealt with already and its id may belong to another connection now.
    if (wasPending) m_pCallback->Accept(sockId, 0);
}

void CListenManager::CheckAcceptTimeouts(uint32_t now) {
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        const AcceptItem& a = it->second;
        // Unsigned subtraction gives the right age even when the tick counter wraps: accepted at
        // 0xFFFFFFF0 and checked at 5, the connection is 21 ms old.
        if (now - a.dwAcceptTime >= a.dwAcceptTimeout) {
            m_pCallback->Accept(it->first, 0);
            WNET_LOG("Accept item timeout,sock = %d,sockid = %d,destip = %s,destport = %d.\n",
                     static_cast<int>(a.sock), static_cast<int>(it->first), IPText(a.dwRemoteIP).c_str(),
                     a.wRemotePort);
            // The erase comes last because a refers into the entry and the log line still reads
            // it.
            it = m_Pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_HandedOver.begin(); it != m_HandedOver.end();) {
        HandedOver& h = it->second;
        if (h.bClosed) {
            // Announce a close again until the owner takes it.
            ListenItem* item = Used(h.dwListenID);
            if (!item || WNET_Notify(h.dwSockID, WNET_EVENT_CLOSED, &item->notify)) {
                it = m_HandedOver.erase(it);
                continue;
            }
            h.dwFailedTime = now;
        } else if (now - h.dwHandOverTime >= kHandedOverKeepMs) {
            // Any close report from the accept phase has arrived long ago.
            it = m_HandedOver.erase(it);
            continue;
        }
        ++it;
    }
}

// One pass gathers the sockets, polls them, accepts, reads the posted messages and checks
// timeouts. fds and ids run in parallel; id 0 stands for the wake-up descriptor, which is free for
// that use because listen ids start at 1.
uint32_t CListenManager::ThreadProcEx() {
    std::vector<pollfd> fds;
    std::vector<uint32_t> ids;
    uint32_t lastCheck = ZARIVUVE::GetTickCount();
    while (!IsStopping()) {
        fds.clear();
        ids.clear();
        if (m_nWakeFd >= 0) {
            fds.push_back(pollfd{m_nWakeFd, POLLIN, 0});
            ids.push_back(0);
        }
        {
            // The lock covers only the gathering. Poll runs without it, so AddListen and
            // RemoveListen need not wait for a cycle to end.
            ZARIVUVE::WAutoLock lock(&m_Lock);
            for (uint32_t id = 1; id <= kMaxListens && !m_Items.empty(); ++id) {
                if (ListenItem* item = Used(id)) {
                    fds.push_back(pollfd{item->sock, POLLIN, 0});
                    ids.push_back(id);
                }
            }
        }
        const uint64_t startUs = ZARIVUVE::detail::MonotonicUs();
        const int ready = poll(fds.data(), fds.size(), kCycleMs);
        if (IsStopping()) break;
        bool idle = true;
        if (ready > 0) {
            ZARIVUVE::WAutoLock lock(&m_Lock);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                if (ids[i] == 0) {
                    // Reports of the accept phase, read below.
                    DrainWake();
                    idle = false;
                    continue;
                }
                ListenItem* item = Used(ids[i]);
                // The listen may have been removed and its slot reused while poll ran unlocked, so
                // the descriptor must still be the one that was polled.
                if (!item || item->sock != fds[i].fd) continue;
                bool acceptedAny = false;
                if (AcceptOn(ids[i], acceptedAny)) RaiseListenError(ids[i]);
                if (acceptedAny) idle = false;
            }
        }
        WBASE_MSG msg{};
        // Read on every pass, whether or not poll saw the wake-up, so a lost wake-up delays a
        // message by about one cycle at most. The lock is taken per message, which lets other
        // callers in between.
        while (PeekMessage(&msg)) {
            if (msg.message != kAcceptMsg) continue;
            ZARIVUVE::WAutoLock lock(&m_Lock);
            if (msg.wParam == WNET_EVENT_DATA)
                OnFirstData(static_cast<uint32_t>(msg.lParam));
            else if (msg.wParam == WNET_EVENT_CLOSED)
                OnAcceptClose(static_cast<uint32_t>(msg.lParam));
        }
        const uint32_t now = ZARIVUVE::GetTickCount();
        {
            ZARIVUVE::WAutoLock lock(&m_Lock);
            // Checks run at intervals, so a drop can come late: with period and timeout both 1000,
            // a connection accepted 1 ms after a check is 999 ms old at the next one and goes at
            // the one after.
            if (now - lastCheck >= m_dwCheckPeriod) {
                CheckAcceptTimeouts(now);
                lastCheck = now;
            }
        }
        if (ready > 0 && idle) {
            // A listen that stays ready without yielding connections (an
            // error, a full queue): keep the cycle instead of spinning.
            const uint64_t spentMs = (ZARIVUVE::detail::MonotonicUs() - startUs) / 1000u;
            // Waits out the rest of the cycle, for example 7 ms after a pass that took 3. An
            // answer of 0 means the thread is to exit, which ends the loop.
            if (spentMs < static_cast<uint64_t>(kCycleMs) &&
                WaitForThreadExit(static_cast<uint32_t>(kCycleMs - spentMs)) == 0)
                break;
        }
    }
    return 0;
}

}  // namespace WNET_NETWORK
