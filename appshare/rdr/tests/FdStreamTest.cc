// The descriptor streams over real pipes and socket pairs: reads and writes
// through the buffer and straight to the descriptor, time-outs, the block
// callback, a peer that closes, a flush that fails part-way, and the timing
// figures.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/FdInStream.h"
#include "appshare/rdr/FdOutStream.h"

namespace {

using Bytes = std::vector<rdr::U8>;

// Both ends of a one-way channel; closes what is still open.
struct Channel {
    int readFd = -1;
    int writeFd = -1;
    ~Channel() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (readFd >= 0) ::close(readFd);
        readFd = -1;
    }
    void closeWrite() {
        if (writeFd >= 0) ::close(writeFd);
        writeFd = -1;
    }
};

struct ChannelKind {
    const char* name;
    std::function<bool(Channel&)> open;
};

const ChannelKind kChannels[] = {
    {"pipe",
     [](Channel& c) {
         int fds[2];
         if (::pipe(fds) != 0) return false;
         c.readFd = fds[0];
         c.writeFd = fds[1];
         return true;
     }},
    {"socket pair",
     [](Channel& c) {
         int fds[2];
         if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
         c.readFd = fds[0];
         c.writeFd = fds[1];
         return true;
     }},
};

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<rdr::U8>(i % 251);
    return b;
}

void WriteAll(int fd, const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << strerror(errno);
        done += static_cast<size_t>(n);
    }
}

// Reads until the writer closes.
Bytes ReadToEnd(int fd) {
    Bytes out;
    rdr::U8 buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.insert(out.end(), buf, buf + n);
    }
}

TEST(FdInStreamTest, ReadsThroughItsBufferAndStraightFromTheDescriptor) {
    for (const ChannelKind& kind : kChannels) {
        SCOPED_TRACE(kind.name);
        Channel c;
        ASSERT_TRUE(kind.open(c));
        // More than the buffer, so items are refilled across its end; a long
        // block then goes past the buffer.
        const Bytes data = Pattern(7 + 5000);
        std::thread writer([&] { WriteAll(c.writeFd, data); });
        rdr::FdInStream in(c.readFd, -1, 16);
        EXPECT_EQ(in.readU8(), data[0]);
        const rdr::U16 u16 = static_cast<rdr::U16>((data[1] << 8) | data[2]);
        EXPECT_EQ(in.readU16(), u16);
        const rdr::U32 u32 =
            (rdr::U32(data[3]) << 24) | (rdr::U32(data[4]) << 16) | (rdr::U32(data[5]) << 8) | data[6];
        EXPECT_EQ(in.readU32(), u32);
        EXPECT_EQ(in.pos(), 7);
        Bytes rest(5000);
        in.readBytes(rest.data(), 5000);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 7));
        EXPECT_EQ(in.pos(), 5007);
        writer.join();
    }
}

TEST(FdInStreamTest, APeerThatClosesEndsTheStreamAfterWhatItSent) {
    for (const ChannelKind& kind : kChannels) {
        SCOPED_TRACE(kind.name);
        Channel c;
        ASSERT_TRUE(kind.open(c));
        WriteAll(c.writeFd, {1, 2, 3});
        c.closeWrite();
        rdr::FdInStream in(c.readFd);
        EXPECT_EQ(in.readU16(), 0x0102);
        EXPECT_EQ(in.readU8(), 3);
        try {
            in.readU8();
            FAIL() << "no exception";
        } catch (const rdr::EndOfStream& e) {
            EXPECT_STREQ(e.str(), "End of stream");
        }
        // A long read meets the same end.
        rdr::FdInStream again(c.readFd);
        Bytes big(4096);
        EXPECT_THROW(again.readBytes(big.data(), 4096), rdr::EndOfStream);
    }
}

TEST(FdInStreamTest, NotWaitingSaysNotYetAndWaitingRunsIntoTheTimeOut) {
    for (const ChannelKind& kind : kChannels) {
        SCOPED_TRACE(kind.name);
        Channel c;
        ASSERT_TRUE(kind.open(c));
        rdr::FdInStream in(c.readFd, 50);
        EXPECT_EQ(in.check(1, 1, false), 0);
        try {
            in.readU8();
            FAIL() << "no exception";
        } catch (const rdr::TimedOut& e) {
            EXPECT_STREQ(e.str(), "Timed out");
        }
        // What came meanwhile is read, not lost to the failed wait.
        WriteAll(c.writeFd, {0xAB});
        in.setTimeout(-1);
        EXPECT_EQ(in.readU8(), 0xAB);
    }
}

// A callback that stands for the program's other work: after `callsBefore`
// calls it lets the peer send one byte.
struct SendsAfter : rdr::FdInStreamBlockCallback {
    int fd;
    int callsBefore;
    int calls = 0;
    SendsAfter(int fd_, int n) : fd(fd_), callsBefore(n) {}
    void blockCallback() override {
        if (++calls == callsBefore) {
            rdr::U8 b = 0x5A;
            ASSERT_EQ(::write(fd, &b, 1), 1);
        }
    }
};

TEST(FdInStreamTest, TheBlockCallbackRunsInsteadOfWaiting) {
    for (const ChannelKind& kind : kChannels) {
        SCOPED_TRACE(kind.name);
        Channel c;
        ASSERT_TRUE(kind.open(c));
        SendsAfter callback(c.writeFd, 3);
        rdr::FdInStream in(c.readFd, &callback);
        EXPECT_EQ(in.readU8(), 0x5A);
        EXPECT_EQ(callback.calls, 3);
        // Not waiting never calls it.
        EXPECT_EQ(in.check(1, 1, false), 0);
        EXPECT_EQ(callback.calls, 3);
        // Set later, it also replaces the time-out.
        rdr::FdInStream later(c.readFd, 60000);
        SendsAfter second(c.writeFd, 2);
        later.setBlockCallback(&second);
        EXPECT_EQ(later.readU8(), 0x5A);
        EXPECT_EQ(second.calls, 2);
    }
}

TEST(FdInStreamTest, ItemsLargerThanTheBufferAreRefused) {
    Channel c;
    ASSERT_TRUE(kChannels[0].open(c));
    WriteAll(c.writeFd, {1, 2, 3, 4});
    rdr::FdInStream in(c.readFd, -1, 2);
    try {
        in.readU32();
        FAIL() << "no exception";
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "FdInStream overrun: max itemSize exceeded");
    }
}

TEST(FdInStreamTest, ClosesItsDescriptorOnlyWhenAsked) {
    for (bool closeWhenDone : {false, true}) {
        SCOPED_TRACE(closeWhenDone);
        Channel c;
        ASSERT_TRUE(kChannels[0].open(c));
        { rdr::FdInStream in(c.readFd, -1, 0, closeWhenDone); }
        EXPECT_EQ(::fcntl(c.readFd, F_GETFD) == -1 && errno == EBADF, closeWhenDone);
        if (closeWhenDone) c.readFd = -1;
    }
}

// Waits in the callback until `ms` have passed since its first call, then
// lets the peer send `data`.
struct SlowPeer : rdr::FdInStreamBlockCallback {
    int fd;
    Bytes data;
    std::chrono::milliseconds delay;
    std::chrono::steady_clock::time_point first{};
    bool sent = false;
    SlowPeer(int fd_, Bytes d, int ms) : fd(fd_), data(std::move(d)), delay(ms) {}
    void blockCallback() override {
        auto now = std::chrono::steady_clock::now();
        if (first == std::chrono::steady_clock::time_point{}) first = now;
        if (!sent && now - first >= delay) {
            WriteAll(fd, data);
            sent = true;
            return;
        }
        // The program's other work: a short wait on nothing.
        ::poll(nullptr, 0, 5);
    }
};

TEST(FdInStreamTest, TimingCountsTheWaitAndTheBitsOfEachRead) {
    Channel c;
    ASSERT_TRUE(kChannels[1].open(c));
    // 10 kbit that come after at least 100 ms of waiting.
    SlowPeer peer(c.writeFd, Pattern(1250), 100);
    rdr::FdInStream in(c.readFd, &peer);
    EXPECT_EQ(in.timeWaited(), 5u);
    EXPECT_EQ(in.kbitsPerSecond(), 0u);
    in.startTiming();
    Bytes got(1250);
    in.readBytes(got.data(), 1250);
    in.stopTiming();
    EXPECT_EQ(in.kbitsRead(), 10u);
    // 100 ms are 1,000 units; one read counts at most 10,000.
    EXPECT_GE(in.timeWaited(), 5u + 1000u);
    EXPECT_LE(in.timeWaited(), 5u + 10000u * 2);
    // 10 kbit in 0.1 to 2 s.
    EXPECT_LE(in.kbitsPerSecond(), 99u);
    EXPECT_GE(in.kbitsPerSecond(), 4u);
}

TEST(FdInStreamTest, ReadsThatNeverWaitClaimAtMostTwentyMegabitsAndStartingAgainKeepsTheRate) {
    Channel c;
    ASSERT_TRUE(kChannels[1].open(c));
    // 40,000 kbit, read as fast as they come.
    const Bytes data = Pattern(5000000);
    std::thread writer([&] { WriteAll(c.writeFd, data); });
    rdr::FdInStream in(c.readFd);
    in.startTiming();
    Bytes got(data.size());
    in.readBytes(got.data(), static_cast<int>(got.size()));
    in.stopTiming();
    writer.join();
    EXPECT_EQ(in.kbitsRead(), 40000u);
    // The waited time is at least 20,000 units (half the kilobits).
    EXPECT_GE(in.timeWaited(), 20000u);
    const unsigned int rate = in.kbitsPerSecond();
    EXPECT_LE(rate, 20000u);
    EXPECT_GT(rate, 0u);
    // Starting again keeps the last second's worth: both figures scale down
    // together, the rate stays.
    in.startTiming();
    EXPECT_EQ(in.timeWaited(), 10000u);
    EXPECT_NEAR(static_cast<double>(in.kbitsPerSecond()), rate, 1.0);
    in.stopTiming();
}

TEST(FdOutStreamTest, SmallWritesWaitForTheFlushLongOnesGoStraightOut) {
    for (const ChannelKind& kind : kChannels) {
        SCOPED_TRACE(kind.name);
        Channel c;
        ASSERT_TRUE(kind.open(c));
        ASSERT_EQ(::fcntl(c.readFd, F_SETFL, O_NONBLOCK), 0);
        const Bytes big = Pattern(3000);
        Bytes sent;
        {
            rdr::FdOutStream out(c.writeFd);
            out.writeU8(0x01);
            out.writeU16(0x0203);
            out.writeU32(0x04050607);
            EXPECT_EQ(out.length(), 7);
            rdr::U8 probe;
            EXPECT_EQ(::read(c.readFd, &probe, 1), -1) << "nothing leaves before the flush";
            out.flush();
            EXPECT_EQ(out.length(), 7);
            // Buffered bytes go first, then the block itself.
            out.writeU8(0x08);
            out.writeBytes(big.data(), 3000);
            EXPECT_EQ(out.length(), 3008);
            out.writeU8(0x09);
            // Destruction flushes the last byte.
        }
        c.closeWrite();
        ASSERT_EQ(::fcntl(c.readFd, F_SETFL, 0), 0);
        Bytes got = ReadToEnd(c.readFd);
        Bytes want = {1, 2, 3, 4, 5, 6, 7, 8};
        want.insert(want.end(), big.begin(), big.end());
        want.push_back(9);
        EXPECT_EQ(got, want);
    }
}

TEST(FdOutStreamTest, AFlushThatTimesOutKeepsWhatItDidNotWrite) {
    for (const ChannelKind& kind : kChannels) {
        SCOPED_TRACE(kind.name);
        Channel c;
        ASSERT_TRUE(kind.open(c));
        const int small = 4096;
        if (std::string(kind.name) == "socket pair") {
            ASSERT_EQ(::setsockopt(c.writeFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
        }
        const Bytes data = Pattern(1 << 20);
        rdr::FdOutStream out(c.writeFd, 50, static_cast<int>(data.size()));
        for (rdr::U8 b : data) out.writeU8(b);
        // Nobody reads: the channel takes part of it, then the wait runs out.
        EXPECT_THROW(out.flush(), rdr::TimedOut);
        // Now the peer reads, and the next flush sends the rest once.
        Bytes got;
        std::thread reader([&] { got = ReadToEnd(c.readFd); });
        out.setTimeout(-1);
        out.flush();
        EXPECT_EQ(out.length(), static_cast<int>(data.size()));
        c.closeWrite();
        reader.join();
        EXPECT_EQ(got, data);
    }
}

// A socket only: on a pipe the write would raise SIGPIPE.
TEST(FdOutStreamTest, APeerThatClosesFailsTheWriteAndTheDestructorSwallowsIt) {
    Channel c;
    ASSERT_TRUE(kChannels[1].open(c));
    c.closeRead();
    auto out = std::make_unique<rdr::FdOutStream>(c.writeFd);
    out->writeU8(1);
    try {
        out->flush();
        FAIL() << "no exception";
    } catch (const rdr::SystemException& e) {
        EXPECT_EQ(e.err, EPIPE);
        EXPECT_EQ(std::string(e.str()).rfind("write: ", 0), 0u) << e.str();
    }
    // The byte is still buffered; the destructor's flush fails quietly.
    EXPECT_NO_THROW(out.reset());
}

TEST(FdOutStreamTest, ItemsLargerThanTheBufferAreRefused) {
    Channel c;
    ASSERT_TRUE(kChannels[0].open(c));
    rdr::FdOutStream out(c.writeFd, -1, 2);
    try {
        out.writeU32(1);
        FAIL() << "no exception";
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "FdOutStream overrun: max itemSize exceeded");
    }
}

}  // namespace
