// The receivers of the state adaptors (StateAdaptors.h): what the login,
// room-selection and start-up windows (and the application delegate)
// implement to hear from the conference states. Every message arrives on
// the main thread, from the core's own dispatch; the arguments are new
// objects of that one message (a receiver that keeps one keeps its
// shared_ptr or copies it).
//
// A receiver is owned by a std::shared_ptr; the adaptor holds it weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"

// The idle state (the application delegate).
class NoneStateDelegate {
public:
    virtual ~NoneStateDelegate() = default;
    // The core asks for the login window.
    virtual void enterIntoLoginView() = 0;
};

// The login state (the login window).
class LoginStateDelegate {
public:
    virtual ~LoginStateDelegate() = default;
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    // No update: the login goes on. The answer goes back to the core.
    virtual BOOL OnNotNeedUpdate() = 0;
    // An update exists (a required one when mustUpdate); the download
    // addresses in the service's order. The answer goes back to the core.
    virtual BOOL OnNeedUpdate_updataVersion_downloadUrl(BOOL mustUpdate, std::string& updataVersion,
                                                        std::vector<std::string>& downloadUrl) = 0;
    // 0: the front-server login succeeded; else the error code.
    virtual void OnActionResult(int64_t result) = 0;
};

// The room-selection state (the room-selection window).
class SelectRoomStateDelegate {
public:
    virtual ~SelectRoomStateDelegate() = default;
    virtual void OnSessionClosed() = 0;
    // The whole room list of a successful request (also kept by the
    // container), possibly empty.
    virtual void LoadRoomList(std::vector<std::shared_ptr<RoomInfoObj>>& rooms) = 0;
    virtual void ResetRoomList() = 0;
    // The non-zero code of a failed room-list request.
    virtual void OnActionResult(int64_t result) = 0;
};

// The start-up state and the two room switches (the start-up window).
class StartupRoomStateDelegate {
public:
    virtual ~StartupRoomStateDelegate() = default;
    virtual void OnUserCancel() = 0;
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    // The step of the start-up, as the core numbers it.
    virtual void OnState(int64_t state) = 0;
    // The room wants its password (the text the core holds, usually empty);
    // the answer goes back to the core, the text is not read back.
    virtual BOOL InputRoomPassword(std::string& text) = 0;
    virtual BOOL OnNeedUpdate_updateVersion_lsDownloadUrl(BOOL mustUpdate, std::string& updateVersion,
                                                          std::vector<std::string>& lsDownloadUrl) = 0;
    // 0: in the room (or switched); else the error code.
    virtual void OnActionResult(int64_t result) = 0;
};
