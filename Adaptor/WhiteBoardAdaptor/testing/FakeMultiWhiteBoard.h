// A fake of the whiteboard component for the bridge's tests: records its
// calls as "Name(arg,...)" lines, answers `result`, and in Create hands the
// controller to the bridge's adaptor object and fetches the view delegate,
// as the component does.
#pragma once

#include <cwchar>
#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WUtf8.h"

namespace wbtest {

// The fake is not reference counted: AddRef and Release answer 1 and free nothing, so a test can
// hold it as a plain member. Failures are chosen through two fields, createResult for Create and
// result for the other HRESULT operations.
class FakeMultiWhiteBoard final : public IWMultiWhiteBoard {
public:
    HRESULT QueryInterface(GUID const&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, IUnknown*, WBASE_NOTIFY*) override { return Note("Initialize()"); }
    // Hands over the controller first and then fetches the delegate, both before the outcome is
    // known, so a failing createResult still leaves the adaptor object with a controller set.
    HRESULT Create(void* adaptor, uint32_t type, GUID const*, uint32_t, uint32_t, uint16_t,
                   char const*) override {
        // The void* has to hold exactly an IMultiWBControllerCppAdaptor*; static_cast cannot
        // adjust a pointer that was stored as another type.
        auto* a = static_cast<IMultiWBControllerCppAdaptor*>(adaptor);
        if (a) {
            a->setIMultiWBController(controller);
            delegate = a->getMultiWBViewDelegate();
        }
        Note("Create(" + std::to_string(type) + ")");
        return createResult;
    }
    HRESULT Destroy() override { return Note("Destroy()"); }
    HRESULT SetMaxCount(uint32_t n) override { return Note("SetMaxCount(" + std::to_string(n) + ")"); }
    HRESULT Clear() override { return Note("Clear()"); }
    // Both Open overloads answer board and ignore result, because they return a board id and not
    // an HRESULT.
    uint32_t Open(wchar_t const* path) override {
        Note("Open(" + W(path) + ")");
        return board;
    }
    uint32_t Open(WFILELISTITEM const& item) override {
        Note("OpenItem(" + ZARIVUVE::GuidToString(item.guidFile) + "," + W(item.FileDisplayName) + ")");
        return board;
    }
    HRESULT Save(uint32_t id, uint32_t type, wchar_t const* path) override {
        return Note("Save(" + std::to_string(id) + "," + std::to_string(type) + "," + W(path) + ")");
    }
    HRESULT Close(uint32_t id) override { return Note("Close(" + std::to_string(id) + ")"); }
    void* GetHwnd() override {
        Note("GetHwnd()");
        return nullptr;
    }
    HRESULT SetAccessMode(uint32_t mode) override {
        return Note("SetAccessMode(" + std::to_string(mode) + ")");
    }
    HRESULT SetLanguage(int l) override { return Note("SetLanguage(" + std::to_string(l) + ")"); }
    HRESULT SetParentGuid(GUID& g) override {
        return Note("SetParentGuid(" + ZARIVUVE::GuidToString(g) + ")");
    }
    // With an empty filter the answer is null, or an empty text if emptyFilter is set, so that
    // both cases can be tested. The array comes from new[] and the fake keeps no pointer to it, so
    // freeing it is up to the caller.
    wchar_t* GetFileFilter() override {
        Note("GetFileFilter()");
        if (filter.empty() && !emptyFilter) return nullptr;
        auto* copy = new wchar_t[filter.size() + 1];
        std::wcscpy(copy, filter.c_str());
        return copy;
    }
    int IsSupportFileExName(wchar_t const* ext) override {
        Note("IsSupportFileExName(" + W(ext) + ")");
        return supported;
    }
    HRESULT SetDocShareSetting(WBDocShareSetting const* s) override {
        return Note("SetDocShareSetting(" +
                    (s ? std::to_string(s->nOutType) + "," + std::to_string(s->bSaveNotify) + "," +
                             std::to_string(s->bSaveInServer)
                       : std::string("null")) +
                    ")");
    }
    HRESULT SetFileFixedFolder(wchar_t const* f) override { return Note("SetFileFixedFolder(" + W(f) + ")"); }

    // Gives an empty string before the first call, where back() on an empty vector would be
    // undefined.
    std::string Last() const { return calls.empty() ? std::string() : calls.back(); }

    std::vector<std::string> calls;
    HRESULT result = 0;
    HRESULT createResult = 0;
    void* controller = nullptr;
    MultiWBViewProtocol* delegate = nullptr;
    uint32_t board = 3;
    std::wstring filter;
    bool emptyFilter = false;
    int supported = 1;

private:
    // The quotes keep an empty text, logged as "", apart from a null pointer, logged as the bare
    // word null.
    static std::string W(wchar_t const* w) {
        return w ? "\"" + ZARIVUVE::WideToUtf8Replacing(w) + "\"" : "null";
    }
    // Returns result so that an operation can record itself and answer in one expression.
    HRESULT Note(const std::string& line) {
        calls.push_back(line);
        return result;
    }
};

}  // namespace wbtest
