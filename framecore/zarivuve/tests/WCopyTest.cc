#include "framecore/zarivuve/WCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A page-aligned arena of patterned bytes, and the same arena moved by the C library for reference.
class CopyArena {
public:
    static constexpr size_t kSize = 4 * 65536;
    CopyArena() : m_Store(kSize + 4096), m_Ref(kSize) {
        const uintptr_t raw = reinterpret_cast<uintptr_t>(m_Store.data());
        m_pBase = m_Store.data() + ((4096 - raw % 4096) % 4096);
        for (size_t i = 0; i < kSize; ++i) m_pBase[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
        std::memcpy(m_Ref.data(), m_pBase, kSize);
    }
    uint8_t* At(size_t off) { return m_pBase + off; }
    void RefMove(size_t dst, size_t src, size_t n) {
        std::memmove(m_Ref.data() + dst, m_Ref.data() + src, n);
    }
    // The first byte where the arena differs from the reference, or kSize.
    size_t FirstDifference() const {
        for (size_t i = 0; i < kSize; ++i)
            if (m_pBase[i] != m_Ref[i]) return i;
        return kSize;
    }

private:
    std::vector<uint8_t> m_Store;
    std::vector<uint8_t> m_Ref;
    uint8_t* m_pBase = nullptr;
};

struct CopyCase {
    size_t src;
    size_t dst;
    size_t n;
};

// Both the block loop (destination 1..63 bytes past the source within a page, 1 KiB or more) and
// the library's copy, with every tail length the loop can leave, and nothing written outside the
// destination.
TEST(WCopy, CopiesExactlyTheBytesWhateverTheirPlaceInAPage) {
    const CopyCase cases[] = {
        {0, 65536 + 5, 61447},
        {0, 65536 + 7, 61440},
        {3, 65536 + 4, 8199},
        {64, 65536 + 64 + 31, 1024},
        {64, 65536 + 64 + 63, 1025},
        {100, 65536 + 132, 1087},
        {0, 65536 + 64, 61447},
        {0, 65536 + 4096 * 3 + 5, 4096},
        {0, 65536 + 5, 1023},
        {65536 + 9, 7, 20000},
        {0, 131072, 0},
        {10, 131072 + 11, 1},
    };
    for (const CopyCase& c : cases) {
        CopyArena arena;
        ZARIVUVE::CopyBytes(arena.At(c.dst), arena.At(c.src), c.n);
        arena.RefMove(c.dst, c.src, c.n);
        EXPECT_EQ(arena.FirstDifference(), CopyArena::kSize)
            << "copy of " << c.n << " bytes from " << c.src << " to " << c.dst;
    }
}

// Overlapping ranges in either direction move as memmove would; the rest as a copy.
TEST(WCopy, MoveKeepsOverlappingRangesIntact) {
    const CopyCase cases[] = {
        {0, 5, 61447},     {5, 0, 61447},     {0, 31, 4096},     {31, 0, 4096},          {100, 100, 2048},
        {0, 65535, 65536}, {65535, 0, 65536}, {0, 65536, 65536}, {7, 65536 + 12, 30000}, {0, 1, 1},
    };
    for (const CopyCase& c : cases) {
        CopyArena arena;
        ZARIVUVE::MoveBytes(arena.At(c.dst), arena.At(c.src), c.n);
        arena.RefMove(c.dst, c.src, c.n);
        EXPECT_EQ(arena.FirstDifference(), CopyArena::kSize)
            << "move of " << c.n << " bytes from " << c.src << " to " << c.dst;
    }
}

}  // namespace
