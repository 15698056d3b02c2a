// The threads that move socket events into the session layer: one for TCP
// (message 201) and one for UDP (message 202), plus one per raw application
// that takes TCP connections. Each pulls every queued event of the socket a
// message names and hands it to its callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WThread.h"

namespace WSESSION {

constexpr uint32_t kWorkingTcpMsg = 201;
constexpr uint32_t kWorkingUdpMsg = 202;

// Called on a working thread. The event is returned to the network library
// afterwards unless the callee set `free` to 0. Both return 1.
class INetworkMsgCallback {
public:
    virtual int OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) = 0;
    virtual int OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) = 0;

protected:
    ~INetworkMsgCallback() = default;
};

class CWorkingThread : public ZARIVUVE::WThread {
public:
    ~CWorkingThread() override;
    // False for any null argument.
    bool Start(IWNetwork* network, INetworkMsgCallback* callback);
    void Stop();
    // While set, the thread takes no further message (it sleeps in 10 ms
    // steps); used by raw applications whose client does not pull.
    void Pause(int8_t pause) { m_bPause.store(pause != 0); }
    bool IsPaused() const { return m_bPause.load(); }
    // The thread's target for socket events: a message names a socket, and one still waiting for
    // the thread stands for every later event of that socket too, as its handling pulls them all.
    void GetNotify(WBASE_NOTIFY& notify, uint32_t msg);

private:
    // Sockets whose message waits, by id modulo the slot count (0: none); a socket whose slot
    // another one holds is announced by a message of its own.
    static constexpr uint32_t kPendingSlots = 1024;

    static int8_t Announce(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user);
    uint32_t ThreadProcEx() override;
    void Handle(WBASE_MSG const& msg);

    IWNetwork* m_pNetwork = nullptr;
    INetworkMsgCallback* m_pCallback = nullptr;
    std::atomic<bool> m_bPause{false};
    std::array<std::atomic<uint32_t>, kPendingSlots> m_Pending{};
};

class CWorkingThreadManager {
public:
    bool Start(IWNetwork* network, INetworkMsgCallback* callback);
    void Stop();
    // The TCP thread's target with message 201 and the UDP thread's with 202.
    void GetTcpNotify(WBASE_NOTIFY& notify) { m_Threads[0].GetNotify(notify, kWorkingTcpMsg); }
    void GetUdpNotify(WBASE_NOTIFY& notify) { m_Threads[1].GetNotify(notify, kWorkingUdpMsg); }
    void GetNotify(WBASE_NOTIFY& tcp, WBASE_NOTIFY& udp) {
        GetTcpNotify(tcp);
        GetUdpNotify(udp);
    }

private:
    CWorkingThread m_Threads[2];
};

}  // namespace WSESSION
