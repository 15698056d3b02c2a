// A named logger of the log centre.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

#include "framecore/framework/WLogInterface.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WLogFile.h"

class WLogAllocator;

class WLogger : public IWLog, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Formatted messages longer than this are cut.
    static constexpr size_t kMaxMessage = 4093;

    // Made only by the log centre, with its log path (UTF-8, "" for the data
    // folder). The file is opened at once when `mode` has WLOG_MODE_FILE.
    WLogger(wchar_t const* name, int level, int mode, signed char flag, WLogAllocator* owner,
            std::string const& logPath);
    ~WLogger() override;

    FRAME_DECLARE_IUNKNOWN

    // Lowers the count but never destroys the logger.
    uint32_t NonDelegatingRelease() override;

    HRESULT SetLevel(int level) override;
    HRESULT SetMode(int mode) override;
    int GetLevel() override;
    int GetMode() override;
    wchar_t const* GetName() override;
    HRESULT PrintW(int level, wchar_t const* format, ...) override;
    HRESULT PrintA(int level, char const* format, ...) override;
    HRESULT PrintW2(int level, wchar_t const* format, va_list args) override;
    HRESULT PrintA2(int level, char const* format, va_list args) override;
    HRESULT RealPrintW(wchar_t const* format, ...) override;
    HRESULT RealPrintA(char const* format, ...) override;
    HRESULT RealPrintW2(wchar_t const* format, va_list args) override;
    HRESULT RealPrintA2(char const* format, va_list args) override;

    // A file is replaced by a new one once it holds this many bytes.
    void SetMaxFileSize(uint32_t bytes);
    // The path of the open file ("" when none).
    std::string GetFilePath();

private:
    void WriteA(char const* format, va_list args);
    void WriteW(wchar_t const* format, va_list args);
    // Time-stamp line and prefix; the caller holds the lock.
    void BeginMessage(time_t now);
    void WritePiece(char const* data, size_t length, time_t now);
    void OpenFile(time_t now);
    void ReportOpenFailure();

    [[maybe_unused]] signed char m_cFlag;
    const int m_nMode;
    std::atomic<int> m_nLevel;
    const std::wstring m_strName;
    [[maybe_unused]] WLogAllocator* const m_pOwner;
    bool m_bKeep = false;
    bool m_bFileOn = false;
    bool m_bConsole = false;
    std::string m_strName8;
    std::string m_strPrefix;
    time_t m_tLastStamp = 0;
    ZARIVUVE::WLogFile m_File;
    ZARIVUVE::WLock m_Lock;
    const std::string m_strLogPath;
};
