// The driver's stand-ins for the meeting window and the start-up window of
// the two room switches: each callback of the room states prints one line
// ("Main.<operation>(arguments)", "Group.<operation>(...)" in a group room,
// "SwitchGroup.", "SwitchMain.") and tells the script of the events that the
// window reacts to. Main thread only, as the states call them.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "meetingcore/state/ConfStateCallbacks.h"
#include "meetingcore/vote/VoteInfo.h"

class CConfDataContainer;

namespace qvdriver {

// What the script does on the events the window reacts to.
class RoomEvents {
public:
    virtual void OnInRoom(bool group, bool back) = 0;
    virtual void OnRoomLeft() = 0;
    virtual void OnSessionLost(uint16_t sessionID) = 0;
    virtual void OnKicked(uint32_t userID) = 0;
    virtual void OnRoomClosed() = 0;
    virtual void IntoGroupRoom(uint32_t groupRoomID) = 0;
    virtual void BackToMainRoom() = 0;
    virtual void OnSwitchResult(bool toGroup, int code) = 0;
    virtual void OnSwitchEntered(bool toGroup) = 0;

    // Vote bookkeeping, as the vote window keeps it.
    virtual void OnVoteStarted(uint32_t src, CVoteInfo const& vote) = 0;
    virtual void OnVoteAnswer(uint32_t src, uint32_t voteID, int8_t giveUp,
                              std::list<VoteItemResult> const& results) = 0;
    virtual void OnVoteBroadcast(CVoteInfo const& vote) = 0;

protected:
    ~RoomEvents() = default;
};

class RoomUi;
class SwitchGroupUi;
class SwitchMainUi;

// The callbacks, owned together; `events` outlives them.
class RoomPrinters {
public:
    RoomPrinters(CConfDataContainer& container, RoomEvents& events);
    ~RoomPrinters();
    RoomPrinters(const RoomPrinters&) = delete;
    RoomPrinters& operator=(const RoomPrinters&) = delete;

    // The main and the group room share one printer.
    MainRoomConfStateCallback* Main();
    GroupRoomConfStateCallback* Group();
    SwitchGroupConfStateCallback* SwitchGroup();
    SwitchMainConfStateCallback* SwitchMain();

private:
    std::unique_ptr<RoomUi> m_pRoom;
    std::unique_ptr<SwitchGroupUi> m_pSwitchGroup;
    std::unique_ptr<SwitchMainUi> m_pSwitchMain;
};

}  // namespace qvdriver
