// What the meeting window's panels ask of the meeting window: the room's
// adaptor for the requests they send, the data container they read fresh
// records from, the window state in force and the way to change it, the
// sibling panels they hand work to, and leaving the room. The meeting window
// implements it and registers itself (setInstance) while it exists, so that
// the panels, which sit below it, never include it; tests register a fake.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"

class QWidget;

namespace mainframe {

class QVViewChatCtrl;
class QVViewMeetingUserCtrl;

class QVMainFrameHost {
public:
    virtual ~QVMainFrameHost() = default;

    // The registered meeting window, nullptr while there is none.
    static QVMainFrameHost* instance();
    static void setInstance(QVMainFrameHost* host);
    // Unregisters `host` when it is the registered one.
    static void clearInstance(QVMainFrameHost* host);

    // The room's adaptor (nullptr before the room is bound).
    virtual std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() = 0;
    // The facade the panels read records through.
    virtual ConfDataContainerAdaptor* dataContainer() { return ConfDataContainerAdaptor::getInstance(); }
    // The meeting window's own window (sheets begin on it).
    virtual QWidget* mainWindow() = 0;
    virtual bool isMainframeFullScreen() = 0;

    // The window state in force (a copy).
    virtual std::shared_ptr<RoomWndStateObj> MainframeWndState() = 0;
    // A state the user chose: the meeting window applies and distributes it.
    virtual void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // A state a panel's selection implies: the meeting window stores it and
    // sends it to the room when the local user holds the main right.
    virtual void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) { (void)state; }
    // A message sheet on the meeting window with one acknowledging button.
    virtual void sheetMsg(const std::string& msg) { (void)msg; }

    // The siblings (nullptr when the window has none).
    virtual QVViewChatCtrl* viewCtrl_Chat() = 0;
    virtual QVViewMeetingUserCtrl* viewCtrl_MeetingUser() = 0;
    // The video area's receive list; false when there is no video area.
    virtual bool addUserVideo(uint64_t userID, uint64_t mediaID) = 0;
    virtual bool removeUserVideo(uint64_t userID, uint64_t mediaID) = 0;

    // Leaving: the room is left, then the application ends.
    virtual void quitMeetingRoom() = 0;
    virtual void terminateMeetingRoom() = 0;
};

}  // namespace mainframe
