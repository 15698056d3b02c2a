// One session of the media transport and the worker thread that owns it:
// the control session of the component and every media channel. The thread
// opens the session through the session manager, receives the manager's
// notifications as thread messages (200), drains the session's events and
// hands each to a virtual handler.
//
// Threads: Start and Stop come from caller threads (never from the session
// thread itself); every handler runs on the session thread. The session
// manager's notifications reach the object through a registry of live
// objects, so none arrives after the object is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "AVCore/wmultiavmp/MsgWriter.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WMultiAVMP {

class CGlobalInterface;

// Thread messages of a session thread.
constexpr uint32_t kMsgSessionEvent = 200;
constexpr uint32_t kMsgC2CRecv = 201;
constexpr uint32_t kMsgC2CSend = 202;
// A channel's session closed under it (wParam: the remote user, 0 for a
// sender; lParam: media type << 8 | media id).
constexpr uint32_t kMsgChannelLost = 203;

class CBaseSession : public ZARIVUVE::WThread {
public:
    explicit CBaseSession(SESSIONTYPE type);
    // The most derived class stops the session in its own destructor.
    ~CBaseSession() override;

    void SetServices(CGlobalInterface* services) { m_pServices = services; }
    CGlobalInterface* Services() const { return m_pServices; }

    // (Re)opens the session and runs the thread: a running thread is
    // stopped first (the subclass's Stop). False when the session manager
    // gives no session; the thread is then left running without one.
    virtual bool Start(uint16_t appID, char const* addrLink, uint32_t udpListen);
    // Closes the session, ends the thread, drops what is queued.
    virtual void Stop();
    virtual void ProcessMessage(uint32_t id, uint64_t wParam, int64_t lParam);
    virtual void ProcessSessionEvent(SESSION_EVENT* event);
    virtual void OnSessionClosed(uint16_t session);
    virtual void OnSessionReconnected(uint16_t session);
    virtual void OnSessionReconnecting(uint16_t session);
    virtual void OnSessionCreatFailed(uint16_t session);
    virtual void OnSessionCreated(uint16_t session);
    // False: not handled.
    virtual bool OnSessionData(uint8_t* data, uint32_t length, uint16_t session);

    bool CreateSession();
    void CloseSession();
    bool PostMessage(uint32_t id, uint64_t wParam, int64_t lParam);
    // The notification callback of the session (session manager threads):
    // posts (id, wParam, lParam) to the live object named by `user`.
    static int8_t SessionCallback(uint32_t id, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                  uint64_t user);

    uint16_t SessionID() const { return m_wSessionID.load(); }
    bool IsLoggedIn() const { return m_bLoggedIn.load(); }
    CMsgWriter& Writer() { return m_MsgWriter; }

    uint32_t ThreadProcEx() override;

protected:
    CGlobalInterface* m_pServices = nullptr;
    const SESSIONTYPE m_SessionType;
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bStopFlag{false};
    std::atomic<uint16_t> m_wSessionID{0};
    CMsgWriter m_MsgWriter;
    std::string m_strAddrLink;
    uint16_t m_wAppID = 0;
    uint32_t m_dwUdpListen = 0;
    // The session thread, bound again each time it starts: every handler
    // asserts it.
    ZARIVUVE::WThreadChecker m_SessionThread;

private:
    void DrainEvents(uint32_t code, uint16_t session);

    // The registry key of this object (never reused).
    const uint64_t m_qwRoute;
    // Held while a session is created and its id stored, so that the
    // thread never sees the session's first event before its id.
    ZARIVUVE::WMutex m_CreateLock;
};

}  // namespace WMultiAVMP
