#include "CMemoryAllocator.h"

#include <bit>
#include <cstring>
#include <new>

#include "FWTrace.h"
#include "framecore/frameworksdk/ComponentIds.h"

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
    std::memmove(m_pData, data, length);
    m_dwLength = length;
    return S_OK;
}

HRESULT CWBuffer::Append(uint8_t* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (!m_pData || static_cast<uint64_t>(m_dwLength) + length > m_dwBufferSize) return E_OUTOFMEMORY;
    std::memmove(m_pData + m_dwLength, data, length);
    m_dwLength += length;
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
    m_dwShift = alignment == 0 ? 0 : static_cast<uint32_t>(std::bit_width(alignment) - 1);
    m_dwMinSize = 1u << m_dwShift;
    m_dwMaxSize = largest;
    m_dwBatch = batch;
    // One class per power of two up to the first that holds `largest`, so
    // that every accepted request has a class even when largest/smallest is
    // no power of two.
    const uint64_t units = (static_cast<uint64_t>(largest) + m_dwMinSize - 1) >> m_dwShift;
    uint32_t count = units == 0 ? 0 : static_cast<uint32_t>(std::bit_width(units - 1)) + 1;
    while (count > 0 && (static_cast<uint64_t>(m_dwMinSize) << (count - 1)) > UINT32_MAX) --count;
    m_Classes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto* c = new SizeClass;
        c->bufferSize = static_cast<uint32_t>(static_cast<uint64_t>(m_dwMinSize) << i);
        m_Classes.push_back(c);
    }
    FWTracePrint(2,
                 "Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n",
                 static_cast<int>(alignment), static_cast<int>(largest), static_cast<int>(batch),
                 static_cast<int>(count), static_cast<int>(m_dwShift));
    return true;
}

bool CMemoryAllocator::Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t largest,
                            uint32_t batch) {
    Init2(alignment, largest, batch);
    return BatchAlloc(size, count);
}

uint32_t CMemoryAllocator::RawClassIndex(uint32_t size) const {
    const uint64_t units = (static_cast<uint64_t>(size) + m_dwMinSize - 1) >> m_dwShift;
    // ceil(log2(units)): the smallest class whose size is at least `size`;
    // a size of 0 belongs to class 0.
    return units <= 1 ? 0 : static_cast<uint32_t>(std::bit_width(units - 1));
}

int CMemoryAllocator::ClassOf(uint32_t size) const {
    const uint32_t index = RawClassIndex(size);
    return index < m_Classes.size() ? static_cast<int>(index) : -1;
}

uint32_t CMemoryAllocator::GetClassSize(uint32_t index) const {
    return index < m_Classes.size() ? m_Classes[index]->bufferSize : 0;
}

HRESULT CMemoryAllocator::Alloc(uint32_t size, IWBuffer** out) {
    if (size > m_dwMaxSize) {
        FWTracePrint(2, "Alloc memory failed,size %d out of maxsize %d.\n", static_cast<int>(size),
                     static_cast<int>(m_dwMaxSize));
        return E_OUTOFMEMORY;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    const int index = ClassOf(size);
    if (index < 0) {
        FWTracePrint(2, "Alloc memory failed,array index %d out of array size %d.\n",
                     static_cast<int>(RawClassIndex(size)), static_cast<int>(m_Classes.size()));
        return E_OUTOFMEMORY;
    }
    SizeClass& c = *m_Classes[index];
    ZARIVUVE::WAutoLock lock(&c.lock);
    if (!c.head) BatchAlloc(size, size < kSingleBufferSize ? m_dwBatch : 1);
    CWBuffer* buffer = c.head;
    if (!buffer) return E_OUTOFMEMORY;
    c.head = buffer->m_pNextFree;
    buffer->m_pNextFree = nullptr;
    std::memset(buffer->m_pData, 0, buffer->m_dwBufferSize);
    m_dwFreeMemory.fetch_sub(buffer->m_dwBufferSize);
    m_dwFreeBuffers.fetch_sub(1);
    buffer->NonDelegatingAddRef();
    *out = static_cast<IWBuffer*>(buffer);
    return S_OK;
}

bool CMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    const int index = ClassOf(size);
    if (index < 0 || count == 0) return false;
    SizeClass& c = *m_Classes[index];
    const uint64_t bytes = static_cast<uint64_t>(c.bufferSize) * count;
    if (bytes > UINT32_MAX) return false;

    uint8_t* data = new (std::nothrow) uint8_t[bytes];
    CWBuffer* buffers = data ? new (std::nothrow) CWBuffer[count] : nullptr;
    if (!buffers) {
        delete[] data;
        return false;
    }
    for (uint32_t j = 0; j < count; ++j) {
        CWBuffer& b = buffers[j];
        b.m_pData = data + static_cast<uint64_t>(j) * c.bufferSize;
        b.m_dwBufferSize = c.bufferSize;
        b.m_pAllocator = this;
    }
    {
        ZARIVUVE::WAutoLock lock(&m_BlockLock);
        try {
            m_DataBlocks.push_back(data);
            m_BufferBlocks.push_back(buffers);
        } catch (...) {
            if (!m_DataBlocks.empty() && m_DataBlocks.back() == data) m_DataBlocks.pop_back();
            delete[] buffers;
            delete[] data;
            return false;
        }
        m_dwBatchCount.fetch_add(1);
        m_dwTotalMemory.fetch_add(static_cast<uint32_t>(bytes));
        m_dwFreeMemory.fetch_add(static_cast<uint32_t>(bytes));
        m_dwTotalBuffers.fetch_add(count);
        m_dwFreeBuffers.fetch_add(count);
        FWTracePrint(
            2,
            "Memory Allocator batch alloc,request size = %d,allocate size = %d,count = %d,total batch "
            "count = %u,total memory size = %u,total buffer count = %u,free memory size = %u,free buffer "
            "count = %u.\n",
            static_cast<int>(size), static_cast<int>(c.bufferSize), static_cast<int>(count),
            m_dwBatchCount.load(), m_dwTotalMemory.load(), m_dwTotalBuffers.load(), m_dwFreeMemory.load(),
            m_dwFreeBuffers.load());
    }
    ZARIVUVE::WAutoLock lock(&c.lock);
    for (uint32_t j = 0; j < count; ++j) {
        buffers[j].m_pNextFree = c.head;
        c.head = &buffers[j];
    }
    return true;
}

void CMemoryAllocator::Free(CWBuffer* buffer) {
    if (!buffer || buffer->m_pAllocator != this) return;
    const int index = ClassOf(buffer->m_dwBufferSize);
    if (index < 0) return;
    SizeClass& c = *m_Classes[index];
    // A buffer of a former class layout would overrun a class of another size.
    if (c.bufferSize != buffer->m_dwBufferSize) return;
    ZARIVUVE::WAutoLock lock(&c.lock);
    m_dwFreeMemory.fetch_add(buffer->m_dwBufferSize);
    m_dwFreeBuffers.fetch_add(1);
    buffer->m_pNextFree = c.head;
    c.head = buffer;
}

void CMemoryAllocator::Clear() {
    FWTracePrint(
        2,
        "Memory Allocator Clear,total memory size = %u,total buffer count = %u,free memory size = %u,free "
        "buffer count = %u.\n",
        m_dwTotalMemory.load(), m_dwTotalBuffers.load(), m_dwFreeMemory.load(), m_dwFreeBuffers.load());
    for (SizeClass* c : m_Classes) delete c;
    m_Classes.clear();
    ZARIVUVE::WAutoLock lock(&m_BlockLock);
    for (CWBuffer* block : m_BufferBlocks) delete[] block;
    for (uint8_t* block : m_DataBlocks) delete[] block;
    m_BufferBlocks.clear();
    m_DataBlocks.clear();
    m_dwBatchCount = 0;
    m_dwTotalMemory = 0;
    m_dwTotalBuffers = 0;
    // The free counts start again with the next batch.
    m_dwFreeMemory = 0;
    m_dwFreeBuffers = 0;
}

CMemoryAllocator::Statistics CMemoryAllocator::GetStatistics() const {
    return {m_dwBatchCount.load(), m_dwTotalMemory.load(), m_dwTotalBuffers.load(), m_dwFreeMemory.load(),
            m_dwFreeBuffers.load()};
}
