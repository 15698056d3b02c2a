// The update check: on a thread of its own it builds the login address link,
// ranks the servers and asks them one after the other, over plain TCP, whether
// the client's version is current. The first usable answer decides. The
// result goes to the owner's notification target (message 209 in the
// client); the owner then reads the link, the versions and the download
// addresses on the main thread.
//
// The thread works only on the copy of the settings given to StartUpdate,
// never on the configuration object or the data container. Every wait looks
// at the stop flag at least every procnet::kStopSliceMs, and a name look-up
// is bounded, so Stop returns promptly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WNotify.h"
#include "framecore/zarivuve/WThread.h"
#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/procedures/PlainTcp.h"
#include "meetingcore/procedures/UpdateProtocol.h"

// What a check needs of the settings, copied on the main thread.
struct UpdateCheckSnapshot {
    LoginParam login;
    NetworkParam net;
    std::string strProductID;
    std::string strClientVersion;
    std::list<std::string> lsDefServer;
};

// Ranks the servers of an address link (the session manager's ranking in the
// client); an empty list means none.
using UpdateServerRanker = std::function<std::vector<SESSIONSRVADDRITEM>(const std::string& addrLink)>;

class CClientUpdate : public ZARIVUVE::WThread {
public:
    static constexpr uint32_t kConnectTimeoutMs = 15000;
    static constexpr uint32_t kReplyTimeoutMs = 5000;
    static constexpr uint32_t kLookupTimeoutMs = 5000;
    static constexpr uint16_t kDefaultServerPort = 1089;

    CClientUpdate();
    // Stops a running check.
    ~CClientUpdate() override;

    // Main thread. A check still running, or one that ended but was not
    // stopped, is stopped first: every call starts a new check. False when the
    // thread cannot be started.
    bool StartUpdate(WBASE_NOTIFY& notify, const UpdateCheckSnapshot& snapshot);
    // Main thread: ends the check; nothing is reported after it returns.
    void Stop();

    // Without a ranker the servers are asked in the link's order.
    void SetServerRanker(UpdateServerRanker ranker) { m_fnRanker = std::move(ranker); }
    // Tests shorten the waits.
    void SetTimeouts(uint32_t connectMs, uint32_t replyMs, uint32_t lookupMs);

    // Main thread, after the result arrived.
    const std::string& GetAddrLink() const { return m_strAddrLink; }
    const std::string& GetNewVersion() const { return m_strNewVersion; }
    const std::string& GetMinVersion() const { return m_strMinVersion; }
    std::list<std::string>& GetDownloadURLs() { return m_lsDownloadURL; }

    uint32_t ThreadProcEx() override;

    // The TCP entries of an address link, in order ("TCP:a.b.c.d:port;...").
    // Entries that are not dotted addresses or have a bad port are skipped.
    static std::vector<SESSIONSRVADDRITEM> ParseTcpAddrLink(const std::string& addrLink);
    // The login servers' link as the configuration builds it ("TCP:%s:%d"
    // of the typed server, or one "TCP:%s:%d;" per default server), every
    // name resolved with a bounded look-up. False when the typed server is
    // missing or does not resolve.
    static bool MakeLoginAddrLink(const UpdateCheckSnapshot& snapshot, uint32_t lookupMs,
                                  const std::atomic<bool>* stop, std::string& link);

private:
    int GetVersion(procnet::CPlainTcpSocket& socket);
    void Notify(int result);

    WBASE_NOTIFY m_Notify{};
    std::list<std::string> m_lsDownloadURL;
    std::string m_strMinVersion;
    std::string m_strNewVersion;
    std::string m_strAddrLink;
    CUpdateReplyCollector m_Reply;
    UpdateCheckSnapshot m_Snapshot;
    UpdateServerRanker m_fnRanker;
    uint32_t m_dwConnectTimeoutMs = kConnectTimeoutMs;
    uint32_t m_dwReplyTimeoutMs = kReplyTimeoutMs;
    uint32_t m_dwLookupTimeoutMs = kLookupTimeoutMs;
};
