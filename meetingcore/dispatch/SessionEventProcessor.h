// Session events of the conference core's own sessions, turned into calls of
// the IConfEventCallback of the procedure that expects them. One processor
// per conference state (EventProcessorMgr); a procedure makes itself the
// callback of its state's processor while it waits for events. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/dispatch/ConfMsgReadCallbackFwd.h"

class IConfEventCallback;

// Decodes one data payload into calls on the callback. The default is the
// processor's own command reader; tests put a recorder in its place.
using ConfDataReader =
    std::function<int(unsigned char* data, unsigned int length, IConfMsgReadCallback* callback)>;

class SessionEventProcessor {
public:
    explicit SessionEventProcessor(IConfEventCallback* callback, ConfDataReader reader = {});
    ~SessionEventProcessor();

    SessionEventProcessor(const SessionEventProcessor&) = delete;
    SessionEventProcessor& operator=(const SessionEventProcessor&) = delete;

    void SetConfEventCallback(IConfEventCallback* callback);
    // Kept for the procedures; not used in dispatching.
    void SetSessionID(uint16_t sessionId);
    // Receives the data of the main room's session while a group room is
    // current.
    void SetConfMainEventCallback(IConfEventCallback* callback);
    // Where the main room's kept session id is read (0 or null: no group
    // room is active).
    void SetMainRoomSessionSource(const uint16_t* source);

    void ProcessSessionEvent(SESSION_EVENT* event);

    IConfEventCallback* GetConfEventCallback() const { return m_pCallback; }
    IConfEventCallback* GetConfMainEventCallback() const { return m_pMainCallback; }
    uint16_t GetSessionID() const { return m_wSessionID; }

private:
    void ReadData(SESSION_EVENT* event, IConfEventCallback* callback);

    ConfMsgParser* m_pParser = nullptr;
    uint16_t m_wSessionID = 0;
    IConfEventCallback* m_pCallback = nullptr;
    IConfEventCallback* m_pMainCallback = nullptr;
    const uint16_t* m_pMainRoomSessionID = nullptr;
    ConfDataReader m_Reader;
};

// A procedure's callback taken off the processor (which may be null) if it
// is still the one there.
void DetachConfEventCallback(SessionEventProcessor* processor, IConfEventCallback* callback);

class EventProcessorMgr {
public:
    explicit EventProcessorMgr(ConfDataReader reader = {});
    ~EventProcessorMgr();

    EventProcessorMgr(const EventProcessorMgr&) = delete;
    EventProcessorMgr& operator=(const EventProcessorMgr&) = delete;

    // The processor of the state, made on first request with no callback.
    // The group room and the two switching states (6, 7, 8) share the main
    // room's (5). Null only when memory is short.
    SessionEventProcessor* GetEventProcessor(int state);

    // Given to every processor, those made already and those made later.
    void SetMainRoomSessionSource(const uint16_t* source);

private:
    std::map<int, SessionEventProcessor*> m_mapProcessors;
    ConfDataReader m_Reader;
    const uint16_t* m_pMainRoomSessionID = nullptr;
};
