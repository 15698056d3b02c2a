// Starting another program that outlives the caller: in a session of its
// own, standard input from /dev/null, standard output and error shared.
// Any thread.
#pragma once

#include <string>
#include <vector>

namespace platform::launch {

// Starts `program` (an absolute path) with `args`; false, with the reason in
// *error, when it is not an executable file or could not be started. The
// child is not waited for.
bool spawnDetached(const std::string& program, const std::vector<std::string>& args = {},
                   std::string* error = nullptr);

}  // namespace platform::launch
