// CommonMsgHandler has no virtual destructor: the handlers the in-room
// procedures make and delete are of this final type, so every delete names
// the exact type of the object.
#pragma once

#include "meetingcore/dispatch/CommonMsgHandler.h"

class InRoomMsgHandler final : public CommonMsgHandler {
public:
    using CommonMsgHandler::CommonMsgHandler;
};
