/*
 * Measures round-trip times by sending ICMP echo requests and matching the replies to one record
 * per address. Ping queues the caller's target in the record and sends three probes on the calling
 * thread; the service's own thread polls the socket and passes each datagram to HandleDatagram,
 * which updates the record and notifies the waiting targets. Records and waiting lists are shared
 * between those threads under m_Lock. Start must succeed before requests are accepted, and Stop
 * ends the thread before it closes the socket.
 */
#include "framecore/wnetwork/WPing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framecore/zarivuve/WTime.h"

namespace WNET_NETWORK {

std::atomic<bool> CPing::s_bAllowRaw{true};
std::atomic<bool> CPing::s_bAllowDatagram{true};

// Reads through memcpy, so the data needs no 16-bit alignment.
unsigned short checksum(unsigned short* data, int length) {
    uint32_t sum = 0;
    uint8_t const* bytes = reinterpret_cast<uint8_t const*>(data);
    while (length > 1) {
        uint16_t word;
        std::memcpy(&word, bytes, 2);
        sum += word;
        bytes += 2;
        length -= 2;
    }
    if (length == 1) sum += *bytes;
    sum = (sum >> 16) + (sum & 0xFFFF);
    // The first fold can carry again: 0x1FFFF folds to 0x10000, and this step brings the carry
    // back to leave 1 in the low 16 bits, so the result is 0xFFFE.
    sum += sum >> 16;
    return static_cast<unsigned short>(~sum);
}

void fill_icmp_data(char* data, int size) {
    if (!data || size < 8) return;
    std::memset(data, 0, static_cast<size_t>(size));
    data[0] = 8;
    const uint16_t ident = static_cast<uint16_t>(getpid() & 0xFFFF);
    std::memcpy(data + 4, &ident, 2);
    // The checksum field is still zero from the memset, as the sum requires; it is filled in only
    // afterwards.
    const unsigned short sum = checksum(reinterpret_cast<unsigned short*>(data), size);
    std::memcpy(data + 2, &sum, 2);
}

CPing::CPing() = default;

CPing::~CPing() {
    Stop();
}

// The flags are static, so they affect every instance, but only at its next Start.
void CPing::SetAllowedKinds(bool raw, bool datagram) {
    s_bAllowRaw.store(raw);
    s_bAllowDatagram.store(datagram);
}

void CPing::SetTickSource(uint32_t (*source)()) {
    m_TickSource.store(source);
}

uint32_t CPing::Now() const {
    uint32_t (*source)() = m_TickSource.load();
    return source ? source() : ZARIVUVE::GetTickCount();
}

bool CPing::Start() {
    // Low 16 bits of the process id: 70000 gives 4464. Replies on a raw socket are matched against
    // it.
    m_wIdent = static_cast<uint16_t>(getpid() & 0xFFFF);
    int fd = -1;
    if (s_bAllowRaw.load()) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) m_Kind = SocketKind::kRaw;
    }
    if (fd < 0 && s_bAllowDatagram.load()) {
        // When both kinds fail, the error of the raw attempt is the one reported.
        const int rawError = errno;
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0)
            m_Kind = SocketKind::kDatagram;
        else if (s_bAllowRaw.load())
            errno = rawError;
    }
    if (fd < 0) {
        if (!s_bAllowRaw.load() && !s_bAllowDatagram.load()) errno = EPERM;
        // Taken before logging, which may change errno.
        const int err = errno;
        WNET_LOG("create ping socket failed.\n");
        WNET_LOG("start ping manager failed,error = %d.\n", err);
        m_Kind = SocketKind::kNone;
        Stop();
        return false;
    }
    m_nSock = fd;
    m_RecvBuffer.assign(kRecvBufferSize, 0);
    if (!StartThread(1, nullptr)) {
        const int err = errno;
        WNET_LOG("start ping thread failed.\n");
        WNET_LOG("start ping manager failed,error = %d.\n", err);
        Stop();
        return false;
    }
    return true;
}

void CPing::Stop() {
    WNET_LOG("Stoping ping.\n");
    if (m_nSock >= 0) shutdown(m_nSock, SHUT_RDWR);
    // The thread uses the descriptor and the receive buffer without the lock, so it must have
    // ended before either is released.
    if (IsStarted()) StopThread();
    if (m_nSock >= 0) close(m_nSock);
    m_nSock = -1;
    m_Kind = SocketKind::kNone;
    m_RecvBuffer.clear();
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        m_Records.clear();
    }
    WNET_LOG("Ping Stoped.\n");
}

void CPing::SendProbe(uint32_t ip) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = 0;
    for (uint16_t seq = 0; seq < 3; ++seq) {
        uint8_t packet[kRequestSize];
        std::memset(packet, 0x45, sizeof packet);
        packet[0] = 8;
        packet[1] = 0;
        packet[2] = packet[3] = 0;
        std::memcpy(packet + 4, &m_wIdent, 2);
        std::memcpy(packet + 6, &seq, 2);
        // The send time travels in the packet and comes back in the reply, so no table of
        // outstanding probes is needed.
        const uint32_t sent = Now();
        std::memcpy(packet + 8, &sent, 4);
        // Must come after every other field is written, with the checksum bytes still zero.
        const unsigned short sum = checksum(reinterpret_cast<unsigned short*>(packet), sizeof packet);
        std::memcpy(packet + 2, &sum, 2);
        // A failed send is only logged: Ping still returns 0 and the target stays on the waiting
        // list.
        if (sendto(m_nSock, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            WNET_LOG("Ping sendto failed,DestIP = %u.\n", ip);
        else
            m_dwSent.fetch_add(1);
    }
}

int CPing::Ping(uint32_t ip, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_ARG;
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    const uint32_t now = Now();
    auto it = m_Records.find(ip);
    if (it == m_Records.end()) {
        // The lock is held from here through the sending, so a quick reply cannot be handled
        // before its target is queued.
        Record& r = m_Records[ip];
        r.dwIP = ip;
        r.waiting.push_back(*notify);
        SendProbe(ip);
        return 0;
    }
    Record& r = it->second;
    // Fresh only after a real reply: an address that never answered is
    // probed again however early the clock is.
    if (r.dwLastReply != 0 && now - r.dwLastReply < kFreshMs) {
        WNET_Notify(ip, WNET_EVENT_PING_RESULT, notify);
        return 0;
    }
    // Starts a new average. The old minimum, maximum and average stay readable until the next
    // reply replaces them.
    r.dwSum = 0;
    r.dwCount = 0;
    r.waiting.push_back(*notify);
    SendProbe(ip);
    return 0;
}

int CPing::GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs) {
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    auto it = m_Records.find(ip);
    if (it == m_Records.end()) return WNET_ERR_FAILED;
    // Before the first reply these are the initial 15000, and the call still returns 0.
    if (minMs) *minMs = it->second.dwMin;
    if (maxMs) *maxMs = it->second.dwMax;
    if (avgMs) *avgMs = it->second.dwAvg;
    return 0;
}

namespace {

// The type decides which fields count: queue id and message type for a message queue, pNotifyProc
// for all others.
bool SameTarget(WBASE_NOTIFY const& a, WBASE_NOTIFY const& b) {
    // Field by field: padding bytes of the records carry nothing.
    if (a.nNotifyType != b.nNotifyType || a.dwNotifyMsg != b.dwNotifyMsg || a.dwUserData != b.dwUserData)
        return false;
    if (a.nNotifyType == WBASE_NOTIFY_TYPE_MSGQUEUE)
        return a.MsgQueue.dwQueueId == b.MsgQueue.dwQueueId && a.MsgQueue.dwMsgType == b.MsgQueue.dwMsgType;
    return a.pNotifyProc == b.pNotifyProc;
}

}  // namespace

// Only the waiting entry goes; the record, its results and probes already sent remain.
int CPing::RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_ARG;
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    auto it = m_Records.find(ip);
    if (it == m_Records.end()) return 0;
    auto& waiting = it->second.waiting;
    for (auto w = waiting.begin(); w != waiting.end(); ++w) {
        if (SameTarget(*w, *notify)) {
            waiting.erase(w);
            break;
        }
    }
    return 0;
}

void CPing::HandleDatagram(uint8_t const* data, size_t length, uint32_t source) {
    size_t header = 0;
    if (m_Kind != SocketKind::kDatagram) {
        if (length < 1) return;
        // The low four bits give the IP header length in 32-bit words: 0x45 means 5 * 4 = 20
        // bytes.
        header = static_cast<size_t>(data[0] & 0x0F) * 4;
    }
    // Eight bytes of ICMP header plus the four of the send time read below.
    if (length < header + 12) return;
    uint8_t const* icmp = data + header;
    if (icmp[0] != 0) return;  // only echo replies (our own requests show up on a raw socket)
    uint16_t ident;
    std::memcpy(&ident, icmp + 4, 2);
    // A datagram socket gets only its own replies, with the identifier the
    // system chose; a raw socket sees every reply of the host.
    if (m_Kind != SocketKind::kDatagram && ident != m_wIdent) return;
    uint32_t sent;
    std::memcpy(&sent, icmp + 8, 4);
    const uint32_t now = Now();
    // Unsigned subtraction stays right when the clock wraps: sent 0xFFFFFF00, now 0x100 gives 512.
    const uint32_t rtt = now - sent;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    auto it = m_Records.find(source);
    if (it == m_Records.end()) return;
    Record& r = it->second;
    ++r.dwCount;
    r.dwSum += rtt;
    // The first reply replaces the initial or older figures. Replies of 10, 20 and 33 ms then give
    // minimum 10, maximum 33 and average 63 / 3 = 21.
    if (r.dwCount == 1) {
        r.dwMin = r.dwMax = r.dwAvg = rtt;
    } else {
        if (rtt < r.dwMin) r.dwMin = rtt;
        if (rtt > r.dwMax) r.dwMax = rtt;
        r.dwAvg = r.dwSum / r.dwCount;
    }
    r.dwLastReply = now;
    // Targets are told at the first reply, not after all three; later replies only refine the
    // record. The lock is held during these calls.
    for (WBASE_NOTIFY& n : r.waiting) WNET_Notify(source, WNET_EVENT_PING_RESULT, &n);
    r.waiting.clear();
}

uint32_t CPing::ThreadProcEx() {
    WNET_LOG("Ping thread running.\n");
    while (!IsStopping()) {
        if (m_bReceivePaused.load()) {
            if (WaitForThreadExit(10) == 0) break;
            continue;
        }
        pollfd p{m_nSock, POLLIN, 0};
        // The short time-out lets the loop notice a stop request on a silent socket.
        const int ready = poll(&p, 1, 10);
        if (IsStopping()) break;
        if (ready <= 0 || !(p.revents & POLLIN)) {
            // An error state makes poll return at once, so this wait keeps the loop from spinning.
            if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && WaitForThreadExit(10) == 0)
                break;
            continue;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(m_nSock, m_RecvBuffer.data(), m_RecvBuffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            // Passing conditions are retried; any other error ends the thread.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT) continue;
            break;
        }
        HandleDatagram(m_RecvBuffer.data(), static_cast<size_t>(n), from.sin_addr.s_addr);
    }
    WNET_LOG("Ping thread quit.\n");
    return 0;
}

}  // namespace WNET_NETWORK
