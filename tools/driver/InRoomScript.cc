#include "tools/driver/InRoomScript.h"

#include <chrono>
#include <sstream>

#include "meetingcore/container/ConfDataContainer.h"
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

InRoomScript::InRoomScript(CConfDataContainer& container, std::string dataDir, FinishFn finish)
    : c(container), m_DataDir(std::move(dataDir)), m_Finish(std::move(finish)) {
    m_pUi = std::make_unique<RoomPrinters>(c, static_cast<RoomEvents&>(*this));
}

InRoomScript::~InRoomScript() {
    Stop();
}

bool InRoomScript::Start() {
    ConfStateController* sc = c.m_pStateController;
    if (!sc) return false;
    m_pMain = dynamic_cast<MainRoomConfState*>(sc->getStateObj(ConfState_MainRoom));
    m_pGroup = dynamic_cast<GroupRoomConfState*>(sc->getStateObj(ConfState_GroupRoom));
    m_pSwitchGroup = dynamic_cast<SwitchGroupConfState*>(sc->getStateObj(ConfState_SwitchGroup));
    m_pSwitchMain = dynamic_cast<SwitchMainConfState*>(sc->getStateObj(ConfState_SwitchMain));
    m_pStartup = dynamic_cast<StartupRoomConfState*>(sc->getStateObj(ConfState_StartupRoom));
    if (!m_pMain || !m_pGroup || !m_pSwitchGroup || !m_pSwitchMain || !m_pStartup) return false;
    m_pMain->SetCallBack(m_pUi->Main());
    m_pGroup->SetCallback(m_pUi->Group());
    m_pSwitchGroup->SetCallback(m_pUi->SwitchGroup());
    m_pSwitchMain->SetCallback(m_pUi->SwitchMain());
    m_pReader = std::make_unique<StdinReader>([this](std::string const& line) { OnLine(line); },
                                              [this] { OnEndOfInput(); });
    return m_pReader->StartThread();
}

void InRoomScript::Stop() {
    // What is still posted finds the run over.
    m_bFinished = true;
    if (m_pReader) m_pReader->StopThread();
}

void InRoomScript::EnterMainRoom() {
    m_Where = Where::Switching;
    m_pMain->StartMainMeetingRoom();
}

IConfMainAction* InRoomScript::Action() {
    if (m_Where == Where::Main) return m_pMain->GetAction();
    // The group room's state offers no in-room operations to the window.
    return nullptr;
}

uint32_t InRoomScript::LocalUserID() {
    return c.m_UserManager.GetLocalUserID();
}

void InRoomScript::OnInRoom(bool group, bool back) {
    m_Where = group ? Where::Group : Where::Main;
    m_bReentering = false;
    Print("driver: %s %u as user %u",
          group  ? "in group room"
          : back ? "back in room"
                 : "in room",
          c.m_CurRoomInfo.dwRoomID, LocalUserID());
    // Commands run on their own turn of the loop, not inside a state's event.
    rl::post([this] {
        if (!m_bFinished) RunQueued();
    });
}

void InRoomScript::OnRoomLeft() {
    if (m_bReentering || m_bFinished) return;
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "left the room");
}

void InRoomScript::OnSessionLost(uint16_t sessionID) {
    if (m_Where != Where::Main || m_bFinished) return;
    if (sessionID != c.m_wMainSessionID) return;
    // As the meeting window does: leave what is left of the room and enter
    // again from the start (the start-up's full sequence).
    Print("driver: the room session was lost; entering the room again");
    m_bReentering = true;
    m_Where = Where::Switching;
    const RoomInfo room = c.m_CurRoomInfo;
    rl::post([this, room] {
        if (m_bFinished) return;
        m_pMain->ExitMainMeetingRoom();
        c.m_CurRoomInfo.dwRoomID = room.dwRoomID;
        c.m_CurRoomInfo.wRoomAppID = room.wRoomAppID;
        c.m_CurRoomInfo.strRoomNodeID = room.strRoomNodeID;
        c.m_CurRoomInfo.strRoomName = room.strRoomName;
        m_pStartup->StartupMeetingRoom();
    });
}

void InRoomScript::OnKicked(uint32_t userID) {
    if (userID != LocalUserID()) return;
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "removed from the room");
}

void InRoomScript::OnRoomClosed() {
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "the room was closed");
}

void InRoomScript::IntoGroupRoom(uint32_t groupRoomID) {
    if (m_Where != Where::Main) return;
    m_Where = Where::Switching;
    rl::post([this, groupRoomID] {
        if (m_bFinished) return;
        m_pMain->SwitchToGroup();
        if (!c.ReadySwitchGroupRoom(groupRoomID)) {
            Print("driver: error group room %u is not known", groupRoomID);
            m_Finish(1, "the group room switch failed");
            return;
        }
        m_pSwitchGroup->Switch();
    });
}

void InRoomScript::BackToMainRoom() {
    if (m_Where != Where::Group) return;
    m_Where = Where::Switching;
    rl::post([this] {
        if (m_bFinished) return;
        m_pGroup->SwitchToMain();
        if (!c.ReadySwitchMainRoom()) {
            m_Finish(1, "the main room switch failed");
            return;
        }
        m_pSwitchMain->Switch();
    });
}

void InRoomScript::OnSwitchResult(bool toGroup, int code) {
    if (code != 0) {
        m_Finish(1, toGroup ? "the group room switch failed" : "the main room switch failed");
        return;
    }
    // Not from inside the switch's own report: the success lets go of the
    // handler that is reporting.
    rl::post([this, toGroup] {
        if (m_bFinished) return;
        if (toGroup)
            m_pSwitchGroup->SwitchSuccess();
        else
            m_pSwitchMain->SwitchSuccess();
    });
}

void InRoomScript::OnSwitchEntered(bool toGroup) {
    if (toGroup)
        m_pGroup->StartGroupMeetingRoom();
    else
        m_pMain->ExecuteSwitchMain();
}

// ---------------------------------------------------------------- commands

void InRoomScript::OnLine(std::string const& line) {
    if (m_bFinished) return;
    m_Queue.push_back(line);
    RunQueued();
}

void InRoomScript::OnEndOfInput() {
    if (m_bFinished) return;
    m_Queue.push_back(kEndOfInput);
    RunQueued();
}

void InRoomScript::Wait(uint32_t ms) {
    m_bWaiting = true;
    rl::addTimer(std::chrono::milliseconds(ms), [this] {
        if (m_bFinished) return;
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
        std::string line = front;
        m_Queue.pop_front();
        if (eof) {
            // The exit is done when the call returns: the state has no
            // procedure left to deliver its exit event with.
            if (m_Where == Where::Main) {
                m_Where = Where::Leaving;
                m_pMain->ExitMainMeetingRoom();
                OnRoomLeft();
            } else if (m_Where == Where::Group) {
                m_Where = Where::Leaving;
                m_pGroup->ExitGroupMeetingRoom();
                OnRoomLeft();
            } else {
                m_bFinished = true;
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
        if (words.empty() || words[0][0] == '#') continue;
        std::string why;
        const std::string name = words[0];
        if (Run(words, line, why))
            Print("driver: ok %s", name.c_str());
        else
            Print("driver: error %s: %s", Text(name).c_str(), why.c_str());
    }
}

bool InRoomScript::Run(std::vector<std::string> const& words, std::string const& line, std::string& why) {
    Command const* row = FindCommand(words[0]);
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
    CommandCall call{*this, c, a, LocalUserID(), words, line, row->usage, why};
    return row->handler(call);
}

// ---------------------------------------------------------------- votes

void InRoomScript::OnVoteStarted(uint32_t src, CVoteInfo const& vote) {
    CVoteInfo& mine = m_Votes[vote.m_dwVoteID];
    mine = vote;
    if (mine.m_dwCreator == 0) mine.m_dwCreator = src;
}

void InRoomScript::OnVoteAnswer(uint32_t src, uint32_t voteID, int8_t giveUp,
                                std::list<VoteItemResult> const& results) {
    auto it = m_Votes.find(voteID);
    if (it == m_Votes.end() || it->second.m_dwCreator != LocalUserID()) return;
    it->second.AddVoteResult(src, giveUp, results);
}

void InRoomScript::OnVoteBroadcast(CVoteInfo const& vote) {
    auto it = m_Votes.find(vote.m_dwVoteID);
    if (it == m_Votes.end())
        m_Votes[vote.m_dwVoteID] = vote;
    else
        it->second.UpdateVoteResult(vote);
}

}  // namespace qvdriver
