// The component's sign-in, its replies and its receivers against an
// in-memory session manager: what it sends, what it reports, and what it
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/MultiAVMP_Impl.h"
#include "framecore/framework/TimerAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"

namespace WMultiAVMP {
namespace {

// Hands out rising, nonzero timer ids and never calls back, so no login retry can add to the
// messages that the tests count.
class NoTimers : public ITimerAllocator {
public:
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t AddTimer(uint32_t, WBASE_NOTIFY*) override { return ++n; }
    HRESULT RemoveTimer(uint32_t) override { return S_OK; }
    std::atomic<uint32_t> n{0};
};

// Refuses each allocation, so the tests in this fixture run without media buffers.
class NoMemory : public IMemoryAllocator {
public:
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(uint32_t, IWBuffer**) override { return E_OUTOFMEMORY; }
};

// The component's surroundings: it offers the timer and memory services by interface id and
// answers E_NOINTERFACE for others. CreateComponent fails for each class, so the component has to
// come up without its transfer helper.
class Factory : public IComponentFactory {
public:
    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The pointer goes out without AddRef because the fakes live as long as the factory and
        // keep no count.
        if (iid == IID_ITimerAllocator) *out = static_cast<ITimerAllocator*>(&timers);
        if (iid == IID_IMemoryAllocator) *out = static_cast<IMemoryAllocator*>(&memory);
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(GUID const&, GUID const&, IUnknown*, void** out) override {
        if (out) *out = nullptr;
        return E_FAIL;  // no client-to-client module
    }
    HRESULT EnumCategory(GUID const&, PFN_EnumCategoryCallback, uint64_t) override { return S_OK; }
    NoTimers timers;
    NoMemory memory;
};

// An audio source that accepts sinks but delivers no data. It answers to IID_IAudioEncSource
// alone, which is enough for AddSource to take it as media type 1.
class FakeMic : public IAudioEncSource {
public:
    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IAudioEncSource ? static_cast<IAudioEncSource*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT AddDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT SetParam(int, void*, int) override { return S_OK; }
    HRESULT GetParam(int, void*, int) override { return E_FAIL; }
    HRESULT EnableDataSink(bool) override { return S_OK; }
};

// With `listening` set, UDP listens are made, and their removal (a logout's, after the senders
// closed) runs `onRemove` on the caller's thread.
class Sessions : public qvtest::FakeSessionManager {
public:
    uint32_t AddUdpListen2(uint32_t ip, uint16_t port, int8_t flag) override {
        // The counter starts at 1 and is raised first, so the first listen gets id 2 and none gets
        // 0, whatever the port.
        return listening ? ++m_nLastListen : FakeSessionManager::AddUdpListen2(ip, port, flag);
    }
    HRESULT RemoveUdpListen(uint32_t id) override {
        if (!listening) return FakeSessionManager::RemoveUdpListen(id);
        // Runs once for each listen removed, so a hook that must act once has to keep its own
        // flag.
        if (onRemove) onRemove();
        return S_OK;
    }
    bool listening = false;
    std::function<void()> onRemove;

private:
    std::atomic<uint32_t> m_nLastListen{1};
};

// Generous: a loaded machine gives the component's threads few turns.
bool Eventually(std::function<bool()> cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

// The bytes differ from each other, so a swapped field would show in the sign-in text checked
// below.
const GUID kConf = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// Global because the login callback is a plain function without access to the fixture. The lock is
// needed because the component reports from its control thread while a test reads.
std::vector<uint64_t> g_reports;
std::mutex g_reportLock;
// Keeps only wParam, which is 1 for an accepted login and 0 for a failed one.
int8_t OnLogin(uint32_t, uint64_t wParam, int64_t, uint32_t, uint64_t) {
    std::lock_guard<std::mutex> hold(g_reportLock);
    g_reports.push_back(wParam);
    return 1;
}

// Runs one component against the fakes, with the test in the server's part: Login opens the
// control session, Server injects commands, and Texts, Reports and Logged show the outcome.
// Commands are handled on the control thread, so a test waits for an effect before it checks what
// followed.
class Component : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> hold(g_reportLock);
            // The list outlives a test, so reports of the one before must go.
            g_reports.clear();
        }
        // Set before the object is made, because creation itself logs a line that a test looks
        // for.
        SetAVNetLogSinkForTest([this](std::string const& line) {
            std::lock_guard<std::mutex> hold(logLock);
            log.push_back(line);
        });
        int hr = 0;
        object = CMultiAVMP_Impl::CreateInstance(nullptr, &factory, &hr);
        ASSERT_NE(object, nullptr);
        // This reference keeps the object alive for the tests that use `object` directly. The
        // query below gives `avmp` a second one, and TearDown returns both.
        object->NonDelegatingAddRef();
        void* p = nullptr;
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IMultiAVMP, &p), S_OK);
        // The void pointer holds the IMultiAVMP base, so it must be cast to that type and not to
        // the class, whose bases lie at different addresses.
        avmp = static_cast<IMultiAVMP*>(p);
        ASSERT_EQ(avmp->Initialize(nullptr, nullptr, static_cast<ISessionManager2*>(&sessions)), S_OK);
    }
    void TearDown() override {
        if (avmp) avmp->Release();
        if (object) object->NonDelegatingRelease();
        // The sink captures the fixture, so it is removed before the fixture goes, but after the
        // object, whose release may still log.
        SetAVNetLogSinkForTest({});
    }
    // Searches all lines since SetUp. A text can thus mark a step only if nothing earlier in the
    // same test logged it.
    bool Logged(std::string const& text) {
        std::lock_guard<std::mutex> hold(logLock);
        for (auto const& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string Dump() {
        std::lock_guard<std::mutex> hold(logLock);
        std::string all;
        for (auto const& l : log) all += l;
        return all;
    }
    std::vector<uint64_t> Reports() {
        std::lock_guard<std::mutex> hold(g_reportLock);
        return g_reports;
    }
    // Signs in; the control session's id.
    uint16_t Login() {
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &OnLogin;
        n.dwNotifyMsg = 203;
        // The link has an HTTP part so that a later test can see it left out for the media
        // channels.
        EXPECT_EQ(avmp->Login(kConf, 1001, 77, 50, "TCP:127.0.0.1:9;UDP:127.0.0.1:9;HTTP:127.0.0.1:80", &n),
                  S_OK);
        // The session is already there when Login returns, so its id is read without waiting.
        uint16_t id = sessions.Created().back().id;
        EXPECT_EQ(sessions.Created().back().type, SESSIONTYPE_RELIABLE);
        // The component sends its sign-in command only after this event.
        sessions.InjectEvent(id, SESSION_EVENT_CREATED);
        return id;
    }
    // Only queues the text; the control thread handles it later, in the order of the calls.
    void Server(uint16_t id, std::string const& text) { sessions.InjectEvent(id, SESSION_EVENT_DATA, text); }
    // Signs in and has the server open the microphone's send channel (11) up to its login reply:
    // the control session in `id`, the channel's in `tx`.
    bool SendingMicrophone(IAudioEncSource& mic, uint16_t& id, uint16_t& tx) {
        id = Login();
        Server(id, "<cmd id=\"8702\"><Result val=\"0\"/></cmd>");
        // The accepted login must be reported before the source is added; a failure in either step
        // ends the helper with false.
        if (!Eventually([&] { return Reports().size() == 1; }) || avmp->AddSource(1, 0, &mic) != S_OK)
            return false;
        // Counted before the command, so that the next session can only be the channel it opens.
        const size_t before = sessions.Created().size();
        Server(id,
               "<cmd id=\"8705\"><MediaID val=\"0\"/><MediaType val=\"1\"/><Send val=\"1\"/><ChannelID "
               "val=\"11\"/><ChannelCheckCode val=\"12\"/></cmd>");
        if (!Eventually([&] { return sessions.Created().size() == before + 1; })) return false;
        tx = sessions.Created().back().id;
        sessions.InjectEvent(tx, SESSION_EVENT_CREATED);
        // Byte 0x11 is 17, a sender's login reply, and the zero after it accepts. The explicit
        // length keeps the zero bytes.
        sessions.InjectEvent(tx, SESSION_EVENT_DATA, std::string("\x11\x00\x00\x00\x00\x00", 6));
        return Eventually([&] { return Logged("OnSendLoginRep,"); });
    }
    // The messages of one session in the order sent. Media channels have sessions of their own, so
    // their binary logins do not mix with the control commands.
    std::vector<std::string> Texts(uint16_t id) {
        std::vector<std::string> out;
        for (auto const& s : sessions.SentData())
            if (s.sessionId == id) out.emplace_back(s.data.begin(), s.data.end());
        return out;
    }

    Sessions sessions;
    Factory factory;
    FRAMEWORKSDK::CFrameUnknown* object = nullptr;
    IMultiAVMP* avmp = nullptr;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(Component, RefusedLoginIsAFailureAlsoAfterAnEarlierSuccess) {
    EXPECT_TRUE(Logged("Create C2CTransfer Component failed."));
    uint16_t id = Login();
    // The sign-in command is the only text so far, which makes index 0 below valid.
    ASSERT_TRUE(Eventually([&] { return Texts(id).size() == 1; }));
    // The last eight bytes of the GUID print in order, split after the second: 0102-030405060708.
    EXPECT_EQ(
        Texts(id)[0],
        "<cmd id=\"8701\"><Guid val=\"{11223344-5566-7788-0102-030405060708}\" /><FrontUserID val=\"1001\" "
        "/><CheckCode val=\"77\" /></cmd>");
    Server(id, "<cmd id=\"8702\"><Result val=\"0\"/><MixerUserID val=\"9\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Reports().size() == 1; }));
    EXPECT_EQ(Reports()[0], 1u);
    uint32_t mixer = 0;
    avmp->GetMixerUserID(mixer);
    EXPECT_EQ(mixer, 9u);
    // The same object signs in again (a room switch) and is refused: reported
    // as a failure, also without any Result at all.
    for (std::string const& reply : {std::string("<cmd id=\"8702\"><Result val=\"3\"/></cmd>"),
                                     std::string("<cmd id=\"8702\"><MixerUserID val=\"1\"/></cmd>")}) {
        avmp->Logout();
        // Reports of earlier rounds stay in the list, so each round waits for one more than it
        // found.
        const size_t before = Reports().size();
        id = Login();
        ASSERT_TRUE(Eventually([&] { return Texts(id).size() == 1; }));
        Server(id, reply);
        ASSERT_TRUE(Eventually([&] { return Reports().size() == before + 1; }));
        // The value must fall back to 0 even though this object reported 1 before.
        EXPECT_EQ(Reports().back(), 0u) << reply;
        // A refusal also closes the control session, without a Logout from the caller.
        ASSERT_TRUE(Eventually([&] {
            auto c = sessions.Closed();
            return !c.empty() && c.back() == id;
        }));
    }
}

TEST_F(Component, ChannelsUseTheFilteredLinkAndRepliesWithoutTheirFieldsAreDropped) {
    const uint16_t id = Login();
    Server(id, "<cmd id=\"8702\"><Result val=\"0\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Reports().size() == 1; }));
    EXPECT_EQ(avmp->StartRecvMedia(1002, 2, 0, 5), S_OK);
    // A second start for the same user, type and media ID is refused while the first receiver
    // exists.
    EXPECT_EQ(avmp->StartRecvMedia(1002, 2, 0, 5), E_FAIL);
    // Two texts, the sign-in and one 8703, show that the refused start sent nothing.
    ASSERT_EQ(Texts(id).size(), 2u);
    EXPECT_NE(Texts(id)[1].find("<cmd id=\"8703\"><Recv val=\"1\" /><MediaType val=\"2\" />"),
              std::string::npos);
    const size_t created = sessions.Created().size();
    // No channel id: nothing starts.
    Server(id,
           "<cmd id=\"8704\"><MediaID val=\"0\"/><MediaType val=\"2\"/><SrcUserID val=\"1002\"/><Recv "
           "val=\"1\"/><ChannelCheckCode val=\"4\"/></cmd>");
    // The log line proves that the command was handled; without this wait the count below could
    // pass simply because nothing had happened yet.
    ASSERT_TRUE(Eventually([&] { return Logged("Command 8704 without ChannelID dropped."); }));
    EXPECT_EQ(sessions.Created().size(), created);
    Server(id,
           "<cmd id=\"8704\"><MediaID val=\"0\"/><MediaType val=\"2\"/><SrcUserID val=\"1002\"/><Recv "
           "val=\"1\"/><ChannelID val=\"3\"/><ChannelCheckCode val=\"4\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return sessions.Created().size() == created + 1; }));
    // The TCP and UDP parts keep their order and the HTTP part is gone. The control session was
    // given all three.
    EXPECT_EQ(sessions.Created().back().addrLink, "TCP:127.0.0.1:9;UDP:127.0.0.1:9;");
    EXPECT_EQ(sessions.Created().back().type, SESSIONTYPE_UNRELIABLE);
    // Stopping a receiver that does not exist sends nothing.
    const size_t sent = Texts(id).size();
    EXPECT_EQ(avmp->StopRecvMedia(1003, 2, 0), S_OK);
    EXPECT_EQ(Texts(id).size(), sent);
    EXPECT_EQ(avmp->StopRecvMedia(1002, 2, 0), S_OK);
    // Stopping an existing receiver tells the server, with the 8703 command again but Recv set to
    // 0.
    ASSERT_EQ(Texts(id).size(), sent + 1);
    EXPECT_NE(Texts(id).back().find("<Recv val=\"0\" />"), std::string::npos);
    // The fields start at 1, so the zero sum below shows that GetQosState wrote those three.
    MULTIAV_QOSSTATE q{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(avmp->GetQosState(&q), S_OK);
    EXPECT_EQ(q.nDownMaxLostRate + q.nUpMaxLostRate + q.nDownAvgLostRate, 0);
    EXPECT_EQ(avmp->GetQosState(nullptr), E_POINTER);
}

TEST_F(Component, SendEnableBeforeTheSourceIsRememberedAndStartsItsChannelOnAdd) {
    const uint16_t id = Login();
    Server(id, "<cmd id=\"8702\"><Result val=\"0\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Reports().size() == 1; }));
    // No source 1/0 exists yet, so the component can only remember channel 11 and its check code.
    Server(id,
           "<cmd id=\"8705\"><MediaID val=\"0\"/><MediaType val=\"1\"/><Send val=\"1\"/><ChannelID "
           "val=\"11\"/><ChannelCheckCode val=\"12\"/></cmd>");
    // Handled in order: once this later reply is logged, SendEnable is done.
    Server(id,
           "<cmd id=\"8708\"><SrcUserID val=\"5\"/><MediaID val=\"0\"/><MediaType val=\"1\"/><Pause "
           "val=\"0\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Logged("OnPauseRecvRep,"); }));
    // Counted after the command is handled, so the session counted below comes from AddSource.
    const size_t created = sessions.Created().size();
    const size_t sent = Texts(id).size();
    FakeMic mic;
    // The remembered channel opens inside this call; the second add also succeeds but opens no
    // other, hence exactly one new session.
    EXPECT_EQ(avmp->AddSource(1, 0, &mic), S_OK);
    EXPECT_EQ(avmp->AddSource(1, 0, &mic), S_OK);  // the first stays
    EXPECT_EQ(sessions.Created().size(), created + 1);
    EXPECT_EQ(Texts(id).size(), sent) << Texts(id).back();  // no SendEnableRep then
    EXPECT_EQ(avmp->EnableSend(1, 0, false), S_OK);
    // No source of type 2 was added, so there is nothing to switch.
    EXPECT_EQ(avmp->EnableSend(2, 0, false), E_FAIL);
    EXPECT_EQ(avmp->AddSource(1, 1, nullptr), E_POINTER);
    EXPECT_EQ(avmp->RemoveAllSource(), S_OK);
}

TEST_F(Component, AChannelLostUnderItIsAskedForAgain) {
    const uint16_t id = Login();
    Server(id, "<cmd id=\"8702\"><Result val=\"0\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Reports().size() == 1; }));
    ASSERT_EQ(avmp->StartRecvMedia(1002, 1, 0, 7), S_OK);
    Server(id,
           "<cmd id=\"8704\"><MediaID val=\"0\"/><MediaType val=\"1\"/><SrcUserID val=\"1002\"/><Recv "
           "val=\"1\"/><ChannelID val=\"3\"/><ChannelCheckCode val=\"4\"/></cmd>");
    // Two sessions: the control session and the receive channel.
    ASSERT_TRUE(Eventually([&] { return sessions.Created().size() == 2; }));
    const uint16_t rx = sessions.Created().back().id;
    sessions.InjectEvent(rx, SESSION_EVENT_CREATED);
    sessions.InjectEvent(rx, SESSION_EVENT_DATA, std::string("\x12\x00\x00\x00\x00\x00", 6));
    // The channel has to be logged in before it is closed, so that the close counts as a loss and
    // not as a failed login.
    ASSERT_TRUE(Eventually([&] { return Logged("OnRecvLoginRep,"); }));
    const size_t asked = Texts(id).size();
    // The session ends on this side only: the receiver asks again.
    sessions.InjectEvent(rx, SESSION_EVENT_CLOSED);
    // A receiver does not reuse its old channel; it sends a new 8703 request and waits for the
    // server to give it one.
    ASSERT_TRUE(Eventually([&] { return Texts(id).size() == asked + 1; }));
    EXPECT_NE(Texts(id).back().find("<cmd id=\"8703\"><Recv val=\"1\" /><MediaType val=\"1\" />"),
              std::string::npos);

    // A send channel lost under it opens again with the channel it had.
    FakeMic mic;
    ASSERT_EQ(avmp->AddSource(1, 0, &mic), S_OK);
    Server(id,
           "<cmd id=\"8705\"><MediaID val=\"0\"/><MediaType val=\"1\"/><Send val=\"1\"/><ChannelID "
           "val=\"11\"/><ChannelCheckCode val=\"12\"/></cmd>");
    // Created() also keeps the ended sessions: control, the lost receive channel, and now the send
    // channel.
    ASSERT_TRUE(Eventually([&] { return sessions.Created().size() == 3; }));
    const uint16_t tx = sessions.Created().back().id;
    sessions.InjectEvent(tx, SESSION_EVENT_CREATED);
    sessions.InjectEvent(tx, SESSION_EVENT_DATA, std::string("\x11\x00\x00\x00\x00\x00", 6));
    ASSERT_TRUE(Eventually([&] { return Logged("OnSendLoginRep,"); }));
    sessions.InjectEvent(tx, SESSION_EVENT_CLOSED);
    // The fourth session appears without another 8705, so the sender used the channel ID and check
    // code it was given before.
    ASSERT_TRUE(Eventually([&] { return sessions.Created().size() == 4; }));
    EXPECT_TRUE(Logged("Send channel lost,so reopen it"));
    avmp->RemoveAllSource();
}

// The server tells a source to stop while its channel's loss is on its way
// to the control thread (the channel's thread saw the session end first):
// the channel stays stopped; only a channel the server still wants is
// opened again.
TEST_F(Component, ASendChannelToldToStopIsNotOpenedAgain) {
    FakeMic mic;
    uint16_t id = 0, tx = 0;
    ASSERT_TRUE(SendingMicrophone(mic, id, tx));
    const size_t opened = sessions.Created().size();
    Server(id,
           "<cmd id=\"8705\"><MediaID val=\"0\"/><MediaType val=\"1\"/><Send val=\"0\"/><ChannelID "
           "val=\"11\"/><ChannelCheckCode val=\"12\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Logged(",send = 0,"); })) << Dump();
    // Waits until the channel's session is closed, so that the loss message below meets a sender
    // already stopped.
    ASSERT_TRUE(Eventually([&] {
        auto c = sessions.Closed();
        return std::find(c.begin(), c.end(), tx) != c.end();
    }));
    // Posted by hand to fix the order of the race. The last argument packs the media type above
    // the media ID: (1 << 8) | 0 is 256, the microphone 1/0.
    static_cast<CMultiAVMP_Impl*>(object)->PostMessage(kMsgChannelLost, 0, (1 << 8) | 0);
    // A later reply is handled after that message.
    Server(id,
           "<cmd id=\"8708\"><SrcUserID val=\"5\"/><MediaID val=\"0\"/><MediaType val=\"1\"/><Pause "
           "val=\"0\"/></cmd>");
    ASSERT_TRUE(Eventually([&] { return Logged("OnPauseRecvRep,"); }));
    // Equal counts mean something only after the wait above; the loss was queued before the reply
    // and is handled by then.
    EXPECT_EQ(sessions.Created().size(), opened);
    EXPECT_FALSE(Logged("Send channel lost,so reopen it"));
    avmp->RemoveAllSource();
}

// The room is left while the control thread is asked to open again a send channel it found lost
// (its session ended as the senders closed): the channel stays closed. The request is posted from
// inside the logout, once the senders are closed, and a later reply marks the end of its handling.
TEST_F(Component, ASendChannelLostWhileTheRoomIsLeftIsNotOpenedAgain) {
    // Must be set before the sign-in, which makes the listens; without them Logout would have none
    // to remove and the hook would not run.
    sessions.listening = true;
    FakeMic mic;
    uint16_t id = 0, tx = 0;
    ASSERT_TRUE(SendingMicrophone(mic, id, tx));
    const size_t opened = sessions.Created().size();

    bool posted = false, handled = false;
    sessions.onRemove = [&] {
        // Logout may remove more than one listen, and the request is to be posted only for the
        // first.
        if (posted) return;
        posted = true;
        // This line is logged after the senders are closed, so finding it here confirms that the
        // hook runs at the intended point of the logout.
        EXPECT_TRUE(Logged("ClearAllSyncTime.")) << "the listens went before the senders closed";
        static_cast<CMultiAVMP_Impl*>(object)->PostMessage(kMsgChannelLost, 0, (1 << 8) | 0);
        Server(id,
               "<cmd id=\"8708\"><SrcUserID val=\"5\"/><MediaID val=\"0\"/><MediaType val=\"1\"/><Pause "
               "val=\"0\"/></cmd>");
        // Waits inside Logout, on its thread. If the control thread needed something that Logout
        // holds, the wait would run out after 30 seconds and `handled` would stay false.
        handled = Eventually([&] { return Logged("OnPauseRecvRep,"); });
    };
    EXPECT_EQ(avmp->Logout(), S_OK);
    // The hook refers to this test's local variables, so it is taken away before they go out of
    // scope; TearDown still uses the session manager.
    sessions.onRemove = nullptr;
    EXPECT_TRUE(posted);
    EXPECT_TRUE(handled) << "the control thread did not come to the request during the logout";
    // With both flags true, an unchanged count shows that the loss was handled during the logout
    // and opened no channel.
    EXPECT_EQ(sessions.Created().size(), opened);
    EXPECT_FALSE(Logged("Send channel lost,so reopen it"));
    avmp->RemoveAllSource();
}

}  // namespace
}  // namespace WMultiAVMP
