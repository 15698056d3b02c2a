// The driver's script mode: once the room start-up has succeeded it plays the
// meeting window on the core bridge. It starts the main room through the
// meeting-room adaptor, prints every in-room event the bridge delivers as one
// line ("Main.<operation>(arguments)", "Group.<operation>(...)" in a group
// room), follows the room switches the server asks for (into a group room
// and back, through the two switch adaptors), comes back into the room after
// a lost room session, and runs the commands read from standard input, one a
// line, answering each with "driver: ok <command>" or "driver: error <why>".
// The end of the input leaves the room. Main thread only, except the reader
// of standard input.
//
// The bridge offers the window no call for a few steps: the group room's
// state and the two switches out of and back into the main room are driven
// on the core's states directly, and so are the commands whose in-room
// operation the bridge does not pass on (InRoomCommands.h). Lines for the
// steps the windows take on their own ("Main.didStartMain()",
// "Main.didExecuteSwitchMain()", "SwitchGroup.enterIntoGroupRoomView()",
// "SwitchMain.enterIntoMainRoomView()") keep the names of the state events
// that go with them; the bridge delivers no message there.
//
// The commands and their usage are the table of InRoomCommands.h; the
// receivers that print are RoomPrinters.h, the reader StdinReader.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/CVoteInfoObj.h"
#include "tools/driver/RoomPrinters.h"

class CConfDataContainer;
class ConfDataContainerAdaptor;
class GroupRoomConfState;
class IConfMainAction;
class MainRoomConfState;
class MeetingRoomStateAdaptor;
class SwitchGroupRoomStateAdaptor;
class SwitchMainRoomStateAdaptor;

namespace qvdriver {

class StdinReader;

// Ends the run: exit status and why.
using FinishFn = std::function<void(int, const char*)>;

class InRoomScript final : private RoomEvents {
public:
    // `restart` runs the room start-up's whole sequence again (the start-up
    // window's, after a lost room session).
    InRoomScript(ConfDataContainerAdaptor& facade, std::string dataDir, FinishFn finish,
                 std::function<void()> restart);
    ~InRoomScript();
    InRoomScript(const InRoomScript&) = delete;
    InRoomScript& operator=(const InRoomScript&) = delete;

    // Binds the adaptors and starts reading standard input; lines wait until
    // the room is entered.
    bool Start();
    // Ends the script: the reader stops (its thread is joined) and nothing
    // still posted acts any more.
    void Stop();

    // The start-up is done: start the main room.
    void EnterMainRoom();

    // One command line (also used by tests of the parser through the driver).
    void OnLine(std::string const& line);
    void OnEndOfInput();

    // What the commands ask of the script.
    // The next lines wait `ms` milliseconds.
    void Wait(uint32_t ms);
    // The answer to the command being run waits until `ready` holds (asked
    // every 50 ms), and so do the lines after it; when it does not hold
    // within `timeoutMs` the command is refused with `late`.
    void AnswerWhen(std::function<bool()> ready, uint32_t timeoutMs, std::string late);
    // The end of the input comes next, before any line still queued.
    void EndInputNow();
    // Said in the chat to everyone who comes in from now on, "{name}"
    // replaced by the newcomer's name; "" says nothing.
    void SetGreeting(std::string text) { m_Greeting = std::move(text); }
    std::map<uint32_t, std::shared_ptr<CVoteInfoObj>>& Votes() { return m_Votes; }
    std::string const& DataDir() const { return m_DataDir; }

private:
    enum class Where { Outside, Main, Group, Switching, Leaving };

    void RunQueued();
    // A deferred answer: printed once ready or late; then the queue goes on.
    struct Deferred {
        std::string name;
        std::function<bool()> ready;
        std::chrono::steady_clock::time_point deadline;
        std::string late;
    };
    // True when the answer could be given now.
    bool Answered(Deferred& d);
    void PollDeferred();
    // Runs one command; false with `why` when it is refused.
    bool Run(std::vector<std::string> const& words, std::string const& line, std::string& why);
    IConfMainAction* Action();
    uint32_t LocalUserID();
    uint32_t RoomID();

    // RoomEvents: the room events that the window reacts to.
    void OnInRoom(bool group, bool back) override;
    void OnRoomLeft() override;
    void OnSessionLost(uint16_t sessionID) override;
    void OnKicked(uint32_t userID) override;
    void OnRoomClosed() override;
    void IntoGroupRoom(uint32_t groupRoomID) override;
    void BackToMainRoom() override;
    void OnSwitchResult(bool toGroup, int code) override;
    void OnUserArrived(uint32_t userID, std::string const& nick) override;
    void OnVoteStarted(uint32_t src, std::shared_ptr<CVoteInfoObj> const& vote) override;
    void OnVoteAnswer(uint32_t src, uint32_t voteID, BOOL giveUp,
                      std::vector<std::shared_ptr<VoteItemResultObj>> const& results) override;
    void OnVoteBroadcast(std::shared_ptr<CVoteInfoObj> const& vote) override;

    ConfDataContainerAdaptor& m_Facade;
    CConfDataContainer& c;
    std::string m_DataDir;
    FinishFn m_Finish;
    std::function<void()> m_Restart;
    std::unique_ptr<RoomPrinters> m_pUi;
    std::unique_ptr<MeetingRoomStateAdaptor> m_pRoom;
    std::unique_ptr<SwitchGroupRoomStateAdaptor> m_pToGroup;
    std::unique_ptr<SwitchMainRoomStateAdaptor> m_pToMain;
    std::unique_ptr<StdinReader> m_pReader;
    MainRoomConfState* m_pMain = nullptr;
    GroupRoomConfState* m_pGroup = nullptr;

    Where m_Where = Where::Outside;
    bool m_bReentering = false;
    bool m_bWaiting = false;
    bool m_bFinished = false;
    std::deque<std::string> m_Queue;
    std::unique_ptr<Deferred> m_pDeferred;  // set while a command's answer waits
    std::map<uint32_t, std::shared_ptr<CVoteInfoObj>> m_Votes;
    std::string m_Greeting;
};

}  // namespace qvdriver
