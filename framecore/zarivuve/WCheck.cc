#include "framecore/zarivuve/WCheck.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ZARIVUVE {

int CurrentThreadId() {
    thread_local const int id = static_cast<int>(gettid());
    return id;
}

void DCheckFailed(const char* file, int line, const char* function, const char* what) {
    std::fprintf(stderr, "%s:%d: %s: check failed: %s\n", file, line, function, what);
    std::fflush(stderr);
    // Where it was called from: addresses that addr2line turns into lines.
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
    std::abort();
}

}  // namespace ZARIVUVE
