// The hop of the file and whiteboard components from their worker threads
// to the main thread: one message pointer at a time, handed over on any
// thread without waiting, delivered later on the main thread to the one
// MsgHandler the bridge was made for. The bridge neither reads nor frees
// the message; the handler does what it likes with it.
//
// Each owner keeps one EventSinkCppToOcWarp, made by its worker thread on
// its first message and deleted once that thread has ended. Messages posted
// by one thread arrive in the order posted, one handleMsg each. Deleting the
// wrapper clears the handler and drops every message still queued without a
// call; off the main thread it also waits for a delivery in progress, so
// that the handler may go as soon as the wrapper is gone.
#pragma once

#include <atomic>
#include <memory>

#include "platform/runloop/RunLoop.h"

class MsgHandler;

// The object that lives on the main run loop.
class EventSinkAdaptor {
public:
    EventSinkAdaptor();
    // Drops what is still queued (see above).
    ~EventSinkAdaptor();
    EventSinkAdaptor(const EventSinkAdaptor&) = delete;
    EventSinkAdaptor& operator=(const EventSinkAdaptor&) = delete;

    MsgHandler* pMsgHandler() const;
    void setPMsgHandler(MsgHandler* handler);

    // Any thread; never waits and never runs the handler inline. False when
    // the run loop refused the message (it is shut down): it stays the
    // caller's.
    bool sendMsgToMainMsg(void* msg);

    // Main thread: hands the message to the handler, or drops it when none
    // is set. The handler's result is not read.
    void handleMsg(void* msg);

private:
    std::atomic<MsgHandler*> m_pMsgHandler{nullptr};
    platform::runloop::Receiver m_Receiver;
};

class EventSinkCppToOc {
public:
    // `handler` is the owner's MsgHandler; it must outlive this object.
    explicit EventSinkCppToOc(void* handler);
    // Clears the handler first, then lets the adaptor go.
    ~EventSinkCppToOc();
    EventSinkCppToOc(const EventSinkCppToOc&) = delete;
    EventSinkCppToOc& operator=(const EventSinkCppToOc&) = delete;

    bool sendMsgToMainMsg(void* msg);

private:
    std::unique_ptr<EventSinkAdaptor> m_pAdaptor;
};

// What worker code holds.
class EventSinkCppToOcWarp {
public:
    explicit EventSinkCppToOcWarp(void* handler);
    ~EventSinkCppToOcWarp();
    EventSinkCppToOcWarp(const EventSinkCppToOcWarp&) = delete;
    EventSinkCppToOcWarp& operator=(const EventSinkCppToOcWarp&) = delete;

    bool sendMsgToMainMsg(void* msg);

private:
    EventSinkCppToOc* m_pCppToOc;
};
