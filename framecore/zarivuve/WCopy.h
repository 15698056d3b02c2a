// Copies of payloads between buffers.
//
// The C library copies a long block with one string instruction. On some
// processors that instruction runs at a tenth to a twentieth of its rate when
// the destination lies a few bytes past the source, counted within a page
// (60 KiB took 30 us instead of 2): each load seems to wait on the store just
// made. Pooled buffers start on a page, and a packet's payload sits 5 or 7
// bytes into it, so copies between them often fall on that case. Those go
// through a loop of 64-byte blocks instead; every other copy is the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZARIVUVE {

namespace detail {

// Below this the library copies with vector moves, which do not slow down so.
inline constexpr size_t kBlockCopyMin = 1024;

inline bool NearAhead(const void* dst, const void* src) {
    const uintptr_t gap = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & 4095;
    return gap != 0 && gap < 64;
}

inline void CopyBlocks(uint8_t* d, const uint8_t* s, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Intrinsics rather than a byte loop: a compiler may turn a plain copy loop back into a call of
    // the library's copy.
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
#endif
    std::memcpy(d + i, s + i, n - i);
}

}  // namespace detail

// memcpy: the two ranges must not overlap.
inline void CopyBytes(void* dst, const void* src, size_t n) {
    if (n >= detail::kBlockCopyMin && detail::NearAhead(dst, src))
        detail::CopyBlocks(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), n);
    else
        std::memcpy(dst, src, n);
}

// memmove: the ranges may overlap.
inline void MoveBytes(void* dst, const void* src, size_t n) {
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    const bool overlap = d - s < n || s - d < n;
    if (overlap)
        std::memmove(dst, src, n);
    else
        CopyBytes(dst, src, n);
}

}  // namespace ZARIVUVE
