// The plain file logger of libraries that run without the framework (the
// network library's "Network", the media transport's "AVQuality").
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WLogFile.h"

namespace ZARIVUVE {

// Mode bits of every logger of the system.
constexpr int WLOG_MODE_KEEP = 1;     // accepted and kept, no effect
constexpr int WLOG_MODE_FILE = 2;     // write the file
constexpr int WLOG_MODE_CONSOLE = 4;  // also write every piece to standard output

// Writes the shared log layout (WLogFile.h) without a name prefix. A name
// without "/" is a dated file "<name>-hh-mm-ss.log" in the day folder under
// "<folder>/log/" (the data folder's "log/" without a folder) and moves to a
// new day's folder with the first message after midnight; a name with "/" is
// a fixed path that keeps its previous generation as "<name>.bak" and never
// changes with the day. A time-stamp line precedes the first message of each
// new second. Any thread may log; writes are serialised.
class WLog {
public:
    // Messages longer than this are cut.
    static constexpr size_t kMaxMessage = 1021;

    // `flag` is kept and changes nothing. The file is opened here when `mode`
    // has WLOG_MODE_FILE and a name is given.
    WLog(int mode, int level, char const* name, signed char flag, wchar_t const* folder);
    virtual ~WLog();

    WLog(const WLog&) = delete;
    WLog& operator=(const WLog&) = delete;

    // Keeps the name and opens its file (closing any open one). Null is
    // ignored; a name of 256 bytes or more is refused and no file is open.
    void SetFile(char const* name);
    // WLOG_MODE_FILE set: file on (the file itself is opened by SetFile);
    // clear: close the file, file off. WLOG_MODE_CONSOLE: echo on or off.
    void SetMode(int mode);
    void SetLevel(int level);
    int GetLevel();
    // Folder for files opened later; null is ignored.
    void SetLogPath(wchar_t const* folder);
    void SetLogFileMaxSize(uint32_t bytes);
    void CloseFile();

    // One message regardless of level.
    void Print(char const* format, ...) __attribute__((format(printf, 2, 3)));
    // One message when `level` is at most the logger's level.
    void Print2(int level, char const* format, ...) __attribute__((format(printf, 3, 4)));

    // The path of the open file ("" when none): for diagnostics and tests.
    std::string GetFilePath();

private:
    void PrintV(char const* format, va_list args);
    void Write(char const* message, size_t length);
    void WritePiece(char const* data, size_t length, time_t now);
    void OpenFile(time_t now);

    std::string m_strName;
    [[maybe_unused]] signed char m_cFlag;
    bool m_bFileOn = false;
    bool m_bKeep = false;
    bool m_bConsole = false;
    std::atomic<int> m_nLevel;
    WLogFile m_File;
    WLock m_Lock;
    time_t m_tLastStamp = 0;
    std::string m_strFolder;  // UTF-8
};

}  // namespace ZARIVUVE
