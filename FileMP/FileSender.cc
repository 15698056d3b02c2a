/*
 * Uploads a file or a folder as a list of sub-files. Start splits the path, CreateSession builds
 * the list and starts compression when asked for, and the sign-in reply opens the way for
 * SendNextFile, which picks one sub-file and offers it. An accepted offer opens a channel, and
 * later events (a channel's end, a finished compression, a request from the caller) lead back to
 * SendNextFile. They share m_nPendingIndex, the one unanswered offer, and the dwChannelID, bReady
 * and bDone marks of the sub-files, which decide what can be offered next.
 */
#include "FileMP/FileSender.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "FileMP/FileMPFileHelper.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

std::wstring Wide(std::string const& utf8) {
    std::wstring out;
    ZARIVUVE::Utf8ToWide(utf8.c_str(), out);
    return out;
}

std::string Utf8(std::wstring const& wide) {
    std::string out;
    ZARIVUVE::WideToUtf8(wide, out);
    return out;
}

// Folds one wchar_t at a time by the C locale in force, so which letters outside ASCII count as
// equal depends on that locale.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

bool SameIgnoringCase(std::wstring const& a, std::wstring const& b) {
    return Lower(a) == Lower(b);
}

}  // namespace

CFileSender::CFileSender() = default;

// Called here because a virtual call from the base destructor no longer reaches this class's Stop,
// and the work folder would stay behind.
CFileSender::~CFileSender() {
    Stop();
}

// "/a/b.txt" becomes folder "/a" and file "b.txt". A path that stat cannot find is taken for a
// folder here; it then yields no sub-files, and MakeSubFileList reports kNoFile.
HRESULT CFileSender::Start(GUID const& fileGuid, uint32_t transferID, uint32_t userID, uint32_t checkCode,
                           uint16_t serverAppID, char const* serverAddrLink, uint8_t compress,
                           wchar_t const* path, wchar_t const* mainFileName, WBASE_NOTIFY const& notify) {
    if (!path) return E_POINTER;
    std::string utf8;
    if (!ZARIVUVE::WideToUtf8(path, utf8) || utf8.empty()) return E_INVALIDARG;
    std::wstring folder = path;
    struct stat st {};
    if (stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const size_t slash = folder.rfind(L'/');
        if (slash == std::wstring::npos) return E_INVALIDARG;
        m_strFileName = folder.substr(slash + 1);
        folder.resize(slash);
        // "/b.txt" leaves nothing before its slash, so the folder is the root itself.
        if (folder.empty()) folder = L"/";
    }
    if (mainFileName) m_strMainFileName = mainFileName;
    m_bCompress = compress;
    return CFileTransfer::Start(fileGuid, transferID, userID, checkCode, serverAppID, serverAddrLink,
                                folder.c_str(), notify);
}

void CFileSender::Stop() {
    m_bFinished = false;
    CFileTransfer::Stop();
    // The compression thread has to end before its folder is removed, or a task still running
    // could write into it.
    if (m_pEncrypt) m_pEncrypt->Stop();
    // The compressed copies are ours: none is left behind.
    FileMPPath::RemoveWorkFolder(Utf8(m_strWorkFolder));
    m_strWorkFolder.clear();
}

// The list comes after the base's session and before the sign-in request, which needs its count,
// total and main file name.
bool CFileSender::CreateSession() {
    return CFileTransfer::CreateSession() && MakeSubFileList();
}

namespace {

using Found = std::vector<std::pair<std::wstring, uint64_t>>;

// Every regular file below the folder (links are not followed), shorter
// names first, names of one length by their characters; the names keep
// their case.
Found FilesBelow(std::string const& folder) {
    namespace fs = std::filesystem;
    // A folder that cannot be opened gives an empty list. An error on a single entry does not end
    // the walk, because the next increment sets ec anew.
    std::error_code ec;
    Found found;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::wstring name = Wide(fs::relative(it->path(), folder, ec).generic_string());
        // On failure file_size returns the largest uintmax_t value, so a file whose size cannot be
        // read is turned down later by Sendable.
        found.emplace_back(name, it->file_size(ec));
    }
    // Directory order is unspecified; sorting gives the same files the same indexes on each run.
    // "z.txt" comes before "aa.txt", as 5 characters are fewer than 6.
    std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) {
        if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
        return a.first < b.first;
    });
    return found;
}

// What the wire cannot carry is refused rather than sent short or cut.
bool Sendable(std::wstring const& name, uint64_t size) {
    std::string wire;
    // Sizes travel in 32 bits: 0xFFFFFFFF bytes still pass, one byte more does not.
    if (size > 0xFFFFFFFFull || !FileMPPath::IsSafeRelativeName(name) ||
        !CFileMsgProcessor::NameBytes(name.c_str(), wire)) {
        FrameLogPrint(1, "FileSender: \"%s\" cannot be sent (size %llu)\n", Utf8(name).c_str(),
                      static_cast<unsigned long long>(size));
        return false;
    }
    return true;
}

}  // namespace

bool CFileSender::CollectSubFiles(std::vector<SubFileItem>& list, uint64_t& total) const {
    const std::string folder = FolderUtf8();
    Found candidates;
    if (!m_strFileName.empty()) {
        struct stat st {};
        const std::string path = FileMPPath::Join(folder, Utf8(m_strFileName));
        // lstat does not follow links, so a named file that is itself a link is not listed, just
        // as in a folder walk.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            candidates.emplace_back(m_strFileName, static_cast<uint64_t>(st.st_size));
    } else {
        candidates = FilesBelow(folder);
    }
    bool refused = false;
    for (auto const& [name, size] : candidates) {
        if (!Sendable(name, size)) {
            // The loop goes on after a refusal so that the log names each file that cannot be
            // sent, not just the first.
            refused = true;
            continue;
        }
        SubFileItem item;
        item.dwSize = static_cast<uint32_t>(size);
        item.bCompress = m_bCompress;
        // The whole relative name is compared, so a main file in a subfolder matches only with its
        // folder part. An empty main name matches nothing.
        item.bMainFile = SameIgnoringCase(name, m_strMainFileName) ? 1 : 0;
        item.strName = name;
        total += size;
        list.push_back(std::move(item));
    }
    return !refused;
}

bool CFileSender::MakeSubFileList() {
    // A list left from an earlier run is not replaced; the start fails instead.
    if (!m_SubFiles.empty()) {
        m_dwLocalError = FileErr::kNotStarted;
        return false;
    }
    std::vector<SubFileItem> list;
    uint64_t total = 0;
    const bool refused = !CollectSubFiles(list, total);
    // Each file can fit in 32 bits while the sum does not: two files of 3 GB pass Sendable but are
    // refused together here.
    if (refused || total > 0xFFFFFFFFull) {
        m_dwLocalError = FileErr::kNotStarted;
        return false;
    }
    if (list.empty()) {
        m_dwLocalError = FileErr::kNoFile;
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].dwIndex = static_cast<uint32_t>(i);
        // The first sub-file is the default main file and a marked one takes its place. If several
        // names differ only in case, the last of them wins. The name is kept as it is spelled on
        // disk.
        if (i == 0 || list[i].bMainFile) m_strMainFileName = list[i].strName;
    }
    {
        // The list is prepared outside the lock and moved in together with its totals, so a holder
        // of the lock never sees one without the other.
        ZARIVUVE::WAutoLock hold(&m_StateLock);
        m_SubFiles = std::move(list);
        m_dwTotalBytes = static_cast<uint32_t>(total);
        m_dwSubFileCount = static_cast<uint32_t>(m_SubFiles.size());
    }
    return !m_bCompress || StartCompression();
}

// The queue, the tasks and their priorities are set before the thread starts, so its first pick
// already respects a pending request. Tasks start at -1, below the values used for requested
// sub-files, and so run in list order until one is raised.
bool CFileSender::StartCompression() {
    m_strWorkFolder = Wide(FileMPPath::MakeWorkFolder(Utf8(m_strDirectory), "qvf-send-"));
    if (m_strWorkFolder.empty()) {
        m_dwLocalError = FileErr::kCompression;
        return false;
    }
    m_pEncrypt = std::make_unique<CFileEncryptThread>();
    m_pEncrypt->SetQueue(&m_NodePool, &m_Queue, this);
    for (SubFileItem const& item : m_SubFiles)
        m_pEncrypt->AddTask(item.dwIndex, (m_strFolder + item.strName).c_str(),
                            (m_strWorkFolder + item.strName).c_str(), -1);
    AdjustTransferEncryptPriority();
    WBASE_NOTIFY none{};
    if (!m_pEncrypt->Start(none)) {
        m_dwLocalError = FileErr::kCompression;
        return false;
    }
    return true;
}

// The name is appended without a separator, so both folder strings must already end in a slash.
std::wstring CFileSender::SourcePath(SubFileItem const& item) const {
    return (m_bCompress ? m_strWorkFolder : m_strFolder) + item.strName;
}

void CFileSender::OnSessionCreated() {
    if (m_Processor.WriteSendLoginReq(m_dwUserID, m_dwCheckCode, m_FileGuid, m_dwTotalBytes.load(),
                                      static_cast<uint16_t>(m_SubFiles.size()), m_strMainFileName.c_str(),
                                      m_wSessionID) != S_OK)
        FailTransfer(FileErr::kSessionClosed);
}

// Returns false for a reply that is not for this session or comes after sign-in, and true for a
// refused sign-in, because that reply has been dealt with.
bool CFileSender::OnSendLoginRep(uint32_t, uint32_t, uint16_t result, wchar_t* name, uint16_t session) {
    if (!IsControlSession(session) || m_bLogin.load()) return false;
    if (!AcceptSignIn(result, name)) return true;
    m_bLogin = 1;
    SendNextFile();
    return true;
}

void CFileSender::OnSend() {
    // A SendReq the control session could not take is offered again.
    SendNextFile();
}

namespace {

bool SendCandidate(CFileTransfer&, SubFileItem const& s) {
    return s.dwChannelID == 0 && !s.bDone;
}

}  // namespace

void CFileSender::SendNextFile() {
    // One offer may be open at a time. OnSendRep clears the pending index and calls back here,
    // which is how the second channel gets filled.
    if (m_nPendingIndex != -1 || m_bFinished.load() || m_dwLocalError.load() != 0 ||
        m_Channels.size() >= kMaxChannels || !m_bLogin.load())
        return;
    // The window may yield a sub-file whose compressed copy is not ready, since SendCandidate does
    // not look at bReady. The method then returns at the test below instead of serving others out
    // of turn, and OnFileTaskComplete calls it again.
    int32_t chosen = PickInWindow(&SendCandidate);
    if (chosen < 0) {
        // With nothing left to send in the window the request is dropped. Otherwise
        // InternalTransferSubFile would ignore a new request for the same index.
        m_nRequestIndex = -1;
        for (SubFileItem const& s : m_SubFiles) {
            if (SendCandidate(*this, s) && (!m_bCompress || s.bReady)) {
                chosen = static_cast<int32_t>(s.dwIndex);
                break;
            }
        }
        if (chosen < 0) {
            // No candidate does not mean finished: a sub-file may still be compressing or on a
            // channel. The transfer ends only when no channel is open, no task is listed and every
            // sub-file is done.
            const bool tasksLeft = m_pEncrypt && m_pEncrypt->GetTaskCount() > 0;
            bool pending = false;
            for (SubFileItem const& s : m_SubFiles) pending = pending || !s.bDone;
            if (m_Channels.empty() && !tasksLeft && !pending) FinishTransfer();
            return;
        }
        // Only the requested window is served while the limit holds.
        if (m_bLimit.load()) return;
    }
    SubFileItem& item = m_SubFiles[static_cast<size_t>(chosen)];
    // Offered once its compressed copy exists, with the compressed size.
    if (m_bCompress && !item.bReady) {
        m_nPendingIndex = -1;
        return;
    }
    // A failed write takes the mark back. No reply would come to clear it, and every later call
    // would return at the first test.
    m_nPendingIndex = chosen;
    if (m_Processor.WriteSendReq(item, m_wSessionID) != S_OK) m_nPendingIndex = -1;
}

bool CFileSender::OnSendRep(uint32_t, uint32_t, uint32_t channelID, uint32_t channelTag, uint16_t index,
                            uint16_t result, uint16_t session) {
    // Only an answer to the open offer is accepted; a late or repeated one finds another index or
    // -1 and is left unhandled.
    if (!IsControlSession(session) || m_nPendingIndex < 0 || index != m_nPendingIndex) return false;
    // A refusal of one sub-file ends the whole transfer.
    if (result != 0) {
        m_nPendingIndex = -1;
        FailTransfer(ErrorCodeFromResult(result));
        return true;
    }
    if (index >= m_SubFiles.size()) {
        FailTransfer(FileErr::kNotStarted);
        return true;
    }
    // A channel of another sub-file, or none, would mark the wrong one sent.
    if (ChannelIdTaken(channelID, index)) {
        FrameLogPrint(1, "FileSender: channel %u for sub-file %u is not free; refused\n", channelID, index);
        m_nPendingIndex = -1;
        FailTransfer(FileErr::kNotStarted);
        return true;
    }
    SubFileItem& item = m_SubFiles[index];
    auto* channel = new CFileSendChannel();
    // With compression, dwSize and SourcePath both refer to the compressed copy, so the announced
    // length matches the file being read. The channel is deleted here only if InitChannel fails.
    if (!InitChannel(channel, channelID, channelTag, item.dwSize, SourcePath(item).c_str(), 1, 0)) {
        delete channel;
        m_nPendingIndex = -1;
        FailTransfer(FileErr::kNotStarted);
        return true;
    }
    item.dwChannelID = channelID;
    item.dwChannelTag = channelTag;
    m_nPendingIndex = -1;
    SendNextFile();
    return true;
}

// The id must not be 0: that marks a sub-file without a channel, so the first such one would
// match.
int32_t CFileSender::SubFileOfChannel(uint32_t channelID) const {
    for (SubFileItem const& s : m_SubFiles)
        if (s.dwChannelID == channelID) return static_cast<int32_t>(s.dwIndex);
    return -1;
}

// The index is looked up before dwChannelID is cleared, as the id is the only link between channel
// and sub-file. Notify comes before SendNextFile so that the last sub-file is reported before the
// transfer can finish.
void CFileSender::OnChannelFinished(uint32_t channelID) {
    CFileChannel* channel = FindChannel(channelID);
    const int32_t index = SubFileOfChannel(channelID);
    if (!channel || index < 0) return;
    CloseChannel(channelID);
    SubFileItem& item = m_SubFiles[static_cast<size_t>(index)];
    item.dwChannelID = 0;
    item.dwTransfered = item.dwSize;
    item.bDone = 1;
    item.dwFailures = 0;
    m_dwFinishedBytes += item.dwSize;
    Notify(WFILE_NOTIFY_SUBFILE, static_cast<uint32_t>(index));
    SendNextFile();
}

void CFileSender::OnChannelError(uint32_t channelID) {
    CFileChannel* channel = FindChannel(channelID);
    const int32_t index = SubFileOfChannel(channelID);
    if (!channel) return;
    // Only the server's RecvOK proves that a sub-file arrived: a channel
    // that failed is offered again, whatever it had sent.
    const uint32_t error = channel->GetError();
    CloseChannel(channelID);
    if (index < 0) return;
    SubFileItem& item = m_SubFiles[static_cast<size_t>(index)];
    item.dwChannelID = 0;
    // Four failures in a row lead to a new offer, the fifth ends the transfer; a finished channel
    // sets the count back to 0. Errors in opening or seeking the local file are passed on as they
    // are, others become kSessionClosed.
    if (++item.dwFailures >= kMaxChannelFailures) {
        FrameLogPrint(1, "FileSender: sub-file %d failed %u times (channel error %u)\n", index,
                      item.dwFailures, error);
        FailTransfer(error == CFileChannel::kErrOpen || error == CFileChannel::kErrSeek
                         ? error
                         : FileErr::kSessionClosed);
        return;
    }
    SendNextFile();
}

// A request made before sign-in is only remembered and used to reorder compression. An offer still
// unanswered is not withdrawn; the requested sub-file follows once the answer is in.
void CFileSender::InternalTransferSubFile(uint32_t index) {
    if (index >= m_SubFiles.size() || static_cast<int32_t>(index) == m_nRequestIndex) return;
    m_nRequestIndex = static_cast<int32_t>(index);
    SubFileItem const& wanted = m_SubFiles[index];
    if (m_bLogin.load() && wanted.dwChannelID == 0 && !wanted.bDone) {
        // Every open channel gives way; its sub-file is offered again later.
        std::vector<uint32_t> open;
        // The ids are copied first because closing a channel may change m_Channels during the
        // walk. Channels closed this way do not count as failures.
        for (auto const& [id, channel] : m_Channels) open.push_back(id);
        for (uint32_t id : open) {
            const int32_t carried = SubFileOfChannel(id);
            CloseChannel(id);
            if (carried >= 0) m_SubFiles[static_cast<size_t>(carried)].dwChannelID = 0;
        }
    }
    AdjustTransferEncryptPriority();
    SendNextFile();
}

// Priorities fall with distance from the requested index. For index 5 and a range of 2, sub-file 5
// gets 100, 6 and 4 get 99, 7 and 3 get 98. The later neighbour is set first, so when both move it
// runs first. Signed 64-bit values keep the sums and differences from wrapping at the ends of the
// list.
void CFileSender::AdjustTransferEncryptPriority() {
    if (!m_pEncrypt || m_pEncrypt->GetTaskCount() == 0) return;
    const int64_t count = static_cast<int64_t>(m_SubFiles.size());
    const int64_t r = m_nRequestIndex;
    if (r < 0 || r >= count) return;
    if (!m_SubFiles[r].bReady) m_pEncrypt->SetTaskPriority(static_cast<uint32_t>(r), 100);
    const int64_t range = m_dwRange.load();
    for (int64_t k = 1; k <= range; ++k) {
        if (r + k < count && !m_SubFiles[r + k].bReady)
            m_pEncrypt->SetTaskPriority(static_cast<uint32_t>(r + k), static_cast<int32_t>(100 - k));
        if (r >= k && !m_SubFiles[r - k].bReady)
            m_pEncrypt->SetTaskPriority(static_cast<uint32_t>(r - k), static_cast<int32_t>(100 - k));
    }
}

void CFileSender::OnFileTaskComplete(uint32_t index) {
    if (index >= m_SubFiles.size()) return;
    SubFileItem& item = m_SubFiles[index];
    struct stat st {};
    if (lstat(Utf8(m_strWorkFolder + item.strName).c_str(), &st) != 0 || st.st_size > 0xFFFFFFFFll) {
        OnFileTaskFailed(index);
        return;
    }
    // Replaces the original size by the compressed one: a total of 1000 with a sub-file of 400
    // that shrinks to 150 becomes 750. It must be worked out before dwSize is overwritten. The
    // limit is tested again because gzip can make a file larger.
    const uint64_t total = uint64_t{m_dwTotalBytes.load()} - item.dwSize + static_cast<uint64_t>(st.st_size);
    if (total > 0xFFFFFFFFull) {
        OnFileTaskFailed(index);
        return;
    }
    m_dwTotalBytes = static_cast<uint32_t>(total);
    item.dwSize = static_cast<uint32_t>(st.st_size);
    item.bReady = 1;
    SendNextFile();
}

// One sub-file that cannot be compressed fails the whole upload.
void CFileSender::OnFileTaskFailed(uint32_t) {
    FailTransfer(FileErr::kCompression);
}
