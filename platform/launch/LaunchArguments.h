// The URL a launch carries on the command line ("Quorvane 'scheme://...'",
// as the desktop's URL handler starts it).
//
// The URL may hold a password, and a process's arguments are readable by
// every local user: takeUrlArgument copies the URL out and overwrites its
// bytes in argv at once, so that it stays visible only between exec and
// that call. Call it first thing in main(), before anything else reads
// argv. Any thread (but there is only one this early).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::launch {

// Whether `text` starts with "<scheme>:" for one of `schemes` (letter case
// of the scheme ignored, as URL schemes are).
bool hasScheme(const std::string& text, const std::vector<std::string>& schemes);

// The first argument after the program path that is a URL of one of
// `schemes`; every such argument is wiped (its bytes zeroed) in argv.
std::optional<std::string> takeUrlArgument(int argc, char** argv, const std::vector<std::string>& schemes);

}  // namespace platform::launch
