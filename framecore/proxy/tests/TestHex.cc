/*
 * Gives a shell command its input from a temporary file, because popen opens a pipe in one
 * direction only, and collects the output until end of file. The flag turns true only after a
 * normal exit with status 0.
 */
#include "framecore/proxy/tests/TestHex.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace proxytest {

std::string RunFilter(std::string const& command, std::string const& input, bool* ok) {
    char inName[] = "/tmp/qv-proxy-in-XXXXXX";
    int fd = mkstemp(inName);
    *ok = false;
    if (fd < 0) return {};
    if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        close(fd);
        unlink(inName);
        return {};
    }
    close(fd);
    // The parentheses make the redirection cover the whole command, not just its last part.
    std::string full = "( " + command + " ) < " + inName;
    FILE* p = popen(full.c_str(), "r");
    std::string out;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = pclose(p);
        *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    unlink(inName);
    return out;
}

}  // namespace proxytest
