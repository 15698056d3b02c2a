// The hop of message records to the main thread: a record handed to the
// bridge on any thread is offered later, on the main thread, to the one
// receiver the bridge was made for. Posting never waits and never runs the
// receiver inline, also on the main thread. Records are delivered one at a
// time, in the order they were handed over.
//
// Once the bridge's receiver is cleared (MsgCppToOc's destruction does it),
// records still queued are dropped without a call.
#pragma once

#include <atomic>
#include <memory>

#include "platform/runloop/RunLoop.h"

class MsgHandler;

// The object that lives on the main run loop. Its receiver token drops every
// queued task when the object goes.
class MsgOCHandler {
public:
    MsgOCHandler();
    ~MsgOCHandler();

    MsgOCHandler(const MsgOCHandler&) = delete;
    MsgOCHandler& operator=(const MsgOCHandler&) = delete;

    void setPMsgHandler(MsgHandler* handler);
    MsgHandler* pMsgHandler() const;

    // Any thread. Queues the record for the main thread; false when the run
    // loop refuses (shut down, or the receiver cleared): the record was not
    // taken and stays the caller's.
    bool sendMsgToMainThread(void* msg);

    // Main thread: offers the record to the receiver, or drops it when none
    // is set.
    void handleMsg(void* msg);

private:
    std::atomic<MsgHandler*> _pMsgHandler{nullptr};
    platform::runloop::Receiver m_Receiver;
};

class MsgCppToOc {
public:
    explicit MsgCppToOc(void* handler);
    // Clears the receiver first, so that a record still queued is dropped.
    ~MsgCppToOc();

    MsgCppToOc(const MsgCppToOc&) = delete;
    MsgCppToOc& operator=(const MsgCppToOc&) = delete;

    bool sendMsgToMainThread(void* msg);

private:
    std::shared_ptr<MsgOCHandler> m_pHandler;
};

class MsgCppToUIWrap {
public:
    explicit MsgCppToUIWrap(void* handler);
    ~MsgCppToUIWrap();

    MsgCppToUIWrap(const MsgCppToUIWrap&) = delete;
    MsgCppToUIWrap& operator=(const MsgCppToUIWrap&) = delete;

    bool sendMsgToMainThread(void* msg);

private:
    MsgCppToOc* m_pCppToOc;
};
