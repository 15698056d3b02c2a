// The session's own work on each message's bytes, with no socket and no other thread: the sender
// builds the packet from the payload (the copy a resend needs, through the transform) and keeps it
// until a window of later packets has gone, as until its acknowledgement; the receiver's packet
// reader cuts the packets out of the chunks a socket read hands over (page-aligned buffers of up
// to 64 KiB, as the network library reads them) and the payload is decrypted in place, as a
// data event gets it. 1, 8 and 60 KiB payloads, plain and with the XOR transform, idle and under
// the bench's own load; CPU time per message of the one thread. Without the streams' sockets and
// wake-ups, a busy machine moves this figure far less than theirs.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/load/BenchLoad.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/sessionmanager/TcpPacketReader.h"

namespace {

constexpr uint16_t kPeer = 0x0102;
// Packets a sender keeps unacknowledged, about what a session's default window holds at 60 KiB.
constexpr size_t kKept = 9;
constexpr size_t kChunk = 65536;
constexpr int kPackets = 64;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Services : public WSESSION::CStandaloneServices {
public:
    Services() : CStandaloneServices("PacketPathBench") {}
};

// Counts the packets and decrypts each payload in place, as a received data packet is.
class Receiver : public WSESSION::ITcpPacketCallback {
public:
    explicit Receiver(ISessionSecurity* security) : m_pSecurity(security) {}
    bool OnTcpPacket(uint16_t, WNET_EVENT*, IWBuffer* packet, uint64_t) override {
        uint8_t* p = nullptr;
        uint32_t len = 0;
        packet->GetBuffer(&p);
        packet->GetLength(&len);
        if (len <= SESSION_RELIABLE_HEAD_SIZE) return false;
        uint32_t n1 = 0, n2 = 0;
        uint8_t* payload = p + SESSION_RELIABLE_HEAD_SIZE;
        const uint32_t payloadLen = len - SESSION_RELIABLE_HEAD_SIZE;
        if (m_pSecurity->GetSecurityType() != SESSION_SECURITY_NONE &&
            !m_pSecurity->Decrypt(payload, payloadLen, n1, payload, payloadLen, n2))
            return false;
        ++packets;
        return true;
    }
    uint64_t packets = 0;

private:
    ISessionSecurity* m_pSecurity;
};

void BM_PacketPath(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const uint8_t securityType = static_cast<uint8_t>(state.range(1));
    qvbench::BackgroundLoad::Set(state.range(2) != 0);
    Services services;
    WSESSION::CMsgWriter writer;
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(securityType);
    if (!writer.Init(&services.m_Net, &services.m_Mem) || !security) {
        state.SkipWithError("no writer");
        return;
    }
    std::string payload(size, 'p');
    // The wire bytes of kPackets packets, laid into page-aligned chunks as reads hand them over.
    std::vector<uint8_t> wire;
    for (int i = 0; i < kPackets; ++i) {
        IWBuffer* b = writer.MakeSessionData(kPeer, static_cast<uint16_t>(i), security, 0,
                                             reinterpret_cast<uint8_t*>(payload.data()), size);
        uint8_t* p = nullptr;
        uint32_t len = 0;
        b->GetBuffer(&p);
        b->GetLength(&len);
        wire.insert(wire.end(), p, p + len);
        b->Release();
    }
    const size_t chunks = (wire.size() + kChunk - 1) / kChunk;
    std::unique_ptr<uint8_t, decltype(&std::free)> store(
        static_cast<uint8_t*>(std::aligned_alloc(4096, chunks * kChunk)), &std::free);
    // The reader copies out of the chunks and changes none of their bytes.
    std::copy(wire.begin(), wire.end(), store.get());
    Receiver receiver(security);
    WSESSION::CTcpPacketReader reader;
    reader.Init(&services.m_Mem, &receiver);
    std::deque<IWBuffer*> kept;
    uint16_t seq = 0;
    uint64_t messages = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < kPackets; ++i) {
            IWBuffer* b = writer.MakeSessionData(kPeer, seq++, security, 0,
                                                 reinterpret_cast<uint8_t*>(payload.data()), size);
            kept.push_back(b);
            if (kept.size() > kKept) {
                kept.front()->Release();
                kept.pop_front();
            }
        }
        for (size_t at = 0; at < wire.size(); at += kChunk) {
            const uint32_t n = static_cast<uint32_t>(std::min(kChunk, wire.size() - at));
            if (!reader.ProcessData(300, store.get() + at, n, nullptr, kPeer)) {
                state.SkipWithError("reader refused the stream");
                return;
            }
        }
        cpu += ThreadCpuSeconds() - start;
        messages += kPackets;
    }
    for (IWBuffer* b : kept) b->Release();
    reader.Release();
    writer.Release();
    state.SetBytesProcessed(static_cast<int64_t>(messages * size));
    state.counters["cpu_us_per_msg"] = messages ? cpu * 1e6 / static_cast<double>(messages) : 0;
    if (receiver.packets != messages) state.SkipWithError("packets lost");
}

}  // namespace

int main(int argc, char** argv) {
    const bool loader = qvbench::BackgroundLoad::Start();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const int load : loader ? std::vector<int>{0, 1} : std::vector<int>{0})
        for (const int security : {0, 1})
            for (const int size : {1024, 8192, 61440})
                benchmark::RegisterBenchmark("BM_PacketPath", BM_PacketPath)->Args({size, security, load});
    const std::string before = qvbench::LoadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qvbench::BackgroundLoad::Set(false);
    qvbench::BackgroundLoad::Stop();
    std::printf("\nLoad average (1, 5, 15 min) at the start: %s; at the end: %s\n", before.c_str(),
                qvbench::LoadAverage().c_str());
    return 0;
}
