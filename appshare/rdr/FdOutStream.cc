/*
 * Gathers small writes between start and ptr and sends them to a descriptor. A full buffer, a long
 * write and the destructor all go through flush, so bytes leave in the order they were written.
 * writeWithTimeout makes the system calls and may send just part of a block, so its callers loop.
 * offset counts bytes sent, and ptr - start those still waiting.
 */
#include "appshare/rdr/FdOutStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "appshare/rdr/Exception.h"

namespace rdr {

FdOutStream::FdOutStream(int fd_, int timeoutMs, int bufferSize)
    : fd(fd_), timeoutms(timeoutMs), bufSize(bufferSize > 0 ? bufferSize : kDefaultBufferSize) {
    start = new U8[bufSize];
    ptr = start;
    end = start + bufSize;
}

FdOutStream::~FdOutStream() {
    try {
        flush();
    } catch (Exception&) {
        // Nothing can report it here; the bytes are lost with the stream.
    }
    delete[] start;
}

void FdOutStream::setTimeout(int timeoutMs) {
    timeoutms = timeoutMs;
}

int FdOutStream::length() {
    return static_cast<int>(offset + (ptr - start));
}

void FdOutStream::flush() {
    U8* sent = start;
    try {
        while (sent < ptr) {
            const int n = writeWithTimeout(sent, static_cast<int>(ptr - sent));
            sent += n;
            offset += n;
        }
    } catch (...) {
        // With 5000 bytes buffered and 3000 sent before the failure, 2000 move to the front;
        // offset has already grown by 3000, so length() is unchanged.
        const ptrdiff_t rest = ptr - sent;
        memmove(start, sent, static_cast<size_t>(rest));
        ptr = start + rest;
        throw;
    }
    ptr = start;
}

void FdOutStream::writeBytes(const void* data, int length) {
    if (length < 1024) {
        OutStream::writeBytes(data, length);
        return;
    }
    // Earlier small writes are still buffered and must go out before this block.
    flush();
    const U8* in = static_cast<const U8*>(data);
    while (length > 0) {
        const int n = writeWithTimeout(in, length);
        in += n;
        length -= n;
        offset += n;
    }
}

int FdOutStream::overrun(int itemSize, int nItems) {
    // Such an item would not fit even in an empty buffer, so flushing could not help.
    if (itemSize > bufSize) throw Exception("FdOutStream overrun: max itemSize exceeded");
    flush();
    return std::min(nItems, static_cast<int>((end - ptr) / itemSize));
}

int FdOutStream::writeWithTimeout(const void* data, int length) {
    if (length <= 0) return 0;
    bool socket = true;
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeoutms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw SystemException("select", errno);
        }
        // The time-out applies to each wait, not to the whole write.
        if (ready == 0) throw TimedOut();
        ssize_t n;
        for (;;) {
            // The wait said only that some room is free: a blocking call with
            // more than that would outlast the time-out. A socket is asked
            // not to block; elsewhere no more than PIPE_BUF goes at once.
            n = socket ? ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT)
                       : ::write(fd, data, std::min<size_t>(static_cast<size_t>(length), PIPE_BUF));
            if (n < 0 && errno == ENOTSOCK && socket) {
                // Not a socket: the rest of this call uses write, starting with an immediate
                // retry.
                socket = false;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (n >= 0) return static_cast<int>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw SystemException("write", errno);
    }
}

}  // namespace rdr
