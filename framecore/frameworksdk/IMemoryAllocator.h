// The framework's pooled buffers as component interfaces.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/FrameUnknown.h"

// A pooled buffer. Its last Release does not destroy it: it goes back to
// its allocator with length 0 and user data 0. Operations with a pointer
// argument answer E_POINTER for null, else S_OK unless told otherwise.
class IWBuffer : public IUnknown {
public:
    virtual HRESULT GetUserData(uint64_t* out) = 0;
    virtual HRESULT SetUserData(uint64_t value) = 0;
    virtual HRESULT GetLength(uint32_t* out) = 0;
    // E_INVALIDARG (length kept) beyond the buffer size.
    virtual HRESULT SetLength(uint32_t length) = 0;
    // The size of the buffer's class: at least what was asked for.
    virtual HRESULT GetBufferSize(uint32_t* out) = 0;
    virtual HRESULT GetBuffer(uint8_t** out) = 0;
    // Replaces the contents; E_OUTOFMEMORY (nothing written) when `length`
    // exceeds the buffer size.
    virtual HRESULT WriteData(uint8_t* data, uint32_t length) = 0;
    // Adds after the current length; E_OUTOFMEMORY (nothing written) when
    // the result would exceed the buffer size.
    virtual HRESULT Append(uint8_t* data, uint32_t length) = 0;

protected:
    ~IWBuffer() = default;
};

class IMemoryAllocator : public IUnknown {
public:
    // A zero-filled buffer of at least `size` bytes with one reference.
    // E_OUTOFMEMORY above the largest size or when memory is short.
    virtual HRESULT Alloc(uint32_t size, IWBuffer** out) = 0;

protected:
    ~IMemoryAllocator() = default;
};
