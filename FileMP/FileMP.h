// The transfer engine component "FileMP2" (CFileMP): a table of running
// transfers, each a CFileSender or a CFileReceiver, keyed by a transfer id
// counted from 1 (it advances whether or not a start succeeds). Only the
// file manager creates and calls it, on any thread; every operation but
// Initialize takes the table lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "FileMP/IFileMP2.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WLock.h"

class CFileTransfer;
class IMemoryAllocator;
class ISessionManager;

class CFileMP : public IFileMP2, public FRAMEWORKSDK::CFrameUnknown {
public:
    CFileMP(IUnknown* outer, IComponentFactory* factory);
    ~CFileMP() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    HRESULT Initialize(IUnknown* sessionManager) override;
    uint32_t StartSendFile(GUID* fileGuid, uint32_t userID, uint32_t checkCode, uint16_t serverAppID,
                           char const* serverAddrLink, uint8_t compress, wchar_t const* path,
                           wchar_t const* mainFileName, WBASE_NOTIFY* notify, wchar_t* directory) override;
    uint32_t StartRecvFile(GUID* fileGuid, uint32_t userID, uint32_t checkCode, uint16_t serverAppID,
                           char const* serverAddrLink, wchar_t const* folder, wchar_t const* fileName,
                           int8_t reuseLocalCopies, WBASE_NOTIFY* notify, wchar_t* directory) override;
    uint32_t GetSubFileCount(uint32_t id) override;
    HRESULT GetSubFileInfo(uint32_t id, uint32_t index, WSUBFILEITEM* out) override;
    HRESULT TransferSubFile(uint32_t id, uint32_t index, uint32_t range, int8_t limit) override;
    HRESULT StopFile(uint32_t id) override;
    HRESULT GetProgress(uint32_t id, uint32_t* totalBytes, uint32_t* doneBytes) override;
    HRESULT GetFileUrl(uint32_t id, wchar_t* buffer, uint32_t size) override;
    uint32_t GetErrorCode(uint32_t id) override;

    // Without a factory: E_FAIL and no object.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);

private:
    CFileTransfer* Find(uint32_t id);

    uint32_t m_dwNextID = 1;
    std::map<uint32_t, std::unique_ptr<CFileTransfer>> m_Transfers;
    ZARIVUVE::WLock m_TableLock;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
};

// The module entry of the transfer engine.
HRESULT QVDll_FileMP2(ComponentDll* table);
