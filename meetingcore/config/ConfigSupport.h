// Small helpers of the configuration: the core's log, the host look-up with
// its test seam, and the handling of older files' paths. Text, field and
// folder helpers are the base library's (framecore/zarivuve: WUtf8.h,
// WUtf8Field.h, WFile.h).
#pragma once

#include <functional>
#include <string>

namespace confcfg {

// A line on the core's logger g_pDesktopLog ("QVDeskTop"), or on standard
// error while that is not open (meetingcore/log/DesktopLog.h). printf-style.
// Never pass a secret.
void DesktopLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ZARIVUVE::DNSToIPString, unless a test replaced the look-up: a dotted IPv4
// address is returned as it is, anything else is resolved to its first IPv4
// address. False when the look-up fails.
bool DNSToIPString(const std::string& host, std::string& ip);
// Tests replace the system look-up (null restores it).
void SetHostResolverForTest(std::function<bool(const std::string&, std::string&)> resolver);

// "\" of Windows paths in older files read as "/".
std::string SlashPath(const std::string& path);
// The last part of a path, after its last "/" or "\".
std::string FileNamePart(const std::string& path);

}  // namespace confcfg
