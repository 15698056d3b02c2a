// Test support: recording stand-ins of the procedures that the state
// objects drive, and a factory that makes them, so that the states and the
// routing of their events can be checked without the real procedures.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "meetingcore/state/ConfProcedures.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/testing/CallLog.h"

namespace qvtest {

// Every procedure writes "<prefix>.<Operation>(args)" to the shared log and
// keeps what it was given.
class ProcedureBase {
    // Held by reference, so the log must outlive every recorder: the destructor of RecordingAction
    // still writes to it.
    CallLog& m_Log;
    std::string m_Prefix;

public:
    ProcedureBase(CallLog& log, const char* prefix, SessionEventProcessor* processor)
        : m_Log(log), m_Prefix(prefix), processor(processor) {}

    // Joins prefix and operation with a dot: a recorder made with "Login" that notes "SetNotify"
    // with 1 passes "Login.SetNotify" and 1 to the log. The joined string is a temporary, so its
    // c_str() is valid only until Add returns.
    template <typename... Args>
    void Note(const char* op, Args&&... args) {
        m_Log.Add((m_Prefix + "." + op).c_str(), std::forward<Args>(args)...);
    }

    SessionEventProcessor* processor;
    // The address last given to SetNotify, untyped because each procedure has its own notify
    // interface. An object with several bases can have a different address for each, so convert it
    // to that interface before comparing.
    const void* notify = nullptr;
};

// The operations every procedure has, recorded.
template <typename Interface>
class RecordingAction : public Interface, public ProcedureBase {
public:
    using ProcedureBase::ProcedureBase;
    // Logs the deletion, so that a test can check when the owner lets go. The ProcedureBase part
    // is destroyed after this body, so the prefix is still usable here.
    ~RecordingAction() override { Note("destroyed"); }
    // Cancel, Done and Excute return a fixed 1 whatever came before, so a caller's handling of
    // other results cannot be reached with these recorders.
    int Cancel() override {
        Note("Cancel");
        return 1;
    }
    int Done() override {
        Note("Done");
        return 1;
    }
    int Excute() override {
        Note("Excute");
        return 1;
    }
};

class RecordingLoginAction : public RecordingAction<ILoginServerAction> {
public:
    RecordingLoginAction(CallLog& log, SessionEventProcessor* p) : RecordingAction(log, "Login", p) {}
    void SetNotify(ILoginActionNotify* n) override {
        notify = n;
        // Logs 1 or 0 instead of the pointer, which keeps the log text the same from run to run;
        // the address itself is in notify.
        Note("SetNotify", n ? 1 : 0);
    }
    void CheakUpdate() override { Note("CheakUpdate"); }
    int LoginServer() override {
        Note("LoginServer");
        return 1;
    }
    void CancelLogin() override { Note("CancelLogin"); }
    void LoginDone() override { Note("LoginDone"); }
};

class RecordingSelectRoomAction : public RecordingAction<ISelectRoomAction> {
public:
    RecordingSelectRoomAction(CallLog& log, SessionEventProcessor* p)
        : RecordingAction(log, "SelectRoom", p) {}
    void SetNotify(ISelectRoomNotify* n) override {
        notify = n;
        Note("SetNotify", n ? 1 : 0);
    }
    void StartSelectRoom() override { Note("StartSelectRoom"); }
    void SelectedRoom() override { Note("SelectedRoom"); }
    void CancelSelectRoom() override { Note("CancelSelectRoom"); }
};

// The start-up procedure and the two switch procedures. As the real one,
// ExitStartupMeetingRoom makes state 0 current.
class RecordingStartupAction : public RecordingAction<IStartupRoomAction> {
public:
    RecordingStartupAction(CallLog& log, const char* prefix, SessionEventProcessor* p,
                           ConfStateController* controller)
        : RecordingAction(log, prefix, p), m_pController(controller) {}
    void SetNotify(IStartupRoomNotify* n) override {
        notify = n;
        Note("SetNotify", n ? 1 : 0);
    }
    void SetStartupMode(uint32_t mode) override { Note("SetStartupMode", mode); }
    void StartupMeetingRoom() override { Note("StartupMeetingRoom"); }
    void StartupMeetingRoomWithOutCheckUpdate() override { Note("StartupMeetingRoomWithOutCheckUpdate"); }
    void StartupMeetingRoomWhenInputRoomPassWord() override {
        Note("StartupMeetingRoomWhenInputRoomPassWord");
    }
    void CancelStartup() override { Note("CancelStartup"); }
    // The entry is written before the state changes, so whatever the change itself logs follows
    // it. Without a controller the call is only recorded.
    void ExitStartupMeetingRoom() override {
        Note("ExitStartupMeetingRoom");
        if (m_pController) m_pController->setCurState(ConfState_None);
    }
    void StartupSuccess() override { Note("StartupSuccess"); }

private:
    ConfStateController* m_pController;
};

class RecordingConfMainAction : public RecordingAction<IConfMainProcedure> {
public:
    // Starts without a processor, unlike the other recorders, which get theirs when they are made;
    // it arrives through SetEventProcessor.
    explicit RecordingConfMainAction(CallLog& log) : RecordingAction(log, "Main", nullptr) {}
    void SetNotify(IConfMainNotify* n) override {
        notify = n;
        Note("SetNotify", n ? 1 : 0);
    }
    void SetEventProcessor(SessionEventProcessor* p) override {
        processor = p;
        Note("SetEventProcessor", p ? 1 : 0);
    }
    bool StartMeetingRoom() override {
        Note("StartMeetingRoom");
        return true;
    }
    void ExitMeetingRoom() override { Note("ExitMeetingRoom"); }
    void EndMeetingRoom() override { Note("EndMeetingRoom"); }
    bool SwitchMainRoom() override {
        Note("SwitchMainRoom");
        return true;
    }
    IConfMainAction* GetConfMainAction() override { return reinterpret_cast<IConfMainAction*>(this); }
};

// A factory of the recorders above, all writing to `log`. The last made of
// each kind is remembered (the states own and delete them).
struct RecordingProcedureFactory {
    CallLog& log;
    // Read when a start-up or switch recorder is made, not in Make, so it may be set after Make;
    // each recorder keeps the value of that moment.
    ConfStateController* controller = nullptr;
    // This and the pointers below are replaced by the next recorder of their kind and not cleared
    // on deletion, so use them only while the owner still holds the recorder.
    RecordingLoginAction* login = nullptr;
    RecordingSelectRoomAction* selectRoom = nullptr;
    RecordingStartupAction* startup = nullptr;
    RecordingStartupAction* switchGroup = nullptr;
    RecordingStartupAction* switchMain = nullptr;
    RecordingConfMainAction* main = nullptr;

    // The lambdas capture this, so the struct must stay at its address and outlive each use of the
    // returned factory.
    ConfProcedureFactory Make() {
        ConfProcedureFactory f;
        f.CreateLoginServerAction = [this](SessionEventProcessor* p) {
            return login = new RecordingLoginAction(log, p);
        };
        f.CreateSelectRoomAction = [this](SessionEventProcessor* p) {
            return selectRoom = new RecordingSelectRoomAction(log, p);
        };
        f.CreateStartupRoomAction = [this](SessionEventProcessor* p) {
            return startup = new RecordingStartupAction(log, "Startup", p, controller);
        };
        // Same recorder type as for start-up; the prefix tells them apart in the log, as in
        // "SwitchGroup.CancelStartup" against "Startup.CancelStartup".
        f.CreateSwitchGroupRoomAction = [this](SessionEventProcessor* p) {
            return switchGroup = new RecordingStartupAction(log, "SwitchGroup", p, controller);
        };
        f.CreateSwitchMainRoomAction = [this](SessionEventProcessor* p) {
            return switchMain = new RecordingStartupAction(log, "SwitchMain", p, controller);
        };
        f.CreateConfMainAction = [this]() { return main = new RecordingConfMainAction(log); };
        return f;
    }
};

}  // namespace qvtest
