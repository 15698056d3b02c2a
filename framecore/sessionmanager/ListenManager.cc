/*
 * Opens TCP and UDP listens through the network library, tracks them under one lock, and builds
 * the address link from the active ones. A listen starts in the active list; when its last network
 * id is reported closed or failed, it moves to the failed list, from which CheckAbnormalListenSock
 * reopens those with the restart flag. Init has to run first, because opening is refused without a
 * network. Callers see listen ids from a counter here, which are distinct from the network
 * library's own ids kept in each item.
 */
#include "framecore/sessionmanager/ListenManager.h"

#include <algorithm>
#include <cstring>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IIPConfig.h"
#include "framecore/sessionmanager/AddrLinkText.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/zarivuve/WLocalAddress.h"

namespace WSESSION {

bool CListenManager::Init(IWNetwork* network, IComponentFactory* factory) {
    if (!network || !factory) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_pNetwork = network;
    m_pFactory = factory;
    m_dwLastListenID = 1;
    return true;
}

// Creates the network object described by the item and stores its id in item.ids. On failure ids
// is left as it was, and the callers then leave their lists unchanged.
bool CListenManager::Open(ListenItem& item) {
    if (!m_pNetwork) return false;
    IPText ip(item.dwIP);
    if (item.wKind == kTcp) {
        const uint32_t id = m_pNetwork->TCP_AddListen(item.dwIP, item.wPort, &item.notify);
        if (!id) {
            if (item.dwIP == 0 && item.bRestart)
                SessionLog("Failed To Listen TCP IP 127.0.0.1,Port %d.\n", item.wPort);
            return false;
        }
        item.ids.assign(1, id);
        SessionLog("Listen TCP IP %s,Port %d.\n", ip.c_str(), item.wPort);
        return true;
    }
    const uint32_t sock = m_pNetwork->UDP_Create(item.dwIP, item.wPort, &item.notify, 0);
    if (!sock) {
        if (item.dwIP == 0 && item.bRestart)
            SessionLog("Failed To Listen UDP IP 127.0.0.1,Port %d.\n", item.wPort);
        return false;
    }
    // Listens with the restart flag get a 2 MB send queue, others 512 KB; the receive queue is 1
    // MB and both system buffers 64 KB.
    int32_t send = item.bRestart ? 2097152 : 524288, recv = 1048576, sys = 65536;
    int size = 4;
    m_pNetwork->UDP_SetParam(sock, WNET_PARAM_SEND_BUFFER, &send, &size);
    // The size is passed by pointer, so it is set to 4 again before each call rather than relying
    // on the call to leave it alone.
    size = 4;
    m_pNetwork->UDP_SetParam(sock, WNET_PARAM_RECV_BUFFER, &recv, &size);
    size = 4;
    m_pNetwork->UDP_SetParam(sock, WNET_PARAM_SNDBUF, &sys, &size);
    size = 4;
    m_pNetwork->UDP_SetParam(sock, WNET_PARAM_RCVBUF, &sys, &size);
    item.ids.assign(1, sock);
    SessionLog("Listen UDP IP %s,Port %d.\n", ip.c_str(), item.wPort);
    return true;
}

uint32_t CListenManager::AddListen(uint16_t kind, uint32_t ip, uint16_t port, WBASE_NOTIFY& notify,
                                   int8_t restart) {
    ListenItem item{.dwIP = ip,
                    .wPort = port,
                    .wKind = kind,
                    .ids = {},
                    .dwListenID = 0,
                    .bRestart = restart,
                    .notify = notify};
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!Open(item)) return 0;
    // The counter moves only after a successful open, so a failed attempt uses up no id and 0
    // stays free to mean failure.
    item.dwListenID = ++m_dwLastListenID;
    m_Active.push_back(item);
    return item.dwListenID;
}

uint32_t CListenManager::AddTcpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, int8_t restart) {
    return AddListen(kTcp, ip, port, notify, restart);
}

uint32_t CListenManager::AddUdpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, int8_t restart) {
    return AddListen(kUdp, ip, port, notify, restart);
}

bool CListenManager::RemoveListen(uint16_t kind, uint32_t listenId) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    bool found = false;
    for (size_t i = 0; i < m_Active.size(); ++i) {
        if (m_Active[i].dwListenID != listenId || m_Active[i].wKind != kind) continue;
        for (uint32_t id : m_Active[i].ids) {
            if (kind == kTcp)
                m_pNetwork->TCP_RemoveListen(id);
            else
                m_pNetwork->UDP_Close(id);
        }
        m_Active.erase(m_Active.begin() + static_cast<long>(i));
        found = true;
        break;
    }
    // The failed list is purged as well; otherwise CheckAbnormalListenSock could reopen a listen
    // its owner has removed.
    m_Failed.erase(
        std::remove_if(m_Failed.begin(), m_Failed.end(),
                       [&](ListenItem const& f) { return f.dwListenID == listenId && f.wKind == kind; }),
        m_Failed.end());
    return found;
}

HRESULT CListenManager::RemoveTcpListen(uint32_t listenId) {
    RemoveListen(kTcp, listenId);
    return S_OK;
}

HRESULT CListenManager::RemoveUdpListen(uint32_t listenId) {
    return RemoveListen(kUdp, listenId) ? S_OK : E_INVALIDARG;
}

uint32_t CListenManager::GetUdpListenSock(uint32_t listenId, int8_t& restart) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (ListenItem const& item : m_Active) {
        if (item.dwListenID != listenId || item.wKind != kUdp) continue;
        // The flag is written only when the listen is found; for an unknown id the caller's value
        // stays untouched.
        restart = item.bRestart;
        return item.ids.size() == 1 ? item.ids[0] : 0;
    }
    return 0;
}

bool CListenManager::OnUdpSockClosed(uint32_t sock, int8_t& restart) {
    restart = 1;
    bool owned = false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (size_t i = 0; i < m_Active.size(); ++i) {
        ListenItem& item = m_Active[i];
        if (item.wKind != kUdp) continue;
        auto it = std::find(item.ids.begin(), item.ids.end(), sock);
        if (it == item.ids.end()) continue;
        item.ids.erase(it);
        restart = item.bRestart;
        owned = true;
        if (item.ids.empty()) {
            // The item is copied before the erase because it is a reference into m_Active. The
            // copy keeps address, port, flag and notify target, which is what a later reopen
            // needs.
            m_Failed.push_back(item);
            m_Active.erase(m_Active.begin() + static_cast<long>(i));
        }
        break;
    }
    if (m_pNetwork) m_pNetwork->UDP_Close(sock);
    return owned;
}

int CListenManager::OnTcpListenFail(uint32_t netListenId) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (size_t i = 0; i < m_Active.size(); ++i) {
        ListenItem& item = m_Active[i];
        if (item.wKind != kTcp) continue;
        auto it = std::find(item.ids.begin(), item.ids.end(), netListenId);
        if (it == item.ids.end()) continue;
        item.ids.erase(it);
        if (item.ids.empty()) {
            m_Failed.push_back(item);
            m_Active.erase(m_Active.begin() + static_cast<long>(i));
        }
        break;
    }
    // The network's listen is removed even if no item owned it; without a network the answer is 1.
    return m_pNetwork ? m_pNetwork->TCP_RemoveListen(netListenId) : 1;
}

void CListenManager::CheckAbnormalListenSock() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (size_t i = 0; i < m_Failed.size();) {
        // Works on a copy, so a failed reopen leaves the stored entry as it was for the next call.
        ListenItem item = m_Failed[i];
        // Entries without the restart flag are never reopened; they stay here until removed by id
        // or cleared by Release.
        if (!item.bRestart || !Open(item)) {
            ++i;
            continue;
        }
        item.dwListenID = ++m_dwLastListenID;
        m_Active.push_back(item);
        // The index is not advanced after an erase, since the next entry has moved into position
        // i.
        m_Failed.erase(m_Failed.begin() + static_cast<long>(i));
    }
}

size_t CListenManager::GetFailedCount() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Failed.size();
}

HRESULT CListenManager::GetAddrLink(char* buffer, uint32_t* size, int8_t tcp, int8_t udp) {
    if (!buffer || !size) return E_POINTER;
    std::vector<uint32_t> interfaces;
    uint32_t list[32];
    // Goes in as the capacity of the list and is then used as the number of addresses found.
    uint32_t count = 32;
    if (ZARIVUVE::GetPhysicalIPList(list, count, 0))
        interfaces.assign(list, list + count);
    else
        SessionLog("Failed to GetPhysicalIPList.\n");
    std::vector<std::string> local;
    IIPConfig* config = nullptr;
    HRESULT hr =
        m_pFactory ? m_pFactory->QueryInterface(IID_IIPConfig, reinterpret_cast<void**>(&config)) : E_POINTER;
    if (FAILED(hr) || !config) {
        SessionLog("Failed to query IIPConfig interface,hr = %08x.\n", static_cast<uint32_t>(hr));
    } else {
        char text[256] = {};
        hr = config->GetIPList(text, sizeof text);
        config->Release();
        if (FAILED(hr)) {
            SessionLog("Failed to GetIPList,hr = %08x.\n", static_cast<uint32_t>(hr));
        } else {
            std::string all(text);
            size_t pos = 0;
            while (pos < all.size()) {
                size_t end = all.find(';', pos);
                if (end == std::string::npos) end = all.size();
                const std::string entry = all.substr(pos, end - pos);
                pos = end + 1;
                uint32_t ip = 0;
                if (ParseDottedIP(entry.c_str(), ip) || entry.find('.') != std::string::npos)
                    local.push_back(entry);
            }
        }
    }
    // Reached when the configuration gave no usable entry, so that a listen on address 0 still has
    // an address to stand for it.
    if (local.empty()) {
        SessionLog("Failed to GetAddrList,Add 127.0.0.1.\n");
        local.push_back("127.0.0.1");
    }
    std::vector<ListenLinkItem> listens;
    {
        // The lock covers only the copying of the active listens; the address queries above and
        // the text building below run without it.
        ZARIVUVE::WAutoLock lock(&m_Lock);
        for (ListenItem const& item : m_Active)
            listens.push_back(ListenLinkItem{item.dwIP, item.wPort, item.wKind});
    }
    return BuildAddrLink(listens, local, interfaces, tcp != 0, udp != 0, buffer, size);
}

void CListenManager::Release() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // Only active items need closing: an item enters the failed list once its ids are empty. The
    // network pointer is set whenever this list has entries, because Open refuses to work without
    // it.
    for (ListenItem const& item : m_Active) {
        for (uint32_t id : item.ids) {
            if (item.wKind == kTcp)
                m_pNetwork->TCP_RemoveListen(id);
            else
                m_pNetwork->UDP_Close(id);
        }
    }
    m_Active.clear();
    m_Failed.clear();
}

}  // namespace WSESSION
