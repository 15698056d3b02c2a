#include "framecore/framework/CMemoryAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "framecore/frameworksdk/ComponentIds.h"

namespace {

class MemoryAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pAlloc->NonDelegatingAddRef();
        // The framework's configuration.
        ASSERT_TRUE(m_pAlloc->Init2(128, 0x400000, 10));
    }
    void TearDown() override { m_pAlloc->NonDelegatingRelease(); }

    IWBuffer* Alloc(uint32_t size) {
        IWBuffer* b = nullptr;
        EXPECT_EQ(m_pAlloc->Alloc(size, &b), S_OK) << size;
        return b;
    }
    static uint32_t SizeOf(IWBuffer* b) {
        uint32_t n = 0;
        b->GetBufferSize(&n);
        return n;
    }
    // Length and user value as a buffer leaves its class.
    static void ExpectFresh(IWBuffer* b) {
        uint32_t length = 1;
        uint64_t user = 1;
        b->GetLength(&length);
        b->GetUserData(&user);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(user, 0u);
    }

    CMemoryAllocator* m_pAlloc = new CMemoryAllocator(nullptr, nullptr);
};

}  // namespace

TEST_F(MemoryAllocatorTest, RequestsGoToTheSmallestClassThatHoldsThem) {
    EXPECT_EQ(m_pAlloc->GetClassCount(), 16u);
    EXPECT_EQ(m_pAlloc->GetShift(), 7u);
    EXPECT_EQ(m_pAlloc->GetClassSize(0), 128u);
    EXPECT_EQ(m_pAlloc->GetClassSize(15), 0x400000u);

    struct Case {
        uint32_t request;
        uint32_t size;
    };
    const Case cases[] = {{0, 128},
                          {1, 128},
                          {128, 128},
                          {129, 256},
                          {1000, 1024},
                          {1025, 2048},
                          {0x100000, 0x100000},
                          {0x100001, 0x200000},
                          {0x400000, 0x400000}};
    for (Case const& c : cases) {
        IWBuffer* b = Alloc(c.request);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SizeOf(b), c.size) << c.request;
        b->Release();
    }

    IWBuffer* b = reinterpret_cast<IWBuffer*>(0x1);
    EXPECT_EQ(m_pAlloc->Alloc(0x400001, &b), E_OUTOFMEMORY);
    EXPECT_EQ(m_pAlloc->Alloc(0x400001, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(m_pAlloc->Alloc(64, nullptr), E_POINTER);
}

TEST_F(MemoryAllocatorTest, LargeBuffersAreMadeOneAtATime) {
    IWBuffer* big = Alloc(0x100000);
    CMemoryAllocator::Statistics s = m_pAlloc->GetStatistics();
    EXPECT_EQ(s.batchCount, 1u);
    EXPECT_EQ(s.totalBufferCount, 1u);
    EXPECT_EQ(s.totalMemorySize, 0x100000u);
    EXPECT_EQ(s.freeBufferCount, 0u);

    IWBuffer* small = Alloc(1000);
    s = m_pAlloc->GetStatistics();
    EXPECT_EQ(s.batchCount, 2u);
    EXPECT_EQ(s.totalBufferCount, 11u);
    EXPECT_EQ(s.freeBufferCount, 9u);
    EXPECT_EQ(s.freeMemorySize, 9u * 1024u);

    big->Release();
    small->Release();
    s = m_pAlloc->GetStatistics();
    EXPECT_EQ(s.freeBufferCount, s.totalBufferCount);
    EXPECT_EQ(s.freeMemorySize, s.totalMemorySize);
}

TEST_F(MemoryAllocatorTest, ReleasedBufferComesBackCleanWithOneReference) {
    IWBuffer* b = Alloc(300);
    uint8_t* data = nullptr;
    ASSERT_EQ(b->GetBuffer(&data), S_OK);
    uint8_t bytes[300];
    for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(b->WriteData(bytes, 300), S_OK);
    ASSERT_EQ(b->SetUserData(0xDEADBEEFull), S_OK);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);  // an extra release of a pooled buffer changes nothing

    IWBuffer* again = Alloc(257);
    EXPECT_EQ(again, b);  // the most recently freed buffer of its class
    ExpectFresh(again);
    uint8_t* p = nullptr;
    again->GetBuffer(&p);
    EXPECT_EQ(p, data);
    for (uint32_t i = 0; i < SizeOf(again); ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(again->AddRef(), 2u);
    again->Release();
    again->Release();
}

// A buffer for a caller that writes its first bytes itself is zero past them, whatever its last
// user left there, and otherwise as clean as one from Alloc.
TEST_F(MemoryAllocatorTest, AllocToFillZeroesWhatTheCallerDoesNotWrite) {
    IWBuffer* b = Alloc(1000);
    uint8_t* data = nullptr;
    ASSERT_EQ(b->GetBuffer(&data), S_OK);
    const uint32_t size = SizeOf(b);
    std::memset(data, 0xAB, size);
    ASSERT_EQ(b->SetLength(size), S_OK);
    ASSERT_EQ(b->SetUserData(7), S_OK);
    b->Release();

    IWBuffer* again = nullptr;
    ASSERT_EQ(m_pAlloc->AllocToFill(600, &again), S_OK);
    ASSERT_EQ(again, b);
    ExpectFresh(again);
    for (uint32_t i = 600; i < size; ++i) ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(again->Release(), 0u);

    IWBuffer* past = nullptr;
    EXPECT_EQ(m_pAlloc->AllocToFill(m_pAlloc->GetLargestSize() + 1, &past), E_OUTOFMEMORY);
    EXPECT_EQ(past, nullptr);
}

// The allocator zeroes only what the last holder may have written: every byte an AllocToFill
// holder wrote up to the longest length it set, every byte of an Alloc buffer. Each step takes the
// buffer the step before released (one class), writes `fill` bytes of 0xCD and sets the lengths
// given; what the next taker does not fill must read zero, whatever came before.
TEST_F(MemoryAllocatorTest, EachTakerGetsZeroPastWhatItFillsWhateverTheHoldersBeforeWrote) {
    struct Step {
        bool toFill;  // AllocToFill(fill), else Alloc(fill)
        uint32_t fill;
        uint32_t appended;     // bytes of 0xEE appended after the fill
        uint32_t lengthAfter;  // a length set last (0: none)
    };
    const Step steps[] = {
        {true, 600, 0, 0},    // a fresh batch's buffer
        {true, 600, 100, 0},  // longest length 700
        {true, 520, 0, 0},    // zero from 520 on: the 700 bytes before are cleared
        {true, 900, 0, 10},   // the length shrinks, the 900 bytes stay written
        {true, 530, 0, 0},    // zero from 530 to 900
        {false, 530, 0, 0},   // an Alloc holder may write anywhere
        {true, 513, 0, 0},    // so all of it is cleared
        {false, 1024, 0, 0},  // and an Alloc taker gets zero everywhere
    };
    IWBuffer* first = nullptr;
    for (const Step& s : steps) {
        IWBuffer* b = nullptr;
        if (s.toFill)
            ASSERT_EQ(m_pAlloc->AllocToFill(s.fill, &b), S_OK);
        else
            ASSERT_EQ(m_pAlloc->Alloc(s.fill, &b), S_OK);
        if (!first) first = b;
        ASSERT_EQ(b, first) << "one buffer cycles through the steps";
        uint8_t* data = nullptr;
        b->GetBuffer(&data);
        const uint32_t size = SizeOf(b);
        const uint32_t zeroFrom = s.toFill ? s.fill : 0;
        for (uint32_t i = zeroFrom; i < size; ++i)
            ASSERT_EQ(data[i], 0) << "fill " << s.fill << ", byte " << i;
        std::memset(data, 0xCD, s.fill);
        ASSERT_EQ(b->SetLength(s.fill), S_OK);
        std::vector<uint8_t> more(s.appended, 0xEE);
        if (s.appended) ASSERT_EQ(b->Append(more.data(), s.appended), S_OK);
        if (s.lengthAfter) ASSERT_EQ(b->SetLength(s.lengthAfter), S_OK);
        if (!s.toFill) std::memset(data, 0xAB, size);  // anywhere, whatever its length
        EXPECT_EQ(b->Release(), 0u);
    }
}

TEST_F(MemoryAllocatorTest, WritesNeverPassTheBufferSize) {
    IWBuffer* b = Alloc(128);
    std::vector<uint8_t> bytes(200, 7);
    uint32_t length = 0;

    EXPECT_EQ(b->WriteData(bytes.data(), 129), E_OUTOFMEMORY);
    ASSERT_EQ(b->WriteData(bytes.data(), 100), S_OK);
    EXPECT_EQ(b->Append(bytes.data(), 29), E_OUTOFMEMORY);
    b->GetLength(&length);
    EXPECT_EQ(length, 100u);
    ASSERT_EQ(b->Append(bytes.data(), 28), S_OK);
    b->GetLength(&length);
    EXPECT_EQ(length, 128u);
    EXPECT_EQ(b->Append(bytes.data(), 1), E_OUTOFMEMORY);
    EXPECT_EQ(b->Append(bytes.data(), 0), S_OK);

    EXPECT_EQ(b->SetLength(129), E_INVALIDARG);
    b->GetLength(&length);
    EXPECT_EQ(length, 128u);
    EXPECT_EQ(b->SetLength(5), S_OK);

    EXPECT_EQ(b->WriteData(nullptr, 1), E_POINTER);
    EXPECT_EQ(b->Append(nullptr, 1), E_POINTER);
    EXPECT_EQ(b->GetLength(nullptr), E_POINTER);
    EXPECT_EQ(b->GetBufferSize(nullptr), E_POINTER);
    EXPECT_EQ(b->GetBuffer(nullptr), E_POINTER);
    EXPECT_EQ(b->GetUserData(nullptr), E_POINTER);
    b->Release();
}

TEST_F(MemoryAllocatorTest, InterfacesAnswerTheirIds) {
    void* out = nullptr;
    ASSERT_EQ(m_pAlloc->QueryInterface(IID_IMemoryAllocator, &out), S_OK);
    EXPECT_EQ(out, static_cast<IMemoryAllocator*>(m_pAlloc));
    static_cast<IMemoryAllocator*>(out)->Release();
    EXPECT_EQ(m_pAlloc->QueryInterface(IID_IWBuffer, &out), E_NOINTERFACE);

    IWBuffer* b = Alloc(10);
    ASSERT_EQ(b->QueryInterface(IID_IWBuffer, &out), S_OK);
    EXPECT_EQ(out, b);
    static_cast<IWBuffer*>(out)->Release();
    EXPECT_EQ(b->QueryInterface(IID_IMemoryAllocator, &out), E_NOINTERFACE);
    EXPECT_EQ(b->QueryInterface(IID_IWBuffer, nullptr), E_POINTER);
    b->Release();
}

TEST(MemoryAllocator, LargestSizeThatIsNoPowerOfTwoStillHasAClass) {
    auto* alloc = new CMemoryAllocator(nullptr, nullptr);
    alloc->NonDelegatingAddRef();
    ASSERT_TRUE(alloc->Init2(256, 1000, 2));
    EXPECT_EQ(alloc->GetClassCount(), 3u);
    IWBuffer* b = nullptr;
    ASSERT_EQ(alloc->Alloc(1000, &b), S_OK);
    uint32_t size = 0;
    b->GetBufferSize(&size);
    EXPECT_EQ(size, 1024u);
    b->Release();
    EXPECT_EQ(alloc->Alloc(1001, &b), E_OUTOFMEMORY);
    // Before any Init2 there is no class at all.
    auto* empty = new CMemoryAllocator(nullptr, nullptr);
    empty->NonDelegatingAddRef();
    EXPECT_EQ(empty->Alloc(10, &b), E_OUTOFMEMORY);
    empty->NonDelegatingRelease();
    alloc->NonDelegatingRelease();
}

TEST_F(MemoryAllocatorTest, ManyThreadsShareTheClasses) {
    const int32_t objectsBefore = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive();
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t, &failures] {
            std::vector<IWBuffer*> held;
            for (int i = 0; i < 2000; ++i) {
                IWBuffer* b = nullptr;
                const uint32_t size = 64u << ((i + t) % 6);
                if (m_pAlloc->Alloc(size, &b) != S_OK) {
                    ++failures[t];
                    continue;
                }
                uint8_t byte = static_cast<uint8_t>(t);
                b->WriteData(&byte, 1);
                held.push_back(b);
                if (held.size() > 5) {
                    held.front()->Release();
                    held.erase(held.begin());
                }
            }
            for (IWBuffer* b : held) b->Release();
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0);
    CMemoryAllocator::Statistics s = m_pAlloc->GetStatistics();
    EXPECT_EQ(s.freeBufferCount, s.totalBufferCount);
    EXPECT_EQ(s.freeMemorySize, s.totalMemorySize);
    // Every buffer is a component object until the allocator is cleared.
    EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(),
              objectsBefore + static_cast<int32_t>(s.totalBufferCount));
    m_pAlloc->Clear();
    EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), objectsBefore);
}
