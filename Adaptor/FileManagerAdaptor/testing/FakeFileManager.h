// A fake of the file-server client that records every call as a line
// "Name(arg,...)" (GUIDs in their braced text form, wide texts quoted),
// answers `result` and keeps the notification records it was given, so
// that a test can notify through them as the component would.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WUtf8.h"

namespace filetest {

// Most overrides turn their arguments into one line of text and hand it to Note, which appends it
// and answers the preset `result`. The three transfer starts first copy their notification record
// through Keep, and Notify later calls the copied procedure with the copied user data, on
// whichever thread calls Notify. Out parameters get fixed values or the texts a caller has put
// into the public fields. One lock covers the recorded lines and notification records, so a worker
// may notify while the main thread uses the fake.
class FakeFileManager final : public IFileManager {
public:
    HRESULT QueryInterface(GUID const&, void**) override { return E_NOINTERFACE; }
    // The count is not kept: Release never destroys the fake, so whoever declares it decides how
    // long it lives.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, wchar_t*, wchar_t*) override { return Note("Initialize"); }
    HRESULT Login(uint16_t, char const*, char const*, uint32_t, uint8_t, char const*, wchar_t const*,
                  char const*, char const*, IFileListNotify*) override {
        return Note("Login");
    }
    HRESULT Logout() override { return Note("Logout"); }
    HRESULT AddDir(GUID* g, GUID const& p, wchar_t const* n) override {
        return Note("AddDir(" + G(g) + "," + G(&p) + "," + W(n) + ")");
    }
    HRESULT DeleteDir(GUID* g) override { return Note("DeleteDir(" + G(g) + ")"); }
    HRESULT DeleteFile(GUID* g) override { return Note("DeleteFile(" + G(g) + ")"); }
    HRESULT Rename(GUID* g, wchar_t const* n) override { return Note("Rename(" + G(g) + "," + W(n) + ")"); }
    HRESULT MoveFile(GUID* g, GUID* p) override { return Note("MoveFile(" + G(g) + "," + G(p) + ")"); }
    uint32_t StartSendFile(GUID* g, wchar_t const* path, wchar_t const* main, WBASE_NOTIFY* n) override {
        // Kept whatever the answer will be, so a refused start takes an index in Notify's order
        // too.
        Keep(n);
        return static_cast<uint32_t>(Note("StartSendFile(" + G(g) + "," + W(path) + "," + W(main) + ")"));
    }
    uint32_t StartSendFile2(WFILELISTITEM* r, wchar_t const* path, wchar_t const* main,
                            WBASE_NOTIFY* n) override {
        // Copied by value, since the caller's record need not outlive the call. A null record
        // leaves the previous copy standing.
        if (r) record = *r;
        Keep(n);
        Note("StartSendFile2(" + (r ? G(&r->guidFile) : "null") + "," + W(path) + "," + W(main) + ")");
        return saveInServer ? static_cast<uint32_t>(result) : 0;
    }
    HRESULT GetFileSrvInfo(uint32_t id, uint32_t* check, uint16_t* app, char* link, uint32_t size) override {
        // The top bit is set so that wrong widening shows: read as signed, 0xFFFFFFF0 becomes -16
        // instead of 4294967280, and 0xFFFE below becomes -2 instead of 65534.
        if (check) *check = 0xFFFFFFF0u;
        if (app) *app = 0xFFFE;
        // The strict comparison leaves room for the NUL: 255 bytes fit a size of 256, 256 do not.
        // A link that is too long leaves the buffer untouched, and the answer is still `result`.
        if (link && size > srvLink.size()) std::memcpy(link, srvLink.c_str(), srvLink.size() + 1);
        return Note("GetFileSrvInfo(" + std::to_string(id) + "," + std::to_string(size) + ")");
    }
    uint32_t StartRecvFile(GUID* g, uint32_t check, uint16_t app, char const* link, wchar_t const* folder,
                           wchar_t const* name, int8_t reuse, WBASE_NOTIFY* n) override {
        Keep(n);
        return static_cast<uint32_t>(Note("StartRecvFile(" + G(g) + "," + std::to_string(check) + "," +
                                          std::to_string(app) + "," + (link ? link : "null") + "," +
                                          W(folder) + "," + W(name) + "," + std::to_string(reuse) + ")"));
    }
    uint32_t GetSubFileCount(uint32_t id) override {
        return static_cast<uint32_t>(Note("GetSubFileCount(" + std::to_string(id) + ")"));
    }
    HRESULT GetSubFileInfo(uint32_t id, uint32_t index, WSUBFILEITEM* out) override {
        if (out) {
            // Saved before the overwrite, because the same structure carries the caller's values
            // in and the details out.
            given = *out;
            *out = WSUBFILEITEM{};
            std::wcsncpy(out->wszFilePath, L"/tmp/in/a.txt", 255);
            out->dwFileSize = 300;
            out->dwTransferedSize = 120;
            out->bMainFile = 1;
        }
        return Note("GetSubFileInfo(" + std::to_string(id) + "," + std::to_string(index) + ")");
    }
    HRESULT TransferSubFile(uint32_t id, uint32_t index, uint32_t range, int8_t limit) override {
        return Note("TransferSubFile(" + std::to_string(id) + "," + std::to_string(index) + "," +
                    std::to_string(range) + "," + std::to_string(limit) + ")");
    }
    HRESULT StopFile(uint32_t id) override { return Note("StopFile(" + std::to_string(id) + ")"); }
    HRESULT GetProgress(uint32_t id, uint32_t* total, uint32_t* done) override {
        if (total) *total = 0xFFFFFFFFu;
        if (done) *done = 7;
        return Note("GetProgress(" + std::to_string(id) + ")");
    }
    HRESULT GetFileUrl(uint32_t id, wchar_t* buffer, uint32_t size) override {
        // `size` counts wide characters, the NUL included; with size 1 only an empty url is
        // copied.
        if (buffer && size > url.size()) std::wcscpy(buffer, url.c_str());
        return Note("GetFileUrl(" + std::to_string(id) + "," + std::to_string(size) + ")");
    }
    uint32_t GetErrorCode(uint32_t id) override {
        return static_cast<uint32_t>(Note("GetErrorCode(" + std::to_string(id) + ")"));
    }
    int8_t EnableSaveFileInServer() override {
        Note("EnableSaveFileInServer()");
        return saveInServer;
    }
    HRESULT Refresh() override { return Note("Refresh()"); }

    // Calls the record of transfer `index` (in start order) as the file
    // manager would; its answer, or -1 when there is no such record.
    int Notify(size_t index, uint64_t event, int64_t item, uint32_t extra = 0, uint32_t msgID = 0) {
        // The record is copied out and the lock dropped before the call. The callback may wait for
        // the main thread, and if that thread then called the fake while the lock was held,
        // neither could go on.
        WBASE_NOTIFY n;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (index >= records.size()) return -1;
            n = records[index];
        }
        // A msgID of 0 selects the record's own message number, so message 0 itself cannot be sent
        // from here.
        return n.pNotifyProc(msgID ? msgID : n.dwNotifyMsg, event, item, extra, n.dwUserData);
    }
    std::vector<WBASE_NOTIFY> Records() {
        std::lock_guard<std::mutex> hold(lock);
        return records;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    std::string Last() {
        std::lock_guard<std::mutex> hold(lock);
        return calls.empty() ? std::string() : calls.back();
    }

    HRESULT result = 0;
    // Both the answer of EnableSaveFileInServer and the switch that makes StartSendFile2 answer 0.
    int8_t saveInServer = 1;
    std::string srvLink;
    std::wstring url;
    WFILELISTITEM record{};
    WSUBFILEITEM given{};

private:
    static std::string G(GUID const* g) { return g ? ZARIVUVE::GuidToString(*g) : "null"; }
    // Null becomes the bare word null and an empty text becomes two quotes, so the lines tell them
    // apart.
    static std::string W(wchar_t const* w) {
        return w ? "\"" + ZARIVUVE::WideToUtf8Replacing(w) + "\"" : "null";
    }
    HRESULT Note(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(line);
        return result;
    }
    void Keep(WBASE_NOTIFY* n) {
        std::lock_guard<std::mutex> hold(lock);
        if (n) records.push_back(*n);
    }
    // Guards `calls` and `records` only. The public fields are read without it, so set them while
    // no other thread is calling.
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<WBASE_NOTIFY> records;
};

}  // namespace filetest
