// The driver's meeting window and the start-up window of the two room
// switches, as receivers of the core bridge: every message the bridge sends
// prints one line ("Main.<operation>(arguments)", "Group.<operation>(...)"
// for the group room's events, "SwitchGroup.", "SwitchMain.") and the events
// the window reacts to go to the script. The group room has no adaptor of
// the bridge: its state's callback here forwards the in-room events through
// the bridge's own forwarding (MeetingRoomEvents) to the same kind of
// receiver. Main thread only, as the bridge calls them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/CVoteInfoObj.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"

class GroupRoomConfStateCallback;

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
    // Someone came in after us (not the list we were given on entry).
    virtual void OnUserArrived(uint32_t userID, std::string const& nick) = 0;

    // Vote bookkeeping, as the vote window keeps it.
    virtual void OnVoteStarted(uint32_t src, std::shared_ptr<CVoteInfoObj> const& vote) = 0;
    virtual void OnVoteAnswer(uint32_t src, uint32_t voteID, BOOL giveUp,
                              std::vector<std::shared_ptr<VoteItemResultObj>> const& results) = 0;
    virtual void OnVoteBroadcast(std::shared_ptr<CVoteInfoObj> const& vote) = 0;

protected:
    ~RoomEvents() = default;
};

class GroupRoomNotify;

// The receivers, owned together; `events` outlives them.
class RoomPrinters {
public:
    explicit RoomPrinters(RoomEvents& events);
    ~RoomPrinters();
    RoomPrinters(const RoomPrinters&) = delete;
    RoomPrinters& operator=(const RoomPrinters&) = delete;

    // The receiver of the meeting-room adaptor.
    std::shared_ptr<MeetingRoomStateDelegate> Main() const { return m_pMain; }
    // The group room state's callback, which sends every in-room event to
    // a receiver printing "Group.".
    GroupRoomConfStateCallback* Group();
    std::shared_ptr<StartupRoomStateDelegate> SwitchGroup() const { return m_pSwitchGroup; }
    std::shared_ptr<StartupRoomStateDelegate> SwitchMain() const { return m_pSwitchMain; }

private:
    std::shared_ptr<MeetingRoomStateDelegate> m_pMain;
    std::shared_ptr<MeetingRoomStateDelegate> m_pGroup;
    std::unique_ptr<GroupRoomNotify> m_pGroupNotify;
    std::shared_ptr<StartupRoomStateDelegate> m_pSwitchGroup;
    std::shared_ptr<StartupRoomStateDelegate> m_pSwitchMain;
};

}  // namespace qvdriver
