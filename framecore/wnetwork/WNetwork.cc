/*
 * Forwards the library's public calls to four managers, for listens, TCP, UDP and ping, which
 * WNET_Init creates and WNET_Release destroys. The managers live in global pointers, and a
 * forwarding call checks its pointer first: with no manager, calls that give a result code return
 * WNET_ERR_NOT_INITIALIZED, those that give an id return 0, and those that pull an event return
 * null. Several TCP calls go to either the listen or the TCP manager, depending on the id's range.
 * The pointers are read without a lock, so WNET_Init and WNET_Release must not overlap with calls
 * on other threads.
 */
#include "framecore/wnetwork/WNetwork.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "framecore/wnetwork/WListenManager.h"
#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WPing.h"
#include "framecore/wnetwork/WProxyChannel.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "framecore/wnetwork/WUdpManager.h"
#include "framecore/zarivuve/WText.h"

using namespace WNET_NETWORK;

namespace {

// Ids 1 to 255 count as listen ids, reserved ones included, so 255 goes to the listen manager; 0
// and 256 go to the TCP manager.
bool IsListenId(uint32_t id) {
    return id >= 1 && id < WNET_TCP_ID_BASE;
}

// Works on a partly started library, since each manager is checked for null. The listen manager
// goes first because it was started with the TCP manager as its callback and must not outlive it.
// The shared pools, timer and log have to exist until this is done, so CGlobalConfig::Release
// comes after it.
void DestroyAll() {
    if (g_pListenManager) {
        g_pListenManager->Stop();
        delete g_pListenManager;
        g_pListenManager = nullptr;
        WNET_LOG("WNET_Release::Stoped listen manager.\n");
    }
    if (g_pTcpManager) {
        g_pTcpManager->Stop();
        delete g_pTcpManager;
        g_pTcpManager = nullptr;
        WNET_LOG("WNET_Release::Stoped tcp manager.\n");
    }
    if (g_pUdpManager) {
        g_pUdpManager->Stop();
        delete g_pUdpManager;
        g_pUdpManager = nullptr;
        WNET_LOG("WNET_Release::Stoped udp manager.\n");
    }
    if (g_ping) {
        g_ping->Stop();
        delete g_ping;
        g_ping = nullptr;
        WNET_LOG("WNET_Release::Stoped ping manager.\n");
    }
}

// Proxy records come from callers: their texts are cut to their fields.
void Terminate(WNET_PROXY& p) {
    // A host text that fills all 32 bytes keeps its first 31 characters; without the terminator,
    // later string reads would run past the field.
    p.szProxyHost[sizeof p.szProxyHost - 1] = 0;
    p.szUserName[sizeof p.szUserName - 1] = 0;
    p.szPassword[sizeof p.szPassword - 1] = 0;
}

}  // namespace

// May be called again: managers that already exist are left as they are and keep their limits, so
// a first call for TCP and a second for UDP end up with both. If the TCP, listen or UDP manager
// fails to start, everything is torn down, including managers from an earlier call.
int WNET_Init(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp, char const* logPath) {
    std::vector<wchar_t> widePath;
    if (logPath) {
        // UTF-8 never decodes to more wide characters than it has bytes, so the byte length plus a
        // terminator is enough.
        widePath.assign(std::strlen(logPath) + 1, 0);
        // A non-empty path that can't be converted is replaced by an empty one, so startup goes on
        // rather than failing here.
        if (ZARIVUVE::ConvertUtf8ToUnicode(logPath, widePath.data(), static_cast<int>(widePath.size())) ==
                0 &&
            logPath[0] != 0)
            widePath.assign(1, 0);
    }
    if (CGlobalConfig::Init(maxTcp <= 1000 ? 1 : 0, logPath ? widePath.data() : nullptr) != 0) {
        WNET_LOG("WNET_Init failed.\n");
        DestroyAll();
        CGlobalConfig::Release();
        return WNET_ERR_FAILED;
    }
    int failure = 0;
    if (tcp && !g_pTcpManager) {
        CEventTcpManager* tcpManager = new CEventTcpManager();
        // Published before Start, so that DestroyAll finds and deletes the manager if Start fails.
        g_pTcpManager = tcpManager;
        int r = tcpManager->Start(CGlobalConfig::m_pMemoryAllocator, maxTcp);
        if (r != 0) {
            WNET_LOG("Start tcp manager failed.\n");
            failure = r;
        } else {
            // Listens need the TCP manager, which Start receives as the callback, so they are
            // started only along with it.
            CListenManager* listen = new CListenManager();
            g_pListenManager = listen;
            r = listen->Start(tcpManager);
            if (r != 0) {
                WNET_LOG("Start listen manager failed.\n");
                failure = r;
            }
        }
    }
    if (!failure && udp && !g_pUdpManager) {
        CEventUdpManager* udpManager = new CEventUdpManager();
        g_pUdpManager = udpManager;
        const int r =
            udpManager->Start(CGlobalConfig::m_pMemoryAllocator, CGlobalConfig::m_pTimerManager, maxUdp);
        if (r != 0) {
            WNET_LOG("Start udp manager failed.\n");
            failure = r;
        }
    }
    if (failure) {
        WNET_LOG("WNET_Init failed.\n");
        DestroyAll();
        CGlobalConfig::Release();
        return failure;
    }
    if (!g_ping) {
        g_ping = new CPing();
        // Ping isn't essential: if it can't start, that is logged and initialisation still
        // succeeds.
        if (!g_ping->Start()) WNET_LOG("Start ping manager failed.\n");
    }
    WNET_LOG("Init network library success,tcp = %d,udp = %d,max tcp count = %d,max udp count = %d.\n", tcp,
             udp, static_cast<int>(maxTcp), static_cast<int>(maxUdp));
    return 0;
}

int WNET_Release() {
    DestroyAll();
    CGlobalConfig::Release();
    return 0;
}

int WNET_SetLogLevel(int level) {
    if (g_pNetLog) g_pNetLog->SetLevel(level);
    return 0;
}

int WNET_SetProxy(WNET_PROXY* proxy) {
    if (!proxy) {
        // Only the type changes; the stored host and credentials stay until the next full setting
        // or a release.
        CGlobalConfig::SetProxyType(WNET_PROXY_NONE);
        return 0;
    }
    WNET_PROXY copy = *proxy;
    Terminate(copy);
    CGlobalConfig::SetProxy(copy);
    return 0;
}

int WNET_GetProxy(WNET_PROXY* out) {
    if (!out) return WNET_ERR_INVALID_ARG;
    CGlobalConfig::GetProxy(*out);
    return 0;
}

int WNET_TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) {
    if (!proxy) return WNET_ERR_INVALID_ARG;
    WNET_PROXY p = *proxy;
    Terminate(p);
    // No proxy means nothing to test, so this succeeds without looking at the host or opening a
    // connection.
    if (p.dwType == WNET_PROXY_NONE) return 0;
    // The range check relies on the four proxy types being consecutive, 0x4000 to 0x4003. It
    // leaves only SOCKS5 for the default case below.
    if (p.dwType < WNET_PROXY_NONE || p.dwType > WNET_PROXY_SOCKS5 || !host) return WNET_ERR_FAILED;
    if (!IsDottedIPv4(p.szProxyHost)) {
        WNET_LOG("WNET_TestProxy:proxy host is not a dotted IPv4 address, test failed.\n");
        return WNET_ERR_FAILED;
    }
    int fd = -1;
    switch (p.dwType) {
        case WNET_PROXY_HTTP:
            fd = g_pfnHttpCreateProxyChannel(p.szProxyHost, p.wProxyPort, p.szUserName, p.szPassword, host,
                                             port);
            break;
        case WNET_PROXY_SOCKS4:
            fd = g_pfnSock4CreateProxyChannel(p.szProxyHost, p.wProxyPort, host, port);
            break;
        default:
            fd = g_pfnSock5CreateTcpProxyChannel(p.szProxyHost, p.wProxyPort, p.szUserName, p.szPassword,
                                                 host, port);
            break;
    }
    if (fd < 0) {
        WNET_LOG("WNET_TestProxy:no channel through proxy %s:%d,proxy type = %u,reason = %s.\n",
                 p.szProxyHost, p.wProxyPort, p.dwType, GetProxyChannelError());
        return WNET_ERR_FAILED;
    }
    // The channel was opened only to show that the proxy lets it through; nothing is sent on it
    // here.
    close(fd);
    return 0;
}

uint32_t WNET_TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    return g_pListenManager ? g_pListenManager->AddListen(ip, port, notify) : 0;
}

int WNET_TCP_RemoveListen(uint32_t listenId) {
    return g_pListenManager ? g_pListenManager->RemoveListen(listenId) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                          uint64_t user) {
    return g_pTcpManager ? g_pTcpManager->Connect(ip, port, timeoutMs, notify, user) : 0;
}

int WNET_TCP_SetUserData(uint32_t id, uint64_t user) {
    return g_pTcpManager ? g_pTcpManager->SetUserData(id, user) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    if (IsListenId(id))
        return g_pListenManager ? g_pListenManager->SetNotify(id, notify) : WNET_ERR_NOT_INITIALIZED;
    return g_pTcpManager ? g_pTcpManager->SetNotify(id, notify) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_TCP_PauseRead(uint32_t id, signed char pause) {
    return g_pTcpManager ? g_pTcpManager->PauseRead(id, pause) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_TCP_Send(uint32_t id, char* data, int length) {
    return g_pTcpManager ? g_pTcpManager->Send(id, data, length) : WNET_ERR_NOT_INITIALIZED;
}

WNET_EVENT* WNET_TCP_PopupMsg(uint32_t id, uint32_t wait) {
    if (IsListenId(id)) return g_pListenManager ? g_pListenManager->PopupMsg(id, wait) : nullptr;
    return g_pTcpManager ? g_pTcpManager->PopupMsg(id, wait) : nullptr;
}

int WNET_TCP_FreeMsg(uint32_t, WNET_EVENT* event) {
    // The id is ignored because FreeEvent needs only the record, which it returns to a
    // process-wide pool shared with UDP.
    FreeEvent(event);
    return 0;
}

WNET_EVENT* WNET_TCP_AllocMsg() {
    return AllocEvent();
}

int WNET_TCP_SetParam(uint32_t id, int code, void* value, int* size) {
    if (IsListenId(id))
        return g_pListenManager ? g_pListenManager->SetParam(id, code, value, size)
                                : WNET_ERR_NOT_INITIALIZED;
    return g_pTcpManager ? g_pTcpManager->SetParam(id, code, value, size) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_TCP_GetParam(uint32_t id, int code, void* value, int* size) {
    if (IsListenId(id))
        return g_pListenManager ? g_pListenManager->GetParam(id, code, value, size)
                                : WNET_ERR_NOT_INITIALIZED;
    return g_pTcpManager ? g_pTcpManager->GetParam(id, code, value, size) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_TCP_Close(uint32_t id) {
    // There is no check for a listen id here; WNET_TCP_RemoveListen is the call that ends a
    // listen.
    return g_pTcpManager ? g_pTcpManager->CloseSock(id) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    // UDP ids belong to one manager, so the UDP calls don't sort ids by range as some TCP calls
    // do.
    return g_pUdpManager ? g_pUdpManager->Create(ip, port, notify, user) : 0;
}

int WNET_UDP_SetUserData(uint32_t id, uint64_t user) {
    return g_pUdpManager ? g_pUdpManager->SetUserData(id, user) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return g_pUdpManager ? g_pUdpManager->SetNotify(id, notify) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_UDP_JoinGroup(uint32_t id, uint32_t group) {
    return g_pUdpManager ? g_pUdpManager->JoinGroup(id, group) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_UDP_LeaveGroup(uint32_t id, uint32_t group) {
    return g_pUdpManager ? g_pUdpManager->LeaveGroup(id, group) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    return g_pUdpManager ? g_pUdpManager->Send(id, data, length, ip, port) : WNET_ERR_NOT_INITIALIZED;
}

WNET_EVENT* WNET_UDP_PopupMsg(uint32_t id, uint32_t wait) {
    return g_pUdpManager ? g_pUdpManager->PopupMsg(id, wait) : nullptr;
}

int WNET_UDP_FreeMsg(uint32_t, WNET_EVENT* event) {
    FreeEvent(event);
    return 0;
}

WNET_EVENT* WNET_UDP_AllocMsg() {
    return AllocEvent();
}

int WNET_UDP_SetParam(uint32_t id, int code, void* value, int* size) {
    return g_pUdpManager ? g_pUdpManager->SetParam(id, code, value, size) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_UDP_GetParam(uint32_t id, int code, void* value, int* size) {
    return g_pUdpManager ? g_pUdpManager->GetParam(id, code, value, size) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_UDP_Close(uint32_t id) {
    return g_pUdpManager ? g_pUdpManager->Close(id) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_Ping(uint32_t ip, WBASE_NOTIFY* notify) {
    return g_ping ? g_ping->Ping(ip, notify) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs) {
    // With no ping manager the three outputs are left unwritten, so the result code has to be
    // checked before they are read.
    return g_ping ? g_ping->GetPingResult(ip, minMs, maxMs, avgMs) : WNET_ERR_NOT_INITIALIZED;
}

int WNET_RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    return g_ping ? g_ping->RemovePing(ip, notify) : WNET_ERR_NOT_INITIALIZED;
}
