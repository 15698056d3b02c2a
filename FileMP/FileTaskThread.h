// The compression task thread of a transfer: a list of file tasks ordered by
// priority (highest first; equal priorities in the order added), run one at
// a time on a thread of its own, each result reported into the owning
// transfer's queue as message 203 (wParam 0 done, 1 failed; lParam the
// task's id, the sub-file's index). CFileEncryptThread gzip-compresses (it
// enciphers nothing), CFileDecryptThread unpacks.
//
// The owner adds tasks and changes priorities on the main thread; the lock
// guards the list, and a task runs without it. A running task still counts
// until its report is queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "FileMP/FileMsgDefs.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMsgQueue.h"
#include "framecore/zarivuve/WNotify.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

class CFileTransfer;

// One message on a transfer's queue.
struct CMsgMpNode {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    CFileTransfer* pOwner = nullptr;
};

class CFileTaskThread : public ZARIVUVE::WThread {
public:
    struct FileTask {
        uint32_t dwID = 0;
        int32_t nPriority = 0;
        std::wstring strSource;
        std::wstring strTarget;
    };

    CFileTaskThread();
    ~CFileTaskThread() override;

    // Where the reports go (set by the owner before Start); null: nothing is
    // reported.
    void SetQueue(ZARIVUVE::WElementAllocator<CMsgMpNode>* pool, ZARIVUVE::WMsgQueue<CMsgMpNode>* queue,
                  CFileTransfer* owner);

    bool Start(WBASE_NOTIFY const& notify);
    // Stops the thread (waiting for the task in progress to notice) and
    // drops every task still listed.
    void Stop();

    // Replaces any task of the same id.
    bool AddTask(uint32_t id, wchar_t const* source, wchar_t const* target, int32_t priority);
    // False when no task has the id.
    bool SetTaskPriority(uint32_t id, int32_t priority);
    void RemoveTask(uint32_t id);
    // The running one included.
    uint32_t GetTaskCount();
    bool IsRunning() { return IsStarted() && !m_bStop.load(); }

    uint32_t ThreadProcEx() override;

protected:
    // On the task thread.
    virtual bool ExcuteTask(FileTask& task) = 0;
    std::atomic<int8_t> m_bStopTask{0};
    // The task thread: the loop and every task run there. Bound again at
    // each start.
    ZARIVUVE::WThreadChecker m_TaskThread;

private:
    void InsertByPriority(FileTask task) QV_REQUIRES(m_TaskLock);

    ZARIVUVE::WLock m_TaskLock;
    std::list<FileTask> m_Tasks QV_GUARDED_BY(m_TaskLock);
    ZARIVUVE::WElementAllocator<CMsgMpNode>* m_pPool = nullptr;
    ZARIVUVE::WMsgQueue<CMsgMpNode>* m_pQueue = nullptr;
    CFileTransfer* m_pOwner = nullptr;
    WBASE_NOTIFY m_Notify{};
};

class CFileEncryptThread : public CFileTaskThread {
public:
    // gzip at level 1. The bytes of the source fed to the stream, -1 on any
    // failure (a read or write error, a full disk, the stop flag); an empty
    // source gives an empty stream and 0.
    static int64_t EncryptFile(wchar_t const* source, wchar_t const* target, uint8_t mode,
                               std::atomic<int8_t>& stop);
    ~CFileEncryptThread() override;

protected:
    bool ExcuteTask(FileTask& task) override;
};

class CFileDecryptThread : public CFileTaskThread {
public:
    // Unpacks a gzip stream (a plain file is copied as it is) into a new
    // file that replaces the target only when everything went well. The
    // output may not grow past what the stream announces (its trailer's
    // size; a plain file's own size). The bytes written, -1 on any failure.
    static int64_t DecryptFile(wchar_t const* source, wchar_t const* target, uint8_t mode,
                               std::atomic<int8_t>& stop);
    ~CFileDecryptThread() override;

protected:
    bool ExcuteTask(FileTask& task) override;
};
