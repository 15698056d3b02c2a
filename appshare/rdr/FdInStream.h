// A buffered in-stream over a readable descriptor (a socket, a pipe).
//
// Waits use the stream's time-out (-1: for ever). With a block callback the
// stream never waits in the system: whenever nothing can be read it calls
// the callback and tries again, so the callback decides how long a read may
// take. A peer that closes ends the stream (rdr::EndOfStream); a wait that
// runs out without a callback throws rdr::TimedOut; failing system calls
// throw rdr::SystemException. Interrupted calls are retried.
//
// While timing is on, the stream adds the time each read waited (in units of
// 100 us, at most 1 s per read) and the bits it brought to its statistics,
// from which kbitsPerSecond() gives the rate the peer delivers at.
//
// One thread at a time.
#pragma once

#include "appshare/rdr/InStream.h"

namespace rdr {

class FdInStreamBlockCallback {
public:
    virtual void blockCallback() = 0;

protected:
    ~FdInStreamBlockCallback() = default;
};

class FdInStream : public InStream {
public:
    static constexpr int kDefaultBufferSize = 8192;

    // bufferSize 0 (or below) gives kDefaultBufferSize. The descriptor is
    // closed by the destructor only when closeWhenDone is set.
    FdInStream(int fd, int timeoutMs = -1, int bufferSize = 0, bool closeWhenDone = false);
    FdInStream(int fd, FdInStreamBlockCallback* blockCallback, int bufferSize = 0);
    ~FdInStream() override;

    void setTimeout(int timeoutMs);
    // Also sets the time-out to 0: the callback runs instead of any wait.
    void setBlockCallback(FdInStreamBlockCallback* blockCallback);
    int getFd() const { return fd; }

    // Stream offset: bytes consumed so far.
    int pos() override;
    // Below 1,024 bytes through the buffer; longer blocks are read straight
    // from the descriptor after what is buffered.
    void readBytes(void* data, int length) override;

    // Reads up to `length` bytes. With wait false nothing ready gives 0;
    // with wait true it waits (time-out, or the callback) until bytes come.
    int readWithTimeoutOrCallback(void* buffer, int length, bool wait = true);

    // Starting scales both figures down so that the time waited is at most
    // 1 s: the rate follows recent reads more than old ones. Stopping raises
    // the time waited to at least half the kilobit count, so reads that never
    // waited do not claim more than 20,000 kbit/s.
    void startTiming();
    void stopTiming();
    unsigned int kbitsPerSecond() const;
    unsigned int timeWaited() const { return static_cast<unsigned int>(timeWaitedIn100us); }
    unsigned int kbitsRead() const { return static_cast<unsigned int>(timedBits / 1000); }

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    int fd;
    bool closeWhenDone;
    int timeoutms;
    FdInStreamBlockCallback* blockCallback;

    bool timing = false;
    unsigned long long timeWaitedIn100us = 5;
    unsigned long long timedBits = 0;

    int bufSize;
    long long offset = 0;
    U8* start;
};

}  // namespace rdr
