/*
 * Formats each message into a stack buffer before taking m_Lock, then stamps and writes it under
 * that lock, which also covers the mode flags and the file. The level is atomic instead, so Print2
 * can drop a message without formatting or locking. OpenFile and WritePiece take no lock
 * themselves and rely on their callers to hold it.
 */
#include "framecore/zarivuve/WLog.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WUtf8.h"

namespace ZARIVUVE {

namespace {

std::string Utf8Folder(wchar_t const* folder) {
    std::string utf8;
    WideToUtf8(folder, utf8);
    return utf8;
}

}  // namespace

WLog::WLog(int mode, int level, char const* name, signed char flag, wchar_t const* folder)
    : m_cFlag(flag), m_nLevel(level) {
    // The folder must be in place before SetFile, which opens a dated file under it at once.
    if (folder) m_strFolder = Utf8Folder(folder);
    SetMode(mode);
    if ((mode & WLOG_MODE_FILE) && name) SetFile(name);
}

WLog::~WLog() {
    WAutoLock lock(&m_Lock);
    m_File.Close();
}

void WLog::SetFile(char const* name) {
    if (!name) return;
    WAutoLock lock(&m_Lock);
    m_File.Close();
    std::string n(name);
    // The old file is closed by now, and the empty name keeps a later day change from opening
    // anything.
    if (n.size() >= 256) {
        m_strName.clear();
        return;
    }
    m_strName = n;
    OpenFile(LogTimeNow());
}

void WLog::OpenFile(time_t now) {
    if (m_strName.empty()) return;
    if (m_strName.find('/') != std::string::npos)
        m_File.OpenFixed(m_strName);
    else
        m_File.OpenDated(LogFolderPath(m_strFolder), m_strName, now);
}

void WLog::SetMode(int mode) {
    WAutoLock lock(&m_Lock);
    m_bKeep = (mode & WLOG_MODE_KEEP) != 0;
    if (mode & WLOG_MODE_FILE) {
        m_bFileOn = true;
    } else {
        m_File.Close();
        m_bFileOn = false;
    }
    m_bConsole = (mode & WLOG_MODE_CONSOLE) != 0;
}

void WLog::SetLevel(int level) {
    m_nLevel.store(level);
}

int WLog::GetLevel() {
    return m_nLevel.load();
}

void WLog::SetLogPath(wchar_t const* folder) {
    if (!folder) return;
    std::string utf8 = Utf8Folder(folder);
    WAutoLock lock(&m_Lock);
    m_strFolder = utf8;
}

void WLog::SetLogFileMaxSize(uint32_t bytes) {
    WAutoLock lock(&m_Lock);
    m_File.SetMaxSize(bytes);
}

// The file mode and the name stay, so a dated log opens again at the next day change seen by
// Write.
void WLog::CloseFile() {
    WAutoLock lock(&m_Lock);
    m_File.Close();
}

std::string WLog::GetFilePath() {
    WAutoLock lock(&m_Lock);
    return m_File.IsOpen() ? m_File.Path() : std::string();
}

void WLog::Print(char const* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

void WLog::Print2(int level, char const* format, ...) {
    if (!format || level > m_nLevel.load()) return;
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

void WLog::PrintV(char const* format, va_list args) {
    // 1021 + 2 = 1023 bytes: the text, one more place for an added CR and the terminator.
    char buf[kMaxMessage + 2];
    Write(buf, LogFormatMessage(buf, sizeof buf, format, args));
}

void WLog::Write(char const* message, size_t length) {
    WAutoLock lock(&m_Lock);
    const time_t now = LogTimeNow();
    if (now != m_tLastStamp) {
        // Runs before the stamp is written, so stamp and message both land in the new day's file.
        // With the last stamp on the 31st at 23:59:59 and now a second later, 31 differs from 1
        // and the file moves.
        if (m_tLastStamp != 0 && m_bFileOn && m_File.IsDated() &&
            LogDayOfMonth(now) != LogDayOfMonth(m_tLastStamp)) {
            m_File.Close();
            OpenFile(now);
        }
        m_tLastStamp = now;
        std::string stamp = LogTimeStampLine(now);
        WritePiece(stamp.data(), stamp.size(), now);
    }
    WritePiece(message, length, now);
}

void WLog::WritePiece(char const* data, size_t length, time_t now) {
    if (m_bConsole) {
        fwrite(data, 1, length, stdout);
        fflush(stdout);
    }
    if (m_bFileOn) m_File.Write(data, length, now);
}

}  // namespace ZARIVUVE
