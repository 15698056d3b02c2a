// The driver's script mode: once the room start-up has succeeded it plays the
// meeting window. It starts the main room, prints every in-room event as one
// line ("Main.<operation>(arguments)", "Group.<operation>(...)" in a group
// room), follows the room switches the server asks for (into a group room
// and back), comes back into the room after a lost room session, and runs
// the commands read from standard input, one a line, answering each with
// "driver: ok <command>" or "driver: error <why>". The end of the input leaves
// the room. Main thread only, except the reader of standard input.
//
// The commands and their usage are the table of InRoomCommands.h; the
// callbacks that print are RoomPrinters.h, the reader StdinReader.h.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/vote/VoteInfo.h"
#include "tools/driver/RoomPrinters.h"

class CConfDataContainer;
class GroupRoomConfState;
class IConfMainAction;
class MainRoomConfState;
class StartupRoomConfState;
class SwitchGroupConfState;
class SwitchMainConfState;

namespace qvdriver {

class StdinReader;

// Ends the run: exit status and why.
using FinishFn = std::function<void(int, const char*)>;

class InRoomScript final : private RoomEvents {
public:
    InRoomScript(CConfDataContainer& container, std::string dataDir, FinishFn finish);
    ~InRoomScript();
    InRoomScript(const InRoomScript&) = delete;
    InRoomScript& operator=(const InRoomScript&) = delete;

    // Starts reading standard input; lines wait until the room is entered.
    bool Start();
    // Ends the script: the reader stops (its thread is joined) and nothing
    // still posted acts any more.
    void Stop();

    // The start-up reported the room view: start the main room.
    void EnterMainRoom();

    // One command line (also used by tests of the parser through the driver).
    void OnLine(std::string const& line);
    void OnEndOfInput();

    // What the commands ask of the script.
    // The next lines wait `ms` milliseconds.
    void Wait(uint32_t ms);
    // The end of the input comes next, before any line still queued.
    void EndInputNow();
    std::map<uint32_t, CVoteInfo>& Votes() { return m_Votes; }
    std::string const& DataDir() const { return m_DataDir; }

private:
    enum class Where { Outside, Main, Group, Switching, Leaving };

    void RunQueued();
    // Runs one command; false with `why` when it is refused.
    bool Run(std::vector<std::string> const& words, std::string const& line, std::string& why);
    IConfMainAction* Action();
    uint32_t LocalUserID();

    // RoomEvents: the room events that the window reacts to.
    void OnInRoom(bool group, bool back) override;
    void OnRoomLeft() override;
    void OnSessionLost(uint16_t sessionID) override;
    void OnKicked(uint32_t userID) override;
    void OnRoomClosed() override;
    void IntoGroupRoom(uint32_t groupRoomID) override;
    void BackToMainRoom() override;
    void OnSwitchResult(bool toGroup, int code) override;
    void OnSwitchEntered(bool toGroup) override;
    void OnVoteStarted(uint32_t src, CVoteInfo const& vote) override;
    void OnVoteAnswer(uint32_t src, uint32_t voteID, int8_t giveUp,
                      std::list<VoteItemResult> const& results) override;
    void OnVoteBroadcast(CVoteInfo const& vote) override;

    CConfDataContainer& c;
    std::string m_DataDir;
    FinishFn m_Finish;
    std::unique_ptr<RoomPrinters> m_pUi;
    std::unique_ptr<StdinReader> m_pReader;
    MainRoomConfState* m_pMain = nullptr;
    GroupRoomConfState* m_pGroup = nullptr;
    SwitchGroupConfState* m_pSwitchGroup = nullptr;
    SwitchMainConfState* m_pSwitchMain = nullptr;
    StartupRoomConfState* m_pStartup = nullptr;

    Where m_Where = Where::Outside;
    bool m_bReentering = false;
    bool m_bEndOfInput = false;
    bool m_bWaiting = false;
    bool m_bFinished = false;
    std::deque<std::string> m_Queue;
    std::map<uint32_t, CVoteInfo> m_Votes;
};

}  // namespace qvdriver
