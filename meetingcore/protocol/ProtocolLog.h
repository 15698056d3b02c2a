// The conference protocol's log line. It goes to a replaceable sink, by
// default the conference core's "QVDeskTop" logger (standard error while that
// is not open); tests capture it.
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
