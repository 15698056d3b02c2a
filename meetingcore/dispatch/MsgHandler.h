// The receiver interface of main-thread messages and the message record the
// message manager carries to the main thread.
#pragma once

#include <cstdint>

#include "MsgHandlerBase/MsgHandler.h"

// One posted message. Every message the manager posts to the main thread is
// offered, as a HandlerMsg*, to every registered MsgHandler; a receiver
// ignores ids that are not its own. Records come from the manager's pool and
// go back to it after dispatch: a receiver never keeps the pointer.
struct HandlerMsg {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    // Third parameter. For the results of components and services it names
    // the requester (the notification context of the CommonMsgHandler that
    // handed out the target), so that a result reaches only its own handler.
    int64_t extra;
};

// Message ids carried by the manager.
constexpr uint32_t MSGID_SESSION_NOTIFY = 200;  // lParam low 16 bits: session id
constexpr uint32_t MSGID_AVMP_LOGIN = 203;      // wParam non-zero: media login succeeded
constexpr uint32_t MSGID_WB_NOTIFY = 204;       // whiteboard notification; nobody acts on it
constexpr uint32_t MSGID_WEB_NOTIFY = 205;
constexpr uint32_t MSGID_VNCHOST_NOTIFY = 206;
constexpr uint32_t MSGID_VNCVIEW_NOTIFY = 207;
constexpr uint32_t MSGID_FILESRV_LOGIN = 208;  // wParam: the file server's login result
constexpr uint32_t MSGID_UPDATE_RESULT = 209;  // wParam: the update check's result
constexpr uint32_t MSGID_CM_NOTIFY = 210;
constexpr uint32_t MSGID_UPLOAD_NOTIFY = 217;
constexpr uint32_t MSGID_DOWNLOAD_NOTIFY = 218;
constexpr uint32_t MSGID_REG_RESULT = 220;
constexpr uint32_t MSGID_LOGIN_RESULT = 221;
constexpr uint32_t MSGID_ADDMEETING_RESULT = 222;
constexpr uint32_t MSGID_MEETINGLIST_RESULT = 223;
constexpr uint32_t MSGID_DELMEETING_RESULT = 224;
constexpr uint32_t MSGID_STATE_EVENT = 1125;       // wParam: state event 0-20
constexpr uint32_t MSGID_DELETE_MSGTHREAD = 1126;  // wParam: the MsgThread to delete
constexpr uint32_t MSGID_TIMER = 1128;
