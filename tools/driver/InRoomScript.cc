/*
 * Runs the driver's input lines one at a time in a live room, and follows that room through entry,
 * group room switches, a lost session and its end. Lines and the end of the input go into one
 * queue, which RunQueued() empties only while m_Where is Main or Group and no command is waiting.
 * Room events change m_Where and post the next step to the run loop, where it runs outside the
 * event. Start() must succeed before EnterMainRoom() is called. Once m_bFinished is set, posted
 * steps and timers return without acting.
 */
#include "tools/driver/InRoomScript.h"

#include <chrono>
#include <sstream>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "platform/runloop/RunLoop.h"
#include "tools/driver/DriverOutput.h"
#include "tools/driver/InRoomCommands.h"
#include "tools/driver/StdinReader.h"

namespace rl = platform::runloop;

namespace qvdriver {

namespace {

// Queued in place of a line: the end of the input.
constexpr const char* kEndOfInput = "\x01eof";

}  // namespace

// ---------------------------------------------------------------- the script

InRoomScript::InRoomScript(ConfDataContainerAdaptor& facade, std::string dataDir, FinishFn finish,
                           std::function<void()> restart)
    : m_Facade(facade),
      c(facade.container()),
      m_DataDir(std::move(dataDir)),
      m_Finish(std::move(finish)),
      m_Restart(std::move(restart)) {
    // Made before Start(), which hands these printers to the adaptors and to the group state as
    // their event receivers.
    m_pUi = std::make_unique<RoomPrinters>(static_cast<RoomEvents&>(*this));
}

InRoomScript::~InRoomScript() {
    Stop();
}

bool InRoomScript::Start() {
    m_pRoom = std::make_unique<MeetingRoomStateAdaptor>(m_pUi->Main(), &c);
    // The script prints what the window would not show too.
    m_pRoom->setDeliversAllEvents(1);
    // The room's file list reaches the window as the file list view takes
    // it: through the core's file-list dispatcher.
    if (FileNotifyDispatcher* files = c.GetFileNotifyDispatcher()) files->AddNotify(m_pRoom->notify());
    m_pToGroup = std::make_unique<SwitchGroupRoomStateAdaptor>(m_pUi->SwitchGroup(), &c);
    m_pToMain = std::make_unique<SwitchMainRoomStateAdaptor>(m_pUi->SwitchMain(), &c);
    m_pMain = m_pRoom->state();
    ConfStateController* sc = c.m_pStateController;
    m_pGroup = sc ? dynamic_cast<GroupRoomConfState*>(sc->getStateObj(ConfState_GroupRoom)) : nullptr;
    // The one check for all four states, including a missing state controller and a group state of
    // another type. Later code uses these pointers untested, so a run must not go on after false.
    if (!m_pMain || !m_pGroup || !m_pToGroup->state() || !m_pToMain->state()) return false;
    m_pGroup->SetCallback(m_pUi->Group());
    m_pReader = std::make_unique<StdinReader>([this](std::string const& line) { OnLine(line); },
                                              [this] { OnEndOfInput(); });
    // The reader starts last, so no line can arrive before the adaptors and callbacks are in
    // place.
    return m_pReader->StartThread();
}

void InRoomScript::Stop() {
    // What is still posted finds the run over.
    m_bFinished = true;
    if (m_pReader) m_pReader->StopThread();
    // The group callback is cleared only while it is still this script's, so one set by somebody
    // else meanwhile is left alone. The tests for null let Stop() run after a Start() that failed
    // halfway or was not called.
    if (m_pGroup && m_pGroup->GetCallback() == m_pUi->Group()) m_pGroup->SetCallback(nullptr);
    if (FileNotifyDispatcher* files = c.GetFileNotifyDispatcher(); files && m_pRoom)
        files->RmvNotify(m_pRoom->notify());
}

void InRoomScript::EnterMainRoom() {
    // While the room is starting, lines that arrive stay queued; OnInRoom() opens the queue.
    m_Where = Where::Switching;
    m_pRoom->startMeetingRoom();
    Print("Main.didStartMain()");
    OnInRoom(false, false);
}

IConfMainAction* InRoomScript::Action() {
    // A null result makes Run() refuse the commands that need these operations, so callers need no
    // check of m_Where.
    if (m_Where == Where::Main) return m_pMain->GetAction();
    // The group room's state offers no in-room operations to the window.
    return nullptr;
}

uint32_t InRoomScript::LocalUserID() {
    return m_Facade.userMgr ? static_cast<uint32_t>(m_Facade.userMgr->getLocalUserID()) : 0;
}

uint32_t InRoomScript::RoomID() {
    auto room = std::make_shared<RoomInfoObj>();
    m_Facade.getCurrentRoomInfo(room);
    return static_cast<uint32_t>(room->dwRoomID);
}

void InRoomScript::OnInRoom(bool group, bool back) {
    m_Where = group ? Where::Group : Where::Main;
    // From here on leaving the room counts as the end of the run again, which OnRoomLeft() ignores
    // during a re-entry.
    m_bReentering = false;
    Print("driver: %s %u as user %u",
          group  ? "in group room"
          : back ? "back in room"
                 : "in room",
          RoomID(), LocalUserID());
    // Commands run on their own turn of the loop, not inside a state's event.
    rl::post([this] {
        if (!m_bFinished) RunQueued();
    });
}

void InRoomScript::OnRoomLeft() {
    // Leaving in order to enter again is not an end. The second test keeps the finish to one call
    // when the exit is reported by an event and RunQueued() then calls this too.
    if (m_bReentering || m_bFinished) return;
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "left the room");
}

void InRoomScript::OnSessionLost(uint16_t sessionID) {
    if (m_Where != Where::Main || m_bFinished) return;
    // Only the loss of the main room's session matters; other sessions may end without the room
    // being entered again.
    if (sessionID != c.m_wMainSessionID) return;
    // As the meeting window does: leave what is left of the room and enter
    // again from the start (the start-up's full sequence). Leaving forgets
    // the room, so the start-up is given it back.
    Print("driver: the room session was lost; entering the room again");
    m_bReentering = true;
    // Holds the queue until the room is entered again, and makes a second loss report in the
    // meantime return at the top.
    m_Where = Where::Switching;
    const RoomInfo room = c.m_CurRoomInfo;
    rl::post([this, room] {
        if (m_bFinished) return;
        m_pRoom->exitMeetingRoom();
        // Only these four fields are put back from the copy taken before the exit; the others stay
        // as the exit left them.
        c.m_CurRoomInfo.dwRoomID = room.dwRoomID;
        c.m_CurRoomInfo.wRoomAppID = room.wRoomAppID;
        c.m_CurRoomInfo.strRoomNodeID = room.strRoomNodeID;
        c.m_CurRoomInfo.strRoomName = room.strRoomName;
        m_Restart();
    });
}

void InRoomScript::OnKicked(uint32_t userID) {
    // The removal of another user does not concern the script's own run.
    if (userID != LocalUserID()) return;
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "removed from the room");
}

void InRoomScript::OnUserArrived(uint32_t userID, std::string const& nick) {
    if (m_Greeting.empty() || m_Where != Where::Main || !m_pRoom || userID == LocalUserID()) return;
    std::string text = m_Greeting;
    // The search goes on behind the inserted nick, so a nick that itself contains "{name}" is not
    // expanded again and cannot loop forever. With "Hi {name}!" and "Ann", the match at 3 gives
    // "Hi Ann!" and the search resumes at 6.
    for (size_t at = text.find("{name}"); at != std::string::npos; at = text.find("{name}", at + nick.size()))
        text.replace(at, 6, nick);
    m_pRoom->ChatMsg(LocalUserID(), 0, nullptr, text, nullptr);
    Print("driver: greeted %u", userID);
}

void InRoomScript::OnRoomClosed() {
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "the room was closed");
}

void InRoomScript::IntoGroupRoom(uint32_t groupRoomID) {
    // Accepted only from the main room, so a second request during a switch is ignored. The main
    // state is told first, then the facade prepares the target, then the switch starts;
    // OnSwitchResult() completes it. A failure in between ends the run with code 1, since the main
    // state has already begun to let go.
    if (m_Where != Where::Main) return;
    m_Where = Where::Switching;
    rl::post([this, groupRoomID] {
        if (m_bFinished) return;
        m_pMain->SwitchToGroup();
        if (!m_Facade.readySwitchGroupRoom(groupRoomID)) {
            Print("driver: error group room %u is not known", groupRoomID);
            m_Finish(1, "the group room switch failed");
            return;
        }
        m_pToGroup->Switch();
    });
}

void InRoomScript::BackToMainRoom() {
    // The mirror of IntoGroupRoom(), accepted only from a group room, with the group state told
    // before the facade prepares the way back.
    if (m_Where != Where::Group) return;
    m_Where = Where::Switching;
    rl::post([this] {
        if (m_bFinished) return;
        m_pGroup->SwitchToMain();
        if (!m_Facade.readySwitchMainRoom()) {
            m_Finish(1, "the main room switch failed");
            return;
        }
        m_pToMain->Switch();
    });
}

void InRoomScript::OnSwitchResult(bool toGroup, int code) {
    if (code != 0) {
        m_Finish(1, toGroup ? "the group room switch failed" : "the main room switch failed");
        return;
    }
    // Not from inside the switch's own report: the success lets go of the
    // handler that is reporting. Then, as the window does, into the room.
    rl::post([this, toGroup] {
        if (m_bFinished) return;
        if (toGroup) {
            m_pToGroup->SwitchSuccess();
            Print("SwitchGroup.enterIntoGroupRoomView()");
            // OnInRoom() is not called in this branch, unlike the one below. The queue stays held
            // until it is called for the group room.
            m_pGroup->StartGroupMeetingRoom();
        } else {
            m_pToMain->SwitchSuccess();
            Print("SwitchMain.enterIntoMainRoomView()");
            m_pMain->ExecuteSwitchMain();
            Print("Main.didExecuteSwitchMain()");
            OnInRoom(false, true);
        }
    });
}

// ---------------------------------------------------------------- commands

void InRoomScript::OnLine(std::string const& line) {
    if (m_bFinished) return;
    m_Queue.push_back(line);
    RunQueued();
}

void InRoomScript::OnEndOfInput() {
    if (m_bFinished) return;
    // Goes to the back, so the lines read before it still run. EndInputNow() puts the same marker
    // at the front instead.
    m_Queue.push_back(kEndOfInput);
    RunQueued();
}

void InRoomScript::Wait(uint32_t ms) {
    // Stops the loop in RunQueued() after the current command; the timer clears the flag and
    // starts the loop again.
    m_bWaiting = true;
    rl::addTimer(std::chrono::milliseconds(ms), [this] {
        if (m_bFinished) return;
        m_bWaiting = false;
        RunQueued();
    });
}

void InRoomScript::AnswerWhen(std::function<bool()> ready, uint32_t timeoutMs, std::string late) {
    // For a handler that returns true before its result is known. The name is left empty here and
    // filled in by RunQueued(), and the deadline uses the steady clock so that a change of the
    // system time does not move it.
    m_pDeferred = std::make_unique<Deferred>(
        Deferred{{},
                 std::move(ready),
                 std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                 std::move(late)});
}

bool InRoomScript::Answered(Deferred& d) {
    // Returns true once an answer, good or late, has been printed. The condition is tested before
    // the deadline, so a result that is there at the last check still counts as "ok".
    if (d.ready()) {
        Print("driver: ok %s", d.name.c_str());
        return true;
    }
    if (std::chrono::steady_clock::now() < d.deadline) return false;
    Print("driver: error %s: %s", Text(d.name).c_str(), d.late.c_str());
    return true;
}

void InRoomScript::PollDeferred() {
    // Each check arms the next one. With a timeout of 120 ms, the checks fall at about 50, 100 and
    // 150 ms, so the late answer comes at the third.
    rl::addTimer(std::chrono::milliseconds(50), [this] {
        if (m_bFinished || !m_pDeferred) return;
        if (!Answered(*m_pDeferred)) return PollDeferred();
        m_pDeferred.reset();
        m_bWaiting = false;
        RunQueued();
    });
}

void InRoomScript::EndInputNow() {
    m_Queue.push_front(kEndOfInput);
}

void InRoomScript::RunQueued() {
    while (!m_Queue.empty() && !m_bWaiting && !m_bFinished) {
        const std::string& front = m_Queue.front();
        const bool eof = front == kEndOfInput;
        // Commands wait while the client is not in a room; the end of the
        // input also ends a run that never got in.
        if (!eof && m_Where != Where::Main && m_Where != Where::Group) return;
        // Copied before the pop, which destroys the string that `front` refers to.
        std::string line = front;
        m_Queue.pop_front();
        if (eof) {
            // The exit is done when the call returns: the state has no
            // procedure left to deliver its exit event with.
            if (m_Where == Where::Main) {
                // Set before the exit so that a session loss reported during it is not taken as a
                // reason to enter again.
                m_Where = Where::Leaving;
                m_pRoom->exitMeetingRoom();
                OnRoomLeft();
            } else if (m_Where == Where::Group) {
                m_Where = Where::Leaving;
                m_pGroup->ExitGroupMeetingRoom();
                OnRoomLeft();
            } else {
                m_bFinished = true;
                // Ending outside the room after having left it is a normal end, code 0. Input that
                // ends during a switch, or before the room was reached, gives 1.
                m_Finish(m_Where == Where::Outside ? 0 : 1, "end of input");
            }
            return;
        }
        if (line == StdinReader::kOverlongLine) {
            Print("driver: error the line is too long");
            continue;
        }
        std::vector<std::string> words;
        {
            std::istringstream in(line);
            std::string w;
            while (in >> w) words.push_back(w);
        }
        // Blank lines and lines starting with '#' get no answer at all. The empty test must come
        // first, as words[0] is read after it.
        if (words.empty() || words[0][0] == '#') continue;
        std::string why;
        const std::string name = words[0];
        // Cleared before each command, so a deferred answer found after Run() belongs to this
        // command.
        m_pDeferred.reset();
        if (Run(words, line, why)) {  // its answer may wait (AnswerWhen)
            if (!m_pDeferred) {
                Print("driver: ok %s", name.c_str());
                continue;
            }
            m_pDeferred->name = name;
            // Checked once at once, so a condition that already holds is answered without waiting
            // for the first timer.
            if (Answered(*m_pDeferred)) {
                m_pDeferred.reset();
                continue;
            }
            m_bWaiting = true;
            PollDeferred();
            return;
        }
        Print("driver: error %s: %s", Text(name).c_str(), why.c_str());
    }
}

bool InRoomScript::Run(std::vector<std::string> const& words, std::string const& line, std::string& why) {
    Command const* row = FindCommand(words[0]);
    // Rows that need no operations get null even in the main room, so a wrong needsAction mark
    // shows up there too. Where there are no operations, an unknown name is answered with "no
    // in-room operations here", because that test comes first.
    IConfMainAction* a = row && !row->needsAction ? nullptr : Action();
    if (!row || row->needsAction) {
        if (!a) {
            why = "no in-room operations here";
            return false;
        }
        if (!row) {
            why = "unknown command";
            return false;
        }
    }
    // The call refers to the caller's words, line and reason, so it is good only until the handler
    // returns. A condition given to AnswerWhen() must copy what it needs from it.
    CommandCall call{*this, c, m_Facade, *m_pRoom, a, LocalUserID(), words, line, row->usage, why};
    return row->handler(call);
}

// ---------------------------------------------------------------- votes

void InRoomScript::OnVoteStarted(uint32_t src, std::shared_ptr<CVoteInfoObj> const& vote) {
    // The message's vote is the script's own copy from now on.
    m_Votes[static_cast<uint32_t>(vote->getVoteID())] = vote;
    // The sender stands as the creator when the message names none. The map holds the same object,
    // so vote-answer finds this id when it addresses its reply.
    if (vote->getCreateUserID() == 0) vote->setCreateUserID(src);
}

void InRoomScript::OnVoteAnswer(uint32_t src, uint32_t voteID, BOOL giveUp,
                                std::vector<std::shared_ptr<VoteItemResultObj>> const& results) {
    auto it = m_Votes.find(voteID);
    // Answers are counted only for votes the local user created; those for unknown or foreign
    // votes are dropped.
    if (it == m_Votes.end() || it->second->getCreateUserID() != LocalUserID()) return;
    it->second->addVoteResult(src, giveUp, results);
}

void InRoomScript::OnVoteBroadcast(std::shared_ptr<CVoteInfoObj> const& vote) {
    const uint32_t id = static_cast<uint32_t>(vote->getVoteID());
    auto it = m_Votes.find(id);
    // A result for a vote not seen before is kept as it came, so it can still be saved. For a
    // known vote the stored object is updated in place and stays the one in the map.
    if (it == m_Votes.end())
        m_Votes[id] = vote;
    else
        it->second->updateVoteResult(vote);
}

}  // namespace qvdriver
