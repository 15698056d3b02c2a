// A background load a bench makes itself, so that every figure can be taken
// twice in one run: on the machine as it is, and with busy threads on every
// processor but two, as a meeting client meets it while it codes video. The
// busy threads live in a process of their own, so that the bench's CPU time
// counts only the threads it measures.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvbench {

class BackgroundLoad {
public:
    // Forks the loading process (its threads idle until switched on). Call
    // before the bench starts any thread; false when it could not start.
    static bool Start();
    // Switches the busy threads on or off; on returns once they all run.
    static void Set(bool on);
    // Ends the loading process.
    static void Stop();
    // Busy threads when on (processors this process may use, less two).
    static int Threads();
};

// CPU seconds of a process so far (0 for this one), all its threads.
double ProcessCpuSeconds(pid_t pid = 0);
// The system's 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
std::string LoadAverage();

}  // namespace qvbench
