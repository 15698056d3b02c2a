/*
 * Turns session events into calls on the callback currently installed for a conference state.
 * EventProcessorMgr makes and owns one processor per state key and gives each the data reader and
 * the address of the main room's session id. A procedure installs its callback, and
 * ProcessSessionEvent then routes lifecycle events to it, while data is decoded for either that
 * callback or the main one, chosen by session id. Callbacks and the id source are borrowed raw
 * pointers, so whoever sets them must clear them before they go away.
 */
#include "meetingcore/dispatch/SessionEventProcessor.h"

#include <new>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/IConfEventCallback.h"
#include "platform/runloop/MainThread.h"

SessionEventProcessor::SessionEventProcessor(IConfEventCallback* callback, ConfDataReader reader)
    : m_pCallback(callback), m_Reader(std::move(reader)) {
    // The parser is made only when no reader was given. The test is on the member, since the
    // parameter has been moved from. The allocation may yield null, and ReadData then drops the
    // payload.
    if (!m_Reader) m_pParser = new (std::nothrow) ConfMsgParser();
}

SessionEventProcessor::~SessionEventProcessor() {
    delete m_pParser;
}

void SessionEventProcessor::SetConfEventCallback(IConfEventCallback* callback) {
    m_pCallback = callback;
}

void SessionEventProcessor::SetSessionID(uint16_t sessionId) {
    m_wSessionID = sessionId;
}

void SessionEventProcessor::SetConfMainEventCallback(IConfEventCallback* callback) {
    m_pMainCallback = callback;
}

void SessionEventProcessor::SetMainRoomSessionSource(const uint16_t* source) {
    m_pMainRoomSessionID = source;
}

void SessionEventProcessor::ReadData(SESSION_EVENT* event, IConfEventCallback* callback) {
    if (!event->pData || event->dwLength == 0) return;
    IConfMsgReadCallback* reader = callback;
    if (m_Reader) {
        m_Reader(event->pData, event->dwLength, reader);
    } else if (m_pParser) {
        m_pParser->ProcessMsg(event->pData, event->dwLength, reader);
    }
}

void SessionEventProcessor::ProcessSessionEvent(SESSION_EVENT* event) {
    QV_ASSERT_MAIN_THREAD();
    if (!event || (!m_pCallback && !m_pMainCallback)) return;
    const uint16_t id = event->wSessionID;
    switch (event->dwEvent) {
        case SESSION_EVENT_CREATED:
            confcfg::DesktopLog("Session Created,SessionID = %d.\n", id);
            if (m_pCallback) m_pCallback->OnSessionCreated(id);
            break;
        case SESSION_EVENT_CREATE_FAILED:
            confcfg::DesktopLog("Session Create Failed,SessionID = %d.\n", id);
            if (m_pCallback) m_pCallback->OnSessionCreateFailed(id);
            break;
        case SESSION_EVENT_CLOSED:
            confcfg::DesktopLog("Session Closed,SessionID = %d.\n", id);
            if (m_pCallback) m_pCallback->OnSessionClosed(id);
            break;
        case SESSION_EVENT_DATA: {
            // Read through the pointer at each data event, so a change by its owner takes effect
            // at once. If it holds 7, data of session 7 goes to the main callback and data of
            // session 9 to m_pCallback; if it holds 0, both go to m_pCallback.
            const uint16_t mainRoomSession = m_pMainRoomSessionID ? *m_pMainRoomSessionID : 0;
            if (mainRoomSession != 0 && id == mainRoomSession) {
                // The main room's session kept open during a group room.
                if (m_pMainCallback) ReadData(event, m_pMainCallback);
            } else if (m_pCallback) {
                ReadData(event, m_pCallback);
            }
            break;
        }
        case SESSION_EVENT_DISCONNECTED:
            if (m_pCallback) m_pCallback->OnSessionReconnecting(id);
            break;
        case SESSION_EVENT_RECONNECTED:
            if (m_pCallback) m_pCallback->OnSessionReconnected(id);
            break;
        default:
            // Accepted sessions do not occur here; "writable" needs no action.
            break;
    }
}

EventProcessorMgr::EventProcessorMgr(ConfDataReader reader) : m_Reader(std::move(reader)) {}

EventProcessorMgr::~EventProcessorMgr() {
    for (auto& entry : m_mapProcessors) delete entry.second;
    m_mapProcessors.clear();
}

SessionEventProcessor* EventProcessorMgr::GetEventProcessor(int state) {
    const int key = (state >= 6 && state <= 8) ? 5 : state;
    auto it = m_mapProcessors.find(key);
    if (it != m_mapProcessors.end()) return it->second;
    // The reader is copied into each processor. An empty one makes the processor build a parser of
    // its own.
    SessionEventProcessor* processor = new (std::nothrow) SessionEventProcessor(nullptr, m_Reader);
    if (!processor) return nullptr;
    processor->SetMainRoomSessionSource(m_pMainRoomSessionID);
    m_mapProcessors[key] = processor;
    return processor;
}

void EventProcessorMgr::SetMainRoomSessionSource(const uint16_t* source) {
    m_pMainRoomSessionID = source;
    for (auto& entry : m_mapProcessors) entry.second->SetMainRoomSessionSource(source);
}

void DetachConfEventCallback(SessionEventProcessor* processor, IConfEventCallback* callback) {
    // The comparison keeps a procedure that ends late from removing the callback its successor has
    // already installed.
    if (processor && processor->GetConfEventCallback() == callback) processor->SetConfEventCallback(nullptr);
}
