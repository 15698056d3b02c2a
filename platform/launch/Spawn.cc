/*
 * Checks a program path, then starts it with posix_spawn in a new session with a reset signal
 * state, and returns without waiting for it. A failed check and a failed spawn leave through the
 * same helper, which stores the reason if the caller asked for one.
 */
#include "platform/launch/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace platform::launch {

bool spawnDetached(const std::string& program, const std::vector<std::string>& args, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct stat st {};
    if (program.empty() || program[0] != '/') return fail("not an absolute path");
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("no such program");
    if (::access(program.c_str(), X_OK) != 0) return fail("not executable");

    // The pointers borrow from program and args, which outlive the call. The list must end in a
    // null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attr);
    // The child must not inherit a blocked or ignored SIGPIPE of ours.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the default set above take effect only because their flags are named here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (r != 0) return fail(std::strerror(r));
    return true;
}

}  // namespace platform::launch
