#include "framecore/wnetwork/WSockWorker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/zarivuve/WLocalAddress.h"
#include "framecore/zarivuve/WSemaphore.h"

namespace WNET_NETWORK {

namespace {
// The worker whose pass runs on this thread now.
thread_local CSockWorkThread* t_pPassWorker = nullptr;
// The worker whose thread this is.
thread_local CSockWorkThread* t_pOwnWorker = nullptr;
}  // namespace

bool DeferToPassEnd(void (*fn)(void*, uint64_t), void* ctx, uint64_t arg) {
    CSockWorkThread* worker = t_pPassWorker;
    if (!worker || !fn) return false;
    QV_DCHECK_RUN_ON(&worker->m_WorkerThread);
    worker->m_Deferred.push_back(CSockWorkThread::Deferred{fn, ctx, arg});
    return true;
}

void CSockWorkThread::RunDeferred() {
    QV_DCHECK_RUN_ON(&m_WorkerThread);
    // Items may defer nothing more (the pass is over) but may announce, send, close and remove
    // sockets of this worker: its lock is free.
    for (size_t i = 0; i < m_Deferred.size(); ++i) {
        const Deferred d = m_Deferred[i];
        d.fn(d.ctx, d.arg);
    }
    m_Deferred.clear();
}

CSockWorkThread::CSockWorkThread() {
    m_Socks.reserve(kSocksPerWorker);
    m_Deferred.reserve(kSocksPerWorker * 2);
    m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CSockWorkThread::~CSockWorkThread() {
    Stop();
    if (m_nWakeFd >= 0) close(m_nWakeFd);
}

int CSockWorkThread::Start() {
    if (IsStarted()) return 0;
    m_WorkerThread.Detach();
    if (!StartThread(1, nullptr)) {
        Stop();
        return 1;
    }
    return 0;
}

int CSockWorkThread::Stop() {
    if (IsStarted()) {
        m_bStop.store(true);
        Wake();
        StopThread();
    }
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (Entry& e : m_Socks) e.sock->SetWorker(nullptr);
    m_Socks.clear();
    m_dwCount.store(0);
    return 0;
}

int CSockWorkThread::AddSock(uint32_t place, IWSock* sock, int /*mask*/) {
    if (place >= kSocksPerWorker || !sock) return WNET_ERR_INVALID_ARG;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    const int fd = sock->GetSock();
    // A socket that cannot be watched is refused, never listed unserved.
    if (fd < 0 || !ZARIVUVE::SetSockNonBlocking(static_cast<unsigned int>(fd), 1)) return WNET_ERR_SOCKET;
    if (m_Socks.size() >= kSocksPerWorker) return WNET_ERR_SOCKET;
    m_Socks.push_back(Entry{sock, m_nNextSerial++});
    m_dwCount.fetch_add(1);
    sock->SetWorker(this);
    Wake();
    return 1;
}

int CSockWorkThread::RemoveSock(uint32_t place, IWSock* sock) {
    if (place >= kSocksPerWorker || !sock) return WNET_ERR_INVALID_ARG;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (auto it = m_Socks.begin(); it != m_Socks.end(); ++it) {
        if (it->sock == sock) {
            m_Socks.erase(it);
            m_dwCount.fetch_sub(1);
            sock->SetWorker(nullptr);
            return 1;
        }
    }
    return WNET_ERR_INVALID_ARG;
}

void CSockWorkThread::Wake() {
    // On the worker's own thread (a handler, or what its pass deferred) the worker asks every
    // socket again before it polls: a wake-up would only cost it two system calls and a poll.
    if (m_nWakeFd < 0 || t_pOwnWorker == this) return;
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on failure.
    ssize_t r = write(m_nWakeFd, &one, sizeof one);
    (void)r;
}

void CSockWorkThread::DrainWake() {
    uint64_t value;
    while (read(m_nWakeFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
    }
}

void CSockWorkThread::CollectPollSet(std::vector<pollfd>& fds, std::vector<Polled>& polled) {
    fds.clear();
    polled.clear();
    fds.push_back(pollfd{m_nWakeFd, POLLIN, 0});
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (const Entry& e : m_Socks) {
        const int fd = e.sock->GetSock();
        if (fd < 0) continue;
        const int bits = e.sock->GetEvent();
        short events = 0;
        if (bits & (WSOCK_EVENT_READ | WSOCK_EVENT_ACCEPT)) events |= POLLIN;
        if (bits & (WSOCK_EVENT_WRITE | WSOCK_EVENT_CONNECT)) events |= POLLOUT;
        // The close bit alone watches nothing more: errors and
        // hang-ups are always reported by poll.
        fds.push_back(pollfd{fd, events, 0});
        polled.push_back(Polled{e.serial, fd});
    }
}

bool CSockWorkThread::DispatchReady(IWSock* sock, short rev, bool& failed) {
    const int bits = sock->GetEvent();
    const bool broken = (rev & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    bool called = false;
    if ((bits & WSOCK_EVENT_CONNECT) && broken) {
        failed = true;  // the connect was refused or reset
        return false;
    }
    // A hang-up or error counts as readiness for what the
    // socket watches, so its handler sees the failure.
    const bool readable = (rev & POLLIN) || (broken && (bits & (WSOCK_EVENT_READ | WSOCK_EVENT_ACCEPT)));
    const bool writable = (rev & POLLOUT) || (broken && (bits & WSOCK_EVENT_WRITE));
    if (readable) {
        if (bits & WSOCK_EVENT_ACCEPT) {
            called = true;
            if (sock->OnAccept() < 0) failed = true;
        }
        if (bits & WSOCK_EVENT_READ) {
            called = true;
            if (sock->OnRecv() < 0) failed = true;
        }
    }
    if (writable) {
        if (bits & WSOCK_EVENT_CONNECT) {
            called = true;
            if (sock->OnConnect() < 0) failed = true;
        } else if (bits & WSOCK_EVENT_WRITE) {
            called = true;
            if (sock->OnSend() < 0) failed = true;
        }
    }
    return called;
}

bool CSockWorkThread::ServeReadySocks(std::vector<pollfd> const& fds, std::vector<Polled> const& polled) {
    bool served = false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    t_pPassWorker = this;
    size_t j = 0;
    for (auto it = m_Socks.begin(); it != m_Socks.end();) {
        // Both lists are in the order sockets were added.
        while (j < polled.size() && polled[j].serial < it->serial) ++j;
        if (j == polled.size()) break;
        if (polled[j].serial != it->serial) {
            ++it;
            continue;
        }
        const short rev = fds[j + 1].revents;
        IWSock* sock = it->sock;
        const int fd = sock->GetSock();
        if (rev == 0 || fd < 0 || fd != polled[j].fd) {
            ++it;
            ++j;
            continue;
        }
        bool failed = false;
        const bool called = DispatchReady(sock, rev, failed);
        served = served || called || failed;
        ++j;
        if (failed) {
            sock->OnClose();
            sock->SetWorker(nullptr);
            it = m_Socks.erase(it);
            m_dwCount.fetch_sub(1);
            continue;
        }
        ++it;
    }
    t_pPassWorker = nullptr;
    return served;
}

uint32_t CSockWorkThread::ThreadProcEx() {
    QV_DCHECK_RUN_ON(&m_WorkerThread);
    t_pOwnWorker = this;
    const int tid = static_cast<int>(gettid());
    WNET_LOG("Sock work thread %d running.\n", tid);
    std::vector<pollfd> fds;
    std::vector<Polled> polled;
    fds.reserve(kSocksPerWorker + 1);
    polled.reserve(kSocksPerWorker);
    while (!IsStopping()) {
        CollectPollSet(fds, polled);
        const uint64_t startUs = ZARIVUVE::detail::MonotonicUs();
        // Asleep until a socket is ready or a wake-up: polls that did not sleep took the
        // processors the threads it waits for need on a busy machine.
        const int ready = poll(fds.data(), fds.size(), kCycleMs);
        if (IsStopping()) break;
        if (ready <= 0) continue;  // time-out, or an error treated like one
        const bool woken = fds[0].revents != 0;
        if (woken) DrainWake();
        const bool served = ServeReadySocks(fds, polled);
        // Always, even when stopping: whoever deferred waits for its item to have run.
        if (!m_Deferred.empty()) RunDeferred();
        if (!served && !woken) {
            // Only readiness nobody handles (a hang-up on a paused socket):
            // keep the cycle instead of spinning on it.
            const uint64_t spentMs = (ZARIVUVE::detail::MonotonicUs() - startUs) / 1000u;
            if (spentMs < static_cast<uint64_t>(kCycleMs)) {
                if (WaitForThreadExit(static_cast<uint32_t>(kCycleMs - spentMs)) == 0) break;
            }
        }
    }
    WNET_LOG("Sock work thread %d exit.\n", tid);
    return 0;
}

void CSockWorkerSet::Start(uint32_t maxCount) {
    const uint32_t count = (maxCount + kSocksPerWorker - 1) / kSocksPerWorker;
    m_Workers.reserve(count);
    for (uint32_t i = 0; i < count; ++i) m_Workers.push_back(new CSockWorkThread());
}

void CSockWorkerSet::Stop() {
    for (CSockWorkThread* worker : m_Workers) {
        worker->Stop();
        delete worker;
    }
    m_Workers.clear();
}

int CSockWorkerSet::Add(IWSock* sock) {
    const uint32_t id = sock->GetSockID();
    const uint32_t index = Index(m_dwBase, id);
    if (index >= m_Workers.size()) return WNET_ERR_FAILED;
    CSockWorkThread* worker = m_Workers[index];
    if (!worker->IsStarted() && worker->Start() != 0) return WNET_ERR_FAILED;
    const int r = worker->AddSock(Place(m_dwBase, id), sock, sock->GetEvent());
    return r == 1 ? 0 : r;
}

void CSockWorkerSet::Remove(IWSock* sock) {
    const uint32_t index = Index(m_dwBase, sock->GetSockID());
    if (index < m_Workers.size()) m_Workers[index]->RemoveSock(Place(m_dwBase, sock->GetSockID()), sock);
}

uint32_t CSockWorkerSet::GetSockCount(uint32_t index) const {
    return index < m_Workers.size() && m_Workers[index] ? m_Workers[index]->GetCount() : 0;
}

}  // namespace WNET_NETWORK
