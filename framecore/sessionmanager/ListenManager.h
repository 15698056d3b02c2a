// The session listens: TCP and UDP listens on which peers open sessions to
// this process, re-created when they fail (with the restart flag), and the
// address link that tells peers where they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WNotify.h"

namespace WSESSION {

class CListenManager {
public:
    // What a listen serves.
    enum Kind : uint16_t { kTcp = 1, kUdp = 2 };

    struct ListenItem {
        uint32_t dwIP = 0;
        uint16_t wPort = 0;
        uint16_t wKind = 0;         // kTcp or kUdp
        std::vector<uint32_t> ids;  // the network library's listen id or UDP socket id
        uint32_t dwListenID = 0;
        int8_t bRestart = 0;
        WBASE_NOTIFY notify{};
    };

    // False when either is null.
    bool Init(IWNetwork* network, IComponentFactory* factory);
    // The listen id (the first is 2), 0 on failure.
    uint32_t AddTcpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, int8_t restart);
    uint32_t AddUdpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, int8_t restart);
    // S_OK whether or not an active TCP listen had that id.
    HRESULT RemoveTcpListen(uint32_t listenId);
    // E_INVALIDARG when no active UDP listen had that id.
    HRESULT RemoveUdpListen(uint32_t listenId);
    // The UDP socket of that listen when it owns exactly one, else 0.
    uint32_t GetUdpListenSock(uint32_t listenId, int8_t& restart);
    // A closed UDP socket: true when a listen owned it (its restart flag is
    // reported; 1 when none owned it). The socket is closed in any case.
    bool OnUdpSockClosed(uint32_t sock, int8_t& restart);
    // A failed TCP listen of the network library.
    int OnTcpListenFail(uint32_t netListenId);
    // Re-creates failed listens that have the restart flag.
    void CheckAbnormalListenSock();
    HRESULT GetAddrLink(char* buffer, uint32_t* size, int8_t tcp, int8_t udp);
    void Release();

    size_t GetFailedCount();

private:
    uint32_t AddListen(uint16_t kind, uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, int8_t restart);
    // Whether an active listen of that kind had the id; failed ones go too.
    bool RemoveListen(uint16_t kind, uint32_t listenId);
    bool Open(ListenItem& item);

    std::vector<ListenItem> m_Active;
    std::vector<ListenItem> m_Failed;
    IWNetwork* m_pNetwork = nullptr;
    IComponentFactory* m_pFactory = nullptr;
    uint32_t m_dwLastListenID = 1;
    ZARIVUVE::WLock m_Lock;
};

}  // namespace WSESSION
