/*
 * Tests the order in which WElementAllocator hands out elements, when it makes more, how long they
 * live and whether threads can share it. The free elements behave as a queue: Alloc takes from the
 * front, Free appends at the back, and a whole new batch is made when the queue is empty. Several
 * tests drain a batch by hand to reach a given element, so their numbers of Alloc calls depend on
 * the batch size.
 */
#include "framecore/zarivuve/WElementAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using ZARIVUVE::WElementAllocator;

TEST(WElementAllocator, FreshBatchIsHandedOutFromItsLastElement) {
    WElementAllocator<long> pool(4);
    std::vector<long*> got;
    for (int i = 0; i < 4; ++i) got.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetAllocCount(), 4u);
    // One block, walked from its highest address down.
    for (int i = 1; i < 4; ++i) {
        // got[0] has the highest address; each later element lies the same distance below the one
        // before.
        ASSERT_LT(got[i], got[i - 1]);
        EXPECT_EQ(reinterpret_cast<char*>(got[i - 1]) - reinterpret_cast<char*>(got[i]),
                  reinterpret_cast<char*>(got[0]) - reinterpret_cast<char*>(got[1]));
    }
}

TEST(WElementAllocator, GrowsByWholeBatchesOnlyWhenEmpty) {
    struct Case {
        uint32_t batch;
        int allocs;
        uint32_t made;
    };
    // With batches of 3, the fourth Alloc finds none free and makes a second batch, 6 in all; 21
    // elements from batches of 10 take three batches and leave 9 free.
    for (Case c : {Case{3, 1, 3}, Case{3, 3, 3}, Case{3, 4, 6}, Case{10, 21, 30}, Case{1, 5, 5}}) {
        WElementAllocator<int> pool(c.batch);
        std::set<int*> distinct;
        for (int i = 0; i < c.allocs; ++i) distinct.insert(pool.Alloc());
        EXPECT_EQ(distinct.size(), static_cast<size_t>(c.allocs));
        EXPECT_EQ(distinct.count(nullptr), 0u);
        EXPECT_EQ(pool.GetAllocCount(), c.made) << "batch " << c.batch << " allocs " << c.allocs;
        EXPECT_EQ(pool.GetFreeCount(), c.made - c.allocs);
    }
    WElementAllocator<int> none(0);
    EXPECT_EQ(none.Alloc(), nullptr) << "a batch of 0 can make nothing";
}

TEST(WElementAllocator, FreedElementsComeBackOldestFreedFirst) {
    WElementAllocator<int> pool(3);
    int* a = pool.Alloc();
    int* b = pool.Alloc();
    int* c = pool.Alloc();
    pool.Free(b);
    pool.Free(c);
    pool.Free(a);
    pool.Free(nullptr);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), c);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.GetAllocCount(), 3u) << "reuse makes nothing new";

    // Freed elements queue behind what is left of a fresh batch.
    WElementAllocator<int> fresh(3);
    int* top = fresh.Alloc();
    fresh.Free(top);
    // The queue now holds the two untouched elements and then top, so top comes back on the third
    // call.
    int* second = fresh.Alloc();
    EXPECT_NE(second, top);
    EXPECT_NE(fresh.Alloc(), top);
    EXPECT_EQ(fresh.Alloc(), top);
}

namespace {
struct Counted {
    static inline int constructed = 0;
    static inline int destroyed = 0;
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
    int payload = 5;
};
}  // namespace

TEST(WElementAllocator, ClassElementsLiveAsLongAsTheirBlock) {
    Counted::constructed = Counted::destroyed = 0;
    {
        WElementAllocator<Counted> pool(4);
        Counted* x = pool.Alloc();
        EXPECT_EQ(Counted::constructed, 4) << "the whole block is built at once";
        x->payload = 42;
        pool.Free(x);
        EXPECT_EQ(Counted::destroyed, 0) << "Free does not destroy";
        // The three elements not yet handed out are ahead of x in the queue and have to go first.
        for (int i = 0; i < 3; ++i) pool.Alloc();
        EXPECT_EQ(pool.Alloc()->payload, 42) << "handed out as it was";
        pool.Alloc();  // a second block
        EXPECT_EQ(Counted::constructed, 8);
        // Clear destroys both blocks although elements are still handed out, so pointers from
        // before it must not be used again.
        pool.Clear();
        EXPECT_EQ(Counted::destroyed, 8);
        EXPECT_EQ(pool.GetAllocCount(), 0u);
        pool.Alloc();
    }
    // 8 from the two blocks before Clear and 4 from the block made after it.
    EXPECT_EQ(Counted::destroyed, 12) << "the destructor clears";
}

TEST(WElementAllocator, ThreadsNeverShareAnElement) {
    WElementAllocator<long> pool(10);
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<long*> held;
            for (int round = 0; round < 2000; ++round) {
                for (int i = 0; i < 5; ++i) {
                    long* p = pool.Alloc();
                    *p = t;
                    held.push_back(p);
                }
                for (long* p : held) {
                    if (*p != t) ++clashes;
                    pool.Free(p);
                }
                held.clear();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(pool.GetFreeCount(), pool.GetAllocCount());
    // At most 8 * 5 = 40 elements are out at once; one batch of 10 on top gives the limit of 50.
    EXPECT_LE(pool.GetAllocCount(), static_cast<uint32_t>(kThreads * 5 + 10));
}
