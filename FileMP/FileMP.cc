/*
 * Starts file transfers, keeps the running ones in a map by id, and passes queries to the one an
 * id names. Initialize belongs first, since it obtains the session manager and allocator that each
 * new sender or receiver is given through Init. A transfer enters the map once its Start has
 * succeeded and leaves it through StopFile or the destructor, which both take it out under the
 * lock and stop it after the lock is released. The table lock guards the map, the id counter and
 * the two interface pointers.
 */
#include "FileMP/FileMP.h"

#include "FileMP/FileReceiver.h"
#include "FileMP/FileSender.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"

CFileMP::CFileMP(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("FileMP", outer, factory) {}

CFileMP::~CFileMP() {
    // The map is swapped out under the lock so that Stop can run without it, as in StopFile.
    std::map<uint32_t, std::unique_ptr<CFileTransfer>> transfers;
    {
        ZARIVUVE::WAutoLock hold(&m_TableLock);
        transfers.swap(m_Transfers);
    }
    for (auto& [id, transfer] : transfers) transfer->Stop();
    // The transfers were given the session manager and allocator, so they are destroyed before
    // these are released; without this line the local map would outlive both Release calls.
    transfers.clear();
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
}

HRESULT CFileMP::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast selects the IFileMP2 base of an object with two bases, whose addresses can differ.
    if (iid == IID_IFileMP2) return GetComponentInterface(static_cast<IFileMP2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Both interfaces are obtained before a member changes, so a failed call leaves the earlier pair
// in place. The references from QueryInterface pass to the members, and the destructor releases
// them.
HRESULT CFileMP::Initialize(IUnknown* sessionManager) {
    if (!sessionManager) return E_POINTER;
    void* sessions = nullptr;
    HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager, &sessions);
    if (FAILED(hr)) return hr;
    void* allocator = nullptr;
    IComponentFactory* factory = GetComponentFactory();
    hr = factory ? factory->QueryInterface(IID_IMemoryAllocator, &allocator) : E_FAIL;
    if (FAILED(hr)) {
        // No member has taken the session manager's reference yet, so it is given back here.
        static_cast<ISessionManager*>(sessions)->Release();
        return hr;
    }
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
    m_pSessionManager = static_cast<ISessionManager*>(sessions);
    m_pAllocator = static_cast<IMemoryAllocator*>(allocator);
    return S_OK;
}

// Call with m_TableLock held and use the result only while holding it: the map owns the transfer,
// and StopFile can take it out as soon as the lock is free.
CFileTransfer* CFileMP::Find(uint32_t id) {
    auto it = m_Transfers.find(id);
    return it == m_Transfers.end() ? nullptr : it->second.get();
}

uint32_t CFileMP::StartSendFile(GUID* fileGuid, uint32_t userID, uint32_t checkCode, uint16_t serverAppID,
                                char const* serverAddrLink, uint8_t compress, wchar_t const* path,
                                wchar_t const* mainFileName, WBASE_NOTIFY* notify, wchar_t* directory) {
    if (!fileGuid || !serverAddrLink || !notify) return 0;
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    auto sender = std::make_unique<CFileSender>();
    sender->SetDirectory(directory);
    const bool ready = sender->Init(m_pSessionManager, m_pAllocator);
    // Start needs the id, so it is taken first and a failed start uses one up: if the very first
    // start fails, it returns 0 and the next one to succeed returns 2.
    const uint32_t id = m_dwNextID++;
    if (!ready || FAILED(sender->Start(*fileGuid, id, userID, checkCode, serverAppID, serverAddrLink,
                                       compress, path, mainFileName, *notify))) {
        sender->Stop();
        return 0;
    }
    m_Transfers[id] = std::move(sender);
    return id;
}

uint32_t CFileMP::StartRecvFile(GUID* fileGuid, uint32_t userID, uint32_t checkCode, uint16_t serverAppID,
                                char const* serverAddrLink, wchar_t const* folder, wchar_t const* fileName,
                                int8_t reuseLocalCopies, WBASE_NOTIFY* notify, wchar_t* directory) {
    if (!fileGuid || !serverAddrLink || !notify) return 0;
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    auto receiver = std::make_unique<CFileReceiver>();
    receiver->SetDirectory(directory);
    const bool ready = receiver->Init(m_pSessionManager, m_pAllocator);
    const uint32_t id = m_dwNextID++;
    if (!ready || FAILED(receiver->Start(*fileGuid, id, userID, checkCode, serverAppID, serverAddrLink,
                                         folder, fileName, reuseLocalCopies, *notify))) {
        receiver->Stop();
        return 0;
    }
    // The lock has been held since before Start, so a call for this id from another thread waits
    // until the entry exists.
    m_Transfers[id] = std::move(receiver);
    return id;
}

uint32_t CFileMP::GetSubFileCount(uint32_t id) {
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    CFileTransfer* t = Find(id);
    return t ? t->GetSubFileCount() : 0;
}

HRESULT CFileMP::GetSubFileInfo(uint32_t id, uint32_t index, WSUBFILEITEM* out) {
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    CFileTransfer* t = Find(id);
    return t ? t->GetSubFileInfo(index, out) : E_FAIL;
}

HRESULT CFileMP::TransferSubFile(uint32_t id, uint32_t index, uint32_t range, int8_t limit) {
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    CFileTransfer* t = Find(id);
    return t ? t->TransferSubFile(index, range, limit) : E_FAIL;
}

// An unknown id counts as stopped, so a repeated call gets S_OK. With two calls at once, the
// second can return while the first is still in Stop. The transfer is destroyed on return, after
// Stop.
HRESULT CFileMP::StopFile(uint32_t id) {
    std::unique_ptr<CFileTransfer> transfer;
    {
        ZARIVUVE::WAutoLock hold(&m_TableLock);
        auto it = m_Transfers.find(id);
        if (it == m_Transfers.end()) return S_OK;
        transfer = std::move(it->second);
        m_Transfers.erase(it);
    }
    // Outside the table lock: stopping may wait for the main thread to
    // finish a delivery of this transfer.
    transfer->Stop();
    return S_OK;
}

HRESULT CFileMP::GetProgress(uint32_t id, uint32_t* totalBytes, uint32_t* doneBytes) {
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    CFileTransfer* t = Find(id);
    return t ? t->GetProgress(totalBytes, doneBytes) : E_FAIL;
}

HRESULT CFileMP::GetFileUrl(uint32_t id, wchar_t* buffer, uint32_t size) {
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    CFileTransfer* t = Find(id);
    if (!t) return E_FAIL;
    // A false from the transfer becomes E_OUTOFMEMORY whatever its cause, while E_FAIL means an
    // unknown id.
    return t->GetFileUrl(buffer, size) ? S_OK : E_OUTOFMEMORY;
}

// An unknown id also gives 0, the number of WFILE_ERR_NONE, so the code has to be read before
// StopFile removes the transfer.
uint32_t CFileMP::GetErrorCode(uint32_t id) {
    ZARIVUVE::WAutoLock hold(&m_TableLock);
    CFileTransfer* t = Find(id);
    return t ? t->GetErrorCode() : 0;
}

FRAMEWORKSDK::CFrameUnknown* CFileMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                     int* result) {
    return CPDllNewWithFactory<CFileMP>(outer, factory, result);
}

namespace {

ComponentTemplate g_ComponentTemplates_FileMP2[] = {
    {"FileMP2", &CLSID_FileMP2, nullptr, &CFileMP::CreateInstance},
};

// The file-sharing modules share the framework's logger.
void OpenModuleLogger(IComponentFactory* factory) {
    if (factory) FWInitLogger(factory, L"fileMP", 3, 2);
}

}  // namespace

HRESULT QVDll_FileMP2(ComponentDll* table) {
    return CPDllModule<g_ComponentTemplates_FileMP2, OpenModuleLogger>::Entry(table);
}
