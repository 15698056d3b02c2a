/*
 * Runs the version check on a worker thread. StartUpdate copies the settings, clears the last
 * results and starts the thread; ThreadProcEx then builds the address link, connects to the
 * servers in turn and lets GetVersion exchange one request and reply with each until one gives a
 * usable answer. The results are plain members without a lock, so the order protects them: the
 * main thread writes them before the start and reads them after Notify has reported.
 */
#include "meetingcore/procedures/ClientUpdate.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>

#include "meetingcore/log/DesktopLog.h"
#include "platform/runloop/MainThread.h"

using meetingcore::DesktopLogPrint;

namespace {

// An address of 255 bytes is still looked up, one of 256 is refused.
constexpr size_t kMaxHostText = 255;
// Longest single wait for data, so the receive loop gets back to the stop flag and the deadline
// about every 50 ms.
constexpr uint32_t kRecvSliceMs = 50;

}  // namespace

CClientUpdate::CClientUpdate() = default;

CClientUpdate::~CClientUpdate() {
    // The thread uses this object's members, so it must have ended before they are destroyed.
    StopThread();
}

void CClientUpdate::SetTimeouts(uint32_t connectMs, uint32_t replyMs, uint32_t lookupMs) {
    m_dwConnectTimeoutMs = connectMs;
    m_dwReplyTimeoutMs = replyMs;
    m_dwLookupTimeoutMs = lookupMs;
}

bool CClientUpdate::StartUpdate(WBASE_NOTIFY& notify, const UpdateCheckSnapshot& snapshot) {
    QV_ASSERT_MAIN_THREAD();
    DesktopLogPrint("CClientUpdate::StartUpdate.\n");
    // A thread that ended keeps its handle until it is joined; without the
    // join a new start would start nothing.
    if (IsStarted()) StopThread();
    m_Notify = notify;
    m_Snapshot = snapshot;
    // Each check reports only what its own reply said.
    m_lsDownloadURL.clear();
    m_strMinVersion.clear();
    m_strNewVersion.clear();
    m_strAddrLink.clear();
    return StartThread();
}

void CClientUpdate::Stop() {
    StopThread();
}

std::vector<SESSIONSRVADDRITEM> CClientUpdate::ParseTcpAddrLink(const std::string& addrLink) {
    std::vector<SESSIONSRVADDRITEM> items;
    size_t start = 0;
    while (start < addrLink.size()) {
        size_t end = addrLink.find(';', start);
        if (end == std::string::npos) end = addrLink.size();
        const std::string entry = addrLink.substr(start, end - start);
        // Moved on before the checks, so that every continue below goes to the next entry instead
        // of reading the same one again.
        start = end + 1;
        if (entry.compare(0, 4, "TCP:") != 0) continue;
        const size_t colon = entry.rfind(':');
        // In "TCP:1089" the last colon is the one at index 3 that belongs to the prefix, so there
        // is no host and the entry is skipped.
        if (colon <= 3) continue;
        const std::string host = entry.substr(4, colon - 4);
        const std::string portText = entry.substr(colon + 1);
        // At most five digits keep strtol far from overflow; 99999 passes here and is refused by
        // the range check below.
        if (portText.empty() || portText.size() > 5 ||
            portText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long port = std::strtol(portText.c_str(), nullptr, 10);
        in_addr addr{};
        if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr) != 1) continue;
        SESSIONSRVADDRITEM item{};
        // The address stays in network byte order as inet_pton wrote it, while the port is in host
        // order.
        item.dwIP = addr.s_addr;
        item.wPort = static_cast<uint16_t>(port);
        item.bTransport = 1;
        items.push_back(item);
    }
    return items;
}

bool CClientUpdate::MakeLoginAddrLink(const UpdateCheckSnapshot& snapshot, uint32_t lookupMs,
                                      const std::atomic<bool>* stop, std::string& link) {
    const NetworkParam& net = snapshot.net;
    const uint32_t port = net.bSetServerPort ? net.dwServerPort : kDefaultServerPort;
    const std::string portText = std::to_string(static_cast<int32_t>(port));
    if (snapshot.login.bSetServerAddr) {
        const std::string& addr = snapshot.login.strLastServerAddr;
        if (addr.empty()) return false;
        if (addr.size() > kMaxHostText) {
            DesktopLogPrint("MakeLoginAddrLink: server address of %zu bytes refused.\n", addr.size());
            return false;
        }
        std::string ip;
        if (!procnet::ResolveHostBounded(addr, lookupMs, stop, ip)) {
            DesktopLogPrint("MakeLoginAddrLink: %s cannot be resolved.\n", addr.c_str());
            return false;
        }
        link = "TCP:" + ip + ":" + portText;
        return true;
    }
    link.clear();
    for (const std::string& server : snapshot.lsDefServer) {
        std::string ip;
        if (!procnet::ResolveHostBounded(server, lookupMs, stop, ip)) {
            DesktopLogPrint("MakeLoginAddrLink: %s cannot be resolved.\n", server.c_str());
            // A default server that does not resolve leaves "TCP::1089;" in the link.
            // ParseTcpAddrLink drops it for its empty host, so the other servers are still asked;
            // a typed server that does not resolve ends the check instead.
            ip.clear();
        }
        link += "TCP:" + ip + ":" + portText + ";";
    }
    return true;
}

uint32_t CClientUpdate::ThreadProcEx() {
    std::string link;
    if (!MakeLoginAddrLink(m_Snapshot, m_dwLookupTimeoutMs, &m_bStop, link)) {
        Notify(UPDATE_RESULT_NOLINK);
        return 0;
    }
    // Stored before any server is asked, so the owner can read the link even when the check fails.
    m_strAddrLink = link;
    std::vector<SESSIONSRVADDRITEM> items = m_fnRanker ? m_fnRanker(link) : ParseTcpAddrLink(link);
    int result = UPDATE_RESULT_FAILED;
    if (items.empty()) {
        DesktopLogPrint("ParseAndSortAddrLink failed,AddrLink = %s.\n", link.c_str());
    } else {
        DesktopLogPrint("First Server IP = %u,Port = %d.\n", items[0].dwIP, items[0].wPort);
        for (const SESSIONSRVADDRITEM& item : items) {
            if (m_bStop.load()) {
                result = UPDATE_RESULT_FAILED;
                break;
            }
            procnet::CPlainTcpSocket socket;
            if (!socket.Connect(item.dwIP, item.wPort, m_dwConnectTimeoutMs, m_bStop)) {
                DesktopLogPrint("Client Update,Connect Server Failed,Server IP = %u,Port = %d.\n", item.dwIP,
                                item.wPort);
                continue;
            }
            result = GetVersion(socket);
            socket.Close();
            DesktopLogPrint("Client Update Result = %d,Server IP = %u,Port = %d.\n", result, item.dwIP,
                            item.wPort);
            // Only a failure moves on to the next server. If the first of three fails and the
            // second answers, the third is not contacted.
            if (result != UPDATE_RESULT_FAILED) break;
        }
    }
    // A stop during the server loop ends the check without a report.
    if (!m_bStop.load()) Notify(result);
    return 0;
}

int CClientUpdate::GetVersion(procnet::CPlainTcpSocket& socket) {
    const std::string& version = m_Snapshot.strClientVersion;
    std::string request;
    if (version.size() > kUpdateMaxVersionText ||
        !WriteVersionReq(m_Snapshot.strProductID, version, request)) {
        DesktopLogPrint("Client Update,Version request of product %zu and version %zu bytes not built.\n",
                        m_Snapshot.strProductID.size(), version.size());
        return UPDATE_RESULT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    // Taken before sending, so the time spent on the request counts towards the reply timeout as
    // well.
    const Clock::time_point sent = Clock::now();
    if (!socket.SendAll(request.data(), request.size(), m_dwReplyTimeoutMs, m_bStop))
        return UPDATE_RESULT_FAILED;
    int result = UPDATE_RESULT_NONE;
    // The collector is shared by all servers of a check; without the reset, part of one server's
    // reply could be joined to the next one's.
    m_Reply.Reset();
    bool complete = false;
    uint8_t buffer[1024];
    for (;;) {
        if (complete || m_bStop.load()) return result;
        size_t got = 0;
        switch (socket.Receive(buffer, sizeof(buffer), kRecvSliceMs, got)) {
            case procnet::CPlainTcpSocket::Recv::Data:
                complete = m_Reply.Feed(buffer, got, version, result, m_strMinVersion, m_strNewVersion,
                                        m_lsDownloadURL);
                break;
            case procnet::CPlainTcpSocket::Recv::Closed:
            // A connection that ends before the reply is complete counts as a failure, whatever
            // arrived until then.
            case procnet::CPlainTcpSocket::Recv::Error:
                DesktopLogPrint("Client Update,Tcp Sock Closed,sock = %d.\n", socket.Fd());
                result = UPDATE_RESULT_FAILED;
                complete = true;
                break;
            case procnet::CPlainTcpSocket::Recv::Nothing:
                break;
        }
        // Also right after completion: a reply completed late counts as none.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
        // With the default of 5000 ms, a reply completed after 5010 ms is still turned into a
        // failure, because this test runs before the loop returns a completed result.
        if (elapsed >= static_cast<long long>(m_dwReplyTimeoutMs)) {
            DesktopLogPrint("Client Update,Recv timeout,sock = %d.\n", socket.Fd());
            return UPDATE_RESULT_FAILED;
        }
    }
}

void CClientUpdate::Notify(int result) {
    DesktopLogPrint("CClientUpdate::Notify \xEF\xBC\x9A %d.\n", result);
    // The callback runs on the checking thread, not on the main thread. A target of another type,
    // or one without a function, gets no report.
    if (m_Notify.nNotifyType == WBASE_NOTIFY_TYPE_CALLBACK && m_Notify.pNotifyProc)
        m_Notify.pNotifyProc(m_Notify.dwNotifyMsg, static_cast<uint64_t>(result), 0, 0, m_Notify.dwUserData);
}
