// The library's log ("AVQuality"). Lines are skipped while no sink is installed.
#pragma once

#include <functional>
#include <string>

namespace AVQOS_TRANSFER {

using QosLogSink = std::function<void(const std::string& line)>;

// printf-style; the format carries its own trailing newline.
void QosLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An empty sink switches logging off. The sink must not log itself.
void QosSetLogSink(QosLogSink sink);

bool QosLogEnabled();

}  // namespace AVQOS_TRANSFER
