/*
 * Serves bytes between ptr and end from a buffer filled from a descriptor. When too few are left,
 * overrun moves the unread ones to the front and reads more behind them, while long readBytes
 * calls fill the caller's memory directly. Both paths use readWithTimeoutOrCallback, which does
 * the waiting, notices the end of the stream and gathers the timing figures. offset is the stream
 * position of start, so pos() holds while the buffer shifts.
 */
#include "appshare/rdr/FdInStream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "appshare/rdr/Exception.h"

namespace rdr {

namespace {

// One read that waited long (an idle peer) counts as 1 s, so the rate
// stays that of the transfers.
constexpr unsigned long long kMaxWaitPerRead = 10000;
constexpr unsigned long long kTimingWindow = 10000;

unsigned long long nowIn100us() {
    using namespace std::chrono;
    return static_cast<unsigned long long>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 100);
}

}  // namespace

FdInStream::FdInStream(int fd_, int timeoutMs, int bufferSize, bool closeWhenDone_)
    : fd(fd_),
      closeWhenDone(closeWhenDone_),
      timeoutms(timeoutMs),
      blockCallback(nullptr),
      bufSize(bufferSize > 0 ? bufferSize : kDefaultBufferSize) {
    start = new U8[bufSize];
    ptr = end = start;
}

FdInStream::FdInStream(int fd_, FdInStreamBlockCallback* callback, int bufferSize)
    : FdInStream(fd_, 0, bufferSize, false) {
    // The time-out of 0 passed above makes poll return at once, leaving the waiting to this
    // callback.
    blockCallback = callback;
}

FdInStream::~FdInStream() {
    delete[] start;
    if (closeWhenDone) ::close(fd);
}

void FdInStream::setTimeout(int timeoutMs) {
    timeoutms = timeoutMs;
}

void FdInStream::setBlockCallback(FdInStreamBlockCallback* callback) {
    blockCallback = callback;
    timeoutms = 0;
}

int FdInStream::pos() {
    return static_cast<int>(offset + (ptr - start));
}

int FdInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("FdInStream overrun: max itemSize exceeded");
    const ptrdiff_t unread = end - ptr;
    if (ptr != start) {
        if (unread > 0) memmove(start, ptr, static_cast<size_t>(unread));
        offset += ptr - start;
        ptr = start;
        end = start + unread;
    }
    while (end < start + itemSize) {
        U8* room = start + (end - start);
        // Asks for all the free room, so one read can bring many items.
        const int n = readWithTimeoutOrCallback(room, static_cast<int>(start + bufSize - room), wait);
        // Zero comes only with wait false; bytes gathered so far stay buffered for the next call.
        if (n == 0) return 0;
        end += n;
    }
    // Whole items only: 23 unread bytes with itemSize 4 and nItems 10 give 5.
    return std::min(nItems, static_cast<int>((end - ptr) / itemSize));
}

void FdInStream::readBytes(void* data, int length) {
    if (length < 1024) {
        InStream::readBytes(data, length);
        return;
    }
    U8* out = static_cast<U8*>(data);
    const int buffered = std::min(length, avail());
    memcpy(out, ptr, static_cast<size_t>(buffered));
    ptr += buffered;
    out += buffered;
    length -= buffered;
    while (length > 0) {
        const int n = readWithTimeoutOrCallback(out, length);
        out += n;
        length -= n;
        // These bytes bypass the buffer, so ptr does not count them and offset must.
        offset += n;
    }
}

int FdInStream::readWithTimeoutOrCallback(void* buffer, int length, bool wait) {
    if (length <= 0) return 0;
    const unsigned long long began = timing ? nowIn100us() : 0;
    int n;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait ? timeoutms : 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw SystemException("select", errno);
        }
        if (ready > 0) {
            do {
                n = static_cast<int>(::read(fd, buffer, static_cast<size_t>(length)));
            } while (n < 0 && errno == EINTR);
            if (n >= 0) break;
            // Readable a moment ago, but a non-blocking descriptor may still
            // have nothing: that is a wait like any other.
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw SystemException("read", errno);
        }
        if (!wait) return 0;
        if (!blockCallback) throw TimedOut();
        blockCallback->blockCallback();
    }
    // A length of 0 returned early, so a read of 0 bytes here means the peer closed.
    if (n == 0) throw EndOfStream();
    if (timing) {
        timeWaitedIn100us += std::min(nowIn100us() - began, kMaxWaitPerRead);
        timedBits += static_cast<unsigned long long>(n) * 8;
    }
    return n;
}

void FdInStream::startTiming() {
    timing = true;
    if (timeWaitedIn100us > kTimingWindow) {
        // Scaling both figures keeps the rate: 40,000,000 bits over 20000 units become 20,000,000
        // over 10000, still 20,000 kbit/s.
        timedBits = timedBits * kTimingWindow / timeWaitedIn100us;
        timeWaitedIn100us = kTimingWindow;
    }
}

void FdInStream::stopTiming() {
    timing = false;
    const unsigned long long halfKbits = timedBits / 1000 / 2;
    if (timeWaitedIn100us < halfKbits) timeWaitedIn100us = halfKbits;
}

unsigned int FdInStream::kbitsPerSecond() const {
    if (timeWaitedIn100us == 0) return 0;
    // The factor 10000 is the number of 100 us units in a second: 2,000,000 bits in 5000 units
    // give 4000.
    return static_cast<unsigned int>(timedBits / 1000 * 10000 / timeWaitedIn100us);
}

}  // namespace rdr
