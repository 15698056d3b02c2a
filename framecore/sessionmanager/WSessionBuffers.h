#pragma once
// Small helpers the session's files share: the tick clock, a buffer's length
// and bytes, and the result a send gets when the session has no socket.

#include <cstdint>

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

inline constexpr HRESULT kNoSocket = static_cast<HRESULT>(0x80070006u);

inline uint32_t Now() {
    return ZARIVUVE::GetTickCount();
}

inline uint32_t BufferLength(IWBuffer* b) {
    uint32_t n = 0;
    b->GetLength(&n);
    return n;
}

inline uint8_t* BufferData(IWBuffer* b) {
    uint8_t* p = nullptr;
    b->GetBuffer(&p);
    return p;
}

}  // namespace WSESSION
