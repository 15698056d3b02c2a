// The hop of message records to the main thread: a record handed to the
// bridge on any thread is offered later, on the main thread, to the one
// receiver the bridge was made for. Posting never waits and never runs the
// receiver inline, also on the main thread. Records are delivered one at a
// time, in the order they were handed over.
//
// It is the bridge of the file and whiteboard components under the
// conference core's name. Once it is destroyed, records still queued are
// dropped without a call.
#pragma once

#include "MsgHandlerBase/EventSinkCppToOc.h"

class MsgCppToUIWrap {
public:
    // `handler` is a MsgHandler* that outlives the bridge.
    explicit MsgCppToUIWrap(void* handler) : m_Bridge(handler) {}

    MsgCppToUIWrap(const MsgCppToUIWrap&) = delete;
    MsgCppToUIWrap& operator=(const MsgCppToUIWrap&) = delete;

    // Any thread. False when the run loop refuses (shut down): the record
    // was not taken and stays the caller's.
    bool sendMsgToMainThread(void* msg) { return m_Bridge.sendMsgToMainMsg(msg); }

private:
    EventSinkCppToOcWarp m_Bridge;
};
