// The records through which asynchronous services talk to their clients: the
// thread message and the notification target, and the one routine that
// delivers a notification to a target.
#pragma once

#include <cstdint>

// A thread message.
struct WBASE_MSG {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// Posted by WThread::StopThread to wake a body that waits for messages.
constexpr uint32_t WBASE_MSG_QUIT = 199;

// Called for a kind-5 target with (message id, event code, object id,
// reserved = 0, user context); a nonzero result means the notification was
// accepted. It runs on the thread that produced the event, often with that
// service's locks held: it may only post or set a flag.
using WBASE_NOTIFY_PROC = int8_t (*)(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                     uint64_t userContext);

constexpr uint32_t WBASE_NOTIFY_TYPE_CALLBACK = 5;
constexpr uint32_t WBASE_NOTIFY_TYPE_MSGQUEUE = 6;
// A kind-6 target without a queue.
constexpr uint32_t WBASE_NOTIFY_NO_QUEUE = 0xFFFFFFFFu;
// Size of the System V message body of a kind-6 notification: i64 event
// code, u64 object id, 4 reserved bytes (zero).
constexpr uint32_t WBASE_NOTIFY_MSGQUEUE_BODY = 20;

// A notification target chosen by the client of a service.
struct WBASE_NOTIFY {
    uint32_t nNotifyType;  // 5 call a function, 6 post to a System V queue
    union {
        WBASE_NOTIFY_PROC pNotifyProc;  // kind 5
        struct {
            uint32_t dwQueueId;  // kind 6: System V queue id, 0xFFFFFFFF none
            uint32_t dwMsgType;  // kind 6: message type of the posted message
        } MsgQueue;
    };
    uint32_t dwNotifyMsg;  // message id passed back with every notification
    uint64_t dwUserData;   // passed back unchanged
};

namespace ZARIVUVE {

// Delivers event code `event` about object `object` (a socket id, a session
// id) to `notify`, as every dispatcher of the system does. True when the
// target accepted it: a kind-5 callback answered nonzero, or a kind-6 message
// was queued without waiting. A missing callback or queue, a refused send and
// any other kind are failed deliveries; after a failed send errno tells why.
bool DeliverNotify(const WBASE_NOTIFY& notify, uint64_t event, int64_t object);

}  // namespace ZARIVUVE
