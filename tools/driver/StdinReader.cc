/*
 * A worker thread cuts standard input into lines and posts each to the run loop, where the line
 * callback runs. When input ends, reading fails or a stop is requested, it posts the end callback
 * last.
 */
#include "tools/driver/StdinReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runloop/RunLoop.h"

namespace rl = platform::runloop;

namespace qvdriver {

StdinReader::StdinReader(std::function<void(std::string const&)> onLine, std::function<void()> onEnd)
    : m_OnLine(std::move(onLine)), m_OnEnd(std::move(onEnd)) {}

uint32_t StdinReader::ThreadProcEx() {
    std::string pending;
    char buf[4096];
    bool overlong = false;
    while (!IsStopping()) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The timeout brings the loop back to IsStopping even when no input arrives.
        const int ready = poll(&p, 1, kStopPollMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        // A poll error is turned into a failed read, so both leave through the same break; a read
        // of 0 is end of input.
        ssize_t n = ready > 0 ? read(STDIN_FILENO, buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t eol;
        // One read may hold several lines or part of one: "ab\ncd" posts "ab" and keeps "cd".
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            // This is the tail of a line already reported as overlong; its newline ends the
            // skipping.
            if (overlong) {
                overlong = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Post(std::move(line));
        }
        if (pending.size() > kMaxLine) {
            // The rest of that line is dropped with it.
            pending.clear();
            overlong = true;
            Post(kOverlongLine);
        }
    }
    // A last line without a newline still counts, unless it is the tail of an overlong one.
    if (!pending.empty() && !overlong) Post(std::move(pending));
    rl::post(m_OnEnd);
    return 0;
}

void StdinReader::Post(std::string line) {
    // The callback goes by value: nothing posted refers to the reader itself.
    rl::post([onLine = m_OnLine, line = std::move(line)] { onLine(line); });
}

}  // namespace qvdriver
