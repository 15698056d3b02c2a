// The framework's log centre and its named loggers, as components reach them
// through the component factory (IID_IWLogAllocator) and FWInitExLogger.
//
// Every message in a file is preceded by the logger's name and "  :  "; a
// final LF is written as CR LF; a time-stamp line precedes the first message
// of each new second. Files: <log path>/log/<YYYY-MM-DD>/<name>-hh-mm-ss.log.
// Never log a password, proxy credential, token or payload.
#pragma once

#include <cstdarg>
#include <cwchar>

#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WLog.h"

// Mode bits: WLOG_MODE_FILE (2) writes the file, WLOG_MODE_CONSOLE (4) also
// echoes every piece to standard output, WLOG_MODE_KEEP (1) is kept only.
using ZARIVUVE::WLOG_MODE_CONSOLE;
using ZARIVUVE::WLOG_MODE_FILE;
using ZARIVUVE::WLOG_MODE_KEEP;

// A named logger. A message is written when its level is at most the
// logger's (larger levels are more detailed); levels are not written. Any
// thread may log; the pieces of one message stay together. Release never
// destroys a logger: it lives as long as the log centre, and the same name
// yields the same logger again. QueryInterface answers IID_IUnknown only.
class IWLog : public IUnknown {
public:
    virtual HRESULT SetLevel(int level) = 0;
    // WLOG_MODE_FILE set opens the file when none is open; clear closes it.
    virtual HRESULT SetMode(int mode) = 0;
    virtual int GetLevel() = 0;
    // The mode given at creation (SetMode changes the behaviour only).
    virtual int GetMode() = 0;
    // The name exactly as given, valid for the logger's life.
    virtual wchar_t const* GetName() = 0;
    // E_FAIL (nothing written) when `level` is above the logger's level,
    // E_POINTER for a null format, else S_OK. Wide formats follow the C
    // library's wide printf (%ls for wide strings).
    virtual HRESULT PrintW(int level, wchar_t const* format, ...) = 0;
    virtual HRESULT PrintA(int level, char const* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual HRESULT PrintW2(int level, wchar_t const* format, va_list args) = 0;
    virtual HRESULT PrintA2(int level, char const* format, va_list args) = 0;
    // The same regardless of level: E_POINTER for a null format, else S_OK.
    virtual HRESULT RealPrintW(wchar_t const* format, ...) = 0;
    virtual HRESULT RealPrintA(char const* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual HRESULT RealPrintW2(wchar_t const* format, va_list args) = 0;
    virtual HRESULT RealPrintA2(char const* format, va_list args) = 0;

protected:
    ~IWLog() = default;
};

// The log centre: hands out shared named loggers and deletes old day folders
// in the background (those not written to for 7 days, 30 for a server).
class IWLogAllocator : public IUnknown {
public:
    // As Alloc2 with flag 0.
    virtual HRESULT Alloc(wchar_t const* name, int level, int mode, IWLog** out) = 0;
    // The logger of that name (compared exactly, case-sensitive) with one
    // reference; a name already known keeps its level and mode. E_POINTER
    // for a null name, or for a null `out` (the new logger is still made).
    // The flag byte is kept and changes nothing.
    virtual HRESULT Alloc2(wchar_t const* name, int level, int mode, signed char flag, IWLog** out) = 0;
    // Days a day folder is kept from the next check on; values outside 1-90
    // are ignored. Always S_OK.
    virtual HRESULT SetLogSaveDays(int days) = 0;

protected:
    ~IWLogAllocator() = default;
};
