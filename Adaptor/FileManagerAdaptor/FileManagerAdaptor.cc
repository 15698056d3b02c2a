/*
 * Passes file-list operations on to the conference's file manager, turning text GUIDs into binary
 * ones, UTF-8 into wide text and 64-bit numbers into the manager's narrower ones. Each operation
 * first asks for the manager and answers 0 when the container no longer holds the one this adaptor
 * was made with. A transfer stores its target in the adaptor's single hop and gives the manager a
 * record with the hop's context number; the static callback uses that number to find the hop and
 * post to the target. Creation, destruction and the manager lookup belong on the main thread.
 */
#include "Adaptor/FileManagerAdaptor/FileManagerAdaptor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileManager/IFileManager.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"

namespace {

// Written into each record and compared again in the callback, which answers 0 to any other id, so
// both places must use the same value.
constexpr uint32_t kFileNotifyMsg = 200;
// The longest name GetFileUrl is given room for: an item's name is a path.
constexpr uint32_t kMaxUrlChars = 32768;
// Answered by the folder and file operations when a GUID cannot be parsed. The transfer starters
// answer 0 instead, because their result is an item number and not an HRESULT.
constexpr HRESULT kBadGuid = static_cast<HRESULT>(0x80070057u);  // E_INVALIDARG

// Keeps the sign when widening: 0x80070057 becomes -2147024809, so callers can test for a failure
// with < 0.
int64_t Signed(HRESULT hr) {
    return static_cast<int64_t>(static_cast<int32_t>(hr));
}

// Widens without a sign: the same 0x80070057 becomes 2147942487. Methods that answer through this
// one never give a negative number, even for a failure.
int64_t Unsigned(uint32_t v) {
    return static_cast<int64_t>(v);
}

// Keeps the low 32 bits: 0x100000002 becomes 2 and -1 becomes 4294967295.
uint32_t Low(int64_t v) {
    return static_cast<uint32_t>(v);
}

// strtoul with base 16 on one field: a number beyond 64 bits gives all ones.
uint64_t HexField(const std::string& field) {
    // Parsing stops at the first character that is not a hex digit, and a field without digits
    // gives 0, so the content of a field never makes the GUID parser fail.
    return std::strtoull(field.c_str(), nullptr, 16);
}

// The longest prefix of UTF-8 text that keeps at most `maxBytes` bytes and
// does not end inside a character.
std::string CutUtf8(const std::string& text, size_t maxBytes) {
    std::string t = text.substr(0, text.find('\0'));
    if (t.size() <= maxBytes) return t;
    // t[end] is the first byte left out. While it is a continuation byte (binary 10xxxxxx) the cut
    // would split a character, so it moves back to that character's start. For a two-byte
    // character and a limit of 1, end goes from 1 to 0 and the result is empty.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;
    return t.substr(0, end);
}

// N is the field's length in wide characters, taken from the array type. Exactly N are copied, so
// the converted buffer must hold that many; this also overwrites whatever the field held.
template <size_t N>
void PutWide(wchar_t (&field)[N], const std::string& text) {
    const std::vector<wchar_t> w = bridge::Utf8ToWideBuffer(text, N);
    std::copy_n(w.data(), N, field);
}

}  // namespace

// Expects hex fields separated by commas: "1,2,3,4,5,6,7,8,9,a,b" gives Data1 = 1, Data2 = 2,
// Data3 = 3 and Data4 = 4 to 0x0b. Fewer than eleven fields give false and a zeroed GUID; fields
// after the eleventh are ignored.
bool stringToGuid2(const std::string& text, GUID& guid) {
    guid = GUID{};
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // The text after the last comma is a field too, and empty fields are kept, so ten commas
        // are just enough.
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 11) return false;
    // Each number is cut to its member's width: 12345 in the second field is stored as 0x2345.
    guid.Data1 = static_cast<uint32_t>(HexField(fields[0]));
    guid.Data2 = static_cast<uint16_t>(HexField(fields[1]));
    guid.Data3 = static_cast<uint16_t>(HexField(fields[2]));
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(HexField(fields[3 + i]));
    return true;
}

// Answers false for a null item or a GUID that cannot be parsed, and the record is then all zero.
// On success the bytes not written below stay zero as well.
bool WFILELISTITEM_OC2CPP(const std::shared_ptr<WFILELISTITEMObj>& m, WFILELISTITEM& r) {
    std::memset(&r, 0, sizeof r);
    if (!m) return false;
    if (!stringToGuid2(m->guidFile, r.guidFile) || !stringToGuid2(m->guidParent, r.guidParent)) {
        // guidFile may already be filled when guidParent fails, so the record is cleared again to
        // keep a half-made item from getting out.
        std::memset(&r, 0, sizeof r);
        return false;
    }
    PutWide(r.FileDisplayName, m->fileDisplayName);
    PutWide(r.FileName, m->fileName);
    PutWide(r.FileExName, m->fileExName);
    r.FileSize = Low(m->fileSize);
    r.CheckCode = Low(m->checkCode);
    r.CreatorID = Low(m->creatorID);
    r.FileType = static_cast<int16_t>(m->fileType);
    r.FileWidth = static_cast<int16_t>(m->fileWidth);
    r.FileHeight = static_cast<int16_t>(m->fileHeight);
    r.SubFileCount = static_cast<int16_t>(m->subFileCount);
    PutWide(r.FileUrl, m->fileUrl);
    r.ServerAppID = static_cast<uint16_t>(m->fileServerAppID);
    // One byte less than the field, so that the zero left by the memset ends the text; the memcpy
    // below adds no terminator.
    const std::string link = CutUtf8(m->fileServerAddrLink, sizeof r.ServerAddrLink - 1);
    std::memcpy(r.ServerAddrLink, link.data(), link.size());
    return true;
}

// A null item is no error here: it yields a zeroed record, which GetSubFileInfo can then use as a
// plain output buffer.
void WSUBFILEITEM_OC2CPP(const std::shared_ptr<WSUBFILEITEMObj>& s, WSUBFILEITEM& r) {
    std::memset(&r, 0, sizeof r);
    if (!s) return;
    PutWide(r.wszFilePath, s->wszFilePath);
    r.dwFileSize = s->dwFileSize;
    r.dwTransferedSize = s->dwTransferedSize;
    r.bMainFile = static_cast<uint8_t>(s->bMainFile);
}

// ---- FileManagerAdaptor ----

std::shared_ptr<FileManagerAdaptor> FileManagerAdaptor::create(CConfDataContainer* container) {
    QV_ASSERT_MAIN_THREAD();
    // A null container stands for the shared instance. Without a file manager in it there is
    // nothing to wrap, and the caller gets null.
    if (!container) container = CConfDataContainer::getInstance();
    if (!container->m_pFileManager) return nullptr;
    return std::shared_ptr<FileManagerAdaptor>(new FileManagerAdaptor(container, container->m_pFileManager));
}

FileManagerAdaptor::FileManagerAdaptor(CConfDataContainer* container, IFileManager* manager)
    : m_pContainer(container), m_pFileManager(manager), m_pHop(bridge::NotifyHop<FileNotifyArray>::make()) {}

FileManagerAdaptor::~FileManagerAdaptor() {
    QV_ASSERT_MAIN_THREAD();
    // Cuts the link to the target: the manager may still hold records with this hop's number, and
    // their notifications must not reach it once the adaptor is gone.
    m_pHop->revoke();
    m_pFileManager = nullptr;
}

// The stored pointer is only compared here, not followed. If the container has dropped the manager
// or holds a different one, this adaptor stays without a manager and does not switch to the new
// one.
IFileManager* FileManagerAdaptor::pFileManager() const {
    QV_ASSERT_MAIN_THREAD();
    return m_pContainer->m_pFileManager == m_pFileManager ? m_pFileManager : nullptr;
}

// Declares `f` for the rest of the method and may return from it. It expands to several
// statements, so it has to stand on its own at the start of a body and not as the branch of an if.
#define QV_FILES_OR(missing)          \
    IFileManager* f = pFileManager(); \
    if (!f) return missing

int32_t FileManagerAdaptor::AddDir(const std::string& guid, const std::string& GuidParent,
                                   const std::string& DisplayName) {
    QV_FILES_OR(0);
    GUID folder, parent;
    if (!stringToGuid2(guid, folder) || !stringToGuid2(GuidParent, parent)) return kBadGuid;
    // The wide text is a temporary that lives until the call returns, so the pointer is valid for
    // the manager only during the call. The same holds for the other text arguments in these
    // methods.
    return f->AddDir(&folder, parent, bridge::Utf8ToWideWhole(DisplayName).data());
}

int32_t FileManagerAdaptor::DeleteDir(const std::string& guid) {
    QV_FILES_OR(0);
    GUID g;
    if (!stringToGuid2(guid, g)) return kBadGuid;
    return f->DeleteDir(&g);
}

int32_t FileManagerAdaptor::DeleteFile(const std::string& guid) {
    QV_FILES_OR(0);
    GUID g;
    if (!stringToGuid2(guid, g)) return kBadGuid;
    return f->DeleteFile(&g);
}

int32_t FileManagerAdaptor::Rename(const std::string& guid, const std::string& DiplayName) {
    QV_FILES_OR(0);
    GUID g;
    if (!stringToGuid2(guid, g)) return kBadGuid;
    return f->Rename(&g, bridge::Utf8ToWideWhole(DiplayName).data());
}

int32_t FileManagerAdaptor::MoveFile(const std::string& guid, const std::string& GuidParent) {
    QV_FILES_OR(0);
    GUID g, parent;
    if (!stringToGuid2(guid, g) || !stringToGuid2(GuidParent, parent)) return kBadGuid;
    return f->MoveFile(&g, &parent);
}

// There is one hop for the whole adaptor, so this also redirects notifications of transfers
// already running.
void FileManagerAdaptor::setTargetAction(const std::weak_ptr<void>& target, FileAction action) {
    m_pHop->set(target, std::move(action));
}

namespace {

WBASE_NOTIFY Record(uint64_t context) {
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = &FileManagerAdaptor::OnFileManagerMsgCallback;
    n.dwNotifyMsg = kFileNotifyMsg;
    n.dwUserData = context;
    return n;
}

}  // namespace

uint32_t FileManagerAdaptor::StartSendFile(const std::string& guid, const std::string& FilePath,
                                           const std::string& MainFileName,
                                           const std::weak_ptr<void>& Delegate, FileAction Action) {
    QV_FILES_OR(0);
    // Set before the transfer starts, so a notification sent during the start already finds its
    // target. It also means that the new target stays in place when the GUID turns out to be bad
    // and 0 is answered.
    setTargetAction(Delegate, std::move(Action));
    GUID g;
    if (!stringToGuid2(guid, g)) return 0;
    WBASE_NOTIFY notify = Record(m_pHop->context());
    return f->StartSendFile(&g, bridge::Utf8ToWideWhole(FilePath).data(),
                            bridge::Utf8ToWideWhole(MainFileName).data(), &notify);
}

uint32_t FileManagerAdaptor::StartSendFile2(const std::shared_ptr<WFILELISTITEMObj>& item,
                                            const std::string& FilePath, const std::string& MainFileName,
                                            const std::weak_ptr<void>& Delegate, FileAction Action) {
    QV_FILES_OR(0);
    setTargetAction(Delegate, std::move(Action));
    WFILELISTITEM record;
    if (!WFILELISTITEM_OC2CPP(item, record)) return 0;
    WBASE_NOTIFY notify = Record(m_pHop->context());
    return f->StartSendFile2(&record, bridge::Utf8ToWideWhole(FilePath).data(),
                             bridge::Utf8ToWideWhole(MainFileName).data(), &notify);
}

int32_t FileManagerAdaptor::GetFileSrvInfo(int64_t itemID, int64_t* CheckCode, int32_t* ApplicationID,
                                           std::string& ServerAddrLink, int64_t size) {
    QV_FILES_OR(0);
    char buffer[256] = {};
    uint32_t check = 0;
    uint16_t app = 0;
    // At most the local buffer's 256 bytes are offered, whatever the caller asks for: -1 becomes
    // 4294967295 and is then limited to 256.
    const uint32_t capacity = std::min<uint32_t>(Low(size), sizeof buffer);
    const HRESULT hr = f->GetFileSrvInfo(Low(itemID), &check, &app, buffer, capacity);
    // Ends the text even if the manager filled the buffer. The outputs below are written on
    // failure too, with the zeros set above where the manager wrote nothing.
    buffer[sizeof buffer - 1] = '\0';
    if (CheckCode) *CheckCode = check;
    if (ApplicationID) *ApplicationID = app;
    ServerAddrLink = ZARIVUVE::WideToUtf8Replacing(ZARIVUVE::Utf8ToWideReplacing(buffer));
    return hr;
}

uint32_t FileManagerAdaptor::StartRecvFile(const std::string& guid, int64_t CheckCode, int32_t ApplicationID,
                                           const std::string& ServerAddrLink, const std::string& FilePath,
                                           const std::string& FileName, BOOL Append,
                                           const std::weak_ptr<void>& Delegate, FileAction Action) {
    QV_FILES_OR(0);
    setTargetAction(Delegate, std::move(Action));
    GUID g;
    if (!stringToGuid2(guid, g)) return 0;
    WBASE_NOTIFY notify = Record(m_pHop->context());
    const std::string link = ServerAddrLink.substr(0, ServerAddrLink.find('\0'));
    // Only the low 16 bits of the application number go on: 65537 arrives as 1.
    return f->StartRecvFile(&g, Low(CheckCode), static_cast<uint16_t>(ApplicationID), link.c_str(),
                            bridge::Utf8ToWideWhole(FilePath).data(),
                            bridge::Utf8ToWideWhole(FileName).data(), Append, &notify);
}

int64_t FileManagerAdaptor::GetSubFileCount(int64_t itemID) {
    QV_FILES_OR(0);
    return Unsigned(f->GetSubFileCount(Low(itemID)));
}

int64_t FileManagerAdaptor::GetSubFileInfo(int64_t itemID, int64_t FileIndex,
                                           const std::shared_ptr<WSUBFILEITEMObj>& SubFile) {
    QV_FILES_OR(0);
    WSUBFILEITEM record;
    // The caller's values go into the record first, so the manager sees them. They are replaced
    // only after a success; on failure the caller's object stays as it was.
    WSUBFILEITEM_OC2CPP(SubFile, record);
    const HRESULT hr = f->GetSubFileInfo(Low(itemID), Low(FileIndex), &record);
    if (SubFile && SUCCEEDED(hr)) {
        SubFile->wszFilePath = bridge::WideBufferToUtf8(record.wszFilePath, 256, 4 * 256);
        SubFile->dwFileSize = record.dwFileSize;
        SubFile->dwTransferedSize = record.dwTransferedSize;
        SubFile->bMainFile = static_cast<BOOL>(record.bMainFile);
    }
    return Signed(hr);
}

int64_t FileManagerAdaptor::TransferSubFile(int64_t itemID, int64_t FileIndex, int64_t Range,
                                            BOOL LimitRange) {
    QV_FILES_OR(0);
    return Signed(f->TransferSubFile(Low(itemID), Low(FileIndex), Low(Range), LimitRange));
}

int64_t FileManagerAdaptor::StopFile(int64_t itemID) {
    QV_FILES_OR(0);
    return Signed(f->StopFile(Low(itemID)));
}

int64_t FileManagerAdaptor::GetProgress(int64_t itemID, int64_t* TotalBytes, int64_t* TransferedBytes) {
    QV_FILES_OR(0);
    // Both counters go in as well as out. A null pointer is replaced by a local 0, so the manager
    // always gets valid addresses, and the write-back happens even when the call fails.
    uint32_t total = TotalBytes ? Low(*TotalBytes) : 0, done = TransferedBytes ? Low(*TransferedBytes) : 0;
    const HRESULT hr = f->GetProgress(Low(itemID), &total, &done);
    if (TotalBytes) *TotalBytes = total;
    if (TransferedBytes) *TransferedBytes = done;
    return Unsigned(static_cast<uint32_t>(hr));
}

int64_t FileManagerAdaptor::GetFileUrl(int64_t itemID, std::string& FileUrl, int64_t Size) {
    QV_FILES_OR(0);
    // Zero becomes 1 and -1 becomes 32768. The lower bound matters because the last element is
    // written below and must exist.
    const uint32_t chars = std::clamp<uint32_t>(Low(Size), 1, kMaxUrlChars);
    std::vector<wchar_t> buffer(chars, L'\0');
    const HRESULT hr = f->GetFileUrl(Low(itemID), buffer.data(), chars);
    buffer[chars - 1] = L'\0';
    // A failure empties the caller's text and does not keep the old one. The output limit is four
    // bytes for each wide character, the longest a UTF-8 character can be.
    FileUrl =
        SUCCEEDED(hr) ? bridge::WideBufferToUtf8(buffer.data(), chars, 4 * size_t{chars}) : std::string();
    return Unsigned(static_cast<uint32_t>(hr));
}

int64_t FileManagerAdaptor::GetErrorCode(int64_t itemID) {
    QV_FILES_OR(0);
    return Unsigned(f->GetErrorCode(Low(itemID)));
}

BOOL FileManagerAdaptor::EnableSaveFileInServer() {
    QV_FILES_OR(0);
    return f->EnableSaveFileInServer() ? 1 : 0;
}

int64_t FileManagerAdaptor::Refresh() {
    QV_FILES_OR(0);
    return Signed(f->Refresh());
}

// Called by the manager with the record's user data as context. That is a number to look up, not
// an address, so a notification arriving after the adaptor is gone finds no live hop and is
// answered with 0.
int8_t FileManagerAdaptor::OnFileManagerMsgCallback(uint32_t msgID, uint64_t wParam, int64_t lParam,
                                                    uint32_t reserved, uint64_t context) {
    if (msgID != kFileNotifyMsg) return 0;
    auto hop = bridge::NotifyContexts::find<bridge::NotifyHop<FileNotifyArray>>(context);
    if (!hop) return 0;
    // lParam is carried as unsigned, so -1 arrives as 2^64 - 1 and a receiver that needs the sign
    // has to cast it back.
    const FileNotifyArray values{kFileNotifyMsg, wParam, static_cast<uint64_t>(lParam), reserved};
    return hop->postAndWait(values) ? 1 : 0;
}
