// The room-selection state's procedure: asks the front server for the room
// list (30002) on the login session that is still open, keeps the reply in
// the container and hands it to the user interface. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/procedures/ProcedureSupport.h"
#include "meetingcore/state/ConfProcedures.h"

class CConfDataContainer;
class ISelectRoomNotify;
class SessionEventProcessor;

class CSelectRoomAction : public IConfEventCallback, public ISelectRoomAction {
public:
    CSelectRoomAction(CConfDataContainer* container, SessionEventProcessor* processor,
                      ProcedureOptions options = {});
    ~CSelectRoomAction() override;

    // ISelectRoomAction
    void SetNotify(ISelectRoomNotify* notify) override { m_pNotify = notify; }
    void StartSelectRoom() override { Excute(); }
    void SelectedRoom() override { Done(); }
    void CancelSelectRoom() override { Cancel(); }

    // IAction. Excute: 1 when the request was sent, 0 without a login session.
    int Cancel() override;
    int Done() override;
    int Excute() override;

    // IConfEventCallback
    void OnFrontRoomListRep(int result, std::list<RoomInfo>& rooms) override;
    void OnSessionClosed(uint16_t sessionId) override;

private:
    void OnReplyTimeout();

    ISelectRoomNotify* m_pNotify = nullptr;
    SessionEventProcessor* m_pEventProcessor;
    CConfDataContainer* m_pContainer;
    ProcedureOptions m_Options;
    std::unique_ptr<IReplyTimer> m_pReplyTimer;
};
