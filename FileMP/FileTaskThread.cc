/*
 * Runs file tasks from a priority list on a worker thread and reports each result through a pooled
 * message node. The loop copies the front task, runs the derived class's ExcuteTask without the
 * list lock, then removes the task by its id. One derived class writes gzip copies, the other
 * unpacks into a temporary file that is renamed over the target. SetQueue has to come before
 * Start, because the loop reads those pointers without a lock. The stop flag is read between tasks
 * and once per block, which lets Stop cut a long task short.
 */
#include "FileMP/FileTaskThread.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "FileMP/FileMPFileHelper.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

constexpr size_t kTaskBlock = 32768;

bool Utf8Path(wchar_t const* wide, std::string& out) {
    return wide && ZARIVUVE::WideToUtf8(wide, out) && !out.empty();
}

// "/a/b" gives "/a"; "b" and "/b" give an empty string, which tells the caller that there is no
// folder to create.
std::string Parent(std::string const& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// What a gzip stream says it unpacks to (its trailer's size); a file that is
// no gzip stream is copied as it is, so its own size.
bool AnnouncedSize(std::string const& path, uint64_t& size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[2] = {};
    const size_t got = std::fread(head, 1, 2, f);
    bool ok = true;
    // The trailer's last four bytes hold the size modulo 2^32, lowest byte first: 0, 1, 0, 0 means
    // 256. A file with the gzip mark but fewer than four bytes fails at the seek.
    if (got == 2 && head[0] == 0x1f && head[1] == 0x8b) {
        unsigned char tail[4] = {};
        ok = std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4;
        size = static_cast<uint64_t>(tail[0]) | (static_cast<uint64_t>(tail[1]) << 8) |
               (static_cast<uint64_t>(tail[2]) << 16) | (static_cast<uint64_t>(tail[3]) << 24);
    } else {
        size = FileMPMacAndIosFileHelper::getFileSize(path.c_str());
    }
    std::fclose(f);
    return ok;
}

}  // namespace

CFileTaskThread::CFileTaskThread() = default;

CFileTaskThread::~CFileTaskThread() {
    Stop();
}

void CFileTaskThread::SetQueue(ZARIVUVE::WElementAllocator<CMsgMpNode>* pool,
                               ZARIVUVE::WMsgQueue<CMsgMpNode>* queue, CFileTransfer* owner) {
    m_pPool = pool;
    m_pQueue = queue;
    m_pOwner = owner;
}

// The flag is cleared and the thread checker detached before the thread exists, so a restarted
// object neither stops at once nor stays bound to the former thread.
bool CFileTaskThread::Start(WBASE_NOTIFY const& notify) {
    m_Notify = notify;
    m_bStopTask = 0;
    m_TaskThread.Detach();
    return StartThread();
}

// The flag goes up first so that a running task gives up while StopThread waits. The lock is taken
// only afterwards: the worker needs it too, and holding it during the wait could block both.
void CFileTaskThread::Stop() {
    m_bStopTask = 1;
    StopThread();
    ZARIVUVE::WAutoLock hold(&m_TaskLock);
    m_Tasks.clear();
}

// Passes every entry of equal or higher priority: in 100, 99, -1 a new 99 lands between the old 99
// and -1.
void CFileTaskThread::InsertByPriority(FileTask task) {
    auto at = m_Tasks.begin();
    while (at != m_Tasks.end() && at->nPriority >= task.nPriority) ++at;
    m_Tasks.insert(at, std::move(task));
}

bool CFileTaskThread::AddTask(uint32_t id, wchar_t const* source, wchar_t const* target, int32_t priority) {
    ZARIVUVE::WAutoLock hold(&m_TaskLock);
    m_Tasks.remove_if([id](FileTask const& t) { return t.dwID == id; });
    // A null path is stored as an empty one, which Utf8Path rejects later, so such a task is
    // reported as failed.
    InsertByPriority(FileTask{id, priority, source ? source : L"", target ? target : L""});
    return true;
}

bool CFileTaskThread::SetTaskPriority(uint32_t id, int32_t priority) {
    ZARIVUVE::WAutoLock hold(&m_TaskLock);
    for (auto it = m_Tasks.begin(); it != m_Tasks.end(); ++it) {
        if (it->dwID != id) continue;
        // An unchanged priority keeps the task's place among its equals; a changed one puts it
        // behind those already there. For the running task only the list entry moves, as the loop
        // works on a copy.
        if (it->nPriority == priority) return true;
        FileTask task = std::move(*it);
        m_Tasks.erase(it);
        task.nPriority = priority;
        InsertByPriority(std::move(task));
        return true;
    }
    return false;
}

void CFileTaskThread::RemoveTask(uint32_t id) {
    ZARIVUVE::WAutoLock hold(&m_TaskLock);
    for (auto it = m_Tasks.begin(); it != m_Tasks.end(); ++it) {
        if (it->dwID == id) {
            m_Tasks.erase(it);
            return;
        }
    }
}

uint32_t CFileTaskThread::GetTaskCount() {
    ZARIVUVE::WAutoLock hold(&m_TaskLock);
    return static_cast<uint32_t>(m_Tasks.size());
}

uint32_t CFileTaskThread::ThreadProcEx() {
    QV_DCHECK_RUN_ON(&m_TaskThread);
    while (!IsStopping() && !m_bStopTask.load()) {
        FileTask task;
        bool have = false;
        {
            ZARIVUVE::WAutoLock hold(&m_TaskLock);
            if (!m_Tasks.empty()) {
                // Copied, not taken out, so that GetTaskCount includes the task while it runs.
                task = m_Tasks.front();
                have = true;
            }
        }
        if (!have) {
            // Adding a task does not wake the thread; an empty list is looked at again after up to
            // 20 ms.
            if (WaitForThreadExit(20) == 0) break;
            continue;
        }
        const bool ok = ExcuteTask(task);
        // A task cut off by a stop is not reported, so the owner does not take it for a failed
        // file.
        if (IsStopping() || m_bStopTask.load()) break;
        // The task leaves the list before its report is queued. An empty list therefore does not
        // prove that the owner has seen each result, and CFileSender also checks bDone.
        RemoveTask(task.dwID);
        if (!m_pPool || !m_pQueue) continue;
        CMsgMpNode* node = m_pPool->Alloc();
        if (!node) continue;
        *node = CMsgMpNode{FileQueueMsg::kFileTask, ok ? 0u : 1u, static_cast<int64_t>(task.dwID), m_pOwner};
        // A node that was not queued goes back to the pool here; a queued one is left to the
        // receiver.
        if (!m_pQueue->PushMsg(node, nullptr)) m_pPool->Free(node);
    }
    return 0;
}

// Stops the thread while this class's ExcuteTask still exists. In the base destructor it would be
// too late, as the loop could then call a pure virtual method.
CFileEncryptThread::~CFileEncryptThread() {
    Stop();
}

bool CFileEncryptThread::ExcuteTask(FileTask& task) {
    QV_DCHECK_RUN_ON(&m_TaskThread);
    // An empty source returns 0 and counts as success; only negative results are failures.
    return EncryptFile(task.strSource.c_str(), task.strTarget.c_str(), 1, m_bStopTask) >= 0;
}

int64_t CFileEncryptThread::EncryptFile(wchar_t const* source, wchar_t const* target, uint8_t mode,
                                        std::atomic<int8_t>& stop) {
    std::string src, dst;
    if (mode != 1 || !Utf8Path(source, src) || !Utf8Path(target, dst)) return -1;
    const std::string parent = Parent(dst);
    if (!parent.empty() && !FileMPPath::CreateFolders(parent)) return -1;
    FILE* in = std::fopen(src.c_str(), "rb");
    if (!in) return -1;
    // Level 1, default strategy: documents are prepared quickly.
    gzFile out = gzopen(dst.c_str(), "wb1");
    if (!out) {
        std::fclose(in);
        return -1;
    }
    std::vector<unsigned char> block(kTaskBlock);
    int64_t fed = 0;
    bool ok = true;
    for (;;) {
        // A short read ends the loop: 70000 bytes arrive as 32768, 32768 and 4464. Since a read
        // error also gives a short block, ferror tells it from the end of the file.
        const size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n > 0 && gzwrite(out, block.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) ok = false;
        fed += static_cast<int64_t>(n);
        if (!ok || n < block.size() || stop.load()) {
            if (std::ferror(in) || stop.load()) ok = false;
            break;
        }
    }
    std::fclose(in);
    // The close writes the end of the stream: a full disk shows here.
    if (gzclose(out) != Z_OK) ok = false;
    // A partial copy is deleted so that it cannot be mistaken for a finished one.
    if (!ok) {
        unlink(dst.c_str());
        return -1;
    }
    return fed;
}

CFileDecryptThread::~CFileDecryptThread() {
    Stop();
}

bool CFileDecryptThread::ExcuteTask(FileTask& task) {
    QV_DCHECK_RUN_ON(&m_TaskThread);
    return DecryptFile(task.strSource.c_str(), task.strTarget.c_str(), 1, m_bStopTask) >= 0;
}

int64_t CFileDecryptThread::DecryptFile(wchar_t const* source, wchar_t const* target, uint8_t mode,
                                        std::atomic<int8_t>& stop) {
    std::string src, dst;
    if (mode != 1 || !Utf8Path(source, src) || !Utf8Path(target, dst)) return -1;
    uint64_t bound = 0;
    if (!AnnouncedSize(src, bound)) return -1;
    gzFile in = gzopen(src.c_str(), "rb");
    if (!in) return -1;
    // The data goes to a temporary file first, so an existing target stays intact until the
    // rename. That file must be on the target's file system, because rename cannot cross from one
    // to another.
    const std::string temp = FileMPPath::TemporaryBeside(dst);
    FILE* out = FileMPPath::OpenForWriting(temp);
    if (!out) {
        gzclose(in);
        return -1;
    }
    std::vector<unsigned char> block(kTaskBlock);
    uint64_t written = 0;
    bool ok = true;
    for (;;) {
        // gzread hands a file without a gzip header through unchanged, which is why its own size
        // serves as the bound.
        const int n = gzread(in, block.data(), static_cast<unsigned>(block.size()));
        if (n < 0 || stop.load()) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // Counted before writing: with a bound of 40000 a first block of 32768 passes, and a
        // second may add at most 7232.
        written += static_cast<uint64_t>(n);
        // A stream that unpacks to more than it announced is refused.
        if (written > bound ||
            std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            ok = false;
            break;
        }
    }
    int err = Z_OK;
    // Has to be read before gzclose, which frees the handle.
    gzerror(in, &err);
    if (err != Z_OK && err != Z_STREAM_END) ok = false;
    // A stream cut short is only reported when it is closed.
    if (gzclose(in) != Z_OK) ok = false;
    // fclose writes out buffered data, so a full disk may show only here; hence it comes before
    // the rename.
    if (std::fclose(out) != 0) ok = false;
    // Too little output is refused as well: 32768 bytes against a bound of 40000 leave the target
    // as it was.
    if (ok && written != bound) ok = false;
    if (ok && std::rename(temp.c_str(), dst.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return -1;
    }
    return static_cast<int64_t>(written);
}
