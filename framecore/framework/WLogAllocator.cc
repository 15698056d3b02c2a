/*
 * Hands out shared loggers by name and runs a thread that deletes old day folders. Alloc2 finds or
 * makes a logger in a map that owns it, while callers get counted references. InitAllocator starts
 * the thread, SetLogPath wakes it for its first check, and ReleaseAllocator stops it without
 * touching the loggers. The map and the path have a lock each; settings shared with the thread are
 * atomics.
 */
#include "framecore/framework/WLogAllocator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <cwchar>
#include <vector>

#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WLogFile.h"
#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

// Sent by SetLogPath so that the first check runs with the path it sets.
constexpr uint32_t kMsgLogPathSet = 300;

// Moves `p` past at most `most` digits and returns how many it passed; 0 means that no digit stood
// there.
int CountDigits(char const*& p, int most) {
    int n = 0;
    while (n < most && *p >= '0' && *p <= '9') {
        ++p;
        ++n;
    }
    return n;
}

}  // namespace

WLogAllocator::WLogAllocator(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("LogAllocator", outer, factory) {}

WLogAllocator::~WLogAllocator() {
    // The thread must end before the loggers and the path go, because a retention pass logs and
    // reads the path. The flag comes first so that its loop does not begin another pass.
    m_bStopRetention.store(true);
    StopThread();
    ZARIVUVE::WAutoLock lock(&m_MapLock);
    for (auto& entry : m_Loggers) delete entry.second;
    m_Loggers.clear();
}

HRESULT WLogAllocator::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IWLogAllocator) return GetComponentInterface(static_cast<IWLogAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT WLogAllocator::Alloc(wchar_t const* name, int level, int mode, IWLog** out) {
    return Alloc2(name, level, mode, 0, out);
}

HRESULT WLogAllocator::Alloc2(wchar_t const* name, int level, int mode, signed char flag, IWLog** out) {
    if (!name) return E_POINTER;
    // Held over both lookup and insertion, so two threads asking for one name get the same logger.
    // LogPath takes m_PathLock inside it; code holding m_PathLock must therefore not take
    // m_MapLock.
    ZARIVUVE::WAutoLock lock(&m_MapLock);
    std::wstring key(name);
    WLogger* logger = nullptr;
    auto it = m_Loggers.find(key);
    if (it != m_Loggers.end()) {
        logger = it->second;
    } else {
        logger = new (std::nothrow) WLogger(name, level, mode, flag, this, LogPath());
        if (!logger) return E_OUTOFMEMORY;
        logger->SetMaxFileSize(m_dwMaxFileSize.load());
        try {
            m_Loggers.emplace(key, logger);
        } catch (...) {
            // The map did not take the pointer, so nothing else would free the logger.
            delete logger;
            return E_OUTOFMEMORY;
        }
    }
    if (!out) return E_POINTER;
    *out = logger;
    logger->AddRef();
    return S_OK;
}

HRESULT WLogAllocator::SetLogSaveDays(int days) {
    if (days >= 1 && days <= 90) m_nSaveDays.store(days);
    return S_OK;
}

void WLogAllocator::SetLogFileMaxSize(uint32_t bytes) {
    // Stored before the loop: a logger made meanwhile either reads the new size in Alloc2 or is
    // already in the map when the loop runs.
    m_dwMaxFileSize.store(bytes);
    ZARIVUVE::WAutoLock lock(&m_MapLock);
    for (auto& entry : m_Loggers) entry.second->SetMaxFileSize(bytes);
}

bool WLogAllocator::InitAllocator(signed char runServer) {
    m_cServer = runServer;
    m_nSaveDays.store(runServer ? kServerDays : kClientDays);
    // Both flags are reset before the thread starts, so a restart after ReleaseAllocator does not
    // end at once and waits for its path again.
    m_bStopRetention.store(false);
    m_bChecked.store(false);
    return StartThread();
}

void WLogAllocator::SetLogPath(wchar_t const* path) {
    if (!path) return;
    std::string utf8;
    if (!ZARIVUVE::WideToUtf8(path, utf8)) return;
    {
        ZARIVUVE::WAutoLock lock(&m_PathLock);
        m_strLogPath = utf8;
    }
    // Once a check has run, the next one reads the new path by itself and needs no wake-up.
    if (!m_bChecked.load()) PostThreadMessage(this, kMsgLogPathSet, 0, 0);
}

std::string WLogAllocator::LogPath() {
    ZARIVUVE::WAutoLock lock(&m_PathLock);
    return m_strLogPath;
}

void WLogAllocator::ReleaseAllocator() {
    if (IsStarted()) {
        m_bStopRetention.store(true);
        StopThread();
    }
}

uint32_t WLogAllocator::ThreadProcEx() {
    // The framework starts the thread and then sets the log path: give it
    // that moment, so the first check looks at the right folder.
    if (WaitForThreadMsg(kFirstCheckWaitMs, nullptr) == 0) return 0;
    while (!m_bStopRetention.load()) {
        CheckLogSaveDays(ZARIVUVE::LogTimeNow());
        m_bChecked.store(true);
        if (WaitForThreadMsg(kCheckPeriodMs, nullptr) == 0) break;
    }
    return 0;
}

bool WLogAllocator::IsDayFolderName(char const* name) {
    if (!name) return false;
    char const* p = name;
    // "2024-1-05" passes. "12345-01-01" fails, since after four digits a "5" stands where the dash
    // must be, and "2024-01-05x" fails at the final end-of-text test.
    if (CountDigits(p, 4) == 0 || *p++ != '-') return false;
    if (CountDigits(p, 2) == 0 || *p++ != '-') return false;
    if (CountDigits(p, 2) == 0) return false;
    return *p == '\0';
}

void WLogAllocator::CheckLogSaveDays(time_t now) {
    const int days = m_nSaveDays.load();
    FrameLogPrint(2, "CheckLogSaveDays,LogSaveDays = %d.\n", days);
    std::string folder = ZARIVUVE::LogFolderPath(LogPath());
    if (folder.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        char const* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!IsDayFolderName(name)) continue;
        struct stat st;
        // The entry itself is examined, not a link's target, so a link with a date name fails the
        // directory test and is skipped.
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::string path = folder + name;
        // Whole days, rounded down: with 7 days kept, an age of 604799 seconds gives 6 and the
        // folder stays, while 604800 gives 7 and it is removed.
        const int age = static_cast<int>((now - st.st_mtime) / 86400);
        FrameLogPrint(2, "Directory %s diffdays = %d.\n", path.c_str(), age);
        if (age >= days) {
            // Refuses a path that has become a link since, and deletes links
            // inside as entries, never what they point to.
            if (ZARIVUVE::WRemoveDirectoryEx(path.c_str()))
                FrameLogPrint(2, "Remove log directory: %s.\n", path.c_str());
        }
    }
    closedir(dir);
}
