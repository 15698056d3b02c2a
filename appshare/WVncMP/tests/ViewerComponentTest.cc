// The viewer component against a scripted session manager: what it sends
// and reports for each session event and relay answer, the start and stop
// paths, and that nothing is reported after StopView.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "appshare/WVncMP/VNCViewConnection.h"
#include "appshare/WVncMP/VncViewMP.h"
#include "appshare/rfb/util.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/StandaloneServices.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Plays the session manager in memory. CreateSession keeps the viewer's notify record, Event
// queues an event and calls that record back, and the viewer then collects it with GetEvent and
// hands it back to FreeEvent. The test thread and the viewer thread both reach the queue, the sent
// packets and the closed ids, so these are touched under `m`.
class ScriptedSessions : public ISessionManager {
public:
    // The id CreateSession hands out and Event stamps on its events. Setting it to 0 before
    // StartView plays a session that could not be created.
    uint16_t nextSession = 5;
    // Events nobody pulled (a notification for another session) go with it.
    ~ScriptedSessions() {
        // The queue owns an event until GetEvent hands it out, so what is left must be deleted
        // here. FreeEvent ignores the session id, so 0 will do.
        for (SESSION_EVENT* e : events) FreeEvent(0, e);
    }

    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (iid == IID_ISessionManager) {
            *out = static_cast<ISessionManager*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The object is a plain member of the fixture, so references are not counted and Release must
    // not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_NOTIMPL; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetAddrLink(char*, uint32_t*, int8_t, int8_t) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_NOTIMPL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_NOTIMPL; }
    uint16_t CreateSession(char const* link, SESSIONTYPE, uint16_t app, WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> hold(m);
        this->link = link;
        this->app = app;
        // The record is copied, so the caller's own one may go away after this call; Event calls
        // back through the copy.
        this->notify = *notify;
        return nextSession;
    }
    HRESULT Send(uint16_t, uint8_t* data, uint32_t len) override {
        std::lock_guard<std::mutex> hold(m);
        // The bytes are copied because the buffer belongs to the sender and may be reused once
        // Send returns.
        sent.emplace_back(data, data + len);
        return S_OK;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* out) override {
        *out = SESSIONINFO{};
        return S_OK;
    }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return E_NOTIMPL; }
    SESSION_EVENT* GetEvent(uint16_t) override {
        std::lock_guard<std::mutex> hold(m);
        // A pull is counted even when the queue is empty, so an unchanged count shows that the
        // viewer did not ask at all.
        pulls++;
        // Null tells the caller that nothing is waiting. Otherwise the event leaves the queue and
        // the caller must give it to FreeEvent.
        if (events.empty()) return nullptr;
        SESSION_EVENT* e = events.front();
        events.pop_front();
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* e) override {
        // The payload must come from new[] or be null, which delete[] accepts; a test that builds
        // an event by hand has to keep to this.
        delete[] e->pData;
        delete e;
        return S_OK;
    }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT CloseSession(uint16_t id) override {
        std::lock_guard<std::mutex> hold(m);
        closed.push_back(id);
        return S_OK;
    }

    // An event of the session, announced as the session manager does.
    void Event(uint32_t code, const Bytes& data = {}, int64_t lParam = -1) {
        // The braces zero every field, so an event without data keeps a null pData and a length of
        // 0.
        auto* e = new SESSION_EVENT{};
        e->dwEvent = code;
        // The event itself carries the real session id even when `lParam` makes the notification
        // name another one.
        e->wSessionID = nextSession;
        if (!data.empty()) {
            e->pData = new uint8_t[data.size()];
            memcpy(e->pData, data.data(), data.size());
            e->dwLength = static_cast<uint32_t>(data.size());
        }
        WBASE_NOTIFY n;
        {
            std::lock_guard<std::mutex> hold(m);
            events.push_back(e);
            // The record is copied so that the callback runs after the lock is released. GetEvent
            // takes the same mutex, which is not recursive, so a pull from inside the callback
            // would otherwise deadlock.
            n = notify;
        }
        // The event code goes in the second argument and the session id in the third. The default
        // of -1 means this session, so 5 is passed, while 99 is passed on as it stands. A session
        // must have been created first, or the callback pointer is still null.
        n.pNotifyProc(n.dwNotifyMsg, code, lParam < 0 ? nextSession : lParam, 0, n.dwUserData);
    }
    std::vector<Bytes> Sent() {
        std::lock_guard<std::mutex> hold(m);
        return sent;
    }
    std::vector<uint16_t> Closed() {
        std::lock_guard<std::mutex> hold(m);
        return closed;
    }
    size_t Pulls() {
        std::lock_guard<std::mutex> hold(m);
        return pulls;
    }

    // Public because one test queues two events by hand and has to hold the lock while doing so.
    std::mutex m;
    std::string link;
    uint16_t app = 0;
    WBASE_NOTIFY notify{};
    std::deque<SESSION_EVENT*> events;
    std::vector<Bytes> sent;
    std::vector<uint16_t> closed;
    size_t pulls = 0;
};

// What the creator hears, on the viewer thread.
struct Heard {
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> codes;
    // Runs parallel to `codes`: entry i belongs to the report with code i.
    std::vector<uint64_t> wParams;
    static int8_t Callback(uint32_t, uint64_t wParam, int64_t, uint32_t code, uint64_t user) {
        // The user value is the address of the fixture's Heard, put into dwUserData by SetUp, so
        // that object must outlive the reports.
        Heard* h = reinterpret_cast<Heard*>(user);
        std::lock_guard<std::mutex> hold(h->m);
        h->codes.push_back(code);
        h->wParams.push_back(wParam);
        h->cv.notify_all();
        return 1;
    }
    bool WaitCount(size_t n) {
        std::unique_lock<std::mutex> hold(m);
        // The predicate is tested before sleeping, so reports that came earlier count too. The
        // result is false if fewer than `n` have come after 10 seconds; more than `n` also passes,
        // so tests compare the codes afterwards.
        return cv.wait_for(hold, 10s, [&] { return codes.size() >= n; });
    }
    std::vector<uint32_t> Codes() {
        std::lock_guard<std::mutex> hold(m);
        return codes;
    }
};

// The parts have distinct bytes, so a wrong byte order would show in the packet: 0x12345678 has to
// appear as 78 56 34 12.
const GUID kRelay = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The relay's answer to a view request, 30 bytes long with the result in bytes 4 and 5, low byte
// first. viewRep(5) starts 12 13 00 00 05 00 and the rest is zero; a result of 0 accepts the view.
Bytes viewRep(uint16_t result) {
    Bytes b = {0x12, 0x13, 0, 0, uint8_t(result), uint8_t(result >> 8)};
    b.resize(30, 0);
    return b;
}

// A bye as the relay sends it, 28 bytes that are zero after the first two. ViewByes looks for the
// same length and opening bytes among the viewer's own packets.
Bytes viewBye() {
    Bytes b = {0x03, 0x13, 0, 0};
    b.resize(28, 0);
    return b;
}

class ViewerComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rfb::setStderrLines(false); }
    static void TearDownTestSuite() { rfb::setStderrLines(true); }

    void SetUp() override {
        view = new CVncViewMP(nullptr, &services);
        // The fixture holds this reference until TearDown, which gives it back while the services,
        // the sessions and `heard` still exist.
        view->NonDelegatingAddRef();
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &Heard::Callback;
        n.dwNotifyMsg = 207;
        n.dwUserData = reinterpret_cast<uint64_t>(&heard);
        ASSERT_EQ(view->Initialize(&sessions, &n), S_OK);
    }
    void TearDown() override {
        if (view) view->NonDelegatingRelease();
    }
    // The arguments are chosen to be found again: 7, 9 and 0xDEADBEEF in the view request, 50 as
    // the application given to CreateSession.
    void Start() {
        VNCViewConfig config;
        VNCClient_GetDefaultConfig(&config);
        ASSERT_EQ(view->StartView(kRelay, 7, 9, 0xDEADBEEF, 50, "TCP:127.0.0.1:1", &config), S_OK);
    }
    // Waits until the viewer thread has sent `n` packets.
    bool WaitSent(size_t n) {
        // Polls because Send signals nothing: 1000 rounds of 10 ms, about 10 seconds before giving
        // up.
        for (int i = 0; i < 1000; i++) {
            if (sessions.Sent().size() >= n) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Lets the viewer thread go through what was posted.
    void Settle() { std::this_thread::sleep_for(100ms); }
    size_t ViewByes() {
        size_t n = 0;
        // Each match adds 1. The length is compared first, so shorter packets are never indexed.
        for (const Bytes& p : sessions.Sent()) n += p.size() == 28 && p[0] == 0x03 && p[1] == 0x13;
        return n;
    }

    WSESSION::CStandaloneServices services{"viewer-test"};
    ScriptedSessions sessions;
    Heard heard;
    CVncViewMP* view = nullptr;
};

TEST_F(ViewerComponent, StartWithoutAddressOrSessionManagerStartsNothing) {
    VNCViewConfig config{};
    EXPECT_EQ(view->StartView(kRelay, 7, 9, 1, 50, nullptr, &config), E_POINTER);
    EXPECT_EQ(view->StartView(kRelay, 7, 9, 1, 50, "TCP:127.0.0.1:1", nullptr), E_POINTER);
    EXPECT_FALSE(view->IsStarted());
    // From here the arguments are valid and only the session is refused, which gives E_FAIL
    // instead of E_POINTER.
    sessions.nextSession = 0;
    EXPECT_EQ(view->StartView(kRelay, 7, 9, 1, 50, "TCP:127.0.0.1:1", &config), E_FAIL);
    EXPECT_EQ(view->StopView(), S_OK);
    EXPECT_TRUE(sessions.Sent().empty());
}

TEST_F(ViewerComponent, CreatedSessionSendsViewReq) {
    Start();
    EXPECT_EQ(sessions.link, "TCP:127.0.0.1:1");
    EXPECT_EQ(sessions.app, 50);
    sessions.Event(SESSION_EVENT_CREATED);
    ASSERT_TRUE(WaitSent(1));
    // Four opening bytes, the 16 of the relay's GUID with its first three parts low byte first,
    // then 7, 9 and 0xDEADBEEF as 32-bit values, also low byte first: 4 + 16 + 12 = 32 bytes.
    const Bytes want = {0x02, 0x13, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0,
                        0xDE, 1,    2, 3, 4,    5,    6,    7,    8,    7,    0,
                        0,    0,    9, 0, 0,    0,    0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(sessions.Sent()[0], want);
}

TEST_F(ViewerComponent, RefusedViewReportsFailedOnceAndSendsNoBye) {
    Start();
    sessions.Event(SESSION_EVENT_CREATED);
    sessions.Event(SESSION_EVENT_DATA, viewRep(5));
    ASSERT_TRUE(heard.WaitCount(1));
    // The session may be closed and the connection dropped after the failure is told.
    for (int i = 0; i < 3000 && (sessions.Closed().empty() || view->connection()); i++)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(heard.Codes(), std::vector<uint32_t>{VNCVIEW_NOTIFY_FAILED});
    {
        // There is no locked accessor for wParams, so the test takes the mutex itself, in a block
        // of its own because Codes() locks it again below.
        std::lock_guard<std::mutex> hold(heard.m);
        EXPECT_EQ(heard.wParams, std::vector<uint64_t>{5}) << "the failure carries the relay's answer";
    }
    EXPECT_EQ(view->connection(), nullptr);
    // This 5 is the session id from `nextSession`; the 5 in wParams above is the relay's result.
    // The two are equal by coincidence.
    EXPECT_EQ(sessions.Closed(), std::vector<uint16_t>{5});
    view->StopView();
    EXPECT_EQ(ViewByes(), 0u);
    EXPECT_EQ(heard.Codes().size(), 1u) << "a stop reports nothing";
}

TEST_F(ViewerComponent, TwoAcceptsMakeOneConnection) {
    Start();
    VNCViewConfig early;
    VNCClient_GetDefaultConfig(&early);
    early.nZoomPercent = 77;
    // Set while there is no connection yet, so the value has to be kept until the first accept
    // creates one.
    view->SetConfig(&early);
    sessions.Event(SESSION_EVENT_DATA, viewRep(0));
    sessions.Event(SESSION_EVENT_DATA, viewRep(0));
    // Waiting for both reports makes sure the second accept has been handled before the
    // configuration is read; a connection made anew from defaults would lose the 77.
    ASSERT_TRUE(heard.WaitCount(2));
    EXPECT_EQ(heard.Codes(), (std::vector<uint32_t>{VNCVIEW_NOTIFY_STARTED, VNCVIEW_NOTIFY_STARTED}));
    VNCViewConfig out{};
    view->GetConfig(&out);
    EXPECT_EQ(out.nZoomPercent, 77) << "the connection starts with the configuration posted before it";
    EXPECT_NE(view->connection(), nullptr);
}

TEST_F(ViewerComponent, ByeFromTheRelayReportsClosedAndStopStillSaysBye) {
    Start();
    sessions.Event(SESSION_EVENT_DATA, viewRep(0));
    sessions.Event(SESSION_EVENT_DATA, viewBye());
    ASSERT_TRUE(heard.WaitCount(2));
    EXPECT_EQ(heard.Codes().back(), VNCVIEW_NOTIFY_CLOSED);
    view->StopView();
    // Counts over the whole run, not just since the stop.
    EXPECT_EQ(ViewByes(), 2u);
    EXPECT_EQ(heard.Codes().size(), 2u);
}

TEST_F(ViewerComponent, ClosedSessionThenStopSendsAndReportsNothingMore) {
    Start();
    sessions.Event(SESSION_EVENT_CLOSED);
    ASSERT_TRUE(heard.WaitCount(1));
    EXPECT_EQ(heard.Codes(), std::vector<uint32_t>{VNCVIEW_NOTIFY_CLOSED});
    view->StopView();
    EXPECT_TRUE(sessions.Sent().empty());
    EXPECT_EQ(heard.Codes().size(), 1u);
}

TEST_F(ViewerComponent, NotificationOfAnotherSessionPullsNoEvent) {
    Start();
    // Taken after the start, so pulls made while starting do not matter.
    const size_t before = sessions.Pulls();
    sessions.Event(SESSION_EVENT_CREATED, {}, 99);
    // Something that must not happen cannot be waited for, so the test allows a fixed time. The
    // event stays queued and the destructor of ScriptedSessions frees it.
    Settle();
    EXPECT_EQ(sessions.Pulls(), before);
    EXPECT_TRUE(sessions.Sent().empty());
}

TEST_F(ViewerComponent, EveryWaitingEventIsActedOnAfterOneNotification) {
    Start();
    // Two events, one notification: both are handled.
    auto* e1 = new SESSION_EVENT{SESSION_EVENT_CREATED, 5, nullptr, 0, 0, 0};
    Bytes rep = viewRep(0);
    // The length of 30 must match what viewRep builds, and the payload comes from new[] because
    // FreeEvent uses delete[].
    auto* e2 = new SESSION_EVENT{SESSION_EVENT_DATA, 5, new uint8_t[rep.size()], 30, 0, 0};
    memcpy(e2->pData, rep.data(), rep.size());
    {
        // Both go in under one lock, so the viewer cannot find the first without the second.
        std::lock_guard<std::mutex> hold(sessions.m);
        sessions.events.push_back(e1);
        sessions.events.push_back(e2);
    }
    // Calls the record directly, since Event would announce each event separately. Only the data
    // event is named, yet the view request checked below comes from the created event ahead of it.
    sessions.notify.pNotifyProc(1100, SESSION_EVENT_DATA, 5, 0, sessions.notify.dwUserData);
    ASSERT_TRUE(heard.WaitCount(1));
    EXPECT_EQ(heard.Codes(), std::vector<uint32_t>{VNCVIEW_NOTIFY_STARTED});
    EXPECT_TRUE(WaitSent(1));
}

TEST_F(ViewerComponent, OnlyCallbackRecordsAreNotified) {
    WBASE_NOTIFY queue{};
    queue.nNotifyType = WBASE_NOTIFY_TYPE_MSGQUEUE;
    queue.dwUserData = reinterpret_cast<uint64_t>(&heard);
    // A second Initialize replaces the callback record from SetUp. The new one has no procedure,
    // so it must not be called.
    ASSERT_EQ(view->Initialize(&sessions, &queue), S_OK);
    Start();
    sessions.Event(SESSION_EVENT_CLOSED);
    Settle();
    view->StopView();
    EXPECT_TRUE(heard.Codes().empty());
}

TEST_F(ViewerComponent, InterfacesAndModuleEntry) {
    void* out = nullptr;
    EXPECT_EQ(view->NonDelegatingQueryInterface(IID_IVncViewMP, &out), S_OK);
    // A successful query hands over a reference, which has to be released.
    static_cast<IVncViewMP*>(out)->Release();
    EXPECT_EQ(view->NonDelegatingQueryInterface(IID_IImageGetter, &out), S_OK);
    // No session was started, so there is no picture to give.
    EXPECT_EQ(static_cast<IImageGetter*>(out)->GetImage(), nullptr);
    static_cast<IImageGetter*>(out)->Release();
    EXPECT_EQ(view->NonDelegatingQueryInterface(IID_IVncViewMP, nullptr), E_POINTER);
    // Zeroed, so its size field is 0.
    ComponentDll table{};
    EXPECT_EQ(QVDll_AppShare(nullptr), E_POINTER);
    EXPECT_EQ(QVDll_AppShare(&table), E_FAIL) << "a table whose size is not 40";
}

}  // namespace
