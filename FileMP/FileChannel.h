// A transfer channel: the bytes of one sub-file over a session of its own,
// between a local file and the file server. CFileSendChannel streams blocks
// of 49,152 bytes as fast as the session takes them and holds a block while
// the session's buffer is full; CFileRecvChannel writes blocks as they come
// and asks again from the right offset when one does not fit.
//
// The transfer creates the channel, gives it a session, hands it that
// session's events and the channel messages naming it, and learns of its
// end through the record given to Open: (its message id, 3 done or 1
// failed, the channel id). A failure is reported once; the channel then
// waits in state 10 until its transfer closes it. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "FileMP/FileMsgDefs.h"
#include "framecore/zarivuve/WNotify.h"

class IMemoryAllocator;
class ISessionManager;
class IWBuffer;
class CFileMsgProcessor;

class CFileChannel {
public:
    enum State : uint32_t {
        kClosed = 0,
        kOpened = 1,     // waiting for its session
        kSendStart = 2,  // send: SendStart to be sent
        kRecvStart = 3,  // receive: file ready, RecvStart to be sent
        kSeek = 4,       // send: waiting for the server's FileSeek; receive: FileSeek to be sent
        kSending = 5,    // send: blocks going out
        kReceiving = 6,  // receive: FileSeek sent, blocks coming in
        kSendOK = 7,     // send: every byte sent, SendOK to be sent
        kRecvOK = 8,     // receive: every byte in, RecvOK to be sent
        kDone = 9,
        kFailed = 10,
    };
    // Why a channel failed.
    enum Error : uint32_t {
        kErrNone = 0,
        kErrNoSession = 2,  // its session was not created
        kErrSession = 3,    // its session closed, or a block could not be sent
        kErrOpen = 4,       // the file did not open
        kErrSeek = 5,       // a bad position, or the file ended before its size
        kErrWrite = 6,      // a block could not be written
        kErrNoBuffer = 12,  // no block buffer
    };

    CFileChannel();
    virtual ~CFileChannel();
    CFileChannel(const CFileChannel&) = delete;
    CFileChannel& operator=(const CFileChannel&) = delete;

    virtual bool Init(IMemoryAllocator* allocator, ISessionManager* sessionManager,
                      CFileMsgProcessor* processor);
    // False for a null path, one of 256 characters or more, or the wrong
    // direction. A receive channel makes the folder of its path.
    virtual bool Open(uint32_t channelID, uint32_t channelTag, uint32_t size, wchar_t const* path,
                      int8_t isSender, int8_t resume, int8_t keepSession, uint16_t session,
                      WBASE_NOTIFY const& notify);
    virtual void Close();

    // Each refuses (false) a session id that is not its own.
    virtual bool OnSeek(uint32_t offset, uint16_t session);
    virtual bool OnSendOK(uint16_t session);
    virtual bool OnRecvOK(uint16_t session);
    virtual bool OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t session);
    virtual bool OnSend(uint16_t session);
    virtual bool OnSessionCreated(uint16_t session) = 0;
    virtual bool OnSessionCreateFailed(uint16_t session);
    virtual bool OnSessionReconnecting(uint16_t session);
    virtual bool OnSessionReconnected(uint16_t session);
    virtual bool OnSessionClosed(uint16_t session);

    uint32_t GetChannelID() const { return m_dwChannelID; }
    uint32_t GetState() const { return m_dwState; }
    // The server confirmed every byte (upload) or every byte is written
    // (download).
    bool IsFinished() const { return m_bReported && m_dwState == kDone; }
    uint32_t GetError() const { return m_dwError; }
    uint32_t GetTransfered() const { return m_dwTransfered; }
    uint32_t GetSize() const { return m_dwSize; }
    uint16_t GetSession() const { return m_wSession; }
    int8_t KeepSession() const { return m_bKeepSession; }
    // Forgets the session (the transfer parked or closed it).
    void DetachSession() { m_wSession = 0; }

protected:
    // Opens the path when no file is open ("rb" to send, created or emptied
    // to receive); whether a file is open.
    bool OpenFile();
    // The size of the file at the path, 0xFFFFFFFF when it cannot be read.
    uint32_t GetFileSize();
    void Fail(uint32_t error);
    void Finish();
    std::string PathUtf8() const;

    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    CFileMsgProcessor* m_pProcessor = nullptr;
    uint32_t m_dwChannelID = 0;
    uint32_t m_dwChannelTag = 0;
    uint32_t m_dwState = kClosed;
    uint32_t m_dwTransfered = 0;
    uint32_t m_dwSize = 0;
    std::wstring m_strPath;
    int8_t m_bIsSender = 0;
    int8_t m_bResume = 0;
    FILE* m_pFile = nullptr;
    WBASE_NOTIFY m_Notify{};
    int8_t m_bKeepSession = 0;
    uint16_t m_wSession = 0;
    uint32_t m_dwError = kErrNone;
    // The end (done or failed) was told to the transfer.
    bool m_bReported = false;
};

class CFileSendChannel : public CFileChannel {
public:
    ~CFileSendChannel() override;
    bool Open(uint32_t channelID, uint32_t channelTag, uint32_t size, wchar_t const* path, int8_t isSender,
              int8_t resume, int8_t keepSession, uint16_t session, WBASE_NOTIFY const& notify) override;
    void Close() override;
    bool OnSeek(uint32_t offset, uint16_t session) override;
    bool OnRecvOK(uint16_t session) override;
    bool OnSend(uint16_t session) override;
    bool OnSessionCreated(uint16_t session) override;
    bool OnSessionReconnecting(uint16_t session) override;
    bool OnSessionReconnected(uint16_t session) override;

private:
    // Whatever the state asks for: SendStart, blocks, SendOK.
    void Resume();
    void SendBlocks();
    bool ReadBlock();

    // The block buffer (from the allocator): the block is read behind room
    // for its message head, so that the message goes to the session as it
    // stands, and at a 64-byte boundary within the buffer: a read from the
    // page cache into a place a few bytes past a 4 KiB boundary copied about
    // three times slower on the processors we measured.
    static constexpr uint32_t kBlockRoom = FileMsg::kFileDataHeadSize + 64;
    IWBuffer* m_pBuffer = nullptr;
    uint8_t* m_pBlockData = nullptr;  // in m_pBuffer, kFileDataHeadSize bytes or more in
    uint32_t m_dwHeld = 0;            // bytes of the block still to send
    uint32_t m_dwBlockOffset = 0;     // the file offset of the block in the buffer
    bool m_bShortRead = false;
    int8_t m_bPaused = 1;
};

class CFileRecvChannel : public CFileChannel {
public:
    bool Open(uint32_t channelID, uint32_t channelTag, uint32_t size, wchar_t const* path, int8_t isSender,
              int8_t resume, int8_t keepSession, uint16_t session, WBASE_NOTIFY const& notify) override;
    bool OnSendOK(uint16_t session) override;
    bool OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t session) override;
    bool OnSend(uint16_t session) override;
    bool OnSessionCreated(uint16_t session) override;
    bool OnSessionReconnected(uint16_t session) override;

private:
    // Runs the steps the state asks for until one must wait.
    void Step();
    // The FileSeek sent for the offset now expected; blocks that do not
    // fit are then dropped without asking again.
    bool m_bSeekSent = false;
};
