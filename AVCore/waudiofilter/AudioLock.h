// Recursive lock of the audio library's objects.
// TODO(framework): ZARIVUVE::WLock and WAutoLock once the base library has them.
#pragma once

#include <mutex>

namespace WAUDIOFILTER {

using AudioLock = std::recursive_mutex;
using AudioAutoLock = std::lock_guard<std::recursive_mutex>;

}  // namespace WAUDIOFILTER
