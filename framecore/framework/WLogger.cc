/*
 * Writes formatted messages to standard output, a dated log file or both, as the mode bits choose.
 * The Print calls check the message level and the RealPrint calls skip that check; both end in
 * WriteA or WriteW, which take m_Lock, let BeginMessage put out the stamp and prefix, and hand the
 * text to WritePiece. A file that cannot be opened or written is switched off by ReportOpenFailure
 * and stays off until SetMode is called with WLOG_MODE_FILE.
 */
#include "framecore/framework/WLogger.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WText.h"

namespace {

// The name in the 8-bit page; a name the page cannot hold is written in
// UTF-8 rather than lost.
std::string NameToBytes(std::wstring const& name) {
    // Four bytes is the longest UTF-8 form of a character and one more holds the terminator, so a
    // 5-character name gets 21 bytes.
    std::vector<char> buf(name.size() * 4 + 1);
    if (name.empty()) return {};
    if (ZARIVUVE::ConvertUnicodeToAnsi(name.c_str(), buf.data(), static_cast<int>(buf.size())) != 0)
        return buf.data();
    if (ZARIVUVE::ConvertUnicodeToUtf8(name.c_str(), buf.data(), static_cast<int>(buf.size())) != 0)
        return buf.data();
    return {};
}

}  // namespace

WLogger::WLogger(wchar_t const* name, int level, int mode, signed char flag, WLogAllocator* owner,
                 std::string const& logPath)
    : CFrameUnknown("WLogger", nullptr, nullptr),
      m_cFlag(flag),
      m_nMode(mode),
      m_nLevel(level),
      m_strName(name ? name : L""),
      m_pOwner(owner),
      m_strLogPath(logPath) {
    // The 8-bit name must be ready before SetMode, which may open the file at once and passes that
    // name to OpenDated.
    m_strName8 = NameToBytes(m_strName);
    m_strPrefix = m_strName8 + "  :  ";
    SetMode(mode);
}

WLogger::~WLogger() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_File.Close();
}

uint32_t WLogger::NonDelegatingRelease() {
    ZARIVUVE::WAutoLock lock(&m_RefLock);
    if (m_cRef > 0) --m_cRef;
    return m_cRef;
}

HRESULT WLogger::SetLevel(int level) {
    m_nLevel.store(level);
    return S_OK;
}

HRESULT WLogger::SetMode(int mode) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_bKeep = (mode & WLOG_MODE_KEEP) != 0;
    if (mode & WLOG_MODE_FILE) {
        m_bFileOn = true;
        // A file already open is kept, so setting the same mode again does not start another one.
        if (!m_File.IsOpen()) OpenFile(ZARIVUVE::LogTimeNow());
    } else {
        m_File.Close();
        m_bFileOn = false;
    }
    m_bConsole = (mode & WLOG_MODE_CONSOLE) != 0;
    return S_OK;
}

int WLogger::GetLevel() {
    return m_nLevel.load();
}

int WLogger::GetMode() {
    return m_nMode;
}

wchar_t const* WLogger::GetName() {
    return m_strName.c_str();
}

void WLogger::SetMaxFileSize(uint32_t bytes) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_File.SetMaxSize(bytes);
}

std::string WLogger::GetFilePath() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_File.IsOpen() ? m_File.Path() : std::string();
}

void WLogger::OpenFile(time_t now) {
    m_bFileOn = true;
    if (!m_File.OpenDated(ZARIVUVE::LogFolderPath(m_strLogPath), m_strName8, now)) ReportOpenFailure();
}

void WLogger::ReportOpenFailure() {
    // Off first: when this is the framework logger itself, the line below
    // must not try to open the file again.
    m_bFileOn = false;
    m_File.Close();
    std::string path = m_File.Path();
    FrameLogPrint(2, "Failed to fopen %s.\n", path.c_str());
}

void WLogger::WritePiece(char const* data, size_t length, time_t now) {
    if (m_bConsole) {
        fwrite(data, 1, length, stdout);
        fflush(stdout);
    }
    // m_bFileOn is tested per piece, because a failure on the stamp or prefix turns the file off
    // in the middle of a message while console output goes on.
    if (m_bFileOn && m_File.IsOpen() && !m_File.Write(data, length, now)) ReportOpenFailure();
}

// Messages within one second share a stamp: three with the same time value give one stamp line and
// three prefixed messages.
void WLogger::BeginMessage(time_t now) {
    if (now != m_tLastStamp) {
        // Zero means no message has been stamped yet, so there is no earlier day to compare. On a
        // change of day, such as 31 to 1, the file is swapped first so that the new one begins
        // with the stamp.
        if (m_tLastStamp != 0 && m_bFileOn &&
            ZARIVUVE::LogDayOfMonth(now) != ZARIVUVE::LogDayOfMonth(m_tLastStamp)) {
            m_File.Close();
            OpenFile(now);
        }
        // Stored before the stamp is written: a write failure may log through this same logger,
        // which would otherwise put out a second stamp.
        m_tLastStamp = now;
        std::string stamp = ZARIVUVE::LogTimeStampLine(now);
        WritePiece(stamp.data(), stamp.size(), now);
    }
    WritePiece(m_strPrefix.data(), m_strPrefix.size(), now);
}

void WLogger::WriteA(char const* format, va_list args) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    const time_t now = ZARIVUVE::LogTimeNow();
    BeginMessage(now);
    char buf[kMaxMessage + 2];
    size_t length = ZARIVUVE::LogFormatMessage(buf, sizeof buf, format, args);
    WritePiece(buf, length, now);
}

void WLogger::WriteW(wchar_t const* format, va_list args) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    const time_t now = ZARIVUVE::LogTimeNow();
    BeginMessage(now);
    wchar_t wide[kMaxMessage + 1];
    wide[0] = L'\0';
    // A cut result makes vswprintf answer -1; what it wrote stands.
    vswprintf(wide, kMaxMessage + 1, format, args);
    wide[kMaxMessage] = L'\0';
    // At most 4,096 bytes of 8-bit text, a final LF then taking one more.
    constexpr size_t kMaxBytes = 4096;
    char buf[sizeof(wide) + 2];
    buf[0] = '\0';
    if (wide[0] != L'\0' && ZARIVUVE::ConvertUnicodeToAnsi(wide, buf, kMaxBytes + 1) == 0 &&
        ZARIVUVE::ConvertUnicodeToUtf8(wide, buf, static_cast<int>(sizeof buf - 1)) != 0) {
        // Text the 8-bit page cannot hold goes out as UTF-8 rather than not at
        // all, cut at a character boundary.
        size_t cut = strnlen(buf, sizeof buf);
        if (cut > kMaxBytes) {
            cut = kMaxBytes;
            while (cut > 0 && (static_cast<unsigned char>(buf[cut]) & 0xC0) == 0x80) --cut;
            buf[cut] = '\0';
        }
    }
    // A final LF becomes CR LF: "ab" plus LF, length 3, goes out as 4 bytes, and a full 4,096
    // bytes ending in LF as 4,097.
    size_t length = strnlen(buf, kMaxBytes);
    if (length > 0 && buf[length - 1] == '\n') {
        buf[length - 1] = '\r';
        buf[length++] = '\n';
    }
    WritePiece(buf, length, now);
}

// With m_nLevel at 2, level 2 is written and level 3 answers E_FAIL. The level is tested first, so
// a filtered message with a null format also gets E_FAIL, not E_POINTER.
HRESULT WLogger::PrintA2(int level, char const* format, va_list args) {
    if (level > m_nLevel.load()) return E_FAIL;
    if (!format) return E_POINTER;
    WriteA(format, args);
    return S_OK;
}

HRESULT WLogger::PrintW2(int level, wchar_t const* format, va_list args) {
    if (level > m_nLevel.load()) return E_FAIL;
    if (!format) return E_POINTER;
    WriteW(format, args);
    return S_OK;
}

HRESULT WLogger::RealPrintA2(char const* format, va_list args) {
    if (!format) return E_POINTER;
    WriteA(format, args);
    return S_OK;
}

HRESULT WLogger::RealPrintW2(wchar_t const* format, va_list args) {
    if (!format) return E_POINTER;
    WriteW(format, args);
    return S_OK;
}

HRESULT WLogger::PrintA(int level, char const* format, ...) {
    va_list args;
    va_start(args, format);
    // The callee consumes args, so nothing may read it afterwards except va_end.
    HRESULT hr = PrintA2(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintW(int level, wchar_t const* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = PrintW2(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::RealPrintA(char const* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = RealPrintA2(format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::RealPrintW(wchar_t const* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = RealPrintW2(format, args);
    va_end(args);
    return hr;
}
