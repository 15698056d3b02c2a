/*
 * Reads the state controller's procedure factory, swaps in makers for the login, room-selection
 * and start-up procedures, and stores the factory back.
 */
#include "meetingcore/procedures/InstallProcedures.h"

#include <new>

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/procedures/LoginServerAction.h"
#include "meetingcore/procedures/SelectRoomAction.h"
#include "meetingcore/procedures/StartupRoomAction.h"
#include "meetingcore/state/ConfStateController.h"

void InstallConfProcedures(CConfDataContainer& container, ProcedureOptions options) {
    // The makers keep this raw pointer, so the container must outlive the factory and the
    // procedures made from it.
    CConfDataContainer* c = &container;
    // The makers of the other states' procedures stay as they are.
    ConfProcedureFactory factory = container.m_pStateController->GetProcedureFactory();
    // Each maker holds its own copy of the options. If memory for the object cannot be had, the
    // caller gets null.
    factory.CreateLoginServerAction = [c, options](SessionEventProcessor* processor) -> ILoginServerAction* {
        return new (std::nothrow) CLoginServerAction(c, processor, options);
    };
    factory.CreateSelectRoomAction = [c, options](SessionEventProcessor* processor) -> ISelectRoomAction* {
        return new (std::nothrow) CSelectRoomAction(c, processor, options);
    };
    factory.CreateStartupRoomAction = [c, options](SessionEventProcessor* processor) -> IStartupRoomAction* {
        return new (std::nothrow) CStartupRoomAction(c, processor, options);
    };
    container.m_pStateController->SetProcedureFactory(std::move(factory));
}
