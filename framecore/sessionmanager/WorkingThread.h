// The threads that move socket events into the session layer: one for TCP
// (message 201) and one for UDP (message 202), plus one per raw application
// that takes TCP connections. Each pulls every queued event of the socket a
// message names and hands it to its callback.
#pragma once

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
    void GetNotify(WBASE_NOTIFY& notify, uint32_t msg) { GetThreadMsgNotify(notify, msg); }

private:
    uint32_t ThreadProcEx() override;
    void Handle(WBASE_MSG const& msg);

    IWNetwork* m_pNetwork = nullptr;
    INetworkMsgCallback* m_pCallback = nullptr;
    std::atomic<bool> m_bPause{false};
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
