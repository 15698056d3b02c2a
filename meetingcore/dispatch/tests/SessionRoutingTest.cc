/*
 * Checks the path of session events from the session manager to the procedure of the current
 * state. A fake session manager queues events, often from a worker thread, and the notify callback
 * that SessionMsgHandler supplies announces them to the main run loop. Once the loop runs, the
 * handler takes the queued events and hands them to the SessionEventProcessor of the state current
 * at that moment, which calls its callback or, for data, the reader function. Procedures and
 * reader write into one call log, so order can be compared across both. A test therefore injects,
 * drains and only then compares the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/SessionMsgHandler.h"
#include "meetingcore/testing/CallLog.h"
#include "platform/runloop/RunLoop.h"

namespace rl = platform::runloop;
using qvtest::CallLog;
using qvtest::FakeSessionManager;
using Calls = std::vector<std::string>;

namespace {

// Runs the loop on the test's own thread, which so plays the part of the main thread, until no
// task is left.
void Drain() {
    rl::runUntilIdle();
}

// A procedure waiting for session events; its calls go to the shared log
// under its name.
class Procedure : public IConfEventCallback {
public:
    // The log is held by reference and must outlive the procedure; the fixture's log does, as
    // procedures live on the stack of a test body.
    Procedure(std::string name, CallLog& log) : name(std::move(name)), m_Log(log) {}
    void OnSessionReconnecting(uint16_t id) override { Note("OnSessionReconnecting", id); }
    void OnSessionReconnected(uint16_t id) override { Note("OnSessionReconnected", id); }
    void OnSessionCreateFailed(uint16_t id) override { Note("OnSessionCreateFailed", id); }
    void OnSessionClosed(uint16_t id) override { Note("OnSessionClosed", id); }
    void OnSessionCreated(uint16_t id) override {
        // Logged before the hook runs, so a hook that changes the state cannot disturb the order
        // of the log.
        Note("OnSessionCreated", id);
        // Calling an empty std::function throws, so tests that set no hook need this check.
        if (onCreated) onCreated();
    }
    std::function<void()> onCreated;
    std::string name;

private:
    // Joins name and operation, so session 7 created for "Login" shows up as
    // Login.OnSessionCreated(7). The temporary string behind c_str() lives until Add returns.
    void Note(const char* op, uint16_t id) { m_Log.Add((name + "." + op).c_str(), id); }
    CallLog& m_Log;
};

// Wires a real handler, processor manager and state controller to the fake session manager, and
// checks after each test that no event or message record is left over.
class SessionRouting : public ::testing::Test {
protected:
    SessionRouting()
        : processors([this](unsigned char* data, unsigned int length, IConfMsgReadCallback* callback) {
              // The reader is given only the read-callback interface. The cast yields null for a
              // null callback or another type, and the log then shows "?" as the receiver.
              auto* p = dynamic_cast<Procedure*>(callback);
              // The text is built from pointer and length, so the data needs no terminating zero:
              // "abc" with length 3 is logged as Data(Login,abc).
              log.Add("Data", p ? p->name : std::string("?"),
                      std::string(reinterpret_cast<char*>(data), length));
              return 0;
          }) {}

    void SetUp() override {
        // Runs tasks still waiting in the process-wide loop before this fixture's objects are
        // connected to it.
        Drain();
        handler.SetConfStateController(&controller);
        handler.SetEventProcessorMgr(&processors);
        handler.SetSessionManager(&sessions);
    }
    void TearDown() override {
        // A message still waiting in the loop may hold a record or leave events unfreed, so the
        // loop is emptied before the counts are compared.
        Drain();
        EXPECT_EQ(sessions.Outstanding(), 0) << "every event handed out is freed";
        // The message manager is a singleton that outlives the fixture; a record kept here would
        // carry over into the next test.
        EXPECT_EQ(MsgMgr::getInstance()->recordsInUse(), 0u);
    }

    uint16_t OpenSession() {
        // The handler fills in the callback and its user data, so the new session announces its
        // events to this handler.
        WBASE_NOTIFY notify;
        handler.GetSessionNotify(notify);
        EXPECT_EQ(notify.dwNotifyMsg, MSGID_SESSION_NOTIFY);
        return sessions.CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
    }

    void Attach(int state, Procedure& p, uint16_t session) {
        SessionEventProcessor* processor = processors.GetEventProcessor(state);
        // A failing ASSERT returns from this helper only, not from the calling test.
        ASSERT_NE(processor, nullptr);
        // The processor gets a plain pointer to a procedure on the test's stack, so events meant
        // for it have to be drained before the test body ends.
        processor->SetConfEventCallback(&p);
        processor->SetSessionID(session);
    }

    // The session manager's threads announce events; the core sees them only
    // on the main thread.
    void InjectFromWorker(uint16_t session, const std::vector<std::pair<uint32_t, std::string>>& events) {
        std::thread worker([&] {
            for (const auto& [code, data] : events) EXPECT_TRUE(sessions.InjectEvent(session, code, data));
        });
        // Joining first means the whole batch is queued, in list order, before the caller drains;
        // it also keeps the captured references valid while the thread runs.
        worker.join();
    }

    // Declared first, so it is built before the processors and destroyed after them; their reader
    // function writes to it.
    CallLog log;
    FakeSessionManager sessions;
    EventProcessorMgr processors;
    ConfStateController controller;
    SessionMsgHandler handler;
};

// Nine events go in and six calls come out: ACCEPTED, WRITABLE and the unknown code 0x1234 are
// passed over, and DISCONNECTED arrives as OnSessionReconnecting. Room has the same session but
// hears nothing, because Login is current.
TEST_F(SessionRouting, EventsReachTheCurrentStatesProcessorInOrder) {
    controller.setCurState(ConfState_Login);
    const uint16_t id = OpenSession();
    ASSERT_NE(id, 0);
    Procedure login("Login", log), room("Room", log);
    Attach(ConfState_Login, login, id);
    Attach(ConfState_MainRoom, room, id);
    InjectFromWorker(id, {{SESSION_EVENT_CREATED, ""},
                          {SESSION_EVENT_CREATE_FAILED, ""},
                          {SESSION_EVENT_CLOSED, ""},
                          {SESSION_EVENT_DATA, "<cmd id=\"30001\"/>"},
                          {SESSION_EVENT_ACCEPTED, ""},
                          {SESSION_EVENT_WRITABLE, ""},
                          {0x1234, ""},
                          {SESSION_EVENT_DISCONNECTED, ""},
                          {SESSION_EVENT_RECONNECTED, ""}});
    EXPECT_TRUE(log.Calls().empty()) << "nothing is handled on the session manager's thread";
    Drain();
    const std::string n = std::to_string(id);
    EXPECT_EQ(log.Calls(),
              Calls({"Login.OnSessionCreated(" + n + ")", "Login.OnSessionCreateFailed(" + n + ")",
                     "Login.OnSessionClosed(" + n + ")", "Data(Login,<cmd id=\"30001\"/>)",
                     "Login.OnSessionReconnecting(" + n + ")", "Login.OnSessionReconnected(" + n + ")"}));
    // The ignored events must have been taken from the queue as well, not just the six that led to
    // a call.
    EXPECT_EQ(sessions.Queued(id), 0u);
}

// Handling one event may change the state: the next event of the same
// drain goes to the processor of the state current when it is taken.
TEST_F(SessionRouting, StateIsReadAgainForEveryEventOfADrain) {
    controller.setCurState(ConfState_StartupRoom);
    const uint16_t id = OpenSession();
    Procedure startup("Startup", log), room("Room", log);
    startup.onCreated = [&] { controller.setCurState(ConfState_MainRoom); };
    // Both processors carry the same session id, so the state alone decides which of them gets an
    // event.
    Attach(ConfState_StartupRoom, startup, id);
    Attach(ConfState_MainRoom, room, id);
    InjectFromWorker(id, {{SESSION_EVENT_CREATED, ""}, {SESSION_EVENT_DATA, "x"}});
    Drain();
    const std::string n = std::to_string(id);
    EXPECT_EQ(log.Calls(), Calls({"Startup.OnSessionCreated(" + n + ")", "Data(Room,x)"}));
}

TEST_F(SessionRouting, GroupAndSwitchStatesShareTheMainRoomProcessor) {
    SessionEventProcessor* main = processors.GetEventProcessor(ConfState_MainRoom);
    for (int state = -1; state <= 10; ++state) {
        SessionEventProcessor* p = processors.GetEventProcessor(state);
        ASSERT_NE(p, nullptr) << state;
        // Attach relies on this: a callback set on the processor from one call must be there on
        // the next.
        EXPECT_EQ(p, processors.GetEventProcessor(state)) << "made once: " << state;
        // Values 5 to 8 give the main room's processor; -1 to 4 and 9 to 10 give others, yet never
        // null.
        EXPECT_EQ(p == main, state >= 5 && state <= 8) << state;
    }
}

TEST_F(SessionRouting, EventsInStatesSixToEightReachTheMainRoomProcedure) {
    const uint16_t id = OpenSession();
    Procedure room("Room", log);
    Attach(ConfState_MainRoom, room, id);
    const std::string n = std::to_string(id);
    for (ConfStateEnum state : {ConfState_GroupRoom, ConfState_SwitchGroup, ConfState_SwitchMain}) {
        log.Clear();
        controller.setCurState(state);
        InjectFromWorker(id, {{SESSION_EVENT_CLOSED, ""}});
        Drain();
        EXPECT_EQ(log.Calls(), Calls({"Room.OnSessionClosed(" + n + ")"})) << state;
    }
}

TEST_F(SessionRouting, ProcessorWithoutCallbackIgnoresEverythingAndFreesIt) {
    controller.setCurState(ConfState_SelectRoom);
    const uint16_t id = OpenSession();
    Procedure other("Other", log);
    // A callback on another state's processor must not serve as a fallback, even with the same
    // session id.
    Attach(ConfState_Login, other, id);
    InjectFromWorker(id,
                     {{SESSION_EVENT_CREATED, ""}, {SESSION_EVENT_DATA, "abc"}, {SESSION_EVENT_CLOSED, ""}});
    Drain();
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(sessions.Queued(id), 0u);
}

// While a group room is current, the main room's session stays open: its
// data goes to the main-room callback, and is dropped when none is set.
TEST_F(SessionRouting, DataOfTheKeptMainRoomSessionGoesToTheMainRoomCallback) {
    uint16_t keptMainRoomSession = 0;
    // The source is passed by address, so the session id assigned further down takes effect
    // without a second call.
    processors.SetMainRoomSessionSource(&keptMainRoomSession);
    controller.setCurState(ConfState_GroupRoom);
    const uint16_t mainSession = OpenSession();
    const uint16_t groupSession = OpenSession();
    keptMainRoomSession = mainSession;
    Procedure group("Group", log);
    Attach(ConfState_GroupRoom, group, groupSession);

    InjectFromWorker(mainSession, {{SESSION_EVENT_DATA, "main-1"}});
    InjectFromWorker(groupSession, {{SESSION_EVENT_DATA, "group-1"}});
    Drain();
    // "main-1" is missing because no main-room callback is set yet; it must not fall through to
    // Group.
    EXPECT_EQ(log.Calls(), Calls({"Data(Group,group-1)"}));

    Procedure mainRoom("MainKept", log);
    processors.GetEventProcessor(ConfState_GroupRoom)->SetConfMainEventCallback(&mainRoom);
    log.Clear();
    InjectFromWorker(mainSession, {{SESSION_EVENT_DATA, "main-2"}, {SESSION_EVENT_CLOSED, ""}});
    Drain();
    // Non-data events go to the state's own callback only.
    EXPECT_EQ(log.Calls(),
              Calls({"Data(MainKept,main-2)", "Group.OnSessionClosed(" + std::to_string(mainSession) + ")"}));
}

TEST_F(SessionRouting, NotificationNamesTheSessionInTheLow16BitsOfLParam) {
    controller.setCurState(ConfState_Login);
    const uint16_t id = OpenSession();
    Procedure login("Login", log);
    Attach(ConfState_Login, login, id);
    sessions.InjectEvent(id, SESSION_EVENT_CREATED);
    Drain();
    log.Clear();
    // Queue without announcing, then announce with garbage above bit 15.
    WBASE_NOTIFY quiet{};
    sessions.SetSessionNotify(id, &quiet);
    sessions.InjectEvent(id, SESSION_EVENT_CLOSED);
    WBASE_NOTIFY notify;
    handler.GetSessionNotify(notify);
    // Calls the callback directly, as an announcement would. With id 5 the argument is 0x7FFF0005,
    // and only its low half, 5, may select the session.
    EXPECT_EQ(
        notify.pNotifyProc(MSGID_SESSION_NOTIFY, SESSION_EVENT_CLOSED, 0x7FFF0000 | id, 0, notify.dwUserData),
        1);
    Drain();
    EXPECT_EQ(log.Calls(), Calls({"Login.OnSessionClosed(" + std::to_string(id) + ")"}));
}

TEST_F(SessionRouting, SessionHandlerTakesOnlyMessage200) {
    HandlerMsg other{MSGID_STATE_EVENT, 0, 0, 0};
    // No session 99 was opened, yet the message counts as handled, since its type alone decides
    // that.
    HandlerMsg session{MSGID_SESSION_NOTIFY, SESSION_EVENT_DATA, 99, 0};
    EXPECT_FALSE(handler.handleMsg(&other));
    EXPECT_TRUE(handler.handleMsg(&session)) << "an unknown session drains nothing";
}

}  // namespace
