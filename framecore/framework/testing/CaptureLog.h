// CaptureLog: a logger for tests that keeps the lines written through its
// printf-style operations (RealPrintA, RealPrintA2), for checks on the log
// lines; the other operations write nothing. Not reference counted: the test
// owns it and installs it where a module's logger goes. Any thread.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "framecore/framework/WLogInterface.h"

namespace frameworktest {

class CaptureLog : public IWLog {
public:
    // `name` is what GetName answers (the module logger's name).
    explicit CaptureLog(wchar_t const* name) : m_Name(name) {}

    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLevel(int) override { return S_OK; }
    HRESULT SetMode(int) override { return S_OK; }
    int GetLevel() override { return 3; }
    int GetMode() override { return 2; }
    wchar_t const* GetName() override { return m_Name; }
    HRESULT PrintW(int, wchar_t const*, ...) override { return S_OK; }
    HRESULT PrintA(int, char const*, ...) override { return S_OK; }
    HRESULT PrintW2(int, wchar_t const*, va_list) override { return S_OK; }
    HRESULT PrintA2(int, char const*, va_list) override { return S_OK; }
    HRESULT RealPrintW(wchar_t const*, ...) override { return S_OK; }
    HRESULT RealPrintA(char const* format, ...) override {
        va_list args;
        va_start(args, format);
        RealPrintA2(format, args);
        va_end(args);
        return S_OK;
    }
    HRESULT RealPrintW2(wchar_t const*, va_list) override { return S_OK; }
    HRESULT RealPrintA2(char const* format, va_list args) override {
        char line[1024];
        vsnprintf(line, sizeof line, format, args);
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Text += line;
            hook = m_Hook;
        }
        if (hook) hook(line);
        return S_OK;
    }
    // Runs with every line, on the thread that writes it and at that point
    // of its work: a test can act inside a window of the code that logs.
    void SetHook(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Hook = std::move(hook);
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Text;
    }
    bool Contains(const std::string& s) { return Text().find(s) != std::string::npos; }

private:
    wchar_t const* const m_Name;
    std::mutex m_Mutex;
    std::string m_Text;
    std::function<void(const std::string&)> m_Hook;
};

}  // namespace frameworktest
