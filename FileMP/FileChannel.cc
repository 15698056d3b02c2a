/*
 * Moves one file over one session, as a state machine driven by the session's callbacks. Open
 * stores the parameters, OnSessionCreated opens the file and starts the exchange, and m_dwState
 * names the step that comes next. A start, seek or closing message that the processor does not
 * take with S_OK leaves the state as it was, so that OnSend can try it again. The outcome is
 * reported once through m_Notify, guarded by m_bReported. Init has to succeed first, since later
 * steps use the processor without checking it.
 */
#include "FileMP/FileChannel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "FileMP/FileMPFileHelper.h"
#include "FileMP/FileMsgDefs.h"
#include "FileMP/FileMsgProcessor.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WUtf8.h"
#include "platform/runloop/MainThread.h"

namespace {

// Counts the terminator: a path of 255 wide characters is accepted, one of 256 is refused.
constexpr uint32_t kPathChars = 256;

}  // namespace

CFileChannel::CFileChannel() = default;

// Frees the file handle but leaves the session alone; closing that is the job of Close.
CFileChannel::~CFileChannel() {
    if (m_pFile) std::fclose(m_pFile);
}

bool CFileChannel::Init(IMemoryAllocator* allocator, ISessionManager* sessionManager,
                        CFileMsgProcessor* processor) {
    if (!allocator || !sessionManager || !processor) return false;
    m_pAllocator = allocator;
    m_pSessionManager = sessionManager;
    m_pProcessor = processor;
    return true;
}

// Touches neither disk nor session. A channel that was used before needs Close first, because
// m_pFile is not reset here and OpenFile would carry on with a handle that is still open.
bool CFileChannel::Open(uint32_t channelID, uint32_t channelTag, uint32_t size, wchar_t const* path,
                        int8_t isSender, int8_t resume, int8_t keepSession, uint16_t session,
                        WBASE_NOTIFY const& notify) {
    QV_ASSERT_MAIN_THREAD();
    if (!path || std::wcslen(path) >= kPathChars) return false;
    m_dwChannelID = channelID;
    m_dwChannelTag = channelTag;
    m_dwSize = size;
    m_strPath = path;
    m_bIsSender = isSender;
    m_bResume = resume;
    m_bKeepSession = keepSession;
    m_wSession = session;
    m_Notify = notify;
    m_dwTransfered = 0;
    m_dwError = kErrNone;
    m_bReported = false;
    m_dwState = kOpened;
    return true;
}

void CFileChannel::Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_dwState = kClosed;
    // Has to run before the fields below are cleared, since they say which session to close and
    // whether it is to be kept. A second Close finds m_wSession at 0 and closes nothing.
    if (m_wSession && !m_bKeepSession && m_pSessionManager) m_pSessionManager->CloseSession(m_wSession);
    m_bKeepSession = 0;
    m_wSession = 0;
    m_dwChannelID = 0;
    m_Notify = WBASE_NOTIFY{};
    m_dwSize = 0;
    m_strPath.clear();
}

std::string CFileChannel::PathUtf8() const {
    std::string out;
    ZARIVUVE::WideToUtf8(m_strPath, out);
    return out;
}

// Does nothing if the file is already open, so a handle and its position survive a repeated call.
bool CFileChannel::OpenFile() {
    if (m_pFile) return true;
    const std::string path = PathUtf8();
    if (path.empty()) return false;
    // Reading is all a send channel does: read-only files upload too.
    m_pFile = m_bIsSender ? std::fopen(path.c_str(), "rb") : FileMPPath::OpenForWriting(path);
    return m_pFile != nullptr;
}

// 0xFFFFFFFF means that there is no usable size, whether the path is empty, stat fails or the file
// is too large. The largest size it can report is therefore 0xFFFFFFFE.
uint32_t CFileChannel::GetFileSize() {
    const std::string path = PathUtf8();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || st.st_size > 0xFFFFFFFEll) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(st.st_size);
}

// The first outcome wins: after an earlier Fail or Finish this changes nothing. State and error
// are set before the notification goes out. It needs m_Notify and m_dwChannelID, so it must come
// before Close, which clears both.
void CFileChannel::Fail(uint32_t error) {
    if (m_dwState == kFailed || m_bReported) return;
    m_bReported = true;
    m_dwError = error;
    m_dwState = kFailed;
    ZARIVUVE::DeliverNotify(m_Notify, FileQueueMsg::kChannelFailed, m_dwChannelID);
}

void CFileChannel::Finish() {
    m_dwState = kDone;
    if (m_bReported) return;
    m_bReported = true;
    ZARIVUVE::DeliverNotify(m_Notify, FileQueueMsg::kChannelDone, m_dwChannelID);
}

// The base handlers merely tell whether the session is this channel's; the send and receive
// channels override those they act on.
bool CFileChannel::OnSeek(uint32_t, uint16_t session) {
    return session == m_wSession;
}

bool CFileChannel::OnSendOK(uint16_t session) {
    return session == m_wSession;
}

bool CFileChannel::OnRecvOK(uint16_t session) {
    return session == m_wSession;
}

bool CFileChannel::OnFileData(uint32_t, uint8_t*, uint32_t, uint16_t session) {
    return session == m_wSession;
}

bool CFileChannel::OnSend(uint16_t session) {
    return session == m_wSession;
}

bool CFileChannel::OnSessionCreateFailed(uint16_t session) {
    if (session != m_wSession) return false;
    Fail(kErrNoSession);
    return true;
}

bool CFileChannel::OnSessionReconnecting(uint16_t session) {
    return session == m_wSession;
}

bool CFileChannel::OnSessionReconnected(uint16_t session) {
    return session == m_wSession;
}

// Session 0 is refused first because a channel without a session also has m_wSession at 0 and
// would match. m_wSession is cleared before Fail, so a later Close does not close the session a
// second time.
bool CFileChannel::OnSessionClosed(uint16_t session) {
    if (!session || session != m_wSession) return false;
    // The session is gone: nothing of it is kept or parked.
    if (m_pSessionManager) m_pSessionManager->CloseSession(session);
    m_wSession = 0;
    Fail(kErrSession);
    return true;
}

// ---------------------------------------------------------------- send

CFileSendChannel::~CFileSendChannel() {
    if (m_pBuffer) m_pBuffer->Release();
}

bool CFileSendChannel::Open(uint32_t channelID, uint32_t channelTag, uint32_t size, wchar_t const* path,
                            int8_t isSender, int8_t resume, int8_t keepSession, uint16_t session,
                            WBASE_NOTIFY const& notify) {
    if (isSender != 1) return false;
    if (!CFileChannel::Open(channelID, channelTag, size, path, isSender, resume, keepSession, session,
                            notify))
        return false;
    // Paused until OnSessionCreated, so Resume cannot write to a session that is not up yet.
    m_bPaused = 1;
    m_bShortRead = false;
    return true;
}

void CFileSendChannel::Close() {
    if (m_pBuffer) m_pBuffer->Release();
    m_pBuffer = nullptr;
    // Points into m_pBuffer, so it must go together with it.
    m_pBlockData = nullptr;
    m_dwHeld = 0;
    m_bPaused = 1;
    CFileChannel::Close();
}

// Returns true even if the file cannot be opened: the result says that the event belonged to this
// channel, while the failure travels through Fail.
bool CFileSendChannel::OnSessionCreated(uint16_t session) {
    if (session != m_wSession || m_dwState != kOpened) return false;
    if (!OpenFile()) {
        Fail(kErrOpen);
        return true;
    }
    // Must come before Resume, which returns at once while the channel is paused.
    m_bPaused = 0;
    m_dwState = kSendStart;
    Resume();
    return true;
}

// The server chooses where the upload starts or goes on. The test against kSeek relies on the
// numeric order of the states: below it the start message has not gone out yet.
bool CFileSendChannel::OnSeek(uint32_t offset, uint16_t session) {
    // Also after SendOK: the server may still miss bytes and ask for them.
    if (session != m_wSession || m_bReported || m_dwState < kSeek) return false;
    // A position past the end would never reach the size.
    if (offset > m_dwSize || std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) != 0) {
        Fail(kErrSeek);
        return true;
    }
    m_dwTransfered = offset;
    // Drops a block read at the old position; otherwise SendBlocks would send it before reading
    // from the new offset.
    m_dwHeld = 0;
    m_bShortRead = false;
    m_dwState = kSending;
    SendBlocks();
    return true;
}

bool CFileSendChannel::OnRecvOK(uint16_t session) {
    // Only the server's RecvOK ends an upload channel: SendOK leaves it in
    // state 9 unreported.
    if (session != m_wSession || m_dwState < kSending || m_bReported) return false;
    // Closed and cleared before Finish, so that Close does not close it again later. A kept
    // session stays in m_wSession.
    if (!m_bKeepSession && m_pSessionManager) {
        m_pSessionManager->CloseSession(m_wSession);
        m_wSession = 0;
    }
    Finish();
    return true;
}

bool CFileSendChannel::OnSend(uint16_t session) {
    if (session != m_wSession) return false;
    Resume();
    return true;
}

bool CFileSendChannel::OnSessionReconnecting(uint16_t session) {
    if (session != m_wSession) return false;
    m_bPaused = 1;
    return true;
}

bool CFileSendChannel::OnSessionReconnected(uint16_t session) {
    if (session != m_wSession) return false;
    m_bPaused = 0;
    Resume();
    return true;
}

// Sends what the current state still owes and moves on only after S_OK. In kSeek there is nothing
// to send, as the next move is the server's.
void CFileSendChannel::Resume() {
    if (m_bPaused) return;
    switch (m_dwState) {
        case kSendStart:
            if (m_pProcessor->WriteSendStart(m_dwChannelID, m_bKeepSession, m_dwChannelTag, m_wSession) ==
                S_OK)
                m_dwState = kSeek;
            break;
        case kSending:
            SendBlocks();
            break;
        case kSendOK:
            if (m_pProcessor->WriteSendOK(m_dwChannelID, m_wSession) == S_OK) m_dwState = kDone;
            break;
        default:
            break;
    }
}

// Returns false on a stream error only; an early end of file shows in m_bShortRead instead. The
// subtraction cannot wrap because OnSeek refuses offsets beyond m_dwSize. At the very end want is
// 0, which counts as neither short nor failed.
bool CFileSendChannel::ReadBlock() {
    // Never past the announced size, even when the file grew since.
    const uint32_t want = std::min<uint32_t>(FileMsg::kBlockSize, m_dwSize - m_dwTransfered);
    const size_t n = want ? std::fread(m_pBlockData, 1, want, m_pFile) : 0;
    m_bShortRead = n < want;
    m_dwBlockOffset = m_dwTransfered;
    m_dwTransfered += static_cast<uint32_t>(n);
    m_dwHeld = static_cast<uint32_t>(n);
    return !std::ferror(m_pFile);
}

void CFileSendChannel::SendBlocks() {
    if (m_dwState != kSending || m_bPaused) return;
    if (!m_pBuffer) {
        uint8_t* base = nullptr;
        if (!m_pAllocator || FAILED(m_pAllocator->Alloc(kBlockRoom + FileMsg::kBlockSize, &m_pBuffer)) ||
            !m_pBuffer || FAILED(m_pBuffer->GetBuffer(&base)) || !base) {
            if (m_pBuffer) m_pBuffer->Release();
            m_pBuffer = nullptr;
            Fail(kErrNoBuffer);
            return;
        }
        const uintptr_t at = reinterpret_cast<uintptr_t>(base) + FileMsg::kFileDataHeadSize;
        // Rounds the data address up to a multiple of 64 and leaves room for the block's head
        // directly before it. If base plus head were 0x1014, then 0x1014 + 63 = 0x1053, masked to
        // 0x1040. The shift is at most 63 bytes, so kBlockRoom must cover the head size plus 63.
        m_pBlockData = base + (((at + 63) & ~uintptr_t{63}) - reinterpret_cast<uintptr_t>(base));
        m_dwHeld = 0;
    }
    // A block held back by a full send buffer is sent again as it is, without reading on.
    if (m_dwHeld == 0 && !ReadBlock()) {
        Fail(kErrSeek);
        return;
    }
    for (;;) {
        if (m_dwHeld > 0) {
            const HRESULT hr = m_pProcessor->WriteFileDataInPlace(m_dwChannelID, m_dwBlockOffset,
                                                                  m_pBlockData - FileMsg::kFileDataHeadSize,
                                                                  m_dwHeld, m_wSession);
            // The block and its offset wait for "sending possible again".
            if (hr == E_SEND_BUFFER_FULL) return;
            if (hr != S_OK) {
                Fail(kErrSession);
                return;
            }
        }
        m_dwHeld = 0;
        // m_dwTransfered counts bytes read, and by now they have been sent too, or there were
        // none, as with an empty file.
        if (m_dwTransfered == m_dwSize) {
            m_dwState = kSendOK;
            if (m_pProcessor->WriteSendOK(m_dwChannelID, m_wSession) == S_OK) m_dwState = kDone;
            return;
        }
        // Suppose 100 bytes are announced, fit in one block, and the file holds 60: the 60 are
        // sent, 60 differs from 100, and the short read ends the transfer here.
        if (m_bShortRead || !ReadBlock()) {
            // The file ended (or broke) before its announced size.
            Fail(kErrSeek);
            return;
        }
    }
}

// ---------------------------------------------------------------- receive

bool CFileRecvChannel::Open(uint32_t channelID, uint32_t channelTag, uint32_t size, wchar_t const* path,
                            int8_t isSender, int8_t resume, int8_t keepSession, uint16_t session,
                            WBASE_NOTIFY const& notify) {
    if (isSender != 0 || !path) return false;
    if (!CFileChannel::Open(channelID, channelTag, size, path, isSender, resume, keepSession, session,
                            notify))
        return false;
    const std::string utf8 = PathUtf8();
    const size_t slash = utf8.rfind('/');
    if (slash == std::string::npos) return false;
    // The target folder is made now, before a session exists. For "/a/b.bin" that is "/a"; a slash
    // at position 0 means the root, which needs no creating.
    if (slash > 0 && !FileMPPath::CreateFolders(utf8.substr(0, slash))) return false;
    m_bSeekSent = false;
    return true;
}

bool CFileRecvChannel::OnSessionCreated(uint16_t session) {
    if (session != m_wSession || m_dwState != kOpened) return false;
    // The file is emptied: a sub-file asked for again comes from its first
    // byte.
    const uint32_t size = OpenFile() ? GetFileSize() : 0xFFFFFFFFu;
    // The one value covers a failed open and an unusable size, and testing it first keeps fseek
    // from getting a null file.
    if (size == 0xFFFFFFFFu || std::fseek(m_pFile, static_cast<long>(size), SEEK_SET) != 0) {
        Fail(kErrOpen);
        return true;
    }
    m_dwTransfered = size;
    m_dwState = kRecvStart;
    Step();
    return true;
}

// Runs through the states until it has to wait for the peer or a message is not accepted. In the
// latter case the state stays, and the next call repeats that message.
void CFileRecvChannel::Step() {
    for (;;) {
        switch (m_dwState) {
            case kRecvStart:
                if (m_pProcessor->WriteRecvStart(m_dwChannelID, m_bKeepSession, m_dwChannelTag, m_wSession) !=
                    S_OK)
                    return;
                m_dwState = kSeek;
                break;
            case kSeek:
                if (m_pProcessor->WriteFileSeek(m_dwChannelID, m_dwTransfered, m_wSession) != S_OK) return;
                // Marks a request as outstanding, so OnFileData does not ask again for blocks that
                // were under way before it.
                m_bSeekSent = true;
                // An empty sub-file is complete at once.
                if (m_dwTransfered >= m_dwSize) {
                    m_dwState = kRecvOK;
                    break;
                }
                m_dwState = kReceiving;
                return;
            case kRecvOK:
                // What was written must be on its way to the disk before the
                // server hears that it arrived.
                if (std::fflush(m_pFile) != 0) {
                    Fail(kErrWrite);
                    return;
                }
                // If this is not accepted the state stays kRecvOK, and OnSend comes back through
                // the flush to here. Success is reported only once the message is out.
                if (m_pProcessor->WriteRecvOK(m_dwChannelID, m_wSession) != S_OK) return;
                Finish();
                return;
            default:
                return;
        }
    }
}

// Accepts data strictly in order. The range check needs 64 bits: offset 0xFFFFFFF0 plus length
// 0x20 is 0x100000010, but would wrap to 0x10 in 32 bits.
bool CFileRecvChannel::OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t session) {
    if (session != m_wSession || m_dwState != kReceiving || !data) return false;
    // In 64 bits: a wrapped sum would pass the check.
    if (uint64_t{offset} + length > m_dwSize) return false;
    // Say 1000 bytes have arrived and a block for 3000 comes: a seek to 1000 is sent, and a
    // following block for 4000 is dropped silently. A repeated block with a lower offset is
    // handled the same way.
    if (offset != m_dwTransfered) {
        // One request per gap: blocks already on their way are dropped.
        if (!m_bSeekSent) {
            m_dwState = kSeek;
            Step();
        }
        return true;
    }
    if (length && std::fwrite(data, 1, length, m_pFile) != length) {
        Fail(kErrWrite);
        return true;
    }
    m_dwTransfered += length;
    // An in-order block answers the last request, so a new gap may ask again.
    m_bSeekSent = false;
    if (m_dwTransfered == m_dwSize) {
        m_dwState = kRecvOK;
        Step();
    }
    return true;
}

// The sender believes it is done; if bytes are missing they are requested from m_dwTransfered on,
// even with an earlier request outstanding, since no further data may follow by itself.
bool CFileRecvChannel::OnSendOK(uint16_t session) {
    if (session != m_wSession || m_dwState != kReceiving) return false;
    if (m_dwTransfered < m_dwSize) {
        m_dwState = kSeek;
        Step();
    }
    return true;
}

// Retries a message that was not accepted; while the channel is waiting for data Step does
// nothing.
bool CFileRecvChannel::OnSend(uint16_t session) {
    if (session != m_wSession) return false;
    Step();
    return true;
}

bool CFileRecvChannel::OnSessionReconnected(uint16_t session) {
    if (session != m_wSession) return false;
    Step();
    return true;
}
