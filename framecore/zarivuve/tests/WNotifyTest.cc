/*
 * Checks how DeliverNotify passes one event and its object to a target, either a callback or a
 * System V message queue, and when it reports failure. CallbackTarget and QueueTarget build the
 * WBASE_NOTIFY for each kind. Callback tests read the result from a Seen that Record fills through
 * the context argument; queue tests read the raw message back with msgrcv into Received. Tests
 * that need a kernel queue skip themselves when SysVQueue could not create one, so its id has to
 * be checked first.
 */
#include "framecore/zarivuve/WNotify.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstring>

using ZARIVUVE::DeliverNotify;

namespace {
// The starting values differ from what a delivery writes: reserved begins at 99, so reading 0
// later proves that the callback ran with 0. The answer field is input, the value Record gives
// back to the dispatcher.
struct Seen {
    int calls = 0;
    uint32_t msg = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint32_t reserved = 99;
    int8_t answer = 1;
};

int8_t Record(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t reserved, uint64_t context) {
    // The context is the address CallbackTarget stored in dwUserData, so the Seen must outlive
    // each delivery made with that target.
    auto* seen = reinterpret_cast<Seen*>(context);
    ++seen->calls;
    seen->msg = msg;
    seen->wParam = wParam;
    seen->lParam = lParam;
    seen->reserved = reserved;
    return seen->answer;
}

WBASE_NOTIFY CallbackTarget(WBASE_NOTIFY_PROC proc, Seen* seen) {
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = proc;
    n.dwNotifyMsg = 200;
    n.dwUserData = reinterpret_cast<uint64_t>(seen);
    return n;
}

// A private System V queue, removed at the end of the test.
class SysVQueue {
public:
    SysVQueue() : m_id(msgget(IPC_PRIVATE, IPC_CREAT | 0600)) {}
    ~SysVQueue() {
        if (m_id >= 0) msgctl(m_id, IPC_RMID, nullptr);
    }
    int id() const { return m_id; }
    void Remove() {
        msgctl(m_id, IPC_RMID, nullptr);
        m_id = -1;
    }

private:
    int m_id;
};

// msgrcv needs the long type first and the body right behind it. The body has room for 64 bytes,
// so a message longer than the expected 20 shows up as a wrong length instead of failing with
// E2BIG.
struct Received {
    long mtype;
    char body[64];
};

WBASE_NOTIFY QueueTarget(uint32_t queue, uint32_t type) {
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_MSGQUEUE;
    n.MsgQueue.dwQueueId = queue;
    n.MsgQueue.dwMsgType = type;
    n.dwNotifyMsg = 200;
    return n;
}
}  // namespace

TEST(DeliverNotify, CallbackGetsMessageEventObjectAndContext) {
    struct Case {
        int8_t answer;
        bool delivered;
    };
    // A nonzero answer counts as delivered, negative ones too: -3 gives true, 0 gives false even
    // though the callback ran once.
    for (Case c : {Case{1, true}, Case{-3, true}, Case{0, false}}) {
        Seen seen;
        seen.answer = c.answer;
        const WBASE_NOTIFY n = CallbackTarget(&Record, &seen);
        EXPECT_EQ(DeliverNotify(n, 0x1004, -5), c.delivered);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.msg, 200u);
        EXPECT_EQ(seen.wParam, 0x1004u);
        EXPECT_EQ(seen.lParam, -5);
        EXPECT_EQ(seen.reserved, 0u) << "dispatchers pass 0 as the reserved argument";
    }
    EXPECT_FALSE(DeliverNotify(CallbackTarget(nullptr, nullptr), 1, 1)) << "a missing callback";
}

TEST(DeliverNotify, UnknownKindsDeliverNothing) {
    Seen seen;
    for (uint32_t kind : {0u, 1u, 4u, 7u, 0xFFFFFFFFu}) {
        WBASE_NOTIFY n = CallbackTarget(&Record, &seen);
        n.nNotifyType = kind;
        EXPECT_FALSE(DeliverNotify(n, 1, 2)) << kind;
    }
    EXPECT_EQ(seen.calls, 0);
}

TEST(DeliverNotify, QueueTargetGetsTheTwentyByteBody) {
    SysVQueue q;
    if (q.id() < 0) GTEST_SKIP() << "System V queues unavailable: " << std::strerror(errno);
    ASSERT_TRUE(DeliverNotify(QueueTarget(q.id(), 37), 0x1004, 0x0123456789ABCDEFll));
    // With all bits set, the first argument reads back as event -1 and the second, -1, as object
    // 0xFFFFFFFFFFFFFFFF.
    ASSERT_TRUE(DeliverNotify(QueueTarget(q.id(), 38), 0xFFFFFFFFFFFFFFFFull, -1));

    struct Expect {
        long type;
        int64_t event;
        uint64_t object;
    };
    for (Expect e : {Expect{37, 0x1004, 0x0123456789ABCDEFull}, Expect{38, -1, 0xFFFFFFFFFFFFFFFFull}}) {
        Received r{};
        // The fill makes the zero check on bytes 16 to 19 meaningful: zeros there must have come
        // from the message.
        std::memset(r.body, 0x5A, sizeof r.body);
        const ssize_t n = msgrcv(q.id(), &r, sizeof r.body, e.type, IPC_NOWAIT);
        ASSERT_EQ(n, 20) << std::strerror(errno);
        EXPECT_EQ(r.mtype, e.type);
        int64_t event;
        uint64_t object;
        std::memcpy(&event, r.body, 8);
        std::memcpy(&object, r.body + 8, 8);
        EXPECT_EQ(event, e.event);
        EXPECT_EQ(object, e.object);
        for (int i = 16; i < 20; ++i) EXPECT_EQ(r.body[i], 0) << "reserved byte " << i;
    }
}

TEST(DeliverNotify, QueueFailuresAreFailedDeliveries) {
    SysVQueue q;
    if (q.id() < 0) GTEST_SKIP() << "System V queues unavailable: " << std::strerror(errno);
    EXPECT_FALSE(DeliverNotify(QueueTarget(WBASE_NOTIFY_NO_QUEUE, 1), 1, 1));
    EXPECT_FALSE(DeliverNotify(QueueTarget(q.id(), 0), 1, 1)) << "message type 0 is not sendable";

    // A full queue refuses at once instead of blocking the dispatching thread.
    msqid_ds ds{};
    ASSERT_EQ(msgctl(q.id(), IPC_STAT, &ds), 0);
    // 40 bytes hold exactly two 20-byte bodies, so the third delivery below finds no room.
    ds.msg_qbytes = 40;
    ASSERT_EQ(msgctl(q.id(), IPC_SET, &ds), 0);
    EXPECT_TRUE(DeliverNotify(QueueTarget(q.id(), 1), 1, 1));
    EXPECT_TRUE(DeliverNotify(QueueTarget(q.id(), 1), 2, 2));
    // Cleared so that EAGAIN can only stem from the refused delivery that follows.
    errno = 0;
    EXPECT_FALSE(DeliverNotify(QueueTarget(q.id(), 1), 3, 3));
    EXPECT_EQ(errno, EAGAIN);

    // Remove sets the stored id to -1, so the old id is copied first to address a queue that no
    // longer exists.
    const int gone = q.id();
    q.Remove();
    EXPECT_FALSE(DeliverNotify(QueueTarget(gone, 1), 1, 1));
}
