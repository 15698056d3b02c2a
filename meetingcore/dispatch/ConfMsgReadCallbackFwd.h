// The conference command reader and its callback interface, as the event
// routing needs them.
#pragma once

#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/IConfMsgReadCallback.h"
