/*
 * Checks a pool that moves a fixed set of buffers between a free list and a busy list. A producer
 * takes a free buffer, fills it and adds it to the busy list; a consumer takes it from there and
 * gives it back as free. The tests cover the order of both lists, timed waits, bulk moves from
 * busy to free, the stop flag that ends waits, and the limit on list length. Buffers taken by a
 * test are put back before its pool goes away.
 */
#include "framecore/zarivuve/WPoolTemplate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "framecore/zarivuve/WBaseDefs.h"
#include "tests/support/ThreadState.h"

using ZARIVUVE::WFlexBuffer;
using ZARIVUVE::WPoolTemplate;

namespace {
using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 99.9 ms reads as 99 and the lower bounds checked below lean to
// the strict side.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The shape of the media engine's buffers: one more field after the base.
struct StampedBuffer : WFlexBuffer {
    uint64_t stamp = 0;
};

using Pool = WPoolTemplate<StampedBuffer>;

// A wait of 0 returns null once the free list is empty, which ends the loop. The result keeps the
// list's order, and the caller then holds the buffers until it adds them back.
std::vector<StampedBuffer*> TakeAllFree(Pool& pool) {
    std::vector<StampedBuffer*> out;
    while (StampedBuffer* b = pool.GetFreeBuffer(0)) out.push_back(b);
    return out;
}
}  // namespace

TEST(WPoolTemplate, StartsWithEveryBufferFreeOldestFirst) {
    Pool pool(4, 640);
    std::vector<StampedBuffer*> first = TakeAllFree(pool);
    ASSERT_EQ(first.size(), 4u);
    for (StampedBuffer* b : first) {
        EXPECT_EQ(b->GetSize(), 640u);
        EXPECT_EQ(b->GetDataLen(), 0u);
    }
    EXPECT_EQ(pool.GetBusyBuffer(0), nullptr);
    // Returned in a new order, they come back in that order.
    for (int i : {2, 0, 3, 1}) pool.AddFreeBuffer(first[i]);
    // Null is ignored: the next drain still yields four buffers and no null entry that would end
    // it early.
    pool.AddFreeBuffer(nullptr);
    std::vector<StampedBuffer*> again = TakeAllFree(pool);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again, (std::vector<StampedBuffer*>{first[2], first[0], first[3], first[1]}));
    for (StampedBuffer* b : again) pool.AddFreeBuffer(b);
}

TEST(WPoolTemplate, ExhaustedWaitsEndAfterTheirTime) {
    struct Case {
        uint32_t ms;
        long long at_least;
    };
    for (Case c : {Case{0, 0}, Case{30, 30}, Case{120, 120}}) {
        Pool pool(1, 8);
        // Holding the single buffer leaves both lists empty, so the waits for a free and for a
        // busy buffer must both run out.
        StampedBuffer* only = pool.GetFreeBuffer(0);
        ASSERT_NE(only, nullptr);
        auto start = Clock::now();
        EXPECT_EQ(pool.GetFreeBuffer(c.ms), nullptr);
        EXPECT_GE(MsSince(start), c.at_least);
        EXPECT_LT(MsSince(start), c.at_least + 2000);
        start = Clock::now();
        EXPECT_EQ(pool.GetBusyBuffer(c.ms), nullptr);
        EXPECT_GE(MsSince(start), c.at_least);
        pool.AddFreeBuffer(only);
    }
}

TEST(WPoolTemplate, HandsBuffersFromProducerToConsumerInOrder) {
    constexpr int kFrames = 3000;
    // Three buffers for 3000 frames force the producer to wait until the consumer has returned
    // some, so each buffer is reused many times.
    Pool pool(3, 16);
    std::thread producer([&] {
        for (int i = 0; i < kFrames; ++i) {
            StampedBuffer* b = pool.GetFreeBuffer(WAIT_INFINITE);
            ASSERT_NE(b, nullptr);
            b->stamp = i;
            // Gives each frame its own content, which the consumer computes again. The unsigned
            // product wraps at 32 bits: frame 2 gives 5308871522 - 4294967296 = 1013904226.
            const uint32_t word = static_cast<uint32_t>(i) * 2654435761u;
            b->WriteData(reinterpret_cast<const uint8_t*>(&word), sizeof word);
            pool.AddBusyBuffer(b);
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        StampedBuffer* b = pool.GetBusyBuffer(5000);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->stamp, static_cast<uint64_t>(i));
        uint32_t word = 0;
        // The length must be 4 on each round, so data from an earlier use of the same buffer does
        // not add up.
        ASSERT_EQ(b->GetDataLen(), sizeof word);
        std::memcpy(&word, b->GetPtr(), sizeof word);
        EXPECT_EQ(word, static_cast<uint32_t>(i) * 2654435761u);
        pool.AddFreeBuffer(b);
    }
    producer.join();
    EXPECT_EQ(TakeAllFree(pool).size(), 3u) << "every buffer came back";
}

TEST(WPoolTemplate, ClearBusyBufferMovesInTheOrderAsked) {
    // A count of 0, or one above the number of busy buffers, moves them all. With newest 0 the
    // oldest go first, with 1 the newest: count 2 and newest 1 on busy 0, 1, 2, 3 moves 3, then 2,
    // and leaves 0, 1.
    struct Case {
        uint32_t count;
        uint8_t newest;
        std::vector<int> moved;      // indexes of busy buffers, in the order they reach the free list
        std::vector<int> left_busy;  // oldest first
    };
    const Case cases[] =
        {
            {0, 0, {0, 1, 2, 3}, {}}, {0, 1, {3, 2, 1, 0}, {}}, {2, 0, {0, 1}, {2, 3}},
            {2, 1, {3, 2}, {0, 1}},   {9, 0, {0, 1, 2, 3}, {}}, {1, 1, {3}, {0, 1, 2}},
            {0, 2, {}, {0, 1, 2, 3}},  // any other value moves nothing
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count=" << c.count << " newest=" << int(c.newest));
        Pool pool(6, 4);
        std::vector<StampedBuffer*> all = TakeAllFree(pool);
        ASSERT_EQ(all.size(), 6u);
        // Two stay free, four are filled in order 0..3.
        pool.AddFreeBuffer(all[4]);
        pool.AddFreeBuffer(all[5]);
        for (int i = 0; i < 4; ++i) pool.AddBusyBuffer(all[i]);

        pool.ClearBusyBuffer(c.count, c.newest);

        // Buffers 4 and 5 were free before the call, so the moved ones must queue up behind them.
        std::vector<StampedBuffer*> expect_free = {all[4], all[5]};
        for (int i : c.moved) expect_free.push_back(all[i]);
        EXPECT_EQ(TakeAllFree(pool), expect_free);
        std::vector<StampedBuffer*> busy;
        while (StampedBuffer* b = pool.GetBusyBuffer(0)) busy.push_back(b);
        std::vector<StampedBuffer*> expect_busy;
        for (int i : c.left_busy) expect_busy.push_back(all[i]);
        EXPECT_EQ(busy, expect_busy);
        // Both drains above have emptied the lists, so all six buffers are out and each goes back
        // exactly once.
        for (StampedBuffer* b : all) pool.AddFreeBuffer(b);
    }
}

TEST(WPoolTemplate, StoppingEndsWaitsAndClearingReopens) {
    Pool pool(1, 4);
    std::atomic<bool> done{false};
    // A non-null start value, never dereferenced, so that null after the join proves the wait
    // returned it.
    StampedBuffer* got = reinterpret_cast<StampedBuffer*>(1);
    std::atomic<pid_t> tid{0};
    std::thread consumer([&] {
        tid = gettid();
        got = pool.GetBusyBuffer(WAIT_INFINITE);
        done = true;
    });
    // The stop has to arrive while the consumer is inside its wait; otherwise the test would not
    // show that a running wait ends.
    EXPECT_TRUE(qvtest::Asleep(tid));
    EXPECT_FALSE(done.load());
    const auto start = Clock::now();
    pool.SetStopFlag(true);
    consumer.join();
    EXPECT_LT(MsSince(start), 1000) << "waits look at the stop flag every 50 ms";
    EXPECT_EQ(got, nullptr);
    // The pool's one buffer is free, yet it is not handed out while the stop flag is up.
    EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
    pool.ClearBusyBuffer(0, 0);
    pool.SetStopFlag(false);
    StampedBuffer* b = pool.GetFreeBuffer(0);
    EXPECT_NE(b, nullptr);
    pool.AddFreeBuffer(b);
}

TEST(WPoolTemplate, AListNeverTakesMoreThanThePoolHolds) {
    Pool pool(2, 4);
    StampedBuffer stranger;
    pool.AddFreeBuffer(&stranger);  // both buffers are already free
    std::vector<StampedBuffer*> free = TakeAllFree(pool);
    EXPECT_EQ(free.size(), 2u);
    for (StampedBuffer* b : free) EXPECT_NE(b, &stranger);
    for (StampedBuffer* b : free) pool.AddFreeBuffer(b);
}
