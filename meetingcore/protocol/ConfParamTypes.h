// The configuration records the conference commands carry (audio, video,
// camera and on-screen-display settings, the client's capability, the room's
// switches) come from the configuration; this header adds the enums of the
// command signatures.
#pragma once

#include <cstdint>
#include <string>

#include "meetingcore/config/ConfigParams.h"

// The client's and terminal's kind as the room login carries them.
enum CLIENTTYPE : int32_t {};
enum TERMINALTYPE : int32_t {};

// What the front server's room list holds: 1 asks for every room.
enum MCUROOMLISTTYPE : int32_t {
    MCUROOMLIST_USER = 0,
    MCUROOMLIST_ALL = 1,
};
