#include "framecore/framework/CMemoryAllocator.h"

#include <algorithm>
#include <cstring>

#include "framecore/framework/FWTrace.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WCopy.h"

namespace {
// Buffers this large are made one at a time, so that one large request does
// not reserve a whole batch.
constexpr uint32_t kSingleBufferSize = 0x100000;
}  // namespace

// ---- CWBuffer ----

CWBuffer::CWBuffer() : CFrameUnknown("WBuffer", nullptr, nullptr) {}

CWBuffer::~CWBuffer() = default;

HRESULT CWBuffer::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IWBuffer) return GetComponentInterface(static_cast<IWBuffer*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CWBuffer::NonDelegatingRelease() {
    {
        ZARIVUVE::WAutoLock lock(&m_RefLock);
        // A buffer waiting in its class has no reference to give up.
        if (m_cRef == 0) return 0;
        if (--m_cRef != 0) return m_cRef;
        // What a holder of an Alloc buffer wrote is not known; an AllocToFill holder wrote
        // nothing past its longest length.
        m_dwZeroFrom = m_bFillOnly ? std::max(m_dwZeroFrom, m_dwLongest) : UINT32_MAX;
        m_bFillOnly = false;
        m_dwLongest = 0;
        m_dwLength = 0;
        m_qwUserData = 0;
    }
    // Handed back outside the buffer's lock: Alloc takes the class lock
    // before a buffer's lock, so the reverse order here could deadlock.
    if (m_pAllocator) m_pAllocator->Free(this);
    return 0;
}

HRESULT CWBuffer::GetUserData(uint64_t* out) {
    if (!out) return E_POINTER;
    *out = m_qwUserData;
    return S_OK;
}

HRESULT CWBuffer::SetUserData(uint64_t value) {
    m_qwUserData = value;
    return S_OK;
}

HRESULT CWBuffer::GetLength(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_dwLength;
    return S_OK;
}

HRESULT CWBuffer::SetLength(uint32_t length) {
    // A length past the end would make every reader overrun the buffer.
    if (length > m_dwBufferSize) return E_INVALIDARG;
    m_dwLength = length;
    NoteLength();
    return S_OK;
}

HRESULT CWBuffer::GetBufferSize(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_dwBufferSize;
    return S_OK;
}

HRESULT CWBuffer::GetBuffer(uint8_t** out) {
    if (!out) return E_POINTER;
    *out = m_pData;
    return S_OK;
}

HRESULT CWBuffer::WriteData(uint8_t* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (!m_pData || length > m_dwBufferSize) return E_OUTOFMEMORY;
    ZARIVUVE::MoveBytes(m_pData, data, length);
    m_dwLength = length;
    NoteLength();
    return S_OK;
}

HRESULT CWBuffer::Append(uint8_t* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (!m_pData || static_cast<uint64_t>(m_dwLength) + length > m_dwBufferSize) return E_OUTOFMEMORY;
    ZARIVUVE::MoveBytes(m_pData + m_dwLength, data, length);
    m_dwLength += length;
    NoteLength();
    return S_OK;
}

// ---- CMemoryAllocator ----

CMemoryAllocator::CMemoryAllocator(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MemoryAllocator", outer, factory) {}

CMemoryAllocator::~CMemoryAllocator() {
    Clear();
}

HRESULT CMemoryAllocator::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IMemoryAllocator) return GetComponentInterface(static_cast<IMemoryAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CMemoryAllocator::Init2(uint32_t alignment, uint32_t largest, uint32_t batch) {
    Clear();
    const uint32_t count = m_Table.Init(alignment, largest);
    m_dwBatch = batch;
    FWTracePrint(2,
                 "Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n",
                 static_cast<int>(alignment), static_cast<int>(largest), static_cast<int>(batch),
                 static_cast<int>(count), static_cast<int>(m_Table.GetShift()));
    return true;
}

bool CMemoryAllocator::Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t largest,
                            uint32_t batch) {
    Init2(alignment, largest, batch);
    return BatchAlloc(size, count);
}

HRESULT CMemoryAllocator::Alloc(uint32_t size, IWBuffer** out) {
    return Take(size, 0, out);
}

HRESULT CMemoryAllocator::AllocToFill(uint32_t size, IWBuffer** out) {
    return Take(size, size, out);
}

HRESULT CMemoryAllocator::Take(uint32_t size, uint32_t filled, IWBuffer** out) {
    if (size > m_Table.GetLargestSize()) {
        FWTracePrint(2, "Alloc memory failed,size %d out of maxsize %d.\n", static_cast<int>(size),
                     static_cast<int>(m_Table.GetLargestSize()));
        return E_OUTOFMEMORY;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    const int index = m_Table.ClassOf(size);
    if (index < 0) {
        FWTracePrint(2, "Alloc memory failed,array index %d out of array size %d.\n",
                     static_cast<int>(m_Table.RawClassIndex(size)),
                     static_cast<int>(m_Table.GetClassCount()));
        return E_OUTOFMEMORY;
    }
    CWBuffer* buffer = m_Table.Take(
        index, [&] { BatchAlloc(size, size < kSingleBufferSize ? m_dwBatch : 1); },
        [this](CWBuffer* b) {
            m_dwFreeMemory.fetch_sub(b->m_dwBufferSize);
            m_dwFreeBuffers.fetch_sub(1);
            b->NonDelegatingAddRef();
        });
    if (!buffer) return E_OUTOFMEMORY;
    // Zeroed once it is out of its class: the class lock is shared by every thread of the process
    // that allocates or frees a buffer of this size, and 64 KiB take microseconds to zero. Past
    // what its last AllocToFill holder wrote it is still zero: a stream of 8 KiB packets in 16 KiB
    // buffers zeroed as much as it carried.
    const uint32_t dirtyEnd = std::min(buffer->m_dwZeroFrom, buffer->m_dwBufferSize);
    if (filled < dirtyEnd) std::memset(buffer->m_pData + filled, 0, dirtyEnd - filled);
    buffer->m_dwZeroFrom = filled;
    buffer->m_bFillOnly = filled > 0;
    *out = static_cast<IWBuffer*>(buffer);
    return S_OK;
}

bool CMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    const int index = m_Table.ClassOf(size);
    return m_Table.MakeBatch(index, count, UINT32_MAX, [&](uint64_t bytes) {
        m_dwFreeMemory.fetch_add(static_cast<uint32_t>(bytes));
        m_dwFreeBuffers.fetch_add(count);
        FWTracePrint(
            2,
            "Memory Allocator batch alloc,request size = %d,allocate size = %d,count = %d,total batch "
            "count = %u,total memory size = %u,total buffer count = %u,free memory size = %u,free buffer "
            "count = %u.\n",
            static_cast<int>(size), static_cast<int>(m_Table.GetClassSize(index)), static_cast<int>(count),
            m_Table.GetBatchCount(), m_Table.GetMemorySize(), m_Table.GetBufferCount(), m_dwFreeMemory.load(),
            m_dwFreeBuffers.load());
    });
}

void CMemoryAllocator::Free(CWBuffer* buffer) {
    m_Table.Return(buffer, [this](CWBuffer* b) {
        m_dwFreeMemory.fetch_add(b->m_dwBufferSize);
        m_dwFreeBuffers.fetch_add(1);
    });
}

void CMemoryAllocator::Clear() {
    FWTracePrint(
        2,
        "Memory Allocator Clear,total memory size = %u,total buffer count = %u,free memory size = %u,free "
        "buffer count = %u.\n",
        m_Table.GetMemorySize(), m_Table.GetBufferCount(), m_dwFreeMemory.load(), m_dwFreeBuffers.load());
    m_Table.Clear();
    // The free counts start again with the next batch.
    m_dwFreeMemory = 0;
    m_dwFreeBuffers = 0;
}

CMemoryAllocator::Statistics CMemoryAllocator::GetStatistics() const {
    return {m_Table.GetBatchCount(), m_Table.GetMemorySize(), m_Table.GetBufferCount(), m_dwFreeMemory.load(),
            m_dwFreeBuffers.load()};
}
