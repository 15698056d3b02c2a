// What the file servers send a client: the first byte picks the reader (0 a
// transfer message, decoded and then handed to the transfer's readers; 1 a
// file-server command, unpacked, parsed and handed to the file list's
// reader), the rest is one session payload. What reaches a reader must lie
// within the payload, and texts in records must be terminated within their
// fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "FileMP/FileMsgProcessor.h"
#include "FileManager/FileMgrMsgProcessor.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"

namespace {

// Aborts because a fuzzer records a crash as a finding; unlike assert, the check also stays in
// builds with NDEBUG.
void Require(bool ok) {
    if (!ok) std::abort();
}

// Taking the array by reference makes N the declared size of the field. The search stops there, so
// a text that fills all N places without a zero fails instead of being read further.
template <size_t N>
void Terminated(wchar_t const (&text)[N]) {
    Require(wmemchr(text, L'\0', N) != nullptr);
}
template <size_t N>
void Terminated(char const (&text)[N]) {
    Require(std::memchr(text, '\0', N) != nullptr);
}

// One object serves as both the control and the data reader. Callbacks that receive no name or
// data have nothing to check and just accept.
class Readers : public CFileControlMsgReader, public CFileDataMsgReader {
public:
    // m_pEnd is one past the last byte. Only pointers are kept, so the payload must outlive the
    // readers.
    Readers(uint8_t const* begin, uint32_t length) : m_pBegin(begin), m_pEnd(begin + length) {}
    bool OnBye(uint32_t, uint32_t, uint16_t) override { return true; }
    bool OnSendLoginRep(uint32_t, uint32_t, uint16_t, wchar_t* name, uint16_t) override { return Name(name); }
    bool OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, wchar_t* name, uint16_t) override {
        return Name(name);
    }
    bool OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override {
        return true;
    }
    bool OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem& item, uint16_t, uint16_t) override {
        Require(item.strName.size() <= FileMsg::kMaxNameBytes);
        return true;
    }
    bool OnSendOK(uint32_t, uint16_t) override { return true; }
    bool OnRecvOK(uint32_t, uint16_t) override { return true; }
    bool OnSeek(uint32_t, uint32_t, uint16_t) override { return true; }
    bool OnFileData(uint32_t, uint32_t, uint8_t* data, uint32_t length, uint16_t) override {
        // Data may end exactly at the payload's end: in a payload of 10 bytes, 6 bytes from offset
        // 4 pass and 7 fail. With length 0 the pointer is not looked at.
        Require(length == 0 || (data >= m_pBegin && data + length <= m_pEnd));
        return true;
    }

private:
    bool Name(wchar_t const* name) {
        // The limit is in bytes while wcslen counts characters, so this is a loose upper bound.
        Require(name && std::wcslen(name) <= FileMsg::kMaxNameBytes);
        return true;
    }
    uint8_t const* m_pBegin;
    uint8_t const* m_pEnd;
};

class ListReader : public IFileMgrMsgReader {
public:
    bool OnLoginRep(uint32_t, uint16_t, uint8_t, int8_t) override { return true; }
    bool OnSendFileRep(GUID const&, uint16_t, uint32_t, uint16_t, char const* link) override {
        return Link(link);
    }
    bool OnAddFileRep(GUID const&, uint16_t) override { return true; }
    bool OnAddFile(WFILELISTITEM const& item) override { return Item(item); }
    bool OnDelFileRep(GUID const&, uint16_t) override { return true; }
    bool OnDelFile(GUID const&) override { return true; }
    bool OnAddDir(WFILELISTITEM const& item) override { return Item(item); }
    bool OnDelDir(GUID const&) override { return true; }
    bool OnAddDirRep(GUID const&, uint16_t) override { return true; }
    bool OnDelDirRep(GUID const&, uint16_t) override { return true; }
    bool OnRenameRep(GUID const&, wchar_t const* name, uint16_t) override {
        // A null name is accepted. For others, wcslen has to find a terminator, so the whole text
        // gets read.
        Require(!name || std::wcslen(name) < 4096);
        return true;
    }
    bool OnMoveFileRep(GUID const&, GUID const&, uint16_t) override { return true; }
    bool OnRecvFileRep(GUID const&, uint16_t, uint32_t, uint16_t, char const* link) override {
        return Link(link);
    }

private:
    static bool Link(char const* link) {
        Require(!link || std::strlen(link) < 65536);
        return true;
    }
    static bool Item(WFILELISTITEM const& item) {
        Terminated(item.FileDisplayName);
        Terminated(item.FileName);
        Terminated(item.FileExName);
        Terminated(item.FileUrl);
        Terminated(item.ServerAddrLink);
        return true;
    }
};

void Transfer(std::vector<uint8_t>& payload) {
    const uint32_t len = static_cast<uint32_t>(payload.size());
    FileMsgUnit unit;
    // Decoded once here on its own, so the data range is checked even if the processor does not
    // hand the message on.
    if (DecodeFileMsg(payload.data(), len, unit) && unit.id == FileMsg::kFileData)
        Require(unit.data >= payload.data() && unit.data + unit.dataLength <= payload.data() + len);
    // Locals are destroyed in reverse order, so the processor goes before the session manager and
    // the readers it was given.
    qvtest::FakeSessionManager sessions;
    Readers readers(payload.data(), len);
    CFileMsgProcessor processor;
    Require(processor.Init(&sessions, &readers, &readers));
    processor.ProcessMsg(1, 2, payload.data(), len, 3);
}

void FileServer(std::vector<uint8_t> const& payload) {
    qvtest::FakeSessionManager sessions;
    ListReader reader;
    CFileMgrMsgProcessor processor;
    Require(processor.Init(&sessions, &reader));
    processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()));
    // Released while the session manager and the reader still exist.
    processor.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte is required, but the payload may be empty. At most 65535 bytes are left
    // for it, so the casts to uint32_t lose nothing.
    if (size < 1 || size > 65536) return 0;
    // A copy of exactly the payload's length: a read past it shows.
    std::vector<uint8_t> payload(data + 1, data + size);
    // Other selector values run nothing.
    if (data[0] == 0)
        Transfer(payload);
    else if (data[0] == 1)
        FileServer(payload);
    return 0;
}
