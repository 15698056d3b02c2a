// Test doubles of what a board set uses around it: a component factory that
// hands out one memory allocator, and a file manager that records the
// downloads asked for and moves nothing. Shared by the board set's tests,
// the page views' tests and the frames' fuzz target.
#pragma once

#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"

namespace wbtest {

class Factory : public IComponentFactory {
public:
    explicit Factory(IMemoryAllocator* a) : m_pAllocator(a) {}
    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid != IID_IMemoryAllocator) return E_NOINTERFACE;
        m_pAllocator->AddRef();
        *out = m_pAllocator;
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(GUID const&, GUID const&, IUnknown*, void** out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(GUID const&, PFN_EnumCategoryCallback, uint64_t) override { return E_FAIL; }

private:
    IMemoryAllocator* m_pAllocator;
};

// The file manager as far as the board set uses it: downloads asked for
// are recorded and get item ids; nothing moves.
class Files : public IFileManager {
public:
    struct Recv {
        GUID guid;
        uint32_t check;
        uint16_t app;
        std::string link;
        std::wstring folder;
    };
    std::vector<Recv> recvs;
    std::vector<std::pair<uint32_t, uint32_t>> subFiles;  // item, index
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, wchar_t*, wchar_t*) override { return S_OK; }
    HRESULT Login(uint16_t, char const*, char const*, uint32_t, uint8_t, char const*, wchar_t const*,
                  char const*, char const*, IFileListNotify*) override {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddDir(GUID*, GUID const&, wchar_t const*) override { return E_FAIL; }
    HRESULT DeleteDir(GUID*) override { return E_FAIL; }
    HRESULT DeleteFile(GUID*) override { return E_FAIL; }
    HRESULT Rename(GUID*, wchar_t const*) override { return E_FAIL; }
    HRESULT MoveFile(GUID*, GUID*) override { return E_FAIL; }
    uint32_t StartSendFile(GUID*, wchar_t const*, wchar_t const*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(WFILELISTITEM*, wchar_t const*, wchar_t const*, WBASE_NOTIFY*) override {
        return 0;
    }
    HRESULT GetFileSrvInfo(uint32_t, uint32_t*, uint16_t*, char*, uint32_t) override { return E_FAIL; }
    uint32_t StartRecvFile(GUID* g, uint32_t check, uint16_t app, char const* link, wchar_t const* folder,
                           wchar_t const*, int8_t, WBASE_NOTIFY*) override {
        recvs.push_back(Recv{*g, check, app, link ? link : "", folder ? folder : L""});
        return static_cast<uint32_t>(recvs.size());
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, WSUBFILEITEM*) override { return E_FAIL; }
    HRESULT TransferSubFile(uint32_t item, uint32_t index, uint32_t, int8_t) override {
        subFiles.emplace_back(item, index);
        return S_OK;
    }
    HRESULT StopFile(uint32_t) override { return S_OK; }
    HRESULT GetProgress(uint32_t, uint32_t*, uint32_t*) override { return E_FAIL; }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return E_FAIL; }
    uint32_t GetErrorCode(uint32_t) override { return 0; }
    int8_t EnableSaveFileInServer() override { return 1; }
    HRESULT Refresh() override { return E_FAIL; }
};

}  // namespace wbtest
