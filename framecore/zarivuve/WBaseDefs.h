// Result codes and wait constants shared by every module.
#pragma once

#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// A call made in a state that does not allow it.
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// A session's send buffer is full: wait for the "writable" event, then send again.
constexpr HRESULT E_SEND_BUFFER_FULL = static_cast<HRESULT>(0x8000000Au);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Waits take milliseconds; this one waits without limit.
constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;
// What a timed-out wait reports.
constexpr uint32_t WAIT_TIMEOUT_CODE = 258;
