// The login state's procedure: the update check, then the front-server login
// over the reliable login session (command 30000). An account login and a
// room-number login differ only in the cached login settings. After a
// successful login the session stays open for the room selection and the
// room start-up. Main thread only, except the checker's own thread.
#pragma once

#include <cstdint>
#include <memory>

#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/procedures/ClientUpdate.h"
#include "meetingcore/procedures/ProcedureSupport.h"
#include "meetingcore/state/ConfProcedures.h"

class CConfDataContainer;
class OwnedCommonMsgHandler;
class ILoginActionNotify;
class SessionEventProcessor;

class CLoginServerAction : public IConfEventCallback, public ILoginServerAction {
public:
    CLoginServerAction(CConfDataContainer* container, SessionEventProcessor* processor,
                       ProcedureOptions options = {});
    ~CLoginServerAction() override;

    // ILoginServerAction
    void SetNotify(ILoginActionNotify* notify) override { m_pNotify = notify; }
    void CheakUpdate() override { Excute(); }
    int LoginServer() override;
    void CancelLogin() override { Cancel(); }
    void LoginDone() override { Done(); }

    // IAction. Excute starts the update check: 1 when its thread started.
    int Cancel() override;
    int Done() override;
    int Excute() override;

    // IConfEventCallback
    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionCreateFailed(uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override;
    void OnUpdateResult(int result) override;
    void OnCMNotify(uint64_t, int64_t) override {}

    CClientUpdate& GetClientUpdate() { return m_ClientUpdate; }

private:
    void OnReplyTimeout();
    void Detach();

    ILoginActionNotify* m_pNotify = nullptr;
    CClientUpdate m_ClientUpdate;
    SessionEventProcessor* m_pEventProcessor;
    OwnedCommonMsgHandler* m_pMsgHandler = nullptr;
    CConfDataContainer* m_pContainer;
    ProcedureOptions m_Options;
    std::unique_ptr<IReplyTimer> m_pReplyTimer;
};
