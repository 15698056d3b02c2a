#include "AVCore/WImageFilter/mem_align.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void* aligned_malloc(size_t size, size_t alignment) {
    if (alignment == 0 || alignment > 128 || size > SIZE_MAX - alignment) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(malloc(size + alignment));
    if (!block) return nullptr;
    // Always move at least one byte on, so the distance byte has a place even
    // when the block already starts on the boundary.
    size_t shift = alignment - (reinterpret_cast<uintptr_t>(block) % alignment);
    uint8_t* start = block + shift;
    start[-1] = static_cast<uint8_t>(shift);
    return start;
}

void* aligned_calloc(size_t count, size_t size, size_t alignment) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* p = aligned_malloc(count * size, alignment);
    if (p) memset(p, 0, count * size);
    return p;
}

void aligned_free(void* p) {
    if (!p) return;
    uint8_t* start = static_cast<uint8_t*>(p);
    size_t shift = start[-1];
    free(start - shift);
}
