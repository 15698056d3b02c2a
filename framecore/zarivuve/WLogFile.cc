/*
 * Builds the names and text of the log layout and keeps one stdio file that is replaced when full.
 * Both ways of opening record the kind and path before they can fail, which gives Reopen what it
 * needs to repeat them. Write counts the bytes since the open and goes through Close and Reopen
 * once the limit is reached.
 */
#include "framecore/zarivuve/WLogFile.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <atomic>

#include "framecore/zarivuve/WFile.h"

namespace ZARIVUVE {

namespace {

std::atomic<LogTimeSource> g_timeSource{nullptr};

// On failure the fields still form a valid date, so callers may ignore the result: year 0, month 0
// and day 1 print as 1900-01-01.
bool LocalTime(time_t t, struct tm* out) {
    if (localtime_r(&t, out)) return true;
    std::memset(out, 0, sizeof *out);
    out->tm_mday = 1;
    return false;
}

}  // namespace

void SetLogTimeSource(LogTimeSource source) {
    g_timeSource.store(source);
}

time_t LogTimeNow() {
    // Loaded once, so a source reset to null by another thread cannot slip in between the test and
    // the call.
    LogTimeSource source = g_timeSource.load();
    return source ? source() : time(nullptr);
}

std::string LogFolderPath(std::string const& base) {
    if (base.empty()) {
        std::string module = GetModulePath(nullptr);
        return module.empty() ? std::string() : module + "log/";
    }
    return base.back() == '/' ? base + "log/" : base + "/log/";
}

std::string LogDayFolderName(time_t t) {
    struct tm tm;
    LocalTime(t, &tm);
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string LogFileTimeSuffix(time_t t) {
    struct tm tm;
    LocalTime(t, &tm);
    char buf[32];
    snprintf(buf, sizeof buf, "-%02d-%02d-%02d.log", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string LogTimeStampLine(time_t t) {
    char buf[64] = {0};
    if (!ctime_r(&t, buf)) return "\r\n";
    // 24 characters stop just before the newline that ctime_r adds, as in "Thu Jan  1 00:00:00
    // 1970".
    std::string line(buf, strnlen(buf, 24));
    line += "\r\n";
    return line;
}

int LogDayOfMonth(time_t t) {
    struct tm tm;
    LocalTime(t, &tm);
    return tm.tm_mday;
}

size_t LogFormatMessage(char* buf, size_t size, char const* format, va_list args) {
    if (!buf || size < 2) return 0;
    // One place is kept for the CR of a final line end.
    int n = vsnprintf(buf, size - 1, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // vsnprintf returns the uncut length. With size 1023 and a 3000-character message, n is 3000
    // but only 1021 characters are in the buffer.
    size_t length = static_cast<size_t>(n) < size - 2 ? static_cast<size_t>(n) : size - 2;
    if (length > 0 && buf[length - 1] == '\n') {
        buf[length - 1] = '\r';
        buf[length] = '\n';
        ++length;
        buf[length] = '\0';
    }
    return length;
}

WLogFile::~WLogFile() {
    Close();
}

bool WLogFile::OpenDated(std::string const& logFolder, std::string const& name, time_t now) {
    Close();
    m_bKnown = true;
    m_bDated = true;
    m_strFolder = logFolder;
    m_strName = name;
    m_strPath.clear();
    if (logFolder.empty()) return false;
    std::string day = logFolder + LogDayFolderName(now);
    m_strPath = day + "/" + name + LogFileTimeSuffix(now);
    // Paths are refused rather than cut: a cut path would name another file.
    if (m_strPath.size() >= PATH_MAX) return false;
    if (!WCreateDirectoryEx(logFolder.c_str()) || !WCreateDirectoryEx(day.c_str())) return false;
    // Append mode matters when two opens fall in the same second: they share a path, and the
    // earlier text is kept.
    m_pFile = fopen(m_strPath.c_str(), "ae");
    return m_pFile != nullptr;
}

bool WLogFile::OpenFixed(std::string const& path) {
    Close();
    m_bKnown = true;
    m_bDated = false;
    m_strPath = path;
    // The 4 leaves room for ".bak", so both paths stay below the limit.
    if (path.empty() || path.size() + 4 >= PATH_MAX) return false;
    std::string bak = path + ".bak";
    remove(bak.c_str());
    rename(path.c_str(), bak.c_str());
    m_pFile = fopen(path.c_str(), "ae");
    return m_pFile != nullptr;
}

bool WLogFile::Reopen(time_t now) {
    if (!m_bKnown) return false;
    if (m_bDated) {
        // Copies, because the open assigns to the very members these values come from.
        std::string folder = m_strFolder;
        std::string name = m_strName;
        return OpenDated(folder, name, now);
    }
    std::string path = m_strPath;
    return OpenFixed(path);
}

void WLogFile::Close() {
    if (m_pFile) fclose(m_pFile);
    m_pFile = nullptr;
    m_dwWritten = 0;
}

bool WLogFile::Write(char const* data, size_t length, time_t now) {
    if (!m_pFile) return true;
    // Tested before writing, so a piece is not split between files and the last one may pass the
    // limit: with a maximum of 100, 90 bytes plus a piece of 30 gives 120, and the next call rolls
    // over.
    if (m_dwWritten >= m_dwMaxSize) {
        Close();
        if (!Reopen(now)) {
            Close();
            return false;
        }
    }
    if (length == 0) return true;
    size_t written = fwrite(data, 1, length, m_pFile);
    fflush(m_pFile);
    // Summed in 64 bits and capped, since a wrapped count would make a full file look nearly
    // empty.
    const uint64_t total = static_cast<uint64_t>(m_dwWritten) + written;
    m_dwWritten = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    return true;
}

}  // namespace ZARIVUVE
