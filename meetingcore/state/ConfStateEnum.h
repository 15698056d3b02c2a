// The conference states and the state events that travel as message 1125.
#pragma once

#include <cstdint>

enum ConfStateEnum : int32_t {
    ConfState_None = 0,
    // 1 has no state object.
    ConfState_Login = 2,
    ConfState_SelectRoom = 3,
    ConfState_StartupRoom = 4,
    ConfState_MainRoom = 5,
    ConfState_GroupRoom = 6,
    ConfState_SwitchGroup = 7,
    ConfState_SwitchMain = 8,
};

// State events (wParam of message 1125), named after the operation that
// posts them. Each is handled by the state current when it is dispatched.
enum ConfStateEvent : uint32_t {
    StateEvent_StartLoginServer = 0,     // None: open the login window
    StateEvent_CheakUpdate = 1,          // Login: run the update check
    StateEvent_LoginServer = 2,          // Login: front-server login
    StateEvent_StartSelectRoom = 3,      // Login: on to room selection
    StateEvent_SelectRoom = 4,           // SelectRoom: ask for the room list
    StateEvent_Cancel = 5,               // SelectRoom, StartupRoom: back to the login view
    StateEvent_StartupRoom = 6,          // None, Login, SelectRoom: on to room start-up
    StateEvent_StartupMeetingRoom = 7,   // StartupRoom: start the room
    StateEvent_InputRoomPassword = 8,    // StartupRoom: room login again with the password
    StateEvent_UpdateLater = 9,          // StartupRoom: go on without the update
    StateEvent_StartupSuccess = 10,      // StartupRoom, SwitchGroup, SwitchMain
    StateEvent_StartMain = 11,           // MainRoom
    StateEvent_ExecuteSwitchMain = 12,   // MainRoom
    StateEvent_SwitchToGroup = 13,       // MainRoom
    StateEvent_SwitchGroup = 14,         // SwitchGroup
    StateEvent_SwitchGroupSuccess = 15,  // SwitchGroup, SwitchMain
    StateEvent_StartGroup = 16,          // GroupRoom
    StateEvent_SwitchToMain = 17,        // GroupRoom
    StateEvent_SwitchMain = 18,          // SwitchMain
    // 19 is never posted.
    StateEvent_Exit = 20,  // Login, StartupRoom, MainRoom, GroupRoom
};
