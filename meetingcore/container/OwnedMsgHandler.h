// CommonMsgHandler has no virtual destructor. The handlers the core makes and
// deletes itself are of this final type, so that every delete names the
// exact type of the object.
#pragma once

#include "meetingcore/dispatch/CommonMsgHandler.h"

class OwnedCommonMsgHandler final : public CommonMsgHandler {
public:
    using CommonMsgHandler::CommonMsgHandler;
};
