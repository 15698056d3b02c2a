/*
 * Checks two bounded queues of pointers, one whose pop can wait and one whose pop returns at once.
 * The typed suite runs the same tests for capacity, order and wrap-around on both, and the
 * separate tests at the end cover the waiting. The queues carry only pointers, so the tests keep
 * the pointed-to items alive until they have been popped.
 */
#include "framecore/zarivuve/WMsgQueue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framecore/zarivuve/SimpleMsgQueue.h"
#include "framecore/zarivuve/WBaseDefs.h"
#include "tests/support/ThreadState.h"

using ZARIVUVE::SimpleMsgQueue;
using ZARIVUVE::WMsgQueue;

namespace {
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}
}  // namespace

// Both queues share the ring and its bounds; only waiting differs.
template <typename Q>
class BoundedQueue : public ::testing::Test {};

using QueueTypes = ::testing::Types<WMsgQueue<int>, SimpleMsgQueue<int>>;
TYPED_TEST_SUITE(BoundedQueue, QueueTypes);

TYPED_TEST(BoundedQueue, RefusesPastCapacityAndKeepsFifoAcrossTheWrap) {
    for (uint32_t capacity : {0u, 1u, 3u, 10000u}) {
        SCOPED_TRACE(capacity);
        TypeParam q(capacity);
        // Two more items than the capacity, so the pointers queued at one time all differ and a
        // wrong order cannot go unnoticed.
        std::vector<int> items(capacity + 2);
        int next_in = 0, next_out = 0;
        // Three rounds of fill-up and part drain walk the indexes around the
        // ring several times.
        for (int round = 0; round < 3; ++round) {
            uint32_t count = 0;
            while (q.PushMsg(&items[next_in % items.size()], &count)) ++next_in;
            // Pushed minus popped is the number now queued, also in later rounds that start with a
            // partly filled ring.
            EXPECT_EQ(static_cast<uint32_t>(next_in - next_out), capacity);
            if (capacity > 0) {
                EXPECT_EQ(count, capacity);
            }
            EXPECT_FALSE(q.PushMsg(&items[0], nullptr)) << "full stays full";
            if (capacity == 0) break;
            // After one pop exactly one push fits again.
            uint32_t left = 99;
            int* first = q.PopMsg(0, &left);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first, &items[next_out++ % items.size()]);
            EXPECT_EQ(left, capacity - 1);
            EXPECT_TRUE(q.PushMsg(&items[next_in++ % items.size()], nullptr));
            EXPECT_FALSE(q.PushMsg(&items[0], nullptr));
            // Leaves some elements behind so that the next fill starts in the middle of the ring:
            // with capacity 3, two are popped and one remains.
            for (uint32_t i = 0; i < (capacity + 1) / 2; ++i) {
                int* p = q.PopMsg(0, nullptr);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p, &items[next_out++ % items.size()]);
            }
        }
        while (int* p = q.PopMsg(0, nullptr)) EXPECT_EQ(p, &items[next_out++ % items.size()]);
        // After the final drain everything that was accepted has come out once.
        EXPECT_EQ(next_out, next_in);
    }
}

TYPED_TEST(BoundedQueue, ProducersKeepTheirOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 5000;
    TypeParam q(64);  // small, so producers keep running into a full queue
    std::vector<std::vector<int>> items(kProducers, std::vector<int>(kEach));
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                // The value encodes both producer and position: item 7 of producer 2 is 10007, and
                // 10007 / 5000 = 2, 10007 % 5000 = 7. It is written before the push, so the
                // consumer finds it complete.
                items[p][i] = p * kEach + i;
                while (!q.PushMsg(&items[p][i], nullptr)) std::this_thread::yield();
            }
        });
    }
    std::vector<int> next(kProducers, 0);
    for (int received = 0; received < kProducers * kEach;) {
        int* v = q.PopMsg(100, nullptr);
        // Null only means nothing was there in time. The loop counts received items, so it tries
        // again.
        if (!v) continue;
        const int p = *v / kEach;
        // Items of different producers may mix freely; only the order within one producer is
        // fixed.
        ASSERT_EQ(*v % kEach, next[p]) << "producer " << p;
        ++next[p];
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(q.PopMsg(0, nullptr), nullptr);
}

TEST(WMsgQueue, PopWaitsForItsTimeOrAnElement) {
    WMsgQueue<int> q(4);
    auto start = Clock::now();
    EXPECT_EQ(q.PopMsg(0, nullptr), nullptr);
    // A wide bound, so a busy machine does not fail a pop that did not wait.
    EXPECT_LT(MsSince(start), 1000);

    start = Clock::now();
    EXPECT_EQ(q.PopMsg(100, nullptr), nullptr);
    EXPECT_GE(MsSince(start), 100);

    int value = 7;
    // The push comes while the pop already waits.
    const std::atomic<pid_t> popper{gettid()};
    std::thread producer([&] {
        // The producer pushes only once the popping thread is asleep, so the test covers a real
        // wake-up and not a pop that finds the element ready.
        EXPECT_TRUE(qvtest::Asleep(popper));
        q.PushMsg(&value, nullptr);
    });
    EXPECT_EQ(q.PopMsg(WAIT_INFINITE, nullptr), &value);
    producer.join();
}

TEST(SimpleMsgQueue, PopNeverWaits) {
    SimpleMsgQueue<int> q(4);
    const auto start = Clock::now();
    // The 5000 ms are ignored: an empty queue gives null at once.
    EXPECT_EQ(q.PopMsg(5000, nullptr), nullptr);
    EXPECT_LT(MsSince(start), 1000);
}
