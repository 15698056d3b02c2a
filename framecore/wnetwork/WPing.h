// ICMP echo ping (RFC 792): round-trip times to IPv4 hosts, one record per
// address, answered from the record while it is fresh.
//
// A raw ICMP socket needs the right to open one; without it the service
// uses an unprivileged ICMP datagram socket where the system allows them
// (net.ipv4.ping_group_range), and otherwise runs without a socket: every
// operation then answers 17 and the rest of the library works as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThread.h"

namespace WNET_NETWORK {

// RFC 1071 checksum: 16-bit words summed as stored, an odd last byte added,
// carries folded, complemented.
unsigned short checksum(unsigned short* data, int length);
// Fills an echo request header (type 8, code 0, identifier, sequence 0) and
// its checksum over `size` bytes; the ping service writes its own requests.
void fill_icmp_data(char* data, int size);

class CPing : public ZARIVUVE::WThread {
public:
    enum class SocketKind { kNone, kRaw, kDatagram };

    // Size of each echo request's ICMP message.
    static constexpr uint32_t kRequestSize = 44;
    static constexpr uint32_t kInitialRtt = 15000;
    // A result younger than this is answered without a new probe.
    static constexpr uint32_t kFreshMs = 15000;
    static constexpr uint32_t kRecvBufferSize = 8192;

    CPing();
    ~CPing() override;

    // True when running with a socket.
    bool Start();
    void Stop();
    // 5 for a null notify, 17 without a socket, else 0.
    int Ping(uint32_t ip, WBASE_NOTIFY* notify);
    // 17 without a socket, 1 for an address never asked for, else 0.
    int GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs);
    // Takes the first equal target off the address's waiting list; 0 also
    // when nothing matched.
    int RemovePing(uint32_t ip, WBASE_NOTIFY* notify);

    uint32_t ThreadProcEx() override;

    // Which socket kinds Start may open (tests of a system without ping
    // rights; both by default).
    static void SetAllowedKinds(bool raw, bool datagram);
    SocketKind GetSocketKind() const { return m_Kind; }
    // The clock of the freshness rule and of round-trip times (tests); null
    // restores GetTickCount.
    void SetTickSource(uint32_t (*source)());
    // Echo requests sent since the start.
    uint32_t GetSentCount() const { return m_dwSent.load(); }
    // While set, the thread leaves replies waiting in the socket (tests).
    void SetReceivePaused(bool paused) { m_bReceivePaused.store(paused); }
    // Takes one received datagram from `source` (with its IP header on a
    // raw socket, without on a datagram socket).
    void HandleDatagram(uint8_t const* data, size_t length, uint32_t source);

private:
    struct Record {
        uint32_t dwIP = 0;
        uint32_t dwMin = kInitialRtt;
        uint32_t dwMax = kInitialRtt;
        uint32_t dwAvg = kInitialRtt;
        uint32_t dwSum = 0;
        uint32_t dwCount = 0;
        uint32_t dwLastReply = 0;
        std::vector<WBASE_NOTIFY> waiting;
    };

    uint32_t Now() const;
    void SendProbe(uint32_t ip);

    int m_nSock = -1;
    SocketKind m_Kind = SocketKind::kNone;
    std::vector<uint8_t> m_RecvBuffer;
    ZARIVUVE::WLock m_Lock;
    std::map<uint32_t, Record> m_Records;
    uint16_t m_wIdent = 0;
    std::atomic<uint32_t (*)()> m_TickSource{nullptr};
    std::atomic<uint32_t> m_dwSent{0};
    std::atomic<bool> m_bReceivePaused{false};

    static std::atomic<bool> s_bAllowRaw;
    static std::atomic<bool> s_bAllowDatagram;
};

}  // namespace WNET_NETWORK
