/*
 * Checks the states and their controller against recording procedures and callbacks that write to
 * one log. A test calls an operation, drains the main run loop so that the posted events are
 * dispatched, and compares the log with the expected order; what is logged before the drain is
 * what the operation did directly. A table covers operations one by one, and the separate tests
 * cover creation, missing procedures, callbacks, unknown events and deletion. The tests share one
 * message manager, so each of them drains before and after.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "meetingcore/testing/RecordingCallbacks.h"
#include "meetingcore/testing/RecordingProcedures.h"
#include "platform/runloop/RunLoop.h"

namespace rl = platform::runloop;
using namespace qvtest;
using Calls = std::vector<std::string>;

namespace {

// Posted events are dispatched here and not earlier, which lets a test change the current state or
// a callback between post and dispatch.
void Drain() {
    rl::runUntilIdle();
}

// The controller with recording procedures, and the bridge's recording
// callbacks bound to every state, all writing to one log.
class StateFixture {
public:
    // With false the controller keeps its empty factory, so a test can install other makers before
    // it requests the first state.
    explicit StateFixture(bool withProcedures = true)
        : none(&log),
          login(&log),
          select(&log),
          startup(&log),
          mainRoom(&log),
          groupRoom(&log),
          switchGroup(&log),
          switchMain(&log) {
        // Gives the recording procedures access to the current state. The ExitStartupMeetingRoom
        // row depends on it: it ends with 0 current, and no code in the state class itself makes
        // that change.
        factory.controller = &controller;
        controller.SetEventProcessorMgr(&processors);
        if (withProcedures) controller.SetProcedureFactory(factory.Make());
    }

    template <typename T>
    T* State(ConfStateEnum e) {
        // The controller makes the state on first request, so a bare call such as Login() also
        // creates its procedure. The cast gives null if the object made for the number is of
        // another class.
        return dynamic_cast<T*>(controller.getStateObj(e));
    }
    NoneConfState* None() { return State<NoneConfState>(ConfState_None); }
    LoginConfState* Login() { return State<LoginConfState>(ConfState_Login); }
    SelectRoomConfState* Select() { return State<SelectRoomConfState>(ConfState_SelectRoom); }
    StartupRoomConfState* Startup() { return State<StartupRoomConfState>(ConfState_StartupRoom); }
    MainRoomConfState* Main() { return State<MainRoomConfState>(ConfState_MainRoom); }
    GroupRoomConfState* Group() { return State<GroupRoomConfState>(ConfState_GroupRoom); }
    SwitchGroupConfState* SwitchGroup() { return State<SwitchGroupConfState>(ConfState_SwitchGroup); }
    SwitchMainConfState* SwitchMain() { return State<SwitchMainConfState>(ConfState_SwitchMain); }

    // Makes all eight state objects but leaves the current state as it was. Where procedures are
    // missing, only the None state and the two room states keep the callback set here.
    void BindAll() {
        None()->m_pCallBack = &none;
        Login()->SetCallback(&login);
        Select()->SetCallback(&select);
        Startup()->SetCallback(&startup);
        Main()->SetCallBack(&mainRoom);
        Group()->SetCallback(&groupRoom);
        SwitchGroup()->SetCallback(&switchGroup);
        SwitchMain()->SetCallback(&switchMain);
    }

    // The order of these members matters. The log comes first because the factory and the
    // callbacks are built with it, and because members die in reverse order: the controller
    // deletes its states and their procedures, which still write "destroyed" entries, while log,
    // factory and processors are alive.
    CallLog log;
    RecordingProcedureFactory factory{log};
    EventProcessorMgr processors;
    ConfStateController controller;
    RecordingNoneCallback none;
    RecordingLoginCallback login;
    RecordingSelectRoomCallback select;
    RecordingStartupRoomCallback startup;
    RecordingMainRoomCallback mainRoom;
    RecordingGroupRoomCallback groupRoom;
    RecordingSwitchGroupCallback switchGroup;
    RecordingSwitchMainCallback switchMain;
};

class ConfStates : public ::testing::Test {
protected:
    // Removes whatever is still queued, so that a test starts with an empty loop.
    void SetUp() override { Drain(); }
    void TearDown() override {
        Drain();
        // Each posted message must have given its record back once it was dispatched, including
        // those that no state wanted.
        EXPECT_EQ(MsgMgr::getInstance()->recordsInUse(), 0u);
    }
};

// One state operation called by the bridge: what it does at once and what
// the state current at dispatch time does with the event it posts.
struct OperationCase {
    const char* name;
    // Often another state than the one whose operation runs, to show whether the operation changes
    // the current state itself.
    ConfStateEnum current;                       // current state before
    std::function<void(StateFixture&)> prepare;  // run and drained before the log is cleared
    std::function<void(StateFixture&)> op;
    // Procedure entries carry a prefix, as in "Login.CancelLogin()"; callback entries have none,
    // as in "didCancelLogin()".
    Calls expected;
    ConfStateEnum after;
};
// GoogleTest finds this overload by argument lookup and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << c.name;
}

class StateOperations : public ConfStates, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(StateOperations, Operation) {
    const OperationCase& c = GetParam();
    StateFixture f;
    f.BindAll();
    // Set after BindAll and before the preparation, which may move on to another state: rows that
    // start a main room begin at 4 and are at 5 when the operation runs.
    f.controller.setCurState(c.current);
    if (c.prepare) {
        c.prepare(f);
        Drain();
    }
    // Drops what binding the callbacks and the preparation wrote, so the expected list holds the
    // operation alone.
    f.log.Clear();
    c.op(f);
    Drain();
    // Compares the whole list in order, so an extra call fails the row just as a missing one does.
    EXPECT_EQ(f.log.Calls(), c.expected) << c.name;
    EXPECT_EQ(f.controller.getCurState(), c.after) << c.name;
}

using F = StateFixture&;
// Each row gives name, current state, preparation, operation, expected log and the state
// afterwards. Example: Login.CancelLogin with 2 current logs "Login.CancelLogin()" during the call
// and posts 20, which the drain turns into "didCancelLogin()". Rows that leave a room expect no
// callback, because the action is deleted before the event is dispatched. Rows that post 20
// through Login's CancelLogin with 4 or 5 current show that the receiver, not the sender, decides
// what the event means.
const OperationCase kOperationCases[] = {
    {"None.StartLoginServer makes 0 current and opens the login window",
     ConfState_SelectRoom,
     nullptr,
     [](F f) { f.None()->StartLoginServer(); },
     {"DoLoginServer()"},
     ConfState_None},
    {"None.StartUpRoom does nothing",
     ConfState_None,
     nullptr,
     [](F f) { f.None()->StartUpRoom(); },
     {},
     ConfState_None},
    {"Login.CheakUpdate makes 2 current and runs the check",
     ConfState_None,
     nullptr,
     [](F f) { f.Login()->CheakUpdate(); },
     {"Login.CheakUpdate()"},
     ConfState_Login},
    {"Login.LoginServer is handled while 2 is current",
     ConfState_Login,
     nullptr,
     [](F f) { f.Login()->LoginServer(); },
     {"Login.LoginServer()"},
     ConfState_Login},
    {"Login.LoginServer does not change the state: with 0 current nothing happens",
     ConfState_None,
     nullptr,
     [](F f) { f.Login()->LoginServer(); },
     {},
     ConfState_None},
    {"Login.CancelLogin cancels at once and reports on dispatch",
     ConfState_Login,
     nullptr,
     [](F f) { f.Login()->CancelLogin(); },
     {"Login.CancelLogin()", "didCancelLogin()"},
     ConfState_Login},
    {"Login.StartSelectRoom",
     ConfState_Login,
     nullptr,
     [](F f) { f.Login()->StartSelectRoom(); },
     {"Login.LoginDone()", "didStartSelectRoom()"},
     ConfState_Login},
    {"SelectRoom.SelectRoom makes 3 current and asks for the list",
     ConfState_Login,
     nullptr,
     [](F f) { f.Select()->SelectRoom(); },
     {"SelectRoom.StartSelectRoom()"},
     ConfState_SelectRoom},
    {"SelectRoom then SelectedRoom: events 4 and 6 in the order posted",
     ConfState_Login,
     nullptr,
     [](F f) {
         // Only posts event 4, so it logs nothing yet.
         f.Select()->SelectRoom();
         // Calls the procedure directly and posts 6. That is why "SelectRoom.SelectedRoom()" is
         // logged first although it was called second; the drain then handles 4 and 6 in that
         // order.
         f.Select()->SelectedRoom();
     },
     {"SelectRoom.SelectedRoom()", "SelectRoom.StartSelectRoom()", "enterIntoStartupRoomView()"},
     ConfState_SelectRoom},
    {"SelectRoom.CancelSelectRoom",
     ConfState_SelectRoom,
     nullptr,
     [](F f) { f.Select()->CancelSelectRoom(); },
     {"SelectRoom.CancelSelectRoom()", "enterLoginView()"},
     ConfState_SelectRoom},
    {"StartupRoom.StartupMeetingRoom: full sequence",
     ConfState_SelectRoom,
     nullptr,
     [](F f) { f.Startup()->StartupMeetingRoom(); },
     {"Startup.SetStartupMode(0)", "Startup.StartupMeetingRoom()"},
     ConfState_StartupRoom},
    {"StartupRoom.StartupMeetingRoomWhenUserSelectedRoom: room chosen",
     ConfState_SelectRoom,
     nullptr,
     [](F f) { f.Startup()->StartupMeetingRoomWhenUserSelectedRoom(); },
     {"Startup.SetStartupMode(1)", "Startup.StartupMeetingRoom()"},
     ConfState_StartupRoom},
    {"StartupRoom.StartupMeetingRoomWhenUpdateLater",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Startup()->StartupMeetingRoomWhenUpdateLater(); },
     {"Startup.StartupMeetingRoomWithOutCheckUpdate()"},
     ConfState_StartupRoom},
    {"StartupRoom.StartupMeetingRoomWhenInputRoomPassWord",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Startup()->StartupMeetingRoomWhenInputRoomPassWord(); },
     {"Startup.StartupMeetingRoomWhenInputRoomPassWord()"},
     ConfState_StartupRoom},
    {"StartupRoom.CancelStartup",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Startup()->CancelStartup(); },
     {"Startup.CancelStartup()", "enterIntoLoginView()"},
     ConfState_StartupRoom},
    {"StartupRoom.ExitStartupMeetingRoom: event 20 finds the idle state",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Startup()->ExitStartupMeetingRoom(); },
     {"Startup.ExitStartupMeetingRoom()"},
     ConfState_None},
    {"an event 20 that finds state 4 current reaches exitStartUp",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Login()->CancelLogin(); },
     {"Login.CancelLogin()", "exitStartUp()"},
     ConfState_StartupRoom},
    {"StartupRoom.StartupSuccess",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Startup()->StartupSuccess(); },
     {"Startup.StartupSuccess()", "enterIntoMainRoomView()"},
     ConfState_StartupRoom},
    {"MainRoom.StartMainMeetingRoom makes the in-room action",
     ConfState_StartupRoom,
     nullptr,
     [](F f) { f.Main()->StartMainMeetingRoom(); },
     {"Main.SetNotify(1)", "Main.SetEventProcessor(1)", "Main.StartMeetingRoom()", "didStartMain()"},
     ConfState_MainRoom},
    {"MainRoom.ExitMainMeetingRoom: the action is gone before event 20",
     ConfState_StartupRoom,
     [](F f) { f.Main()->StartMainMeetingRoom(); },
     [](F f) { f.Main()->ExitMainMeetingRoom(); },
     {"Main.ExitMeetingRoom()", "Main.destroyed()"},
     ConfState_MainRoom},
    {"MainRoom.ExitMainMeetingRoom without an action does nothing",
     ConfState_MainRoom,
     nullptr,
     [](F f) { f.Main()->ExitMainMeetingRoom(); },
     {},
     ConfState_MainRoom},
    {"MainRoom.SwitchToGroup ends the action, the room stays",
     ConfState_StartupRoom,
     [](F f) { f.Main()->StartMainMeetingRoom(); },
     [](F f) { f.Main()->SwitchToGroup(); },
     {"Main.EndMeetingRoom()", "Main.destroyed()"},
     ConfState_MainRoom},
    {"MainRoom.ExecuteSwitchMain",
     ConfState_SwitchMain,
     nullptr,
     [](F f) { f.Main()->ExecuteSwitchMain(); },
     {"Main.SetNotify(1)", "Main.SetEventProcessor(1)", "Main.SwitchMainRoom()", "didExecuteSwitchMain()"},
     ConfState_MainRoom},
    {"an event 20 while in the room reaches didExitRoom",
     ConfState_StartupRoom,
     [](F f) { f.Main()->StartMainMeetingRoom(); },
     [](F f) { f.Login()->CancelLogin(); },
     {"Login.CancelLogin()", "didExitRoom()"},
     ConfState_MainRoom},
    {"GroupRoom.StartGroupMeetingRoom",
     ConfState_SwitchGroup,
     nullptr,
     [](F f) { f.Group()->StartGroupMeetingRoom(); },
     {"Main.SetNotify(1)", "Main.SetEventProcessor(1)", "Main.StartMeetingRoom()", "didStartGroup()"},
     ConfState_GroupRoom},
    {"GroupRoom.ExitGroupMeetingRoom",
     ConfState_SwitchGroup,
     [](F f) { f.Group()->StartGroupMeetingRoom(); },
     [](F f) { f.Group()->ExitGroupMeetingRoom(); },
     {"Main.ExitMeetingRoom()", "Main.destroyed()"},
     ConfState_GroupRoom},
    {"GroupRoom.SwitchToMain",
     ConfState_SwitchGroup,
     [](F f) { f.Group()->StartGroupMeetingRoom(); },
     [](F f) { f.Group()->SwitchToMain(); },
     {"Main.EndMeetingRoom()", "Main.destroyed()"},
     ConfState_GroupRoom},
    {"SwitchGroup.Switch",
     ConfState_MainRoom,
     nullptr,
     [](F f) { f.SwitchGroup()->Switch(); },
     {"SwitchGroup.Excute()"},
     ConfState_SwitchGroup},
    {"SwitchGroup.CancelSwitch",
     ConfState_SwitchGroup,
     nullptr,
     [](F f) { f.SwitchGroup()->CancelSwitch(); },
     {"SwitchGroup.Cancel()", "backToMainRoom()"},
     ConfState_SwitchGroup},
    {"SwitchGroup.SwitchSuccess",
     ConfState_SwitchGroup,
     nullptr,
     [](F f) { f.SwitchGroup()->SwitchSuccess(); },
     {"SwitchGroup.StartupSuccess()", "enterIntoGroupRoomView()"},
     ConfState_SwitchGroup},
    {"SwitchMain.Switch",
     ConfState_GroupRoom,
     nullptr,
     [](F f) { f.SwitchMain()->Switch(); },
     {"SwitchMain.Excute()"},
     ConfState_SwitchMain},
    {"SwitchMain.CancelSwitch",
     ConfState_SwitchMain,
     nullptr,
     [](F f) { f.SwitchMain()->CancelSwitch(); },
     {"SwitchMain.CancelStartup()", "backToGroupRoom()"},
     ConfState_SwitchMain},
    {"SwitchMain.SwitchSuccess",
     ConfState_SwitchMain,
     nullptr,
     [](F f) { f.SwitchMain()->SwitchSuccess(); },
     {"SwitchMain.StartupSuccess()", "enterIntoMainRoomView()"},
     ConfState_SwitchMain},
    {"an event reaches the state current at dispatch, not the one that posted it",
     ConfState_None,
     nullptr,
     [](F f) {
         f.None()->StartLoginServer();
         // Event 0 is still queued at this point. It is dispatched to Login, which has no case for
         // 0, so the login window is not opened.
         f.controller.setCurState(ConfState_Login);
     },
     {},
     ConfState_Login},
    {"events posted before a state change are handled by the new state",
     ConfState_SelectRoom,
     nullptr,
     [](F f) {
         f.Select()->CancelSelectRoom();     // event 5
         // The change to state 4 takes effect at once, ahead of the queued event 5. StartupRoom
         // therefore answers it with enterIntoLoginView(), where SelectRoom would have called
         // enterLoginView(), and handles event 7 after it.
         f.Startup()->StartupMeetingRoom();  // makes 4 current, event 7
     },
     {"SelectRoom.CancelSelectRoom()", "Startup.SetStartupMode(0)", "enterIntoLoginView()",
      "Startup.StartupMeetingRoom()"},
     ConfState_StartupRoom},
};

INSTANTIATE_TEST_SUITE_P(ConfStates, StateOperations, ::testing::ValuesIn(kOperationCases),
                         [](const ::testing::TestParamInfo<OperationCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and the row names contain spaces and dots. The index is used
                             // instead, so the first row is Case0.
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(ConfStates, StateObjectsAreMadeOnceAndOnlyForKnownValues) {
    StateFixture f;
    EXPECT_EQ(f.controller.getStateObj(static_cast<ConfStateEnum>(1)), nullptr);
    EXPECT_EQ(f.controller.getStateObj(static_cast<ConfStateEnum>(9)), nullptr);
    EXPECT_EQ(f.controller.getStateObj(static_cast<ConfStateEnum>(-1)), nullptr);
    // Asked a second time because a null kept in the map by the first request could change the
    // answer.
    EXPECT_EQ(f.controller.getStateObj(static_cast<ConfStateEnum>(1)), nullptr) << "nothing stored for 1";
    for (ConfStateEnum e :
         {ConfState_None, ConfState_Login, ConfState_SelectRoom, ConfState_StartupRoom, ConfState_MainRoom,
          ConfState_GroupRoom, ConfState_SwitchGroup, ConfState_SwitchMain}) {
        ConfState* s = f.controller.getStateObj(e);
        ASSERT_NE(s, nullptr) << e;
        EXPECT_EQ(s->getThisConfStateEnum(), e);
        // The same pointer again: callbacks and running actions live in the object, so a second
        // one would lose them.
        EXPECT_EQ(f.controller.getStateObj(e), s);
    }
    f.controller.setCurState(ConfState_MainRoom);
    EXPECT_EQ(f.controller.getCurStateObj(), f.controller.getStateObj(ConfState_MainRoom));
    // A state event while no state object exists for the current value.
    f.controller.setCurState(static_cast<ConfStateEnum>(1));
    // No expectation follows. The test passes if dispatch copes with the null object and TearDown
    // finds the message record returned.
    MsgMgr::getInstance()->sendMsg(MSGID_STATE_EVENT, 0, 0, 0);
    Drain();
}

TEST_F(ConfStates, ProceduresGetTheSessionEventProcessorOfTheirState) {
    StateFixture f;
    // These calls are made for their side effect: each creates the state and with it the procedure
    // whose processor is compared below.
    f.Login();
    f.Select();
    f.Startup();
    f.SwitchGroup();
    f.SwitchMain();
    EXPECT_EQ(f.factory.login->processor, f.processors.GetEventProcessor(ConfState_Login));
    EXPECT_EQ(f.factory.selectRoom->processor, f.processors.GetEventProcessor(ConfState_SelectRoom));
    EXPECT_EQ(f.factory.startup->processor, f.processors.GetEventProcessor(ConfState_StartupRoom));
    // States 7 and 8 are expected to share the processor of state 5, so session events of the room
    // reach the same processor before and during a switch. The group room is held to the same rule
    // further down.
    EXPECT_EQ(f.factory.switchGroup->processor, f.processors.GetEventProcessor(ConfState_MainRoom));
    EXPECT_EQ(f.factory.switchMain->processor, f.processors.GetEventProcessor(ConfState_MainRoom));
    f.Group()->StartGroupMeetingRoom();
    EXPECT_EQ(f.factory.main->processor, f.processors.GetEventProcessor(ConfState_MainRoom));
    // The two room states hold separate actions: with the group room running, the main room still
    // has none.
    EXPECT_EQ(f.Main()->GetAction(), nullptr);
    // The group stay ends before the main one starts, so the factory's record of the main
    // procedure is then that of the new stay.
    f.Group()->ExitGroupMeetingRoom();
    f.Main()->StartMainMeetingRoom();
    EXPECT_EQ(f.factory.main->processor, f.processors.GetEventProcessor(ConfState_MainRoom));
    EXPECT_EQ(f.Main()->GetAction(), f.factory.main->GetConfMainAction());
    // The callbacks reach the procedures as their notify.
    f.BindAll();
    // Compared as the notify interface, the type under which SetNotify received the callback.
    EXPECT_EQ(f.factory.login->notify, static_cast<ILoginActionNotify*>(&f.login));
    EXPECT_EQ(f.factory.startup->notify, static_cast<IStartupRoomNotify*>(&f.startup));
}

// A state without its procedure (none made, or its maker failed) ignores
// every operation and event that needs one.
TEST_F(ConfStates, StatesWithoutProceduresIgnoreTheirOperations) {
    // The first round has no makers at all. The second has makers that throw or answer null, and
    // leaves the others unset, so both rounds must end with the same result.
    for (bool throwing : {false, true}) {
        StateFixture f(false);
        if (throwing) {
            ConfProcedureFactory factory;
            factory.CreateLoginServerAction = [](SessionEventProcessor*) -> ILoginServerAction* {
                throw std::runtime_error("no memory");
            };
            factory.CreateStartupRoomAction = [](SessionEventProcessor*) -> IStartupRoomAction* {
                return nullptr;
            };
            // Another exception type than the login maker's, since MakeProcedure has to stop every
            // kind.
            factory.CreateConfMainAction = []() -> IConfMainProcedure* { throw std::bad_alloc(); };
            // Must come before BindAll, which makes the states: their constructors call the
            // makers, and a factory set afterwards would not be tried.
            f.controller.SetProcedureFactory(factory);
        }
        f.BindAll();
        f.controller.setCurState(ConfState_None);
        f.Login()->CheakUpdate();
        // The operation must test for the procedure before it changes the state; otherwise 2 would
        // be current here with nothing able to handle its events.
        EXPECT_EQ(f.controller.getCurState(), ConfState_None) << "needs the procedure";
        f.Startup()->StartupMeetingRoom();
        EXPECT_EQ(f.controller.getCurState(), ConfState_None);
        // Goes through Enter, which has to make the same test before it makes 7 current.
        f.SwitchGroup()->Switch();
        EXPECT_EQ(f.controller.getCurState(), ConfState_None);
        // Login is made current for the run of events below because the None state needs no
        // procedure: with 0 current, event 0 would log "DoLoginServer()".
        f.controller.setCurState(ConfState_Login);
        f.Login()->CancelLogin();
        // Runs through the whole range, including 19, which the states do not post. Login has no
        // procedure and must take every one of them silently.
        for (uint64_t e = 0; e <= 20; ++e) MsgMgr::getInstance()->sendMsg(MSGID_STATE_EVENT, e, 0, 0);
        Drain();
        // The room states still work without an action maker: no action, no
        // callback.
        f.Main()->StartMainMeetingRoom();
        Drain();
        // Entering a room changes the state before the maker is tried, so 5 is current even though
        // no action came of it. Event 11 then finds no action, and didStartMain() is not logged.
        EXPECT_EQ(f.controller.getCurState(), ConfState_MainRoom);
        EXPECT_EQ(f.Main()->GetAction(), nullptr);
        EXPECT_TRUE(f.log.Calls().empty()) << (throwing ? "throwing makers" : "no makers");
    }
}

TEST_F(ConfStates, CallbackSetBeforeTheFirstEventIsUsedAndAMissingOneIsSkipped) {
    StateFixture f;
    f.None()->StartLoginServer();
    Drain();
    // The first event was dispatched without a callback and is gone; binding one later does not
    // bring it back, so the final log has one entry and not two.
    EXPECT_TRUE(f.log.Calls().empty());
    f.None()->StartLoginServer();
    // Bound after the post and before the drain. The entry appears because the state looks at its
    // callback when the event is dispatched.
    f.None()->m_pCallBack = &f.none;
    Drain();
    EXPECT_EQ(f.log.Calls(), Calls({"DoLoginServer()"}));
}

TEST_F(ConfStates, ControllerTakesOnlyStateEventsAndIgnoresUnknownEvents) {
    StateFixture f;
    f.BindAll();
    HandlerMsg other{MSGID_SESSION_NOTIFY, 0, 0, 0};
    // Handed over directly, without the message manager, to see the answer itself: a session
    // notification is not the controller's.
    EXPECT_FALSE(f.controller.handleMsg(&other));
    f.log.Clear();
    // State 0 is current and its callback is bound, so a wrongly accepted event 0 would show in
    // the log. 19 lies in the range but has no case, 21 is just above it, 1125 is the message
    // number used as an event, and 0x100000000 would become 0 if it were cut to 32 bits before the
    // range check.
    for (uint64_t e : {19ull, 21ull, 1125ull, 0x100000000ull})
        MsgMgr::getInstance()->sendMsg(MSGID_STATE_EVENT, e, 0, 0);
    Drain();
    EXPECT_TRUE(f.log.Calls().empty());
}

TEST_F(ConfStates, ControllerDeletesItsStatesAndTheirProcedures) {
    // Log, factory and processors stand outside the inner block, so they outlive the controller
    // and can be examined after it is gone.
    CallLog log;
    RecordingProcedureFactory factory{log};
    EventProcessorMgr processors;
    {
        ConfStateController controller;
        factory.controller = &controller;
        controller.SetEventProcessorMgr(&processors);
        controller.SetProcedureFactory(factory.Make());
        controller.getStateObj(ConfState_Login);
        // The room is entered and not left, so an action is still running when the controller is
        // destroyed.
        dynamic_cast<MainRoomConfState*>(controller.getStateObj(ConfState_MainRoom))->StartMainMeetingRoom();
        Drain();
        // Removes the entries of the start. What follows in the log comes from the destruction
        // alone.
        log.Clear();
    }
    EXPECT_EQ(log.Count("Login.destroyed()"), 1u);
    // The running action is deleted by the room state's destructor, which calls neither
    // ExitMeetingRoom nor EndMeetingRoom.
    EXPECT_EQ(log.Count("Main.destroyed()"), 1u);
    // Unregistered: a later state event reaches nothing.
    MsgMgr::getInstance()->sendMsg(MSGID_STATE_EVENT, StateEvent_Exit, 0, 0);
    Drain();
    // Exactly the two "destroyed" entries: no exit call was logged on the way down, and event 20,
    // posted after the controller was gone, added nothing.
    EXPECT_EQ(log.Calls().size(), 2u);
}

}  // namespace
