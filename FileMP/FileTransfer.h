// One transfer of the transfer engine: the base of the file sender (upload)
// and the file receiver (download). It owns a worker thread, a control
// session to the file server named in the file-server reply, the list of
// sub-files and the data channels, each on a session of its own.
//
// Threads: the worker thread creates the control session, forwards every
// queued notification to the main thread through the bridge and makes the
// once-a-second progress tick; everything else (session events, protocol
// messages, channel and task reports, sub-file requests) runs on the main
// thread in handleMsg, under the transfer's state lock. The engine's calls
// come on any thread: the readers take the state lock, and Stop first ends
// the worker and the main-thread deliveries (waiting for one in progress)
// before it takes the transfer apart, so that nothing runs on it afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileMP/FileChannel.h"
#include "FileMP/FileMsgDefs.h"
#include "FileMP/FileMsgProcessor.h"
#include "FileMP/FileTaskThread.h"
#include "FileMP/IFileMP2.h"
#include "MsgHandlerBase/MsgHandler.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMsgQueue.h"
#include "framecore/zarivuve/WThread.h"
#include "platform/runloop/RunLoop.h"

class EventSinkCppToOcWarp;
class IMemoryAllocator;
class ISessionManager;
struct SESSION_EVENT;

class CFileTransfer : public CFileControlMsgReader,
                      public CFileDataMsgReader,
                      public ZARIVUVE::WThread,
                      public MsgHandler {
public:
    static constexpr uint32_t kQueueCapacity = 1000;
    static constexpr uint32_t kTickMs = 1000;
    // How long the control session's sign-in may go unanswered.
    static constexpr uint32_t kSignInWaitMs = 30000;
    // Tests shorten the wait; 0 restores kSignInWaitMs.
    static void SetSignInWaitForTesting(uint32_t ms);

    CFileTransfer();
    ~CFileTransfer() override;

    // Control messages: the base reads none of them.
    bool OnBye(uint32_t userValue2, uint32_t userValue1, uint16_t session) override;
    bool OnSendLoginRep(uint32_t userValue2, uint32_t userValue1, uint16_t result, wchar_t* name,
                        uint16_t session) override;
    bool OnRecvLoginRep(uint32_t userValue2, uint32_t userValue1, uint32_t totalBytes, uint16_t result,
                        uint16_t subFileCount, wchar_t* name, uint16_t session) override;
    bool OnSendRep(uint32_t userValue2, uint32_t userValue1, uint32_t channelID, uint32_t channelTag,
                   uint16_t index, uint16_t result, uint16_t session) override;
    bool OnRecvRep(uint32_t userValue2, uint32_t userValue1, uint32_t channelID, uint32_t channelTag,
                   SubFileItem& item, uint16_t result, uint16_t session) override;

    // Any thread.
    virtual bool GetFileUrl(wchar_t* buffer, uint32_t size);
    virtual uint32_t GetSubFileCount();
    virtual HRESULT GetSubFileInfo(uint32_t index, WSUBFILEITEM* out);
    // Queues the request for the main thread; 0 in every case.
    virtual HRESULT TransferSubFile(uint32_t index, uint32_t range, int8_t limit);
    virtual uint32_t GetErrorCode();
    virtual HRESULT GetProgress(uint32_t* total, uint32_t* done);
    // See the top of the file. Never called from the transfer's own
    // handlers.
    virtual void Stop();
    virtual HRESULT Start(GUID const& fileGuid, uint32_t transferID, uint32_t userID, uint32_t checkCode,
                          uint16_t serverAppID, char const* serverAddrLink, wchar_t const* folder,
                          WBASE_NOTIFY const& notify);
    virtual bool Init(ISessionManager* sessionManager, IMemoryAllocator* allocator);

    // Main thread.
    bool handleMsg(void* msg) override;

    // The callback of every session and channel record of the transfer:
    // queues a node and nothing else.
    static int8_t SessionNotify(uint32_t msgId, uint64_t first, int64_t second, uint32_t extra,
                                uint64_t context);
    // Transfer-protocol results to local error numbers.
    static uint32_t ErrorCodeFromResult(uint16_t result);

    // Data messages go to the channel they name.
    bool OnSendOK(uint32_t channelID, uint16_t session) override;
    bool OnRecvOK(uint32_t channelID, uint16_t session) override;
    bool OnSeek(uint32_t channelID, uint32_t offset, uint16_t session) override;
    bool OnFileData(uint32_t channelID, uint32_t offset, uint8_t* data, uint32_t length,
                    uint16_t session) override;

    uint32_t ThreadProcEx() override;

protected:
    // Worker thread: the control session. False when none can be asked for.
    virtual bool CreateSession();
    virtual void ProcessSessionEvent(SESSION_EVENT* event);
    // Through the file manager's record: (its message id, code, transfer
    // id, extra, its context). Nothing once the transfer is stopping.
    virtual void Notify(uint32_t code, uint32_t extra);
    // Sets up a new channel on a parked or a new session and enters it in
    // the table (which then owns it). False, with the channel not taken,
    // for a null channel or path, a channel id already in use, no session
    // or a failed Open.
    virtual bool InitChannel(CFileChannel* channel, uint32_t channelID, uint32_t channelTag, uint32_t size,
                             wchar_t const* path, int8_t isSender, int8_t resume);
    // Parks the channel's session (or closes it when both places are
    // taken), closes and deletes the channel.
    void CloseChannel(uint32_t channelID);
    CFileChannel* FindChannel(uint32_t channelID);
    // Whether the server's channel id cannot carry sub-file `index`: 0, an
    // open channel's, or another unfinished sub-file's.
    bool ChannelIdTaken(uint32_t channelID, uint32_t index) const;

    // Control session events. A control session that closes, or a Bye,
    // before the end fails the transfer with 3; one that is not created
    // with 2.
    virtual void OnSessionCreated() {}
    virtual void OnSessionClosed();
    virtual void OnSessionCreateFailed();
    virtual void OnSessionReconnected() {}
    virtual void OnSessionReconnecting() {}
    virtual void OnSend() {}
    // Channel and task reports.
    virtual void OnChannelFinished(uint32_t) {}
    virtual void OnChannelError(uint32_t) {}
    virtual void OnFileTaskComplete(uint32_t) {}
    virtual void OnFileTaskFailed(uint32_t) {}
    virtual void InternalTransferSubFile(uint32_t) {}

    // The server's answer to the sign-in: false (the transfer failed) for a
    // result other than 0; a name, when given, becomes the transfer's name
    // (4100).
    bool AcceptSignIn(uint16_t result, wchar_t const* name);
    // Fails the transfer once: the error and 4097.
    void FailTransfer(uint32_t error);
    // Every sub-file is through: 4098 once.
    void FinishTransfer();
    // Which sub-file to take next: the requested one or its nearest
    // neighbour within the window that `candidate` accepts (r, r+1, r-1,
    // r+2, ...); -1 for none.
    int32_t PickInWindow(bool (*candidate)(CFileTransfer&, SubFileItem const&));
    bool IsControlSession(uint16_t session) const { return session && session == m_wSessionID; }
    bool IsTransferStopping() const { return m_bStopping.load(); }
    std::string FolderUtf8() const;
    uint32_t TransferID() const { return m_dwTransferID; }

    CFileMsgProcessor m_Processor;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    WBASE_NOTIFY m_Notify{};
    std::map<uint32_t, std::unique_ptr<CFileChannel>> m_Channels;
    std::atomic<uint8_t> m_bLogin{0};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bFinished{false};
    GUID m_FileGuid{};
    uint32_t m_dwUserID = 0;
    uint32_t m_dwTransferID = 0;
    uint32_t m_dwCheckCode = 0;
    uint16_t m_wAppID = 0;
    uint16_t m_wSessionID = 0;
    std::atomic<uint32_t> m_dwTotalBytes{0};
    uint32_t m_dwFinishedBytes = 0;
    std::atomic<uint32_t> m_dwLocalError{0};
    std::wstring m_strFileUrl;
    std::wstring m_strFolder;  // always ends with "/"
    std::string m_strAddrLink;
    std::atomic<uint32_t> m_dwSubFileCount{0};
    int32_t m_nRequestIndex = -1;
    std::atomic<uint32_t> m_dwRange{2};
    std::atomic<int8_t> m_bLimit{0};
    std::vector<SubFileItem> m_SubFiles;
    int8_t m_bKeepSessions = 1;
    uint16_t m_wSpareSessions[2] = {0, 0};

    ZARIVUVE::WElementAllocator<CMsgMpNode> m_NodePool;
    ZARIVUVE::WMsgQueue<CMsgMpNode> m_Queue;
    EventSinkCppToOcWarp* m_pBridge = nullptr;
    // Guards what the main thread changes against the readers of other
    // threads; held by handleMsg for the whole of one message.
    ZARIVUVE::WLock m_StateLock;
    // Timers of the main thread (the receiver's wait for a busy server).
    platform::runloop::Receiver m_Timers;

private:
    bool ParkSession(uint16_t session);
    // The channel session's unacknowledged window: kChannelWindowBytes.
    void WidenWindow(uint16_t session);
    void WaitForSignIn();
    void RunQueued(CMsgMpNode* node);
};
