// The framework's log centre: named loggers and the retention thread that
// deletes old day folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "framecore/framework/WLogInterface.h"
#include "framecore/framework/WLogger.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThread.h"

// Aggregated under the framework object, which calls InitAllocator and
// SetLogPath at start and ReleaseAllocator at release. Loggers live until
// the log centre is destroyed.
//
// Retention: at start and then hourly its own thread deletes the day
// folders under the log folder that were not written to for the days kept
// (7, or 30 for a server; the age counts from the folder's modification
// time). Only folders whose name is a date (1-4 digits, "-", 1-2 digits,
// "-", 1-2 digits, nothing else) are considered; symbolic links are never
// followed, neither as day folders nor inside them.
class WLogAllocator : public IWLogAllocator, public FRAMEWORKSDK::CFrameUnknown, public ZARIVUVE::WThread {
public:
    static constexpr int kServerDays = 30;
    static constexpr int kClientDays = 7;
    static constexpr uint32_t kCheckPeriodMs = 3600000;
    // The first check waits at most this long for SetLogPath.
    static constexpr uint32_t kFirstCheckWaitMs = 1000;

    WLogAllocator(IUnknown* outer, IComponentFactory* factory);
    ~WLogAllocator() override;

    FRAME_DECLARE_IUNKNOWN

    // Answers IID_IWLogAllocator and IID_IUnknown.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    HRESULT Alloc(wchar_t const* name, int level, int mode, IWLog** out) override;
    HRESULT Alloc2(wchar_t const* name, int level, int mode, signed char flag, IWLog** out) override;
    HRESULT SetLogSaveDays(int days) override;

    // Keeps the server flag, sets the days kept (30 for a server, else 7)
    // and starts the retention thread. False when the thread cannot start.
    bool InitAllocator(signed char runServer);
    // The folder that holds "log" for loggers made later and for the next
    // check; null is ignored, "" means the data folder.
    void SetLogPath(wchar_t const* path);
    // Stops the retention thread; the loggers stay.
    void ReleaseAllocator();

    // One retention pass over the log folder, at the time `now` (the
    // thread's pass uses the current time).
    void CheckLogSaveDays(time_t now);
    int GetLogSaveDays() const { return m_nSaveDays.load(); }
    // Replaces files of every logger, and of those made later, once they
    // hold this many bytes (10 MiB unless changed).
    void SetLogFileMaxSize(uint32_t bytes);

    // True for a day folder's name: digits and dashes as "%4d-%2d-%2d"
    // writes them, without blanks, signs or anything after.
    static bool IsDayFolderName(char const* name);

private:
    uint32_t ThreadProcEx() override;
    std::string LogPath();

    std::map<std::wstring, WLogger*> m_Loggers;
    ZARIVUVE::WLock m_MapLock;
    signed char m_cServer = 0;
    std::atomic<int> m_nSaveDays{kServerDays};
    std::atomic<bool> m_bStopRetention{false};
    std::atomic<bool> m_bChecked{false};
    std::atomic<uint32_t> m_dwMaxFileSize{ZARIVUVE::kLogFileMaxSize};
    ZARIVUVE::WLock m_PathLock;
    std::string m_strLogPath;  // UTF-8
};
