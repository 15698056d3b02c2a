// The media channels' login, retries, replies and byes against an in-memory
// session manager, with the login timer fired by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "AVCore/wmultiavmp/GlobalInterface.h"
#include "AVCore/wmultiavmp/MediaReceiver.h"
#include "AVCore/wmultiavmp/MediaSender.h"
#include "framecore/framework/TimerAllocator.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"

namespace WMultiAVMP {
namespace {

// A timer service without a thread: AddTimer only records the request, and a test plays the timer
// thread by calling FireAll. The mutex is needed because channels add and remove timers from their
// own threads meanwhile.
class ManualTimers : public ITimerAllocator {
public:
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the fixture owns the object; a Release must not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t AddTimer(uint32_t ms, WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> hold(m);
        const uint32_t id = next++;
        // The notify struct is copied, so the caller's may go out of scope after the call.
        timers[id] = {ms, *notify};
        return id;
    }
    HRESULT RemoveTimer(uint32_t id) override {
        std::lock_guard<std::mutex> hold(m);
        timers.erase(id);
        return S_OK;
    }
    // Fires every timer once, as the timer thread would.
    void FireAll() {
        std::map<uint32_t, std::pair<uint32_t, WBASE_NOTIFY>> now;
        {
            std::lock_guard<std::mutex> hold(m);
            // The callbacks run on a copy, outside the lock, since one that adds or removes a
            // timer would otherwise block on this mutex. A timer removed after the copy is
            // therefore still called once.
            now = timers;
        }
        for (auto& [id, t] : now) {
            // The procedure is kept under another function type and must be cast back to the timer
            // signature before the call.
            auto fn =
                reinterpret_cast<WTIMER_NOTIFY_PROC>(reinterpret_cast<void (*)()>(t.second.pNotifyProc));
            fn(id, t.second.dwUserData);
        }
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(m);
        return timers.size();
    }
    std::mutex m;
    uint32_t next = 1;
    std::map<uint32_t, std::pair<uint32_t, WBASE_NOTIFY>> timers;
};

// Generous: a loaded machine gives the component's threads few turns.
bool Eventually(std::function<bool()> cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look, for a condition that came true during the final sleep.
    return cond();
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        services.m_pSessionManager = &sessions;
        services.m_pTimerAllocator = &timers;
    }
    void TearDown() override {
        services.m_pSessionManager = nullptr;
        services.m_pTimerAllocator = nullptr;
    }
    // The messages sent on `session`, as byte vectors.
    std::vector<std::vector<uint8_t>> Sent(uint16_t session) {
        std::vector<std::vector<uint8_t>> out;
        for (auto const& s : sessions.SentData())
            if (s.sessionId == session) out.push_back(s.data);
        return out;
    }
    // Counts the 10-byte messages whose first byte is `type`, 2 for a receiver and 1 for a sender;
    // the 2-byte byes are left out.
    size_t LoginsSent(uint16_t session, uint8_t type) {
        size_t n = 0;
        for (auto const& m : Sent(session)) n += m.size() == 10 && m[0] == type;
        return n;
    }
    void Reply(uint16_t session, std::vector<uint8_t> bytes) {
        sessions.InjectEvent(session, SESSION_EVENT_DATA, std::string(bytes.begin(), bytes.end()));
    }

    qvtest::FakeSessionManager sessions;
    ManualTimers timers;
    CGlobalInterface services;
};

TEST_F(Channel, ReceiverLogsInAfterRetriesAndTakesOnlyItsOwnReplyKind) {
    CMediaReceiver rc;
    rc.SetServices(&services);
    rc.SetUserID(1002);
    rc.SetMedia(2, 0);
    rc.SetChannel(0x01020304, 0xA1B2C3D4);
    ASSERT_TRUE(rc.Start(50, "UDP:127.0.0.1:5000;", 0));
    const uint16_t id = rc.SessionID();
    ASSERT_NE(id, 0);
    EXPECT_EQ(sessions.Created().back().type, SESSIONTYPE_UNRELIABLE);
    sessions.InjectEvent(id, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Eventually([&] { return LoginsSent(id, 2) == 1; }));
    // After two leading bytes come the channel ID 0x01020304 and the check code 0xA1B2C3D4, both
    // high byte first.
    EXPECT_EQ(Sent(id).front(), (std::vector<uint8_t>{2, 0, 1, 2, 3, 4, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(timers.timers.begin()->second.first, 2000u);
    // FireAll sends the repeated login on this thread, so the count can be checked without
    // waiting.
    timers.FireAll();
    EXPECT_EQ(LoginsSent(id, 2), 2u);
    // Replies of the wrong length, and a send channel's reply, change nothing.
    Reply(id, {18, 0, 0, 0, 0});
    Reply(id, {18, 0, 0, 0, 0, 0, 0});
    Reply(id, {17, 0, 0, 0, 0, 0});
    Reply(id, {4, 0});
    // This reply is well formed (0x12 is 18) but arrives on another session. The length 6 is given
    // because the zero bytes would end the literal early.
    sessions.InjectEvent(id + 1, SESSION_EVENT_DATA, std::string("\x12\x00\x00\x00\x00\x00", 6));
    ASSERT_TRUE(Eventually([&] { return sessions.Queued(id) == 0; }));
    EXPECT_FALSE(rc.IsLoggedIn());
    timers.FireAll();
    // The retry goes on, so none of the replies above ended the login.
    EXPECT_EQ(LoginsSent(id, 2), 3u);
    // Kind 18 with a zero second byte accepts the login, whatever the four bytes after it hold.
    Reply(id, {18, 0, 9, 9, 9, 9});
    ASSERT_TRUE(Eventually([&] { return rc.IsLoggedIn(); }));
    EXPECT_TRUE(rc.HasClient());
    EXPECT_EQ(timers.Count(), 0u);  // no more retries
    timers.FireAll();
    EXPECT_EQ(LoginsSent(id, 2), 3u);
    // Forgets the logins, so that the comparison below sees the byes alone.
    sessions.ClearSent();
    rc.Stop();
    // A logged-in channel says bye three times.
    EXPECT_EQ(Sent(id), (std::vector<std::vector<uint8_t>>{{4, 0}, {4, 0}, {4, 0}}));
    EXPECT_FALSE(rc.HasClient());
}

TEST_F(Channel, RefusedLoginEndsTheRetriesAndAClosedSessionIsMediaLost) {
    CMediaSender s;
    s.SetServices(&services);
    s.SetMedia(1, 0);
    s.SetChannel(7, 8);
    ASSERT_TRUE(s.Start(50, "TCP:127.0.0.1:5000;", 0));
    uint16_t id = s.SessionID();
    sessions.InjectEvent(id, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Eventually([&] { return LoginsSent(id, 1) == 1; }));
    // Kind 17 answers a sender; the 1 in the second byte is the refusal, which also drops the
    // session.
    Reply(id, {17, 1, 0, 0, 0, 0});
    ASSERT_TRUE(Eventually([&] { return s.SessionID() == 0; }));
    EXPECT_FALSE(s.IsLoggedIn());
    EXPECT_EQ(timers.Count(), 0u);
    sessions.ClearSent();
    s.Stop();
    EXPECT_TRUE(Sent(id).empty());  // never logged in: no bye

    // Logged in, then the session closes under it.
    ASSERT_TRUE(s.Start(50, "TCP:127.0.0.1:5000;", 0));
    id = s.SessionID();
    sessions.InjectEvent(id, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Eventually([&] { return LoginsSent(id, 1) == 1; }));
    Reply(id, {17, 0, 0, 0, 0, 0});
    ASSERT_TRUE(Eventually([&] { return s.IsLoggedIn(); }));
    sessions.InjectEvent(id, SESSION_EVENT_CLOSED);
    ASSERT_TRUE(Eventually([&] { return s.MediaLost(); }));
    EXPECT_FALSE(s.IsLoggedIn());
    EXPECT_EQ(s.SessionID(), 0);
    s.Stop();
}

// Stop has to hold back calls that FireAll already copied; one that came later would use a deleted
// receiver.
TEST_F(Channel, NoTimerCallReachesAStoppedChannel) {
    // Start, create, stop and delete in a loop while the timer thread fires.
    std::atomic<bool> done{false};
    std::thread firing([&] {
        while (!done) timers.FireAll();
    });
    for (int i = 0; i < 50; ++i) {
        auto rc = std::make_unique<CMediaReceiver>();
        rc->SetServices(&services);
        rc->SetMedia(1, 0);
        ASSERT_TRUE(rc->Start(50, "UDP:127.0.0.1:5000;", 0));
        sessions.InjectEvent(rc->SessionID(), SESSION_EVENT_CREATED);
        // Waits for the login timer, so that Stop meets one that is being fired.
        Eventually([&] { return timers.Count() > 0; });
        rc->Stop();
        rc.reset();
    }
    done = true;
    firing.join();
    EXPECT_EQ(timers.Count(), 0u);
}

}  // namespace
}  // namespace WMultiAVMP
