// The user-interface callback of each conference state. The bridge
// implements them; the operations added here are called only by the states,
// on the main thread, when their state events are dispatched.
#pragma once

#include <cstdint>

#include "meetingcore/dispatch/IActionNotify.h"
#include "meetingcore/dispatch/IConfMainNotify.h"

// Declares, per conference state, what is reported to the user interface. All interfaces but this
// one extend a notify interface, so one implementing object receives both the progress of the work
// and the state's own transitions. The destructors are protected and not virtual, so code holding
// one of these pointers cannot delete the object through it; its owner has to destroy it.
class NoneConfStateCallBack {
public:
    virtual void DoLoginServer() = 0;
    virtual void DoStartUpRoom() = 0;

protected:
    ~NoneConfStateCallBack() = default;
};

class LoginConfStateCallback : public ILoginActionNotify {
public:
    virtual void didStartupRoom() = 0;
    virtual void didStartSelectRoom() = 0;
    virtual void didCancelLogin() = 0;

protected:
    ~LoginConfStateCallback() = default;
};

class SelectRoomConfStateCallback : public ISelectRoomNotify {
public:
    virtual void enterIntoStartupRoomView() = 0;
    virtual void enterLoginView() = 0;

protected:
    ~SelectRoomConfStateCallback() = default;
};

class StartuptRoomConfStateCallback : public IStartupRoomNotify {
public:
    virtual void enterIntoLoginView() = 0;
    virtual void enterIntoMainRoomView() = 0;
    virtual void exitStartUp() = 0;

protected:
    ~StartuptRoomConfStateCallback() = default;
};

// Has the same base as the start-up callback, since room switching runs through the start-up
// procedure interface; only the ways out differ.
class SwitchGroupConfStateCallback : public IStartupRoomNotify {
public:
    virtual void enterIntoGroupRoomView() = 0;
    virtual void backToMainRoom() = 0;

protected:
    ~SwitchGroupConfStateCallback() = default;
};

class SwitchMainConfStateCallback : public IStartupRoomNotify {
public:
    virtual void enterIntoMainRoomView() = 0;
    virtual void backToGroupRoom() = 0;

protected:
    ~SwitchMainConfStateCallback() = default;
};

class MainRoomConfStateCallback : public IConfMainNotify {
public:
    virtual void didStartMain() = 0;
    virtual void didExecuteSwitchMain() = 0;
    virtual void didSwitchToGroup() = 0;
    virtual void didExitRoom() = 0;
    // Nothing in the conference core calls it.
    virtual void OnSetWaterMark(bool state, int32_t time) = 0;

protected:
    ~MainRoomConfStateCallback() = default;
};

// Shares its base with the main room callback, so in-room notifications take the same form in both
// rooms.
class GroupRoomConfStateCallback : public IConfMainNotify {
public:
    virtual void didStartGroup() = 0;
    virtual void didSwitchToMain() = 0;
    virtual void didExitGroup() = 0;

protected:
    ~GroupRoomConfStateCallback() = default;
};
