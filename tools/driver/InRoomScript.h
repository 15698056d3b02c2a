// The driver's script mode: once the room start-up has succeeded it plays the
// meeting window. It starts the main room, prints every in-room event as one
// line ("Main.<operation>(arguments)", "Group.<operation>(...)" in a group
// room), follows the room switches the server asks for (into a group room
// and back), comes back into the room after a lost room session, and runs
// the commands read from standard input, one a line, answering each with
// "driver: ok <command>" or "driver: error <why>". The end of the input leaves
// the room. Main thread only, except the reader of standard input.
//
// Commands (ids are user ids, "self" the local user; lists are comma
// separated):
//   chat <dst|0> <text>                      state <user> <field> <values>
//     fields: data vnc wbmark outmute group enablechat <v>, share <a> <v>,
//     audio|video <media> <v>, privatetalk <dst> <v>, name <display name>
//   room mode|lock|record|chat|p2pchat|pubchat|sendfile|savewb|keepvideo <v>
//   chair <password>   release-chair          layout <mode> [<user>:<media>:<pos>...]
//   caption <duration> <roll> <color> <text>  silent
//   audio-param-req|video-param-req|camera-param-req <user>
//   vote-start <dst,...> <0|1 names> <name>|<question>|<option>,<option>[|...]
//   vote-answer <vote> giveup|<item>:<option>[+<option>]...
//   vote-broadcast <vote> <dst,...>           vote-save <vote> <file in the data folder>
//   send-file <dst,...> <name> <size>         kick <user>   close-room
//   allow-knock <user> <0|1>                  group-create <theme>[|<theme>...]
//   group-move <group> <user,...>             group-back [<user,...>]   group-close <group,...>
//   users   user <user>   room-info           wait <ms>   exit
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/state/ConfStateCallbacks.h"
#include "meetingcore/vote/VoteInfo.h"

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

class InRoomScript {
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

private:
    class RoomUi;
    class SwitchGroupUi;
    class SwitchMainUi;
    friend class RoomUi;
    friend class SwitchGroupUi;
    friend class SwitchMainUi;

    enum class Where { Outside, Main, Group, Switching, Leaving };

    void RunQueued();
    // Runs one command; false with `why` when it is refused.
    bool Run(std::vector<std::string> const& words, std::string const& rest, std::string& why);
    IConfMainAction* Action();
    uint32_t LocalUserID();

    // Room events that the window reacts to.
    void OnInRoom(bool group, bool back);
    void OnRoomLeft();
    void OnSessionLost(uint16_t sessionID);
    void OnKicked(uint32_t userID);
    void OnRoomClosed();
    void IntoGroupRoom(uint32_t groupRoomID);
    void BackToMainRoom();
    void OnSwitchResult(bool toGroup, int code);
    void OnSwitchEntered(bool toGroup);

    // Vote bookkeeping, as the vote window keeps it.
    void OnVoteStarted(uint32_t src, CVoteInfo const& vote);
    void OnVoteAnswer(uint32_t src, uint32_t voteID, int8_t giveUp, std::list<VoteItemResult> const& results);
    void OnVoteBroadcast(CVoteInfo const& vote);

    void PrintUsers();
    void PrintUser(uint32_t userID);
    void PrintRoom();

    CConfDataContainer& c;
    std::string m_DataDir;
    FinishFn m_Finish;
    std::unique_ptr<RoomUi> m_pUi;
    std::unique_ptr<SwitchGroupUi> m_pSwitchGroupUi;
    std::unique_ptr<SwitchMainUi> m_pSwitchMainUi;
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
