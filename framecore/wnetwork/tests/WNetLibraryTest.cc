// Start and stop of the library, its functions before and after, the
// IWNetwork service, and the socket workers on their own.
#include <atomic>

#include "framecore/wnetwork/CFWNetwork.h"
#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WSockWorker.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

namespace {

// Checks the library from outside: first its C functions around start and release, then the
// IWNetwork interface, then a socket worker driven directly. The start tests share one global
// library, so each that starts it releases it again before it ends. The interface test starts the
// library through the same object it queries and sends real bytes over loopback. The worker tests
// start no library at all: a stub socket counts the callbacks made by the worker thread, and the
// test polls those counters.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/wnettest-XXXXXX";
        m_Path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    // Points into m_Path and is good only while this object lives; the tests declare it ahead of
    // the start and release the library before it goes.
    const char* c_str() const { return m_Path.c_str(); }

private:
    std::string m_Path;
};

TEST(NetLibraryStart, FunctionsAnswerNotStartedBeforeInitAndAfterRelease) {
    // Round 0 ends by starting and releasing the library, so round 1 runs the same checks on the
    // state that a release leaves behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Sink sink;
        // Calls that hand out an id or an event report failure as 0 or null; most of the others
        // answer WNET_ERR_NOT_INITIALIZED.
        EXPECT_EQ(WNET_TCP_AddListen(Loopback(), 5000, sink.Target()), 0u);
        EXPECT_EQ(WNET_TCP_RemoveListen(1), WNET_ERR_NOT_INITIALIZED);
        EXPECT_EQ(WNET_TCP_Connect(Loopback(), 5000, 0, sink.Target(), 0), 0u);
        // 300 lies in the range of socket ids and 3 in that of listen ids, so SetNotify is tried
        // with both kinds.
        EXPECT_EQ(WNET_TCP_SetNotify(300, sink.Target()), WNET_ERR_NOT_INITIALIZED);
        EXPECT_EQ(WNET_TCP_SetNotify(3, sink.Target()), WNET_ERR_NOT_INITIALIZED);
        EXPECT_EQ(WNET_TCP_Close(256), WNET_ERR_NOT_INITIALIZED);
        EXPECT_EQ(WNET_TCP_PopupMsg(256, 0), nullptr);
        EXPECT_EQ(WNET_TCP_PopupMsg(1, 0), nullptr);
        EXPECT_EQ(WNET_UDP_Create(Loopback(), 5000, sink.Target(), 0), 0u);
        EXPECT_EQ(WNET_UDP_Close(1), WNET_ERR_NOT_INITIALIZED);
        EXPECT_EQ(WNET_UDP_PopupMsg(1, 0), nullptr);
        EXPECT_EQ(WNET_Ping(Loopback(), sink.Target()), WNET_ERR_NOT_INITIALIZED);
        EXPECT_EQ(WNET_TCP_AllocMsg(), nullptr);
        // Freeing a null event counts as success, even with the library down.
        EXPECT_EQ(WNET_TCP_FreeMsg(1, nullptr), 0);
        EXPECT_EQ(WNET_SetLogLevel(3), 0);
        // The proxy functions work on the static setting.
        WNET_PROXY p{};
        p.dwType = WNET_PROXY_SOCKS5;
        std::snprintf(p.szProxyHost, sizeof p.szProxyHost, "10.0.0.1");
        EXPECT_EQ(WNET_SetProxy(&p), 0);
        WNET_PROXY back{};
        EXPECT_EQ(WNET_GetProxy(&back), 0);
        EXPECT_EQ(back.dwType, WNET_PROXY_SOCKS5);
        EXPECT_EQ(WNET_GetProxy(nullptr), WNET_ERR_INVALID_ARG);
        WNET_SetProxy(nullptr);
        if (round == 0) {
            TempDir dir;
            ASSERT_EQ(WNET_Init(1, 1, 10, 10, dir.c_str()), 0);
            // The start clears the proxy setting.
            EXPECT_EQ(WNET_GetProxy(&back), 0);
            EXPECT_EQ(back.dwType, WNET_PROXY_NONE);
            EXPECT_STREQ(back.szProxyHost, "");
            EXPECT_EQ(WNET_Release(), 0);
        }
    }
}

TEST(NetLibraryStart, ProtocolsCanBeAddedLater) {
    TempDir dir;
    // Only the first flag is set, so the UDP calls below still answer as if nothing had started.
    // The second WNET_Init sets only the other flag, and UDP works from then on.
    ASSERT_EQ(WNET_Init(1, 0, 1000, 1000, dir.c_str()), 0);
    ASSERT_NE(WNET_NETWORK::g_pNetLog, nullptr);
    // A third argument of 1000 is expected to give level 2, while 1001 in the later start gives 3,
    // so the two starts sit on either side of the step.
    EXPECT_EQ(WNET_NETWORK::g_pNetLog->GetLevel(), 2);
    Sink sink;
    const uint16_t port = FreePort(SOCK_DGRAM);
    // The same port is accepted after the second start, which shows that this refusal is about UDP
    // not running and not about the port.
    EXPECT_EQ(WNET_UDP_Create(Loopback(), port, sink.Target(), 0), 0u);
    EXPECT_EQ(WNET_UDP_SetUserData(1, 5), WNET_ERR_NOT_INITIALIZED);
    EXPECT_EQ(WNET_UDP_Send(1, nullptr, 0, 0, 0), WNET_ERR_NOT_INITIALIZED);
    ASSERT_EQ(WNET_Init(0, 1, 1000, 1000, dir.c_str()), 0);
    EXPECT_NE(WNET_UDP_Create(Loopback(), port, sink.Target(), 0), 0u);
    EXPECT_EQ(WNET_Release(), 0);

    ASSERT_EQ(WNET_Init(1, 1, 1001, 10, dir.c_str()), 0);
    EXPECT_EQ(WNET_NETWORK::g_pNetLog->GetLevel(), 3);
    EXPECT_EQ(WNET_Release(), 0);
    EXPECT_EQ(WNET_NETWORK::g_pNetLog, nullptr);
}

TEST(NetLibraryStart, EventRecordsFromThePool) {
    TempDir dir;
    ASSERT_EQ(WNET_Init(1, 1, 10, 10, dir.c_str()), 0);
    WNET_EVENT* e = WNET_TCP_AllocMsg();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pData, nullptr);
    EXPECT_EQ(e->dwLength, 0u);
    // The event was taken with the TCP function and goes back through the UDP one, which must
    // accept it.
    EXPECT_EQ(WNET_UDP_FreeMsg(12345, e), 0);  // the id is not looked at
    EXPECT_EQ(WNET_UDP_FreeMsg(1, nullptr), 0);
    EXPECT_EQ(WNET_Release(), 0);
}

TEST(NetLibraryStart, TestProxyDispatch) {
    WNET_PROXY p{};
    p.dwType = WNET_PROXY_NONE;
    char host[] = "127.0.0.1";
    // The test sets up no server on port 80, so the success expected for WNET_PROXY_NONE does not
    // rest on a connection.
    EXPECT_EQ(WNET_TestProxy(&p, host, 80), 0);
    EXPECT_EQ(WNET_TestProxy(nullptr, host, 80), WNET_ERR_INVALID_ARG);
    p.dwType = 0x4004;
    EXPECT_EQ(WNET_TestProxy(&p, host, 80), WNET_ERR_FAILED);
    // The channels are not available in this build: a clean failure.
    p.dwType = WNET_PROXY_HTTP;
    std::snprintf(p.szProxyHost, sizeof p.szProxyHost, "127.0.0.1");
    EXPECT_EQ(WNET_TestProxy(&p, host, 80), WNET_ERR_FAILED);
    // The host was a numeric address before and is a name now; both forms must end in the same
    // failure.
    std::snprintf(p.szProxyHost, sizeof p.szProxyHost, "proxy.example");
    EXPECT_EQ(WNET_TestProxy(&p, host, 80), WNET_ERR_FAILED);
}

TEST(NetComponent, AnswersWhatTheLibraryAnswers) {
    CFWNetwork* object = new CFWNetwork(nullptr, nullptr);
    IUnknown* inner = object->GetInnerUnknown();
    // The count starts at zero: this reference and the one from QueryInterface are matched by the
    // two Release calls below, and the last of them must return 0.
    inner->AddRef();
    IWNetwork* net = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);
    ASSERT_EQ(net, static_cast<IWNetwork*>(object));
    void* other = nullptr;
    EXPECT_EQ(net->QueryInterface(IID_IMemoryAllocator, &other), E_NOINTERFACE);
    // The interface id is a supported one, so E_POINTER can only come from the null output
    // pointer.
    EXPECT_EQ(net->QueryInterface(IID_IWNetwork, nullptr), E_POINTER);

    Sink sink;
    // The object exists but InitNetwork has not run, so the interface must give the answers of a
    // stopped library.
    EXPECT_EQ(net->TCP_Connect(Loopback(), 5000, 0, sink.Target(), 0), 0u);
    EXPECT_EQ(net->TCP_Close(256), WNET_ERR_NOT_INITIALIZED);
    EXPECT_EQ(net->UDP_PopupMsg(1, 0), nullptr);
    EXPECT_EQ(net->Ping(Loopback(), sink.Target()), WNET_ERR_NOT_INITIALIZED);
    EXPECT_EQ(net->GetProxy(nullptr), WNET_ERR_INVALID_ARG);

    TempDir dir;
    ASSERT_TRUE(object->InitNetwork(1, 1, 1000, 1000, dir.c_str()));
    uint16_t port = 0;
    const int plain = PlainListen(port);
    const uint32_t id = net->TCP_Connect(Loopback(), port, 5000, sink.Target(), 9);
    ASSERT_NE(id, 0u);
    const int peer = PlainAccept(plain);
    std::string x = "via the interface";
    EXPECT_EQ(net->TCP_Send(id, x.data(), static_cast<int>(x.size())), 0);
    // TCP may deliver the text in pieces, so the read asks for its full length.
    EXPECT_EQ(RecvExactly(peer, x.size()), x);
    EXPECT_EQ(net->TCP_Close(id), 0);
    // The first close ends the id, so repeating it is an error and not a second success.
    EXPECT_EQ(net->TCP_Close(id), WNET_ERR_FAILED);
    close(peer);
    close(plain);
    // Releasing the interface does not stop the library.
    net->Release();
    EXPECT_NE(WNET_NETWORK::g_pTcpManager, nullptr);
    // net has been released, and object is a raw pointer; the reference held through inner is what
    // keeps it usable here.
    EXPECT_EQ(object->ReleaseNetwork(), 0);
    EXPECT_EQ(inner->Release(), 0u);
}

// A socket of the worker tests: a descriptor and counters.
class FakeSock : public WNET_NETWORK::IWSock {
public:
    // recvResult is what OnRecv returns to the worker: with 0 the socket goes on being served,
    // with -1 it is closed and dropped.
    explicit FakeSock(int fd, int recvResult = 0) : m_Fd(fd), m_RecvResult(recvResult) {}
    int OnConnect() override { return 0; }
    int OnAccept() override { return 0; }
    int OnRecv() override {
        char buf[64];
        (void)!read(m_Fd, buf, sizeof buf);
        // Counted after the read, so once a test sees the change the byte is gone from the
        // descriptor and cannot turn up at the next FakeSock that uses it.
        ++recvs;
        return m_RecvResult;
    }
    int OnSend() override { return 0; }
    int OnClose() override {
        ++closes;
        return 0;
    }
    int GetSock() override { return m_Fd; }
    int WaitForEmpty() override { return 0; }
    uint32_t GetSockID() override { return 1; }
    int GetEvent() override { return WNET_NETWORK::WSOCK_EVENT_READ | WNET_NETWORK::WSOCK_EVENT_CLOSE; }
    void SetWorker(WNET_NETWORK::CSockWorkThread*) override {}

    // Atomic because the worker thread counts while the test thread polls.
    std::atomic<int> recvs{0};
    std::atomic<int> closes{0};

private:
    // Not owned: the tests close it themselves, which lets two FakeSock objects use the same
    // descriptor in turn.
    int m_Fd;
    int m_RecvResult;
};

TEST(SockWorker, RefusesSocketsItCannotServe) {
    WNET_NETWORK::CSockWorkThread worker;
    FakeSock none(-1);
    EXPECT_EQ(worker.AddSock(0, &none, 0), WNET_ERR_SOCKET);
    // Duplicating and closing at once yields a number that looks like a descriptor but is not
    // open.
    const int unused = dup(0);
    close(unused);
    FakeSock stale(unused);  // a descriptor that is not open
    EXPECT_EQ(worker.AddSock(0, &stale, 0), WNET_ERR_SOCKET);
    // The descriptor is bad as well, yet WNET_ERR_INVALID_ARG is expected, so the index has to be
    // checked before the descriptor.
    EXPECT_EQ(worker.AddSock(63, &none, 0), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(worker.AddSock(0, nullptr, 0), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(worker.GetCount(), 0u);
}

TEST(SockWorker, ServesReadySocketsAndDropsFailedOnes) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    WNET_NETWORK::CSockWorkThread worker;
    ASSERT_EQ(worker.Start(), 0);
    FakeSock good(pair[0]);
    // AddSock and RemoveSock report success as 1, whereas Start returns 0.
    ASSERT_EQ(worker.AddSock(0, &good, 0), 1);
    EXPECT_EQ(worker.GetCount(), 1u);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    // Used only for its WaitUntil; no notification is sent to it.
    Sink clock;
    EXPECT_TRUE(clock.WaitUntil([&] { return good.recvs.load() >= 1; }));
    EXPECT_EQ(good.closes.load(), 0);
    // good has to leave the worker before failing is added on the same descriptor, or the next
    // byte could go to either of them.
    ASSERT_EQ(worker.RemoveSock(0, &good), 1);
    EXPECT_EQ(worker.RemoveSock(0, &good), WNET_ERR_INVALID_ARG);

    FakeSock failing(pair[0], -1);
    ASSERT_EQ(worker.AddSock(0, &failing, 0), 1);
    ASSERT_EQ(write(pair[1], "y", 1), 1);
    EXPECT_TRUE(clock.WaitUntil([&] { return failing.closes.load() == 1; }));
    // OnClose may be counted before the worker has taken the socket off its list, so the count
    // gets a wait of its own.
    EXPECT_TRUE(clock.WaitUntil([&] { return worker.GetCount() == 0; }));
    EXPECT_EQ(failing.recvs.load(), 1);
    // Stopping first means the worker thread is done with the descriptors before they are closed.
    worker.Stop();
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
