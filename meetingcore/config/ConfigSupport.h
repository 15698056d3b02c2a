// Small helpers of the configuration. Several are private stand-ins for base
// library functions that are not in the tree yet; each says which one it
// replaces, so it can be swapped when that lands.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "framecore/zarivuve/WUtf8Field.h"

namespace confcfg {

// A line on the core's logger g_pDesktopLog ("QVDeskTop"), or on standard
// error while that is not open (meetingcore/log/DesktopLog.h). printf-style.
// Never pass a secret.
void DesktopLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The user's data folder, $HOME/Documents/, always ending with "/".
std::string GetModulePath();

using ZARIVUVE::CopyToField;
using ZARIVUVE::CutUtf8;
using ZARIVUVE::FieldText;

// Decodes the UTF-8 sequence at text[i] and advances i past it; -1 (and one
// byte) for an invalid sequence (overlong, surrogate, truncated, too large).
long NextUtf8CodePoint(const std::string& text, size_t& i);

// Stand-ins for ZARIVUVE::ConvertUtf8ToUnicode / ConvertUnicodeToUtf8 on a
// 32-bit wchar_t. Invalid input becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// Stand-in for ZARIVUVE::DNSToIPString: a dotted IPv4 address is returned as
// it is, anything else is resolved to its first IPv4 address. False when the
// look-up fails.
bool DNSToIPString(const std::string& host, std::string& ip);
// Tests replace the system look-up (null restores it).
void SetHostResolverForTest(std::function<bool(const std::string&, std::string&)> resolver);

// "\" of Windows paths in older files read as "/".
std::string SlashPath(const std::string& path);
// The last part of a path, after its last "/" or "\".
std::string FileNamePart(const std::string& path);

}  // namespace confcfg
