// The framework's pooled buffers: power-of-two size classes behind
// IMemoryAllocator, buffers behind IWBuffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/zarivuve/WSizeClassTable.h"

class CMemoryAllocator;

// A slice of one of its allocator's data blocks. Its count is 0 while it
// waits in its class; the last Release hands it back instead of destroying
// it.
class CWBuffer : public IWBuffer, public FRAMEWORKSDK::CFrameUnknown {
public:
    CWBuffer();
    ~CWBuffer() override;

    FRAME_DECLARE_IUNKNOWN

    HRESULT GetUserData(uint64_t* out) override;
    HRESULT SetUserData(uint64_t value) override;
    HRESULT GetLength(uint32_t* out) override;
    HRESULT SetLength(uint32_t length) override;
    HRESULT GetBufferSize(uint32_t* out) override;
    HRESULT GetBuffer(uint8_t** out) override;
    HRESULT WriteData(uint8_t* data, uint32_t length) override;
    HRESULT Append(uint8_t* data, uint32_t length) override;

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;
    // At 0: length and user data cleared, back to the allocator, 0 returned.
    uint32_t NonDelegatingRelease() override;

private:
    friend class CMemoryAllocator;
    template <class, class>
    friend class ZARIVUVE::WSizeClassTable;

    // The longest length set since the buffer was taken.
    void NoteLength() {
        if (m_dwLength > m_dwLongest) m_dwLongest = m_dwLength;
    }

    uint8_t* m_pData = nullptr;
    uint32_t m_dwBufferSize = 0;
    uint32_t m_dwLength = 0;
    uint64_t m_qwUserData = 0;
    // Every byte from here on is zero (UINT32_MAX: not known), so that the next taker zeroes only
    // up to it. Kept by the allocator and the last Release.
    uint32_t m_dwZeroFrom = UINT32_MAX;
    uint32_t m_dwLongest = 0;
    // Taken through AllocToFill, whose holder writes nothing past the longest length it sets.
    bool m_bFillOnly = false;
    CWBuffer* m_pNextFree = nullptr;
    CMemoryAllocator* m_pAllocator = nullptr;
};

// WSizeClassTable's classes behind IMemoryAllocator, with statistics and
// log lines. Buffers are made a batch at a time (one at a time from 1 MiB up)
// and reused from the head of their class's list.
//
// Init2 and Clear belong to the owner and must not run while buffers are in
// use: Clear destroys every buffer.
class CMemoryAllocator : public IMemoryAllocator, public FRAMEWORKSDK::CFrameUnknown {
public:
    CMemoryAllocator(IUnknown* outer, IComponentFactory* factory);
    ~CMemoryAllocator() override;

    FRAME_DECLARE_IUNKNOWN

    HRESULT Alloc(uint32_t size, IWBuffer** out) override;
    // As Alloc, for a caller that writes the first `size` bytes itself before the buffer reaches
    // anyone else: only the bytes after them are zeroed, so the buffer is the same once written.
    // Neither it nor anyone it hands the buffer to writes past the longest length they set (the
    // bytes after it are then known to be zero still, and the next taker need not zero them).
    HRESULT AllocToFill(uint32_t size, IWBuffer** out);
    // Answers IID_IMemoryAllocator and IID_IUnknown.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // Clears, then builds the classes from 2^floor(log2(alignment)) up to
    // the first class that holds `largest`, and logs the layout.
    bool Init2(uint32_t alignment, uint32_t largest, uint32_t batch);
    bool Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t largest, uint32_t batch);
    // Makes `count` buffers of the class of `size`; false when no class
    // holds it or memory is short.
    bool BatchAlloc(uint32_t size, uint32_t count);
    // Takes back a buffer whose count fell to 0; one of no current class is
    // not taken.
    void Free(CWBuffer* buffer);
    void Clear();

    uint32_t GetClassCount() const { return m_Table.GetClassCount(); }
    uint32_t GetClassSize(uint32_t index) const { return m_Table.GetClassSize(index); }
    uint32_t GetShift() const { return m_Table.GetShift(); }
    uint32_t GetLargestSize() const { return m_Table.GetLargestSize(); }

    struct Statistics {
        uint32_t batchCount;
        uint32_t totalMemorySize;
        uint32_t totalBufferCount;
        uint32_t freeMemorySize;
        uint32_t freeBufferCount;
    };
    Statistics GetStatistics() const;

private:
    // A buffer of the class of `size`, zeroed past its first `filled` bytes (at most `size`).
    HRESULT Take(uint32_t size, uint32_t filled, IWBuffer** out);

    uint32_t m_dwBatch = 10;
    // Changed under different class locks, hence atomic.
    std::atomic<uint32_t> m_dwFreeMemory{0};
    std::atomic<uint32_t> m_dwFreeBuffers{0};
    ZARIVUVE::WSizeClassTable<CWBuffer, CMemoryAllocator> m_Table{this};
};
