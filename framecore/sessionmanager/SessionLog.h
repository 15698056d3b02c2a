// The session layer's logger ("QVNet"). Every line of the layer goes through
// it at any level; while no logger is set nothing is logged. Payloads never
// reach it.
#pragma once

#include "framecore/framework/WLogInterface.h"

namespace WSESSION {

// The module entry sets it once it has opened the logger and clears it
// before releasing it; the logger itself is not owned here.
void SetSessionLog(IWLog* log);
IWLog* GetSessionLog();

void SessionLog(char const* format, ...) __attribute__((format(printf, 1, 2)));

// Dotted text of an address in network byte order, for log lines.
struct IPText {
    explicit IPText(uint32_t ip);
    char const* c_str() const { return m_szText; }
    char m_szText[16];
};

}  // namespace WSESSION
