// The conference command reader and its callback interface, as the event
// routing needs them. They belong to meetingcore/protocol; until that is in
// this tree, a stand-in with the same names keeps the routing buildable: a
// callback interface without operations and a reader that decodes nothing.
#pragma once

#if __has_include("meetingcore/protocol/IConfMsgReadCallback.h") && \
                  __has_include("meetingcore/protocol/ConfMsgParser.h")

#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/IConfMsgReadCallback.h"
#define QV_HAVE_CONF_MSG_PARSER 1

#else

#define QV_HAVE_CONF_MSG_PARSER 0

class IConfMsgReadCallback {
public:
    virtual ~IConfMsgReadCallback() = default;
};

class ConfMsgParser {
public:
    int ProcessMsg(unsigned char* /*data*/, unsigned int /*length*/, IConfMsgReadCallback* /*callback*/) {
        return 0;
    }
};

#endif
