// The library's logger "AVQuality": a ZARIVUVE::WLog (file mode, level 2) in the data folder's log
// folder, opened by the manager's Init and closed by its last Release. Every line of the library
// goes to it and is skipped while it is not open.
#pragma once

#include <string>

namespace AVQOS_TRANSFER {

// printf-style; the format carries its own trailing newline.
void QosLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens "AVQuality" unless it is open already; false when the logger cannot be made.
bool QosOpenLog();
// Closes and deletes it; later lines are skipped.
void QosCloseLog();
// The path of the open log file, "" when none (diagnostics and tests).
std::string QosLogFilePath();

}  // namespace AVQOS_TRANSFER
