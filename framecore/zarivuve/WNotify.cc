#include "framecore/zarivuve/WNotify.h"

#include <sys/msg.h>

#include <cerrno>
#include <cstring>

namespace ZARIVUVE {

namespace {
struct NotifyMsg {
    long mtype;
    char body[WBASE_NOTIFY_MSGQUEUE_BODY];
};
}  // namespace

bool DeliverNotify(const WBASE_NOTIFY& notify, uint64_t event, int64_t object) {
    switch (notify.nNotifyType) {
        case WBASE_NOTIFY_TYPE_CALLBACK:
            if (!notify.pNotifyProc) return false;
            return notify.pNotifyProc(notify.dwNotifyMsg, event, object, 0, notify.dwUserData) != 0;
        case WBASE_NOTIFY_TYPE_MSGQUEUE: {
            if (notify.MsgQueue.dwQueueId == WBASE_NOTIFY_NO_QUEUE) return false;
            NotifyMsg msg{};
            msg.mtype = static_cast<long>(notify.MsgQueue.dwMsgType);
            const int64_t code = static_cast<int64_t>(event);
            const uint64_t id = static_cast<uint64_t>(object);
            std::memcpy(msg.body, &code, sizeof code);
            std::memcpy(msg.body + 8, &id, sizeof id);
            // The last four bytes stay zero. Never wait: the caller is a
            // service thread that must not stall on a full queue.
            return msgsnd(static_cast<int>(notify.MsgQueue.dwQueueId), &msg, sizeof msg.body, IPC_NOWAIT) ==
                   0;
        }
        default:
            return false;
    }
}

}  // namespace ZARIVUVE
