// The receiver interface of main-thread messages, shared by the conference
// core's message manager and the bridges of the file and whiteboard
// components. What the untyped message is, and who frees it, belongs to the
// one who posts it.
#pragma once

// handleMsg runs on the main thread only; its result is not read by the
// bridges.
class MsgHandler {
public:
    virtual bool handleMsg(void* msg) = 0;

protected:
    ~MsgHandler() = default;
};
