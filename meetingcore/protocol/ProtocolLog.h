// The conference protocol's log line. It goes to the conference core's
// "QVDeskTop" logger once that exists; until then it goes to a replaceable
// sink (standard error by default), which tests capture.
//
// Never pass a command's text: several commands carry passwords.
#pragma once

#include <functional>
#include <string>

namespace meetingcore {

// printf-style; one call is one log line.
void ProtocolLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where the lines go; an empty function drops them. Returns the
// previous sink.
using ProtocolLogSink = std::function<void(const std::string& line)>;
ProtocolLogSink SetProtocolLogSink(ProtocolLogSink sink);

}  // namespace meetingcore
