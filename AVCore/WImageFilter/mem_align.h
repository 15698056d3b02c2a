// Aligned blocks for conversion buffers. The distance to the real start is kept
// in the byte just before the returned pointer, so alignments 1 to 128 work.
#pragma once

#include <cstddef>

void* aligned_malloc(size_t size, size_t alignment);
void* aligned_calloc(size_t count, size_t size, size_t alignment);
void aligned_free(void* p);
