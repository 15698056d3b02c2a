// The exception family of the sharing core. Protocol and stream faults are
// thrown as rdr::Exception (or a class derived from it) and caught at the
// viewer thread's loop, which ends the view with the text. Any code of the
// sharing core may throw or catch them; nothing else in the system does.
#pragma once

#include <exception>

namespace rdr {

// A text of at most 255 characters; "Exception" when none is given.
class Exception : public std::exception {
public:
    static constexpr int kMaxText = 255;

    explicit Exception(const char* text = nullptr);
    ~Exception() override = default;

    virtual const char* str() const { return m_text; }
    const char* what() const noexcept override { return m_text; }

protected:
    // Appends as much of `more` as still fits.
    void append(const char* more);

    char m_text[kMaxText + 1];
};

// "<text>: <system error string> (<number>)", each piece as far as it fits.
class SystemException : public Exception {
public:
    SystemException(const char* text, int err);
    int err;
};

class TimedOut : public Exception {
public:
    TimedOut() : Exception("Timed out") {}
};

class EndOfStream : public Exception {
public:
    EndOfStream() : Exception("End of stream") {}
};

}  // namespace rdr
