// A buffered out-stream over a writable descriptor (a socket, a pipe).
//
// Writes wait for the descriptor with the stream's time-out (-1: for ever);
// a wait that runs out throws rdr::TimedOut, failing system calls throw
// rdr::SystemException, interrupted calls are retried and a write that would
// block waits again. A socket whose peer has gone fails with EPIPE instead of
// raising SIGPIPE (a pipe still raises it; the client blocks that signal).
// A flush that fails part-way keeps the bytes not yet written at the
// buffer's start, so a later flush neither loses nor repeats any. The
// destructor flushes what is buffered and ignores a failure.
//
// One thread at a time.
#pragma once

#include "appshare/rdr/OutStream.h"

namespace rdr {

class FdOutStream : public OutStream {
public:
    static constexpr int kDefaultBufferSize = 16384;

    // bufferSize 0 (or below) gives kDefaultBufferSize. The descriptor is
    // never closed by the stream.
    explicit FdOutStream(int fd, int timeoutMs = -1, int bufferSize = 0);
    ~FdOutStream() override;

    void setTimeout(int timeoutMs);
    int getFd() const { return fd; }

    // Stream offset: bytes written out plus bytes buffered.
    int length() override;
    void flush() override;
    // Below 1,024 bytes through the buffer; longer blocks go straight to the
    // descriptor after a flush.
    void writeBytes(const void* data, int length) override;

    // Writes some of `data` once the descriptor takes it; the bytes written.
    int writeWithTimeout(const void* data, int length);

protected:
    int overrun(int itemSize, int nItems) override;

private:
    int fd;
    int timeoutms;
    int bufSize;
    long long offset = 0;
    U8* start;
};

}  // namespace rdr
