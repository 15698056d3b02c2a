/*
 * Fills three maker slots of the procedure factory with lambdas that build the in-room action or a
 * room switch on the heap, all bound to the one room context.
 */
#include "meetingcore/inroom/InRoomProcedures.h"

#include <new>

#include "meetingcore/inroom/ConfMainAction.h"
#include "meetingcore/inroom/SwitchRoomActions.h"

namespace inroom {

void InstallInRoomProcedures(ConfProcedureFactory& factory, IRoomContext& context) {
    // The makers copy this pointer, so they still work after this call has returned.
    IRoomContext* shared = &context;
    factory.CreateConfMainAction = [shared]() -> IConfMainProcedure* {
        // A failed allocation gives null instead of an exception, so whoever calls a maker has to
        // check the result.
        return new (std::nothrow) CConfMainAction(*shared);
    };
    factory.CreateSwitchGroupRoomAction = [shared](SessionEventProcessor* processor) -> IStartupRoomAction* {
        return new (std::nothrow) CSwitchGroupRoomAction(*shared, processor);
    };
    factory.CreateSwitchMainRoomAction = [shared](SessionEventProcessor* processor) -> IStartupRoomAction* {
        return new (std::nothrow) CSwitchMainRoomAction(*shared, processor);
    };
}

}  // namespace inroom
