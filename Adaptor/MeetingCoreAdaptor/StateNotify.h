// The callback objects of the state adaptors: each implements the core's
// callback interface of one conference state and turns every callback into
// a message to one receiver, held weakly, converting the core's texts and
// records into mirrors on the way. A callback with no receiver (gone or not
// set) delivers nothing, and one that answers a value answers NO. Slots
// without a message return at once.
//
// Made and owned by their adaptors only (StateAdaptors.h); the core calls
// them on the main thread from its state and procedure dispatch.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "meetingcore/state/ConfStateCallbacks.h"

// Holds the one receiver of a callback object.
template <typename Delegate>
class StateNotifyReceiver {
public:
    void setReceiver(const std::weak_ptr<Delegate>& receiver) { m_Receiver = receiver; }
    std::shared_ptr<Delegate> receiver() const { return m_Receiver.lock(); }

private:
    std::weak_ptr<Delegate> m_Receiver;
};

class NoneStateNotify final : public NoneConfStateCallBack, public StateNotifyReceiver<NoneStateDelegate> {
public:
    void DoLoginServer() override;
    void DoStartUpRoom() override;
    // Nothing calls it.
    void enterIntoLoginView();
};

class CLoginServerNotify final : public LoginConfStateCallback,
                                 public StateNotifyReceiver<LoginStateDelegate> {
public:
    void OnActionResult(int code) override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnNotNeedUpdate() override;
    bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion,
                      std::list<std::string>& downloadUrls) override;
    void didStartupRoom() override;
    void didStartSelectRoom() override;
    void didCancelLogin() override;
};

class CSelectRoomNotify final : public SelectRoomConfStateCallback,
                                public StateNotifyReceiver<SelectRoomStateDelegate> {
public:
    void OnActionResult(int code) override;
    void OnSessionClosed() override;
    void LoadRoomList(std::list<RoomInfo>& rooms) override;
    void ResetRoomList() override;
    void enterIntoStartupRoomView() override;
    void enterLoginView() override;
};

// The seven slots the start-up and the two switches share.
template <typename Interface>
class StartupNotifyBase : public Interface, public StateNotifyReceiver<StartupRoomStateDelegate> {
public:
    void OnActionResult(int code) override;
    void OnUserCancel() override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnState(int step) override;
    bool InputRoomPassword(std::string const& text) override;
    bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion,
                      std::list<std::string>& downloadUrls) override;
};

class CStartupRoomNotify final : public StartupNotifyBase<StartuptRoomConfStateCallback> {
public:
    void enterIntoLoginView() override;
    void enterIntoMainRoomView() override;
    void exitStartUp() override;
};

// Their own two slots only write their names to the system log.
class SwitchGroupRoomNotify final : public StartupNotifyBase<SwitchGroupConfStateCallback> {
public:
    void enterIntoGroupRoomView() override;
    void backToMainRoom() override;
};

class SwitchMainRoomNotify final : public StartupNotifyBase<SwitchMainConfStateCallback> {
public:
    void enterIntoMainRoomView() override;
    void backToGroupRoom() override;
};
