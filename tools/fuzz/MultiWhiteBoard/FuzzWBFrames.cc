// Feeds arbitrary payloads to a joined board set as the whiteboard server's
// session data: the frame reader (packing, lengths, strings, document
// chunks) and the shared-document mapping behind it (paths, boards, pages,
// objects, files, selection). The input is a run of payloads, each a
// little-endian u16 length and that many bytes. Checks: no crash, no
// undefined behaviour, no hang, no unbounded growth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/MultiWBViewCppAdaptor.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"

namespace {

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
    HRESULT Login(uint16_t, char const*, char const*, uint32_t, uint8_t, char const*, wchar_t const*, char const*,
                  char const*, IFileListNotify*) override {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddDir(GUID*, GUID const&, wchar_t const*) override { return E_FAIL; }
    HRESULT DeleteDir(GUID*) override { return E_FAIL; }
    HRESULT DeleteFile(GUID*) override { return E_FAIL; }
    HRESULT Rename(GUID*, wchar_t const*) override { return E_FAIL; }
    HRESULT MoveFile(GUID*, GUID*) override { return E_FAIL; }
    uint32_t StartSendFile(GUID*, wchar_t const*, wchar_t const*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(WFILELISTITEM*, wchar_t const*, wchar_t const*, WBASE_NOTIFY*) override { return 0; }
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

class Delegate : public MultiWBViewProtocol {
public:
    void* GetWndHandle(uint64_t) override { return this; }
    bool AddWB(uint64_t, char const*, int) override { return true; }
};

struct World {
    World() : allocator(nullptr, nullptr), factory(&allocator) {
        allocator.AddRef();
        allocator.Init2(128, 0x400000, 4);
        WBASE_NOTIFY n{};
        set.Init(&sessions, &factory, &files, n);
        bridge.SetDelegate(&delegate);
        bridge.SetController(&set);
    }
    CMemoryAllocator allocator;
    Factory factory;
    qvtest::FakeSessionManager sessions;
    Files files;
    Delegate delegate;
    MultiWBViewCppAdaptor bridge;
    CMultiWBController set;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static World* w = new World;
    w->set.Close();
    w->files.recvs.clear();
    w->files.subFiles.clear();
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    if (!w->set.Create(&w->bridge, 2, &g, 1001, 7, 42, "TCP:127.0.0.1:1")) return 0;
    w->set.SetAccessMode(0xFFFF);
    // Logged in: the payloads may be anything the server could send.
    static const uint8_t kLoginOk[] = {0, 0x10, 0x15, 0, 0, 0, 0};
    w->set.Processor().ProcessMsg(kLoginOk, sizeof kLoginOk);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = data[at] | (data[at + 1] << 8);
        at += 2;
        if (n > size - at) break;
        std::vector<uint8_t> payload(data + at, data + at + n);
        w->set.Processor().ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()));
        at += n;
    }
    // Whatever came, the boards can be drawn and written back.
    for (uint32_t id : w->set.GetWBIDs()) w->set.Parser().OnDocOpened(id, false);
    return 0;
}
