// The state adaptors over a container whose state controller makes
// recording procedures: each adaptor message reaches its state operation
// (and the procedure step its state event causes), each core callback
// reaches the receiver as its message, and receivers and adaptors that go
// away are never called.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "Adaptor/MeetingCoreAdaptor/testing/RecordingStateDelegates.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "meetingcore/testing/RecordingProcedures.h"
#include "platform/runloop/RunLoop.h"

namespace {

namespace rl = platform::runloop;
using namespace bridgetest;
using Calls = std::vector<std::string>;

// Sends messages through state adaptors in one direction and core callbacks in the other, and
// compares the logs at both ends. The fixture joins a real container and state controller to a
// factory of recording procedures, so one log shows what the states asked for, while the delegates
// log what reached the receivers. State events travel over the run loop, so a test must drain it
// before it reads their effects; Steps does both. The later tests take away the receiver, the
// adaptor or the controller at a chosen moment and check that nothing is called.
class States : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the container's controller exists and
    // can be given to the factory before Make is called.
    States() {
        factory.controller = container.m_pStateController;
        container.m_pStateController->SetProcedureFactory(factory.Make());
    }
    // Runs what is still queued while the container, the factory and the logs are alive, since
    // members are destroyed only after this body ends.
    ~States() override { rl::runUntilIdle(); }

    ConfStateEnum Current() { return container.m_pStateController->getCurState(); }
    void SetCurrent(ConfStateEnum s) { container.m_pStateController->setCurState(s); }
    // What the procedures did, from now on.
    Calls Steps() {
        // Drained first, because a step caused by a queued event is not in the log until the loop
        // has run.
        rl::runUntilIdle();
        Calls out = procedures.Calls();
        // Cleared after the copy, so each call returns only the steps since the previous one and
        // the table rows below do not mix.
        procedures.Clear();
        return out;
    }

    // Declared before the factory built from it and before the container. Destruction runs in
    // reverse, so the container goes first and the log last.
    qvtest::CallLog procedures;
    qvtest::RecordingProcedureFactory factory{procedures};
    CConfDataContainer container;

    std::shared_ptr<RecordingNoneStateDelegate> noneUi = std::make_shared<RecordingNoneStateDelegate>();
    std::shared_ptr<RecordingLoginStateDelegate> loginUi = std::make_shared<RecordingLoginStateDelegate>();
    std::shared_ptr<RecordingSelectRoomStateDelegate> selectUi =
        std::make_shared<RecordingSelectRoomStateDelegate>();
    // Serves the startup adaptor and both switch adaptors, so calls from all three land in one
    // log.
    std::shared_ptr<RecordingStartupRoomStateDelegate> startupUi =
        std::make_shared<RecordingStartupRoomStateDelegate>();
};

// One row of the table: the state to force, the message to send, and the steps and state expected
// afterwards. The name only labels a failure.
struct Operation {
    const char* name;
    ConfStateEnum currentBefore;
    // The rows capture the adaptors by reference and ignore the argument, so a row must not
    // outlive the adaptors of its test.
    std::function<void(States&)> send;
    Calls steps;
    ConfStateEnum currentAfter;
};

TEST_F(States, EveryMessageReachesItsStateOperation) {
    NoneStateAdaptor none(noneUi, &container);
    LoginStateAdaptor login(loginUi, &container);
    SelectRoomStateAdaptor select(selectUi, &container);
    StartUpRoomStateAdaptor startup(startupUi, &container);
    SwitchGroupRoomStateAdaptor toGroup(startupUi, &container);
    SwitchMainRoomStateAdaptor toMain(startupUi, &container);
    // Throws away whatever making the adaptors queued or logged, so that the first row starts from
    // an empty log.
    Steps();

    // Each row sets its own starting state, so rows do not depend on the one before. Empty steps
    // mean that no procedure may be touched, as for loginDone. StartupMeetingRoom and
    // StartupMeetingRoomWhenUserSelectedRoom differ only in the mode, 0 or 1, which must be set
    // before the start. The switches have different cancel steps: Cancel on the way to a group,
    // CancelStartup on the way to the main room.
    const Operation table[] = {
        {"StartLoginServer", ConfState_Login, [&](States&) { none.StartLoginServer(); }, {}, ConfState_None},
        {"checkNeedUpdate",
         ConfState_None,
         [&](States&) { login.checkNeedUpdate(); },
         {"Login.CheakUpdate()"},
         ConfState_Login},
        {"loginServer",
         ConfState_Login,
         [&](States&) { login.loginServer(); },
         {"Login.LoginServer()"},
         ConfState_Login},
        {"cancelLogin",
         ConfState_Login,
         [&](States&) { login.cancelLogin(); },
         {"Login.CancelLogin()"},
         ConfState_Login},
        {"loginDone", ConfState_Login, [&](States&) { login.loginDone(); }, {}, ConfState_Login},
        {"StartSelectRoom",
         ConfState_Login,
         [&](States&) { select.StartSelectRoom(); },
         {"SelectRoom.StartSelectRoom()"},
         ConfState_SelectRoom},
        {"SelectedRoom",
         ConfState_SelectRoom,
         [&](States&) { select.SelectedRoom(); },
         {"SelectRoom.SelectedRoom()"},
         ConfState_SelectRoom},
        {"CancelSelectRoom",
         ConfState_SelectRoom,
         [&](States&) { select.CancelSelectRoom(); },
         {"SelectRoom.CancelSelectRoom()"},
         ConfState_SelectRoom},
        {"StartupMeetingRoom",
         ConfState_None,
         [&](States&) { startup.StartupMeetingRoom(); },
         {"Startup.SetStartupMode(0)", "Startup.StartupMeetingRoom()"},
         ConfState_StartupRoom},
        {"StartupMeetingRoomWhenUserSelectedRoom",
         ConfState_SelectRoom,
         [&](States&) { startup.StartupMeetingRoomWhenUserSelectedRoom(); },
         {"Startup.SetStartupMode(1)", "Startup.StartupMeetingRoom()"},
         ConfState_StartupRoom},
        {"StartupMeetingRoomWhenUpdateLater",
         ConfState_StartupRoom,
         [&](States&) { startup.StartupMeetingRoomWhenUpdateLater(); },
         {"Startup.StartupMeetingRoomWithOutCheckUpdate()"},
         ConfState_StartupRoom},
        {"StartupMeetingRoomWhenInputRoomPassWord",
         ConfState_StartupRoom,
         [&](States&) { startup.StartupMeetingRoomWhenInputRoomPassWord(); },
         {"Startup.StartupMeetingRoomWhenInputRoomPassWord()"},
         ConfState_StartupRoom},
        {"CancelStartup",
         ConfState_StartupRoom,
         [&](States&) { startup.CancelStartup(); },
         {"Startup.CancelStartup()"},
         ConfState_StartupRoom},
        {"ExitStartupMeetingRoom",
         ConfState_StartupRoom,
         [&](States&) { startup.ExitStartupMeetingRoom(); },
         {"Startup.ExitStartupMeetingRoom()"},
         ConfState_None},
        {"StartupSuccess",
         ConfState_StartupRoom,
         [&](States&) { startup.StartupSuccess(); },
         {"Startup.StartupSuccess()"},
         ConfState_StartupRoom},
        {"SwitchGroup Switch",
         ConfState_MainRoom,
         [&](States&) { toGroup.Switch(); },
         {"SwitchGroup.Excute()"},
         ConfState_SwitchGroup},
        {"SwitchGroup CancelSwitch",
         ConfState_SwitchGroup,
         [&](States&) { toGroup.CancelSwitch(); },
         {"SwitchGroup.Cancel()"},
         ConfState_SwitchGroup},
        {"SwitchGroup SwitchSuccess",
         ConfState_SwitchGroup,
         [&](States&) { toGroup.SwitchSuccess(); },
         {"SwitchGroup.StartupSuccess()"},
         ConfState_SwitchGroup},
        {"SwitchMain Switch",
         ConfState_GroupRoom,
         [&](States&) { toMain.Switch(); },
         {"SwitchMain.Excute()"},
         ConfState_SwitchMain},
        {"SwitchMain CancelSwitch",
         ConfState_SwitchMain,
         [&](States&) { toMain.CancelSwitch(); },
         {"SwitchMain.CancelStartup()"},
         ConfState_SwitchMain},
        {"SwitchMain SwitchSuccess",
         ConfState_SwitchMain,
         [&](States&) { toMain.SwitchSuccess(); },
         {"SwitchMain.StartupSuccess()"},
         ConfState_SwitchMain},
    };
    for (const Operation& op : table) {
        SetCurrent(op.currentBefore);
        op.send(*this);
        // Checked before Steps runs the loop, so the state has to change within the call itself.
        // With the two checks swapped, a change that came only with the queued event would pass as
        // well.
        EXPECT_EQ(Current(), op.currentAfter) << op.name;
        EXPECT_EQ(Steps(), op.steps) << op.name;
    }
    // The idle state's event came back as the login window's message.
    EXPECT_EQ(noneUi->log.Calls(), Calls{"enterIntoLoginView()"});
}

TEST_F(States, EveryCallbackReachesTheReceiverAsItsMessage) {
    LoginStateAdaptor login(loginUi, &container);
    SelectRoomStateAdaptor select(selectUi, &container);
    StartUpRoomStateAdaptor startup(startupUi, &container);
    SwitchGroupRoomStateAdaptor toGroup(startupUi, &container);
    // The procedures were handed the callback objects.
    auto* loginNotify = static_cast<ILoginActionNotify*>(const_cast<void*>(factory.login->notify));
    auto* selectNotify = static_cast<ISelectRoomNotify*>(const_cast<void*>(factory.selectRoom->notify));
    auto* startupNotify = static_cast<IStartupRoomNotify*>(const_cast<void*>(factory.startup->notify));
    auto* groupNotify = static_cast<IStartupRoomNotify*>(const_cast<void*>(factory.switchGroup->notify));
    // Casting back from void* is valid only for the type that was stored, so the pointers are
    // compared before use. These are assertions that stop the test, since calling through a wrong
    // pointer would be undefined.
    ASSERT_EQ(loginNotify, static_cast<ILoginActionNotify*>(login.notify()));
    ASSERT_EQ(startupNotify, static_cast<IStartupRoomNotify*>(startup.notify()));

    std::list<std::string> urls = {"http://a.example/", "http://b.example/"};
    std::list<std::string> none;
    loginNotify->OnActionResult(-8449);
    loginNotify->OnSessionClosed();
    loginNotify->OnSessionCreateFailed();
    loginNotify->OnNotNeedUpdate();
    // The receiver's number becomes the callback's bool: 1 gives true here and 0 gives false two
    // lines on.
    loginUi->needUpdateAnswer = 1;
    EXPECT_TRUE(loginNotify->OnNeedUpdate(1, "03.09.00.02", urls));
    loginUi->needUpdateAnswer = 0;
    // The byte 0xFF cannot occur in UTF-8. The message is still delivered, but with an empty
    // version: (0,,[]).
    EXPECT_FALSE(loginNotify->OnNeedUpdate(0, "bad\xFF", none));
    // These three are called on the callback object, yet the expected list below has no entry for
    // them: they do not reach the receiver.
    login.notify()->didStartupRoom();
    login.notify()->didStartSelectRoom();
    login.notify()->didCancelLogin();
    EXPECT_EQ(
        loginUi->log.Calls(),
        (Calls{"OnActionResult(-8449)", "OnSessionClosed()", "OnSessionCreateFailed()", "OnNotNeedUpdate()",
               "OnNeedUpdate_updataVersion_downloadUrl(1,03.09.00.02,[http://a.example/ http://b.example/])",
               "OnNeedUpdate_updataVersion_downloadUrl(0,,[])"}));

    std::list<RoomInfo> rooms(2);
    rooms.front().dwRoomID = 1001;
    rooms.front().strRoomName = "Open meeting";
    // This id is above 2147483647, the largest signed 32-bit value. The expected 4026531840 shows
    // that it stays unsigned on the way; as a signed number it would be -268435456.
    rooms.back().dwRoomID = 0xF0000000u;
    std::list<RoomInfo> noRooms;
    selectNotify->OnActionResult(8450);
    selectNotify->OnSessionClosed();
    selectNotify->LoadRoomList(rooms);
    // An empty list is a message of its own, LoadRoomList([]), and is not turned into a reset or
    // dropped.
    selectNotify->LoadRoomList(noRooms);
    selectNotify->ResetRoomList();
    // Neither of these calls shows up in the expected list, so the receiver must not hear of them.
    select.notify()->enterIntoStartupRoomView();
    select.notify()->enterLoginView();
    EXPECT_EQ(selectUi->log.Calls(), (Calls{"OnActionResult(8450)", "OnSessionClosed()",
                                            "LoadRoomList([room(1001,Open meeting) room(4026531840,)])",
                                            "LoadRoomList([])", "ResetRoomList()"}));

    startupUi->passwordAnswer = 1;
    // Runs the same calls through the startup callback and the group switch callback. Both report
    // to startupUi, so its log must hold the same seven entries twice, one full round after the
    // other.
    for (IStartupRoomNotify* n : {startupNotify, groupNotify}) {
        n->OnActionResult(0);
        n->OnUserCancel();
        n->OnSessionClosed();
        n->OnSessionCreateFailed();
        n->OnState(4);
        EXPECT_TRUE(n->InputRoomPassword("typed"));
        EXPECT_FALSE(n->OnNeedUpdate(0, "1.0", none));
    }
    startup.notify()->enterIntoLoginView();
    startup.notify()->enterIntoMainRoomView();
    startup.notify()->exitStartUp();
    const Calls once = {"OnActionResult(0)",
                        "OnUserCancel()",
                        "OnSessionClosed()",
                        "OnSessionCreateFailed()",
                        "OnState(4)",
                        "InputRoomPassword(typed)",
                        "OnNeedUpdate_updateVersion_lsDownloadUrl(0,1.0,[])"};
    Calls twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(startupUi->log.Calls(), twice);

    // The switches' own slots only write their names to the system log.
    testing::internal::CaptureStderr();
    toGroup.notify()->enterIntoGroupRoomView();
    toGroup.notify()->backToMainRoom();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SwitchGroupRoomNotify::enterIntoGroupRoomView\nSwitchGroupRoomNotify::backToMainRoom\n");
    // The contents were compared before the two slots ran, so an unchanged count is enough to show
    // that the receiver heard nothing.
    EXPECT_EQ(startupUi->log.Calls().size(), twice.size());
}

TEST_F(States, RebindingKeepsTheCallbackAndMovesTheReceiver) {
    LoginStateAdaptor login(loginUi, &container);
    auto second = std::make_shared<RecordingLoginStateDelegate>();
    // Taken before the change of receiver, to show that the state keeps the same callback object
    // and that only the receiver behind it is exchanged.
    LoginConfStateCallback* before = dynamic_cast<LoginConfState*>(login.state())->GetCallback();
    login.setUICallback(second);
    EXPECT_EQ(dynamic_cast<LoginConfState*>(login.state())->GetCallback(), before);
    login.notify()->OnActionResult(0);
    // The first receiver is still alive in the fixture, so its silence comes from the rebinding
    // and not from its being gone.
    EXPECT_TRUE(loginUi->log.Calls().empty());
    EXPECT_EQ(second->log.Calls(), Calls{"OnActionResult(0)"});
}

// A login window that counts, outside itself, what reached it.
class CountedNoneUi : public RecordingNoneStateDelegate {
public:
    // The counter must outlive the window, so the test declares it first; it can then be read
    // after the window is destroyed.
    explicit CountedNoneUi(int& calls) : m_Calls(calls) {}
    // Replaces the recording version, so this message is counted and does not enter the log.
    void enterIntoLoginView() override { ++m_Calls; }

private:
    int& m_Calls;
};

TEST_F(States, AReceiverThatIsGoneWhileItsEventIsQueuedHearsNothing) {
    int calls = 0;
    auto ui = std::make_shared<CountedNoneUi>(calls);
    NoneStateAdaptor none(ui, &container);
    none.StartLoginServer();
    rl::runUntilIdle();
    // Shows that the path works while the window lives; without this, a count that stays put later
    // would prove nothing.
    EXPECT_EQ(calls, 1);
    // The state's event is on the run loop when the window goes.
    none.StartLoginServer();
    // Makes sure that the event is really waiting. If it had been delivered already, dropping the
    // window would come too late to test anything.
    ASSERT_GT(rl::mainLoop().pendingTasks(), 0u);
    // Drops the test's own reference. If the adaptor held a shared one, the window would live on
    // and the count would reach 2.
    ui.reset();
    rl::runUntilIdle();
    EXPECT_EQ(calls, 1);

    // The slots that answer say NO for a receiver that is gone.
    StartUpRoomStateAdaptor startup(startupUi, &container);
    LoginStateAdaptor login(loginUi, &container);
    // All three answers are set to 1, so a receiver that was still reached would give true; the
    // false results below must come from its absence.
    startupUi->passwordAnswer = 1;
    startupUi->needUpdateAnswer = 1;
    loginUi->needUpdateAnswer = 1;
    startupUi.reset();
    loginUi.reset();
    std::list<std::string> urls;
    EXPECT_FALSE(startup.notify()->InputRoomPassword(""));
    EXPECT_FALSE(startup.notify()->OnNeedUpdate(0, "v", urls));
    EXPECT_FALSE(login.notify()->OnNeedUpdate(0, "v", urls));
}

TEST_F(States, AnAdaptorThatGoesTakesItsCallbackBack) {
    // Fetched from the controller and not from the adaptor, so it can still be inspected after the
    // adaptor is destroyed.
    auto* state = dynamic_cast<LoginConfState*>(container.m_pStateController->getStateObj(ConfState_Login));
    auto first = std::make_unique<LoginStateAdaptor>(loginUi, &container);
    EXPECT_NE(state->GetCallback(), nullptr);
    first.reset();
    EXPECT_EQ(state->GetCallback(), nullptr);
    // The procedure has to be unhooked as well as the state; otherwise it would keep a pointer to
    // a destroyed callback.
    EXPECT_EQ(factory.login->notify, nullptr);

    // A replacement made before the old one goes keeps its binding.
    auto old = std::make_unique<LoginStateAdaptor>(loginUi, &container);
    auto replacement = std::make_unique<LoginStateAdaptor>(loginUi, &container);
    // The older adaptor goes while the newer one is bound. It may clear the callback only if that
    // is still its own, or the replacement would be cut off without notice.
    old.reset();
    EXPECT_EQ(state->GetCallback(), replacement->notify());

    auto* none = dynamic_cast<NoneConfState*>(container.m_pStateController->getStateObj(ConfState_None));
    {
        NoneStateAdaptor adaptor(noneUi, &container);
        EXPECT_EQ(none->m_pCallBack, adaptor.notify());
        // Queues the event just before the scope ends, so the adaptor is already destroyed when
        // the loop gets to it.
        adaptor.StartLoginServer();
    }
    EXPECT_EQ(none->m_pCallBack, nullptr);
    rl::runUntilIdle();  // the queued event finds no callback
    // Here the receiver is alive and the callback is gone, the reverse of the previous test;
    // either one missing must stop the message.
    EXPECT_TRUE(noneUi->log.Calls().empty());
}

TEST_F(States, WithoutTheStateObjectNothingIsDone) {
    container.m_pStateController->SetProcedureFactory({});
    CConfDataContainer other;
    other.m_pStateController->SetProcedureFactory({});
    delete other.m_pStateController;
    // Deleting leaves the pointer dangling, so it is set to null for the adaptor to find no
    // controller.
    other.m_pStateController = nullptr;
    LoginStateAdaptor login(loginUi, &other);
    EXPECT_EQ(login.state(), nullptr);
    // Both messages have to return quietly with no state object behind them.
    login.checkNeedUpdate();
    login.loginServer();
    // Gives the container a controller again before the scope ends. The adaptor, declared later,
    // is destroyed before the container, so this controller is in place for both.
    other.m_pStateController = new ConfStateController();
    rl::runUntilIdle();
    EXPECT_TRUE(loginUi->log.Calls().empty());
}

TEST_F(States, EntriesCheckTheMainThread) {
    LoginStateAdaptor login(loginUi, &container);
    // The statement runs in a child process, so its abort does not end the test program. The join
    // keeps the child waiting until the other thread has made the call; if the check did not
    // abort, the statement would finish and the test would fail.
    EXPECT_DEATH(std::thread([&] { login.checkNeedUpdate(); }).join(), "must run on the main thread");
    // The same rule in the other direction: a core callback also has to arrive on the main thread
    // before it is passed to the receiver.
    EXPECT_DEATH(std::thread([&] { login.notify()->OnActionResult(0); }).join(),
                 "must run on the main thread");
}

}  // namespace
