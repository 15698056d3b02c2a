/*
 * Opens named loggers through the log centre that the component factory answers for, and keeps one
 * of them as the process-wide framework logger. The opening functions end in FWInitExLogger2; the
 * printing ones end in FrameLogPrintV, which drops the message while no logger is open.
 */
#include "framecore/framework/FrameLog.h"

#include <atomic>

#include "framecore/frameworksdk/ComponentIds.h"

IWLog* g_pFrameLog = nullptr;

namespace {

// Service threads (the retention thread starts before the framework logger
// is open) read the pointer while start-up writes it.
IWLog* LoadFrameLog() {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // logger's finished construction.
    return std::atomic_ref<IWLog*>(g_pFrameLog).load(std::memory_order_acquire);
}

void StoreFrameLog(IWLog* log) {
    std::atomic_ref<IWLog*>(g_pFrameLog).store(log, std::memory_order_release);
}

}  // namespace

HRESULT FWInitExLogger2(IComponentFactory* factory, wchar_t const* name, int level, int mode,
                        signed char flag, IWLog** out) {
    if (!factory || !name) return E_FAIL;
    IWLogAllocator* allocator = nullptr;
    HRESULT hr = factory->QueryInterface(IID_IWLogAllocator, reinterpret_cast<void**>(&allocator));
    if (FAILED(hr)) return hr;
    if (!allocator) return E_FAIL;
    hr = allocator->Alloc2(name, level, mode, flag, out);
    // The allocator was needed for this one call; the logger in `out` carries its own reference.
    allocator->Release();
    return hr;
}

HRESULT FWInitExLogger(IComponentFactory* factory, wchar_t const* name, int level, int mode, IWLog** out) {
    return FWInitExLogger2(factory, name, level, mode, 0, out);
}

HRESULT FWInitLogger2(IComponentFactory* factory, wchar_t const* name, int level, int mode,
                      signed char flag) {
    // The first logger stays: a later call's name, level and mode are ignored.
    if (LoadFrameLog()) return S_OK;
    IWLog* log = nullptr;
    HRESULT hr = FWInitExLogger2(factory, name, level, mode, flag, &log);
    if (SUCCEEDED(hr)) StoreFrameLog(log);
    return hr;
}

HRESULT FWInitLogger(IComponentFactory* factory, wchar_t const* name, int level, int mode) {
    return FWInitLogger2(factory, name, level, mode, 0);
}

HRESULT FWReleaseExLogger(IWLog* log) {
    if (log) log->Release();
    return S_OK;
}

HRESULT FWReleaseLogger() {
    IWLog* log = LoadFrameLog();
    if (log) {
        // Cleared before the reference is given back, so that prints starting from here on find
        // null.
        StoreFrameLog(nullptr);
        log->Release();
    }
    return S_OK;
}

void FrameLogPrintV(int level, char const* format, va_list args) {
    IWLog* log = LoadFrameLog();
    if (log) log->PrintA2(level, format, args);
}

void FrameLogPrint(int level, char const* format, ...) {
    va_list args;
    va_start(args, format);
    FrameLogPrintV(level, format, args);
    va_end(args);
}
