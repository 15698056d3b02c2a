// The driver's reader of standard input: a thread of its own that hands each
// line to the run loop, and the end of the input last. Lines longer than
// kMaxLine are dropped whole and reported as kOverlongLine. Created, started
// and stopped on the main thread; the callbacks run there too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "framecore/zarivuve/WThread.h"

namespace qvdriver {

class StdinReader : public ZARIVUVE::WThread {
public:
    static constexpr size_t kMaxLine = 65536;
    // Handed on in place of a line that was too long.
    static constexpr const char* kOverlongLine = "\x01overlong";

    StdinReader(std::function<void(std::string const&)> onLine, std::function<void()> onEnd);

    uint32_t ThreadProcEx() override;

private:
    void Post(std::string line);

    std::function<void(std::string const&)> m_OnLine;
    std::function<void()> m_OnEnd;
};

}  // namespace qvdriver
