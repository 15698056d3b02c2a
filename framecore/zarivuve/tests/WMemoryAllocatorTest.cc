/*
 * Checks an allocator that keeps buffers in size classes, each twice the size of the one before,
 * and fills an empty class with a batch of buffers. Init2 only sets up the classes, while Init
 * also fills one of them. Alloc hands out a buffer with one reference, and the Release that drops
 * the last one returns it to its class for the next request. The tests therefore release what they
 * hold before the allocator goes away.
 */
#include "framecore/zarivuve/WMemoryAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using ZARIVUVE::WBuffer;
using ZARIVUVE::WMemoryAllocator;

TEST(WMemoryAllocator, ClassTablesOfTheConfigurationsInUse) {
    struct Case {
        uint32_t alignment, largest;
        uint32_t shift, smallest, classes, top;
    };
    // The class count follows from doubling: 128 << 15 is 0x400000, which makes 16 classes. For
    // 100 and 1000 the smallest size is 64, and 64 << 4 = 1024 is the first to hold 1000, which
    // makes 5.
    const Case cases[] = {
        {128, 0x400000, 7, 128, 16, 0x400000},  // framework
        {256, 0x20000, 8, 256, 10, 0x20000},    // network library
        {256, 0x40000, 8, 256, 11, 0x40000},    // media transport
        {100, 1000, 6, 64, 5, 1024},            // the alignment is rounded down to a power of two
        {128, 384, 7, 128, 3, 512},             // not a power-of-two ratio: the top request still fits
        {1, 1, 0, 1, 1, 1},
        {0, 4, 0, 1, 3, 4},
        {128, 0, 7, 128, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " largest " << c.largest);
        WMemoryAllocator a;
        ASSERT_TRUE(a.Init2(c.alignment, c.largest, 10));
        EXPECT_EQ(a.GetShift(), c.shift);
        EXPECT_EQ(a.GetSmallestSize(), c.smallest);
        ASSERT_EQ(a.GetClassCount(), c.classes);
        for (uint32_t i = 0; i < c.classes; ++i) EXPECT_EQ(a.GetClassSize(i), c.smallest << i);
        if (c.classes) {
            EXPECT_EQ(a.GetClassSize(c.classes - 1), c.top);
        }
        // An index one past the last class gives size 0 instead of reading beyond the table.
        EXPECT_EQ(a.GetClassSize(c.classes), 0u);
    }
}

TEST(WMemoryAllocator, RequestsGoToTheSmallestClassThatHoldsThem) {
    WMemoryAllocator a;
    ASSERT_TRUE(a.Init2(128, 0x400000, 10));
    struct Case {
        uint32_t size;
        uint32_t buffer_size;  // 0: refused
    };
    // Tries the sizes just below, at and just above several class bounds. Size 0 still gets a
    // buffer of the smallest class, and anything above the largest class is refused.
    const Case cases[] = {
        {0, 128},
        {1, 128},
        {127, 128},
        {128, 128},
        {129, 256},
        {255, 256},
        {256, 256},
        {257, 512},
        {1000, 1024},
        {1024, 1024},
        {1025, 2048},
        {0xFFFFF, 0x100000},
        {0x100000, 0x100000},
        {0x100001, 0x200000},
        {0x3FFFFF, 0x400000},
        {0x400000, 0x400000},
        {0x400001, 0},
        {0xFFFFFFFF, 0},
    };
    std::vector<WBuffer*> held;
    for (const Case& c : cases) {
        WBuffer* b = a.Alloc(c.size);
        if (c.buffer_size == 0) {
            EXPECT_EQ(b, nullptr) << c.size;
            continue;
        }
        ASSERT_NE(b, nullptr) << c.size;
        EXPECT_EQ(b->GetBufferSize(), c.buffer_size) << c.size;
        EXPECT_EQ(b->GetLength(), 0u);
        EXPECT_NE(b->GetBuffer(), nullptr);
        held.push_back(b);
    }
    for (WBuffer* b : held) b->Release();
}

TEST(WMemoryAllocator, GrowsOneBatchPerEmptyClass) {
    WMemoryAllocator a;
    ASSERT_TRUE(a.Init2(256, 0x20000, 10));
    std::vector<WBuffer*> held;
    // 1000 bytes need the 1024 class, and the batch size given to Init2 is 10, so these ten
    // requests use up exactly one batch.
    for (int i = 0; i < 10; ++i) held.push_back(a.Alloc(1000));
    EXPECT_EQ(a.GetBatchCount(), 1u);
    EXPECT_EQ(a.GetBufferCount(), 10u);
    EXPECT_EQ(a.GetMemorySize(), 10u * 1024);
    // The ten share one data block, one class size apart.
    std::set<uint8_t*> starts;
    for (WBuffer* b : held) starts.insert(b->GetBuffer());
    ASSERT_EQ(starts.size(), 10u);
    // Ten buffers lying side by side have nine steps between the first and the last start.
    EXPECT_EQ(*starts.rbegin() - *starts.begin(), 9 * 1024);

    // 600 is above 512 and so belongs to the 1024 class too, which is empty now and grows by a
    // second batch.
    held.push_back(a.Alloc(600));  // the eleventh of the class
    EXPECT_EQ(a.GetBatchCount(), 2u);
    EXPECT_EQ(a.GetBufferCount(), 20u);
    held.push_back(a.Alloc(100));  // another class has its own batch
    EXPECT_EQ(a.GetBatchCount(), 3u);
    for (WBuffer* b : held) b->Release();
    EXPECT_EQ(a.GetBufferCount(), 30u) << "released buffers stay in their classes";

    a.Clear();
    EXPECT_EQ(a.GetBatchCount(), 0u);
    EXPECT_EQ(a.GetBufferCount(), 0u);
    EXPECT_EQ(a.GetClassCount(), 0u);
    EXPECT_EQ(a.Alloc(100), nullptr) << "no classes after Clear";

    // 3000 falls into the 4096 class, which gets 5 buffers at once. The Alloc(4096) below takes
    // one of them, so the batch count stays at 1.
    ASSERT_TRUE(a.Init(5, 3000, 256, 0x20000, 10));
    EXPECT_EQ(a.GetBufferCount(), 5u) << "Init fills one class in advance";
    WBuffer* b = a.Alloc(4096);
    EXPECT_EQ(a.GetBatchCount(), 1u);
    b->Release();
    // One byte more than the largest class, so there is no class to fill.
    EXPECT_FALSE(a.BatchAlloc(0x20001, 1));
}

TEST(WMemoryAllocator, ReleasedBufferIsReusedClearedWithOneReference) {
    WMemoryAllocator a;
    ASSERT_TRUE(a.Init2(128, 0x400000, 10));
    // 200 and the later 256 both map to the 256 class; otherwise the second request could not
    // return the same buffer.
    WBuffer* b = a.Alloc(200);
    ASSERT_NE(b, nullptr);
    const uint8_t bytes[] = "payload";
    ASSERT_TRUE(b->WriteData(bytes, sizeof bytes));
    b->SetUserData(0xFEEDu);
    // AddRef and Release return the new count. The buffer goes back to its class only when that
    // reaches 0.
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u);

    WBuffer* again = a.Alloc(256);
    EXPECT_EQ(again, b) << "the most recently freed buffer of the class comes first";
    EXPECT_EQ(again->GetLength(), 0u);
    EXPECT_EQ(again->GetUserData(), 0u);
    EXPECT_EQ(again->AddRef(), 2u) << "handed out with one reference";
    EXPECT_EQ(again->Release(), 1u);
    EXPECT_EQ(a.GetBufferCount(), 10u);
    again->Release();
}

TEST(WMemoryAllocator, BufferWritesStayWithinTheBuffer) {
    WMemoryAllocator a;
    ASSERT_TRUE(a.Init2(128, 0x1000, 10));
    WBuffer* b = a.Alloc(128);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> data(129, 0xAB);

    EXPECT_FALSE(b->WriteData(data.data(), 129));
    EXPECT_EQ(b->GetLength(), 0u);
    EXPECT_TRUE(b->WriteData(data.data(), 100));
    EXPECT_TRUE(b->Append(data.data(), 28)) << "ends exactly at the buffer size";
    EXPECT_EQ(b->GetLength(), 128u);
    EXPECT_FALSE(b->Append(data.data(), 1));
    EXPECT_EQ(b->GetLength(), 128u);

    EXPECT_TRUE(b->SetLength(10));
    // 10 + 119 = 129 is one byte too many, and the refused call leaves the length at 10.
    EXPECT_FALSE(b->Append(data.data(), 119));
    EXPECT_EQ(b->GetLength(), 10u);
    EXPECT_TRUE(b->SetLength(128));
    EXPECT_FALSE(b->SetLength(129)) << "a length past the buffer would let readers overrun it";
    EXPECT_EQ(b->GetLength(), 128u);
    b->Release();
}

TEST(WMemoryAllocator, ForeignBuffersAreNotTaken) {
    WMemoryAllocator a, other;
    // With batches of one buffer, other has nothing else in this class, so the final Alloc must
    // return mine again if its free list is intact.
    ASSERT_TRUE(a.Init2(128, 0x1000, 1));
    ASSERT_TRUE(other.Init2(128, 0x1000, 1));
    WBuffer* mine = other.Alloc(10);
    a.Free(mine);  // not a's buffer: ignored
    WBuffer* fresh = a.Alloc(10);
    EXPECT_NE(fresh, mine);
    fresh->Release();
    mine->Release();
    EXPECT_EQ(other.Alloc(10), mine);
    mine->Release();
}

TEST(WMemoryAllocator, ThreadsNeverHoldTheSameBuffer) {
    WMemoryAllocator a;
    ASSERT_TRUE(a.Init2(256, 0x20000, 10));
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const uint32_t sizes[] = {100, 300, 1000, 300};
            for (int round = 0; round < 2000; ++round) {
                WBuffer* held[4];
                for (int i = 0; i < 4; ++i) {
                    // Adding t starts each thread at a different size, so classes are requested in
                    // different orders. 300 occurs twice, so a thread also holds two buffers of
                    // one class at a time.
                    held[i] = a.Alloc(sizes[(i + t) % 4]);
                    const uint8_t tag = static_cast<uint8_t>(t);
                    // 64 bytes fit even the smallest class here, which is 256.
                    std::memset(held[i]->GetBuffer(), tag, 64);
                    held[i]->SetUserData(t);
                }
                for (WBuffer* b : held) {
                    const uint8_t* p = b->GetBuffer();
                    // Another thread holding the same buffer would have written its own number
                    // over the first byte, the last tagged byte or the user data.
                    if (p[0] != t || p[63] != t || b->GetUserData() != static_cast<uint64_t>(t)) ++clashes;
                    b->Release();
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(clashes.load(), 0);
}
