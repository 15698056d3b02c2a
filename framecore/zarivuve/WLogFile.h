// What the system's two loggers (the plain WLog here and the framework's
// named loggers) share: the folder and file names of the log layout, the
// time-stamp line, message formatting and a log file that rolls over by size.
//
// Layout: <log path>/log/<YYYY-MM-DD>/<name>-<hh-mm-ss>.log, local time, the
// day folder of the day the file was opened and the time of opening. Files
// are plain 8-bit text with CR LF line ends and are flushed after every
// piece, so a log survives a crash up to its last message.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace ZARIVUVE {

// A log file is closed and a new one opened once it holds this many bytes.
constexpr uint32_t kLogFileMaxSize = 10u * 1024u * 1024u;

// The seconds of the time of day every logger stamps and names its files
// with; time(nullptr) unless replaced. Tests replace it to cross a second or
// a midnight without waiting. Null restores the default.
using LogTimeSource = time_t (*)();
void SetLogTimeSource(LogTimeSource source);
time_t LogTimeNow();

// The folder that holds the day folders: `base` + "/log/", or the data
// folder + "log/" when `base` is empty; "" when there is neither.
std::string LogFolderPath(std::string const& base);
// "%04d-%02d-%02d" of the local day of `t`.
std::string LogDayFolderName(time_t t);
// "-%02d-%02d-%02d.log" of the local hour, minute and second of `t`.
std::string LogFileTimeSuffix(time_t t);
// The first 24 characters of ctime() of `t` followed by CR LF.
std::string LogTimeStampLine(time_t t);
// Local day of the month of `t`.
int LogDayOfMonth(time_t t);

// Formats into `buf` (capacity `size`, at least 2) at most size - 2
// characters, cutting what does not fit, and writes a final LF as CR LF.
// Returns the length of the result (0 on a formatting error).
size_t LogFormatMessage(char* buf, size_t size, char const* format, va_list args);

// One log file at a time: dated (in a day folder under a log folder) or at a
// fixed path that keeps one earlier generation beside it as "<path>.bak".
// Not locked: its logger serialises every call.
class WLogFile {
public:
    WLogFile() = default;
    ~WLogFile();

    WLogFile(const WLogFile&) = delete;
    WLogFile& operator=(const WLogFile&) = delete;

    // Opens <logFolder><day of now>/<name><-hh-mm-ss of now>.log for
    // appending, creating the folders. False when a folder cannot be made,
    // the path is too long or the file cannot be opened.
    bool OpenDated(std::string const& logFolder, std::string const& name, time_t now);
    // Moves an existing file at `path` to "<path>.bak" (replacing the older
    // one) and opens `path` anew for appending.
    bool OpenFixed(std::string const& path);
    // Opens a new file of the same kind and name as the last open.
    bool Reopen(time_t now);
    // Closes the file and resets the byte count.
    void Close();

    bool IsOpen() const { return m_pFile != nullptr; }
    bool IsDated() const { return m_bDated; }
    // The path of the open file, or of the last attempt.
    std::string const& Path() const { return m_strPath; }
    uint32_t BytesWritten() const { return m_dwWritten; }
    void SetMaxSize(uint32_t bytes) { m_dwMaxSize = bytes; }

    // Writes one piece and flushes it. When the file already holds its
    // maximum size it is first replaced by a new one (Reopen with `now`);
    // false when that fails, and then nothing is written and no file is open.
    // Without an open file nothing happens and the result is true.
    bool Write(char const* data, size_t length, time_t now);

private:
    FILE* m_pFile = nullptr;
    uint32_t m_dwWritten = 0;
    uint32_t m_dwMaxSize = kLogFileMaxSize;
    bool m_bDated = false;
    bool m_bKnown = false;
    std::string m_strFolder;
    std::string m_strName;
    std::string m_strPath;
};

}  // namespace ZARIVUVE
