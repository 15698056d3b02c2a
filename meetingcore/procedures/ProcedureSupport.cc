/*
 * Prepares the update check and the front-server login for the procedures, working on the settings
 * cached in the container. StartUpdateCheck applies the proxy, replaces the event handler and
 * gives the checker its ranker and a snapshot of the settings. OpenLoginSession and
 * WriteFrontUserLogin are two halves of one login: the caller must store the id the first returns
 * in m_wLoginSessionID before the second sends its request on it.
 */
#include "meetingcore/procedures/ProcedureSupport.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/OwnedMsgHandler.h"
#include "meetingcore/log/DesktopLog.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/SessionMsgHandler.h"

std::unique_ptr<IReplyTimer> MakeReplyTimer(const ProcedureOptions& options) {
    if (options.replyTimers) {
        // A factory that returns null falls through to the run-loop timer, so the caller gets a
        // timer either way.
        if (auto timer = options.replyTimers()) return timer;
    }
    return MakeRunLoopReplyTimer();
}

bool StartUpdateCheck(CConfDataContainer& container, CClientUpdate& update, OwnedCommonMsgHandler*& handler,
                      IConfEventCallback* owner, const ProcedureOptions& options,
                      const std::function<void()>& announce) {
    ApplyProxySetting(container, options);
    delete handler;
    handler = new OwnedCommonMsgHandler(owner);
    WBASE_NOTIFY notify;
    handler->GetUpdateNotify(notify);
    // Called before the checker starts, so whatever it announces comes ahead of the checker's
    // events.
    if (announce) announce();
    update.SetServerRanker(SessionManagerRanker(container.m_pSessionManager));
    // Comes after the default ranker is set, so the hook can put its own in place.
    if (options.configureUpdate) options.configureUpdate(update);
    // The snapshot is taken after ApplyProxySetting, which may have set the cached proxy type to
    // none; the checker works on that corrected value.
    if (update.StartUpdate(notify, TakeUpdateSnapshot(container))) return true;
    meetingcore::DesktopLogPrint("Start Update Failed,AddrLink = %s.\n",
                                 container.m_LoginParamCache.strLoginAddrLink.c_str());
    return false;
}

uint16_t OpenLoginSession(CConfDataContainer& c) {
    const LoginParam login = c.m_LoginParamCache;
    ClientConfig config;
    c.m_pConfConfig->ReadClientConfig(config);
    WBASE_NOTIFY notify{};
    if (c.m_pSessionMsgHandler) c.m_pSessionMsgHandler->GetSessionNotify(notify);
    // The old session is closed even when no new one can be made below for lack of a manager or
    // handler.
    if (c.m_wLoginSessionID != 0) c.CloseLoginSession();
    return c.m_pSessionManager && c.m_pSessionMsgHandler
               ? c.m_pSessionManager->CreateSession(login.strLoginAddrLink.c_str(), SESSIONTYPE_RELIABLE,
                                                    config.wFrontSrvAppID, &notify)
               : 0;
}

void WriteFrontUserLogin(CConfDataContainer& c) {
    c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
    const LoginParam login = c.m_LoginParamCache;
    ClientConfig config;
    c.m_pConfConfig->ReadClientConfig(config);
    c.m_ConfMsgProcessor.WriteFrontUserLoginReq(config, login);
}

void ApplyProxySetting(CConfDataContainer& container, const ProcedureOptions& options) {
    NetworkParam net = container.m_NetworkParamCache;
    if (!net.bUserProxy && net.Proxy.dwType != WNET_PROXY_NONE) {
        net.Proxy.dwType = WNET_PROXY_NONE;
        container.m_NetworkParamCache = net;
    }
    const std::string& addr = net.strProxyAddr;
    in_addr dotted{};
    // Only a non-empty host that is not dotted IPv4 needs the look-up; an empty or dotted one is
    // copied as it stands in the else branch.
    if (!addr.empty() && inet_pton(AF_INET, addr.c_str(), &dotted) != 1) {
        std::string ip;
        // No stop flag is passed, so proxyLookupMs alone bounds a look-up that does not answer.
        if (procnet::ResolveHostBounded(addr, options.proxyLookupMs, nullptr, ip)) {
            memset(net.Proxy.szProxyHost, 0, sizeof(net.Proxy.szProxyHost));
            // Copies at most one byte less than the buffer holds; the zeroed last byte ends the
            // text even when it is cut short.
            strncpy(net.Proxy.szProxyHost, ip.c_str(), sizeof(net.Proxy.szProxyHost) - 1);
        }
    } else {
        memset(net.Proxy.szProxyHost, 0, sizeof(net.Proxy.szProxyHost));
        strncpy(net.Proxy.szProxyHost, addr.c_str(), sizeof(net.Proxy.szProxyHost) - 1);
    }
    // A resolved address goes only to the network service. The cache keeps the host name, so the
    // next call looks it up again.
    container.ApplyProxy(net.Proxy);
}

UpdateCheckSnapshot TakeUpdateSnapshot(CConfDataContainer& container) {
    UpdateCheckSnapshot snapshot;
    snapshot.login = container.m_LoginParamCache;
    snapshot.net = container.m_NetworkParamCache;
    ClientConfig config;
    if (container.m_pConfConfig) container.m_pConfConfig->ReadClientConfig(config);
    snapshot.strProductID = config.strProductID;
    snapshot.strClientVersion = config.strClientVersion;
    snapshot.lsDefServer = config.lsDefServer;
    return snapshot;
}

UpdateServerRanker SessionManagerRanker(ISessionManager2* sessions) {
    if (!sessions) return {};
    // The ranker keeps the raw pointer, so the session manager must outlive it.
    return [sessions](const std::string& link) {
        std::vector<SESSIONSRVADDRITEM> ranked;
        SESSIONSRVADDRITEM* items = nullptr;
        const uint32_t count = sessions->ParseAndSortAddrLink(link.c_str(), 1, 1, nullptr, &items);
        if (items) {
            // The items belong to the session manager and are freed right after, so they are
            // copied out first. A null list gives an empty ranking.
            ranked.assign(items, items + count);
            sessions->FreeSrvAddrItem(items);
        }
        return ranked;
    };
}
