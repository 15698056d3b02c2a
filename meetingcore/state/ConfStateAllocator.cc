// The state objects the controller makes on first request: the one place
// that knows every state class, so that the controller itself does not
// include the states that include it.
#include "meetingcore/state/ConfStateController.h"

#include <new>

#include "meetingcore/state/ConfStates.h"

ConfState* ConfStateController::StateObjAllocater(ConfStateEnum state) {
    switch (state) {
        case ConfState_None:
            return new (std::nothrow) NoneConfState(this);
        case ConfState_Login:
            return new (std::nothrow) LoginConfState(this);
        case ConfState_SelectRoom:
            return new (std::nothrow) SelectRoomConfState(this);
        case ConfState_StartupRoom:
            return new (std::nothrow) StartupRoomConfState(this);
        case ConfState_MainRoom:
            return new (std::nothrow) MainRoomConfState(this);
        case ConfState_GroupRoom:
            return new (std::nothrow) GroupRoomConfState(this);
        case ConfState_SwitchGroup:
            return new (std::nothrow) SwitchGroupConfState(this);
        case ConfState_SwitchMain:
            return new (std::nothrow) SwitchMainConfState(this);
        default:
            return nullptr;
    }
}
