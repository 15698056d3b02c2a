/*
 * Drives the receiving side of a transfer, one sub-file at a time. Sign-in yields the number of
 * sub-files; RecvNextFile then picks an unfinished one and asks for it, OnRecvRep stores its
 * description, and StartChannel opens the channel that fetches it. The channel's end or error
 * leads back to RecvNextFile until nothing is left. m_nPendingIndex names the sub-file being asked
 * for, -1 for none, and holds back further requests. Plain sub-files are written beside their
 * target and renamed, while compressed ones go to a work folder and are unpacked by the decrypt
 * thread, which must run out of tasks before the transfer finishes.
 */
#include "FileMP/FileReceiver.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "FileMP/FileMPFileHelper.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

std::string Utf8(std::wstring const& wide) {
    std::string out;
    ZARIVUVE::WideToUtf8(wide, out);
    return out;
}

std::wstring Wide(std::string const& utf8) {
    std::wstring out;
    ZARIVUVE::Utf8ToWide(utf8.c_str(), out);
    return out;
}

// Has the signature PickInWindow calls for, so the transfer itself is unused. RecvNextFile applies
// the same test in its own scan.
bool RecvCandidate(CFileTransfer&, SubFileItem const& s) {
    return !s.bDone;
}

// Shared by all receivers in the process, and atomic so it can be changed while transfers are
// running.
std::atomic<uint32_t> g_BusyWaitMs{CFileReceiver::kBusyWaitMs};

}  // namespace

// Passing 0 restores the default wait.
void CFileReceiver::SetBusyWaitForTesting(uint32_t ms) {
    g_BusyWaitMs = ms ? ms : kBusyWaitMs;
}

CFileReceiver::CFileReceiver() = default;

// Stop has to run here, while this class's partial-file list, work folder and decrypt thread still
// exist; they are gone by the time the base destructor runs.
CFileReceiver::~CFileReceiver() {
    Stop();
}

HRESULT CFileReceiver::Start(GUID const& fileGuid, uint32_t transferID, uint32_t userID, uint32_t checkCode,
                             uint16_t serverAppID, char const* serverAddrLink, wchar_t const* folder,
                             wchar_t const* fileName, int8_t reuseLocalCopies, WBASE_NOTIFY const& notify) {
    if (!folder) return E_POINTER;
    if (fileName && *fileName) {
        // The name is later joined to the folder as the target path, so one that could lead
        // outside is refused before anything starts.
        if (!FileMPPath::IsSafeRelativeName(fileName)) return E_INVALIDARG;
        m_strFileName = fileName;
    }
    m_bReuse = reuseLocalCopies;
    return CFileTransfer::Start(fileGuid, transferID, userID, checkCode, serverAppID, serverAddrLink, folder,
                                notify);
}

// The order matters: the transfer is halted first, then the decrypt thread, whose input files lie
// in the work folder, and only then are files removed.
void CFileReceiver::Stop() {
    m_bFinished = false;
    CFileTransfer::Stop();
    if (m_pDecrypt) m_pDecrypt->Stop();
    // The list holds only copies that were not yet renamed. Completed files have left it and stay
    // on disk.
    for (auto const& [index, path] : m_Partial) unlink(path.c_str());
    m_Partial.clear();
    FileMPPath::RemoveWorkFolder(Utf8(m_strWorkFolder));
    m_strWorkFolder.clear();
}

std::string CFileReceiver::Utf8Folder() const {
    return FolderUtf8();
}

// A request that cannot be sent would get no reply, so the transfer fails at once instead of
// waiting.
void CFileReceiver::OnSessionCreated() {
    if (m_Processor.WriteRecvLoginReq(m_dwUserID, m_dwCheckCode, m_FileGuid, m_wSessionID) != S_OK)
        FailTransfer(FileErr::kSessionClosed);
}

bool CFileReceiver::OnRecvLoginRep(uint32_t, uint32_t, uint32_t totalBytes, uint16_t result,
                                   uint16_t subFileCount, wchar_t* name, uint16_t session) {
    // A second reply after a successful sign-in is turned away; accepting it would wipe the
    // sub-file table in mid-transfer. False means the message was not taken, while the failures
    // below return true because it was.
    if (!IsControlSession(session) || m_bLogin.load()) return false;
    if (!AcceptSignIn(result, name)) return true;
    m_dwTotalBytes = totalBytes;
    m_SubFiles.assign(subFileCount, SubFileItem{});
    // Each item's index equals its position. SubFileOfChannel returns dwIndex and callers use it
    // to subscript the table, so the two must stay equal.
    for (uint32_t i = 0; i < subFileCount; ++i) m_SubFiles[i].dwIndex = i;
    m_dwSubFileCount = subFileCount;
    if (!FileMPPath::CreateFolders(Utf8Folder())) {
        FrameLogPrint(1, "FileReceiver: cannot make the folder %s\n", Utf8Folder().c_str());
        FailTransfer(FileErr::kNoFile);
        return true;
    }
    // Set before the call below, which does nothing until sign-in is marked.
    m_bLogin = 1;
    RecvNextFile();
    return true;
}

// Called after each event that may free the way, and returns without effect while a request is
// pending, a channel is open, or the transfer has finished, failed or not signed in. Callers
// therefore need not check first.
void CFileReceiver::RecvNextFile() {
    if (m_nPendingIndex != -1 || m_bFinished.load() || m_dwLocalError.load() != 0 || !m_Channels.empty() ||
        !m_bLogin.load())
        return;
    int32_t chosen = PickInWindow(&RecvCandidate);
    if (chosen < 0) {
        // Forgets the last requested index, so that InternalTransferSubFile will accept the same
        // index again. The scan then takes the first unfinished sub-file in table order.
        m_nRequestIndex = -1;
        for (SubFileItem const& s : m_SubFiles) {
            if (RecvCandidate(*this, s)) {
                chosen = static_cast<int32_t>(s.dwIndex);
                break;
            }
        }
        if (chosen < 0) {
            // Everything is fetched, but unpacking may still be going on. In that case
            // OnFileTaskComplete comes back here for another try.
            if (!m_pDecrypt || m_pDecrypt->GetTaskCount() == 0) FinishTransfer();
            return;
        }
        // Something is still unfinished, but while the limit is on nothing outside the window is
        // fetched, and the transfer stays open.
        if (m_bLimit.load()) return;
    }
    m_nPendingIndex = chosen;
    SubFileItem const& item = m_SubFiles[static_cast<size_t>(chosen)];
    // This happens when a reply came in after another sub-file had become the pending one, as
    // OnRecvRep keeps the description all the same. Finished and abandoned channels have their id
    // zeroed, so an abandoned sub-file is asked for anew.
    if (item.dwChannelID != 0 && item.bDescribed) {
        // The server described its channel already: no need to ask.
        m_nPendingIndex = -1;
        StartChannel(static_cast<uint32_t>(chosen));
        return;
    }
    // The index fits 16 bits because the sub-file count does. If sending fails, the pending mark
    // is taken back so that a later event can try again.
    if (m_Processor.WriteRecvReq(static_cast<uint16_t>(chosen), m_wSessionID) != S_OK) m_nPendingIndex = -1;
}

// Stores the server's answer for one sub-file and opens its channel if that sub-file is the one
// being waited for. Any result other than success or busy ends the whole transfer.
bool CFileReceiver::OnRecvRep(uint32_t, uint32_t, uint32_t channelID, uint32_t channelTag, SubFileItem& reply,
                              uint16_t result, uint16_t session) {
    if (!IsControlSession(session)) return false;
    if (result != 0 && result != FileMsg::kResultBusy) {
        FailTransfer(ErrorCodeFromResult(result));
        return true;
    }
    // The index comes from the server and is about to subscript the table, so it is checked
    // against the count given at sign-in.
    if (reply.dwIndex >= m_SubFiles.size()) {
        FailTransfer(FileErr::kNotStarted);
        return true;
    }
    SubFileItem& item = m_SubFiles[reply.dwIndex];
    if (result == 0) {
        // A name that could leave the transfer folder is refused, whoever
        // chose it.
        if (!FileMPPath::IsSafeRelativeName(reply.strName)) {
            FrameLogPrint(1, "FileReceiver: sub-file %u has a name that is not a safe path; refused\n",
                          reply.dwIndex);
            FailTransfer(FileErr::kNotStarted);
            return true;
        }
        // A channel of another sub-file, or none, would put the bytes or the
        // end of one sub-file on another.
        if (ChannelIdTaken(channelID, reply.dwIndex)) {
            FrameLogPrint(1, "FileReceiver: channel %u for sub-file %u is not free; refused\n", channelID,
                          reply.dwIndex);
            FailTransfer(FileErr::kNotStarted);
            return true;
        }
        // Stored even when this is not the pending sub-file; RecvNextFile can then start the
        // channel later without asking again. A busy reply skips this block and leaves the item as
        // it was.
        item.dwChannelID = channelID;
        item.dwChannelTag = channelTag;
        item.bCompress = reply.bCompress;
        item.bMainFile = reply.bMainFile;
        item.dwSize = reply.dwSize;
        item.strName = reply.strName;
        item.bDescribed = 1;
    }
    // The answer is for a sub-file no longer waited for. If another is pending, the call below
    // returns at once.
    if (static_cast<int32_t>(reply.dwIndex) != m_nPendingIndex) {
        RecvNextFile();
        return true;
    }
    if (result == FileMsg::kResultBusy) {
        // Asked again a little later, without holding up the main thread.
        if (++m_dwBusyRetries > kMaxBusyRetries) {
            FailTransfer(ErrorCodeFromResult(result));
            return true;
        }
        const uint32_t index = reply.dwIndex;
        // The pending index stays set during the wait, so RecvNextFile starts nothing else
        // meanwhile. Busy replies add up until one is accepted: with a limit of N, reply N + 1
        // fails the transfer.
        m_Timers.addTimer(std::chrono::milliseconds(g_BusyWaitMs.load()), [this, index] {
            ZARIVUVE::WAutoLock hold(&m_StateLock);
            // While the timer ran, the transfer may have been stopped or another sub-file
            // requested, so both are checked again under the lock.
            if (IsTransferStopping() || m_nPendingIndex != static_cast<int32_t>(index)) return;
            if (m_Processor.WriteRecvReq(static_cast<uint16_t>(index), m_wSessionID) != S_OK)
                m_nPendingIndex = -1;
        });
        return true;
    }
    m_dwBusyRetries = 0;
    // Cleared before StartChannel, which may itself call RecvNextFile; with the mark still set,
    // that call would do nothing.
    m_nPendingIndex = -1;
    StartChannel(reply.dwIndex);
    return true;
}

std::wstring CFileReceiver::TargetName(SubFileItem const& item) const {
    // The caller's file name applies only when there is exactly one sub-file, since several would
    // otherwise share one target.
    return !m_strFileName.empty() && m_SubFiles.size() == 1 ? m_strFileName : item.strName;
}

// Either settles the sub-file from a local copy or prepares the file to write and opens the
// channel. Needs a described item, as the name, size and channel id are taken from it.
void CFileReceiver::StartChannel(uint32_t index) {
    SubFileItem& item = m_SubFiles[index];
    const std::string folder = Utf8Folder();
    const std::string target = FileMPPath::Join(folder, Utf8(TargetName(item)));
    if (!FileMPPath::CreateParentsBelow(folder, Utf8(TargetName(item)))) {
        FailTransfer(FileErr::kNoFile);
        return;
    }
    // A complete local copy is used again only when its size is the one
    // announced; the server's size of a compressed sub-file is not the
    // size of its unpacked copy, so those are always fetched.
    if (m_bReuse && !item.bCompress &&
        FileMPMacAndIosFileHelper::getFileSize(target.c_str()) == item.dwSize &&
        FileMPMacAndIosFileHelper::isFileExist(target.c_str())) {
        // The copy counts as finished bytes although nothing was received, so that the total still
        // adds up. Zeroing the channel id keeps SubFileOfChannel from finding this item by its old
        // id.
        item.dwTransfered = item.dwSize;
        item.bDone = 1;
        item.dwChannelID = 0;
        m_dwFinishedBytes += item.dwSize;
        Notify(WFILE_NOTIFY_SUBFILE, index);
        RecvNextFile();
        return;
    }
    std::string path;
    if (item.bCompress) {
        // One work folder serves all compressed sub-files and lasts until Stop.
        if (m_strWorkFolder.empty()) {
            m_strWorkFolder = Wide(FileMPPath::MakeWorkFolder(Utf8(m_strDirectory), "qvf-recv-"));
            if (m_strWorkFolder.empty()) {
                FailTransfer(FileErr::kCompression);
                return;
            }
        }
        if (!m_pDecrypt) {
            m_pDecrypt = std::make_unique<CFileDecryptThread>();
            m_pDecrypt->SetQueue(&m_NodePool, &m_Queue, this);
        }
        // Started before the download begins, because OnChannelFinished uses the thread object
        // without testing it.
        if (!m_pDecrypt->IsRunning() && !m_pDecrypt->Start(WBASE_NOTIFY{})) {
            FailTransfer(FileErr::kCompression);
            return;
        }
        const std::string work = Utf8(m_strWorkFolder);
        if (!FileMPPath::CreateParentsBelow(work, Utf8(item.strName))) {
            FailTransfer(FileErr::kCompression);
            return;
        }
        // No separator is added, so the work folder's path must end in one. OnChannelFinished
        // rebuilds the same path for the unpacking task.
        path = work + Utf8(item.strName);
    } else {
        // Written beside the target and put in its place once complete.
        path = FileMPPath::TemporaryBeside(target);
        // Noted before the channel opens, so that Stop or AbandonChannel can delete the copy
        // however the channel ends.
        m_Partial[index] = path;
    }
    auto* channel = new CFileRecvChannel();
    const int8_t resume = m_bReuse || item.dwTransfered > 0 ? 1 : 0;
    if (!InitChannel(channel, item.dwChannelID, item.dwChannelTag, item.dwSize, Wide(path).c_str(), 0,
                     resume)) {
        // After a failed InitChannel the object still belongs to this method. After a successful
        // one it is left to the base class, and CloseChannel ends it.
        delete channel;
        FailTransfer(FileErr::kNotStarted);
        return;
    }
    RecvNextFile();
}

int32_t CFileReceiver::SubFileOfChannel(uint32_t channelID) const {
    // The bDescribed test keeps sub-files the server has not described yet, whose channel id is
    // still unset, from matching.
    for (SubFileItem const& s : m_SubFiles)
        if (s.dwChannelID == channelID && s.bDescribed) return static_cast<int32_t>(s.dwIndex);
    return -1;
}

// Marks the sub-file done and moves its file on: a rename for a plain one, an unpacking task for a
// compressed one. A channel that is unknown or already closed is ignored, so a repeated report
// cannot count the bytes twice.
void CFileReceiver::OnChannelFinished(uint32_t channelID) {
    const int32_t found = SubFileOfChannel(channelID);
    if (!FindChannel(channelID) || found < 0) return;
    const auto index = static_cast<uint32_t>(found);
    CloseChannel(channelID);
    SubFileItem& item = m_SubFiles[index];
    item.dwChannelID = 0;
    item.dwChannelTag = 0;
    item.dwTransfered = item.dwSize;
    item.bDone = 1;
    item.dwFailures = 0;
    m_dwFinishedBytes += item.dwSize;
    const std::string folder = Utf8Folder();
    const std::string target = FileMPPath::Join(folder, Utf8(TargetName(item)));
    if (!item.bCompress) {
        auto partial = m_Partial.find(index);
        if (partial != m_Partial.end()) {
            // The copy lies in the target's own folder, so the rename stays on one file system and
            // replaces an older target in a single step; readers do not see a half-written file.
            if (std::rename(partial->second.c_str(), target.c_str()) != 0) {
                unlink(partial->second.c_str());
                m_Partial.erase(partial);
                FailTransfer(FileErr::kWrite);
                return;
            }
            m_Partial.erase(partial);
        }
        Notify(WFILE_NOTIFY_SUBFILE, index);
    } else {
        // The sub-file is already marked done, so it is not fetched again. Its notification waits
        // for OnFileTaskComplete, when the unpacked file exists.
        m_pDecrypt->AddTask(index, (m_strWorkFolder + item.strName).c_str(), Wide(target).c_str(), -1);
    }
    RecvNextFile();
}

// Closes a channel but leaves its sub-file unfinished, so RecvNextFile can pick it again; with its
// channel id zeroed, that means a new request to the server.
void CFileReceiver::AbandonChannel(uint32_t channelID) {
    const int32_t index = SubFileOfChannel(channelID);
    CFileChannel* channel = FindChannel(channelID);
    if (index >= 0 && channel) {
        SubFileItem& item = m_SubFiles[static_cast<size_t>(index)];
        // Read before CloseChannel below, after which the channel pointer must not be used.
        item.dwTransfered = channel->GetTransfered();
        item.dwChannelID = 0;
        item.dwChannelTag = 0;
    }
    CloseChannel(channelID);
    // The next channel starts a copy of its own.
    if (auto partial = index >= 0 ? m_Partial.find(static_cast<uint32_t>(index)) : m_Partial.end();
        partial != m_Partial.end()) {
        unlink(partial->second.c_str());
        m_Partial.erase(partial);
    }
}

// Sorts a channel's failure into three cases: all bytes had arrived, so it counts as finished; the
// local file could not be opened or written, which ends the transfer; or anything else, which is
// tried again.
void CFileReceiver::OnChannelError(uint32_t channelID) {
    CFileChannel* channel = FindChannel(channelID);
    if (!channel) return;
    const uint32_t error = channel->GetError();
    const int32_t index = SubFileOfChannel(channelID);
    if (index >= 0 && channel->GetTransfered() == channel->GetSize() && error != CFileChannel::kErrWrite &&
        error != CFileChannel::kErrOpen) {
        // Every byte is written: what failed came after.
        OnChannelFinished(channelID);
        return;
    }
    AbandonChannel(channelID);
    if (error == CFileChannel::kErrOpen || error == CFileChannel::kErrWrite) {
        FailTransfer(error);
        return;
    }
    // Failures are counted for each sub-file and reset when it finishes. With a limit of N, the
    // Nth failure ends the transfer.
    if (index >= 0 && ++m_SubFiles[static_cast<size_t>(index)].dwFailures >= kMaxChannelFailures) {
        FailTransfer(FileErr::kSessionClosed);
        return;
    }
    RecvNextFile();
}

// Moves the transfer to the sub-file the caller wants now: drops a pending request and any channel
// for other sub-files, then lets RecvNextFile choose. Repeating the last request does nothing.
void CFileReceiver::InternalTransferSubFile(uint32_t index) {
    if (static_cast<int32_t>(index) == m_nRequestIndex) return;
    m_nRequestIndex = static_cast<int32_t>(index);
    if (index >= m_SubFiles.size() || !m_bLogin.load()) return;
    if (m_SubFiles[index].bDone) {
        RecvNextFile();
        return;
    }
    // The dropped request may still be answered. OnRecvRep then only stores the description, and a
    // waiting busy timer sees the changed index and gives up.
    if (m_nPendingIndex != static_cast<int32_t>(index)) m_nPendingIndex = -1;
    std::vector<uint32_t> others;
    // The ids are gathered first because abandoning a channel closes it, which would alter the map
    // during the loop.
    for (auto const& [id, channel] : m_Channels)
        if (SubFileOfChannel(id) != static_cast<int32_t>(index)) others.push_back(id);
    for (uint32_t id : others) AbandonChannel(id);
    RecvNextFile();
}

void CFileReceiver::OnFileTaskComplete(uint32_t index) {
    if (index >= m_SubFiles.size()) return;
    Notify(WFILE_NOTIFY_SUBFILE, index);
    // This may have been the last unpacking task, in which case the call can finish the transfer.
    RecvNextFile();
}

// One sub-file that cannot be unpacked fails the whole transfer; there is no second fetch.
void CFileReceiver::OnFileTaskFailed(uint32_t) {
    FailTransfer(FileErr::kCompression);
}
